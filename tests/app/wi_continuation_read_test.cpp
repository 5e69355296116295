// The continuation read of a windowing result: too small a buffer keeps
// the result and says how much is needed; a result exactly as long as the
// buffer fits (the exchange arrays' room convention); none gives the empty
// matrix.
#include <gtest/gtest.h>

#include "app/wi_continuation_read.h"

namespace zelk {
namespace {

TEST(WindowingContinuationRead, SizesAndTheSavedResult) {
  struct Case {
    const char* name;
    size_t saved;  // 0: none
    size_t room;
    int result;
    uint32_t needed;
    bool kept;
  };
  const Case cases[] = {
      {"5000 into 1000", 5000, 1000, 4, 5000, true},
      {"5000 into 6000", 5000, 6000, 0, 0, false},
      {"exactly the room", 5000, 5000, 0, 0, false},
      {"one byte short", 5000, 4999, 4, 5000, true},
      {"none: the empty matrix", 0, 20, 0, 0, false},
      {"none, no room for the empty matrix", 0, 19, 4, 20, false},
  };
  for (const Case& c : cases) {
    std::optional<std::vector<uint8_t>> saved;
    if (c.saved) {
      saved.emplace(c.saved, uint8_t(0x5A));
    }
    std::vector<uint8_t> buffer(c.room + 8, 0);
    uint32_t needed = 99;
    bool tooSmall = false;
    EXPECT_EQ(ContinueWindowingRead(saved, buffer.data(), c.room, needed, tooSmall), c.result) << c.name;
    EXPECT_EQ(needed, c.needed) << c.name;
    EXPECT_EQ(tooSmall, c.result == 4) << c.name;
    EXPECT_EQ(saved.has_value(), c.kept) << c.name;
    EXPECT_EQ(buffer[c.room], 0) << c.name << ": nothing past the room";
    if (c.saved && c.result == 0) {
      EXPECT_EQ(buffer[0], 0x5A);
      EXPECT_EQ(buffer[c.saved - 1], 0x5A);
    }
  }
}

}  // namespace
}  // namespace zelk
