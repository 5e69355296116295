// The milliseconds ⎕DL waits for a number of seconds: never fewer than
// asked, a decimal taken as the number it reads as.
#include <gtest/gtest.h>

#include "interpreter/engine/extended.h"
#include "interpreter/hostcalls/host_functions.h"

namespace zelk {
namespace {

TEST(DelayMilliseconds, NeverShorterThanAsked) {
  struct Case {
    const char* name;
    double seconds;
    int64_t milliseconds;
  };
  const Case cases[] = {
      {"zero", 0.0, 0},
      {"negative zero", -0.0, 0},
      {"a decimal held a little below", 0.3, 300},
      {"another", 0.009, 9},
      {"one millisecond", 0.001, 1},
      {"a fraction of one rounds up", 0.0015, 2},
      {"far below one", 1e-10, 1},
      {"whole seconds", 2.0, 2000},
      {"the longest", 2147483.647, 2147483647},
      {"one past the longest", 2147483.6475, -1},
      {"beyond", 2147484.0, -1},
      {"negative", -0.001, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DelayMilliseconds(DoubleToExtendedValue(c.seconds)), c.milliseconds) << c.name;
  EXPECT_EQ(DelayMilliseconds(IntegerToExtended(5)), 5000);
}

}  // namespace
}  // namespace zelk
