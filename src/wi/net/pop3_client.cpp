// POP3 responses and received header fields.
#include "wi/net/pop3_client.h"

#include <algorithm>

#include "wi/net/mail_base64.h"

namespace zelk {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (Lower(a[k]) != Lower(b[k])) return false;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

Pop3ResponseReader::Status Pop3ResponseReader::Take(std::string_view bytes) {
  const size_t search = pending_.size();
  pending_.append(bytes);
  size_t start = scanned_;
  for (;;) {
    const size_t end = pending_.find('\n', std::max(start, search));
    if (end == std::string::npos) break;
    std::string_view line(pending_.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    scanned_ = start;
    if (!statusRead_) {
      if (line.substr(0, 1) == "+")
        ok = true;
      else if (line.substr(0, 1) == "-")
        ok = false;
      else
        return Status::kGarbage;
      const size_t blank = line.find(' ');
      text = blank == std::string_view::npos ? std::string() : std::string(line.substr(blank + 1));
      statusRead_ = true;
      // A refused command carries no data.
      if (!multiLine_ || !ok) return Status::kDone;
      continue;
    }
    if (line == ".") return Status::kDone;
    if (!line.empty() && line[0] == '.') line.remove_prefix(1);
    data.append(line);
    data += "\r\n";
    if (data.size() > kLongestData) return Status::kTooLong;
  }
  if (pending_.size() - scanned_ > kLongestLine) return Status::kTooLong;
  // What has been read is not kept twice.
  if (scanned_ > kLongestLine) {
    pending_.erase(0, scanned_);
    scanned_ = 0;
  }
  return Status::kMore;
}

std::string_view MailHeaderPart(std::string_view message) {
  const size_t crlf = message.find("\r\n\r\n");
  const size_t lf = message.find("\n\n");
  if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf))
    return message.substr(0, crlf + 2);
  if (lf != std::string_view::npos) return message.substr(0, lf + 1);
  return message;
}

std::string_view MailBodyPart(std::string_view message) {
  const size_t crlf = message.find("\r\n\r\n");
  const size_t lf = message.find("\n\n");
  if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf))
    return message.substr(crlf + 4);
  if (lf != std::string_view::npos) return message.substr(lf + 2);
  return {};
}

std::optional<std::string> MailHeaderField(std::string_view header, std::string_view name) {
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view line = header.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !EqualNoCase(line.substr(0, colon), name)) continue;
    std::string value(line.substr(colon + 1));
    // Folded lines go on with a blank or a tab.
    while (start < header.size() && (header[start] == ' ' || header[start] == '\t')) {
      size_t next = header.find('\n', start);
      if (next == std::string_view::npos) next = header.size();
      std::string_view more = header.substr(start, next - start);
      if (!more.empty() && more.back() == '\r') more.remove_suffix(1);
      const size_t text = more.find_first_not_of(" \t");
      if (text != std::string_view::npos) {
        value += ' ';
        value.append(more.substr(text));
      }
      start = next + 1;
    }
    const size_t first = value.find_first_not_of(" \t");
    const size_t last = value.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
  }
  return std::nullopt;
}

std::string QuotedPrintableDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    const bool lastLine = end == std::string_view::npos;
    if (lastLine) end = text.size();
    std::string_view line = text.substr(at, end - at);
    std::string_view lineEnd = lastLine ? std::string_view() : text.substr(end, 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
      lineEnd = text.substr(end - 1, lastLine ? 1 : 2);
    }
    at = lastLine ? end : end + 1;
    // Blanks at the end of a line are the transport's, not the text's.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    // "=" ending a line joins it to the next: a soft line break.
    const bool soft = !line.empty() && line.back() == '=';
    if (soft) line.remove_suffix(1);
    for (size_t k = 0; k < line.size(); ++k) {
      if (line[k] == '=' && k + 2 < line.size() && HexValue(line[k + 1]) >= 0 &&
          HexValue(line[k + 2]) >= 0) {
        out += char(HexValue(line[k + 1]) * 16 + HexValue(line[k + 2]));
        k += 2;
      } else {
        // Anything else, a lone "=" among it, stands as it is.
        out += line[k];
      }
    }
    if (!soft) out.append(lineEnd);
  }
  return out;
}

std::string MailDecodeBody(std::string_view body, std::string_view transferEncoding) {
  // The coding's name, whatever follows it.
  const std::string_view coding = transferEncoding.substr(0, transferEncoding.find_first_of(" \t;("));
  if (EqualNoCase(coding, "base64")) return Base64Decode(body);
  if (EqualNoCase(coding, "quoted-printable")) return QuotedPrintableDecode(body);
  return std::string(body);
}

}  // namespace zelk
