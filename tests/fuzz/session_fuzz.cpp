// Random lines through the whole read-execute loop: tokenizer, executor,
// dispatch, display and error reports.  After every line the heap must verify,
// the stack must be back at the running level's base (empty when no function
// is suspended) and no line may be current; nothing may restart the task (an
// internal fault shows as a second clear workspace).
#include <cstddef>
#include <cstdint>

#include "interpreter/engine/image.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/fuzz_front_end.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kMostLines = 64;
  zelk::Workspace ws(256 * 1024, zelk::InterpreterVocabulary());
  zelk::test::FuzzFrontEnd session(ws, zelk::test::FuzzLines(data, size, kMostLines), false);
  session.Run();
  return 0;
}
