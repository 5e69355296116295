// Mutated images of workspaces made by typed lines (one with a suspended
// function whose local shadows a global, one with shared variables) are
// saved as a file and copied from, all and by a list, into a workspace that
// holds a function on the state indicator and a sentinel.  COPY either
// refuses the file or brings its objects: the sentinel keeps its value, the
// workspace passes the whole check, and nothing ends in SYSTEM ERROR or a
// cleared workspace (heap checking runs the check after every statement
// too).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "interpreter/engine/workspace_check.h"
#include "support/fuzz_files.h"
#include "support/mutated_workspace_images.h"
#include "support/workspace_images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> image = zelk::test::MutatedImage(data, size);
  if (image.empty()) return 0;
  static const std::string path =
      zelk::test::MakePrivateFuzzFile("/tmp/zelk-copy-fuzz-XXXXXX");
  zelk::test::WriteFuzzFile(path, image.data(), image.size());

  zelk::test::LineTask task(zelk::test::kMutatedImageBlockBytes, true);
  task.Run({"SENTINEL←42", "∇R←F X", "R←X÷0", "∇", "F 1"});
  task.Run({")COPY " + path, ")PCOPY " + path + " AB (CHARS) NEST G", ")COPY " + path + " F L",
            ")COPY " + path + " (GRP) (OTHER) HIDDEN P Q LOOP",
            ")COPY " + path + " V W X R K J SH EA EF"});
  if (task.Cleared()) std::abort();
  if (!zelk::CheckWorkspaceIntegrity(task.ws()).passed()) std::abort();
  if (task.Run({"SENTINEL"}) != "      SENTINEL\n42\n      ") std::abort();
  // Far beyond what the lines take with sound copies: a copied function that
  // a damaged branch made loop without end is interrupted.
  task.InterruptEvery(task.Polls() + 20000);
  // LOOP is copied but not run: an edit of its body (I←I+1 made I←I;0) is a
  // sound function that never ends, as a user's own loop may.
  task.Run({"AB", "NEST", "F 3", "G 2", ")SIC", "L", "N", "M", ")GRP GRP", "USES 2", "-OP 4",
            "P 2", ")SIC", "V", "W", "⎕SVO 3 1⍴'VWX'", "K 3", "J 2", "→⎕LC", ")SIC"});
  if (task.Cleared()) std::abort();
  if (!zelk::CheckWorkspaceIntegrity(task.ws()).passed()) std::abort();
  return 0;
}
