// Arbitrary bytes as a keymap file: only exactly 474 of them are taken, and
// then byte for byte; every key with every modifier translates through the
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
#include "host/char_translation.h"
#include "host/settings.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelk;
  const std::string& path = ScratchFile();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  Require(out != nullptr, "cannot write the scratch file");
  if (size > 0) std::fwrite(data, 1, size, out);
  std::fclose(out);

  SettingsBlock settings;
  settings.std_keymap = path;
  settings.unified_keymap = path;
  APLKeymaps keymaps;
  const auto refused = keymaps.Load(settings, std::nullopt, std::nullopt);
  const bool taken = size == keymap::kBytes;
  Require(refused.empty() == taken, "a keymap file taken at the wrong size");
  if (!taken) {
    Require(keymaps.Table(false) == nullptr && keymaps.Table(true) == nullptr,
            "a refused file left a table");
    return 0;
  }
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
  return 0;
}
