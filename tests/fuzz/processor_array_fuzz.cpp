// Arrays that come back from auxiliary processors, as arbitrary bytes: a
// processor that answers every receive with the fuzz input is reached as a
// family-20 tie and as a shared variable, and the values are used.  What it
// wrote must be refused or taken whole; after every line the workspace must
// be sound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/foreign/shared_names.h"
#include "interpreter/engine/image.h"
#include "interpreter/hostcalls/foreign_code.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/fuzz_front_end.h"
#include "terminal/utf8_text.h"

namespace {

// The bytes the processor answers with: this input's.
const uint8_t* gBytes = nullptr;
size_t gSize = 0;

int32_t FuzzProcessor(int32_t operation, void* data, int32_t room, void*, void*, intptr_t,
                      int32_t, const ZelkHostCallbackTable*) {
  if (operation != ZELK_PROCESSOR_RECEIVE) return 0;
  const size_t n = std::min(gSize, size_t(std::max(room, 0)));
  if (n != 0) std::memcpy(data, gBytes, n);
  return 0;
}

constexpr int32_t kTie = 7;
constexpr int32_t kFirstConnection = 100;

// Opens the fuzz processor under the tie, and in the first slot under the
// connection id the task's first offer takes (slots are searched in order,
// so the share the offer reserves later is never found).
class ProcessorFuzzFrontEnd : public zelk::test::FuzzFrontEnd {
 public:
  using FuzzFrontEnd::FuzzFrontEnd;
  zelk::Workspace* ws = nullptr;

  bool ReadTaskLine(std::string& line) override {
    // The slots are made once the task's clear workspace stands: clearing
    // closes every processor.
    if (!opened_) {
      opened_ = true;
      zelk::ProcessorTable& table = zelk::ForeignCodeOf(*ws)->processors.table();
      Open(table.slots[0], kFirstConnection);
      Open(table.slots[1], kTie);
    }
    return FuzzFrontEnd::ReadTaskLine(line);
  }

 private:
  static void Open(zelk::ProcessorSlot& slot, int32_t id) {
    slot.id = id;
    slot.named = true;
    slot.libraryName = "fuzz";
    slot.entry = FuzzProcessor;
    slot.instance.reset(new uint8_t[ZELK_PROCESSOR_INSTANCE_BYTES]());
  }
  bool opened_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gBytes = data;
  gSize = size;
  std::vector<std::string> lines;
  for (const char* line :
       {"X←⍇[1000] 20 3 7", "3 ⎕SVO 'P'", "Y←P", "X≡Y", "⍴¨X Y", "X,Y", "↑X Y", "⍕X", "+/,Y"})
    lines.push_back(zelk::Utf8LineToInternal(line));
  zelk::SharedNameList names;
  zelk::Workspace ws(256 * 1024, zelk::InterpreterVocabulary());
  zelk::InstallForeignCode(ws, names, "", 3);
  ProcessorFuzzFrontEnd session(ws, lines, false);
  session.ws = &ws;
  session.Run();
  return 0;
}
