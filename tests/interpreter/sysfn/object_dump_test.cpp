// ⎕1421: the heap image of its argument, word by word in hexadecimal, with
// nothing shown of the bytes that hold no part of the value.
#include "interpreter/sysfn/object_dump.h"

#include <gtest/gtest.h>

#include <cstring>

#include "interpreter/engine/line_test_base.h"

namespace zelk {
namespace {

class ObjectDump : public test::LineTestBase {
 protected:
  // What the free space held before: a pattern no padding byte may show.
  void FillFreeSpace() {
    const uint32_t top = ws_->u32(hdr::kHeapTop);
    const uint32_t bottom = ws_->u32(hdr::kStackPointer) - 64;
    std::memset(ws_->at(top, bottom - top), 0xA5, bottom - top);
  }
};

TEST_F(ObjectDump, WordsInMemoryOrder) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      // Size 20: five words, each followed by a blank.  The padding after
      // the three characters (internal codes 97 to 99) shows as 00 even in
      // heap-checking mode, which fills free space with a pattern.
      {"⎕1421 'ABC'", "02000000 14000000 0B000400 03000000 61626300 \n"},
      {"⍴⎕1421 'ABC'", "45\n"},
      {"R←⎕1421 'ABC' ⋄ R[45]=' '", "1\n"},
      // Eight words: the eighth is followed by a line end.
      {"R←⎕1421 4⍴7 ⋄ ⍴R", "72\n"},
      {"R←⎕1421 4⍴7 ⋄ R[72]=⎕TCNL", "1\n"},
      // Booleans packed from the top bit; the bits after the last are 0.
      {"X←1 0 1 ⋄ ⎕1421 X", "04000000 14000000 05000400 03000000 000000A0 \n"},
      // A nested array's items (at offsets 24 and 40) follow its offset
      // table, each a whole object padded with 00.
      {"X←'A' 'BC' ⋄ ⎕1421 X",
       "04000000 3C000000 0F000400 02000000 18000000 28000000 00000000 10000000\n"
       "0B000000 61000000 00000000 14000000 0B000400 02000000 62630000 \n"},
  };
  for (const Case& c : cases) {
    FillFreeSpace();
    EXPECT_EQ(Run(c.line), c.shown) << c.line;
  }
}

}  // namespace
}  // namespace zelk
