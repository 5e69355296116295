// Integer kernels: results, and overflow reported (never a wrong integer) so
// that the scalar driver can retry in floating point.
#include "interpreter/scalar/integer_kernels.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/scalar/attention_poll.h"
#include "support/recording_task.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::MakeClearWorkspace;
using test::RaisedCode;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int kOverflow = intk::kOverflow;

struct KernelRow {
  const char* name;
  int (*kernel)(int32_t*, int32_t);
  int32_t a;
  int32_t b;
  int answer;
  int32_t expected;  // when the answer is kDone
};

TEST(IntegerKernels, ComputeOrReportOverflow) {
  const KernelRow rows[] = {
      {"1+2", IntegerAddKernel, 1, 2, 0, 3},
      {"max+1", IntegerAddKernel, kMax, 1, kOverflow, 0},
      {"min+-1", IntegerAddKernel, kMin, -1, kOverflow, 0},
      {"min+max", IntegerAddKernel, kMin, kMax, 0, -1},
      {"5-7", IntegerSubtractKernel, 5, 7, 0, -2},
      {"min-1", IntegerSubtractKernel, kMin, 1, kOverflow, 0},
      {"0-min", IntegerSubtractKernel, 0, kMin, kOverflow, 0},
      {"-1-min", IntegerSubtractKernel, -1, kMin, 0, kMax},
      {"65536x65536", IntegerTimesKernel, 65536, 65536, kOverflow, 0},
      {"-65536x32768", IntegerTimesKernel, -65536, 32768, 0, kMin},
      {"-7x6", IntegerTimesKernel, -7, 6, 0, -42},
      {"3 max -4", IntegerMaximumKernel, 3, -4, 0, 3},
      {"min min 0", IntegerMinimumKernel, kMin, 0, 0, kMin},
      {"zero function", IntegerZeroKernel, 17, -3, 0, 0},

      {"3|-7", IntegerResidueKernel, 3, -7, 0, 2},
      {"-3|7", IntegerResidueKernel, -3, 7, 0, -2},
      {"3|-6", IntegerResidueKernel, 3, -6, 0, 0},
      {"3|7", IntegerResidueKernel, 3, 7, 0, 1},
      {"-3|-7", IntegerResidueKernel, -3, -7, 0, -1},
      {"0|7", IntegerResidueKernel, 0, 7, 0, 7},
      {"5|0", IntegerResidueKernel, 5, 0, 0, 0},
      {"min|5", IntegerResidueKernel, kMin, 5, kOverflow, 0},
      {"5|min", IntegerResidueKernel, 5, kMin, kOverflow, 0},
      {"max|-1", IntegerResidueKernel, kMax, -1, 0, kMax - 1},
      {"1|-max", IntegerResidueKernel, 1, -kMax, 0, 0},

      {"0*0", IntegerPowerKernel, 0, 0, 0, 1},
      {"5*0", IntegerPowerKernel, 5, 0, 0, 1},
      {"2*-1", IntegerPowerKernel, 2, -1, kOverflow, 0},
      {"2*30", IntegerPowerKernel, 2, 30, 0, 1073741824},
      {"2*31", IntegerPowerKernel, 2, 31, kOverflow, 0},
      {"-2*31", IntegerPowerKernel, -2, 31, kOverflow, 0},
      {"-2*30", IntegerPowerKernel, -2, 30, 0, 1073741824},
      {"-2*29", IntegerPowerKernel, -2, 29, 0, -536870912},
      {"4*15", IntegerPowerKernel, 4, 15, 0, 1073741824},
      {"4*16", IntegerPowerKernel, 4, 16, kOverflow, 0},
      {"32*6", IntegerPowerKernel, 32, 6, 0, 1073741824},
      {"32*7", IntegerPowerKernel, 32, 7, kOverflow, 0},
      {"1*100", IntegerPowerKernel, 1, 100, 0, 1},
      {"0*100", IntegerPowerKernel, 0, 100, 0, 0},
      {"-1*100 goes to the float path", IntegerPowerKernel, -1, 100, kOverflow, 0},
      {"-1*7", IntegerPowerKernel, -1, 7, 0, -1},
      {"3*19", IntegerPowerKernel, 3, 19, 0, 1162261467},
      {"3*20", IntegerPowerKernel, 3, 20, kOverflow, 0},
      {"10*9", IntegerPowerKernel, 10, 9, 0, 1000000000},
      {"10*10", IntegerPowerKernel, 10, 10, kOverflow, 0},
      {"46341*2", IntegerPowerKernel, 46341, 2, kOverflow, 0},
      {"-1290*3", IntegerPowerKernel, -1290, 3, 0, -2146689000},
      {"7*1", IntegerPowerKernel, 7, 1, 0, 7},

      {"2!5", IntegerBinomialKernel, 2, 5, 0, 10},
      {"5!2", IntegerBinomialKernel, 5, 2, 0, 0},
      {"0!0", IntegerBinomialKernel, 0, 0, 0, 1},
      {"-5!-3", IntegerBinomialKernel, -5, -3, 0, 6},
      {"-3!-5", IntegerBinomialKernel, -3, -5, 0, 0},
      {"2!-3", IntegerBinomialKernel, 2, -3, 0, 6},
      {"3!-3", IntegerBinomialKernel, 3, -3, 0, -10},
      {"-1!3", IntegerBinomialKernel, -1, 3, 0, 0},
      {"13!26 has 13 factors", IntegerBinomialKernel, 13, 26, kOverflow, 0},
      {"12!24", IntegerBinomialKernel, 12, 24, kOverflow, 0},
      {"4!20", IntegerBinomialKernel, 4, 20, 0, 4845},
      {"16!20 takes the 4 largest factors", IntegerBinomialKernel, 16, 20, 0, 4845},
      {"1!max", IntegerBinomialKernel, 1, kMax, 0, kMax},
      {"2!max", IntegerBinomialKernel, 2, kMax, kOverflow, 0},
      {"1!min reflects past 32 bits", IntegerBinomialKernel, 1, kMin, kOverflow, 0},
      {"min!min", IntegerBinomialKernel, kMin, kMin, 0, 1},
  };
  for (const KernelRow& r : rows) {
    int32_t accumulator = r.a;
    const int answer = r.kernel(&accumulator, r.b);
    EXPECT_EQ(answer, r.answer) << r.name;
    if (r.answer == intk::kDone && answer == intk::kDone) {
      EXPECT_EQ(accumulator, r.expected) << r.name;
    }
  }
}

