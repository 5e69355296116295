// Arbitrary bytes as one of the INI files of the preference folder: read,
// looked up and written back.  Nothing may crash; the text written has LF
// line ends only and holds a header line for every section read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "components/base/mem_ini_file.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "INI file fuzz: %s\n", what);
    std::abort();
  }
}

const std::string& ScratchFile() {
  static const std::string path = [] {
    char name[] = "/tmp/zelk-ini-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    Require(fd >= 0, "no scratch file");
    close(fd);
    return std::string(name);
  }();
  return path;
}

struct Names : zelk::TStringsSink {
  void Clear() override { items.clear(); }
  void Add(const zelk::AnsiString& text) override { items.push_back(text.ToStdString()); }
  std::vector<std::string> items;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zelk::AnsiString;
  const std::string& path = ScratchFile();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  Require(out != nullptr, "cannot write the scratch file");
  if (size > 0) std::fwrite(data, 1, size, out);
  std::fclose(out);

  zelk::TMemIniFile ini{AnsiString(path.c_str())};
  Names sections;
  ini.ReadSections(sections);
  for (const std::string& section : sections.items) {
    Names keys;
    ini.ReadSection(AnsiString(section.c_str()), keys);
    for (const std::string& key : keys.items) {
      ini.ReadString(AnsiString(section.c_str()), AnsiString(key.c_str()), AnsiString("d"));
      ini.ReadInteger(AnsiString(section.c_str()), AnsiString(key.c_str()), 7);
    }
  }
  const std::string text = ini.Text();
  Require(text.find('\r') == std::string::npos, "a CR in the text written");
  for (const std::string& section : sections.items)
    Require(text.find("\n[" + section + "]\n") != std::string::npos, "a section lost its header");
  Require(ini.UpdateFile() == 0, "the file cannot be written back");
  return 0;
}
