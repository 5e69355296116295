// Keymap legends, default files and the editor's copy.
#include "environment/keymap_files.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "host/char_translation.h"

namespace zelk {

namespace {

constexpr const char* kDefaultKeymapFiles[] = {
    "de_DE_std.mkm", "de_DE_uni.mkm", "fr_FR_std.mkm", "fr_FR_uni.mkm",
    "it_IT_std.mkm", "it_IT_uni.mkm", "nl_BE_std.mkm", "nl_BE_uni.mkm",
};
// The record bytes the four legends are written to and read from.
constexpr int kLegendColumns[4] = {keymap::kPlain, keymap::kShift, keymap::kOption,
                                   keymap::kOptionShift};

}  // namespace

void LegendsFromKeymap(const KeymapTable& keymap, const std::vector<uint32_t>& keyTable,
                       KeyLegendTable& legends) {
  for (auto& legend : legends) legend = {};
  for (size_t i = 0; i < keyTable.size() && i < legends.size(); ++i) {
    if (IsKeyTableMarker(keyTable[i])) continue;
    const uint8_t code = uint8_t(keyTable[i] & 0xFF);
    if (code >= keymap::kRecords) continue;
    for (int q = 0; q < 4; ++q) {
      const uint8_t internal = KeymapByte(keymap, code, kLegendColumns[q]);
      legends[i][size_t(q)] = internal == 0 ? 0 : InternalToHostChar(internal);
    }
  }
}

KeymapTable KeymapFromLegends(const std::vector<uint32_t>& keyTable, const KeyLegendTable& legends) {
  KeymapTable keymap{};
  for (int code = 0; code < keymap::kRecords; ++code) {
    for (size_t i = 0; i < keyTable.size() && i < legends.size(); ++i) {
      if (IsKeyTableMarker(keyTable[i]) || (keyTable[i] & 0xFFFF) != uint32_t(code)) continue;
      const auto& l = legends[i];
      auto internal = [](uint8_t host) { return host == 0 ? uint8_t(0) : HostToInternalChar(host); };
      const uint8_t record[keymap::kRecordBytes] = {internal(l[0]), internal(l[1]), internal(l[1]),
                                                    internal(l[2]), internal(l[3]), internal(l[3])};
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
  struct stat info {};
  if (stat(path_.c_str(), &info) != 0) return;
  device_ = uint64_t(info.st_dev);
  inode_ = uint64_t(info.st_ino);
}

void KeymapCopy::Discard() {
  if (!made_) return;
  made_ = false;
  // Only the file this copy wrote: not one put in its place since.
  struct stat info {};
  if (lstat(path_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (uint64_t(info.st_dev) != device_ || uint64_t(info.st_ino) != inode_) return;
  unlink(path_.c_str());
}

}  // namespace zelk
