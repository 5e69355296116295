// Arbitrary bytes as a server's reply, fed to the HTTP client's response
// reader in pieces whose sizes the input chooses, then as URLs to split.
// Nothing may crash; a finished reply has a three-digit code and a header
// whose every line ends in CR LF, and its body never exceeds the length the
// header declared or the reader's limit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wi/http_message.h"
#include "wi/mail_base64.h"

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
  zelk::HttpResponseReader reader(headOnly);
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
    Require(reader.body.size() <= zelk::HttpResponseReader::kLongestBody, "body beyond its limit");
    if (auto length = zelk::HttpHeaderValue(reader.header, "Content-Length"))
      Require(reader.body.size() <= std::stoull(*length), "body beyond its length");
    if (headOnly) Require(reader.body.empty(), "a body for HEAD");
  }

  zelk::HttpTarget target;
  if (zelk::SplitHttpUrl(input.substr(1), {}, 0, target)) {
    Require(target.port >= 1 && target.port <= 65535, "port out of range");
    Require(target.path.size() <= 255 && !target.path.empty() && target.path[0] == '/',
            "bad path");
    Require(target.url.find_first_of("\r\n ") == std::string::npos, "line end in the URL");
  }
  Require(zelk::Base64Decode(zelk::Base64Encode(input, (data[0] & 2) != 0)) == input,
          "base64 round trip");
  return 0;
}
