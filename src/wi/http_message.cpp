// URL splitting and the response reader.
#include "wi/http_message.h"

#include <algorithm>
#include <charconv>

namespace zelk {
namespace {

constexpr size_t kLongestPart = 255;

bool HasControlOrBlank(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return uint8_t(c) <= 32 || uint8_t(c) == 127; });
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k)
    if (Lower(text[k]) != Lower(prefix[k])) return false;
  return true;
}

}  // namespace

bool SplitHttpUrl(std::string_view url, std::string_view proxyHost, int32_t proxyPort,
                  HttpTarget& target) {
  if (HasControlOrBlank(url)) return false;
  std::string_view rest = url;
  if (rest.substr(0, 7) == "http://")
    rest.remove_prefix(7);
  else if (rest.find("://") != std::string_view::npos)
    return false;
  const size_t colon = std::min(rest.find(':'), rest.size());
  const size_t slash = std::min(rest.find('/'), rest.size());
  const bool hasPort = slash > colon;
  const std::string_view host = rest.substr(0, hasPort ? colon : slash);
  if (host.empty() || host.size() > kLongestPart) return false;
  uint32_t port = 80;
  if (hasPort) {
    const std::string_view digits = rest.substr(colon + 1, slash - colon - 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) return false;
    if (port < 1 || port > 65535) return false;
  }
  const std::string_view path = slash < rest.size() ? rest.substr(slash) : std::string_view("/");
  if (path.size() > kLongestPart) return false;
  target.hostName.assign(host);
  target.urlPort = int32_t(port);
  target.url = "http://" + target.hostName + ":" + std::to_string(port) + std::string(path);
  if (!proxyHost.empty()) {
    if (proxyHost.size() > kLongestPart || target.url.size() > kLongestPart ||
        HasControlOrBlank(proxyHost) || proxyPort < 1 || proxyPort > 65535)
      return false;
    target.host.assign(proxyHost);
    target.port = proxyPort;
    target.path = target.url;
  } else {
    target.host = target.hostName;
    target.port = int32_t(port);
    target.path.assign(path);
  }
  return true;
}

std::optional<std::string> HttpHeaderValue(std::string_view header, std::string_view name) {
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view line = header.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > name.size() && line[name.size()] == ':' && StartsWithNoCase(line, name)) {
      std::string_view value = line.substr(name.size() + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      return std::string(value);
    }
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
  if (auto length = HttpHeaderValue(header, "Content-Length")) {
    uint64_t n = 0;
    const auto [stop, error] = std::from_chars(length->data(), length->data() + length->size(), n);
    if (error != std::errc{} || stop != length->data() + length->size()) return Status::kGarbage;
    contentLength_ = n;
    if (!headOnly_ && n > kLongestBody) return Status::kBodyTooLong;
  }
  inBody_ = true;
  const std::string rest = pending_.substr(separator);
  pending_.clear();
  if (headOnly_ || code == 204 || code == 304 || (code >= 100 && code < 200)) return Status::kDone;
  return Take(rest);
}

HttpResponseReader::Status HttpResponseReader::Take(std::string_view bytes) {
  if (inBody_) {
    body.append(bytes);
    if (contentLength_ && body.size() >= *contentLength_) {
      body.resize(size_t(*contentLength_));
      return Status::kDone;
    }
    return body.size() > kLongestBody ? Status::kBodyTooLong : Status::kMore;
  }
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
  if (contentLength_ && body.size() < *contentLength_) return Status::kCutShort;
  return Status::kDone;
}

}  // namespace zelk
