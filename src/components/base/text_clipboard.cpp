// Host text on the clipboard, and its Unicode form.
#include "components/base/text_clipboard.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "base/charset.h"
#include "base/unicode_map.h"
#include "components/base/message_box_hook.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "platform/os/desktop.h"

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

namespace {

KeyTranslation& InstalledKeyTranslation() {
  static KeyTranslation translation;
  return translation;
}

}  // namespace

void SetKeyTranslation(KeyTranslation translation) { InstalledKeyTranslation() = std::move(translation); }

uint8_t TranslatedKeyCharacter(const os::Event& event) {
  const KeyTranslation& translation = InstalledKeyTranslation();
  if (!translation || (event.modifiers & os::modifier::kCommand)) return 0;
  if (event.kind != os::EventKind::KeyDown && event.kind != os::EventKind::AutoKey) return 0;
  const uint8_t c = translation(event);
  return c >= 32 ? c : 0;
}

uint8_t KeyTextCharacter(const os::Event& event) {
  if (event.text.empty() || (event.modifiers & os::modifier::kCommand)) return 0;
  size_t used = 0;
  return TypedHostCharacter(DecodeUtf8(event.text, used));
}

uint8_t KeyCharacterCode(const os::Event& event) {
  if (const uint8_t typed = KeyTextCharacter(event); typed != 0) return typed;
  // Latin-1 beyond ASCII is not the screen set's: ü is 252 in one, 159 in
  // the other.
  return event.char_code < 0x80 ? event.char_code : HostCharacterOfUnicode(event.char_code);
}

std::vector<uint8_t> Utf16FromHostText(std::span<const uint8_t> host) {
  // The text leaves as every text for the clipboard does; a character
  // that has no Unicode equivalent, or a NUL, goes as U+FFFD.
  const std::string internal =
      ScreenToInternalString(std::string_view(reinterpret_cast<const char*>(host.data()), host.size()));
  return os::Utf16FromUtf8(InternalToHostTextMarked(internal, HostTextUse::kClipboard));
}

std::vector<uint8_t> HostTextFromUtf16(std::span<const uint8_t> utf16, uint32_t* unknown) {
  const std::string utf8 = os::Utf8FromUtf16(std::vector<uint8_t>(utf16.begin(), utf16.end()));
  if (unknown) {
    *unknown = 0;
    for (std::string_view rest = utf8; !rest.empty() && *unknown == 0;) {
      size_t used = 0;
      const uint32_t codePoint = DecodeUtf8(rest, used);
      uint8_t code = 0;
      if (!FindInternalChar(codePoint, code)) *unknown = codePoint;
      rest.remove_prefix(used);
    }
  }
  const std::string screen = InternalToScreenString(HostTextToInternal(utf8));
  return std::vector<uint8_t>(screen.begin(), screen.end());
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

void RefuseUnknownPaste(uint32_t code_point) {
  os::Beep();
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", unsigned(code_point));
  ShowMessageBox(std::string("The clipboard's text holds a character ZELK does not know (") + hex +
                     "): nothing was pasted.",
                 kErrorCaption, kOkStopIcon);
}

bool ReadClipboardLineForField(std::string& line) {
  line.clear();
  std::vector<uint8_t> host;
  uint32_t unknown = 0;
  if (!ReadClipboardHostText(host, &unknown)) return false;
  if (unknown != 0) {
    RefuseUnknownPaste(unknown);
    return false;
  }
  std::string text(host.begin(), host.end());
  line = text.substr(0, std::min(text.find('\r'), text.find('\n')));
  return true;
}

bool ClipboardHasText() {
  for (uint32_t flavor : os::ClipboardFlavors()) {
    if (flavor == os::kFlavorText || flavor == os::kFlavorUnicode) return true;
  }
  return false;
}

}  // namespace zelk
