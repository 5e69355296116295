// The MIME walk of a received message and its saved attachments.
#include "wi/net/mail_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/charset.h"
#include "base/unicode_map.h"
#include "host/exchange/host_text.h"
#include "host/files/whole_files.h"
#include "wi/net/mail_header_words.h"
#include "wi/net/pop3_client.h"
#include "wi/net/web_text.h"

namespace zelk {
namespace {

constexpr int kDeepestPart = 16;
constexpr size_t kMostParts = 1000;
constexpr int kMostCandidates = 10000;
constexpr size_t kLongestName = 999;
// The bytes of a file's name most file systems take, and the fewest a name
// is cut to for one that takes fewer.
constexpr size_t kLongestFileName = 255, kShortestFileName = 32;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

uint32_t Big32(std::string_view bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

void ParseInto(std::string_view text, int depth, size_t& count, ReceivedPart& part) {
  part.header.assign(MailHeaderPart(text));
  part.body.assign(MailBodyPart(text));
  if (part.header.size() == text.size()) part.body.clear();
  part.contentType = MailHeaderField(part.header, "Content-Type").value_or("");
  std::string type;
  for (char c : part.contentType) type += Lower(c);
  if (type.rfind("multipart/", 0) != 0 || depth >= kDeepestPart) return;
  const auto boundary = GetMimeParameter(part.contentType, "boundary", 200);
  if (!boundary || boundary->empty()) return;
  const std::string mark = "--" + *boundary;
  // The parts lie between lines that begin with the mark.
  std::string_view body = part.body;
  size_t at = 0;
  std::optional<size_t> partStart;
  while (at <= body.size()) {
    size_t end = body.find('\n', at);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, mark.size()) == mark) {
      if (partStart && count < kMostParts) {
        // The line end before the mark belongs to the mark.
        size_t stop = at;
        if (stop > *partStart && body[stop - 1] == '\n') --stop;
        if (stop > *partStart && body[stop - 1] == '\r') --stop;
        ++count;
        part.parts.emplace_back();
        ParseInto(body.substr(*partStart, stop - *partStart), depth + 1, count,
                  part.parts.back());
      }
      if (line.substr(mark.size(), 2) == "--") break;
      partStart = end + 1 <= body.size() ? end + 1 : body.size();
    }
    at = end + 1;
  }
}

std::string Field(const ReceivedPart& part, std::string_view name) {
  return MailHeaderField(part.header, name).value_or("");
}

// An AppleSingle or AppleDouble record with its data fork (given, or an
// entry of the record) saved as a file; false when the record is refused.
bool SaveAppleFile(std::string_view record, std::optional<std::string> data,
                   const std::string& folder, ReceivedMail& mail) {
  if (record.size() < 38) return false;
  const uint32_t magic = Big32(record, 0);
  if ((magic != 0x00051600 && magic != 0x00051607) || Big32(record, 4) != 0x00020000)
    return false;
  const uint32_t entries = uint32_t(uint8_t(record[24])) << 8 | uint8_t(record[25]);
  if (entries < 1) return false;
  std::optional<std::string> name;
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t at = 26 + 12 * size_t(i);
    if (at + 12 > record.size()) break;
    const uint32_t id = Big32(record, at), offset = Big32(record, at + 4),
                   length = Big32(record, at + 8);
    if (uint64_t(offset) + length > record.size()) break;
    const std::string_view bytes = record.substr(offset, length);
    if (id == 1 && !data) data.emplace(bytes);
    if (id == 3) name.emplace(bytes);
  }
  if (!name) return false;
  int error = 0;
  if (auto path = SaveAttachmentFile(folder, *name, data.value_or(""), error, mail.mayMake))
    mail.saved.push_back(*path);
  else if (mail.saveError == 0)
    mail.saveError = error;
  return true;
}

void SavePlainPart(const ReceivedPart& part, const std::string& folder, ReceivedMail& mail) {
  const std::string data = MimePartData(part);
  const std::string name =
      GetMimeParameterText(Field(part, "Content-Disposition"), "filename", 1000).value_or("Attachment");
  int error = 0;
  if (auto path = SaveAttachmentFile(folder, name, data, error, mail.mayMake))
    mail.saved.push_back(*path);
  else if (mail.saveError == 0)
    mail.saveError = error;
}

