// The workspace file layer on images made by ZELK: an image in the other
// byte order loads with every value as it was, refusals of what cannot be
// converted, and faults injected into the file calls of a save and a load,
// after which the workspace and the old file are as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/commands/workspace_byte_order.h"
#include "interpreter/commands/workspace_image.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/system_variables.h"
#include "support/temporary_folder.h"
#include "support/workspace_file_tasks.h"
#include "support/workspace_images.h"

namespace zelk {
namespace {

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Writes a native array object (tag word first) in the other byte order,
// reading each length and offset before it is turned.
void ArrayToOtherOrder(uint8_t* object) {
  const uint32_t size = Load32(object + obj::kSize);
  const uint16_t shapeBytes = Load16(object + obj::kRankBytes);
  const uint8_t type = object[obj::kType];
  uint64_t count = 1;
  for (uint32_t i = 0; i < shapeBytes / 4u; ++i) count *= Load32(object + obj::kShape + 4 * i);
  uint8_t* data = object + 12 + shapeBytes;
  switch (type) {
    case etype::kCharacter:
      break;
    case etype::kFloat:
      for (uint64_t i = 0; i < count; ++i) std::reverse(data + 8 * i, data + 8 * i + 8);
      break;
    case etype::kNested:
      if (count == 0) {
        if (size - (12u + shapeBytes) >= 12) ArrayToOtherOrder(data);
      } else {
        uint32_t previous = 0;
        for (uint64_t i = 0; i < count; ++i) {
          const uint32_t item = Load32(data + 4 * i);
          if (item != previous) ArrayToOtherOrder(object + item);
          previous = item;
          SwapWord32(data + 4 * i);
        }
      }
      break;
    default:
      for (uint64_t i = 0; i < ElementDataBytes(type, count); i += 4) SwapWord32(data + i);
  }
  for (uint32_t i = 0; i < shapeBytes / 4u; ++i) SwapWord32(object + obj::kShape + 4 * i);
  SwapWord16(object + obj::kRankBytes);
  SwapWord32(object + obj::kSize);
}

// The image as a machine of the other byte order would have saved it: one
// holding variables alone.
std::vector<uint8_t> InOtherOrder(std::vector<uint8_t> image) {
  uint8_t* base = image.data();
  const uint32_t heapTop = Load32(base + hdr::kHeapTop);
  const uint32_t records = Load16(base + hdr::kUserRecordCount);
  const int64_t recordsEnd = hdr::kUserRecords + symrec::kRecordBytes * int64_t(records);
  std::vector<uint32_t> arrays;
  for (int64_t record = hdr::kFixedRecords; record < recordsEnd; record += symrec::kRecordBytes) {
    const uint8_t kind = base[record + symrec::kKind] & symrec::kKindMask;
    const uint32_t value = Load32(base + record + symrec::kValue);
    const bool array = (kind == symkind::kVariable && base[record + symrec::kNameLength] != 0) ||
                       record == sysvar::RecordOffset(0) || record == sysvar::RecordOffset(7);
    if (array && value != 0) arrays.push_back(value);
  }
  if (Load32(base + hdr::kErrorMessage) != 0) arrays.push_back(Load32(base + hdr::kErrorMessage));
  uint64_t at = uint64_t(recordsEnd) + 4;
  while (at < heapTop) {
    const uint32_t size = Load32(base + at + obj::kSize);
    SwapWord32(base + at + obj::kBackPointer);
    SwapWord16(base + at + obj::kLineWord);
    at += uint64_t(size) + 4;
  }
  // Every object's size word is turned: an array's with the array.
  std::vector<uint32_t> objects;
  for (at = uint64_t(recordsEnd) + 4; at < heapTop; at += Load32(base + at + obj::kSize) + 4ull)
    objects.push_back(uint32_t(at));
  for (uint32_t object : arrays) ArrayToOtherOrder(base + object);
  for (uint32_t object : objects)
    if (std::find(arrays.begin(), arrays.end(), object) == arrays.end())
      SwapWord32(base + object + obj::kSize);
  for (int64_t record = hdr::kFixedRecords; record < recordsEnd; record += symrec::kRecordBytes)
    SwapRecordWords(base, record);
  SwapWord32(base + heapTop);  // the stack's bottom word
  SwapHeaderWords(base);
  return image;
}

// Loads an image into `task` through the loader; the refusal, or "" once
// the image is in place.
std::string Load(test::LineTask& task, const std::vector<uint8_t>& image) {
  Workspace& ws = task.ws();
  LoadedImage loaded;
  loaded.memory = std::make_unique<Workspace>(ws.blockBytes(), ws.vocabulary());
  Workspace& fresh = *loaded.memory;
  std::memcpy(fresh.at(host::kStart, host::kBlockBytes), ws.at(host::kStart, host::kBlockBytes),
              size_t(host::kBlockBytes));
  std::memcpy(fresh.at(0, int64_t(image.size())), image.data(), image.size());
  if (const char* refusal = PrepareLoadedImage(fresh, uint32_t(image.size()), ws, 0,
                                               loaded.stateIndicatorCleared))
    return refusal;
  AdoptLoadedImage(ws, loaded);
  return "";
}

const std::vector<std::string> kValueLines = {
    "INTEGERS←¯5 0 7 2147483647 ¯2147483648",
    "FLOATS←0.1 ¯2.5E300 1E¯300 3.141592653589793",
    "CHARS←2 3⍴'abcdef'",
    "BOOLS←40⍴1 0 0 1 1",
    "NESTED←(1 2)(⊂'xy')(2 2⍴0.5 1 2 3)(0⍴⊂1 2)",
    "EMPTYNEST←0⍴⊂'ab'",
    "LONGER_NAME←⍳3",
    "⎕LX←'''latent'''",
    "⎕FC←'.,*0_¯'",
    "⎕IO←0",
    "⎕PP←17",
};
const std::vector<std::string> kShowLines = {
    "INTEGERS", "FLOATS", "CHARS", "BOOLS", "NESTED", "⍴EMPTYNEST", "↑EMPTYNEST", "LONGER_NAME",
    "⎕LX", "⎕FC", "⎕IO", "⎕PP", "⍳2",
};

TEST(WorkspaceByteOrder, AnImageOfTheOtherOrderLoadsWithEveryValue) {
  test::LineTask maker(1 << 20, false);
  maker.Run(kValueLines);
  const std::vector<uint8_t> native = test::SavedImage(maker.ws());
  const std::string expected = maker.Run(kShowLines);

  const std::vector<uint8_t> foreign = InOtherOrder(native);
  ASSERT_NE(foreign, native);
  for (const bool heapCheck : {false, true}) {
    test::LineTask loader(1 << 20, heapCheck);
    ASSERT_EQ(Load(loader, foreign), "");
    EXPECT_TRUE(VerifyHeap(loader.ws()).empty());
    EXPECT_EQ(loader.Run(kShowLines), expected);
  }
}

TEST(WorkspaceByteOrder, WhatCannotBeConvertedIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* refusal;
  };
  const Case cases[] = {
      {"a suspended function", {"∇R←F X", "R←X÷0", "∇", "F 1"},
       "cannot load ws saved under different byte order with \"si"},
      {"a defined function", {"∇R←F X", "R←X", "∇"}, "ws invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LineTask maker(1 << 20, false);
    maker.Run(c.lines);
    std::vector<uint8_t> image = test::SavedImage(maker.ws());
    // Only the header and the records are turned: enough to be recognised.
    for (int64_t record = hdr::kFixedRecords;
         record < hdr::kUserRecords + symrec::kRecordBytes * Load16(image.data() + hdr::kUserRecordCount);
         record += symrec::kRecordBytes)
      SwapRecordWords(image.data(), record);
    SwapHeaderWords(image.data());
    test::LineTask loader(1 << 20, false);
    loader.Run({"KEEP←42"});
    EXPECT_EQ(Load(loader, image), c.refusal);
    EXPECT_EQ(loader.Run({"KEEP"}), "      KEEP\n42\n      ");
  }
}

// --- faults injected into the file calls ----------------------------------------

using test::FaultyCalls;
using test::FileTask;

TEST(WorkspaceFileFaults, AFailedSaveLeavesTheOldFileAndTheWorkspace) {
  for (const char* kind : {"Write", "Sync", "Rename"}) {
    SCOPED_TRACE(kind);
    FaultyCalls calls(kind, 1000000);
    FileTask t(calls);
    t.task.Run({"A←⍳5", ")SAVE OLD", "A←'changed'"});
    const std::string old = t.Contents("OLD");
    ASSERT_FALSE(old.empty());
    calls = FaultyCalls(kind, 1);
    const std::string saved = t.task.Run({")SAVE", ")SAVE NEW", ")WSID", ")CONTINUE", ")WSID"});
    EXPECT_EQ(saved,
              "      )SAVE\nIO ERROR: Input/output error\n"
              "      )SAVE NEW\nIO ERROR: Input/output error\n"
              "      )WSID\nOLD\n"
              "      )CONTINUE\nIO ERROR: Input/output error\n"
              "      )WSID\nOLD\n      ");
    EXPECT_EQ(t.Contents("OLD"), old);
    EXPECT_FALSE(std::filesystem::exists(t.folder / "NEW"));
    EXPECT_FALSE(std::filesystem::exists(t.folder / "CONTINUE"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.folder.path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(t.task.Run({"A"}), "      A\nchanged\n      ");
  }
}

TEST(WorkspaceFileFaults, AFailedLoadLeavesTheWorkspace) {
  for (const char* kind : {"Read", "Stat"}) {
    SCOPED_TRACE(kind);
    FaultyCalls calls(kind, 1000000);
    FileTask t(calls);
    t.task.Run({"A←⍳5", ")SAVE OTHER", "A←'kept'", ")WSID MINE"});
    // The lock check reads the header first; the fault hits the load.
    calls = FaultyCalls(kind, kind == std::string("Read") ? 2 : 1);
    EXPECT_EQ(t.task.Run({")LOAD OTHER", "A", ")WSID"}),
              "      )LOAD OTHER\nIO ERROR: Input/output error\n"
              "      A\nkept\n      )WSID\nMINE\n      ");
    EXPECT_FALSE(t.task.Cleared());
  }
}

}  // namespace
}  // namespace zelk
