// The keyboard's virtual key codes: one fixed table from the physical key
// (the SDL scancode) to the classic positional key code that keymaps are keyed
// by, so a key keeps its code whatever layout the system uses.  Also the
// modifier bits of a key state and the control characters of keys that give
// no text.
#pragma once

#include <cstdint>

namespace zelk::os {

namespace keycode {
inline constexpr uint8_t kA = 0x00, kS = 0x01, kD = 0x02, kF = 0x03, kH = 0x04, kG = 0x05,
                         kZ = 0x06, kX = 0x07, kC = 0x08, kV = 0x09, kIsoSection = 0x0A,
                         kB = 0x0B, kQ = 0x0C, kW = 0x0D, kE = 0x0E, kR = 0x0F, kY = 0x10,
                         kT = 0x11, k1 = 0x12, k2 = 0x13, k3 = 0x14, k4 = 0x15, k6 = 0x16,
                         k5 = 0x17, kEqual = 0x18, k9 = 0x19, k7 = 0x1A, kMinus = 0x1B,
                         k8 = 0x1C, k0 = 0x1D, kRightBracket = 0x1E, kO = 0x1F, kU = 0x20,
                         kLeftBracket = 0x21, kI = 0x22, kP = 0x23, kReturn = 0x24, kL = 0x25,
                         kJ = 0x26, kQuote = 0x27, kK = 0x28, kSemicolon = 0x29,
                         kBackslash = 0x2A, kComma = 0x2B, kSlash = 0x2C, kN = 0x2D, kM = 0x2E,
                         kPeriod = 0x2F, kTab = 0x30, kSpace = 0x31, kGrave = 0x32,
                         kDelete = 0x33, kEscape = 0x35, kCommand = 0x37, kShift = 0x38,
                         kCapsLock = 0x39, kOption = 0x3A, kControl = 0x3B,
                         kRightShift = 0x3C, kRightOption = 0x3D, kRightControl = 0x3E,
                         kKeypadDecimal = 0x41, kKeypadMultiply = 0x43, kKeypadPlus = 0x45,
                         kKeypadClear = 0x47, kKeypadDivide = 0x4B, kKeypadEnter = 0x4C,
                         kKeypadMinus = 0x4E, kKeypadEquals = 0x51, kKeypad0 = 0x52,
                         kKeypad1 = 0x53, kKeypad2 = 0x54, kKeypad3 = 0x55, kKeypad4 = 0x56,
                         kKeypad5 = 0x57, kKeypad6 = 0x58, kKeypad7 = 0x59, kKeypad8 = 0x5B,
                         kKeypad9 = 0x5C, kF5 = 0x60, kF6 = 0x61, kF7 = 0x62, kF3 = 0x63,
                         kF8 = 0x64, kF9 = 0x65, kF11 = 0x67, kF13 = 0x69, kF14 = 0x6B,
                         kF10 = 0x6D, kF12 = 0x6F, kF15 = 0x71, kHelp = 0x72, kHome = 0x73,
                         kPageUp = 0x74, kForwardDelete = 0x75, kF4 = 0x76, kEnd = 0x77,
                         kF2 = 0x78, kPageDown = 0x79, kF1 = 0x7A, kLeftArrow = 0x7B,
                         kRightArrow = 0x7C, kDownArrow = 0x7D, kUpArrow = 0x7E;
inline constexpr uint8_t kNone = 0xFF;  // a key the table does not know
}  // namespace keycode

// The virtual key code of an SDL scancode; keycode::kNone for keys with none.
uint8_t VirtualKeyFromScancode(int scancode);

// The scancode of a virtual key code (the first one mapping to it), or 0.
// Event scripts name keys by code and go through the same table backward.
int ScancodeFromVirtualKey(uint8_t key_code);

// The modifier:: bits of an SDL key-modifier state.
uint16_t ModifiersFromKeyState(int sdl_key_modifiers);

// The character a key gives that has no text of its own (Return 13, Tab 9,
// Delete 8, Escape 27, the arrows 28-31, Home 1, End 4, Page Up 11,
// Page Down 12, forward delete 127, Enter 3, function keys 16); 0 otherwise.
uint8_t ControlCharacterOfKey(uint8_t key_code);

// The character of a letter, digit or punctuation key on a US layout, with or
// without Shift: what a Command key combination carries when the system
// layout gives no text.  0 for other keys.
uint8_t UsCharacterOfKey(uint8_t key_code, bool shift);

}  // namespace zelk::os
