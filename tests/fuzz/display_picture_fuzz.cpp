// Display pictures of odd arrays: the input, taken as a stored array and
// brought into a workspace as a host result is, is drawn by ⎕DISPLAY's
// picture builder.  Any sound array draws (or stops at WS FULL or the depth
// limit); the picture holds exactly its rows times columns, begins with a
// corner or a blank, and the workspace passes the whole check afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/workspace_check.h"
#include "interpreter/sysfn/display_pictures.h"
#include "interpreter/sysfn/host_results.h"
#include "support/test_workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16 || size > 4096) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  bytes.resize((size + 3) & ~size_t(3));
  // The length word says the whole input; the rest is the fuzzer's.
  const uint32_t length = uint32_t(bytes.size());
  std::memset(bytes.data(), 0, 4);  // the tag word of every host result
  std::memcpy(bytes.data() + 4, &length, 4);
  if (zelk::TakeStoredArray(bytes.data(), length, false) != zelk::ArrayConversion::kDone) return 0;

  static std::unique_ptr<zelk::Workspace> ws = zelk::test::MakeClearWorkspace(1 << 20);
  zelk::BuildClearWorkspace(*ws);
  const uint32_t base = ws->u32(zelk::hdr::kStackPointer);
  const int code = zelk::test::RaisedCode(*ws, [&] {
    const uint32_t slot = zelk::PushEmptyEntry(*ws);
    const uint32_t top = ws->u32(zelk::hdr::kHeapTop);
    std::memcpy(ws->at(top, length), bytes.data(), length);
    zelk::AdoptHostResult(*ws, slot);
    const zelk::DisplayPicture p = zelk::DrawDisplayPicture(*ws, slot + zelk::entry::kValue);
    if (p.text.size() != size_t(p.rows) * p.columns || p.rows < 3 || p.text.empty()) std::abort();
    if (p.text[0] != 74 && p.text[0] != 32) std::abort();
  });
  if (code == -1) std::abort();  // SYSTEM ERROR
  zelk::PopEntriesTo(*ws, base);
  if (!zelk::CheckWorkspaceIntegrity(*ws).passed()) std::abort();
  return 0;
}
