// Toolbox call lists of arbitrary rows, run against a few variables of
// every kind and a drawing side that answers every call with results.
// Whatever the rows, the list answers 0 or an error code, the heap
// verifies, and a variable no row can name (its name is five characters
// long) keeps its value: no write leaves the variable it was meant for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/toolbox_calls.h"
#include "interpreter/engine/heap.h"
#include "support/recording_task.h"
#include "support/test_workspace.h"
#include "support/typed_lines.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

class DrawingTask : public zelk::test::RecordingTask {
 public:
  using RecordingTask::RecordingTask;
  class Surface : public zelk::ToolboxSurface {
   public:
    int Perform(zelk::ToolboxCall& call) override {
      // Every field the call might return is filled.
      call.results[0] = 0x7FFFFFFF;
      call.results[1] = -1;
      for (int16_t& v : call.point) v = -1;
      for (int16_t& v : call.fontInfo) v = -1;
      for (int16_t& v : call.pen) v = -1;
      for (uint16_t& v : call.rgb) v = 0xFFFF;
      return call.trap == 0xA8A4 ? 88 : 0;
    }
  };
  int RunToolboxList(zelk::ToolboxListRun& list) override {
    Surface surface;
    return list.Run(surface);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelk;
  constexpr size_t kMostRows = 150;
  const size_t rows = std::min(size / 6, kMostRows);
  if (rows == 0) return 0;
  auto ws = test::MakeClearWorkspace(1 << 20);
  DrawingTask task(*ws);
  // Variables the rows may name (in internal characters A is 65), of every
  // type and of lengths around the structures' sizes.
  for (const char* line :
       {"A←8⍴1000", "B←20⍴' '", "C←3⍴' '", "D←2⍴0.5", "E←5", "F←(1 2)(3 4)", "G←40⍴1 0",
        "H←18⍴' '", "I←4⍴1000", "ZZZZZ←'sentinel'", "P←⍇[1000] 19 6 64"}) {
    test::TypeLine(*ws, line);
  }
  std::string list = "L←" + std::to_string(rows) + " 6⍴⎕AV[⎕IO+";
  for (size_t i = 0; i < rows * 6; ++i) list += std::to_string(data[i]) + " ";
  list += "]";
  test::TypeLine(*ws, list);
  const int code = test::RaisedCode(*ws, [&] { test::TypeLine(*ws, "L ⍈[1000] 1 1"); });
  Require(code == 0 || code == 4 || code == 12 || code == 20 || code == 24 || code == 28 ||
          code == 88);
  Require(VerifyHeap(*ws).empty());
  task.written.clear();
  test::TypeLine(*ws, "ZZZZZ≡'sentinel'");
  Require(task.written.size() >= 1 && task.written[0] == '1');
  return 0;
}
