// ⎕ERX where it may be used (inside execute here; inside a defined function
// alike): its limits, the previous line it returns, and the trap flags it
// leaves alone.
#include "interpreter/sysfn/trap_line.h"

#include <gtest/gtest.h>

#include "interpreter/engine/line_test_base.h"

namespace zelk {
namespace {

class TrapLine : public test::LineTestBase {
 protected:
  void SetUp() override {
    LineTestBase::SetUp();
    ws_->orU16(hdr::kExecFlags, exec::kExecuteInProgress);
  }
  void TearDown() override {
    ws_->setU32(hdr::kErrorTrap, 0);
    ws_->clearU16(hdr::kExecFlags, exec::kExecuteInProgress);
  }
};

TEST_F(TrapLine, RefusedArguments) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"⍎'⎕ERX ¯1'", "DOMAIN ERROR"},      {"⍎'⎕ERX 16777216'", "DOMAIN ERROR"},
      {"⍎'⎕ERX 2.5'", "DOMAIN ERROR"},     {"⍎'⎕ERX ''a'''", "DOMAIN ERROR"},
      {"⍎'⎕ERX 1 2'", "RANK ERROR"},       {"⍎'⎕ERX 0⍴1'", "RANK ERROR"},
  };
  // Through execute itself, not the flag the other tests set.
  ws_->clearU16(hdr::kExecFlags, exec::kExecuteInProgress);
  for (const Case& c : cases) {
    const std::string shown = Run(c.line);
    // Reported as an error inside execute.
    EXPECT_EQ(shown.substr(0, shown.find('\n')), std::string("⍎ ") + c.error) << c.line;
    EXPECT_EQ(ws_->u32(hdr::kErrorTrap), 0u) << c.line;
  }
}

TEST_F(TrapLine, ReturnsThePreviousLineAndKeepsTheFlags) {
  constexpr uint32_t kFlags = 0x02000000;
  // The flags are set by hand on a level no ⎕EC opened, which the workspace
  // check run after each statement refuses: only ⎕ERX is under test here.
  ws_->heapCheck = false;
  ws_->setU32(hdr::kErrorTrap, kFlags);
  EXPECT_EQ(Run("⎕ERX 16777215"), "0\n");
  EXPECT_EQ(ws_->u32(hdr::kErrorTrap), kFlags | 16777215u);
  EXPECT_EQ(Run("⎕ERX 10"), "16777215\n");
  EXPECT_EQ(Run("R←⎕ERX 0 ⋄ (⍴R)(R)"), " 1  10 \n");
  EXPECT_EQ(ws_->u32(hdr::kErrorTrap), kFlags);
  EXPECT_EQ(Run("⎕ERX 1=1"), "0\n");  // a boolean, and a one-element vector
  EXPECT_EQ(Run("⎕ERX ,3"), "1\n");
}

}  // namespace
}  // namespace zelk
