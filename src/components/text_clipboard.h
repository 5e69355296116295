// Text on the clipboard as the text controls exchange it: host characters
// (the 'TEXT' flavour, CR line ends), the same text as UTF-16 ('utxt',
// which the system clipboard shows other programs as UTF-8) and the style
// scrap ('styl').  Host characters reach Unicode through the internal
// character set, each its own way: the control characters (CR, LF, tab)
// stand for themselves.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/os/clipboard.h"

namespace zelk {

inline constexpr uint32_t kFlavorStyles = os::FourCC("styl");

// One character each way: a code point below 32 stands for itself; one the
// host set lacks is "?".
uint16_t UnicodeOfHostCharacter(uint8_t c);
uint8_t HostCharacterOfUnicode(uint32_t code_point);

// Host text as UTF-16 in the machine's byte order, one unit per character.
std::vector<uint8_t> Utf16FromHostText(std::span<const uint8_t> host);
// UTF-16 as host text, one character per unit: a character the host set
// lacks becomes "?", a surrogate pair one "?".
std::vector<uint8_t> HostTextFromUtf16(std::span<const uint8_t> utf16);

// Puts host text as 'TEXT' and 'utxt' (clearing the clipboard first when
// asked).
void PutClipboardHostText(std::span<const uint8_t> host, bool clear);
// The clipboard's text in host characters: its 'TEXT' when this program put
// it there (nothing has changed the clipboard since), else its Unicode text
// turned into host characters, else whatever 'TEXT' it has.  False when it
// holds no text.
bool ReadClipboardHostText(std::vector<uint8_t>& host);
bool ClipboardHasText();

}  // namespace zelk
