// A name's value growing at its end (R←R,X, M←M⍪X): the spare room kept
// after it never reaches a saved file, and an attention never leaves the
// value half grown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/files/workspace_files.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/header.h"
#include "support/workspace_file_tasks.h"
#include "support/workspace_images.h"

namespace zelk {
namespace {

// R grows an integer at a time, M a row at a time and C two characters at a
// time.
const std::vector<std::string> kGrowingValues = {
    "R←⍳0",
    "I←0",
    "M←1 3⍴0",
    "C←,'x'",
    "⎕FX 'ADD N' 'L:I←I+1 ⋄ R←R,I ⋄ →(I<N)⍴L'",
    "⎕FX 'ROWS N;J' 'J←0' 'L:J←J+1 ⋄ M←M⍪J,J,J ⋄ C←C,''yz'' ⋄ →(J<N)⍴L'",
};

uint32_t WordAt(const std::string& bytes, uint64_t at) {
  uint32_t word;
  std::memcpy(&word, bytes.data() + at, 4);
  return word;
}

// Checks the heap of a saved file: no free object, no hole, and every simple
// value exactly as large as its elements need.  Returns the values seen.
int CheckSavedHeap(const std::string& file) {
  EXPECT_EQ(WordAt(file, hdr::kHoleBytes), 0u);
  EXPECT_EQ(WordAt(file, hdr::kLowestHole), 0u);
  uint16_t records;
  std::memcpy(&records, file.data() + hdr::kUserRecordCount, 2);
  const uint64_t top = WordAt(file, hdr::kHeapTop);
  int values = 0;
  for (uint64_t at = hdr::kUserRecords + symrec::kRecordBytes * uint64_t(records) + 4; at < top;) {
    const uint32_t size = WordAt(file, at + obj::kSize);
    if (size < obj::kHeaderBytes) {
      ADD_FAILURE() << "object at " << at << " of size " << size;
      break;
    }
    const uint8_t tag = uint8_t(file[at + obj::kTag]);
    EXPECT_EQ(tag & obj::kFree, 0) << at;
    const uint8_t type = uint8_t(file[at + obj::kType]);
    if ((tag & obj::kOwnerKindMask) == obj::kOwnerSymbol &&
        (type == etype::kBoolean || type == etype::kInteger || type == etype::kCharacter)) {
      uint16_t rankBytes;
      std::memcpy(&rankBytes, file.data() + at + obj::kRankBytes, 2);
      uint64_t count = 1;
      for (uint32_t k = 0; k < rankBytes; k += 4) count *= WordAt(file, at + obj::kShape + k);
      EXPECT_EQ(size, (obj::kShape + rankBytes + ElementDataBytes(type, count) + 3) & ~uint64_t(3))
          << at;
      ++values;
    }
    at += uint64_t(size) + 4;
  }
  return values;
}

TEST(CatenateGrowth, NoSpareRoomReachesASavedFile) {
  for (const bool heapCheck : {false, true}) {
    WorkspaceFileCalls calls;
    test::FileTask files(calls);
    test::LineTask& task = files.task;
    task.ws().heapCheck = heapCheck;
    task.Run(kGrowingValues);
    task.Run({"ADD 3000", "ROWS 500", "T←R"});
    // The values grew in place: room is kept after them.
    EXPECT_GT(task.ws().spareRoomBytes, 0u) << heapCheck;
    EXPECT_EQ(task.Run({")SAVE GROWN"}).find("NOT SAVED"), std::string::npos);
    EXPECT_GE(CheckSavedHeap(files.Contents("GROWN")), 5) << heapCheck;
    EXPECT_EQ(task.Run({")LOAD GROWN"}).substr(0, 25), "      )LOAD GROWN\nSAVED  ");
    EXPECT_EQ(task.Run({"(R≡⍳3000),(T≡R),(M≡(1 3⍴0)⍪(⍳500)∘.+3⍴0),C≡'x',1000⍴'yz'"}),
              "      (R≡⍳3000),(T≡R),(M≡(1 3⍴0)⍪(⍳500)∘.+3⍴0),C≡'x',1000⍴'yz'\n1 1 1 1\n      ")
        << heapCheck;
    // Loaded, they grow again.
    task.Run({"M←1 3⍴0", "C←'x'", "ADD 4000", "ROWS 600"});
    EXPECT_EQ(task.Run({"(R≡⍳4000),(M≡(1 3⍴0)⍪(⍳600)∘.+3⍴0),C≡'x',1200⍴'yz'"}),
              "      (R≡⍳4000),(M≡(1 3⍴0)⍪(⍳600)∘.+3⍴0),C≡'x',1200⍴'yz'\n1 1 1\n      ")
        << heapCheck;
    EXPECT_FALSE(task.Cleared());
  }
}

TEST(CatenateGrowth, AnInterruptLeavesTheValueWhole) {
  // Two attentions at polls k and k + 1 of a loop: the second interrupts it
  // wherever it is.  The values are then what the appends so far made of
  // them, and I is R's length or one more (the append of I not yet made).
  for (const bool heapCheck : {false, true}) {
    test::LineTask task(1 << 20, heapCheck);
    task.Run(kGrowingValues);
    int interrupted = 0;
    for (long k = 1; k < 120; k += 7) {
      const long polls = task.Polls();
      task.AttentionsAtPolls({polls + k, polls + k + 1});
      const std::string run = task.Run({"ADD I+20 ⋄ ROWS 20"});
      if (run.find("INTERRUPT") != std::string::npos) ++interrupted;
      EXPECT_EQ(task.Run({")SIC", "(R≡⍳⍴R),((I-⍴R)∊0 1),(M≡(1 3⍴0)⍪(⍳¯1+1↑⍴M)∘.+3⍴0),"
                                   "(2|⍴C)×C≡'x',(¯1+⍴C)⍴'yz'"}),
                "      )SIC\n      (R≡⍳⍴R),((I-⍴R)∊0 1),(M≡(1 3⍴0)⍪(⍳¯1+1↑⍴M)∘.+3⍴0),"
                "(2|⍴C)×C≡'x',(¯1+⍴C)⍴'yz'\n1 1 1 1\n      ")
          << k << " " << heapCheck;
      task.Run({"M←1 3⍴0", "C←,'x'", "I←↑⍴R"});
    }
    EXPECT_GE(interrupted, 12) << heapCheck;
    EXPECT_FALSE(task.Cleared());
  }
}

}  // namespace
}  // namespace zelk
