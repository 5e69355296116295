// Key legends from libxkbcommon: the key is found by its XKB name (a
// positional name, as the virtual key codes are positional), and its
// characters are the keysyms of its first four shift levels in the first
// layout group.
#include "platform/os/key_legends.h"

#include <xkbcommon/xkbcommon.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/os/key_codes.h"
#include "platform/os/x11_adjunct.h"

namespace zelk::os {

namespace {

using namespace keycode;

struct KeyName {
  uint8_t code;
  const char* name;
};

// The printing keys by their XKB names.  The key left of 1 is TLDE, the
// extra key of ISO keyboards left of Z is LSGT.
constexpr KeyName kKeyNames[] = {
    {kGrave, "TLDE"},  {k1, "AE01"},     {k2, "AE02"},     {k3, "AE03"},
    {k4, "AE04"},      {k5, "AE05"},     {k6, "AE06"},     {k7, "AE07"},
    {k8, "AE08"},      {k9, "AE09"},     {k0, "AE10"},     {kMinus, "AE11"},
    {kEqual, "AE12"},  {kQ, "AD01"},     {kW, "AD02"},     {kE, "AD03"},
    {kR, "AD04"},      {kT, "AD05"},     {kY, "AD06"},     {kU, "AD07"},
    {kI, "AD08"},      {kO, "AD09"},     {kP, "AD10"},     {kLeftBracket, "AD11"},
    {kRightBracket, "AD12"}, {kBackslash, "BKSL"}, {kA, "AC01"}, {kS, "AC02"},
    {kD, "AC03"},      {kF, "AC04"},     {kG, "AC05"},     {kH, "AC06"},
    {kJ, "AC07"},      {kK, "AC08"},     {kL, "AC09"},     {kSemicolon, "AC10"},
    {kQuote, "AC11"},  {kIsoSection, "LSGT"}, {kZ, "AB01"}, {kX, "AB02"},
    {kC, "AB03"},      {kV, "AB04"},     {kB, "AB05"},     {kN, "AB06"},
    {kM, "AB07"},      {kComma, "AB08"}, {kPeriod, "AB09"}, {kSlash, "AB10"},
    {kSpace, "SPCE"},
};

const char* NameOfKey(uint8_t code) {
  for (const KeyName& key : kKeyNames)
    if (key.code == code) return key.name;
  return nullptr;
}

}  // namespace

struct SystemKeyboardLayout::Keymap {
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
  ~Keymap() {
    if (keymap) xkb_keymap_unref(keymap);
    if (context) xkb_context_unref(context);
  }
};

SystemKeyboardLayout::SystemKeyboardLayout() : keymap_(std::make_unique<Keymap>()) {
  keymap_->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!keymap_->context) return;
  xkb_rule_names names{};
  // The server's names: rules, model, layout, variant, options.
  const std::optional<std::vector<std::string>> server = X11KeyboardLayoutNames();
  auto part = [&server](size_t i) -> const char* {
    return server && i < server->size() && !(*server)[i].empty() ? (*server)[i].c_str() : nullptr;
  };
  names.rules = part(0);
  names.model = part(1);
  names.layout = part(2);
  names.variant = part(3);
  names.options = part(4);
  keymap_->keymap = xkb_keymap_new_from_names(keymap_->context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

SystemKeyboardLayout::~SystemKeyboardLayout() = default;

bool SystemKeyboardLayout::Loaded() const { return keymap_ && keymap_->keymap; }

KeyLegends SystemKeyboardLayout::Legends(uint8_t key_code) const {
  KeyLegends legends;
  const char* name = NameOfKey(key_code);
  if (!Loaded() || !name) return legends;
  const xkb_keycode_t key = xkb_keymap_key_by_name(keymap_->keymap, name);
  if (key == XKB_KEYCODE_INVALID) return legends;
  uint32_t* out[4] = {&legends.plain, &legends.shift, &legends.option, &legends.option_shift};
  const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_->keymap, key, 0);
  for (xkb_level_index_t level = 0; level < 4 && level < levels; ++level) {
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap_->keymap, key, 0, level, &syms) != 1) continue;
    const uint32_t character = xkb_keysym_to_utf32(syms[0]);
    // Control characters are no legend.
    *out[level] = character >= 0x20 && character != 0x7F ? character : 0;
  }
  return legends;
}

}  // namespace zelk::os
