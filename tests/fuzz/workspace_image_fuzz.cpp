// Mutated images of workspaces made by typed lines, some in workspaces of
// other sizes, go through the loader: it either refuses one, or the
// workspace it lays out, once adopted, verifies and runs lines without an
// internal fault (heap checking runs the whole check after every
// statement, and a SYSTEM ERROR or a clear ends the run).
//
// The input picks an image and lists edits of eight bytes: an operation
// (its top three bits choose the region it hits), a 24-bit offset into the
// region and a 32-bit value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/commands/workspace_image.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/workspace_check.h"
#include "support/workspace_images.h"

namespace {

constexpr size_t kBlockBytes = 256 * 1024;

const std::vector<std::string> kMakingLines = {
    "AB←1 2 3 ¯4",
    "FLOATS←2 2⍴1.5 2.25 ¯3 1E100",
    "CHARS←'hello'",
    "BOOLS←1 0 1 1 0 0 1 1 1 0 1 0 1 0 1 0 1 1 1 1 0 0 0 0 1 1 1 0 1 0 1 0 1",
    "NEST←(1 2)(⊂'ab')(3 4⍴⍳12)(0⍴⊂1 2)",
    "EMPTY←0⍴⊂1 2",
    "LONGERNAME←2 3 4⍴⍳24",
    "⎕LX←'AB'",
    "⎕FC←'.,*0_¯'",
    "GONE←⍳50",
    "LAST←⍳3",
    "GONE←0",
    "1÷0",
    "∇R←F X", "R←X+1,⍬", "∇",
    "∇G X;L;⎕IO", "⎕IO←0", "L←X×2", "L←L÷X-5", "∇",
    "L←'global'",
    "G 5",
};

const std::vector<std::string> kRunningLines = {
    "AB", "FLOATS", "CHARS", "BOOLS", "NEST", "EMPTY", "LONGERNAME", "LAST", "⎕LX", "⎕FC",
    "⍴NEST", "⍴¨NEST", "X←AB,⍳100", "Y←NEST,⊂X", "⍴Y", "CHARS,'x'", "AB+1", "FLOATS×2",
    "⍋AB", "∊NEST", "BOOLS/⍳⍴BOOLS", "⎕IO", "⎕CT", "⎕PP", "⎕PW", "⎕RL", "2÷0", "Z←LONGERNAME,⊂EMPTY",
    "L", "⎕LC", "F 3", "X←7", "→⎕LC", "L", "⎕IO", "F 4", "G 2",
};

// Where an edit may land in an image: [from, to) of each region, found in
// the image as made (an edit may change what the image says of itself).
struct Regions {
  std::array<size_t, 8> from{}, to{};
};

struct MadeImages {
  std::vector<std::vector<uint8_t>> images;
  std::vector<Regions> regions;
};

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Anywhere, the header, the fixed records, the records in use, the heap (four
// times as likely) and the stack.
Regions RegionsOf(const std::vector<uint8_t>& image) {
  const size_t heapTop = Load32(image.data() + zelk::hdr::kHeapTop);
  const size_t count = Load32(image.data() + zelk::hdr::kUserRecordCount) & 0xFFFF;
  size_t used = zelk::hdr::kUserRecords;
  for (size_t r = 0; r < count; ++r) {
    const size_t record = zelk::hdr::kUserRecords + 16 * r;
    if (image[record + zelk::symrec::kNameLength] != 0) used = record + 16;
  }
  const size_t firstObject = zelk::hdr::kUserRecords + 16 * count + 4;
  Regions r;
  const std::array<std::pair<size_t, size_t>, 8> ranges = {{
      {0, image.size()},
      {0, zelk::hdr::kFixedRecords},
      {zelk::hdr::kFixedRecords, zelk::hdr::kUserRecords},
      {zelk::hdr::kUserRecords, used},
      {firstObject - 4, heapTop},
      {firstObject - 4, heapTop},
      {firstObject - 4, heapTop},
      {heapTop, image.size()},
  }};
  for (size_t i = 0; i < ranges.size(); ++i) {
    r.from[i] = ranges[i].first;
    r.to[i] = ranges[i].second;
  }
  return r;
}

// One image with its holes, one after a compacting run (heap checking).
const MadeImages& Images() {
  static const MadeImages made = [] {
    MadeImages m;
    // One with its holes, one after a compacting run (heap checking), and
    // one each from a larger and a smaller workspace, whose suspended
    // levels the loader leaves.
    const std::pair<size_t, bool> makers[] = {
        {kBlockBytes, false}, {kBlockBytes, true}, {2 * kBlockBytes, false}, {kBlockBytes / 2, false}};
    for (const auto& [blockBytes, heapCheck] : makers) {
      zelk::test::LineTask task(blockBytes, heapCheck);
      task.Run(kMakingLines);
      m.images.push_back(zelk::test::SavedImage(task.ws()));
      m.regions.push_back(RegionsOf(m.images.back()));
      if (!zelk::CheckWorkspaceImage(m.images.back(), task.ws().vocabulary()).passed())
        std::abort();
    }
    return m;
  }();
  return made;
}

void Edit(std::vector<uint8_t>& image, const Regions& regions, const uint8_t* edit) {
  const size_t from = regions.from[edit[0] >> 5];
  const size_t to = regions.to[edit[0] >> 5];
  if (to <= from) return;
  const size_t offset = from + (size_t(edit[1]) | size_t(edit[2]) << 8 | size_t(edit[3]) << 16) %
                                   (to - from);
  const uint32_t value = Load32(edit + 4);
  uint8_t* at = image.data() + offset;
  const size_t room = image.size() - offset;
  switch (edit[0] & 7) {
    case 0: *at = uint8_t(value); return;
    case 1: if (room >= 2) std::memcpy(at, &value, 2); return;
    case 2: if (room >= 4) std::memcpy(at, &value, 4); return;
    case 3:
      if (room >= 4) {
        const uint32_t sum = Load32(at) + uint32_t(int32_t(int8_t(value)));
        std::memcpy(at, &sum, 4);
      }
      return;
    case 4: *at ^= uint8_t(1u << (value & 7)); return;
    case 5: {
      // Another word of the image: often an offset that names something.
      const size_t source = value % image.size();
      if (room >= 4 && source + 4 <= image.size()) std::memmove(at, image.data() + source, 4);
      return;
    }
    default:
      if (room >= 4) {
        const uint32_t small = value & 0xFF;
        std::memcpy(at, &small, 4);
      }
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MadeImages& made = Images();
  if (size < 1) return 0;
  const size_t chosen = data[0] % made.images.size();
  std::vector<uint8_t> image = made.images[chosen];
  for (size_t at = 1; at + 8 <= size; at += 8) Edit(image, made.regions[chosen], data + at);

  zelk::test::LineTask task(kBlockBytes, true);
  zelk::Workspace& ws = task.ws();
  zelk::LoadedImage loaded;
  loaded.memory = std::make_unique<zelk::Workspace>(ws.blockBytes(), ws.vocabulary());
  zelk::Workspace& fresh = *loaded.memory;
  if (image.size() > fresh.size()) return 0;
  std::memcpy(fresh.at(zelk::host::kStart, zelk::host::kBlockBytes),
              ws.at(zelk::host::kStart, zelk::host::kBlockBytes), size_t(zelk::host::kBlockBytes));
  std::memcpy(fresh.at(0, int64_t(image.size())), image.data(), image.size());
  if (zelk::PrepareLoadedImage(fresh, uint32_t(image.size()), ws, 0,
                               loaded.stateIndicatorCleared) != nullptr)
    return 0;
  zelk::AdoptLoadedImage(ws, loaded);
  if (!zelk::VerifyHeap(task.ws()).empty()) std::abort();
  if (!zelk::CheckWorkspaceIntegrity(task.ws()).passed()) std::abort();
  task.Run(kRunningLines);
  if (task.Cleared()) std::abort();
  if (!zelk::CheckWorkspaceIntegrity(task.ws()).passed()) std::abort();
  return 0;
}
