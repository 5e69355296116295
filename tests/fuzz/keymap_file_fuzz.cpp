// Arbitrary bytes as a keymap file: only exactly 474 of them whose letter
// and digit keys give printable characters are taken, and then byte for
// byte; every key with every modifier translates through the
// table without reading past it, giving the character as typed or the host
// form of a byte of its record; writing the table and reading it back gives
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/apl_keyboard.h"
#include "base/unicode_map.h"
#include "host/exchange/char_translation.h"
#include "host/settings/settings.h"
#include "platform/os/event.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "keymap file fuzz: %s\n", what);
    std::abort();
  }
}

const std::string& ScratchFile() {
  static const std::string path = [] {
    char name[] = "/tmp/zelk-keymap-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    Require(fd >= 0, "no scratch file");
    close(fd);
    return std::string(name);
  }();
  return path;
}

void WriteScratch(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  Require(out != nullptr, "cannot write the scratch file");
  if (size > 0) std::fwrite(data, 1, size, out);
  std::fclose(out);
}

// A code a key may give: none, or a character that is no control character.
bool Printable(uint8_t code) {
  const uint16_t unicode = zelk::HostTextCharacter(code);
  return code == 0 || (unicode >= 0x20 && !(unicode >= 0x7F && unicode <= 0x9F));
}

// A file that was taken: its table is the file byte for byte, every key
// with every modifier translates through it, and it reads back as written.
void CheckTaken(const std::string& path, const zelk::APLKeymaps& keymaps, const uint8_t* data) {
  using namespace zelk;
  const KeymapTable& table = *keymaps.Table(true);
  for (size_t i = 0; i < keymap::kBytes; ++i) Require(table[i] == data[i], "a byte changed");

  constexpr uint16_t kModifiers[] = {os::modifier::kShift, os::modifier::kCapsLock,
                                     os::modifier::kOption, os::modifier::kControl};
  for (int key = 0; key < 128; ++key) {
    for (int set = 0; set < 16; ++set) {
      uint16_t modifiers = 0;
      for (int bit = 0; bit < 4; ++bit)
        if (set & (1 << bit)) modifiers |= kModifiers[bit];
      const uint8_t typed = uint8_t('a' + key % 26);
      const uint8_t got = TranslateAplKey(keymaps, true, set & 1, typed, uint8_t(key), modifiers);
      if (key >= keymap::kRecords) {
        Require(got == typed, "a key above the table translated");
        continue;
      }
      const uint8_t byte = KeymapByte(table, key, KeymapColumn(modifiers));
      Require(got == (byte == 0 ? typed : InternalToHostChar(byte)), "a translation off its record");
    }
  }

  Require(WriteKeymapFile(path, table) == 0, "the table cannot be written back");
  KeymapTable again{};
  Require(ReadKeymapFile(path, again) == 0 && again == table, "the written table reads back changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelk;
  const std::string& path = ScratchFile();
  WriteScratch(path, data, size);

  SettingsBlock settings;
  settings.std_keymap = path;
  settings.unified_keymap = path;
  APLKeymaps keymaps;
  const auto refused = keymaps.Load(settings, std::nullopt, std::nullopt);
  const auto bytes = KeymapFromBytes(std::span<const uint8_t>(data, size));
  const bool taken = bytes && IsUsableKeymap(*bytes);
  Require(refused.empty() == taken, "a keymap file taken at the wrong size or not usable");
  if (taken) {
    CheckTaken(path, keymaps, data);
    return 0;
  }
  Require(keymaps.Table(false) == nullptr && keymaps.Table(true) == nullptr,
          "a refused file left a table");
  if (!bytes) return 0;
  // The same bytes with every control character taken out make a keymap
  // that is taken.
  KeymapTable mended = *bytes;
  for (uint8_t& byte : mended)
    if (!Printable(byte)) byte = 0;
  WriteScratch(path, mended.data(), mended.size());
  Require(keymaps.Load(settings, std::nullopt, std::nullopt).empty(), "a mended keymap was refused");
  CheckTaken(path, keymaps, mended.data());
  return 0;
}
