// Arbitrary bytes as a server's reply (in the clear or out of TLS, the
// reader is the same), fed to the HTTP client's response reader in pieces
// whose sizes the input chooses, with a body limit it chooses, then as
// URLs to split and as text in a charset it chooses.  Nothing may crash; a
// finished reply has a three-digit code and a header whose every line ends
// in CR LF, and its body (chunked or not) never exceeds the length the
// header declared or the reader's limit; text has at most one internal
// character for each byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wi/net/http_message.h"
#include "wi/net/mail_base64.h"
#include "wi/net/web_text.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "HTTP response fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool headOnly = (data[0] & 1) != 0;
  const size_t piece = 1 + (data[0] >> 1);
  // Small limits, so that the input can meet them.
  const uint64_t limit = (data[0] & 0x40) != 0 ? uint64_t(data[0] & 0x3F)
                                               : zelk::HttpResponseReader::kDefaultBodyLimit;
  zelk::HttpResponseReader reader(headOnly, limit);
  using Status = zelk::HttpResponseReader::Status;
  Status status = Status::kMore;
  for (size_t at = 1; at < size && status == Status::kMore; at += piece)
    status = reader.Take(input.substr(at, piece));
  if (status == Status::kMore) status = reader.End();
  if (status == Status::kDone) {
    Require(reader.code >= 0 && reader.code <= 999, "code out of range");
    Require(reader.header.size() >= 2 && reader.header.substr(reader.header.size() - 2) == "\r\n",
            "header without its line end");
    Require(reader.header.size() <= zelk::HttpResponseReader::kLongestHeader + 2 * 1024 * 64,
            "header beyond its limit");
    Require(reader.body.size() <= limit, "body beyond its limit");
    Require(reader.body.size() < size, "body longer than the reply");
    if (auto length = zelk::HttpHeaderValue(reader.header, "Content-Length");
        length && !zelk::HttpHeaderValue(reader.header, "Transfer-Encoding"))
      Require(reader.body.size() <= std::stoull(*length), "body beyond its length");
    if (headOnly) Require(reader.body.empty(), "a body for HEAD");
  }

  zelk::HttpTarget target;
  if (zelk::SplitHttpUrl(input.substr(1), {}, 0, target)) {
    Require(target.port >= 1 && target.port <= 65535, "port out of range");
    // At most 255 characters of well-formed UTF-8, each at most four bytes,
    // each byte beyond ASCII sent as %XX; nothing beyond ASCII, no blank.
    Require(target.path.size() <= 3 * 4 * 255 && !target.path.empty() && target.path[0] == '/',
            "bad path");
    Require(std::all_of(target.path.begin(), target.path.end(),
                        [](char c) { return uint8_t(c) > 32 && uint8_t(c) < 127; }),
            "a byte the request line cannot carry in the path");
    Require(target.url.find_first_of("\r\n ") == std::string::npos, "line end in the URL");
  }
  // A server's Location resolved against a request's URL: an http or https
  // URL with a host, every dot segment of its path gone.
  if (std::string resolved; zelk::ResolveHttpReference("https://h:8443/a/b?q", input.substr(1), resolved)) {
    Require(resolved.rfind("http://", 0) == 0 || resolved.rfind("https://", 0) == 0, "resolved to another scheme");
    const size_t hostAt = resolved.find("//") + 2;
    Require(hostAt < resolved.size() && resolved[hostAt] != '/' && resolved[hostAt] != '?', "resolved to no host");
    const size_t pathAt = resolved.find_first_of("/?", hostAt);
    const std::string path = resolved.substr(pathAt == std::string::npos ? resolved.size() : pathAt);
    const std::string onlyPath = path.substr(0, path.find('?'));
    Require(onlyPath.find("/./") == std::string::npos && onlyPath.find("/../") == std::string::npos,
            "a dot segment left in the path");
  }
  Require(zelk::Base64Decode(zelk::Base64Encode(input, (data[0] & 2) != 0)) == input,
          "base64 round trip");

  static constexpr const char* kCharsets[] = {"", "utf-8", "iso-8859-1", "windows-1252",
                                              "utf-16", "shift_jis", "iso-2022-jp", "x-none"};
  const std::string_view text = input.substr(1);
  const std::string internal = zelk::WebTextToInternal(text, kCharsets[data[0] % 8]);
  if (data[0] % 8 < 4) Require(internal.size() <= text.size(), "more characters than bytes");
  Require(zelk::CrLfToCr(internal).size() <= internal.size(), "line ends grew");
  zelk::ContentTypeCharset(text);
  return 0;
}
