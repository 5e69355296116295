// The scancode table and the key characters.
#include "platform/os/key_codes.h"

#include <SDL.h>

#include <array>
#include <utility>

#include "platform/os/event.h"

namespace zelk::os {

namespace {

using namespace keycode;

// Scancode → virtual key code.  Positional: the key at the place of US "A"
// is kA whatever the layout prints on it.
constexpr std::pair<SDL_Scancode, uint8_t> kScancodeTable[] = {
    {SDL_SCANCODE_A, kA}, {SDL_SCANCODE_S, kS}, {SDL_SCANCODE_D, kD}, {SDL_SCANCODE_F, kF},
    {SDL_SCANCODE_H, kH}, {SDL_SCANCODE_G, kG}, {SDL_SCANCODE_Z, kZ}, {SDL_SCANCODE_X, kX},
    {SDL_SCANCODE_C, kC}, {SDL_SCANCODE_V, kV}, {SDL_SCANCODE_NONUSBACKSLASH, kIsoSection},
    {SDL_SCANCODE_B, kB}, {SDL_SCANCODE_Q, kQ}, {SDL_SCANCODE_W, kW}, {SDL_SCANCODE_E, kE},
    {SDL_SCANCODE_R, kR}, {SDL_SCANCODE_Y, kY}, {SDL_SCANCODE_T, kT}, {SDL_SCANCODE_1, k1},
    {SDL_SCANCODE_2, k2}, {SDL_SCANCODE_3, k3}, {SDL_SCANCODE_4, k4}, {SDL_SCANCODE_6, k6},
    {SDL_SCANCODE_5, k5}, {SDL_SCANCODE_EQUALS, kEqual}, {SDL_SCANCODE_9, k9},
    {SDL_SCANCODE_7, k7}, {SDL_SCANCODE_MINUS, kMinus}, {SDL_SCANCODE_8, k8},
    {SDL_SCANCODE_0, k0}, {SDL_SCANCODE_RIGHTBRACKET, kRightBracket}, {SDL_SCANCODE_O, kO},
    {SDL_SCANCODE_U, kU}, {SDL_SCANCODE_LEFTBRACKET, kLeftBracket}, {SDL_SCANCODE_I, kI},
    {SDL_SCANCODE_P, kP}, {SDL_SCANCODE_RETURN, kReturn}, {SDL_SCANCODE_L, kL},
    {SDL_SCANCODE_J, kJ}, {SDL_SCANCODE_APOSTROPHE, kQuote}, {SDL_SCANCODE_K, kK},
    {SDL_SCANCODE_SEMICOLON, kSemicolon}, {SDL_SCANCODE_BACKSLASH, kBackslash},
    {SDL_SCANCODE_COMMA, kComma}, {SDL_SCANCODE_SLASH, kSlash}, {SDL_SCANCODE_N, kN},
    {SDL_SCANCODE_M, kM}, {SDL_SCANCODE_PERIOD, kPeriod}, {SDL_SCANCODE_TAB, kTab},
    {SDL_SCANCODE_SPACE, kSpace}, {SDL_SCANCODE_GRAVE, kGrave},
    {SDL_SCANCODE_BACKSPACE, kDelete}, {SDL_SCANCODE_ESCAPE, kEscape},
    {SDL_SCANCODE_LCTRL, kCommand}, {SDL_SCANCODE_RCTRL, kCommand},
    {SDL_SCANCODE_LSHIFT, kShift}, {SDL_SCANCODE_CAPSLOCK, kCapsLock},
    {SDL_SCANCODE_LALT, kOption}, {SDL_SCANCODE_LGUI, kControl},
    {SDL_SCANCODE_RSHIFT, kRightShift}, {SDL_SCANCODE_RALT, kRightOption},
    {SDL_SCANCODE_RGUI, kRightControl}, {SDL_SCANCODE_KP_PERIOD, kKeypadDecimal},
    {SDL_SCANCODE_KP_MULTIPLY, kKeypadMultiply}, {SDL_SCANCODE_KP_PLUS, kKeypadPlus},
    {SDL_SCANCODE_NUMLOCKCLEAR, kKeypadClear}, {SDL_SCANCODE_KP_DIVIDE, kKeypadDivide},
    {SDL_SCANCODE_KP_ENTER, kKeypadEnter}, {SDL_SCANCODE_KP_MINUS, kKeypadMinus},
    {SDL_SCANCODE_KP_EQUALS, kKeypadEquals}, {SDL_SCANCODE_KP_0, kKeypad0},
    {SDL_SCANCODE_KP_1, kKeypad1}, {SDL_SCANCODE_KP_2, kKeypad2}, {SDL_SCANCODE_KP_3, kKeypad3},
    {SDL_SCANCODE_KP_4, kKeypad4}, {SDL_SCANCODE_KP_5, kKeypad5}, {SDL_SCANCODE_KP_6, kKeypad6},
    {SDL_SCANCODE_KP_7, kKeypad7}, {SDL_SCANCODE_KP_8, kKeypad8}, {SDL_SCANCODE_KP_9, kKeypad9},
    {SDL_SCANCODE_F1, kF1}, {SDL_SCANCODE_F2, kF2}, {SDL_SCANCODE_F3, kF3},
    {SDL_SCANCODE_F4, kF4}, {SDL_SCANCODE_F5, kF5}, {SDL_SCANCODE_F6, kF6},
    {SDL_SCANCODE_F7, kF7}, {SDL_SCANCODE_F8, kF8}, {SDL_SCANCODE_F9, kF9},
    {SDL_SCANCODE_F10, kF10}, {SDL_SCANCODE_F11, kF11}, {SDL_SCANCODE_F12, kF12},
    {SDL_SCANCODE_F13, kF13}, {SDL_SCANCODE_F14, kF14}, {SDL_SCANCODE_F15, kF15},
    {SDL_SCANCODE_INSERT, kHelp}, {SDL_SCANCODE_HELP, kHelp}, {SDL_SCANCODE_HOME, kHome},
    {SDL_SCANCODE_PAGEUP, kPageUp}, {SDL_SCANCODE_DELETE, kForwardDelete},
    {SDL_SCANCODE_END, kEnd}, {SDL_SCANCODE_PAGEDOWN, kPageDown},
    {SDL_SCANCODE_LEFT, kLeftArrow}, {SDL_SCANCODE_RIGHT, kRightArrow},
    {SDL_SCANCODE_DOWN, kDownArrow}, {SDL_SCANCODE_UP, kUpArrow},
};

constexpr std::array<uint8_t, SDL_NUM_SCANCODES> BuildForward() {
  std::array<uint8_t, SDL_NUM_SCANCODES> table{};
  for (auto& entry : table) entry = kNone;
  for (auto [scancode, code] : kScancodeTable) table[scancode] = code;
  return table;
}

constexpr auto kForward = BuildForward();

// The US characters of the printing keys, unshifted and shifted, by key code.
struct UsKey {
  uint8_t code;
  char plain;
  char shifted;
};
constexpr UsKey kUsKeys[] = {
    {kA, 'a', 'A'}, {kS, 's', 'S'}, {kD, 'd', 'D'}, {kF, 'f', 'F'}, {kH, 'h', 'H'},
    {kG, 'g', 'G'}, {kZ, 'z', 'Z'}, {kX, 'x', 'X'}, {kC, 'c', 'C'}, {kV, 'v', 'V'},
    {kB, 'b', 'B'}, {kQ, 'q', 'Q'}, {kW, 'w', 'W'}, {kE, 'e', 'E'}, {kR, 'r', 'R'},
    {kY, 'y', 'Y'}, {kT, 't', 'T'}, {k1, '1', '!'}, {k2, '2', '@'}, {k3, '3', '#'},
    {k4, '4', '$'}, {k6, '6', '^'}, {k5, '5', '%'}, {kEqual, '=', '+'}, {k9, '9', '('},
    {k7, '7', '&'}, {kMinus, '-', '_'}, {k8, '8', '*'}, {k0, '0', ')'},
    {kRightBracket, ']', '}'}, {kO, 'o', 'O'}, {kU, 'u', 'U'}, {kLeftBracket, '[', '{'},
    {kI, 'i', 'I'}, {kP, 'p', 'P'}, {kL, 'l', 'L'}, {kJ, 'j', 'J'}, {kQuote, '\'', '"'},
    {kK, 'k', 'K'}, {kSemicolon, ';', ':'}, {kBackslash, '\\', '|'}, {kComma, ',', '<'},
    {kSlash, '/', '?'}, {kN, 'n', 'N'}, {kM, 'm', 'M'}, {kPeriod, '.', '>'},
    {kSpace, ' ', ' '}, {kGrave, '`', '~'},
};

}  // namespace

uint8_t VirtualKeyFromScancode(int scancode) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return kNone;
  return kForward[static_cast<size_t>(scancode)];
}

