// The POP3 side of the Getmail object: reading a server's responses (a
// status line, and for some commands the lines of data after it up to a
// line holding "." alone), and the header fields of a received message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

class Pop3ResponseReader {
 public:
  static constexpr size_t kLongestLine = 64 * 1024;
  static constexpr size_t kLongestData = 100ull * 1024 * 1024;
  enum class Status { kMore, kDone, kGarbage, kTooLong };

  explicit Pop3ResponseReader(bool multiLine) : multiLine_(multiLine) {}
  Status Take(std::string_view bytes);

  bool ok = false;   // the response began with "+"
  std::string text;  // the status line after its first blank
  std::string data;  // the data lines, each ending in CR LF, dots unstuffed

 private:
  bool multiLine_;
  bool statusRead_ = false;
  std::string pending_;
  size_t scanned_ = 0;
};

// The header of a message (up to its first empty line, line ends included)
// and the body after it.
std::string_view MailHeaderPart(std::string_view message);
std::string_view MailBodyPart(std::string_view message);

// The value of the header field `name` (letter case ignored), its folded
// lines joined; nullopt when there is none.
std::optional<std::string> MailHeaderField(std::string_view header, std::string_view name);

// Quoted-printable text decoded: "=" and two hex digits (of either case)
// a byte, "=" at the end of a line a soft line break (the line goes on in
// the next), blanks and tabs at the end of a line dropped (a writer's
// padding); every other byte, a lone "=" among them, and every hard line
// end as it came.
std::string QuotedPrintableDecode(std::string_view text);

// A body in its transfer encoding, the Content-Transfer-Encoding value
// ("base64", "quoted-printable", any other or none), decoded.
std::string MailDecodeBody(std::string_view body, std::string_view transferEncoding);

}  // namespace zelk
