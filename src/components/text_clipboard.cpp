// Host text on the clipboard, and its Unicode form.
#include "components/text_clipboard.h"

#include "base/unicode_map.h"
#include "host/char_translation.h"

namespace zelk {

namespace {

// The clipboard's change count right after this program last put text on
// it: while it stays so, the 'TEXT' there is exactly what was copied.
uint32_t& OwnTextChangeCount() {
  static uint32_t count = UINT32_MAX;
  return count;
}

}  // namespace

uint16_t UnicodeOfHostCharacter(uint8_t c) {
  if (c < 0x20) return c;
  return InternalCharToUnicode(HostToInternalChar(c));
}

uint8_t HostCharacterOfUnicode(uint32_t code_point) {
  if (code_point < 0x20) return uint8_t(code_point);
  uint8_t internal = 0;
  if (!FindInternalChar(code_point, internal)) return '?';
  return InternalToHostChar(internal);
}

std::vector<uint8_t> Utf16FromHostText(std::span<const uint8_t> host) {
  std::vector<uint8_t> out;
  out.reserve(host.size() * 2);
  for (uint8_t c : host) {
    uint16_t u = UnicodeOfHostCharacter(c);
    out.push_back(uint8_t(u));
    out.push_back(uint8_t(u >> 8));
  }
  return out;
}

std::vector<uint8_t> HostTextFromUtf16(std::span<const uint8_t> utf16) {
  std::vector<uint8_t> out;
  out.reserve(utf16.size() / 2);
  for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
    uint32_t unit = utf16[i] | (uint32_t(utf16[i + 1]) << 8);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < utf16.size()) {
      uint32_t low = utf16[i + 2] | (uint32_t(utf16[i + 3]) << 8);
      if (low >= 0xDC00 && low < 0xE000) i += 2;  // one character beyond the host set
      out.push_back('?');
      continue;
    }
    out.push_back(HostCharacterOfUnicode(unit));
  }
  return out;
}

void PutClipboardHostText(std::span<const uint8_t> host, bool clear) {
  if (clear) os::ClearClipboard();
  os::PutClipboardFlavor(os::kFlavorUnicode, Utf16FromHostText(host));
  os::PutClipboardFlavor(os::kFlavorText, std::vector<uint8_t>(host.begin(), host.end()));
  OwnTextChangeCount() = os::ClipboardChangeCount();
}

bool ReadClipboardHostText(std::vector<uint8_t>& host) {
  std::optional<std::vector<uint8_t>> text = os::GetClipboardFlavor(os::kFlavorText);
  if (text && os::ClipboardChangeCount() == OwnTextChangeCount()) {
    host = std::move(*text);
    return true;
  }
  if (std::optional<std::vector<uint8_t>> unicode = os::GetClipboardFlavor(os::kFlavorUnicode)) {
    host = HostTextFromUtf16(*unicode);
    return true;
  }
  if (text) {
    host = std::move(*text);
    return true;
  }
  return false;
}

bool ClipboardHasText() {
  for (uint32_t flavor : os::ClipboardFlavors()) {
    if (flavor == os::kFlavorText || flavor == os::kFlavorUnicode) return true;
  }
  return false;
}

}  // namespace zelk
