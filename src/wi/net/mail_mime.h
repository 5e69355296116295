// MIME parts of outgoing mail: a part with its header values, body and
// sub-parts, written as standard MIME text; and a file made into its
// attachment parts (an "application/applefile" header record carrying the
// file's name, and the file's bytes in base64).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

struct MimePart {
  std::string contentType;
  std::string disposition;       // empty: no Content-Disposition line
  std::string transferEncoding;  // empty: no Content-Transfer-Encoding line
  std::string body;              // already encoded as it travels
  std::vector<MimePart> parts;   // written between boundary lines, in order
};

// A parameter of a header value, `name` with its value in UTF-8, with the
// separator before it: "; name=" and a quoted string when the value is
// printable ASCII; otherwise the extended form of the mail standards on a
// folded line (name*=UTF-8''%XX..., or numbered pieces name*0*=...,
// name*1*=..., a line each, when it is long), which holds no 8-bit byte
// and so goes to every server, one that takes SMTPUTF8 or not.
std::string MimeParameter(std::string_view name, std::string_view utf8);

// The header lines of the part (each ending in CR LF; no empty line after
// them).  A multipart type gets its boundary as a quoted parameter.
std::string MimeHeader(const MimePart& part, std::string_view boundary);

// The whole part: its header lines, an empty line, then its body or its
// sub-parts between boundary lines.  Boundaries are made from `seed` and
// the depth, so the same message is written the same way.
std::string MimeWrite(const MimePart& part, std::string_view seed);

// The AppleSingle (no data) or AppleDouble (with data) header record of a
// file of that name, with 16 bytes of Finder information and its resource
// fork (empty on this system).
std::string AppleFileRecord(std::string_view name, bool hasData, std::string_view finderInfo,
                            std::string_view resourceFork);

// The most bytes an attached file may hold: a larger one is not read.
inline constexpr uint64_t kLargestAttachment = uint64_t(64) << 20;

// Whether the file at `path` may be attached: 0 for a plain file, a folder
// or a name with no file yet (those fail, if they still do, when the mail
// is sent); ENODEV for anything else (a device such as /dev/zero, a pipe,
// a socket), whose reading might never end.
int AttachableFile(const std::string& path);

// Adds the parts of the file `name` to `parts`, its bytes read from
// `readFrom` (the file itself when empty): 0, or the errno value of a file
// that cannot be read (the send then fails with it): EISDIR for a folder,
// ENODEV for what is not a plain file, EFBIG beyond kLargestAttachment.
int EncodeAttachment(const std::string& name, std::vector<MimePart>& parts,
                     const std::string& readFrom = {});

}  // namespace zelk
