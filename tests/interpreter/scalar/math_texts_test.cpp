// What the user sees of the mathematical functions: results stored as doubles
// and shown at ⎕PP 10 and 15.
#include <gtest/gtest.h>

#include <string>

#include "interpreter/engine/number_text.h"
#include "interpreter/scalar/circle.h"
#include "interpreter/scalar/factorial.h"
#include "interpreter/scalar/log_power.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

// The number text buffer with ¯ and E in their usual glyphs.
std::string Shown(Workspace& ws, double value, int precision) {
  ws.setU16(sysvalue::kPrintPrecision, uint16_t(precision));
  DoubleToText(ws, value, 0);
  std::string text;
  for (unsigned char c : NumberTextOf(ws)) {
    if (c == numchar::kHighMinus)
      text += "¯";
    else if (c == numchar::kExponent)
      text += 'E';
    else
      text += char(c);
  }
  return text;
}

TEST(MathematicalTexts, AtPrintPrecision10And15) {
  auto owner = test::MakeClearWorkspace();
  Workspace& ws = *owner;
  auto d = [](double x) { return DoubleToExtendedValue(x); };
  auto stored = [&](const ExtendedValue& v) { return ExtendedToDouble(ws, v); };
  struct Row {
    const char* name;
    double value;
    const char* at10;
    const char* at15;
  } rows[] = {
      {"2⍟8", stored(LogBaseOf(ws, d(2), d(8))), "3", "3"},
      {"*1", stored(ExpOf(ws, d(1))), "2.718281828", "2.71828182845905"},
      {"*709", stored(ExpOf(ws, d(709))), "8.218407462E307", "8.21840746155497E307"},
      {"¯8*÷3", stored(PowerOf(ws, d(-8), d(1.0 / 3))), "¯2", "¯2"},
      {"¯8*-÷3", stored(PowerOf(ws, d(-8), d(-1.0 / 3))), "¯0.5", "¯0.5"},
      {"¯8*2÷3", stored(PowerOf(ws, d(-8), d(2.0 / 3))), "4", "4"},
      {"¯8*0.6", stored(PowerOf(ws, d(-8), d(0.6))), "¯3.482202253", "¯3.4822022531845"},
      {"2*0.5", stored(PowerOf(ws, d(2), d(0.5))), "1.414213562", "1.4142135623731"},
      {"2○0", stored(CircleOf(ws, d(2), d(0))), "1", "1"},
      {"¯2○¯1", stored(CircleOf(ws, d(-2), d(-1))), "3.141592654", "3.14159265358979"},
      {"¯3○¯1", stored(CircleOf(ws, d(-3), d(-1))), "¯0.7853981634", "¯0.785398163397448"},
      {"0○0.5", stored(CircleOf(ws, d(0), d(0.5))), "0.8660254038", "0.866025403784439"},
      {"!0.5", stored(FactorialOf(ws, d(0.5))), "0.8862269255", "0.886226925452758"},
      {"!170.5", stored(FactorialOf(ws, d(170.5))), "9.483367567E307", "9.4833675668248E307"},
      {"20!40", stored(BinomialOf(ws, d(20), d(40))), "1.378465288E11", "137846528820"},
      {"2.5!5", stored(BinomialOf(ws, d(2.5), d(5))), "10.86497745", "10.8649774484067"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Shown(ws, r.value, 10), r.at10) << r.name;
    EXPECT_EQ(Shown(ws, r.value, 15), r.at15) << r.name;
  }
}

}  // namespace
}  // namespace zelk
