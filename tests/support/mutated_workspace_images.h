// Images of workspaces made by typed lines (values, a suspended function
// with locals, holes; one of varied content: groups, a locked function,
// levels waiting inside executes; and one with shared variables and levels
// waiting inside ⎕EA), some in workspaces of other sizes, one
// in the old layout, one in the other byte order, and edits of eight
// bytes that mutate them: the input of the fuzz targets that read saved
// workspaces (LOAD and COPY).
//
// An edit is an operation (its top three bits choose the region it hits), a
// 24-bit offset into the region and a 32-bit value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/engine/header.h"
#include "interpreter/commands/workspace_old_layout.h"
#include "interpreter/engine/workspace_check.h"
#include "support/foreign_workspace_images.h"
#include "support/workspace_images.h"

namespace zelk::test {

constexpr size_t kMutatedImageBlockBytes = 256 * 1024;

inline const std::vector<std::string> kMakingLines = {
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

// A workspace of more varied content: system variables set, nested and
// empty arrays, groups, a locked function, a labelled loop, an operator,
// stop and trace settings, and four levels waiting: a function that called
// a locked one, a loop stopped inside an execute, an execute that failed
// inside a function whose local shadows a grouped global, and a pendent
// function whose name a younger level localised.
inline const std::vector<std::string> kVariedLines = {
    "⎕IO←0", "⎕PP←5", "⎕PW←60", "⎕CT←1E¯10", "⎕RL←12345", "⎕HT←3 1 2", "⎕LX←'⍳3'",
    "A←⍳10",
    "B←'xy'",
    "N←1 (2 'ab' (3 3⍴⍳9)) ('c' (⊂⍬))",
    "M←2 3⍴(1 2)(3 4)'abc' 5 (⊂'z') ⍬",
    "E←0 3⍴0",
    "S←⊂⊂⊂5",
    "BIG←500⍴1.5 ¯2",
    "CH←3 4⍴'abcdefghijkl'",
    "∇Z←HIDDEN X", "Z←X÷0", "⍫",
    "∇Z←USES X;T", "T←X", "Z←HIDDEN X", "∇",
    "∇Z←LOOP N;I", "I←0", "L1:I←I+1", "→(I<N)/L1", "Z←I", "∇",
    "∇R←(F OP) Y", "R←F Y", "∇",
    "∇Z←G2 X;A", "A←X", "Z←⍎'A÷0'", "∇",
    "∇Z←P X", "Z←Q X", "∇",
    "∇Z←Q X;P", "P←3", "Z←X÷0", "∇",
    ")GROUP GRP A B USES",
    ")GROUP OTHER N M OP",
    "2 ⎕STOP 'LOOP'",
    "1 ⎕TRACE 'USES'",
    "-OP 4",
    "USES 1",
    "⍎'LOOP 5'",
    "G2 3",
    "P 1",
};

// A workspace with shares and locked stops: variables offered to
// processors (one with a value, one local to a waiting function, one after
// a failed assignment, one retracted), access control asked for, a locked
// function whose stop and trace settings stay with it, and levels waiting
// in a failed alternate of ⎕EA and at a stop inside one, whose function
// localises a shared global's name.
inline const std::vector<std::string> kSharingLines = {
    "V←1 2 3", "5 ⎕SVO 'V'",
    "3 ⎕SVO 'W'", "W←'set'",
    "100 ⎕SVO 'X'", "X←'abc'",
    "5 6 ⎕SVO 2 1⍴'PQ'", "(1 4⍴1 0 1 0) ⎕SVC 'P'",
    "R←⍳4", "7 ⎕SVO 'R'", "⎕SVR 'R'",
    "∇Z←K X", "Z←X+1", "∇", "1 ⎕STOP 'K'", "1 ⎕TRACE 'K'", "∇K", "⍫",
    "∇Z←J X", "Z←X×2", "∇", "1 ⎕STOP 'J'",
    "∇Z←SH Y;S", "S←Y", "7 ⎕SVO 'S'", "Z←S÷0", "∇",
    "∇Z←EA X;V", "V←X", "Z←'J X' ⎕EA 'X÷0'", "∇",
    "∇Z←EF X", "Z←'X÷0' ⎕EA 'K X÷0'", "∇",
    "SH 4",
    "EA 6",
    "EF 2",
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

inline uint32_t ImageWord32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Anywhere, the header, the fixed records, the records in use, the heap (four
// times as likely) and the stack.
inline Regions RegionsOf(const std::vector<uint8_t>& image) {
  const size_t heapTop = ImageWord32(image.data() + hdr::kHeapTop);
  const size_t count = ImageWord32(image.data() + hdr::kUserRecordCount) & 0xFFFF;
  size_t used = hdr::kUserRecords;
  for (size_t r = 0; r < count; ++r) {
    const size_t record = hdr::kUserRecords + 16 * r;
    if (image[record + symrec::kNameLength] != 0) used = record + 16;
  }
  const size_t firstObject = hdr::kUserRecords + 16 * count + 4;
  Regions r;
  const std::array<std::pair<size_t, size_t>, 8> ranges = {{
      {0, image.size()},
      {0, hdr::kFixedRecords},
      {hdr::kFixedRecords, hdr::kUserRecords},
      {hdr::kUserRecords, used},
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

// The regions of an old-layout image: anywhere, the header, the fixed
// records, the user records, the heap (four times as likely) and the
// stack's bottom word.
inline Regions OldLayoutRegionsOf(const std::vector<uint8_t>& image) {
  const size_t users = size_t(image[hdr::kUserRecordCount]) << 8 | image[hdr::kUserRecordCount + 1];
  const size_t userRecords = oldlayout::kRecords + oldlayout::kRecordBytes * symrec::kFixedRecordCount;
  const size_t heap = userRecords + oldlayout::kRecordBytes * users;
  const size_t end = image.size();
  const std::array<std::pair<size_t, size_t>, 8> ranges = {{
      {0, end}, {0, oldlayout::kRecords}, {oldlayout::kRecords, userRecords}, {userRecords, heap},
      {heap, end - 4}, {heap, end - 4}, {heap, end - 4}, {end - 4, end},
  }};
  Regions r;
  for (size_t i = 0; i < ranges.size(); ++i) {
    r.from[i] = ranges[i].first;
    r.to[i] = ranges[i].second;
  }
  return r;
}

inline const MadeImages& Images() {
  static const MadeImages made = [] {
    MadeImages m;
    // One with its holes, one after a compacting run (heap checking), and
    // one each from a larger and a smaller workspace, whose stacks the
    // loader moves, suspended levels and all.
    constexpr size_t kBytes = kMutatedImageBlockBytes;
    const std::pair<size_t, bool> makers[] = {
        {kBytes, false}, {kBytes, true}, {2 * kBytes, false}, {kBytes / 2, false}};
    const auto inEverySize = [&](const std::vector<std::string>& lines) {
      for (const auto& [blockBytes, heapCheck] : makers) {
        LineTask task(blockBytes, heapCheck);
        task.Run(lines);
        m.images.push_back(SavedImage(task.ws()));
        m.regions.push_back(RegionsOf(m.images.back()));
        if (!CheckWorkspaceImage(m.images.back(), task.ws().vocabulary()).passed())
          std::abort();
      }
    };
    inEverySize(kMakingLines);
    // One as an old version saved it: big-endian, in the old layout; and
    // one from a machine of the other byte order.  Both hold the values and
    // the functions, nothing suspended.
    {
      LineTask task(kBytes, false);
      task.Run(std::vector<std::string>(kMakingLines.begin(), kMakingLines.end() - 1));
      const std::vector<uint8_t> native = SavedImage(task.ws());
      m.images.push_back(InOldLayout(InOtherOrder(native)));
      m.regions.push_back(OldLayoutRegionsOf(m.images.back()));
      m.images.push_back(InOtherOrder(native));
      m.regions.push_back(RegionsOf(native));
    }
    // The varied workspace, in the same four sizes.
    inEverySize(kVariedLines);
    // The workspace with shares, in the same four sizes.
    inEverySize(kSharingLines);
    return m;
  }();
  return made;
}

inline void Edit(std::vector<uint8_t>& image, const Regions& regions, const uint8_t* edit) {
  const size_t from = regions.from[edit[0] >> 5];
  const size_t to = regions.to[edit[0] >> 5];
  if (to <= from) return;
  const size_t offset = from + (size_t(edit[1]) | size_t(edit[2]) << 8 | size_t(edit[3]) << 16) %
                                   (to - from);
  const uint32_t value = ImageWord32(edit + 4);
  uint8_t* at = image.data() + offset;
  const size_t room = image.size() - offset;
  switch (edit[0] & 7) {
    case 0: *at = uint8_t(value); return;
    case 1: if (room >= 2) std::memcpy(at, &value, 2); return;
    case 2: if (room >= 4) std::memcpy(at, &value, 4); return;
    case 3:
      if (room >= 4) {
        const uint32_t sum = ImageWord32(at) + uint32_t(int32_t(int8_t(value)));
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

// The image the input picks (its first byte, modulo the number of images),
// with its edits made.  Empty for no input.
inline std::vector<uint8_t> MutatedImage(const uint8_t* data, size_t size) {
  const MadeImages& made = Images();
  if (size < 1) return {};
  const size_t chosen = data[0] % made.images.size();
  std::vector<uint8_t> image = made.images[chosen];
  for (size_t at = 1; at + 8 <= size; at += 8) Edit(image, made.regions[chosen], data + at);
  return image;
}

}  // namespace zelk::test
