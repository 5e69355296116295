// The keymaps in use and the key translation through them.
#include "app/apl_keyboard.h"

#include <algorithm>
#include <cerrno>

#include "app/front_end.h"
#include "base/unicode_map.h"
#include "components/base/message_box_hook.h"
#include "components/base/text_clipboard.h"
#include "host/exchange/char_translation.h"
#include "host/files/whole_files.h"
#include "host/resources/resource_store.h"
#include "host/settings/settings.h"
#include "platform/os/event.h"
#include "platform/os/key_codes.h"

namespace zelk {

namespace {

// Modifier groups of a key event: either key of a pair counts.
constexpr uint16_t kShiftBits = os::modifier::kShift | os::modifier::kRightShift;
constexpr uint16_t kOptionBits = os::modifier::kOption | os::modifier::kRightOption;
constexpr uint16_t kControlBits = os::modifier::kControl | os::modifier::kRightControl;

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 3;
constexpr uint8_t kReturn = 13;
constexpr uint8_t kUnknownKey = 127;

// The letter and digit keys, whose characters a keymap file must give for
// it to be taken.
namespace key = os::keycode;
constexpr uint8_t kLetterAndDigitKeys[] = {
    key::kA, key::kB, key::kC, key::kD, key::kE, key::kF, key::kG, key::kH, key::kI,
    key::kJ, key::kK, key::kL, key::kM, key::kN, key::kO, key::kP, key::kQ, key::kR,
    key::kS, key::kT, key::kU, key::kV, key::kW, key::kX, key::kY, key::kZ, key::k0,
    key::k1, key::k2, key::k3, key::k4, key::k5, key::k6, key::k7, key::k8, key::k9,
};
// The columns a key's character is read from.
constexpr int kTranslatedColumns[] = {keymap::kPlain, keymap::kShift, keymap::kCapsLock,
                                      keymap::kOption, keymap::kOptionShift};

// An internal code a key may give: none (0), or one with a character that
// is no control character.
bool IsPrintableKeyCode(uint8_t code) {
  if (code == 0) return true;
  const uint16_t unicode = HostTextCharacter(code);
  return unicode >= 0x20 && !(unicode >= 0x7F && unicode <= 0x9F);
}

// Shift 1, Caps Lock 2, Option 4 → column.  Caps Lock counts only alone.
constexpr int kColumnOfModifierSum[8] = {keymap::kPlain,  keymap::kShift,  keymap::kCapsLock,
                                         keymap::kShift,  keymap::kOption, keymap::kOptionShift,
                                         keymap::kOption, keymap::kOptionShift};

}  // namespace

std::optional<KeymapTable> KeymapFromBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() != keymap::kBytes) return std::nullopt;
  KeymapTable table;
  std::copy(bytes.begin(), bytes.end(), table.begin());
  return table;
}

bool IsUsableKeymap(const KeymapTable& table) {
  for (uint8_t key : kLetterAndDigitKeys)
    for (int column : kTranslatedColumns)
      if (!IsPrintableKeyCode(KeymapByte(table, key, column))) return false;
  return true;
}

int ReadKeymapFile(const std::string& path, KeymapTable& table) {
  std::vector<uint8_t> bytes;
  if (const int error = ReadFileOfSize(path, keymap::kBytes, &bytes); error != 0) return error;
  KeymapTable read;
  std::copy(bytes.begin(), bytes.end(), read.begin());
  if (!IsUsableKeymap(read)) return EILSEQ;
  table = read;
  return 0;
}

int WriteKeymapFile(const std::string& path, const KeymapTable& table) {
  if (path.empty()) return ENOENT;
  return WriteWholeFileReplacing(path, std::vector<uint8_t>(table.begin(), table.end()));
}

std::optional<KeymapTable> BuiltInKeymap(bool unified) {
  const auto bytes = ResourceStore::Application().Find(
      keymap::kResourceType, unified ? keymap::kUnifiedResource : keymap::kStandardResource);
  if (!bytes) return std::nullopt;
  return KeymapFromBytes(*bytes);
}

std::vector<APLKeymaps::Refusal> APLKeymaps::Load(const SettingsBlock& settings) {
  return Load(settings, BuiltInKeymap(false), BuiltInKeymap(true));
}

std::vector<APLKeymaps::Refusal> APLKeymaps::Load(const SettingsBlock& settings,
                                                  const std::optional<KeymapTable>& standard,
                                                  const std::optional<KeymapTable>& unified) {
  std::vector<Refusal> refused;
  auto install = [&refused](const std::string& path, const std::optional<KeymapTable>& builtIn,
                            std::optional<KeymapTable>& table, bool& fromFile) {
    table = builtIn;
    fromFile = false;
    if (path.empty()) return;
    KeymapTable read;
    if (const int error = ReadKeymapFile(path, read); error != 0) {
      refused.push_back({path, error});
      return;
    }
    table = read;
    fromFile = true;
  };
  install(settings.std_keymap, standard, standard_, standardFromFile_);
  install(settings.unified_keymap, unified, unified_, unifiedFromFile_);
  return refused;
}

int KeymapColumn(uint16_t modifiers) {
  // Control counts as Option.
  int sum = 0;
  if (modifiers & kShiftBits) sum += 1;
  if (modifiers & os::modifier::kCapsLock) sum += 2;
  if (modifiers & (kOptionBits | kControlBits)) sum += 4;
  return kColumnOfModifierSum[sum];
}

uint8_t TranslateAplKey(const APLKeymaps& keymaps, bool aplKeyboard, bool unified, uint8_t character,
                        uint8_t keyCode, uint16_t modifiers) {
  // Key code 127 is a key the scancode table does not know: what the
  // system layout made of it stands.
  if (keyCode == kUnknownKey) return character;
  if (character == kBackspace && !(modifiers & kControlBits)) return kBackspace;
  if (character == kEnter) return kReturn;
  if (!aplKeyboard || keyCode >= keymap::kRecords) return character;
  const KeymapTable* table = keymaps.Table(unified);
  if (!table) return character;
  const uint8_t code = KeymapByte(*table, keyCode, KeymapColumn(modifiers));
  // A position without a character gives what the key gave.
  if (code == 0) return character;
  // The screen set: the text windows take every character a keymap holds.
  return InternalToScreenChar(code);
}

uint8_t TranslateKey(const FrontEnd& frontEnd, uint8_t character, uint8_t keyCode,
                     uint16_t modifiers) {
  const SettingsBlock& block = frontEnd.settings.block;
  return TranslateAplKey(frontEnd.keymaps, block.apl_keyboard, block.unified_keyboard, character,
                         keyCode, modifiers);
}

uint8_t AplKeyboardCharacter(const FrontEnd& frontEnd, const os::Event& event) {
  if (!frontEnd.settings.block.apl_keyboard || event.key_code >= keymap::kRecords) return 0;
  if (event.modifiers & os::modifier::kCommand) return 0;
  return TranslateKey(frontEnd, KeyCharacterCode(event), event.key_code, event.modifiers);
}

void LoadKeymaps(FrontEnd& frontEnd) {
  for (const APLKeymaps::Refusal& refusal : frontEnd.keymaps.Load(frontEnd.settings.block)) {
    if (!frontEnd.keymaps.FirstRefusal(refusal.path)) continue;
    frontEnd.MessageBox("Error reading keymap file\r\r" + refusal.path +
                            "\r\rThe built-in APL keyboard is used instead.",
                        kErrorCaption, msgbox::kError);
  }
}

}  // namespace zelk
