// UTF-8 decoding and encoding for the terminal.
#include "terminal/utf8_text.h"

#include "base/charset.h"
#include "base/unicode_map.h"

namespace zelk {
namespace {

constexpr uint32_t kTab = 9;
constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kCarriageReturn = 13;
constexpr uint32_t kFirstPrintable = 32;
constexpr uint32_t kDelete = 127;
constexpr uint32_t kLastControl = 0x9F;  // the C1 controls end here
constexpr uint32_t kLineSeparator = 0x2028;
constexpr uint32_t kParagraphSeparator = 0x2029;
constexpr uint8_t kBlank = 32;

bool IsControl(uint32_t codePoint) {
  return codePoint < kFirstPrintable || (codePoint >= kDelete && codePoint <= kLastControl);
}

// Runs `each` on every code point of the bytes, malformed ones as the
// replacement character.
template <typename Each>
void ForEachCodePoint(std::string_view bytes, Each each) {
  while (!bytes.empty()) {
    size_t used = 0;
    each(DecodeUtf8(bytes, used));
    bytes.remove_prefix(used);
  }
}

// An unreadable character shows as itself, unless it is a control
// character or a line end, which show as the replacement character.
uint32_t UnreadableAsShown(uint32_t codePoint) {
  return IsControl(codePoint) || EndsTypedLine(codePoint) ? kReplacementCharacter : codePoint;
}

}  // namespace

bool EndsTypedLine(uint32_t codePoint) {
  return codePoint == kLineFeed || codePoint == kCarriageReturn || codePoint == kLineSeparator ||
         codePoint == kParagraphSeparator;
}

uint8_t TypedCharToInternal(uint32_t codePoint) {
  if (codePoint == kTab) return kBlank;
  if (IsControl(codePoint) || codePoint == kLineSeparator || codePoint == kParagraphSeparator ||
      codePoint == kReplacementCharacter)
    return ch::kUnreadable;
  uint8_t code = 0;
  return FindInternalChar(codePoint, code) ? code : ch::kUnreadable;
}

std::string Utf8LineToInternal(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  ForEachCodePoint(bytes, [&](uint32_t codePoint) { out += char(TypedCharToInternal(codePoint)); });
  return out;
}

std::string CodePointsToInternal(const uint32_t* codePoints, size_t count) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out += char(TypedCharToInternal(codePoints[i]));
  return out;
}

std::string Utf8LineAsShown(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  ForEachCodePoint(bytes, [&](uint32_t codePoint) {
    const uint8_t code = TypedCharToInternal(codePoint);
    AppendUtf8(out, code != ch::kUnreadable ? InternalCharToUnicode(code) : UnreadableAsShown(codePoint));
  });
  return out;
}

std::vector<UnreadableCharacter> UnreadableCharacters(std::string_view bytes) {
  std::vector<UnreadableCharacter> found;
  size_t index = 0;
  ForEachCodePoint(bytes, [&](uint32_t codePoint) {
    if (TypedCharToInternal(codePoint) == ch::kUnreadable) {
      std::string shown;
      AppendUtf8(shown, UnreadableAsShown(codePoint));
      found.push_back({index, std::move(shown)});
    }
    ++index;
  });
  return found;
}

}  // namespace zelk
