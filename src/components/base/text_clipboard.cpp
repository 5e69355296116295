// Host text on the clipboard, and its Unicode form.
#include "components/base/text_clipboard.h"

#include "base/charset.h"
#include "base/unicode_map.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"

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
  const uint8_t internal = ScreenToInternalChar(c);
  if (c < 0x20 && kInternalCharacterSet[internal] < 0x20) return c;
  return InternalCharToUnicode(internal);
}

uint8_t HostCharacterOfUnicode(uint32_t code_point) {
  if (code_point < 0x20) return uint8_t(code_point);
  uint8_t internal = 0;
  if (!FindInternalChar(code_point, internal)) return 0;
  return InternalToScreenChar(internal);
}

bool EventTypesText(const os::Event& event) {
  if (event.text.empty() || (event.modifiers & os::modifier::kCommand)) return false;
  if (event.kind != os::EventKind::TextInput && event.kind != os::EventKind::KeyDown &&
      event.kind != os::EventKind::AutoKey)
    return false;
  size_t used = 0;
  const uint32_t cp = DecodeUtf8(event.text, used);
  return cp >= 0x20 && cp != 0x7F;
}

uint8_t TypedHostCharacter(uint32_t code_point) {
  if (code_point < 0x20 || code_point == 0x7F) return 0;
  return code_point < 0x80 ? uint8_t(code_point) : HostCharacterOfUnicode(code_point);
}

uint8_t KeyCharacterCode(const os::Event& event) {
  if (event.char_code != 0 || !EventTypesText(event)) return event.char_code;
  size_t used = 0;
  return TypedHostCharacter(DecodeUtf8(event.text, used));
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

std::vector<uint8_t> HostTextFromUtf16(std::span<const uint8_t> utf16, uint32_t* unknown) {
  std::vector<uint8_t> out;
  out.reserve(utf16.size() / 2);
  if (unknown) *unknown = 0;
  for (size_t i = 0; i + 1 < utf16.size(); i += 2) {
    uint32_t unit = utf16[i] | (uint32_t(utf16[i + 1]) << 8);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < utf16.size()) {
      uint32_t low = utf16[i + 2] | (uint32_t(utf16[i + 3]) << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        // One character beyond the interpreter's.
        if (unknown && *unknown == 0) *unknown = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
      out.push_back('?');
      continue;
    }
    uint8_t c = HostCharacterOfUnicode(unit);
    if (c == 0 && unit != 0) {
      if (unknown && *unknown == 0) *unknown = unit;
      c = '?';
    }
    out.push_back(c);
  }
  return out;
}

void PutClipboardHostText(std::span<const uint8_t> host, bool clear) {
  if (clear) os::ClearClipboard();
  os::PutClipboardFlavor(os::kFlavorUnicode, Utf16FromHostText(host));
  os::PutClipboardFlavor(os::kFlavorText, std::vector<uint8_t>(host.begin(), host.end()));
  OwnTextChangeCount() = os::ClipboardChangeCount();
}

bool ReadClipboardHostText(std::vector<uint8_t>& host, uint32_t* unknown) {
  if (unknown) *unknown = 0;
  std::optional<std::vector<uint8_t>> text = os::GetClipboardFlavor(os::kFlavorText);
  if (text && os::ClipboardChangeCount() == OwnTextChangeCount()) {
    host = std::move(*text);
    return true;
  }
  if (std::optional<std::vector<uint8_t>> unicode = os::GetClipboardFlavor(os::kFlavorUnicode)) {
    host = HostTextFromUtf16(*unicode, unknown);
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