int ScancodeFromVirtualKey(uint8_t key_code) {
  for (auto [scancode, code] : kScancodeTable) {
    if (code == key_code) return scancode;
  }
  return 0;
}

uint16_t ModifiersFromKeyState(int state) {
  uint16_t bits = 0;
  if (state & KMOD_CTRL) bits |= modifier::kCommand;
  if (state & KMOD_LSHIFT) bits |= modifier::kShift;
  if (state & KMOD_RSHIFT) bits |= modifier::kShift | modifier::kRightShift;
  if (state & KMOD_CAPS) bits |= modifier::kCapsLock;
  if (state & KMOD_LALT) bits |= modifier::kOption;
  if (state & (KMOD_RALT | KMOD_MODE)) bits |= modifier::kOption | modifier::kRightOption;
  if (state & KMOD_LGUI) bits |= modifier::kControl;
  if (state & KMOD_RGUI) bits |= modifier::kControl | modifier::kRightControl;
  return bits;
}

uint8_t ControlCharacterOfKey(uint8_t key_code) {
  switch (key_code) {
    case kReturn: return 13;
    case kKeypadEnter: return 3;
    case kTab: return 9;
    case kDelete: return 8;
    case kEscape: return 27;
    case kKeypadClear: return 27;
    case kLeftArrow: return 28;
    case kRightArrow: return 29;
    case kUpArrow: return 30;
    case kDownArrow: return 31;
    case kHome: return 1;
    case kEnd: return 4;
    case kHelp: return 5;
    case kPageUp: return 11;
    case kPageDown: return 12;
    case kForwardDelete: return 127;
    case kF1: case kF2: case kF3: case kF4: case kF5: case kF6: case kF7: case kF8:
    case kF9: case kF10: case kF11: case kF12: case kF13: case kF14: case kF15:
      return 16;
    default: return 0;
  }
}

uint8_t UsCharacterOfKey(uint8_t key_code, bool shift) {
  for (const UsKey& key : kUsKeys) {
    if (key.code == key_code) return static_cast<uint8_t>(shift ? key.shifted : key.plain);
  }
  return 0;
}

}  // namespace zelk::os
