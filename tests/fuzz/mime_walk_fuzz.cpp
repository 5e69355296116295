// Arbitrary bytes as a received message: split into its MIME parts and
// walked (with a folder that does not exist, so nothing is written), and
// as header values whose parameters are looked for, read as one line, and
// as names of saved files.  Nothing may crash; a cleaned name is UTF-8,
// never empty, "." or "..", and holds no "/" and no control character, a
// decoded value no control character, and the walk reports the folder's
// error instead of saving.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/charset.h"
#include "wi/net/mail_header_words.h"
#include "wi/net/mail_parts.h"
#include "wi/net/web_text.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "MIME walk fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  zelk::ReceivedMail mail;
  zelk::WalkReceivedMessage(zelk::ParseMimeMessage(input), "/nonexistent-zelk-fuzz-folder", mail);
  Require(mail.saved.empty(), "saved into a folder that is not there");

  // A name (its encoded words read) is one plain UTF-8 name in the folder.
  const std::string name = zelk::CleanAttachmentName(input);
  Require(!name.empty() && name != "." && name != "..", "an empty or dot name");
  Require(zelk::IsWellFormedUtf8(name), "a name that is not UTF-8");
  size_t characters = 0;
  for (const char c : name) {
    Require(uint8_t(c) >= 32 && uint8_t(c) != 127 && c != '/', "bad character");
    if ((uint8_t(c) & 0xC0) != 0x80) ++characters;
  }
  Require(characters <= 999, "a name too long");
  for (const char c : zelk::DecodeMailHeaderText(input)) {
    const uint16_t u = zelk::kInternalCharacterSet[uint8_t(c)];
    Require(u >= 0x20 && !(u >= 0x7F && u < 0xA0), "a control character in a header value");
  }

  if (auto value = zelk::GetMimeParameter(input, "filename", 100))
    Require(value->size() <= 100, "a parameter beyond its room");
  zelk::GetMimeParameter(input, "boundary");
  return 0;
}
