// The HTTP client's texts: splitting a URL, and reading a response (the
// status line, the header lines and the body) as it arrives from a server
// that may send anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// Where a request goes.
struct HttpTarget {
  std::string host;      // the host or proxy connected to
  int32_t port = 80;
  std::string path;      // the path, or the whole URL through a proxy
  std::string url;       // "http://" host ":" port path
  std::string hostName;  // the URL's host (the Host line)
  int32_t urlPort = 80;  // the URL's port
};

// Splits an "http://" URL (or one without a scheme); false when it has
// another scheme, a host or path over 255 characters, a port that is not
// 1 to 65535 or not followed directly by the path or the end, or a text
// holding a control character or a blank (nothing to send then).  With a
// proxy host the request goes there with the whole URL as its path.
bool SplitHttpUrl(std::string_view url, std::string_view proxyHost, int32_t proxyPort,
                  HttpTarget& target);

// The value of the first header line "name: value" (the name compared
// without regard to case), without its line end; nullopt when there is none.
std::optional<std::string> HttpHeaderValue(std::string_view header, std::string_view name);

// A response read piece by piece.
class HttpResponseReader {
 public:
  // Limits that a hostile server meets.
  static constexpr size_t kLongestHeader = 64 * 1024;
  static constexpr uint64_t kLongestBody = 512ull * 1024 * 1024;

  enum class Status { kMore, kDone, kHeaderTooLong, kBodyTooLong, kGarbage, kCutShort };

  explicit HttpResponseReader(bool headOnly) : headOnly_(headOnly) {}
  // Takes the next bytes; kMore while more are wanted.
  Status Take(std::string_view bytes);
  // The server closed the connection.
  Status End();

  int32_t code = -1;
  std::string statusLine;  // without its line end
  std::string header;      // the status line and the header lines, CR LF after each
  std::string body;

 private:
  Status ParseHead(size_t end, size_t separator);
  bool headOnly_;
  bool inBody_ = false;
  std::string pending_;
  std::optional<uint64_t> contentLength_;
};

}  // namespace zelk
