// Extended element kernels: their results in the result slot, their DOMAIN
// ERRORs, and the value moves between slots and memory.
#include "interpreter/scalar/extended_kernels.h"

#include <gtest/gtest.h>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::MakeClearWorkspace;
using test::RaisedCode;

ExtendedValue D(double d) { return DoubleToExtendedValue(d); }
ExtendedValue I(int32_t i) { return IntegerToExtended(i); }

constexpr ExtendedValue kRaised{0xEEEE, 0, 0};
constexpr ExtendedValue kGarbage{0x1234, 0x5678, 0x9ABC};

struct KernelRow {
  const char* name;
  void (*kernel)(Workspace&);
  ExtendedValue left;
  ExtendedValue right;
  ExtendedValue expected;  // kRaised: DOMAIN ERROR
};

void TimesAsVoid(Workspace& ws) { ExtendedTimesKernel(ws); }

TEST(ExtendedKernels, ResultsAndDomainErrors) {
  const ExtendedValue zero = ext::kZero, one = ext::kOne;
  const KernelRow rows[] = {
      {"2 x -2.5", TimesAsVoid, I(2), D(-2.5), I(-5)},
      {"product too large", TimesAsVoid, ExtendedValue{0x7FFE, 0x80000000, 0}, I(4), kRaised},
      {"0 / 0 is 1", ExtendedDivideKernel, zero, zero, one},
      {"5 / 0", ExtendedDivideKernel, I(5), zero, kRaised},
      {"-5 / 0", ExtendedDivideKernel, I(-5), zero, kRaised},
      {"0 / 5", ExtendedDivideKernel, zero, I(5), zero},
      {"-6 / 4", ExtendedDivideKernel, I(-6), I(4), D(-1.5)},
      {"quotient too large", ExtendedDivideKernel, ExtendedValue{0x7FFF, 0x80000000, 0}, D(0.25),
       kRaised},
      {"zero function", ExtendedZeroKernel, I(7), D(-3.5), zero},
      {"-0 is 0", ExtendedNegateKernel, kGarbage, zero, zero},
      {"-3", ExtendedNegateKernel, kGarbage, I(3), I(-3)},
      {"-(-2.5)", ExtendedNegateKernel, kGarbage, D(-2.5), D(2.5)},
      {"|-2.5", ExtendedMagnitudeKernel, kGarbage, D(-2.5), D(2.5)},
      {"x0 is 0", ExtendedSignumKernel, kGarbage, zero, zero},
      {"x-2.5 is -1", ExtendedSignumKernel, kGarbage, D(-2.5), I(-1)},
      {"x1E-300 is 1", ExtendedSignumKernel, kGarbage, D(1e-300), one},
      {"~0", ExtendedNotKernel, kGarbage, zero, one},
      {"~1", ExtendedNotKernel, kGarbage, one, zero},
      {"~2", ExtendedNotKernel, kGarbage, I(2), kRaised},
      {"~1+1E-15 (no tolerance)", ExtendedNotKernel, kGarbage, D(1.000000000000001), kRaised},
      {"1 and 1", ExtendedAndKernel, one, one, one},
      {"1 and 0", ExtendedAndKernel, one, zero, zero},
      {"1 or 0.5", ExtendedOrKernel, one, D(0.5), kRaised},
      {"-1 or 0", ExtendedOrKernel, I(-1), zero, kRaised},
      {"0 or 0", ExtendedOrKernel, zero, zero, zero},
      {"0 or 1", ExtendedOrKernel, zero, one, one},
      {"0 nor 0", ExtendedNorKernel, zero, zero, one},
      {"1 nor 0", ExtendedNorKernel, one, zero, zero},
      {"1 nand 1", ExtendedNandKernel, one, one, zero},
      {"0 nand 1", ExtendedNandKernel, zero, one, one},
  };
  for (const KernelRow& r : rows) {
    auto ws = MakeClearWorkspace();
    WriteExtended(*ws, ext::kLeftSlot, r.left);
    WriteExtended(*ws, ext::kRightSlot, r.right);
    WriteExtended(*ws, ext::kResultSlot, ext::kZero);
    const int code = RaisedCode(*ws, [&] { r.kernel(*ws); });
    if (r.expected == kRaised) {
      EXPECT_EQ(code, errc::kDomain) << r.name;
    } else {
      EXPECT_EQ(code, 0) << r.name;
      EXPECT_EQ(ReadExtended(*ws, ext::kResultSlot), r.expected) << r.name;
    }
  }
}

TEST(ExtendedKernels, NegateAndMagnitudeChangeTheRightSlotToo) {
  auto ws = MakeClearWorkspace();
  WriteExtended(*ws, ext::kRightSlot, I(4));
  ExtendedNegateKernel(*ws);
  EXPECT_EQ(ReadExtended(*ws, ext::kRightSlot), I(-4));
  ExtendedMagnitudeKernel(*ws);
  EXPECT_EQ(ReadExtended(*ws, ext::kRightSlot), I(4));
}

TEST(ExtendedKernels, LessTestUsesTheSignedOrder) {
  auto ws = MakeClearWorkspace();
  struct Row {
    ExtendedValue left, right;
    int answer;
  } rows[] = {
      {I(-3), I(-2), 4}, {I(-2), I(-3), 0}, {I(-1), ext::kZero, 4}, {ext::kZero, I(-1), 0},
      {I(2), I(2), 0},   {D(0.5), I(1), 4}, {D(1e-300), ext::kZero, 0},
  };
  for (const Row& r : rows) {
    WriteExtended(*ws, ext::kLeftSlot, r.left);
    WriteExtended(*ws, ext::kRightSlot, r.right);
    EXPECT_EQ(ExtendedLessTest(*ws), r.answer);
    EXPECT_EQ(ReadExtended(*ws, ext::kLeftSlot), r.left);
  }
}

TEST(ExtendedKernels, ValueMovesWalkARunOfStoredValues) {
  auto ws = MakeClearWorkspace();
  const int64_t run = hdr::kWorkArea;
  int64_t at = StoreExtendedOne(*ws, run);
  at = StoreExtendedZero(*ws, at);
  WriteExtended(*ws, ext::kRightSlot, D(-2.5));
  at = StoreRightValue(*ws, at);
  EXPECT_EQ(at, run + 30);
  // The stored layout: sign and exponent, high word, low word.
  EXPECT_EQ(ws->u16(run + 20), 0xC000);
  EXPECT_EQ(ws->u32(run + 22), 0xA0000000u);
  EXPECT_EQ(ws->u32(run + 26), 0u);

  at = LoadLeftValue(*ws, run);
  at = LoadResultValue(*ws, at);
  at = LoadRightValue(*ws, at);
  EXPECT_EQ(ReadExtended(*ws, ext::kLeftSlot), ext::kOne);
  EXPECT_EQ(ReadExtended(*ws, ext::kResultSlot), ext::kZero);
  EXPECT_EQ(ReadExtended(*ws, ext::kRightSlot), D(-2.5));
  MoveRightValueToLeft(*ws);
  EXPECT_EQ(ReadExtended(*ws, ext::kLeftSlot), D(-2.5));
  EXPECT_EQ(StoreLeftValue(*ws, run), run + 10);
  EXPECT_EQ(ReadExtended(*ws, run), D(-2.5));
  WriteExtended(*ws, ext::kResultSlot, I(9));
  StoreResultValue(*ws, run);
  EXPECT_EQ(ReadExtended(*ws, run), I(9));
}

}  // namespace
}  // namespace zelk
