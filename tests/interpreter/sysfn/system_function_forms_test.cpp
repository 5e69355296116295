// The forms the dispatch serves through a service: dyadic ⎕PFKEY through the
// task's function keys, and the adoption of a result a host service wrote.
#include "interpreter/sysfn/system_function_forms.h"

#include <gtest/gtest.h>

#include "interpreter/engine/heap.h"
#include "interpreter/engine/line_test_base.h"
#include "interpreter/engine/stack.h"
#include "interpreter/sysfn/host_results.h"

namespace zelk {
namespace {

class FunctionKeys : public test::LineTestBase {};

TEST_F(FunctionKeys, SettingAKeyShowsNothingAndHandsTheTextOn) {
  session_.functionKeyAnswer = 0;
  EXPECT_EQ(Run("'F5 text' ⎕PFKEY 5"), "");
  EXPECT_EQ(session_.lastKey, 5);
  const std::string& image = session_.lastKeyImage;
  ASSERT_EQ(image.size(), 24u);
  EXPECT_EQ(uint8_t(image[obj::kType]), etype::kCharacter);
  EXPECT_EQ(image.substr(16, 7), Utf8LineToInternal("F5 text"));
  EXPECT_EQ(Run("⍴'x' ⎕PFKEY 1.0"), "0\n");
  EXPECT_EQ(session_.lastKey, 1);
}

TEST_F(FunctionKeys, TheTasksRefusalIsRaised) {
  session_.functionKeyAnswer = 12;
  const std::string shown = Run("'x' ⎕PFKEY 99");
  EXPECT_EQ(shown.substr(0, shown.find('\n')), "DOMAIN ERROR");
}

// What a host service leaves at the heap top, adopted by the entry pushed
// for it.
class HostResult : public ::testing::Test {
 protected:
  uint32_t WriteAtHeapTop(const std::vector<uint32_t>& words) {
    const uint32_t top = ws_->u32(hdr::kHeapTop);
    for (size_t i = 0; i < words.size(); ++i) ws_->setU32(top + 4 * i, words[i]);
    return top;
  }
  std::unique_ptr<Workspace> ws_ = test::MakeClearWorkspace();
};

TEST_F(HostResult, BecomesTheEntrysArray) {
  const uint32_t slot = PushEmptyEntry(*ws_);
  // A character vector of three: tag word, size 20, type and rank, shape, data.
  const uint32_t top = WriteAtHeapTop({0, 20, 0x0004000B, 3, 0x00636261});
  AdoptHostResult(*ws_, slot);
  EXPECT_EQ(ReadStackEntry(*ws_, slot).value, top);
  EXPECT_EQ(ws_->u32(hdr::kHeapTop), top + 24);
  EXPECT_EQ(VerifyHeap(*ws_), "");
}

TEST_F(HostResult, NestedScalarsOfOneTypeBecomeASimpleArray) {
  const uint32_t slot = PushEmptyEntry(*ws_);
  // Two integer scalars as items: offsets 24 and 40 from the array.
  WriteAtHeapTop({0, 56, 0x0004000F, 2, 24, 40, 0, 16, 7, 11, 0, 16, 7, 22});
  AdoptHostResult(*ws_, slot);
  const uint32_t array = ReadStackEntry(*ws_, slot).value;
  EXPECT_EQ(ws_->u8(array + obj::kType), etype::kInteger);
  EXPECT_EQ(ws_->u32(array + obj::kShape), 2u);
  EXPECT_EQ(ws_->i32(array + obj::kShape + 4), 11);
  EXPECT_EQ(ws_->i32(array + obj::kShape + 8), 22);
  EXPECT_EQ(VerifyHeap(*ws_), "");
}

TEST_F(HostResult, AnArrayBeyondTheFreeSpaceIsRefused) {
  const uint32_t slot = PushEmptyEntry(*ws_);
  WriteAtHeapTop({0, ws_->size(), 0x0004000B, 3});
  EXPECT_EQ(test::RaisedCode(*ws_, [&] { AdoptHostResult(*ws_, slot); }), -1);
}

}  // namespace
}  // namespace zelk
