// The HTTP client's texts: splitting a URL, and reading a response (the
// status line, the header lines and the body, whole or in chunks) as it
// arrives from a server that may send anything.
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
  std::string url;       // "http://" or "https://", host, ":" port, path
  std::string hostName;  // the URL's host (the Host line, the certificate's name)
  int32_t urlPort = 80;  // the URL's port
  bool secure = false;   // an "https://" URL: the request goes over TLS
  // An "https://" URL through a proxy: the proxy is asked to CONNECT to
  // the URL's host and port, and TLS runs through that tunnel.
  bool tunnel = false;
};

// Splits an "http://" or "https://" URL in UTF-8 (the scheme in any case,
// or none, which is http); false when it has another scheme, a host or path over
// 255 characters, a port that is not 1 to 65535 or not followed directly
// by the path or the end, a text holding a control character or a blank
// (nothing to send then), or one that is not well-formed UTF-8 (a server's
// redirection may send any bytes).  With a proxy host a plain request goes
// there with the whole URL as its path; a secure one tunnels through it.
// The path sent has its bytes beyond ASCII percent-encoded; the URL kept
// keeps them as they are.  A refusal says why in `why`, when given (a
// clause: "it holds a blank (character 9), ...").
bool SplitHttpUrl(std::string_view url, std::string_view proxyHost, int32_t proxyPort,
                  HttpTarget& target, std::string* why = nullptr);

// Resolves a reference (a redirection's Location) against the URL of the
// request it answers, as a browser does: a path without a leading slash
// beside the URL's own, dot segments taken away, an authority alone ("//host")
// on the URL's scheme, a scheme in any case (given in lower case).  The
// fragment is left off: it is never sent.  False, with a clause saying why
// in `why` when given, for a scheme other than http and https or a result
// that names no host.
bool ResolveHttpReference(std::string_view base, std::string_view reference, std::string& resolved,
                          std::string* why = nullptr);

// The bytes beyond ASCII as %XX (upper-case hex), as a URL carries them;
// everything else as it is.
std::string PercentEncodeBeyondAscii(std::string_view utf8);

// The value of the first header line "name: value" (the name compared
// without regard to case), without its line end; nullopt when there is none.
std::optional<std::string> HttpHeaderValue(std::string_view header, std::string_view name);

// A response read piece by piece.  The body ends where the header says: at
// its Content-Length, at the last chunk of a chunked transfer (the chunk
// sizes, extensions and trailer lines are not part of it), or where the
// server closes the connection.
class HttpResponseReader {
 public:
  // Limits that a hostile server meets.
  static constexpr size_t kLongestHeader = 64 * 1024;
  static constexpr size_t kLongestChunkLine = 4096;  // a chunk's size line, extensions included
  static constexpr size_t kLongestTrailer = 64 * 1024;
  // The longest body a request takes unless the program says otherwise.
  static constexpr uint64_t kDefaultBodyLimit = uint64_t{32} << 20;

  enum class Status { kMore, kDone, kHeaderTooLong, kBodyTooLong, kGarbage, kCutShort };

  // A body longer than `bodyLimit` bytes ends the response with
  // kBodyTooLong before it is kept.
  explicit HttpResponseReader(bool headOnly, uint64_t bodyLimit = kDefaultBodyLimit)
      : headOnly_(headOnly), bodyLimit_(bodyLimit) {}
  // Takes the next bytes; kMore while more are wanted.  Bytes after the end
  // of the response are not read.
  Status Take(std::string_view bytes);
  // The server closed the connection.
  Status End();
  // The head has been read (code, statusLine and header are set).
  bool HeadRead() const { return inBody_; }

  int32_t code = -1;
  std::string statusLine;  // without its line end
  std::string header;      // the status line and the header lines, CR LF after each
  std::string body;

 private:
  enum class Framing { kUntilClose, kLength, kChunked };
  enum class Chunk { kSize, kData, kDataEnd, kTrailer, kDone };

  Status ParseHead(size_t end, size_t separator);
  Status TakeBody(std::string_view bytes);
  Status TakeChunked(std::string_view bytes);
  // A whole line of the chunked framing (without its line end).
  Status ChunkLine(std::string_view line);

  bool headOnly_;
  uint64_t bodyLimit_;
  bool inBody_ = false;
  std::string pending_;
  Framing framing_ = Framing::kUntilClose;
  uint64_t contentLength_ = 0;
  Chunk chunk_ = Chunk::kSize;
  uint64_t chunkLeft_ = 0;   // bytes of the current chunk still to come
  std::string line_;         // the framing line read so far
  size_t trailerBytes_ = 0;
};

}  // namespace zelk
