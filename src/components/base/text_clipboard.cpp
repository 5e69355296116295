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

namespace {

// A refused paste: a beep and a notice naming the character (`what`).
void RefusePaste(uint32_t code_point, const char* what) {
  os::Beep();
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", unsigned(code_point));
  ShowMessageBox(std::string("The clipboard's text holds ") + what + " (" + hex + "): nothing was pasted.",
                 kErrorCaption, kOkStopIcon);
}

void NothingPasted(const char* why) {
  os::Beep();
  ShowMessageBox(why, kErrorCaption, kOkStopIcon);
}

}  // namespace

void RefuseUnknownPaste(uint32_t code_point) { RefusePaste(code_point, "a character ZELK does not know"); }

namespace {

bool IsControlCharacter(uint32_t code_point) { return code_point < 0x20 || code_point == 0x7F; }

// The clipboard's line as the field takes it, from the host characters of
// this program's own text (or a one-byte text with no Unicode beside it).
bool FieldLineOfHostText(std::string text, std::string& line) {
  const size_t end = std::min(text.find('\r'), text.find('\n'));
  if (end != std::string::npos) text.resize(end);
  for (char& c : text) {
    const uint16_t code_point = UnicodeOfHostCharacter(uint8_t(c));
    if (code_point == '\t') {
      c = ' ';
    } else if (IsControlCharacter(code_point)) {
      RefusePaste(code_point, "a control character");
      return false;
    }
  }
  line = std::move(text);
  return true;
}

// The same from another program's Unicode text, each character named as
// that program gave it.
bool FieldLineOfUtf8(std::string_view utf8, std::string& line) {
  const size_t end = std::min(utf8.find('\r'), utf8.find('\n'));
  if (end != std::string_view::npos) utf8 = utf8.substr(0, end);
  std::string taken;
  for (std::string_view rest = utf8; !rest.empty();) {
    size_t used = 0;
    const uint32_t code_point = DecodeUtf8(rest, used);
    const std::string_view character = rest.substr(0, std::max<size_t>(used, 1));
    rest.remove_prefix(character.size());
    uint8_t internal = 0;
    if (code_point == '\t') {
      taken += ' ';
    } else if (IsControlCharacter(code_point)) {
      RefusePaste(code_point, "a control character");
      return false;
    } else if (!FindInternalChar(code_point, internal)) {
      RefuseUnknownPaste(code_point);
      return false;
    } else {
      taken += character;
    }
  }
  line = InternalToScreenString(HostTextToInternal(taken));
  return true;
}

}  // namespace

bool ReadClipboardLineForField(std::string& line, size_t room) {
  line.clear();
  // Read as ReadClipboardHostText reads: this program's own text as it was
  // put, else the Unicode text, else a one-byte text.
  std::optional<std::vector<uint8_t>> text = os::GetClipboardFlavor(os::kFlavorText);
  std::optional<std::vector<uint8_t>> unicode;
  if (!(text && os::ClipboardChangeCount() == OwnTextChangeCount()))
    unicode = os::GetClipboardFlavor(os::kFlavorUnicode);
  if (!text && !unicode) {
    NothingPasted("The clipboard holds no text: nothing was pasted.");
    return false;
  }
  std::string taken;
  bool empty = false;
  if (unicode) {
    const std::string utf8 = os::Utf8FromUtf16(*unicode);
    empty = utf8.empty();
    if (!FieldLineOfUtf8(utf8, taken)) return false;
  } else {
    empty = text->empty();
    if (!FieldLineOfHostText(std::string(text->begin(), text->end()), taken)) return false;
  }
  if (taken.empty()) {
    // Nothing to take: said, as a refusal is, not left for a fault.
    NothingPasted(empty ? "The clipboard's text is empty: nothing was pasted."
                        : "The clipboard's text starts with a line end, and a one-line field takes the text only "
                          "up to its first line end: nothing was pasted.");
    return false;
  }
  if (taken.size() > room) {
    // Part of it would be lost: the field holds no more.
    const std::string why = "The clipboard's line is " + std::to_string(taken.size()) +
                            " characters long, and the field has room for " + std::to_string(room) +
                            " more: nothing was pasted.";
    NothingPasted(why.c_str());
    return false;
  }
  line = std::move(taken);
  return true;
}

bool ClipboardHasText() {
  for (uint32_t flavor : os::ClipboardFlavors()) {
    if (flavor == os::kFlavorText || flavor == os::kFlavorUnicode) return true;
  }
  return false;
}

}  // namespace zelk
