// MIME parts, the AppleSingle and AppleDouble record, and attachments.
#include "wi/net/mail_mime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "wi/net/mail_base64.h"

namespace zelk {
namespace {

constexpr uint32_t kAppleDouble = 0x00051607;
constexpr uint32_t kAppleSingle = 0x00051600;
constexpr uint32_t kVersion = 0x00020000;
// Room for a type with a file's name of 255 bytes in the extended form
// (three characters a byte, and a folded line for every piece).
constexpr size_t kLongestContentType = 2048;

void PutBig32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((value >> shift) & 0xFF);
}

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

void Field(std::string& out, std::string_view name, std::string_view value) {
  if (value.empty()) return;
  out.append(name);
  out += ": ";
  out.append(value);
  out += "\r\n";
}

std::string WritePart(const MimePart& part, std::string_view seed, int depth) {
  const std::string boundary = "=_ZELK_" + std::string(seed) + "_" + std::to_string(depth);
  std::string out = MimeHeader(part, boundary);
  out += "\r\n";
  if (Lowered(part.contentType).find("multipart") == std::string::npos) {
    out += part.body;
    return out;
  }
  for (const MimePart& sub : part.parts) {
    out += "--" + boundary + "\r\n";
    out += WritePart(sub, seed, depth + 1);
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  }
  out += "--" + boundary + "--\r\n";
  return out;
}

// The file's own name: the path after its last "/", whole (a ":", a
// quote, a backslash or a control character is part of it); MimeParameter
// writes what a quoted string cannot carry in the extended form.
std::string FileName(const std::string& path) {
  const size_t separator = path.find_last_of('/');
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Whether a parameter's value can go as a quoted string as it is:
// printable ASCII without the quote and the backslash.
bool FitsQuotedString(std::string_view value) {
  for (const char c : value)
    if (uint8_t(c) < 32 || uint8_t(c) >= 127 || c == '"' || c == '\\') return false;
  return true;
}

// The bytes an extended parameter value leaves as they are: letters,
// digits and the few marks a token may hold besides "*", "'" and "%".
bool PlainInExtendedValue(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos;
}

constexpr size_t kLongestExtendedPiece = 60;

}  // namespace

std::string MimeParameter(std::string_view name, std::string_view utf8) {
  if (FitsQuotedString(utf8)) return "; " + std::string(name) + "=\"" + std::string(utf8) + "\"";
  // The value in UTF-8, each byte beyond the plain ones as %XX, on a line
  // of its own; a value too long for one line goes in numbered pieces, a
  // line each, a %XX never split between two.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::vector<std::string> pieces(1, "UTF-8''");
  for (const char c : utf8) {
    std::string written(1, c);
    if (!PlainInExtendedValue(c)) written = {'%', kHex[uint8_t(c) >> 4], kHex[uint8_t(c) & 15]};
    if (pieces.back().size() + written.size() > kLongestExtendedPiece) pieces.emplace_back();
    pieces.back() += written;
  }
  if (pieces.size() == 1) return ";\r\n " + std::string(name) + "*=" + pieces[0];
  std::string out;
  for (size_t k = 0; k < pieces.size(); ++k)
    out += ";\r\n " + std::string(name) + "*" + std::to_string(k) + "*=" + pieces[k];
  return out;
}

std::string MimeHeader(const MimePart& part, std::string_view boundary) {
  std::string out;
  const std::string type = part.contentType.substr(0, kLongestContentType);
  if (Lowered(type).find("multipart") != std::string::npos)
    Field(out, "Content-Type", type + "; boundary=\"" + std::string(boundary) + "\"");
  else
    Field(out, "Content-Type", type);
  Field(out, "Content-Transfer-Encoding", part.transferEncoding);
  Field(out, "Content-Disposition", part.disposition);
  return out;
}

std::string MimeWrite(const MimePart& part, std::string_view seed) {
  return WritePart(part, seed, 0);
}

std::string AppleFileRecord(std::string_view name, bool hasData, std::string_view finderInfo,
                            std::string_view resourceFork) {
  const uint32_t entries = resourceFork.empty() ? 2 : 3;
  std::string out;
  PutBig32(out, hasData ? kAppleDouble : kAppleSingle);
  PutBig32(out, kVersion);
  out.append(16, '\0');
  out += char(0);
  out += char(entries);
  const uint32_t nameAt = 26 + 12 * entries;
  const uint32_t infoAt = nameAt + uint32_t(name.size());
  PutBig32(out, 3);
  PutBig32(out, nameAt);
  PutBig32(out, uint32_t(name.size()));
  PutBig32(out, 9);
  PutBig32(out, infoAt);
  PutBig32(out, 16);
  if (entries == 3) {
    PutBig32(out, 2);
    PutBig32(out, infoAt + 16);
    PutBig32(out, uint32_t(resourceFork.size()));
  }
  out.append(name);
  std::string info(finderInfo.substr(0, 16));
  info.resize(16, '\0');
  out += info;
  out.append(resourceFork);
  return out;
}

int AttachableFile(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return 0;
  return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) ? 0 : ENODEV;
}

int EncodeAttachment(const std::string& path, std::vector<MimePart>& parts,
                     const std::string& readFrom) {
  if (path.empty()) return ENOENT;
  const std::string& source = readFrom.empty() ? path : readFrom;
  // Only a plain file is read: a device or a pipe is refused before it is
  // opened, and again once open (the name may have changed meanwhile); the
  // open itself never waits on a pipe.
  struct stat status {};
  if (stat(source.c_str(), &status) != 0) return errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode)) return ENODEV;
  const int fd = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  std::string data;
  int failure = 0;
  if (fstat(fd, &status) != 0) failure = errno;
  else if (S_ISDIR(status.st_mode)) failure = EISDIR;
  else if (!S_ISREG(status.st_mode)) failure = ENODEV;
  else if (uint64_t(status.st_size) > kLargestAttachment) failure = EFBIG;
  char chunk[65536];
  while (failure == 0) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = errno;
    if (n <= 0) break;
    // A file that grows while it is read stops at the limit as well.
    if (data.size() + size_t(n) > kLargestAttachment) failure = EFBIG;
    else data.append(chunk, size_t(n));
  }
  close(fd);
  if (failure != 0) return failure;
  const std::string name = FileName(path);
  const bool hasData = !data.empty();

  MimePart header;
  header.transferEncoding = "base64";
  const std::string mark = hasData ? "%" : "";
  header.contentType = "application/applefile" + MimeParameter("name", mark + name);
  header.disposition = "attachment" + MimeParameter("filename", mark + name);
  header.body = Base64Encode(AppleFileRecord(name, hasData, {}, {}), true);
  if (!hasData) {
    parts.push_back(std::move(header));
    return 0;
  }
  MimePart content;
  content.contentType = "application/octet-stream" + MimeParameter("name", name);
  content.disposition = "attachment" + MimeParameter("filename", name);
  content.transferEncoding = "base64";
  content.body = Base64Encode(data, true);
  MimePart container;
  container.contentType = "multipart/appledouble";
  container.parts.push_back(std::move(header));
  container.parts.push_back(std::move(content));
  parts.push_back(std::move(container));
  return 0;
}

}  // namespace zelk
