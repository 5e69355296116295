// The parts of a received message: the MIME walk that finds its plain-text
// and HTML bodies, and the saving of its attachments as files in a chosen
// folder (plain parts, and files sent as AppleSingle or AppleDouble records
// of which the data fork is kept).
//
// Saved names are cleaned: the name read (its encoded words decoded, its
// other bytes as UTF-8 when they are, else as Windows-1252), the text
// after its last "/" or ":", no control characters, at most 999
// characters in UTF-8, and "", "." or ".." become "Attachment".  Files
// are only ever created new, inside the folder: a name taken gets ".1",
// ".2" and so on, and a folder that cannot be written stops the saving
// with its error.  Parts are read decoded from base64 or quoted-printable,
// as their headers say.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

struct ReceivedPart {
  std::string header;       // its header lines
  std::string contentType;  // the Content-Type value, or empty
  std::string body;         // as it travelled (not decoded)
  std::vector<ReceivedPart> parts;
};

// The message (or a part) split into its parts; nesting is limited, and a
// part too deep is kept as a leaf.
ReceivedPart ParseMimeMessage(std::string_view message);

// Whether the text begins with the keyword (letter case ignored) followed
// by its end, a blank, a tab, CR, LF or ";".
bool MimeKeywordMatch(std::string_view text, std::string_view keyword);

// The value of a parameter of a header value ("name" in
// `attachment; filename="a.txt"`), at most `most` characters; nullopt when
// it is not there.
std::optional<std::string> GetMimeParameter(std::string_view value, std::string_view name,
                                             size_t most = 999);

// The same read as the mail standards write a parameter beyond ASCII as
// well: the extended form (name*=charset'language'%XX...), whole or in
// numbered pieces (name*0*=..., name*1=...), in UTF-8; else the plain
// parameter as GetMimeParameter reads it.  At most `most` characters.
std::optional<std::string> GetMimeParameterText(std::string_view value, std::string_view name,
                                                 size_t most = 999);

// The part's body bytes, decoded from the transfer encoding its header
// names (base64 or quoted-printable).
std::string MimePartData(const ReceivedPart& part);
// A text part's body in internal characters, read in the charset its
// Content-Type names (UTF-8 or Windows-1252, as its bytes tell, when it
// names none).
std::string MimePartText(const ReceivedPart& part);

// A saved file's name from the name the mail gave.
std::string CleanAttachmentName(std::string_view name);

// What the walk found.
struct ReceivedMail {
  std::string body, html;          // in internal characters
  std::vector<std::string> saved;  // full paths, in saving order
  int saveError = 0;               // errno of a folder that could not take a file
  // Whether a file of that name may be made in the folder (empty: any); an
  // attachment whose name it refuses is not saved, and the error is EACCES.
  std::function<bool(const std::string& name)> mayMake;
};

// Walks the message's parts, saving attachments into `folder`.
void WalkReceivedMessage(const ReceivedPart& message, const std::string& folder,
                         ReceivedMail& mail);

// Writes the bytes as a new file named after `name` in the folder: its
// full path, or nullopt with `error` set (EACCES when `mayMake` refuses the
// name the file would take).
std::optional<std::string> SaveAttachmentFile(const std::string& folder, std::string_view name,
                                              std::string_view data, int& error,
                                              const std::function<bool(const std::string& name)>& mayMake = {});

}  // namespace zelk
