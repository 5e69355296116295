// Random lines typed in definition mode: headers, stored lines, bracket
// commands and closings, then the functions called and the state indicator
// cleared.  Every line reaches the tokenizer after the prompt the session
// shows, as on the terminal.  After every line the heap must verify, the
// stack must be back at the running level's base and no line may be
// current; nothing may restart the task.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/engine/image.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/fuzz_front_end.h"
#include "terminal/utf8_text.h"

namespace {

constexpr size_t kMostLines = 40;

// Two functions to edit and call, and an open definition of the first.
const char* const kPrologue[] = {
    "∇Z←A F B;L", "L:Z←A+B", "→(A>0)⍴0", "Z←G Z", "∇",
    "∇Z←G X", "Z←X×2", "∇",
    "∇F",
};
// Whatever the lines left: a closed definition, both functions called at a
// suspended level and from the top, and the state indicator left.
const char* const kEpilogue[] = {
    "∇", "1 F 2", "¯1 F 2", "G 3", "→", "→", "→", "F 1", "→",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  for (const char* line : kPrologue) lines.push_back(zelk::Utf8LineToInternal(line));
  for (std::string& line : zelk::test::FuzzLines(data, size, kMostLines))
    lines.push_back(std::move(line));
  for (const char* line : kEpilogue) lines.push_back(zelk::Utf8LineToInternal(line));
  zelk::Workspace ws(256 * 1024, zelk::InterpreterVocabulary());
  zelk::test::FuzzFrontEnd session(ws, std::move(lines), true);
  session.Run();
  return 0;
}
