// Feeds arbitrary bytes to the interface objects as the value of an
// assignment: "new" with pairs, "set", every common member, handler texts,
// colours and event masks.  Each must answer a code without reading outside
// the value, and the tree and the ring must stay whole; reading every
// common member afterwards must keep within the result's room.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "wi/model/qwi_events.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object.h"
#include "wi/tasks/qwi_factory.h"

namespace {

class FuzzSite : public zelk::QwiTaskSite {
 public:
  zelk::QwiSystem* WISystem() override { return system; }
  void OpenPendingWIObject() override {
    if (system) zelk::QwiOpenPendingWindow(system);
  }
  void PauseTask(uint32_t) override {}
  bool PollInterrupt() override { return true; }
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

template <int C>
zelk::QwiObj* MakeFuzzObject(zelk::QwiTaskSite* task, std::string_view, zelk::QwiObj* parent) {
  auto* object = new FuzzObject(task, parent);
  object->classNumber = C;
  return object;
}

// Every common member read into a room that ends where the buffer does.
void ReadEverything(zelk::QwiObj* object) {
  for (int member = 0; member < zelk::qwi::kMemberCount; ++member) {
    if (member == 268) continue;  // "delete"
    for (size_t room : {size_t(24), size_t(300), size_t(4096)}) {
      std::vector<uint8_t> result(room);
      object->Get(member, result.data(), int64_t(room));
    }
  }
}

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
  zelk::QwiMakerTable makers;
  makers.makers[0] = MakeFuzzObject<0>;
  makers.makers[15] = MakeFuzzObject<15>;
  makers.makers[22] = MakeFuzzObject<22>;
  system.makers = &makers;
  std::vector<uint8_t> form = {0, 0, 0, 0, 20, 0, 0, 0, 11, 0, 4, 0, 4, 0, 0, 0, 'f', 'o', 'r', 'm'};
  zelk::QwiCreateObject(&system, "F", "", zelk::QwiArg{form.data(), form.size()});
  zelk::QwiObj* target = zelk::QwiFindObject(&site, "F", "");
  if (target == nullptr) std::abort();

  switch (selector % 6) {
    case 0: zelk::QwiCreateObject(&system, "F", "X", value); break;
    case 1: zelk::QwiSetProperties(target, value); break;
    case 2:
      for (int member = 0; member < zelk::qwi::kMemberCount; ++member) {
        if (member != 268) target->Set(member, value);
      }
      break;
    case 3: zelk::QwiSetEventHandler(target, 24, value); break;
    case 4: {
      int32_t foreground = 0, background = 0;
      zelk::QwiResolveColours(target, value, foreground, background);
      break;
    }
    default: zelk::QwiSetEventMask(&system, 2, 0, value); break;
  }
  for (zelk::QwiObj* o = &system; o != nullptr; o = zelk::QwiNextObject(o)) ReadEverything(o);
  target->NotifyClick();
  std::vector<uint8_t> result(4096);
  for (int sub = 1; sub <= 9; ++sub)
    zelk::QwiEventService(&system, sub, 0, result.data(), int64_t(result.size()));
  if (system.count < 0 || system.count > zelk::kQwiRingSize) std::abort();
  system.Destroy();
  return 0;
}
