// The heap: allocation, release, compaction with owner re-aiming, the room
// margins and WS FULL, and the verifier.
#include "interpreter/engine/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/stack.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::MakeClearWorkspace;
using test::RaisedCode;

uint32_t ObjectOfTop(const Workspace& ws) {
  return ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue);
}

TEST(HeapAllocation, DataBytesByType) {
  struct Row {
    uint8_t type;
    uint64_t count;
    uint64_t bytes;
  };
  const Row rows[] = {
      {etype::kBoolean, 0, 0},    {etype::kBoolean, 1, 4},   {etype::kBoolean, 32, 4},
      {etype::kBoolean, 33, 8},   {etype::kInteger, 3, 12},  {etype::kFloat, 3, 24},
      {etype::kCharacter, 5, 5},  {etype::kCell16, 2, 32},   {etype::kNested, 2, 8},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ElementDataBytes(r.type, r.count), r.bytes) << int(r.type) << " x " << r.count;
}

TEST(HeapAllocation, ArrayIsOwnedByNewStackEntryAndDescribed) {
  auto ws = MakeClearWorkspace();
  const uint32_t sp = ws->u32(hdr::kStackPointer);
  const uint32_t shape = AllocateArray(*ws, 5, 4, etype::kCharacter);
  const uint32_t object = shape - obj::kShape;
  EXPECT_EQ(object, 17692u);
  EXPECT_EQ(ws->u32(hdr::kStackPointer), sp - 6);
  EXPECT_EQ(ws->u8(sp - 6), entry::kOwns | 1);
  EXPECT_EQ(ObjectOfTop(*ws), object);
  EXPECT_EQ(ws->u32(object + obj::kBackPointer), sp - 6);
  EXPECT_EQ(ws->u8(object + obj::kTag), obj::kOwnerStack);
  EXPECT_EQ(ws->u32(object + obj::kSize), 24u);  // 12 + 4 + 5 rounded up
  EXPECT_EQ(ws->u32(hdr::kHeapTop), object + 24 + 4);
  EXPECT_EQ(ws->u8(object + obj::kType), etype::kCharacter);
  EXPECT_EQ(ws->u16(object + obj::kRankBytes), 4);
  EXPECT_EQ(ws->u32(hdr::kResultDescriptor + desc::kCursor), 16u);
  EXPECT_EQ(ws->u32(hdr::kResultDescriptor + desc::kCount), 5u);
  EXPECT_EQ(ws->u32(hdr::kResultDescriptor + desc::kStride), 1u);
  EXPECT_EQ(ws->u32(hdr::kResultDescriptor + desc::kHolderPointer), sp - 6 + entry::kValue);
  EXPECT_EQ(ws->u32(hdr::kLastAllocCount), 5u);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(HeapAllocation, BadCountsAndTypes) {
  auto ws = MakeClearWorkspace();
  EXPECT_EQ(RaisedCode(*ws, [&] { AllocateArray(*ws, -1, 4, etype::kInteger); }), errc::kWsFull);
  EXPECT_EQ(RaisedCode(*ws, [&] { AllocateArray(*ws, 3, 4, 6); }), errc::kNonce);
  EXPECT_EQ(RaisedCode(*ws, [&] { AllocateArray(*ws, 3, 4, 21); }), errc::kNonce);
  EXPECT_EQ(RaisedCode(*ws, [&] { AllocateArray(*ws, 0x20000000, 4, etype::kInteger); }),
            errc::kWsFull);
  EXPECT_EQ(RaisedCode(*ws, [&] { AllocateArray(*ws, 0x10000000, 4, etype::kFloat); }),
            errc::kWsFull);
  // Fits the count limit but not the workspace.
  EXPECT_EQ(RaisedCode(*ws, [&] { AllocateArray(*ws, 0x1000000, 4, etype::kInteger); }),
            errc::kWsFull);
}

TEST(HeapRelease, TopObjectMovesHeapTopBackOthersBecomeHoles) {
  auto ws = MakeClearWorkspace();
  const uint32_t a = AllocateRawObject(*ws, 16);
  ws->setU32(hdr::kResultRegister + entry::kValue, a);
  const uint32_t b = AllocateArray(*ws, 4, 4, etype::kInteger) - obj::kShape;
  const uint32_t c = AllocateArray(*ws, 4, 4, etype::kInteger) - obj::kShape;
  const uint32_t top = ws->u32(hdr::kHeapTop);

  ReleaseObject(*ws, c);
  EXPECT_EQ(ws->u32(hdr::kHeapTop), c);
  EXPECT_EQ(ws->i32(hdr::kHoleBytes), 0);
  EXPECT_NE(top, c);

  ReleaseObject(*ws, b);  // now at the top again
  EXPECT_EQ(ws->u32(hdr::kHeapTop), b);

  const uint32_t d = AllocateArray(*ws, 1, 0, etype::kInteger) - obj::kShape;
  ReleaseObject(*ws, a);
  EXPECT_EQ(ws->u32(hdr::kLowestHole), a);
  EXPECT_EQ(ws->i32(hdr::kHoleBytes), int32_t(ws->u32(a + obj::kSize) + 4));
  EXPECT_EQ(ws->u32(hdr::kHeapTop), d + ws->u32(d + obj::kSize) + 4);
  // The owner slot of a no longer holds it, so only the heap walk is checked here.
  ws->setU32(hdr::kResultRegister + entry::kValue, 0);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(HeapRelease, TwiceIsSystemError) {
  auto ws = MakeClearWorkspace();
  AllocateArray(*ws, 2, 4, etype::kInteger);
  AllocateArray(*ws, 2, 4, etype::kInteger);
  const uint32_t first = 17692;
  ReleaseObject(*ws, first);
  EXPECT_EQ(RaisedCode(*ws, [&] { ReleaseObject(*ws, first); }), -1);
}

TEST(HeapRelease, LowestHoleOnlyMovesDown) {
  auto ws = MakeClearWorkspace();
  uint32_t objects[4];
  for (uint32_t& o : objects) o = AllocateArray(*ws, 1, 0, etype::kInteger) - obj::kShape;
  ReleaseObject(*ws, objects[2]);
  EXPECT_EQ(ws->u32(hdr::kLowestHole), objects[2]);
  ReleaseObject(*ws, objects[0]);
  EXPECT_EQ(ws->u32(hdr::kLowestHole), objects[0]);
  ReleaseObject(*ws, objects[1]);
  EXPECT_EQ(ws->u32(hdr::kLowestHole), objects[0]);
}

// Releasing the top object drops the top past the holes below it when they
// fill everything down to the lowest of them; a live object anywhere between
// keeps them all (the top object is only known to follow a hole by the count).
TEST(HeapRelease, TheTopDropsPastTheHolesThatReachIt) {
  struct Row {
    std::vector<int> releasedFirst;  // of the four objects, before the top one
    int newTop;                      // the object where the top ends, 3 for the top one
    bool holesLeft;
  };
  const Row rows[] = {{{}, 3, false},     {{2}, 2, false},    {{1, 2}, 1, false},
                      {{2, 1}, 1, false}, {{0, 2}, 3, true},  {{0, 1, 2}, 0, false},
                      {{1}, 3, true},     {{0}, 3, true}};
  for (const Row& r : rows) {
    auto ws = MakeClearWorkspace();
    uint32_t objects[4];
    uint32_t entries[4];
    for (int i = 0; i < 4; ++i) {
      objects[i] = AllocateArray(*ws, 3 + i, 4, etype::kInteger) - obj::kShape;
      ws->setU32(objects[i] + obj::kShape, uint32_t(3 + i));
      entries[i] = ws->u32(hdr::kStackPointer);
    }
    for (int i : r.releasedFirst) {
      ReleaseObject(*ws, objects[i]);
      WriteStackEntry(*ws, entries[i], StackEntry{});
    }
    ReleaseObject(*ws, objects[3]);
    WriteStackEntry(*ws, entries[3], StackEntry{});
    const std::string name = "row releasing " + std::to_string(r.releasedFirst.size()) +
                             " first, top at " + std::to_string(r.newTop);
    EXPECT_EQ(ws->u32(hdr::kHeapTop), objects[r.newTop]) << name;
    EXPECT_EQ(ws->i32(hdr::kHoleBytes) != 0, r.holesLeft) << name;
    if (!r.holesLeft) {
      EXPECT_EQ(ws->u32(hdr::kLowestHole), 0u) << name;
    }
    EXPECT_EQ(VerifyHeap(*ws), "") << name;
    // The next object lands where the top is.
    EXPECT_EQ(AllocateArray(*ws, 1, 0, etype::kInteger) - obj::kShape, objects[r.newTop]) << name;
    EXPECT_EQ(VerifyHeap(*ws), "") << name;
  }
}

// A one-element array made by the short ways (a new object, or an object of
// the same size the stack already owns) is byte for byte the one AllocateArray
// makes, with the same stack entry and result descriptor.
TEST(HeapAllocation, SingleNumbersAreTheArraysAllocateArrayMakes) {
  struct Made {
    uint32_t backPointer = 0;
    std::vector<uint8_t> object;      // from the tag to the end
    std::vector<uint8_t> descriptor;  // the holder pointer as an offset from the entry
    StackEntry entry;
    uint32_t entryOffset = 0;
    uint32_t lastCount = 0;
  };
  auto capture = [](Workspace& ws, uint32_t data, uint32_t rank) {
    Made m;
    const uint32_t object = data - 4 * rank - obj::kShape;
    m.backPointer = ws.u32(object + obj::kBackPointer);
    const uint32_t size = ws.u32(object + obj::kSize);
    const uint8_t* o = ws.at(object, size);
    m.object.assign(o, o + size);
    m.entryOffset = ws.u32(hdr::kStackPointer);
    m.entry = ReadStackEntry(ws, m.entryOffset);
    const uint32_t holder = ws.u32(hdr::kResultDescriptor + desc::kHolderPointer);
    ws.setU32(hdr::kResultDescriptor + desc::kHolderPointer, holder - m.entryOffset);
    const uint8_t* d = ws.at(hdr::kResultDescriptor, desc::kBytes);
    m.descriptor.assign(d, d + desc::kBytes);
    ws.setU32(hdr::kResultDescriptor + desc::kHolderPointer, holder);
    m.lastCount = ws.u32(hdr::kLastAllocCount);
    return m;
  };
  // Stale descriptor fields show as differences.
  auto fill = [](Workspace& ws) {
    uint8_t* d = ws.at(hdr::kResultDescriptor, desc::kBytes);
    std::fill(d, d + desc::kBytes, uint8_t(0xA5));
    ws.setU32(hdr::kLastAllocCount, 77);
  };
  for (const uint8_t type : {etype::kBoolean, etype::kInteger, etype::kFloat}) {
    for (const uint32_t rank : {0u, 1u, 3u}) {
      const std::string name = "type " + std::to_string(type) + " rank " + std::to_string(rank);
      auto general = MakeClearWorkspace();
      fill(*general);
      const uint32_t shape = AllocateArray(*general, 1, 4 * rank, type);
      for (uint32_t i = 0; i < rank; ++i) general->setU32(shape + 4 * i, 1);
      const Made expected = capture(*general, shape + 4 * rank, rank);
      EXPECT_EQ(expected.backPointer, expected.entryOffset) << name;

      auto fresh = MakeClearWorkspace();
      fill(*fresh);
      const Made made = capture(*fresh, AllocateSingleNumber(*fresh, rank, type), rank);
      EXPECT_EQ(made.backPointer, expected.backPointer) << name;
      EXPECT_EQ(made.object, expected.object) << name;
      EXPECT_EQ(made.descriptor, expected.descriptor) << name;
      EXPECT_EQ(made.entry.tag, expected.entry.tag) << name;
      EXPECT_EQ(made.entry.value, expected.entry.value) << name;
      EXPECT_EQ(made.lastCount, expected.lastCount) << name;

      // Taken over from a character vector of the same size, an open strand,
      // that the entry below owns.
      auto taken = MakeClearWorkspace();
      const uint32_t n = 4 * (rank + (type == etype::kFloat ? 1 : 0));
      const uint32_t other = AllocateArray(*taken, n, 4, etype::kCharacter);
      taken->setU32(other, n);
      std::fill(taken->at(other + 4, n + 1), taken->at(other + 4, n + 1) + n, uint8_t(0xEE));
      taken->orU8(other - obj::kShape + obj::kTag, obj::kOpenStrand);
      const uint32_t holder = taken->u32(hdr::kStackPointer) + entry::kValue;
      fill(*taken);
      const uint32_t data = TakeAsSingleNumber(*taken, holder, rank, type);
      ASSERT_NE(data, 0u) << name;
      // The element is the caller's to write.
      if (type == etype::kFloat)
        taken->setF64(data, general->f64(shape + 4 * rank));
      else
        taken->setU32(data, general->u32(shape + 4 * rank));
      const Made got = capture(*taken, data, rank);
      EXPECT_EQ(taken->u32(holder), 0u) << name;
      EXPECT_EQ(got.entry.value, other - obj::kShape) << name;
      EXPECT_EQ(got.backPointer, got.entryOffset) << name;
      EXPECT_EQ(got.object, expected.object) << name;
      EXPECT_EQ(got.descriptor, expected.descriptor) << name;
      EXPECT_EQ(got.entry.tag, expected.entry.tag) << name;
      EXPECT_EQ(got.lastCount, expected.lastCount) << name;
      WriteStackEntry(*taken, holder - entry::kValue, StackEntry{});
      EXPECT_EQ(VerifyHeap(*taken), "") << name;
    }
  }
  // An object of another size is left as it is.
  auto ws = MakeClearWorkspace();
  AllocateArray(*ws, 1, 0, etype::kInteger);
  const uint32_t holder = ws->u32(hdr::kStackPointer) + entry::kValue;
  const uint32_t object = ws->u32(holder);
  EXPECT_EQ(TakeAsSingleNumber(*ws, holder, 0, etype::kFloat), 0u);
  EXPECT_EQ(TakeAsSingleNumber(*ws, holder, 1, etype::kInteger), 0u);
  EXPECT_EQ(ws->u32(holder), object);
}

// Fills the stack entries' objects with a pattern of their own so that a move
// that loses bytes or misplaces an object shows.
TEST(HeapCompaction, ForceClosesEveryHoleAndReaimsOwners) {
  auto ws = MakeClearWorkspace();
  std::vector<uint32_t> entries;
  for (int i = 0; i < 10; ++i) {
    const uint32_t shape = AllocateArray(*ws, 3, 4, etype::kInteger);
    ws->setU32(shape, 3);
    for (int k = 0; k < 3; ++k) ws->setI32(shape + 4 + 4 * k, i * 100 + k);
    entries.push_back(ws->u32(hdr::kStackPointer));
  }
  // Free every other object; their entries no longer own anything.
  for (int i = 0; i < 10; i += 2) {
    const uint32_t e = entries[i];
    ReleaseObject(*ws, ws->u32(e + entry::kValue));
    WriteStackEntry(*ws, e, StackEntry{});
  }
  const uint32_t before = ws->u32(hdr::kHeapTop);
  CompactWorkspace(*ws);  // the holes stay below the threshold
  EXPECT_EQ(ws->u32(hdr::kHeapTop), before);
  EXPECT_NE(ws->i32(hdr::kHoleBytes), 0);

  ForceCompaction(*ws);
  EXPECT_EQ(ws->i32(hdr::kHoleBytes), 0);
  EXPECT_EQ(ws->u32(hdr::kLowestHole), 0u);
  EXPECT_EQ(ws->u32(hdr::kHeapTop), 17692u + 5 * 32);
  for (int i = 1; i < 10; i += 2) {
    const uint32_t object = ws->u32(entries[i] + entry::kValue);
    EXPECT_EQ(ws->u32(object + obj::kBackPointer), entries[i]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(ws->i32(object + 16 + 4 * k), i * 100 + k);
  }
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(HeapCompaction, DependentObjectFollowsItsFunction) {
  auto ws = MakeClearWorkspace();
  // A hole first, then a function object owned by header word 336 whose
  // word 8 names a dependent object owned by it.
  const uint32_t gap = AllocateArray(*ws, 4, 4, etype::kInteger) - obj::kShape;
  const uint32_t function = AllocateRawObject(*ws, 16);
  SetOwner(*ws, function, obj::kOwnerHeader, uint32_t(hdr::kCurrentLine));
  const uint32_t dependent = AllocateRawObject(*ws, 8);
  SetOwner(*ws, dependent, obj::kOwnerObject, function);
  ws->orU8(function + obj::kFlags, obj::kHoldsNames);
  // No name tokens: the function's line list is empty.
  ReleaseObject(*ws, gap);
  WriteStackEntry(*ws, ws->u32(hdr::kStackPointer), StackEntry{});
  EXPECT_EQ(VerifyHeap(*ws), "");

  ForceCompaction(*ws);
  const uint32_t movedFunction = ws->u32(hdr::kCurrentLine);
  const uint32_t movedDependent = ws->u32(movedFunction + obj::kDependent);
  EXPECT_EQ(movedFunction, 17692u);
  EXPECT_EQ(ws->u32(movedDependent + obj::kBackPointer), movedFunction);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(HeapCompaction, BrokenOwnerSlotIsSystemError) {
  auto ws = MakeClearWorkspace();
  const uint32_t a = AllocateArray(*ws, 1, 0, etype::kInteger) - obj::kShape;
  AllocateArray(*ws, 1, 0, etype::kInteger);
  AllocateArray(*ws, 1, 0, etype::kInteger);
  ReleaseObject(*ws, a);
  ws->setU32(ws->u32(hdr::kStackPointer) + entry::kValue, 12345);
  EXPECT_NE(VerifyHeap(*ws), "");
  EXPECT_EQ(RaisedCode(*ws, [&] { ForceCompaction(*ws); }), -1);
}

// An allocation succeeds without compaction only when the stack pointer lies
// more than size + 100 bytes above the heap top.
TEST(HeapMargins, AllocationAtTheEdge) {
  // A raw object of n bytes has size n + 8; it fits only when the stack
  // pointer lies more than size + 100 bytes above the heap top.  With no
  // holes, a gap of exactly size + 100 is WS FULL.
  auto ws = MakeClearWorkspace();
  const uint32_t gap = ws->u32(hdr::kStackPointer) - ws->u32(hdr::kHeapTop);
  EXPECT_EQ(RaisedCode(*ws, [&] { AllocateRawObject(*ws, gap - 108); }), errc::kWsFull);
  // The error's message object lies at the heap top: give it back.
  ReleaseErrorMessage(*ws);
  EXPECT_EQ(RaisedCode(*ws, [&] { AllocateRawObject(*ws, gap - 112); }), 0);
  EXPECT_EQ(ws->u32(hdr::kStackPointer) - ws->u32(hdr::kHeapTop), 100u);
}

TEST(HeapMargins, CompactsWhenShortOfRoomThenFails) {
  auto ws = MakeClearWorkspace();
  // Fill the heap with 1 KB objects, free all but the last: the next large
  // allocation fits only after compaction.
  std::vector<uint32_t> objects;
  while (true) {
    const uint32_t room = ws->u32(hdr::kStackPointer) - ws->u32(hdr::kHeapTop);
    if (room < 4000) break;
    objects.push_back(AllocateArray(*ws, 256, 4, etype::kInteger) - obj::kShape);
  }
  const uint32_t sp = ws->u32(hdr::kStackPointer);
  for (size_t i = 0; i + 1 < objects.size(); ++i) {
    ReleaseObject(*ws, objects[i]);
  }
  // Entries keep stale values: clear them so the verifier's owner checks hold.
  for (uint32_t e = sp; e + 6 < ws->u32(hdr::kWorkspaceSize) - 4; e += 6)
    WriteStackEntry(*ws, e, StackEntry{});
  WriteStackEntry(*ws, sp, StackEntry{0x81, 0, objects.back()});
  EXPECT_EQ(RaisedCode(*ws, [&] { AllocateArray(*ws, 20000, 4, etype::kInteger); }), 0);
  EXPECT_EQ(ws->i32(hdr::kHoleBytes), 0);
  EXPECT_EQ(RaisedCode(*ws, [&] { AllocateArray(*ws, 200000, 4, etype::kInteger); }),
            errc::kWsFull);
}

// Holes that make up half the heap above the lowest of them are closed before
// the heap top moves on, so a loop that makes and drops objects stays on the
// same pages; holes below a large live object are left for when room runs
// short, as closing them would move more than it frees.
TEST(HeapCompaction, HolesCrowdingTheTopAreClosedEarly) {
  struct Row {
    int64_t liveElementsAboveHole;  // an integer vector between the hole and the top
    bool closed;
  };
  for (const Row r : {Row{0, true}, Row{8, true}, Row{40000, false}}) {
    auto ws = MakeClearWorkspace();
    const uint32_t hole = AllocateArray(*ws, 10000, 4, etype::kInteger) - obj::kShape;
    const uint32_t holeEntry = ws->u32(hdr::kStackPointer);
    const uint32_t live = AllocateArray(*ws, r.liveElementsAboveHole, 4, etype::kInteger);
    ws->setU32(live, uint32_t(r.liveElementsAboveHole));
    ReleaseObject(*ws, hole);
    WriteStackEntry(*ws, holeEntry, StackEntry{});
    const uint32_t next = AllocateArray(*ws, 1, 0, etype::kInteger) - obj::kShape;
    EXPECT_EQ(ws->i32(hdr::kHoleBytes) == 0, r.closed) << r.liveElementsAboveHole;
    EXPECT_EQ(next < live, r.closed) << r.liveElementsAboveHole;
    EXPECT_EQ(VerifyHeap(*ws), "");
  }
}

TEST(HeapCheckMode, EveryAllocationCompacts) {
  auto ws = MakeClearWorkspace();
  ws->heapCheck = true;
  const uint32_t a = AllocateArray(*ws, 1, 0, etype::kInteger) - obj::kShape;
  const uint32_t entryA = ws->u32(hdr::kStackPointer);
  AllocateArray(*ws, 1, 0, etype::kInteger);
  ReleaseObject(*ws, a);
  WriteStackEntry(*ws, entryA, StackEntry{});
  AllocateArray(*ws, 1, 0, etype::kInteger);
  EXPECT_EQ(ws->i32(hdr::kHoleBytes), 0);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(HeapScratch, ReclaimJoinsNameObjectsToTheHeap) {
  auto ws = MakeClearWorkspace();
  // Two name objects made downward from the stack pointer, owned by records.
  const uint32_t sp = ws->u32(hdr::kStackPointer);
  uint32_t names = sp;
  const uint32_t records[2] = {1272, 1288};
  for (uint32_t record : records) {
    names -= 12 + 4;
    const uint32_t object = names + 4;
    ws->setU32(names, record);  // back pointer
    ws->setU32(object, 0);
    ws->setU32(object + obj::kSize, 12);
    ws->setU32(record, object);
    ws->setU8(record + 9, 4);
  }
  ws->setU32(hdr::kNameAllocation, names);
  ReclaimScratchArea(*ws);
  EXPECT_EQ(ws->u32(hdr::kHeapTop), 17692u + 2 * 16);
  EXPECT_EQ(ws->u32(1272), 17692u + 16);  // made first, so it lies higher
  EXPECT_EQ(ws->u32(1288), 17692u);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(HeapShapes, ElementCountAndTrailingProduct) {
  auto ws = MakeClearWorkspace();
  const uint32_t shape = AllocateArray(*ws, 24, 12, etype::kInteger);
  ws->setU32(shape, 2);
  ws->setU32(shape + 4, 3);
  ws->setU32(shape + 8, 4);
  const uint32_t object = shape - obj::kShape;
  EXPECT_EQ(ArrayRank(*ws, object), 3u);
  EXPECT_EQ(ElementCount(*ws, object), 24u);
  EXPECT_EQ(TrailingAxesProduct(*ws, object, 0), 12u);
  EXPECT_EQ(TrailingAxesProduct(*ws, object, 2), 1u);
  EXPECT_EQ(ElementSizeShift(etype::kFloat), 3);
  EXPECT_EQ(ElementSizeShift(etype::kBoolean), -1);
}

}  // namespace
}  // namespace zelk