TEST(IntegerKernels, Factorial) {
  auto ws = MakeClearWorkspace();
  int32_t n = 12;
  EXPECT_EQ(IntegerFactorialKernel(*ws, &n), intk::kDone);
  EXPECT_EQ(n, 479001600);
  n = 0;
  EXPECT_EQ(IntegerFactorialKernel(*ws, &n), intk::kDone);
  EXPECT_EQ(n, 1);
  n = 13;
  EXPECT_EQ(IntegerFactorialKernel(*ws, &n), kOverflow);
  n = -1;
  EXPECT_EQ(RaisedCode(*ws, [&] { IntegerFactorialKernel(*ws, &n); }), errc::kDomain);
}

TEST(CheckedArithmetic, ReportsOverflowAndKeepsTheLow32Bits) {
  int32_t v = 65536;
  EXPECT_EQ(MultiplyInt32Checked(&v, 32768), 1);
  EXPECT_EQ(v, kMin) << "2^31 wraps to the low 32 bits";
  v = -65536;
  EXPECT_EQ(MultiplyInt32Checked(&v, 32768), 0);
  EXPECT_EQ(v, kMin);
  v = kMin;
  EXPECT_EQ(MultiplyInt32Checked(&v, -1), 1);

  uint32_t u = 65536;
  EXPECT_EQ(MultiplyUInt32Checked(&u, 65536), 1);
  EXPECT_EQ(u, 0u);
  u = 65535;
  EXPECT_EQ(MultiplyUInt32Checked(&u, 65537), 0);
  EXPECT_EQ(u, 0xFFFFFFFFu);

  v = kMax;
  EXPECT_EQ(AddInt32Checked(&v, 1), 1);
  EXPECT_EQ(v, kMin);
  v = kMin;
  EXPECT_EQ(AddInt32Checked(&v, kMax), 0);
  EXPECT_EQ(v, -1);
}

// Integer runs in the workspace for the vector kernels.
class VectorKernelTest : public ::testing::Test {
 protected:
  void SetUp() override { ws_ = MakeClearWorkspace(2 * 1024 * 1024); }
  Workspace& ws() { return *ws_; }

