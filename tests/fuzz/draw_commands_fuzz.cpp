// Feeds arbitrary bytes to the drawing command language as the argument of
// "draw", on an object whose canvas draws into a small bitmap: every
// command must answer a code without reading outside the argument, and the
// retained list must replay, render into a pixel array and describe itself
// ("state") without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "components/graphics/graphic.h"
#include "wi/drawing/qwi_draw.h"
#include "wi/model/qwi_object.h"

namespace {

class FuzzSite : public zelk::QwiTaskSite {
 public:
  zelk::QwiSystem* WISystem() override { return system; }
  void OpenPendingWIObject() override {}
  void PauseTask(uint32_t) override {}
  bool PollInterrupt() override { return false; }
  bool TakeInterrupt() override { return false; }
  void FlushTaskOutput() override {}
  void SetPendingResult(uint32_t) override {}
  int32_t TimeOfDay() override { return 0; }
  zelk::QwiSystem* system = nullptr;
};

class FuzzObject : public zelk::QwiObj {
 public:
  using QwiObj::QwiObj;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  // An exact copy, so that a read past the end is one past an allocation.
  std::vector<uint8_t> bytes(data + 1, data + size);
  static uint8_t dummy[1];
  const zelk::QwiArg value{bytes.empty() ? dummy : bytes.data(), bytes.size()};

  FuzzSite site;
  zelk::QwiSystem system(&site);
  site.system = &system;
  FuzzObject object(&site, &system);
  object.classNumber = (selector & 1) ? 51 : 5;
  object.autodraw = (selector & 2) == 0;
  zelk::Graphics::TBitmap bitmap(16);
  bitmap.SetBounds({0, 0, 24, 32});
  {
    zelk::DrawContext context(&object, bitmap.Canvas());
    context.Command(value, true, nullptr);
    // The same bytes once more: a list of what was retained may follow.
    context.Command(value, true, nullptr);
    context.Replay();
    std::vector<uint8_t> stateCommand = {0,   0,   0,   0,   24,  0,   0, 0, 11, 0, 4, 0,
                                         5,   0,   0,   0,   's', 't', 'a', 't', 'e', 0, 0, 0};
    context.Command(zelk::QwiArg{stateCommand.data(), stateCommand.size()}, true, nullptr);
    if (system.pendingLargeResult) {
      // What "state" answered, handed back to "draw", must be accepted.
      std::vector<uint8_t> again = *system.pendingLargeResult;
      context.Command(zelk::QwiArg{again.data(), again.size()}, true, nullptr);
    }
    context.Replay();
  }
  object.drawContext = nullptr;
  return 0;
}
