// Mutated images of workspaces made by typed lines, some in workspaces of
// other sizes and one in the old layout, go through the loader: it either refuses one, or the
// workspace it lays out, once adopted, verifies and runs lines without an
// internal fault (heap checking runs the whole check after every
// statement, and a SYSTEM ERROR or a clear ends the run).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/commands/workspace_image.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/workspace_check.h"
#include "support/mutated_workspace_images.h"
#include "support/workspace_images.h"

namespace {

const std::vector<std::string> kRunningLines = {
    "AB", "FLOATS", "CHARS", "BOOLS", "NEST", "EMPTY", "LONGERNAME", "LAST", "⎕LX", "⎕FC",
    "⍴NEST", "⍴¨NEST", "X←AB,⍳100", "Y←NEST,⊂X", "⍴Y", "CHARS,'x'", "AB+1", "FLOATS×2",
    "⍋AB", "∊NEST", "BOOLS/⍳⍴BOOLS", "⎕IO", "⎕CT", "⎕PP", "⎕PW", "⎕RL", "2÷0", "Z←LONGERNAME,⊂EMPTY",
    "L", "⎕LC", "F 3", "X←7", "→⎕LC", "L", "⎕IO", "F 4", "G 2",
    // What the varied workspace holds.
    "A", "N", "M", "E", "S", "CH", "+/BIG", "N,⊂M", ")GRPS", ")GRP GRP", ")SINL", "⎕CR 'HIDDEN'",
    // LOOP is not called afresh: an edit of its body can make a sound
    // function that never ends, as a user's own loop may.
    "⎕CR 'USES'", "⎕STOP 'LOOP'", "⎕TRACE 'USES'", "→⎕LC", "→⎕LC", "I", "→⎕LC", "T", "USES 2",
    "-OP 4", "G2 4", "P 2", ")SIC", "A", "P",
    // What the workspace with shares holds.
    "V", "W", "X", "R", "⎕SVO 4 1⍴'VWXR'", "⎕SVC 2 1⍴'PQ'", "W←7", "⎕SVR 'Q'", ")SINL", "K 3",
    "⎕STOP 'K'", "⎕TRACE 'K'", "J 2", "→⎕LC", "→⎕LC", "→⎕LC", ")SIC", "5 ⎕SVO 'V'", "V←9", "V",
};

// Polls after which a run of the lines is interrupted: far beyond what the
// lines take on any image as made, so that only a damaged function's loop
// that never ends (I←I+1 made I←I;0) meets it.
constexpr long kPollBound = 20000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> image = zelk::test::MutatedImage(data, size);
  if (image.empty()) return 0;

  zelk::test::LineTask task(zelk::test::kMutatedImageBlockBytes, true);
  zelk::Workspace& ws = task.ws();
  zelk::LoadedImage loaded;
  loaded.memory = std::make_unique<zelk::Workspace>(ws.blockBytes(), ws.vocabulary());
  zelk::Workspace& fresh = *loaded.memory;
  if (image.size() > fresh.size()) return 0;
  std::memcpy(fresh.at(zelk::host::kStart, zelk::host::kBlockBytes),
              ws.at(zelk::host::kStart, zelk::host::kBlockBytes), size_t(zelk::host::kBlockBytes));
  std::memcpy(fresh.at(0, int64_t(image.size())), image.data(), image.size());
  if (zelk::PrepareLoadedImage(fresh, uint32_t(image.size()), ws, 0) != nullptr)
    return 0;
  zelk::AdoptLoadedImage(ws, loaded);
  task.InterruptEvery(kPollBound);
  if (!zelk::VerifyHeap(task.ws()).empty()) std::abort();
  if (!zelk::CheckWorkspaceIntegrity(task.ws()).passed()) std::abort();
  task.Run(kRunningLines);
  if (task.Cleared()) std::abort();
  if (!zelk::CheckWorkspaceIntegrity(task.ws()).passed()) std::abort();
  return 0;
}