void Walk(const ReceivedPart& part, const std::string& folder, ReceivedMail& mail) {
  if (!part.parts.empty()) {
    if (MimeKeywordMatch(part.contentType, "multipart/appledouble") && part.parts.size() == 2) {
      std::optional<std::string> header, data;
      for (const ReceivedPart& sub : part.parts) {
        if (MimeKeywordMatch(sub.contentType, "application/applefile"))
          header = MimePartData(sub);
        else
          data = MimePartData(sub);
      }
      if (header && SaveAppleFile(*header, data, folder, mail)) return;
    }
    for (const ReceivedPart& sub : part.parts) Walk(sub, folder, mail);
    return;
  }
  const std::string disposition = Field(part, "Content-Disposition");
  const std::string& type = part.contentType;
  if ((type.empty() || MimeKeywordMatch(type, "text/plain")) &&
      !MimeKeywordMatch(disposition, "attachment")) {
    mail.body = MimePartText(part);
  } else if (MimeKeywordMatch(type, "text/html")) {
    mail.html = MimePartText(part);
  } else if (MimeKeywordMatch(type, "application/applefile")) {
    SaveAppleFile(MimePartData(part), std::nullopt, folder, mail);
  } else if (MimeKeywordMatch(disposition, "attachment") ||
             MimeKeywordMatch(disposition, "inline")) {
    SavePlainPart(part, folder, mail);
  }
}

}  // namespace

ReceivedPart ParseMimeMessage(std::string_view message) {
  ReceivedPart part;
  size_t count = 0;
  ParseInto(message, 0, count, part);
  return part;
}

bool MimeKeywordMatch(std::string_view text, std::string_view keyword) {
  if (text.size() < keyword.size()) return false;
  for (size_t k = 0; k < keyword.size(); ++k)
    if (Lower(text[k]) != Lower(keyword[k])) return false;
  if (text.size() == keyword.size()) return true;
  const char next = text[keyword.size()];
  return next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == ';';
}

std::optional<std::string> GetMimeParameter(std::string_view value, std::string_view name,
                                            size_t most) {
  static constexpr std::string_view kSpecials = "()<>@,;:\\\"/[]?= \t";
  size_t at = 0;
  for (;;) {
    while (at < value.size() && IsBlank(value[at])) ++at;
    if (at >= value.size()) return std::nullopt;
    bool matches = value.size() - at >= name.size();
    for (size_t k = 0; matches && k < name.size(); ++k)
      matches = Lower(value[at + k]) == Lower(name[k]);
    if (matches) {
      size_t after = at + name.size();
      while (after < value.size() && IsBlank(value[after])) ++after;
      if (after < value.size() && value[after] == '=') {
        ++after;
        while (after < value.size() && IsBlank(value[after])) ++after;
        std::string out;
        if (after < value.size() && value[after] == '"') {
          for (size_t k = after + 1; k < value.size() && value[k] != '"' && out.size() < most; ++k)
            out += value[k];
        } else {
          for (size_t k = after; k < value.size() && uint8_t(value[k]) > 32 &&
                                 kSpecials.find(value[k]) == std::string_view::npos &&
                                 out.size() < most;
               ++k)
            out += value[k];
        }
        return out;
      }
    }
    // On to the next separator.
    ++at;
    while (at < value.size() && value[at] != ';' && !IsBlank(value[at])) ++at;
    if (at < value.size() && value[at] == ';') ++at;
  }
}

namespace {

constexpr int kMostParameterPieces = 100;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An extended parameter value (charset'language'%XX...) in UTF-8: its
// escapes read, its bytes in the charset it names.  Without a charset, or
// with one nobody knows, the bytes are UTF-8 when they are well-formed
// UTF-8 and Windows-1252 otherwise, as web text without a label is read.
std::string DecodeExtendedValue(std::string_view encoded) {
  std::string charset;
  if (const size_t first = encoded.find('\''); first != std::string_view::npos) {
    if (const size_t second = encoded.find('\'', first + 1); second != std::string_view::npos) {
      for (const char c : encoded.substr(0, first)) charset += Lower(c);
      encoded.remove_prefix(second + 1);
    }
  }
  std::string bytes;
  for (size_t k = 0; k < encoded.size(); ++k) {
    const bool escape = encoded[k] == '%' && k + 2 < encoded.size();
    const int high = escape ? HexDigit(encoded[k + 1]) : -1;
    const int low = escape ? HexDigit(encoded[k + 2]) : -1;
    if (high >= 0 && low >= 0) {
      bytes += char(high << 4 | low);
      k += 2;
    } else {
      bytes += encoded[k];
    }
  }
  if (!charset.empty())
    if (std::optional<std::string> utf8 = CharsetTextToUtf8(bytes, charset)) return *utf8;
  if (IsWellFormedUtf8(bytes)) return bytes;
  return *CharsetTextToUtf8(bytes, "windows-1252");
}

}  // namespace

