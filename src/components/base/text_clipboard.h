// Text on the clipboard as the text controls exchange it: host characters
// (the 'TEXT' flavour, CR line ends), the same text as UTF-16 ('utxt',
// which the system clipboard shows other programs as UTF-8) and the style
// scrap ('styl').  Host characters reach Unicode through the internal
// character set, each its own way: the control characters (CR, LF, tab)
// stand for themselves.  The host characters are those of the screen set
// (host/exchange/char_translation.h), which the text controls hold: every character
// of the interpreter has one.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/os/clipboard.h"
#include "platform/os/event.h"

namespace zelk {

inline constexpr uint32_t kFlavorStyles = os::FourCC("styl");

// One character each way: a code point below 32 stands for itself; one the
// interpreter does not know has no host character (0).
uint16_t UnicodeOfHostCharacter(uint8_t c);
uint8_t HostCharacterOfUnicode(uint32_t code_point);

// Whether a key event types text: a character from the layout or an input
// method (not a control key, not a Command shortcut).
bool EventTypesText(const os::Event& event);
// The host character a typed character goes in as: 0 for a control
// character or one the interpreter does not know (which the text controls
// refuse with a beep).
uint8_t TypedHostCharacter(uint32_t code_point);
// The application's own translation of typed keys (the APL keyboard), which
// every text field takes as the text windows do: the screen character a key
// event types, 0 for the key as the layout typed it.  Set by the
// application; empty (the default): no translation.
using KeyTranslation = std::function<uint8_t(const os::Event&)>;
void SetKeyTranslation(KeyTranslation translation);
// The translated character of a key down (or repeat) without Command that
// types one (32 or above), else 0.
uint8_t TranslatedKeyCharacter(const os::Event& event);
// The host character (the screen set's code) a key event stands for: the
// character its text goes in as when it brings one (a key up the text of
// its key down), as the text controls type it, ü and ⍬ alike; else its own
// code (a control key, a Command shortcut's letter), which the event gives
// in Latin-1; 0 for neither, or for a character the interpreter does not
// know.
uint8_t KeyCharacterCode(const os::Event& event);
// The same from the key's text alone: 0 when it brings none.
uint8_t KeyTextCharacter(const os::Event& event);

// Host text as UTF-16 in the machine's byte order, one unit per character,
// through the host's conversion of text for the clipboard (a NUL, or a
// character with no Unicode equivalent, as U+FFFD).
std::vector<uint8_t> Utf16FromHostText(std::span<const uint8_t> host);
// UTF-16 as host text, one character per character of the text, through
// the host's conversion of text coming back: a character the interpreter
// does not know becomes "?", a surrogate pair one "?"; `unknown`, when
// given, gets the first such character (0: none).
std::vector<uint8_t> HostTextFromUtf16(std::span<const uint8_t> utf16, uint32_t* unknown = nullptr);

// Puts host text as 'TEXT' and 'utxt' (clearing the clipboard first when
// asked).
void PutClipboardHostText(std::span<const uint8_t> host, bool clear);
// The clipboard's text in host characters: its 'TEXT' when this program put
// it there (nothing has changed the clipboard since), else its Unicode text
// turned into host characters, else whatever 'TEXT' it has.  False when it
// holds no text.  `unknown`, when given, gets the first character of
// Unicode text the interpreter does not know (0: none).
bool ReadClipboardHostText(std::vector<uint8_t>& host, uint32_t* unknown = nullptr);
bool ClipboardHasText();

// A paste whose text holds a character the interpreter does not know (its
// code point) is refused: a beep and a notice saying so.
void RefuseUnknownPaste(uint32_t code_point);

// The clipboard's text as a one-line field takes it: its host characters up
// to the first line end, a tab as a blank (one line shows no tab).  False,
// with nothing taken and the user told why (a beep and a notice), when that
// brings nothing (no text, or a line end first) and when the text holds a
// control character or a character the interpreter does not know (named),
// for nothing is pasted in its place, and when the line is longer than the
// `room` the field has for it.
bool ReadClipboardLineForField(std::string& line, size_t room = SIZE_MAX);

}  // namespace zelk
