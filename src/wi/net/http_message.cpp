// URL splitting and the response reader.
#include "wi/net/http_message.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "host/exchange/host_text.h"

namespace zelk {
namespace {

constexpr size_t kLongestPart = 255;
constexpr int32_t kHttpPort = 80, kHttpsPort = 443;

bool HasControlOrBlank(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return uint8_t(c) <= 32 || uint8_t(c) == 127; });
}

// "1st", "2nd", "3rd", "4th", "11th", "21st", ...
std::string Ordinal(size_t n) {
  const size_t tens = n % 100, units = n % 10;
  const char* suffix = tens >= 11 && tens <= 13 ? "th" : units == 1 ? "st" : units == 2 ? "nd" : units == 3 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

// Why a text holding a blank or a control character cannot go on a request
// line: the first such character named, with its place among the
// characters ("its 28th character").
std::string ControlOrBlankReason(std::string_view text, std::string_view what) {
  size_t place = 0;
  for (const char c : text) {
    if ((uint8_t(c) & 0xC0) != 0x80) ++place;
    const uint8_t b = uint8_t(c);
    if (b == ' ')
      return std::string(what) + " holds a blank as its " + Ordinal(place) +
             " character, which no request can carry: write it as %20";
    if (b < 32 || b == 127)
      return std::string(what) + " holds the control character ⎕UCS " + std::to_string(b) + " as its " +
             Ordinal(place) + " character, which no request can carry";
  }
  return {};
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k)
    if (Lower(text[k]) != Lower(prefix[k])) return false;
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whether the last coding a Transfer-Encoding value lists is chunked.
bool EndsChunked(std::string_view codings) {
  const size_t comma = codings.rfind(',');
  const std::string_view last = Trimmed(comma == std::string_view::npos ? codings
                                                                        : codings.substr(comma + 1));
  return last.size() == 7 && StartsWithNoCase(last, "chunked");
}

// The characters of UTF-8 text: its bytes that begin one.
size_t CharacterCount(std::string_view utf8) {
  return size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

// Whether every byte beyond ASCII belongs to a well-formed UTF-8 sequence.
// Only then does the count of characters bound the bytes: a run of stray
// continuation bytes counts as nothing.
bool IsWellFormedUtf8(std::string_view text) {
  while (!text.empty()) {
    size_t used = 0;
    // U+FFFD itself is three bytes; a malformed sequence gives it for one.
    if (DecodeUtf8(text, used) == kReplacementCharacter && used == 1) return false;
    text.remove_prefix(used);
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool SplitHttpUrl(std::string_view url, std::string_view proxyHost, int32_t proxyPort,
                  HttpTarget& target, std::string* why) {
  auto refuse = [why](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return false;
  };
  if (HasControlOrBlank(url)) return refuse(ControlOrBlankReason(url, "it"));
  if (!IsWellFormedUtf8(url)) return refuse("it is not well-formed UTF-8");
  std::string_view rest = url;
  bool secure = false;
  if (StartsWithNoCase(rest, "http://")) {
    rest.remove_prefix(7);
  } else if (StartsWithNoCase(rest, "https://")) {
    rest.remove_prefix(8);
    secure = true;
  } else if (const size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    return refuse("its scheme " + std::string(rest.substr(0, scheme)) +
                  ":// is not one an HTTPClient speaks (http:// and https://)");
  }
  const size_t colon = std::min(rest.find(':'), rest.size());
  const size_t slash = std::min(rest.find('/'), rest.size());
  const bool hasPort = slash > colon;
  const std::string_view host = rest.substr(0, hasPort ? colon : slash);
  if (host.empty()) return refuse("it names no host");
  if (CharacterCount(host) > kLongestPart)
    return refuse("its host name is longer than " + std::to_string(kLongestPart) + " characters");
  uint32_t port = secure ? kHttpsPort : kHttpPort;
  if (hasPort) {
    const std::string_view digits = rest.substr(colon + 1, slash - colon - 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || port < 1 || port > 65535)
      return refuse("its port " + std::string(digits) + " is not a number from 1 to 65535");
  }
  const std::string_view path = slash < rest.size() ? rest.substr(slash) : std::string_view("/");
  if (CharacterCount(path) > kLongestPart)
    return refuse("its path is longer than " + std::to_string(kLongestPart) + " characters");
  target.hostName.assign(host);
  target.urlPort = int32_t(port);
  target.secure = secure;
  target.tunnel = false;
  target.url = std::string(secure ? "https://" : "http://") + target.hostName + ":" +
               std::to_string(port) + std::string(path);
  if (!proxyHost.empty()) {
    if (proxyHost.size() > kLongestPart)
      return refuse("the proxy's host name is longer than " + std::to_string(kLongestPart) + " characters");
    if (HasControlOrBlank(proxyHost)) return refuse(ControlOrBlankReason(proxyHost, "the proxy's host name"));
    if (proxyPort < 1 || proxyPort > 65535)
      return refuse("the proxy's port " + std::to_string(proxyPort) + " is not a number from 1 to 65535");
    target.host.assign(proxyHost);
    target.port = proxyPort;
    if (secure) {
      // The proxy only carries the encrypted bytes: the request is the
      // server's own, with its path.
      target.tunnel = true;
      target.path = PercentEncodeBeyondAscii(path);
    } else {
      if (CharacterCount(target.url) > kLongestPart)
        return refuse("the whole URL, which goes to the proxy, is longer than " + std::to_string(kLongestPart) +
                      " characters");
      target.path = PercentEncodeBeyondAscii(target.url);
    }
  } else {
    target.host = target.hostName;
    target.port = int32_t(port);
    target.path = PercentEncodeBeyondAscii(path);
  }
  return true;
}

namespace {

// A URI reference split into its parts (the generic syntax's own split: a
// scheme is what comes before a colon that precedes any slash, question
// mark or number sign).
struct ReferenceParts {
  std::optional<std::string_view> scheme, authority, query;
  std::string_view path;
};

ReferenceParts SplitReference(std::string_view text) {
  ReferenceParts parts;
  if (const size_t hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
  if (const size_t colon = text.find(':'); colon != std::string_view::npos && colon > 0 &&
                                           colon < text.find_first_of("/?")) {
    parts.scheme = text.substr(0, colon);
    text.remove_prefix(colon + 1);
  }
  if (text.substr(0, 2) == "//") {
    text.remove_prefix(2);
    const size_t end = std::min(text.find_first_of("/?"), text.size());
    parts.authority = text.substr(0, end);
    text.remove_prefix(end);
  }
  if (const size_t question = text.find('?'); question != std::string_view::npos) {
    parts.query = text.substr(question + 1);
    text = text.substr(0, question);
  }
  parts.path = text;
  return parts;
}

// A path with its "." and ".." segments taken away; ".." above the root
// stays at the root.
std::string RemoveDotSegments(std::string_view path) {
  std::string input(path), out;
  const auto dropLastSegment = [&out] {
    const size_t slash = out.rfind('/');
    out.erase(slash == std::string::npos ? 0 : slash);
  };
  size_t at = 0;
  while (at < input.size()) {
    const std::string_view rest = std::string_view(input).substr(at);
    if (rest.substr(0, 3) == "../") {
      at += 3;
    } else if (rest.substr(0, 2) == "./") {
      at += 2;
    } else if (rest.substr(0, 3) == "/./") {
      at += 2;
    } else if (rest == "/.") {
      input.replace(at, 2, "/");
    } else if (rest.substr(0, 4) == "/../") {
      at += 3;
      dropLastSegment();
    } else if (rest == "/..") {
      input.replace(at, 3, "/");
      dropLastSegment();
    } else if (rest == "." || rest == "..") {
      at = input.size();
    } else {
      const size_t end = std::min(rest.find('/', rest[0] == '/' ? 1 : 0), rest.size());
      out.append(rest.substr(0, end));
      at += end;
    }
  }
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

}  // namespace

bool ResolveHttpReference(std::string_view base, std::string_view reference, std::string& resolved,
                          std::string* why) {
  const ReferenceParts from = SplitReference(base), to = SplitReference(reference);
  std::string scheme;
  std::optional<std::string_view> authority, query;
  std::string path;
  if (to.scheme) {
    scheme = LowerAscii(*to.scheme);
    authority = to.authority;
    path = RemoveDotSegments(to.path);
    query = to.query;
  } else {
    scheme = LowerAscii(from.scheme.value_or("http"));
    if (to.authority) {
      authority = to.authority;
      path = RemoveDotSegments(to.path);
      query = to.query;
    } else {
      authority = from.authority;
      if (to.path.empty()) {
        path = from.path;
        query = to.query ? to.query : from.query;
      } else {
        if (to.path.front() == '/') {
          path = RemoveDotSegments(to.path);
        } else if (from.authority && from.path.empty()) {
          path = RemoveDotSegments("/" + std::string(to.path));
        } else {
          const size_t slash = from.path.rfind('/');
          const std::string_view folder = slash == std::string_view::npos ? std::string_view() : from.path.substr(0, slash + 1);
          path = RemoveDotSegments(std::string(folder) + std::string(to.path));
        }
        query = to.query;
      }
    }
  }
  if (scheme != "http" && scheme != "https") {
    if (why != nullptr) *why = "its scheme " + std::string(to.scheme.value_or(scheme)) + ": is not one an HTTPClient speaks (http and https)";
    return false;
  }
  if (!authority || authority->empty()) {
    if (why != nullptr) *why = "it names no host";
    return false;
  }
  resolved = scheme + "://" + std::string(*authority) + path;
  if (query) resolved += "?" + std::string(*query);
  return true;
}

std::string PercentEncodeBeyondAscii(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    const uint8_t b = uint8_t(c);
    if (b < 0x80) {
      out += c;
      continue;
    }
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::optional<std::string> HttpHeaderValue(std::string_view header, std::string_view name) {
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view line = header.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > name.size() && line[name.size()] == ':' && StartsWithNoCase(line, name))
      return std::string(Trimmed(line.substr(name.size() + 1)));
    start = end + 1;
  }
  return std::nullopt;
}

HttpResponseReader::Status HttpResponseReader::ParseHead(size_t end, size_t separator) {
  if (end > kLongestHeader) return Status::kHeaderTooLong;
  const std::string_view head(pending_.data(), end);
  // The status line: "HTTP/" version, a blank, three digits.
  size_t lineEnd = head.find('\n');
  if (lineEnd == std::string_view::npos) lineEnd = head.size();
  std::string_view first = head.substr(0, lineEnd);
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  if (first.substr(0, 5) != "HTTP/") return Status::kGarbage;
  const size_t blank = first.find(' ');
  if (blank == std::string_view::npos || first.size() < blank + 4) return Status::kGarbage;
  int value = 0;
  for (size_t k = blank + 1; k < blank + 4; ++k) {
    if (first[k] < '0' || first[k] > '9') return Status::kGarbage;
    value = value * 10 + (first[k] - '0');
  }
  if (first.size() > blank + 4 && first[blank + 4] != ' ') return Status::kGarbage;
  code = value;
  statusLine.assign(first);
  // The header with every line ending in CR LF, whatever the server used.
  header.clear();
  size_t start = 0;
  while (start < head.size()) {
    size_t stop = head.find('\n', start);
    if (stop == std::string_view::npos) stop = head.size();
    std::string_view line = head.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    header.append(line);
    header += "\r\n";
    start = stop + 1;
  }
  // A transfer coding decides the framing; a length counts only without one.
  if (auto codings = HttpHeaderValue(header, "Transfer-Encoding")) {
    framing_ = EndsChunked(*codings) ? Framing::kChunked : Framing::kUntilClose;
  } else if (auto length = HttpHeaderValue(header, "Content-Length")) {
    uint64_t n = 0;
    const auto [stop, error] = std::from_chars(length->data(), length->data() + length->size(), n);
    if (error != std::errc{} || stop != length->data() + length->size()) return Status::kGarbage;
    framing_ = Framing::kLength;
    contentLength_ = n;
    if (!headOnly_ && n > bodyLimit_) return Status::kBodyTooLong;
  }
  inBody_ = true;
  const std::string rest = pending_.substr(separator);
  pending_.clear();
  if (headOnly_ || code == 204 || code == 304 || (code >= 100 && code < 200)) return Status::kDone;
  if (framing_ == Framing::kLength && contentLength_ == 0) return Status::kDone;
  return Take(rest);
}

HttpResponseReader::Status HttpResponseReader::TakeBody(std::string_view bytes) {
  if (framing_ == Framing::kChunked) return TakeChunked(bytes);
  if (framing_ == Framing::kLength) {
    const size_t wanted = size_t(std::min<uint64_t>(contentLength_ - body.size(), bytes.size()));
    body.append(bytes.substr(0, wanted));
    return body.size() == contentLength_ ? Status::kDone : Status::kMore;
  }
  // Until the server closes: the limit is met before the bytes are kept.
  if (body.size() + bytes.size() > bodyLimit_) return Status::kBodyTooLong;
  body.append(bytes);
  return Status::kMore;
}

HttpResponseReader::Status HttpResponseReader::ChunkLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  switch (chunk_) {
    case Chunk::kSize: {
      // Hex digits, then blanks and extensions (";" name "=" value) that
      // mean nothing here.
      uint64_t size = 0;
      size_t k = 0;
      for (; k < line.size() && HexDigit(line[k]) >= 0; ++k) {
        if (k == 15) return Status::kGarbage;  // more than any body could hold
        size = size * 16 + uint64_t(HexDigit(line[k]));
      }
      if (k == 0) return Status::kGarbage;
      std::string_view rest = Trimmed(line.substr(k));
      if (!rest.empty() && rest.front() != ';') return Status::kGarbage;
      for (char c : rest)
        if ((uint8_t(c) < 32 && c != '\t') || uint8_t(c) == 127) return Status::kGarbage;
      if (size == 0) {
        chunk_ = Chunk::kTrailer;
        return Status::kMore;
      }
      if (body.size() + size > bodyLimit_) return Status::kBodyTooLong;
      chunkLeft_ = size;
      chunk_ = Chunk::kData;
      return Status::kMore;
    }
    case Chunk::kDataEnd:
      if (!line.empty()) return Status::kGarbage;
      chunk_ = Chunk::kSize;
      return Status::kMore;
    case Chunk::kTrailer:
      // Trailer lines go unread; an empty line ends the response.
      if (line.empty()) {
        chunk_ = Chunk::kDone;
        return Status::kDone;
      }
      return Status::kMore;
    case Chunk::kData:
    case Chunk::kDone: break;
  }
  return Status::kGarbage;
}

HttpResponseReader::Status HttpResponseReader::TakeChunked(std::string_view bytes) {
  while (!bytes.empty()) {
    if (chunk_ == Chunk::kDone) return Status::kDone;
    if (chunk_ == Chunk::kData) {
      const size_t taken = size_t(std::min<uint64_t>(chunkLeft_, bytes.size()));
      body.append(bytes.substr(0, taken));
      bytes.remove_prefix(taken);
      chunkLeft_ -= taken;
      if (chunkLeft_ == 0) chunk_ = Chunk::kDataEnd;
      continue;
    }
    const size_t newline = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, newline);
    const size_t most = chunk_ == Chunk::kSize      ? kLongestChunkLine
                        : chunk_ == Chunk::kDataEnd ? 1
                        : trailerBytes_ < kLongestTrailer ? kLongestTrailer - trailerBytes_
                                                          : 0;
    if (line_.size() + piece.size() > most) {
      return chunk_ == Chunk::kTrailer ? Status::kHeaderTooLong : Status::kGarbage;
    }
    line_.append(piece);
    if (newline == std::string_view::npos) return Status::kMore;
    bytes.remove_prefix(newline + 1);
    if (chunk_ == Chunk::kTrailer) trailerBytes_ += line_.size() + 1;
    const Status status = ChunkLine(line_);
    line_.clear();
    if (status != Status::kMore) return status;
  }
  return chunk_ == Chunk::kDone ? Status::kDone : Status::kMore;
}

HttpResponseReader::Status HttpResponseReader::Take(std::string_view bytes) {
  if (inBody_) return TakeBody(bytes);
  const size_t searchFrom = pending_.size() >= 3 ? pending_.size() - 3 : 0;
  pending_.append(bytes);
  // The head ends at an empty line (CR LF CR LF, or LF LF from a careless
  // server).
  const size_t crlf = pending_.find("\r\n\r\n", searchFrom);
  const size_t lf = pending_.find("\n\n", searchFrom);
  if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf))
    return ParseHead(crlf + 2, crlf + 4);
  if (lf != std::string::npos) return ParseHead(lf + 1, lf + 2);
  return pending_.size() > kLongestHeader ? Status::kHeaderTooLong : Status::kMore;
}

HttpResponseReader::Status HttpResponseReader::End() {
  if (!inBody_) return Status::kCutShort;
  if (framing_ == Framing::kLength && body.size() < contentLength_) return Status::kCutShort;
  if (framing_ == Framing::kChunked && chunk_ != Chunk::kDone) return Status::kCutShort;
  return Status::kDone;
}

}  // namespace zelk
