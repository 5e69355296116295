// Keymap legends, default files and the editor's copy.
#include "environment/keyboard/keymap_files.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "host/exchange/char_translation.h"

namespace zelk {

namespace {

constexpr const char* kDefaultKeymapFiles[] = {
    "de_DE_std.mkm", "de_DE_uni.mkm", "fr_FR_std.mkm", "fr_FR_uni.mkm",
    "it_IT_std.mkm", "it_IT_uni.mkm", "nl_BE_std.mkm", "nl_BE_uni.mkm",
};
// The record bytes the four legends are written to and read from.
constexpr int kLegendColumns[4] = {keymap::kPlain, keymap::kShift, keymap::kOption,
                                   keymap::kOptionShift};

// The palette, row by row.
constexpr uint8_t kPalette[kKeymapPaletteCells] = {
    0x2D, 0x5F, 0x3D, 0x2B, 0x53, 0x44, 0x4D, 0x49, 0xAA, 0x51, 0x50, 0x15, 0x4F, 0x1E, 0x1F,
    0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0xA7, 0xA8, 0x45, 0xA9,
    0x54, 0x28, 0x29, 0x0E, 0x0F, 0x52, 0x2C, 0x7D, 0x12, 0x14, 0x13, 0x59, 0x55, 0x5A, 0x58,
    0xAF, 0x11, 0x10, 0x4E, 0x42, 0x41, 0x19, 0x18, 0x0B, 0x0C,
    0x07, 0x09, 0x4C, 0x1D, 0x2F, 0x1B, 0x3F, 0x1A, 0x2E, 0x4A, 0x21, 0x3B, 0x27, 0x3A, 0x22,
    0x48, 0x7F, 0x5B, 0x5D, 0x60, 0x7C, 0x5C, 0x16, 0x47, 0x7B,
    0xFB, 0x17, 0x43, 0x56, 0x1C, 0xAB, 0xAC, 0xAD, 0xAE, 0x3C, 0x3E, 0x40, 0x46, 0x4B, 0x57,
    0x7E, 0xA5, 0xFD, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA6, 0x30,
    0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x61, 0xE1, 0x62, 0xE2, 0x63, 0xE3,
    0x64, 0xE4, 0x65, 0xE5, 0x66, 0xE6, 0x67, 0xE7, 0x68, 0xE8,
    0x69, 0xE9, 0x6A, 0xEA, 0x6B, 0xEB, 0x6C, 0xEC, 0x6D, 0xED, 0x6E, 0xEE, 0x6F, 0xEF, 0x70,
    0xF0, 0x71, 0xF1, 0x72, 0xF2, 0x73, 0xF3, 0x74, 0xF4, 0x75,
    0xF5, 0x76, 0xF6, 0x77, 0xF7, 0x78, 0xF8, 0x79, 0xF9, 0x7A, 0xFA, 0xD0, 0xB0, 0xD1, 0xB1,
    0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xB2, 0xBD, 0xB3, 0xBE,
    0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xB4, 0xC6, 0xB5, 0xD2, 0xD8, 0xC7, 0xC8, 0xC9,
    0xCA, 0xCB, 0xD9, 0xB6, 0xCC, 0xCD, 0xCE, 0xCF, 0xDD, 0xD5,
    0xD6, 0xDC, 0xDA, 0xDB, 0x20,
};
constexpr uint8_t kBlank = 0x20;
// Quadrant → legend: top left Shift, top right Option and Shift, bottom
// left no modifier, bottom right Option.
constexpr int kLegendOfQuadrant[4] = {1, 3, 0, 2};

}  // namespace

uint8_t LegendOfInternal(uint8_t code) { return code == 0 ? 0 : InternalToScreenChar(code); }

uint8_t InternalOfLegend(uint8_t legend) { return legend == 0 ? 0 : ScreenToInternalChar(legend); }

uint8_t KeymapPaletteCode(int cell) {
  return cell >= 0 && cell < kKeymapPaletteCells ? kPalette[cell] : 0;
}

int KeymapPaletteCell(uint8_t code) {
  for (int cell = 0; cell < kKeymapPaletteCells; ++cell)
    if (kPalette[cell] == code) return cell;
  return -1;
}

int LegendOfQuadrant(int quadrant) { return kLegendOfQuadrant[quadrant & 3]; }

void RebuildSymbolUse(const std::vector<uint32_t>& keyTable, const KeyLegendTable& legends,
                      SymbolUse& use) {
  for (auto& places : use) places.fill(-1);
  for (size_t i = 0; i < keyTable.size() && i < legends.size(); ++i) {
    if (IsKeyTableMarker(keyTable[i])) continue;
    for (uint8_t legend : legends[i]) {
      const uint8_t code = InternalOfLegend(legend);
      if (legend == 0 || code == kBlank) continue;
      for (int32_t& place : use[code]) {
        if (place != -1) continue;
        place = int32_t(i);
        break;
      }
    }
  }
}

void DropSymbol(KeyLegendTable& legends, KeyQuadrant target, uint8_t code, KeyQuadrant source,
                bool swap) {
  if (target.key < 0 || size_t(target.key) >= legends.size()) return;
  uint8_t& into = legends[size_t(target.key)][size_t(LegendOfQuadrant(target.quadrant))];
  const uint8_t held = into;
  into = LegendOfInternal(code);
  if (source.key < 0 || size_t(source.key) >= legends.size()) return;
  if (source.key == target.key && source.quadrant == target.quadrant) return;
  legends[size_t(source.key)][size_t(LegendOfQuadrant(source.quadrant))] = swap ? held : 0;
}

void LegendsFromKeymap(const KeymapTable& keymap, const std::vector<uint32_t>& keyTable,
                       KeyLegendTable& legends) {
  for (auto& legend : legends) legend = {};
  for (size_t i = 0; i < keyTable.size() && i < legends.size(); ++i) {
    if (IsKeyTableMarker(keyTable[i])) continue;
    const uint8_t code = uint8_t(keyTable[i] & 0xFF);
    if (code >= keymap::kRecords) continue;
    for (int q = 0; q < 4; ++q) {
      legends[i][size_t(q)] = LegendOfInternal(KeymapByte(keymap, code, kLegendColumns[q]));
    }
  }
}

KeymapTable KeymapFromLegends(const std::vector<uint32_t>& keyTable, const KeyLegendTable& legends) {
  KeymapTable keymap{};
  for (int code = 0; code < keymap::kRecords; ++code) {
    for (size_t i = 0; i < keyTable.size() && i < legends.size(); ++i) {
      if (IsKeyTableMarker(keyTable[i]) || (keyTable[i] & 0xFFFF) != uint32_t(code)) continue;
      const auto& l = legends[i];
      const uint8_t record[keymap::kRecordBytes] = {InternalOfLegend(l[0]), InternalOfLegend(l[1]),
                                                    InternalOfLegend(l[1]), InternalOfLegend(l[2]),
                                                    InternalOfLegend(l[3]), InternalOfLegend(l[3])};
      for (int b = 0; b < keymap::kRecordBytes; ++b)
        keymap[size_t(code) * keymap::kRecordBytes + size_t(b)] = record[b];
      break;
    }
  }
  return keymap;
}

void ClearLegendPositions(const std::vector<uint32_t>& keyTable, unsigned positions,
                          KeyLegendTable& legends) {
  for (size_t i = 0; i < keyTable.size() && i < legends.size(); ++i) {
    if (IsKeyTableMarker(keyTable[i])) continue;
    for (int q = 0; q < 4; ++q)
      if (positions & (1u << q)) legends[i][size_t(q)] = 0;
  }
}

std::string DefaultKeymapFolder(const std::string& applicationFolder) {
  std::string folder = applicationFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "keymaps";
}

bool IsDefaultKeymapFile(const std::string& path, const std::string& applicationFolder) {
  const std::string folder = DefaultKeymapFolder(applicationFolder) + "/";
  for (const char* name : kDefaultKeymapFiles)
    if (path == folder + name) return true;
  return false;
}

std::string ProposedKeymapFileName(bool standardLayout) {
  return std::string("zelk_keyboard") + (standardLayout ? "_std" : "_uni") + ".mkm";
}

int KeymapCopy::Make(const std::string& path, const KeymapTable& keymap) {
  made_ = false;
  written_.reset();
  path_ = path;
  // A file the user chose to write over is the user's: it is never deleted.
  struct stat info {};
  const bool existed = lstat(path.c_str(), &info) == 0;
  if (const int error = WriteKeymapFile(path, keymap); error != 0) return error;
  if (existed) return 0;
  made_ = true;
  Rewritten(path);
  return 0;
}

void KeymapCopy::Rewritten(const std::string& path) {
  if (!made_ || path != path_) return;
  if (std::optional<MadeFileIdentity> now = MadeFileIdentityAt(path_, true)) written_ = now;
}

void KeymapCopy::Discard() {
  if (!made_) return;
  made_ = false;
  // Only the file this copy wrote: not one put in its place since.
  struct stat info {};
  if (lstat(path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  const std::optional<MadeFileIdentity> now = MadeFileIdentityAt(path_);
  if (!now || !written_ || !SameMadeFile(*now, *written_)) return;
  unlink(path_.c_str());
}

}  // namespace zelk
