// SMTP replies, addresses and the DATA text.
#include "wi/net/smtp_client.h"

#include <algorithm>

namespace zelk {

SmtpReplyReader::Status SmtpReplyReader::Take(std::string_view bytes) {
  // Lines already read are not read again, nor the bytes of an unfinished
  // line searched twice for its end.
  size_t search = pending_.size();
  pending_.append(bytes);
  size_t start = scanned_;
  for (;;) {
    const size_t end = pending_.find('\n', std::max(start, search));
    if (end == std::string::npos) break;
    std::string_view line(pending_.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 3 || line[0] < '0' || line[0] > '9' || line[1] < '0' || line[1] > '9' ||
        line[2] < '0' || line[2] > '9' || (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
      return Status::kGarbage;
    const int32_t lineCode = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    if (start > 0 && lineCode != code) return Status::kGarbage;
    scanned_ = end + 1;
    code = lineCode;
    if (line.size() > 4) text.append(line.substr(4));
    text += "\r\n";
    start = end + 1;
    if (line.size() <= 3 || line[3] == ' ') {
      rest = pending_.substr(start);
      pending_.clear();
      scanned_ = 0;
      return Status::kDone;
    }
  }
  return pending_.size() > kLongestReply ? Status::kTooLong : Status::kMore;
}

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

SmtpExtensions ReadSmtpExtensions(std::string_view ehloText) {
  SmtpExtensions offered;
  size_t start = ehloText.find('\n');  // the first line greets
  while (start != std::string_view::npos && start + 1 < ehloText.size()) {
    ++start;
    size_t end = ehloText.find('\n', start);
    std::string line(ehloText.substr(start, end == std::string_view::npos ? end : end - start));
    start = end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char& c : line) c = Upper(c);
    // Words split at blanks; old servers write "AUTH=PLAIN LOGIN".
    for (char& c : line)
      if (c == '\t' || c == '=') c = ' ';
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
      const size_t blank = std::min(line.find(' ', at), line.size());
      if (blank > at) words.push_back(line.substr(at, blank - at));
      at = blank + 1;
    }
    if (words.empty()) continue;
    if (words[0] == "STARTTLS") offered.startTls = true;
    if (words[0] == "SMTPUTF8") offered.smtpUtf8 = true;
    if (words[0] != "AUTH") continue;
    for (size_t k = 1; k < words.size(); ++k) {
      if (words[k] == "PLAIN") offered.authPlain = true;
      if (words[k] == "LOGIN") offered.authLogin = true;
    }
  }
  return offered;
}

std::vector<std::string> MailAddresses(std::string_view list) {
  std::vector<std::string> addresses;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view piece = list.substr(start, comma - start);
    const size_t open = piece.find('<');
    const size_t close = piece.find('>', open == std::string_view::npos ? 0 : open);
    if (open != std::string_view::npos && close != std::string_view::npos)
      piece = piece.substr(open + 1, close - open - 1);
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    if (!piece.empty()) addresses.emplace_back(piece);
    start = comma + 1;
  }
  return addresses;
}

std::string SmtpDataText(std::string_view message) {
  std::string out;
  out.reserve(message.size() + message.size() / 64 + 4);
  bool lineStart = true;
  for (size_t k = 0; k < message.size(); ++k) {
    const char c = message[k];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && k + 1 < message.size() && message[k + 1] == '\n') ++k;
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = false;
  }
  if (!lineStart) out += "\r\n";
  return out;
}

}  // namespace zelk
