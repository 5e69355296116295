// Random bytes read as a transfer file by )IN, whole and with a list of
// names.  Nothing in a file may run: a sentinel variable that only text run
// from the file could change must keep its value (else the workspace is
// cleared, which the front end takes as a fault), and the heap must verify
// after every line.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "interpreter/engine/image.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/fuzz_front_end.h"
#include "terminal/utf8_text.h"

namespace {

// A file private to this process, written afresh for each input.
const std::string& FuzzFilePath() {
  static const std::string path = [] {
    char name[] = "/tmp/zelk-transfer-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(name);
  }();
  return path;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FuzzFilePath();
  WriteFile(path, data, size);
  std::vector<std::string> lines;
  for (const std::string& line :
       {")IN " + path, std::string("SENTINEL←42"), ")IN " + path + " A B ⎕IO",
        std::string("⍎(~SENTINEL≡42)/')CLEAR'"), std::string("⎕NL 2 3 4")})
    lines.push_back(zelk::Utf8LineToInternal(line));
  zelk::Workspace ws(256 * 1024, zelk::InterpreterVocabulary());
  zelk::test::FuzzFrontEnd session(ws, std::move(lines), true);
  session.Run();
  return 0;
}
