// Workspaces saved with suspended functions, their stack area damaged one
// byte at a time, loaded at the size they were saved from and at another
// size, and resumed: each load is refused (WS INVALID, the loading
// workspace kept), or the resumed work ends in a plain APL error or runs;
// never a crash, a SYSTEM ERROR, a cleared workspace or a session left in
// function definition.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/commands/workspace_image.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/workspace_check.h"
#include "support/workspace_images.h"

namespace zelk::damaged_saved_stack {
namespace {

constexpr size_t kSavedAt = 1 << 20;

std::string Load(test::LineTask& task, const std::vector<uint8_t>& image) {
  Workspace& ws = task.ws();
  LoadedImage loaded;
  loaded.memory = std::make_unique<Workspace>(ws.blockBytes(), ws.vocabulary());
  Workspace& fresh = *loaded.memory;
  std::memcpy(fresh.at(host::kStart, host::kBlockBytes), ws.at(host::kStart, host::kBlockBytes),
              size_t(host::kBlockBytes));
  std::memcpy(fresh.at(0, int64_t(image.size())), image.data(), image.size());
  if (const char* refusal = PrepareLoadedImage(fresh, uint32_t(image.size()), ws, 0)) return refusal;
  AdoptLoadedImage(ws, loaded);
  return "";
}

// The saved states: an operator holding an each whose function is
// suspended, three levels with locals, a function pendent under ⍎.
struct SavedState {
  const char* name;
  std::vector<std::string> making;
};

const std::vector<std::string> kFunctions = {
    "E←0 ⋄ A←'global A'",
    "∇R←H X;A", "A←X,⊂'h-local'", "R←X÷E∨X≠2", "∇",
    "∇R←(P OP2 Q) X;A", "A←'op2-local'", "R←P Q¨X", "∇",
    "∇R←F X;A;B", "A←⊂'f nested'(2 3⍴⍳6)", "B←⍳10", "R←H X", "∇",
    "∇R←G X;A", "A←'g-local'", "R←F X", "∇",
};

std::vector<std::string> With(std::vector<std::string> lines) {
  std::vector<std::string> all = kFunctions;
  all.insert(all.end(), lines.begin(), lines.end());
  return all;
}

const SavedState kStates[] = {
    {"an operator holding an each", With({"RES←H OP2 H 1 2 3"})},
    {"three levels with locals", With({"RES←G 2"})},
    {"pendent under execute", With({"RES←⍎'F 2'"})},
};

// What the damaged image may answer: no SYSTEM ERROR, the workspace not
// cleared, and the session back at immediate execution (2+2 answered).
void ExpectNoHarm(test::LineTask& task, const std::string& output) {
  EXPECT_EQ(output.find("SYSTEM ERROR"), std::string::npos) << output;
  EXPECT_FALSE(task.Cleared()) << output;
  EXPECT_NE(output.find("      2+2\n4\n"), std::string::npos) << output;
}

TEST(DamagedSavedStack, EveryByteOfTheStackIsRefusedOrResumedWithoutHarm) {
  const std::vector<std::string> resume = {")SI", "A", "E←1", "→⎕LC", "→⎕LC", ")SI", "RES", "2+2"};
  for (const SavedState& state : kStates) {
    SCOPED_TRACE(state.name);
    test::LineTask maker(kSavedAt, false);
    maker.Run(state.making);
    const std::vector<uint8_t> image = test::SavedImage(maker.ws());
    const uint32_t heapTop = maker.ws().u32(hdr::kHeapTop);
    ASSERT_GT(image.size(), heapTop + 64);
    int refused = 0, resumed = 0;
    for (size_t at = heapTop; at < image.size(); ++at) {
      for (const uint8_t flip : {uint8_t(0xFF), uint8_t(0x01)}) {
        std::vector<uint8_t> damaged = image;
        damaged[at] ^= flip;
        // The saved size and twice it, by turns.
        const size_t size = (at + flip) % 2 == 0 ? kSavedAt : kSavedAt * 2;
        SCOPED_TRACE(testing::Message() << "byte " << at - heapTop << " of the stack ^" << int(flip)
                                        << " at " << size);
        test::LineTask loader(size, false);
        loader.InterruptEvery(20000);
        loader.Run({"KEPT←'here'"});
        const std::string refusal = Load(loader, damaged);
        if (!refusal.empty()) {
          ++refused;
          EXPECT_EQ(refusal, "ws invalid");
          EXPECT_EQ(loader.Run({"KEPT"}), "      KEPT\nhere\n      ");
          continue;
        }
        ++resumed;
        ExpectNoHarm(loader, loader.Run(resume));
        if (HasFailure()) return;
      }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(resumed, 0);
  }
}

}  // namespace
}  // namespace zelk::damaged_saved_stack
