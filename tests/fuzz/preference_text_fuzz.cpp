// The preference file's text from outside: the lines are read and applied
// (the page-format line among them), the page format unflattened, and the
// file written back through the same reader and writer.  Nothing may crash,
// and a page format that is accepted must survive its own round trip.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "components/dialogs/printer.h"
#include "environment/preferences/preference_fields.h"
#include "host/settings/preference_file.h"
#include "host/settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (auto format = zelk::PageFormat::Unflatten(text)) {
    if (zelk::PageFormat::Unflatten(format->Flatten()) != format) __builtin_trap();
  }
  zelk::ParseWorkspaceSize(text, true);
  zelk::ParseWorkspaceSize(text, false);
  zelk::ParseMargin(text, true);
  zelk::ParsePort(text);
  zelk::ParseBoundedNumber(text, 40, 390);

  std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (in == nullptr) return 0;
  zelk::Settings settings;
  zelk::LoadDefaultSettings(settings);
  zelk::ReadPreferenceStream(settings, in);
  std::rewind(in);
  settings.pageFormat = "A4 595 842 1 0";
  char* out = nullptr;
  size_t outSize = 0;
  std::FILE* stream = open_memstream(&out, &outSize);
  if (stream != nullptr) {
    zelk::WritePreferenceText(settings, in, stream, 0);
    std::fclose(stream);
    std::free(out);
  }
  std::fclose(in);
  return 0;
}
