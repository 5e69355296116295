// The SMTP side of the Sendmail object: reading a server's replies, and
// the message a send writes (header lines, body, MIME parts).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// A server reply read piece by piece: one or more lines "ddd-text", the
// last "ddd text" (or "ddd" alone).
class SmtpReplyReader {
 public:
  static constexpr size_t kLongestReply = 64 * 1024;
  enum class Status { kMore, kDone, kGarbage, kTooLong };
  Status Take(std::string_view bytes);
  int32_t code = 0;
  std::string text;  // what follows the code and its blank, line ends included
  // Bytes that came after the reply (a server that sends ahead).
  std::string rest;

 private:
  std::string pending_;
  size_t scanned_ = 0;  // where the first line not yet read begins
};

// What a server's answer to EHLO offers (the lines after its first).
struct SmtpExtensions {
  bool startTls = false;   // STARTTLS
  bool authPlain = false;  // AUTH with the mechanism PLAIN
  bool authLogin = false;  // AUTH with the mechanism LOGIN
  bool smtpUtf8 = false;   // SMTPUTF8: addresses beyond ASCII, in UTF-8
};
SmtpExtensions ReadSmtpExtensions(std::string_view ehloText);

// The addresses of a comma-separated list: each trimmed, the part in angle
// brackets when there is one; empty pieces left out.
std::vector<std::string> MailAddresses(std::string_view list);

// Host text with every line end made CR LF and a "." at the start of a
// line doubled, ready for the DATA command (without the final ".").
std::string SmtpDataText(std::string_view message);

}  // namespace zelk
