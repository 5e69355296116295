// Feeds arbitrary bytes to the preference-file reader as a user's old file,
// changes one setting and writes the file anew over those bytes.  The new
// text must have only LF line ends, and reading it back must give the
// changed setting its new value and every other setting the value the old
// file gave it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/settings/preference_file.h"
#include "host/settings/settings.h"

namespace {

using zelk::SettingRow;
using zelk::Settings;
using zelk::SettingType;

Settings ReadFrom(const std::string& text) {
  Settings settings;
  zelk::LoadDefaultSettings(settings);
  settings.programName = "zelk";
  if (!text.empty()) {
    std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    if (in == nullptr) std::abort();
    zelk::ReadPreferenceStream(settings, in);
    std::fclose(in);
  }
  settings.asLoaded = settings.block;
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string old(reinterpret_cast<const char*>(data), size);
  Settings settings = ReadFrom(old);
  const Settings asRead = settings;

  // Change one setting, chosen and valued by the input, to a value a line
  // can carry.
  const size_t pick = size == 0 ? 0 : data[size - 1] % zelk::kSettingCount;
  const SettingRow& changed = zelk::SettingsTable[pick];
  switch (changed.type) {
    case SettingType::kString: {
      // Texts read from lines hold no line end and no NUL.
      std::string& text = settings.block.*changed.text;
      text = ("v" + std::to_string(size) + text).substr(0, 40);
      break;
    }
    case SettingType::kInt: {
      int32_t& number = settings.block.*changed.number;
      number = int32_t(uint32_t(number) * 2654435761u + 1);
      // A colour is 0x00BBGGRR: a line carries no colour beyond 24 bits.
      if (changed.colour) number &= 0xFFFFFF;
      break;
    }
    case SettingType::kBoolean:
      settings.block.*changed.flag = !(settings.block.*changed.flag);
      break;
  }

  char* written = nullptr;
  size_t writtenSize = 0;
  std::FILE* out = open_memstream(&written, &writtenSize);
  std::FILE* in = size == 0 ? nullptr : fmemopen(const_cast<char*>(old.data()), old.size(), "rb");
  if (out == nullptr || (size != 0 && in == nullptr)) std::abort();
  if (!zelk::WritePreferenceText(settings, in, out, 0)) std::abort();
  if (in != nullptr) std::fclose(in);
  std::fclose(out);
  const std::string text(written, writtenSize);
  std::free(written);

  if (text.find('\r') != std::string::npos) std::abort();
  const Settings reread = ReadFrom(text);
  for (const SettingRow& row : zelk::SettingsTable) {
    const zelk::SettingsBlock& expected = &row == &changed ? settings.block : asRead.block;
    if (!zelk::SameSettingValue(row, reread.block, expected)) std::abort();
  }
  zelk::ClampSettings(settings);
  return 0;
}
