// The characters the user's own keyboard layout prints on a key: what the
// keyboard-layout window shows while the APL keyboard is off.  The layout
// is the one the X server uses, or, without an X display, the one the
// XKB_DEFAULT_* environment variables name (a US layout when they name
// none).
#pragma once

#include <cstdint>
#include <memory>

namespace zelk::os {

// Unicode characters of one key: no modifier, Shift, Option (AltGr) and
// Option with Shift; 0 where the layout gives no character.
struct KeyLegends {
  uint32_t plain = 0;
  uint32_t shift = 0;
  uint32_t option = 0;
  uint32_t option_shift = 0;
};

class SystemKeyboardLayout {
 public:
  SystemKeyboardLayout();
  ~SystemKeyboardLayout();
  SystemKeyboardLayout(const SystemKeyboardLayout&) = delete;
  SystemKeyboardLayout& operator=(const SystemKeyboardLayout&) = delete;

  // False when no layout could be compiled: every key then has no legend.
  bool Loaded() const;
  // The legends of a virtual key code (key_codes.h).
  KeyLegends Legends(uint8_t key_code) const;

 private:
  struct Keymap;
  std::unique_ptr<Keymap> keymap_;
};

}  // namespace zelk::os
