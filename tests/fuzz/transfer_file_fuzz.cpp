// Random bytes read as a transfer file by )IN, whole and with a list of
// names.  Nothing in a file may run: a sentinel variable that only text run
// from the file could change must keep its value (else the workspace is
// cleared, which the front end takes as a fault), and the heap must verify
// after every line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "interpreter/engine/image.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/fuzz_files.h"
#include "support/fuzz_front_end.h"
#include "terminal/utf8_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path =
      zelk::test::MakePrivateFuzzFile("/tmp/zelk-transfer-fuzz-XXXXXX");
  zelk::test::WriteFuzzFile(path, data, size);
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
