// The workspace file layer on images made by ZELK: an image in the other
// byte order loads with every value as it was, refusals of what cannot be
// converted, and faults injected into the file calls of a save and a load,
// after which the workspace and the old file are as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/exchange/host_text.h"
#include "interpreter/commands/workspace_byte_order.h"
#include "interpreter/commands/workspace_image.h"
#include "interpreter/commands/workspace_old_layout.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/line_markers.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/workspace_check.h"
#include "support/foreign_workspace_images.h"
#include "support/mutated_workspace_images.h"
#include "support/temporary_folder.h"
#include "support/workspace_file_tasks.h"
#include "support/workspace_images.h"

namespace zelk {
namespace {

uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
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
  if (const char* refusal = PrepareLoadedImage(fresh, uint32_t(image.size()), ws, 0))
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

  const std::vector<uint8_t> foreign = test::InOtherOrder(native);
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
      {"a derived function held by a name", {"SUM←+/"}, "ws invalid"},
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

// Functions and operators of every sort: constants of each kind, short and
// long names, locals, labels, comments, control structures, a locked one.
const std::vector<std::string> kDefinitionLines = {
    "∇R←A PLUS B;T;LONG_LOCAL",
    "T←A+B ⋄ LONG_LOCAL←1 0 1 1 0 0 1 0 1 1 0 1 0 0 0 1 1 1 0 1 0 1 1 0 1 0 0 1 1 1 0 0 1 1",
    "R←T+0.25×+/LONG_LOCAL ⍝ a comment",
    "∇",
    "∇R←CLASSIFY N;I",
    "R←''",
    ":For I :In ⍳N",
    ":If 0=2|I ⋄ R←R,'e' ⋄ :Else ⋄ R←R,\"o\" ⋄ :EndIf",
    ":EndFor",
    ":While 5>⍴R ⋄ R←R,'-' ⋄ :EndWhile",
    "→(N>3)/DONE",
    "R←R,'small'",
    "DONE:R←R,¯2147483648 2147483647 ¯1.5E300 2.5E¯300",
    "∇",
    "∇R←(F TWICE) X",
    "R←F F X",
    "∇",
    "∇R←SECRET X",
    "R←X×1000000",
    "⍫",
    "∇NILADIC",
    "⎕←'niladic ',⍕⎕IO",
    "∇",
    "TABLE←3 4⍴⍳12",
};
const std::vector<std::string> kDefinitionUses = {
    "2 PLUS 3",   "CLASSIFY 2", "CLASSIFY 6",  "-TWICE 4",     "(PLUS/)TWICE 1 2 3", "SECRET 7",
    "NILADIC",    "⎕CR 'PLUS'", "⎕CR 'CLASSIFY'", "⎕CR 'TWICE'", "⎕CR 'SECRET'",      "⎕CR 'NILADIC'",
    "⎕NC 'PLUS' 'TWICE' 'SECRET' 'TABLE'", "TABLE",
};

// The first user record of a symbol kind, and the value word of a record,
// in an image of the other order.
int64_t RecordOfKind(const std::vector<uint8_t>& image, uint8_t kind) {
  const int64_t end = hdr::kUserRecords + symrec::kRecordBytes *
                                              int64_t(__builtin_bswap16(Load16(image.data() + hdr::kUserRecordCount)));
  for (int64_t record = hdr::kUserRecords; record < end; record += symrec::kRecordBytes)
    if (image[record + symrec::kNameLength] != 0 && (image[record + symrec::kKind] & symrec::kKindMask) == kind)
      return record;
  return 0;
}
uint32_t ForeignWord(const std::vector<uint8_t>& image, int64_t at) {
  uint32_t w;
  std::memcpy(&w, image.data() + at, 4);
  return __builtin_bswap32(w);
}
void PutForeignWord(std::vector<uint8_t>& image, int64_t at, uint32_t w) {
  w = __builtin_bswap32(w);
  std::memcpy(image.data() + at, &w, 4);
}
void PutForeignHalf(std::vector<uint8_t>& image, int64_t at, uint16_t h) {
  image[size_t(at)] = uint8_t(h >> 8);
  image[size_t(at) + 1] = uint8_t(h);
}

// A workspace made by `lines`, saved, turned to the other byte order and
// loaded (with and without heap checking) answers `uses` as the original
// did, and its records and every object are byte for byte the ones first
// saved (the header's registers are the load's own).
void ExpectSameAfterOtherOrder(const std::vector<std::string>& lines,
                               const std::vector<std::string>& uses, const char* shown) {
  test::LineTask maker(1 << 20, false);
  ASSERT_EQ(maker.Run(lines).find("ERROR"), std::string::npos);
  const std::vector<uint8_t> native = test::SavedImage(maker.ws());
  const std::string expected = maker.Run(uses);
  ASSERT_NE(expected.find(shown), std::string::npos);

  const std::vector<uint8_t> foreign = test::InOtherOrder(native);
  for (const bool heapCheck : {false, true}) {
    test::LineTask loader(1 << 20, heapCheck);
    ASSERT_EQ(Load(loader, foreign), "");
    EXPECT_TRUE(VerifyHeap(loader.ws()).empty());
    EXPECT_EQ(loader.Run(uses), expected);
  }
  test::LineTask loader(1 << 20, false);
  ASSERT_EQ(Load(loader, foreign), "");
  const std::vector<uint8_t> again = test::SavedImage(loader.ws());
  EXPECT_TRUE(std::equal(again.begin() + hdr::kFixedRecords, again.end(),
                         native.begin() + hdr::kFixedRecords, native.end()));
}

TEST(WorkspaceByteOrder, DefinitionsOfTheOtherOrderRunAndListAsBefore) {
  ExpectSameAfterOtherOrder(kDefinitionLines, kDefinitionUses, "small");
}

// A group's member list comes back whole: its length word is turned, its
// names are characters.
TEST(WorkspaceByteOrder, GroupsOfTheOtherOrderKeepTheirMembers) {
  ExpectSameAfterOtherOrder({"A←1", "B←'xy'", "LONGER←⍳2", ")GROUP G A B",
                             ")GROUP MEMBERS_OF_ALL A B LONGER G"},
                            {")GRP G", ")GRP MEMBERS_OF_ALL", ")ERASE G", "⎕NC 2 1⍴'AB'"}, "LONGER");
}

// A shared name keeps its share: the processor and the handle are turned,
// and the name is still shared with that processor and no other.
TEST(WorkspaceByteOrder, SharedNamesOfTheOtherOrderKeepTheirShares) {
  ExpectSameAfterOtherOrder({"X←5", "SHARED_TOO←'ab'", "7 ⎕SVO 'X'", "123456 ⎕SVO 'SHARED_TOO'"},
                            {"⎕NC 2 10⍴'X         SHARED_TOO'", "⎕SVO 'X'", "7 ⎕SVO 'X'",
                             "8 ⎕SVO 'X'", "123456 ⎕SVO 'SHARED_TOO'", "⎕SVR 'X'", "⎕NC 'X'"},
                            "8 ⎕SVO 'X'\n0\n");
}

// A definition that cannot be walked inside its object is refused, and the
// workspace loaded into is kept.
TEST(WorkspaceByteOrder, DamagedDefinitionsAreRefused) {
  test::LineTask maker(1 << 20, false);
  maker.Run({"∇R←F X", "R←'abcdef'", "R←X", "∇"});
  const std::vector<uint8_t> foreign = test::InOtherOrder(test::SavedImage(maker.ws()));
  const int64_t record = RecordOfKind(foreign, symkind::kMonadicFunction);
  ASSERT_NE(record, 0);
  const uint32_t header = ForeignWord(foreign, record + symrec::kValue);
  const uint32_t first = ForeignWord(foreign, header + fnobj::kNextLine);
  ASSERT_NE(first, 0u);
  const uint32_t second = ForeignWord(foreign, first + fnobj::kNextLine);
  ASSERT_NE(second, 0u);
  const int64_t firstLength = __builtin_bswap16(Load16(foreign.data() + first + line::kFirstRecord));
  const int64_t stringMarker = first + line::kFirstRecord + firstLength - 1;
  ASSERT_EQ(foreign[size_t(stringMarker)], 11);  // the string constant ends the statement

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"a record running past its object",
       [&](auto& im) { PutForeignHalf(im, first + line::kFirstRecord, 0x7FF0); }},
      {"a long record running past its object",
       [&](auto& im) {
         PutForeignHalf(im, first + line::kFirstRecord, line::kLongRecord);
         PutForeignWord(im, first + line::kFirstRecord + 2, 0xFFFFFF00u);
       }},
      {"a record shorter than its start",
       [&](auto& im) { PutForeignHalf(im, first + line::kFirstRecord, 1); }},
      {"a constant's count past its statement",
       [&](auto& im) { PutForeignHalf(im, stringMarker - 2, 5000); }},
      {"a long constant count past its statement",
       [&](auto& im) { PutForeignHalf(im, stringMarker - 2, marker::kLongCount); }},
      {"a next line outside the image",
       [&](auto& im) { PutForeignWord(im, header + fnobj::kNextLine, 0x7FFFFFF0u); }},
      {"a next line inside an object", [&](auto& im) { PutForeignWord(im, first + fnobj::kNextLine, first + 4); }},
      {"a chain coming back to its header",
       [&](auto& im) { PutForeignWord(im, second + fnobj::kNextLine, header); }},
      {"a chain coming back to itself", [&](auto& im) { PutForeignWord(im, first + fnobj::kNextLine, first); }},
      {"a function naming one of its own lines",
       [&](auto& im) { PutForeignWord(im, record + symrec::kValue, second); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> damaged = foreign;
    c.damage(damaged);
    test::LineTask loader(1 << 20, false);
    loader.Run({"KEEP←42"});
    EXPECT_EQ(Load(loader, damaged), "ws invalid");
    EXPECT_EQ(loader.Run({"KEEP"}), "      KEEP\n42\n      ");
  }
}

// --- the old layout ---------------------------------------------------------------

// An image of a workspace made by `lines` as an old version saved it.
std::vector<uint8_t> OldImage(const std::vector<std::string>& lines, std::string* shown = nullptr) {
  test::LineTask maker(1 << 20, false);
  maker.Run(lines);
  std::vector<uint8_t> old = test::InOldLayout(test::InOtherOrder(test::SavedImage(maker.ws())));
  if (shown) *shown = maker.Run(kShowLines);
  return old;
}

TEST(WorkspaceOldLayout, AnOldImageLoadsWithEveryValue) {
  // A hole in the heap and the last error's message (owned by the header)
  // move with the rest.
  std::vector<std::string> lines = kValueLines;
  lines.insert(lines.end(), {"GONE←⍳50", "AFTER←'after'", "GONE←0", "1÷0"});
  std::string expected;
  const std::vector<uint8_t> old = OldImage(lines, &expected);
  ASSERT_TRUE(IsOldFormatImage(old.data(), uint32_t(old.size())));
  for (const bool heapCheck : {false, true}) {
    test::LineTask loader(1 << 20, heapCheck);
    ASSERT_EQ(Load(loader, old), "");
    EXPECT_TRUE(VerifyHeap(loader.ws()).empty());
    EXPECT_EQ(loader.Run(kShowLines), expected);
    EXPECT_EQ(loader.Run({"AFTER", "⎕EM"}), "      AFTER\nafter\n      ⎕EM\nDOMAIN ERROR\n      1÷0   \n      ∧     \n      ");
    // The loaded workspace goes on: names are made, erased and made again.
    EXPECT_EQ(loader.Run({"NEW←INTEGERS,⍳2", ")ERASE CHARS", "CHARS←'again'", "(⍴NEW),⍴CHARS"}),
              "      NEW←INTEGERS,⍳2\n      )ERASE CHARS\n      CHARS←'again'\n"
              "      (⍴NEW),⍴CHARS\n7 5\n      ");
    EXPECT_TRUE(CheckWorkspaceIntegrity(loader.ws()).passed());
  }
}

TEST(WorkspaceOldLayout, AnImageWithoutTheLaterSystemVariablesGetsThem) {
  std::vector<uint8_t> old = OldImage({"A←⍳3", "⎕PR←'x'", "⎕CS←3"});
  // ⎕FC, ⎕PR and ⎕CS did not exist yet: their records are empty.
  for (uint16_t i : {sysvar::kFormatControl, sysvar::kPromptReplacement, sysvar::kCharacterSet})
    std::memset(old.data() + oldlayout::kRecords + oldlayout::kRecordBytes * i, 0,
                size_t(oldlayout::kRecordBytes));
  test::LineTask loader(1 << 20, true);
  ASSERT_EQ(Load(loader, old), "");
  EXPECT_EQ(loader.Run({"A", "⎕FC", "⎕PR=' '", "⎕CS"}),
            "      A\n1 2 3\n      ⎕FC\n.,*0_¯\n      ⎕PR=' '\n1\n      ⎕CS\n7\n      ");
}

// An old image's shared names (one shared from a variable, one from a name
// without a value) keep their shares, and each its record's one reference:
// without it the record was freed at the end of the first line that named it,
// and the share it owned was left behind.
TEST(WorkspaceOldLayout, SharedNamesOfAnOldImageKeepTheirReference) {
  const std::vector<uint8_t> old = OldImage({"X←5", "7 ⎕SVO 'X'", "123456 ⎕SVO 'UNSET'"});
  for (const bool heapCheck : {false, true}) {
    test::LineTask loader(1 << 20, heapCheck);
    ASSERT_EQ(Load(loader, old), "");
    EXPECT_EQ(loader.Run({"⎕NC 2 5⍴'X    UNSET'", "X", "⎕SVO 'X'", "⎕SVR 'UNSET'", "⎕NC 'UNSET'",
                          "UNSET←2", "UNSET"}),
              "      ⎕NC 2 5⍴'X    UNSET'\n2 2\n      X\nVALUE ERROR\n      X\n      ∧\n"
              "      ⎕SVO 'X'\n1\n      ⎕SVR 'UNSET'\n1\n      ⎕NC 'UNSET'\n0\n"
              "      UNSET←2\n      UNSET\n2\n      ");
    EXPECT_FALSE(loader.Cleared());
    EXPECT_TRUE(CheckWorkspaceIntegrity(loader.ws()).passed());
  }
}

void PutBig32(std::vector<uint8_t>& image, uint64_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[at + i] = uint8_t(v >> (24 - 8 * i));
}

// The first user record of an old image, and its first object.
constexpr uint64_t kFirstOldUserRecord = oldlayout::kRecords + oldlayout::kRecordBytes * 16;
uint64_t FirstOldObject(const std::vector<uint8_t>& image) {
  const uint64_t users = uint64_t(image[hdr::kUserRecordCount]) << 8 | image[hdr::kUserRecordCount + 1];
  return kFirstOldUserRecord + oldlayout::kRecordBytes * users + 4;
}

// The header object of the first defined function of an old image.
uint64_t OldFunctionObject(const std::vector<uint8_t>& image) {
  for (uint64_t r = kFirstOldUserRecord; r < FirstOldObject(image); r += oldlayout::kRecordBytes)
    if (image[r + symrec::kNameLength] != 0 && image[r + symrec::kKind] == symkind::kMonadicFunction)
      return uint64_t(image[r + 4]) << 24 | uint64_t(image[r + 5]) << 16 | uint64_t(image[r + 6]) << 8 | image[r + 7];
  return 0;
}

TEST(WorkspaceOldLayout, DefinitionsOfAnOldImageRunAndListAsBefore) {
  test::LineTask maker(1 << 20, false);
  maker.Run(kDefinitionLines);
  const std::vector<uint8_t> old = test::InOldLayout(test::InOtherOrder(test::SavedImage(maker.ws())));
  const std::string expected = maker.Run(kDefinitionUses);
  test::LineTask loader(1 << 20, true);
  ASSERT_EQ(Load(loader, old), "");
  EXPECT_TRUE(VerifyHeap(loader.ws()).empty());
  EXPECT_EQ(loader.Run(kDefinitionUses), expected);
  // The names the lines hold count their references: erasing the
  // functions gives them back, and the names go with the last one.
  EXPECT_EQ(loader.Run({")ERASE PLUS CLASSIFY TWICE SECRET NILADIC", "⎕NL 2 3 4"}),
            "      )ERASE PLUS CLASSIFY TWICE SECRET NILADIC\n      ⎕NL 2 3 4\nTABLE\n      ");
  EXPECT_TRUE(VerifyHeap(loader.ws()).empty());
}

TEST(WorkspaceOldLayout, WhatCannotBeConvertedIsRefusedAndTheWorkspaceKept) {
  using Damage = void (*)(std::vector<uint8_t>&);
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    Damage damage;
    const char* refusal;
  };
  const Case cases[] = {
      {"a suspended function", {"A←1"},
       [](std::vector<uint8_t>& image) { image[oldlayout::kStateIndicatorDepth + 1] = 2; },
       "ws was saved with \"si _ cannot convert to new format"},
      {"a name token that names no old record", {"∇R←F X", "R←X", "∇"},
       [](std::vector<uint8_t>& image) { image[OldFunctionObject(image) + line::kLabel + 1] = 3; },
       "ws invalid"},
      {"a function line that is no object", {"∇R←F X", "R←X", "∇"},
       [](std::vector<uint8_t>& image) { PutBig32(image, OldFunctionObject(image) + fnobj::kNextLine, 0x10); },
       "ws invalid"},
      {"a function line that is its header", {"∇R←F X", "R←X", "∇"},
       [](std::vector<uint8_t>& image) {
         PutBig32(image, OldFunctionObject(image) + fnobj::kNextLine, uint32_t(OldFunctionObject(image)));
       },
       "ws invalid"},
      {"a heap top beyond the file", {"A←1"},
       [](std::vector<uint8_t>& image) { PutBig32(image, oldlayout::kHeapTop, uint32_t(image.size())); },
       "ws invalid"},
      {"a file cut short", {"A←⍳100"},
       [](std::vector<uint8_t>& image) { image.resize(image.size() - 8); }, "ws invalid"},
      {"an object size past the heap top", {"A←⍳100"},
       [](std::vector<uint8_t>& image) {
         PutBig32(image, FirstOldObject(image) + obj::kSize, 0x00FFFFF0);
       },
       "ws invalid"},
      {"a value that names no object", {"A←⍳100"},
       [](std::vector<uint8_t>& image) {
         for (uint64_t r = kFirstOldUserRecord; r < FirstOldObject(image); r += oldlayout::kRecordBytes)
           if (image[r + symrec::kNameLength] == 1) {
             PutBig32(image, r + symrec::kValue, 0x10);
             return;
           }
       },
       "ws invalid"},
      {"a record count beyond the file", {"A←1"},
       [](std::vector<uint8_t>& image) {
         image[hdr::kUserRecordCount] = 0xFF;
         image[hdr::kUserRecordCount + 1] = 0xFF;
       },
       "ws invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> old = OldImage(c.lines);
    if (c.damage) c.damage(old);
    test::LineTask loader(1 << 20, false);
    loader.Run({"KEEP←42"});
    EXPECT_EQ(Load(loader, old), c.refusal);
    EXPECT_EQ(loader.Run({"KEEP"}), "      KEEP\n42\n      ");
  }
}

TEST(WorkspaceOldLayout, OnlyAnImageWithTheMarksAndNoCurrentRecordsIsOld) {
  test::LineTask maker(1 << 20, false);
  maker.Run({"A←⍳3"});
  const std::vector<uint8_t> native = test::SavedImage(maker.ws());
  std::vector<uint8_t> big = test::InOtherOrder(native);
  EXPECT_FALSE(IsOldFormatImage(native.data(), uint32_t(native.size())));
  EXPECT_FALSE(IsOldFormatImage(big.data(), uint32_t(big.size())));
  // A big-endian image whose ⎕LX lies beyond 80 MB carries both marks.
  big[oldlayout::kKindByte] = oldlayout::kKindMark;
  EXPECT_FALSE(IsOldFormatImage(big.data(), uint32_t(big.size())));
  const std::vector<uint8_t> old = test::InOldLayout(test::InOtherOrder(native));
  EXPECT_TRUE(IsOldFormatImage(old.data(), uint32_t(old.size())));
  EXPECT_FALSE(IsOldFormatImage(old.data(), uint32_t(oldlayout::kRecords - 1)));
}

// --- the session level of a loaded image ------------------------------------------

// An image may say that errors go to a caller (a damaged header, or a frame
// whose saved flags say so, given back when its level ends): once the
// loaded workspace has no function level, an error at the prompt is
// reported as itself.
TEST(WorkspaceImageLevels, AnErrorAtTheLoadedSessionLevelIsReported) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    size_t makerBytes;
    bool inFrame;  // the suspended frame's saved flags, else the header's
  };
  const Case cases[] = {
      {"no levels, the header's flag", {"A←1"}, 1 << 20, false},
      {"levels of a larger workspace, a frame's flag",
       {"∇R←G X", "R←X÷0", "∇", "G 5"}, 2 << 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LineTask maker(c.makerBytes, false);
    maker.Run(c.lines);
    Workspace& made = maker.ws();
    const int64_t flags = c.inFrame ? made.u32(hdr::kSiHead) - siframe::kBodyBytes + siframe::kExecFlags
                                    : hdr::kExecFlags;
    made.orU16(flags, exec::kErrorsToCaller);
    const std::vector<uint8_t> image = test::SavedImage(made);
    test::LineTask loader(1 << 20, true);
    ASSERT_EQ(Load(loader, image), "");
    loader.Run({")SIC"});
    EXPECT_EQ(loader.Run({"1÷0", "⍴⎕LC"}), "      1÷0\nDOMAIN ERROR\n      1÷0\n      ∧\n      ⍴⎕LC\n0\n      ");
    EXPECT_FALSE(loader.Cleared());
  }
}

// The session level never runs a nested input or an execute: those run in a
// level of their own.  An image whose session level says otherwise (the
// header without levels, or the flags the oldest frame gives back once the
// last level ends, whether the loader unwinds the levels or the user does) is
// refused; a genuine image with a function suspended inside an execute
// loads, and its levels end back at a working prompt.
TEST(WorkspaceImageLevels, ASessionLevelRunningANestedLevelIsRefused) {
  const std::vector<std::string> plain = {"A←1"};
  const std::vector<std::string> suspended = {"∇R←G X", "R←X÷0", "∇", "G 5"};
  const std::vector<std::string> inExecute = {"∇R←G X", "R←X÷0", "∇", "⍎'G 5'"};
  struct Case {
    const char* name;
    const std::vector<std::string>& lines;
    size_t makerBytes;
  };
  const Case cases[] = {
      {"no levels", plain, 1 << 20},
      {"a level of the same size", suspended, 1 << 20},
      {"a level of a larger workspace", suspended, 2 << 20},
      {"levels in an execute, same size", inExecute, 1 << 20},
      {"levels in an execute, a smaller workspace", inExecute, 1 << 19},
  };
  for (const Case& c : cases) {
    test::LineTask maker(c.makerBytes, false);
    maker.Run(c.lines);
    const Workspace& made = maker.ws();
    // The oldest frame is the one whose link holds the stack's bottom word.
    int64_t sessionFlags = hdr::kExecFlags;
    for (uint32_t link = made.u32(hdr::kSiHead); made.u32(link) != 0; link = made.u32(link))
      sessionFlags = link - siframe::kBodyBytes + siframe::kExecFlags;
    {
      SCOPED_TRACE(std::string(c.name) + ", genuine");
      test::LineTask loader(1 << 20, true);
      ASSERT_EQ(Load(loader, test::SavedImage(made)), "");
      const std::string shown = loader.Run({")SIC", "⍎'1+1'", "1÷0"});
      EXPECT_EQ(shown.substr(shown.find("      ⍎'1+1'")),
                "      ⍎'1+1'\n2\n      1÷0\nDOMAIN ERROR\n      1÷0\n      ∧\n      ");
      EXPECT_FALSE(loader.Cleared());
    }
    for (const uint16_t bit : {exec::kNestedInput, exec::kExecuteInProgress}) {
      SCOPED_TRACE(std::string(c.name) + ", flag " + std::to_string(bit));
      test::LineTask damaged(c.makerBytes, false);
      damaged.Run(c.lines);
      damaged.ws().orU16(sessionFlags, bit);
      test::LineTask loader(1 << 20, true);
      EXPECT_EQ(Load(loader, test::SavedImage(damaged.ws())), "ws invalid");
      EXPECT_FALSE(loader.Cleared());
    }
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

// The load preparation of a damaged image, as the loader fuzz target runs
// it, refuses the image as invalid.
void ExpectRefused(const std::vector<uint8_t>& image) {
  ASSERT_FALSE(image.empty());
  test::LineTask task(test::kMutatedImageBlockBytes, true);
  LoadedImage loaded;
  loaded.memory = std::make_unique<Workspace>(task.ws().blockBytes(), task.ws().vocabulary());
  Workspace& fresh = *loaded.memory;
  ASSERT_LE(image.size(), fresh.size());
  std::memcpy(fresh.at(host::kStart, host::kBlockBytes), task.ws().at(host::kStart, host::kBlockBytes),
              size_t(host::kBlockBytes));
  std::memcpy(fresh.at(0, int64_t(image.size())), image.data(), image.size());
  const char* refusal =
      PrepareLoadedImage(fresh, uint32_t(image.size()), task.ws(), 0);
  ASSERT_NE(refusal, nullptr);
  EXPECT_EQ(std::string(refusal), "ws invalid");
}

// Damaged images the loader fuzzer found: (1) saved in a workspace of another
// size, whose stack (no levels in it) owns a heap object: the stack stays
// behind, so the object would be left with an owner slot that no longer
// holds it; (2) a function whose header gives a negative control-structure
// nesting, which sizes the frame a call pushes; (3) saved in a smaller
// workspace, whose one frame saved session flags saying an execute runs:
// unwound, the session level would end its next line as an execute; (4)
// ⎕IO's record marked localised (a fixed record never is), which the next
// function localising ⎕IO shadowed as a user name; (5) a suspended frame
// whose saved lookahead says a constant was read where its line holds none,
// which the level loads when it goes on; (6) a localised name's entry that
// keeps an object while its saved kind (undefined) holds none: given back, the
// record would hold the object without owning it; (7) a function's line
// whose flag saying it holds names was cleared, so that its tokens went
// unchecked, and one of its name tokens names no record: resumed, the line
// read a name outside the workspace while reporting its SYNTAX ERROR; (8)
// the varied workspace, whose waiting function's statement lost the mark
// beneath its stack entries (a right parenthesis's value in the mark's low
// byte): clearing the state indicator popped on past it into the frame
// below.  Each input's first byte is the index of the image it edits.  The
// edits name places by offsets into the images the making lines leave, so
// they follow those images when the heap's layout changes.
TEST(WorkspaceLoadChecks, DamagedImagesTheFuzzerFoundAreRefused) {
  const std::vector<std::vector<uint8_t>> found = {
      {0x03, 0xff, 0x30, 0xff, 0x95, 0x0f, 0x00, 0xff, 0xc7, 0xff, 0xff},
      {0x01, 0x01, 0x7e, 0x48, 0x00, 0xf7, 0xff, 0xff, 0xff, 0xff, 0xfe, 0x9f, 0xff},
      {0x03, 0xf8, 0xfb, 0xff, 0xca, 0x51, 0x00, 0x00, 0x00},
      {0x00, 0x54, 0x18, 0x3a, 0xff, 0xff, 0x7f, 0x00, 0x00},
      {0x00, 0xfd, 0x01, 0x28, 0x28, 0x43, 0x02, 0x00, 0x00},
      {0x00, 0xff, 0x00, 0x3f, 0x26, 0x0f, 0x0f, 0x0f, 0x0f},
      {0x03, 0xd8, 0x99, 0x05, 0x00, 0xcd, 0xcd, 0x00, 0xf3,
       0xc8, 0x85, 0x05, 0x00, 0x3b, 0xff, 0xf8, 0xf8},
      {0x07, 0xff, 0xd8, 0x00, 0xec, 0x3d, 0x00, 0xf8, 0x00},
  };
  for (const std::vector<uint8_t>& input : found) {
    SCOPED_TRACE(input.size());
    ExpectRefused(test::MutatedImage(input.data(), input.size()));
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

// A file the system has no memory to read (ENOMEM from the read) is memory
// refused, WS FULL of the command with the workspace as it was, not a fault
// of the file: each command that reads a file whole.
TEST(WorkspaceFileFaults, AReadTheSystemHasNoMemoryForIsWsFull) {
  const struct {
    const char* command;
    const char* kind;  // the call that fails
    int n;             // the first that fails (a header is read before)
  } rows[] = {
      {")LOAD OTHER", "Read", 2},
      {")COPY OTHER B", "Read", 2},
      {")PCOPY OTHER", "Read", 2},
      {")IN TRANSFER B", "ReadWhole", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    FaultyCalls calls(row.kind, 1000000);
    FileTask t(calls);
    t.task.Run({"A←⍳5 ⋄ B←'other'", ")SAVE OTHER", ")OUT TRANSFER B", "A←'kept' ⋄ ⎕EX 'B'", ")WSID MINE"});
    calls = FaultyCalls(row.kind, row.n, ENOMEM);
    EXPECT_EQ(t.task.Run({row.command, "A", "⎕NC 'B'", ")WSID"}),
              std::string("      ") + row.command + "\nWS FULL\n"
              "      A\nkept\n      ⎕NC 'B'\n0\n      )WSID\nMINE\n      ");
    EXPECT_FALSE(t.task.Cleared());
  }
}

TEST(WorkspaceOldLayout, AnOldFileLoadsThroughTheCommand) {
  std::string shown;
  const std::vector<uint8_t> old = OldImage(kValueLines, &shown);
  WorkspaceFileCalls calls;
  FileTask t(calls);
  {
    std::ofstream out(t.folder / "OLDWS", std::ios::binary);
    out.write(reinterpret_cast<const char*>(old.data()), std::streamsize(old.size()));
  }
  const std::string loaded = t.task.Run({")LOAD OLDWS"});
  // The save time stamp, then the latent expression's result.
  EXPECT_EQ(loaded.substr(0, 25), "      )LOAD OLDWS\nSAVED  ");
  EXPECT_NE(loaded.find("\nlatent\n"), std::string::npos) << loaded;
  EXPECT_EQ(t.task.Run({")WSID"}), "      )WSID\nOLDWS\n      ");
  EXPECT_EQ(t.task.Run(kShowLines), shown);
  // Saved again, it is a workspace of the current layout.
  t.task.Run({")SAVE"});
  const std::string again = t.Contents("OLDWS");
  EXPECT_FALSE(IsOldFormatImage(reinterpret_cast<const uint8_t*>(again.data()),
                                uint32_t(again.size())));
  EXPECT_EQ(t.task.Run({")LOAD OLDWS", "INTEGERS"}).substr(0, 25), "      )LOAD OLDWS\nSAVED  ");
}

}  // namespace
// A session the window application's hangup does not save as CONTINUE is
// given a name of its own for CONTINUE: the workspace is saved under it,
// locked as it stood, with that name; CONTINUE itself is not written.
TEST(ContinueUnderAGivenName, SavesThereAsCONTINUESavesItsOwn) {
  WorkspaceFileCalls calls;
  FileTask t(calls);
  t.task.Run({"A←⍳5", ")SAVE MINE :KEY"});
  WorkspaceFilesOf(t.task.ws()).continueName = HostTextToInternal("CONTINUE2");
  const std::string shown = t.task.Run({")CONTINUE"});
  EXPECT_NE(shown.find(" CONTINUE2\n"), std::string::npos) << shown;
  EXPECT_FALSE(std::filesystem::exists(t.folder / "CONTINUE"));
  ASSERT_TRUE(std::filesystem::exists(t.folder / "CONTINUE2"));
  // The lock stands: the load needs the key.
  FileTask again(calls);
  std::filesystem::copy_file(t.folder / "CONTINUE2", again.folder / "CONTINUE2");
  EXPECT_EQ(again.task.Run({")LOAD CONTINUE2"}), "      )LOAD CONTINUE2\nWS LOCKED\n      ");
  const std::string loaded = again.task.Run({")LOAD CONTINUE2 :KEY", "A", ")WSID"});
  EXPECT_NE(loaded.find("      A\n1 2 3 4 5\n      )WSID\nCONTINUE2\n"), std::string::npos) << loaded;
}

}  // namespace zelk
