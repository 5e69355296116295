// What the keymap editor does with keymap files: the legends of the keys
// read from a keymap and written back into one (byte 2 of a record is a
// copy of byte 1 and byte 5 of byte 4; a key code without a key is six
// zero bytes; a code on two keys is written from the first), the default
// files that come with the application and are never changed, the names
// proposed for new files, and the copy the editor makes of a keymap before
// it edits it, which it deletes when the editing is not confirmed, and only
// that copy.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/apl_keyboard.h"
#include "host/files/server_made_files.h"

namespace zelk {

// The key table's two markers: the end of a row of keys and the end of the
// table.
inline constexpr uint32_t kKeyTableEndOfRow = 0x80000001u;
inline constexpr uint32_t kKeyTableEnd = 0x80000000u;
// Whether a key-table entry is a marker rather than a key.
inline bool IsKeyTableMarker(uint32_t entry) { return entry == kKeyTableEnd || entry == kKeyTableEndOfRow; }

// Host characters per key-table entry: no modifier, Shift, Option, Option
// and Shift; 0 none.
using KeyLegendTable = std::array<std::array<uint8_t, 4>, 256>;

// A legend holds a character of the screen set (the host set, and the
// characters it lacks, ⍬ among them, at codes of their own), as the key
// translation types it: every character a keymap places is shown as itself
// and written back as the same internal code.  0 (no character) stays 0.
uint8_t LegendOfInternal(uint8_t code);
uint8_t InternalOfLegend(uint8_t legend);

// The legends of every key of the table (markers skipped) from a keymap.
void LegendsFromKeymap(const KeymapTable& keymap, const std::vector<uint32_t>& keyTable,
                       KeyLegendTable& legends);
// A keymap from the legends of the keys.
KeymapTable KeymapFromLegends(const std::vector<uint32_t>& keyTable, const KeyLegendTable& legends);

// Empties the chosen legend positions (bit q for legend q) of every key.
void ClearLegendPositions(const std::vector<uint32_t>& keyTable, unsigned positions,
                          KeyLegendTable& legends);

// --- placing symbols -----------------------------------------------------------------

// The keymap editor's palette: 205 internal codes, 25 to a row, the blank
// (the eraser) last.
inline constexpr int kKeymapPaletteCells = 205;
inline constexpr int kKeymapPaletteColumns = 25;
uint8_t KeymapPaletteCode(int cell);
// The first cell holding an internal code, -1 when none does.
int KeymapPaletteCell(uint8_t code);

// The legend a quadrant of a key shows: quadrant 0 top left (Shift), 1 top
// right (Option and Shift), 2 bottom left (no modifier), 3 bottom right
// (Option).
int LegendOfQuadrant(int quadrant);

// For each internal code, up to four key-table indexes whose legends hold
// it (in key-table order, legends in the order no modifier, Shift, Option,
// Option and Shift); -1 free.  The blank is never recorded.
using SymbolUse = std::array<std::array<int32_t, 4>, 256>;
void RebuildSymbolUse(const std::vector<uint32_t>& keyTable, const KeyLegendTable& legends,
                      SymbolUse& use);

// A key-table index and quadrant; key -1 for none.
struct KeyQuadrant {
  int key = -1;
  int quadrant = 0;
};

// Drops the symbol of internal code `code` on `target`: the target's legend
// becomes it; a drag from another quadrant (source key not -1) empties the
// source, or with `swap` gives it the target's old legend.
void DropSymbol(KeyLegendTable& legends, KeyQuadrant target, uint8_t code, KeyQuadrant source,
                bool swap);

// The folder of the default keymap files inside the application folder,
// and whether a path names one of those files.
std::string DefaultKeymapFolder(const std::string& applicationFolder);
bool IsDefaultKeymapFile(const std::string& path, const std::string& applicationFolder);
// "zelk_keyboard_std.mkm" or "zelk_keyboard_uni.mkm".
std::string ProposedKeymapFileName(bool standardLayout);

// A keymap copied into a file of the user's choosing before it is edited.
// Discard removes the file only when this copy made it and it still is the
// file this copy wrote; Keep lets the file stay.
class KeymapCopy {
 public:
  KeymapCopy() = default;
  ~KeymapCopy() = default;
  KeymapCopy(const KeymapCopy&) = delete;
  KeymapCopy& operator=(const KeymapCopy&) = delete;

  // Writes the keymap to `path` (through a temporary file): 0 or the error
  // number.  Only a file that did not exist before counts as made: a file
  // the user chose to write over is never deleted.
  int Make(const std::string& path, const KeymapTable& keymap);
  // The editor saved the copy again (a save replaces the file): the file
  // now there is still the copy.
  void Rewritten(const std::string& path);
  const std::string& Path() const { return path_; }
  bool Made() const { return made_; }
  // The editing was confirmed: the file stays.
  void Keep() { made_ = false; }
  // The editing was not confirmed: the copy goes.
  void Discard();

 private:
  std::string path_;
  bool made_ = false;
  // The file this copy wrote, as it was when written.
  std::optional<MadeFileIdentity> written_;
};

}  // namespace zelk
