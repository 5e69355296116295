// Feeds arbitrary bytes to the terminal's UTF-8 line reader: it must take
// every byte, never read past the input, and produce only characters that
// translate back to well-formed UTF-8.  A line holding anything that fails
// to map (a malformed byte, a control character other than the tab, a line
// separator, a character with no internal code) must be refused by the
// tokenizer: no token of it, a function least of all, is ever run, and no
// question mark stands in for what was typed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/charset.h"
#include "base/unicode_map.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "terminal/utf8_text.h"

namespace {

constexpr size_t kBlockBytes = size_t(256) << 10;

// Whether a decoded character has no place in a typed line.  Told from the
// bytes and the character table, not from the reader under test.
bool FailsToMap(uint32_t codePoint, size_t used) {
  if (codePoint == zelk::kReplacementCharacter && used == 1) return true;  // malformed
  if (codePoint == '\t') return false;
  if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F)) return true;
  if (codePoint == 0x2028 || codePoint == 0x2029) return true;
  uint8_t code = 0;
  return !zelk::FindInternalChar(codePoint, code);
}

// Tokenizing the line must end at the reading recovery point with no line
// object left.
bool Refused(const std::string& internal) {
  auto ws = std::make_unique<zelk::Workspace>(kBlockBytes, zelk::InterpreterVocabulary());
  zelk::LayOutTask(*ws, zelk::TaskStartSettings{});
  zelk::BuildClearWorkspace(*ws);
  try {
    zelk::ProcessInputLine(*ws, reinterpret_cast<const uint8_t*>(internal.data()),
                           uint32_t(internal.size()));
  } catch (const zelk::RecoveryJump& jump) {
    return jump.point == zelk::RecoveryPoint::Reading && ws->u32(zelk::hdr::kNextLine) == 0;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t position = 0;
  size_t characters = 0;
  size_t questionMarks = 0;
  bool failsToMap = false;
  while (position < bytes.size()) {
    size_t used = 0;
    const uint32_t codePoint = zelk::DecodeUtf8(bytes.substr(position), used);
    if (used == 0 || used > 4 || codePoint > 0x10FFFF) std::abort();
    if (FailsToMap(codePoint, used)) failsToMap = true;
    if (codePoint == '?') ++questionMarks;
    ++characters;
    position += used;
  }
  const std::string internal = zelk::Utf8LineToInternal(bytes);
  if (internal.size() != characters) std::abort();
  size_t unreadable = 0;
  size_t questionCodes = 0;
  for (char c : internal) {
    if (uint8_t(c) == zelk::ch::kUnreadable) ++unreadable;
    if (uint8_t(c) == zelk::ch::kQuestionMark) ++questionCodes;
  }
  if ((unreadable != 0) != failsToMap || questionCodes != questionMarks) std::abort();
  if (failsToMap && !Refused(internal)) std::abort();

  const std::string shown = zelk::InternalToUtf8(internal);
  // What is shown must decode without a single replacement.
  for (size_t p = 0; p < shown.size();) {
    size_t used = 0;
    if (zelk::DecodeUtf8(std::string_view(shown).substr(p), used) == zelk::kReplacementCharacter &&
        used == 1 && uint8_t(shown[p]) >= 0x80 && shown.compare(p, 3, "\xEF\xBF\xBD") != 0)
      std::abort();
    p += used;
  }
  // The line shown back has one character per internal character, so that
  // a caret counted in internal characters stands under the right one.
  const std::string echo = zelk::Utf8LineAsShown(bytes);
  size_t echoed = 0;
  for (size_t p = 0; p < echo.size(); ++echoed) {
    size_t used = 0;
    zelk::DecodeUtf8(std::string_view(echo).substr(p), used);
    p += used;
  }
  if (echoed != internal.size()) std::abort();
  return 0;
}
