// The APL keyboard: the standard and the unified keymap (built into the
// resource file, or read from a keymap file the settings name) and the
// translation of a typed key through them.  A keymap is 79 records of 6
// bytes, record k for virtual key code k; its bytes are internal character
// codes for the columns no modifier, Shift, Caps Lock, Option, Option+Shift
// and a sixth the translation never reads.  Keymap files hold exactly that
// layout and nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace zelk {

namespace os {
struct Event;
}
struct SettingsBlock;
class FrontEnd;

namespace keymap {
inline constexpr int kRecords = 79;  // key codes 0 to 78
inline constexpr int kRecordBytes = 6;
inline constexpr size_t kBytes = size_t(kRecords) * kRecordBytes;  // 474
inline constexpr uint32_t kResourceType = 0x4B45594D;  // 'KEYM'
inline constexpr int16_t kStandardResource = 128;
inline constexpr int16_t kUnifiedResource = 130;
// The columns of a record.
inline constexpr int kPlain = 0, kShift = 1, kCapsLock = 2, kOption = 3, kOptionShift = 4,
                     kSpare = 5;
}  // namespace keymap

using KeymapTable = std::array<uint8_t, keymap::kBytes>;

// The byte of key code `keyCode` (below 79) in column `column`.
inline uint8_t KeymapByte(const KeymapTable& table, int keyCode, int column) {
  return table[size_t(keyCode) * keymap::kRecordBytes + size_t(column)];
}

// A keymap from bytes: only exactly 474 of them make one.
std::optional<KeymapTable> KeymapFromBytes(std::span<const uint8_t> bytes);

// Whether a table can serve as a keymap: every letter and digit key gives
// a printable character (or none, 0, which leaves the key's own) in each
// column the translation reads.  A file of the right size holding anything
// else (random bytes, a file of another kind) would turn typing into junk.
bool IsUsableKeymap(const KeymapTable& table);

// Reads a keymap file (a POSIX path): 0 with the table, or the C library's
// error number (EINVAL for a file shorter than 474 bytes, EFBIG for a longer
// one, EILSEQ for one whose letter and digit keys do not give printable
// characters), the table untouched.
int ReadKeymapFile(const std::string& path, KeymapTable& table);

// Writes a keymap file through a temporary file beside it, renamed over it
// once complete: an old file stays whole when anything fails.  0 or the C
// library's error number.
int WriteKeymapFile(const std::string& path, const KeymapTable& table);

// The two keymaps in use.  Each is the built-in one of the resource file
// unless its setting names a keymap file that can be read.
class APLKeymaps {
 public:
  // Installs the built-in tables (from the application's resources), then
  // the files that std_keymap and unified_keymap name.  Answers the paths
  // named but not usable (missing, unreadable, not exactly 474 bytes, not
  // a keymap), each with its error number; their built-in table stays.
  struct Refusal {
    std::string path;
    int error;
  };
  std::vector<Refusal> Load(const SettingsBlock& settings);
  // The same with the built-in tables given (tests, and a store without them).
  std::vector<Refusal> Load(const SettingsBlock& settings, const std::optional<KeymapTable>& standard,
                            const std::optional<KeymapTable>& unified);

  // The table of a layout, or null when neither the resources nor a file
  // gave one.
  const KeymapTable* Table(bool unified) const {
    const auto& table = unified ? unified_ : standard_;
    return table ? &*table : nullptr;
  }
  bool FromFile(bool unified) const { return unified ? unifiedFromFile_ : standardFromFile_; }

  // Whether a refused path is to be told to the user: true the first time
  // that path is refused, false after.
  bool FirstRefusal(const std::string& path) { return toldPaths_.insert(path).second; }

 private:
  std::optional<KeymapTable> standard_;
  std::optional<KeymapTable> unified_;
  bool standardFromFile_ = false;
  bool unifiedFromFile_ = false;
  std::set<std::string> toldPaths_;
};

// The built-in table of a layout from the application's resources, or
// nothing when the resource is missing or not 474 bytes.
std::optional<KeymapTable> BuiltInKeymap(bool unified);

// The key translation: the host character a key gives (character as typed,
// its virtual key code, the modifier bits of the key event).  Key code 127
// (a key the scancode table does not know) gives the character as typed;
// Backspace without Control stays 8 and Enter
// (3) becomes Return (13); with the APL keyboard on, a key code below 79 gives
// the character of its record in the column the modifiers choose (Control
// counts as Option; Caps Lock counts only without Shift and Option).  A
// position that holds no character (0) leaves the character as typed, so a
// key the keymap does not name still works.
uint8_t TranslateAplKey(const APLKeymaps& keymaps, bool aplKeyboard, bool unified, uint8_t character,
                        uint8_t keyCode, uint16_t modifiers);

// The column of a record that modifier bits choose.
int KeymapColumn(uint16_t modifiers);

// The same through the front end's keymaps and settings: what the session
// window and every APL text window call for a typed key.
uint8_t TranslateKey(const FrontEnd& frontEnd, uint8_t character, uint8_t keyCode,
                     uint16_t modifiers);

// The character a key event types on the APL keyboard, in every place that
// takes typed text (the APL text windows, the one-line fields of windows and
// dialogs): with the APL keyboard on, the translation of a key of the
// keymap pressed without Command; 0 otherwise (the key types what the
// layout gave it).
uint8_t AplKeyboardCharacter(const FrontEnd& frontEnd, const os::Event& event);

// Reloads the front end's keymaps from their settings (at session start and
// when the preferences change a keymap path).  A keymap file that cannot be
// used leaves the built-in keymap in place, and the user is told once per
// path: "Error reading keymap file" with its path.
void LoadKeymaps(FrontEnd& frontEnd);

}  // namespace zelk