  // A run of integers in a fresh array; returns the offset of its first one.
  uint32_t Run(const std::vector<int32_t>& values) {
    const uint32_t shape = AllocateArray(ws(), int64_t(values.size()), 4, etype::kInteger);
    ws().setU32(shape, uint32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i) ws().setI32(shape + 4 + 4 * i, values[i]);
    return shape + 4;
  }
  std::vector<int32_t> Read(uint32_t at, size_t n) {
    std::vector<int32_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = ws().i32(at + 4 * i);
    return out;
  }

  std::unique_ptr<Workspace> ws_;
};

TEST_F(VectorKernelTest, BothSidesAdvanceForEveryCount) {
  for (uint32_t n : {1u, 8u, 9u, 16u, 17u}) {
    std::vector<int32_t> a(n), b(n), sum(n), product(n), maximum(n);
    for (uint32_t i = 0; i < n; ++i) {
      a[i] = int32_t(i) - 4;
      b[i] = 3 * int32_t(i) - 20;
      sum[i] = a[i] + b[i];
      product[i] = a[i] * b[i];
      maximum[i] = std::max(a[i], b[i]);
    }
    const uint32_t left0 = Run(a), right0 = Run(b), result0 = Run(std::vector<int32_t>(n));
    uint32_t left = left0, right = right0, result = result0;
    EXPECT_EQ(VectorAdd(ws(), result, left, right, 4, 4, n), 0) << n;
    EXPECT_EQ(Read(result0, n), sum) << n;
    EXPECT_EQ(result, result0 + 4 * n);
    EXPECT_EQ(left, left0 + 4 * n);
    EXPECT_EQ(right, right0 + 4 * n);
    left = left0, right = right0, result = result0;
    EXPECT_EQ(VectorMultiply(ws(), result, left, right, 4, 4, n), 0) << n;
    EXPECT_EQ(Read(result0, n), product) << n;
    left = left0, right = right0, result = result0;
    EXPECT_EQ(VectorMaximum(ws(), result, left, right, 4, 4, n), 0) << n;
    EXPECT_EQ(Read(result0, n), maximum) << n;
  }
}