std::optional<std::string> GetMimeParameterText(std::string_view value, std::string_view name,
                                                size_t most) {
  const std::string base(name);
  // Long enough for the escapes of `most` characters of four bytes each.
  const size_t encodedMost = most * 12 + 64;
  std::optional<std::string> encoded = GetMimeParameter(value, base + "*", encodedMost);
  if (!encoded) {
    // In numbered pieces, each extended ("*" after its number) or not; an
    // escape is read only in an extended one.
    std::string joined;
    bool extended = false;
    int k = 0;
    for (; k < kMostParameterPieces && joined.size() < encodedMost; ++k) {
      const std::string numbered = base + "*" + std::to_string(k);
      if (auto piece = GetMimeParameter(value, numbered + "*", encodedMost)) {
        if (k == 0) extended = true;
        joined += *piece;
      } else if (auto plain = GetMimeParameter(value, numbered, encodedMost)) {
        for (const char c : *plain) joined += c == '%' ? std::string("%25") : std::string(1, c);
      } else {
        break;
      }
    }
    if (k == 0) return GetMimeParameter(value, name, most);
    // Without an extended first piece there is no charset before the text.
    encoded = extended ? joined : "''" + joined;
  }
  std::string text = DecodeExtendedValue(*encoded);
  // At most `most` characters, a character never cut.
  size_t characters = 0, at = 0;
  while (at < text.size() && characters < most) {
    size_t used = 0;
    DecodeUtf8(std::string_view(text).substr(at), used);
    at += std::max<size_t>(used, 1);
    ++characters;
  }
  text.resize(at);
  return text;
}

std::string MimePartData(const ReceivedPart& part) {
  // Quoted-printable as well as base64: a part left in its transfer
  // encoding would not be the text or the file that was sent.
  return MailDecodeBody(part.body, Field(part, "Content-Transfer-Encoding"));
}

std::string MimePartText(const ReceivedPart& part) {
  return WebTextToInternal(MimePartData(part), ContentTypeCharset(part.contentType));
}

std::string CleanAttachmentName(std::string_view name) {
  // The name's characters as the mail gave them, its encoded words read.
  std::string text = DecodeMailHeaderWords(name);
  const size_t separator = text.find_last_of(std::string{char(ch::kSlash), char(ch::kColon)});
  if (separator != std::string::npos) text.erase(0, separator + 1);
  std::string out;
  size_t kept = 0;
  for (const char c : text) {
    const uint16_t u = HostTextCharacter(uint8_t(c));
    if (u < 0x20 || (u >= 0x7F && u < 0xA0) || kept == kLongestName) continue;
    AppendUtf8(out, u);
    ++kept;
  }
  if (out.empty() || out == "." || out == "..") out = "Attachment";
  return out;
}

namespace {

// The name cut to at most `most` bytes, a UTF-8 character never split,
// its extension (a last "." and at most 32 bytes after it) kept.
std::string NameWithin(const std::string& name, size_t most) {
  if (name.size() <= most) return name;
  std::string extension;
  if (const size_t dot = name.find_last_of('.');
      dot != std::string::npos && dot > 0 && name.size() - dot <= 33 && name.size() - dot < most / 2)
    extension = name.substr(dot);
  size_t cut = most - extension.size();
  while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80) --cut;
  std::string stem = name.substr(0, cut);
  // A name of dots alone is no file's.
  if (stem.find_first_not_of('.') == std::string::npos) stem = "Attachment";
  return stem + extension;
}

}  // namespace

std::optional<std::string> SaveAttachmentFile(const std::string& folder, std::string_view name,
                                              std::string_view data, int& error,
                                              const std::function<bool(const std::string& name)>& mayMake) {
  error = 0;
  const std::string clean = CleanAttachmentName(name);
  // No folder takes no file.
  if (folder.empty()) {
    error = ENOENT;
    return std::nullopt;
  }
  // Every file is made in the folder only where no file is, whole or not
  // at all: a name that is taken is passed by for the next.  A name longer
  // than the file system takes is cut, by bytes, until it is taken; the
  // name it is saved under is the one reported.
  const std::string where = folder.back() == '/' ? folder : folder + "/";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  size_t longest = kLongestFileName;
  for (int k = 0; k < kMostCandidates; ++k) {
    const std::string suffix = k == 0 ? std::string() : "." + std::to_string(k);
    const std::string candidate = NameWithin(clean, longest - suffix.size()) + suffix;
    if (mayMake && !mayMake(candidate)) {
      error = EACCES;
      return std::nullopt;
    }
    error = WriteNewWholeFile(where + candidate, bytes);
    if (error == 0) return where + candidate;
    if (error == ENAMETOOLONG && longest > kShortestFileName) {
      longest = std::max(kShortestFileName, longest * 2 / 3);
      --k;
      continue;
    }
    if (error != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

void WalkReceivedMessage(const ReceivedPart& message, const std::string& folder,
                         ReceivedMail& mail) {
  Walk(message, folder, mail);
}

}  // namespace zelk