TEST_F(VectorKernelTest, ASingleSideStandsForEveryPositionAndStaysPut) {
  const uint32_t ten = Run({10});
  const uint32_t values = Run({1, 2, 3});
  const uint32_t out0 = Run({0, 0, 0});
  uint32_t left = ten, right = values, result = out0;
  EXPECT_EQ(VectorSubtract(ws(), result, left, right, 0, 4, 3), 0);
  EXPECT_EQ(Read(out0, 3), (std::vector<int32_t>{9, 8, 7}));
  EXPECT_EQ(left, ten) << "a single side is not moved";
  EXPECT_EQ(right, values + 12);

  left = values, right = ten, result = out0;
  EXPECT_EQ(VectorSubtract(ws(), result, left, right, 4, 0, 3), 0);
  EXPECT_EQ(Read(out0, 3), (std::vector<int32_t>{-9, -8, -7}));
  EXPECT_EQ(right, ten);

  left = ten, right = values, result = out0;
  EXPECT_EQ(VectorMinimum(ws(), result, left, right, 0, 4, 3), 0);
  EXPECT_EQ(Read(out0, 3), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(VectorKernelTest, OverflowIsAnsweredWithNothingMoved) {
  std::vector<int32_t> a(12, 1), b(12, 5);
  a[10] = kMax;
  const uint32_t left0 = Run(a), right0 = Run(b), result0 = Run(std::vector<int32_t>(12, -99));
  uint32_t left = left0, right = right0, result = result0;
  EXPECT_EQ(VectorAdd(ws(), result, left, right, 4, 4, 12), intk::kVectorOverflow);
  EXPECT_EQ(left, left0);
  EXPECT_EQ(right, right0);
  EXPECT_EQ(result, result0);

  const uint32_t minimum = Run({kMin});
  const uint32_t one = Run({1});
  left = minimum, right = one, result = result0;
  EXPECT_EQ(VectorSubtract(ws(), result, left, right, 0, 0, 1), intk::kVectorOverflow);
  right = Run({0});
  left = minimum, result = result0;
  EXPECT_EQ(VectorMinimum(ws(), result, left, right, 4, 4, 1), 0);
  EXPECT_EQ(ws().i32(result0), kMin);
  left = Run({65536}), right = Run({65536}), result = result0;
  EXPECT_EQ(VectorMultiply(ws(), result, left, right, 4, 4, 1), intk::kVectorOverflow);
}

TEST_F(VectorKernelTest, RunsOutsideTheWorkspaceAreRefused) {
  uint32_t result = ws().size() - 8, left = result, right = result;
  EXPECT_THROW(VectorAdd(ws(), result, left, right, 4, 4, 4), ImageBoundsFault);
}

// Counts the host polls; never reports an attention.
class PollCounter : public TaskServices {
 public:
  void WriteSessionChar(uint8_t) override {}
  bool ReadTaskLine(std::string&) override { return false; }
  int PollInterpreter() override {
    ++polls;
    return 0;
  }
  int polls = 0;
};

TEST(VectorKernelPoll, ComesAfterEveryTicksWorthOfElements) {
  // Runs of 65,537 integers: one tick's worth and one more.
  auto ws = MakeClearWorkspace(12 * 1024 * 1024);
  PollCounter services;
  ws->services = &services;
  const uint32_t n = uint32_t(kElementsPerPollTick) + 1;
  const uint32_t left0 = AllocateArray(*ws, n, 4, etype::kInteger) + 4;
  const uint32_t right0 = AllocateArray(*ws, n, 4, etype::kInteger) + 4;
  const uint32_t result0 = AllocateArray(*ws, n, 4, etype::kInteger) + 4;
  for (uint32_t i = 0; i < n; ++i) {
    ws->setI32(left0 + 4 * i, int32_t(i));
    ws->setI32(right0 + 4 * i, 1);
  }
  uint32_t left = left0, right = right0, result = result0;
  EXPECT_EQ(VectorAdd(*ws, result, left, right, 4, 4, n - 1), 0);
  EXPECT_EQ(services.polls, 0) << "a run that ends with its first block of work does not poll";
  left = left0, right = right0, result = result0;
  EXPECT_EQ(VectorAdd(*ws, result, left, right, 4, 4, n), 0);
  EXPECT_EQ(services.polls, 1);
  EXPECT_EQ(ws->i32(result0 + 4 * (n - 1)), int32_t(n));
  EXPECT_EQ(ws->i32(result0 + 4 * (n - 2)), int32_t(n - 1));
}

TEST(VectorKernelPoll, AttentionsFollowTheModeAndEndTheRunAtOnce) {
  // A run past its first block is a long loop: the first attention during a
  // line ends it too, instead of waiting for the line's end.
  auto ws = MakeClearWorkspace(12 * 1024 * 1024);
  test::RecordingTask task(*ws);
  const uint32_t n = uint32_t(kElementsPerPollTick) + 8;  // one poll
  const uint32_t left = AllocateArray(*ws, n, 4, etype::kInteger) + 4;
  const uint32_t right = AllocateArray(*ws, n, 4, etype::kInteger) + 4;
  const uint32_t result = AllocateArray(*ws, n, 4, etype::kInteger) + 4;
  const auto run = [&] {
    uint32_t l = left, r = right, z = result;
    return RaisedCode(*ws, [&] { VectorMaximum(*ws, z, l, r, 4, 4, n); });
  };
  struct Case {
    const char* name;
    int16_t mode;
    uint16_t flags;
    int raised;
  };
  const Case cases[] = {
      {"held off", 0, exec::kLineExecuting | exec::kLineStarted, 0},
      {"first during a line", 1, exec::kLineExecuting | exec::kLineStarted, errc::kInterrupt},
      {"outside the deferral", 1, exec::kLineExecuting, errc::kInterrupt},
  };
  for (const Case& c : cases) {
    SetInterruptMode(*ws, c.mode);
    ws->setU16(host::kAttentionCount, 0);
    ws->clearU16(hdr::kExecFlags, exec::kLineStarted | exec::kAttentionPending);
    ws->orU16(hdr::kExecFlags, c.flags);
    task.attentions = 1;
    EXPECT_EQ(run(), c.raised) << c.name;
    EXPECT_EQ(task.attentions, 0) << c.name;
  }
}

}  // namespace
}  // namespace zelk
