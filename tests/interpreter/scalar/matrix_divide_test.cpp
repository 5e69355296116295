// Matrix divide and inverse: exact answers of small systems on both paths,
// least squares, the errors, the identity made for the monadic form, what
// the square solver answers when it declines, and a property check that
// B +.× A⌹B gives A back for random well-conditioned systems.
#include "interpreter/scalar/matrix_divide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/scalar/scalar_values.h"
#include "interpreter/scalar/square_solver.h"
#include "interpreter/structural/indexing_services.h"
#include "support/attention_pressed.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using namespace test;

constexpr uint8_t kDominoCode = 31;
constexpr uint32_t kDominoProperty = 0x370;

struct Outcome {
  int error = 0;
  std::vector<uint32_t> shape;
  std::vector<double> values;
};

Outcome ReadResult(const Workspace& ws) {
  Outcome out;
  const uint32_t result = ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue);
  EXPECT_EQ(ws.u8(result + obj::kType), etype::kFloat);
  const uint32_t rank = ws.u16(result + obj::kRankBytes) / 4;
  uint64_t n = 1;
  for (uint32_t k = 0; k < rank; ++k) {
    out.shape.push_back(ws.u32(result + obj::kShape + 4 * k));
    n *= out.shape.back();
  }
  const int64_t data = result + obj::kShape + 4 * rank;
  for (uint64_t i = 0; i < n; ++i) out.values.push_back(ws.f64(data + 8 * int64_t(i)));
  return out;
}

// L⌹R (or ⌹R without a left value) as the dispatch calls it: the arguments
// loaded, the function entry on the stack, the empty left entry on top for
// the monadic form.  The stack is put back afterwards and the heap checked.
Outcome RunDomino(Workspace& ws, const std::optional<Value>& left, const Value& right) {
  Outcome out;
  const uint32_t stackPointer = ws.u32(hdr::kStackPointer);
  out.error = RaisedCode(ws, [&] {
    const uint32_t rightHolder = PushValue(ws, right);
    const uint32_t function = PushStackEntry(ws, StackEntry{0, 0, 2u * kDominoCode});
    SetUpArgumentDescriptor(ws, argmask::kRight, hdr::kRightDescriptor, rightHolder);
    if (left) {
      const uint32_t leftHolder = PushValue(ws, *left);
      SetUpArgumentDescriptor(ws, argmask::kLeft, hdr::kLeftDescriptor, leftHolder);
      DyadicDomino(ws, ws.u32(leftHolder), ws.u32(rightHolder), function, kDominoProperty);
    } else {
      const uint32_t emptyLeft = PushEmptyEntry(ws);
      MonadicDomino(ws, 0, ws.u32(rightHolder), function, kDominoProperty);
      // The result sits right above the untouched empty entry.
      EXPECT_EQ(ws.u32(hdr::kStackPointer) + entry::kBytes, emptyLeft);
      EXPECT_EQ(ws.u32(emptyLeft + entry::kValue), 0u);
    }
    const Outcome read = ReadResult(ws);
    out.shape = read.shape;
    out.values = read.values;
  });
  uint32_t top = 0;
  const uint32_t now = ws.u32(hdr::kStackPointer);
  if (now < stackPointer) PopStackEntries(ws, (stackPointer - now) / entry::kBytes, top);
  EXPECT_EQ(ws.u32(hdr::kStackPointer), stackPointer);
  EXPECT_EQ(VerifyHeap(ws), "");
  return out;
}

Value Matrix(uint32_t rows, uint32_t columns, std::vector<double> v) {
  return Reshaped(Floats(std::move(v)), {rows, columns});
}
Value IntMatrix(uint32_t rows, uint32_t columns, std::vector<int32_t> v) {
  return Reshaped(Ints(std::move(v)), {rows, columns});
}
Value BoolMatrix(uint32_t rows, uint32_t columns, std::vector<int32_t> v) {
  return Reshaped(Bools(std::move(v)), {rows, columns});
}

void ExpectValues(const Outcome& got, const std::vector<uint32_t>& shape,
                  const std::vector<double>& expected, double tolerance) {
  EXPECT_EQ(got.error, 0);
  EXPECT_EQ(got.shape, shape);
  ASSERT_EQ(got.values.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(got.values[i], expected[i], tolerance) << "element " << i;
    EXPECT_FALSE(std::signbit(got.values[i]) && got.values[i] == 0.0) << "negative zero at " << i;
  }
}

TEST(MatrixDivide, SystemsWithKnownAnswers) {
  auto ws = MakeClearWorkspace();
  struct Case {
    const char* name;
    Value left, right;
    std::vector<uint32_t> shape;
    std::vector<double> expected;
    double tolerance;
  };
  const std::vector<Case> cases = {
      {"2×2, fast path", IntMatrix(2, 2, {5, 6, 7, 8}), IntMatrix(2, 2, {1, 2, 3, 4}), {2, 2},
       {-3, -4, 4, 5}, 1e-14},
      // B = 2 1 1 / 1 3 2 / 1 0 0 and X = 1 2 3 / 4 5 6 / 7 8 10: A = B +.× X.
      {"3×3, fast path", IntMatrix(3, 3, {13, 17, 22, 27, 33, 41, 1, 2, 3}),
       IntMatrix(3, 3, {2, 1, 1, 1, 3, 2, 1, 0, 0}), {3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 10}, 1e-13},
      {"3×3 with a vector, general path", Ints({13, 27, 1}),
       IntMatrix(3, 3, {2, 1, 1, 1, 3, 2, 1, 0, 0}), {3}, {1, 4, 7}, 1e-14},
      {"a zero first pivot needs a row exchange", IntMatrix(2, 2, {3, 4, 1, 2}),
       IntMatrix(2, 2, {0, 1, 1, 0}), {2, 2}, {1, 2, 3, 4}, 0},
      // Taking the first nonzero entry (1E¯20) as pivot loses the answer.
      {"a tiny pivot is passed over", IntMatrix(2, 2, {1, 0, 2, 0}),
       Matrix(2, 2, {1e-20, 1, 1, 1}), {2, 2}, {1, 0, 1, 0}, 1e-15},
      {"least squares, line through three points", Ints({1, 2, 3}),
       IntMatrix(3, 2, {1, 1, 1, 1, 2, 3}), {2}, {1.5, 0}, 1e-15},
      {"each column of L fitted", IntMatrix(3, 2, {1, 2, 3, 4, 5, 6}), Ints({1, 1, 1}), {2},
       {3, 4}, 1e-15},
      {"least squares, matrix by matrix", IntMatrix(3, 2, {1, 0, 0, 1, 1, 1}),
       IntMatrix(3, 2, {1, 0, 0, 1, 1, 1}), {2, 2}, {1, 0, 0, 1}, 1e-15},
      {"scalars", Int(6), Int(3), {}, {2}, 1e-15},
      {"booleans", Bools({1, 0}), BoolMatrix(2, 2, {1, 0, 0, 1}), {2}, {1, 0}, 0},
      {"a zero row of R", Ints({1, 2, 3}), IntMatrix(3, 2, {1, 2, 0, 0, 3, 4}), {2}, {1, 0},
       1e-14},
      {"columns of very different sizes", Floats({1e6, 1}), Matrix(2, 2, {1e6, 0, 0, 1e-6}),
       {2}, {1, 1e6}, 1e-9},
      {"an empty system", Floats({}), Matrix(0, 0, {}), {0}, {}, 0},
      {"an empty system with columns", Matrix(0, 2, {}), Matrix(0, 0, {}), {0, 2}, {}, 0},
      {"no unknowns", Ints({1, 2}), Matrix(2, 0, {}), {0}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectValues(RunDomino(*ws, c.left, c.right), c.shape, c.expected, c.tolerance);
  }
}

TEST(MatrixDivide, Errors) {
  auto ws = MakeClearWorkspace();
  Value rank3 = Reshaped(Ints({1, 2, 3, 4, 5, 6, 7, 8}), {2, 2, 2});
  struct Case {
    const char* name;
    std::optional<Value> left;
    Value right;
    int error;
  };
  const std::vector<Case> cases = {
      {"singular square", IntMatrix(2, 2, {1, 0, 0, 1}), IntMatrix(2, 2, {1, 2, 2, 4}),
       errc::kDomain},
      // The pivot left after elimination is below the tolerance: the rank
      // test of the general method decides.
      {"nearly singular square", std::nullopt, Matrix(2, 2, {1, 2, 1, 2.0000000000001}),
       errc::kDomain},
      {"rank-deficient least squares", Ints({1, 2, 3}),
       Matrix(3, 2, {1, 2, 1, 2.0000000000001, 1, 2}), errc::kDomain},
      // The rank test measures against the largest entry of R.
      {"a column lost below the largest entry", Floats({1e300, 2}),
       Matrix(2, 2, {1e300, 0, 0, 1e-300}), errc::kDomain},
      {"zero matrix", Ints({1, 2}), IntMatrix(2, 2, {0, 0, 0, 0}), errc::kDomain},
      {"divide by zero", Int(6), Int(0), errc::kDomain},
      {"inverse of zero", std::nullopt, Int(0), errc::kDomain},
      {"fewer rows than columns", Ints({1, 2}), IntMatrix(2, 3, {1, 2, 3, 4, 5, 6}),
       errc::kDomain},
      {"rows differ", Ints({1, 2, 3}), IntMatrix(2, 2, {1, 2, 3, 4}), errc::kLength},
      {"rank 3 right", Ints({1, 2}), rank3, errc::kRank},
      {"rank 3 left", rank3, IntMatrix(2, 2, {1, 0, 0, 1}), errc::kRank},
      {"rank 3 inverse", std::nullopt, rank3, errc::kRank},
      {"rank before length", Ints({1, 2, 3}), rank3, errc::kRank},
      {"nested", Nest({Int(1), Int(2)}), IntMatrix(2, 2, {1, 0, 0, 1}), errc::kDomain},
      {"characters", IntMatrix(2, 2, {1, 0, 0, 1}), Reshaped(Chars("abcd"), {2, 2}),
       errc::kDomain},
      // An answer of 1E600 fits no double: the fast path declines it and the
      // general method refuses to store it.
      {"result beyond the doubles", Matrix(2, 2, {1e300, 0, 0, 1e300}),
       Matrix(2, 2, {1e-300, 0, 0, 1e-300}), errc::kDomain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunDomino(*ws, c.left, c.right).error, c.error);
  }
}

TEST(MatrixInverse, IdentityForTheLeftArgument) {
  auto ws = MakeClearWorkspace();
  ExpectValues(RunDomino(*ws, std::nullopt, IntMatrix(2, 2, {1, 2, 3, 4})), {2, 2},
               {-2, 1, 1.5, -0.5}, 1e-15);
  ExpectValues(RunDomino(*ws, std::nullopt, IntMatrix(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1})),
               {3, 3}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0);
  // A permutation's inverse is its transpose; booleans over word boundaries.
  std::vector<int32_t> permutation(49, 0);
  const int target[7] = {3, 6, 0, 2, 5, 1, 4};
  for (int i = 0; i < 7; ++i) permutation[size_t(7 * i + target[i])] = 1;
  std::vector<double> transpose(49, 0);
  for (int i = 0; i < 7; ++i) transpose[size_t(7 * target[i] + i)] = 1;
  ExpectValues(RunDomino(*ws, std::nullopt, BoolMatrix(7, 7, permutation)), {7, 7}, transpose, 0);
  ExpectValues(RunDomino(*ws, std::nullopt, Int(4)), {}, {0.25}, 1e-16);
  ExpectValues(RunDomino(*ws, std::nullopt, Ints({1, 2, 2})), {3}, {1.0 / 9, 2.0 / 9, 2.0 / 9},
               1e-16);
  ExpectValues(RunDomino(*ws, std::nullopt, Matrix(0, 0, {})), {0, 0}, {}, 0);
  // The left pseudo-inverse of a 3 × 2 matrix: 2 × 3, and P +.× R is I.
  const Outcome p = RunDomino(*ws, std::nullopt, IntMatrix(3, 2, {1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(p.shape, (std::vector<uint32_t>{2, 3}));
  const double r[3][2] = {{1, 2}, {3, 4}, {5, 6}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += p.values[size_t(3 * i + k)] * r[k][j];
      EXPECT_NEAR(sum, i == j ? 1 : 0, 1e-13);
    }
}

// --- the square solver on its own ------------------------------------------------

struct SolverRun {
  int answer;
  std::vector<double> result;
};

SolverRun Solve(Workspace& ws, const Value& a, const Value& b, uint64_t scratchBytes,
                AttentionCheck attention = nullptr) {
  const uint32_t stackPointer = ws.u32(hdr::kStackPointer);
  const uint32_t aHolder = PushValue(ws, a);
  const uint32_t bHolder = PushValue(ws, b);
  uint32_t count = 1;
  for (uint32_t length : a.shape) count *= length;
  const uint32_t shape = AllocateArray(ws, count, 0, etype::kFloat);
  for (uint32_t i = 0; i < count; ++i) ws.setF64(shape + 8 * int64_t(i), -7.0);
  SolverRun run;
  run.answer = SolveSquareSystem(ws, ws.u32(aHolder), ws.u32(bHolder), shape, ws.u32(hdr::kHeapTop), scratchBytes,
                                 attention);
  for (uint32_t i = 0; i < count; ++i) run.result.push_back(ws.f64(shape + 8 * int64_t(i)));
  uint32_t top = 0;
  PopStackEntries(ws, (stackPointer - ws.u32(hdr::kStackPointer)) / entry::kBytes, top);
  return run;
}

TEST(SquareSolver, Answers) {
  auto ws = MakeClearWorkspace();
  const Value identity = IntMatrix(2, 2, {1, 0, 0, 1});
  const uint64_t room = 100000;
  struct Case {
    const char* name;
    Value a, b;
    uint64_t scratch;
    int answer;
  };
  const std::vector<Case> cases = {
      {"done", identity, IntMatrix(2, 2, {2, 0, 0, 4}), room, solve::kDone},
      {"a vector of right-hand sides", Ints({1, 2}), identity, room, solve::kDone},
      {"a scalar right-hand side", Int(1), identity, room, solve::kNotMatrix},
      {"a vector of the wrong length", Ints({1, 2, 3}), identity, room, solve::kOrdersDiffer},
      {"a square system with two columns of right-hand sides",
       IntMatrix(3, 2, {1, 2, 3, 4, 5, 6}), IntMatrix(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), room,
       solve::kDone},
      {"characters", identity, Reshaped(Chars("abcd"), {2, 2}), room, solve::kNotMatrix},
      {"not square", IntMatrix(3, 2, {1, 2, 3, 4, 5, 6}),
       IntMatrix(3, 2, {1, 0, 0, 1, 1, 1}), room, solve::kOrdersDiffer},
      {"too little scratch", identity, identity, 16 * 4 + 255, solve::kNoRoom},
      {"just enough scratch", identity, identity, 16 * 4 + 256, solve::kDone},
      {"singular", identity, IntMatrix(2, 2, {1, 2, 2, 4}), room, solve::kSingular},
      {"below the pivot tolerance", identity, Matrix(2, 2, {1, 2, 1, 2.0000000000001}), room,
       solve::kSingular},
      {"an overflowing answer", Matrix(2, 2, {1e300, 0, 0, 1}), Matrix(2, 2, {1e-300, 0, 0, 1}),
       room, solve::kSingular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SolverRun run = Solve(*ws, c.a, c.b, c.scratch);
    EXPECT_EQ(run.answer, c.answer);
    // Only a finished solve writes the result.
    if (c.answer != solve::kDone) {
      for (double x : run.result) EXPECT_EQ(x, -7.0);
    }
  }
  EXPECT_EQ(Solve(*ws, identity, IntMatrix(2, 2, {2, 0, 0, 4}), room).result,
            (std::vector<double>{0.5, 0, 0, 0.25}));
  EXPECT_EQ(Solve(*ws, Ints({1, 8}), IntMatrix(2, 2, {2, 0, 0, 4}), room).result,
            (std::vector<double>{0.5, 2}));
  EXPECT_EQ(Solve(*ws, IntMatrix(2, 3, {2, 4, 6, 4, 8, 12}), IntMatrix(2, 2, {2, 0, 0, 4}), room)
                .result,
            (std::vector<double>{1, 2, 3, 1, 2, 3}));
}

TEST(SquareSolver, BooleansRunOnWithoutRowPadding) {
  auto ws = MakeClearWorkspace();
  // 5 × 5: 25 bits in one word.  An upper triangle of ones: its inverse has
  // 1 on the diagonal and ¯1 just right of it.
  std::vector<int32_t> upper(25, 0);
  for (int i = 0; i < 5; ++i)
    for (int j = i; j < 5; ++j) upper[size_t(5 * i + j)] = 1;
  std::vector<int32_t> identity(25, 0);
  for (int i = 0; i < 5; ++i) identity[size_t(6 * i)] = 1;
  const SolverRun run = Solve(*ws, BoolMatrix(5, 5, identity), BoolMatrix(5, 5, upper), 100000);
  ASSERT_EQ(run.answer, solve::kDone);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      EXPECT_EQ(run.result[size_t(5 * i + j)], i == j ? 1.0 : j == i + 1 ? -1.0 : 0.0);
}

TEST(SquareSolver, AttentionBeforeTheFirstColumn) {
  auto ws = MakeClearWorkspace();
  const Value identity = IntMatrix(2, 2, {1, 0, 0, 1});
  const SolverRun run = Solve(*ws, identity, identity, 100000, [](Workspace&) { return 1; });
  EXPECT_EQ(run.answer, solve::kInterrupted);
  EXPECT_EQ(run.result, (std::vector<double>(4, -7.0)));
}

TEST(MatrixDivide, ALargeSolveCanBeInterrupted) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  AttentionPressed frontEnd;
  ws->services = &frontEnd;
  ws->orU16(hdr::kExecFlags, exec::kLineExecuting);
  ws->setU16(host::kAttentionMode, 1);
  std::vector<double> diagonal(100 * 100, 0.0);
  for (int i = 0; i < 100; ++i) diagonal[size_t(101 * i)] = 2;
  const Value square = Matrix(100, 100, diagonal);
  // The fast path ticks at every column and asks from the second on.
  frontEnd.pending = 1;
  EXPECT_EQ(RunDomino(*ws, square, square).error, errc::kInterrupt);
  // The general path (a square R of one row more) ticks the countdown.
  std::vector<double> tall(101 * 100, 0.0);
  for (int i = 0; i < 100; ++i) tall[size_t(101 * i)] = 2;
  tall[100 * 100] = 1;
  frontEnd.pending = 1;
  ws->setU16(hdr::kPollCountdown, 0);
  EXPECT_EQ(RunDomino(*ws, Floats(std::vector<double>(101, 1.0)), Matrix(101, 100, tall)).error,
            errc::kInterrupt);
  // Without an attention the same solves finish.  The first column's tick
  // asks nothing, as the executor has just polled.
  frontEnd.polls = 0;
  ws->setU16(hdr::kPollCountdown, ws->u16(hdr::kPollReload));
  EXPECT_EQ(RunDomino(*ws, square, square).error, 0);
  EXPECT_EQ(frontEnd.polls, 99);
  ws->services = nullptr;
}

TEST(MatrixDivide, WorkAreaBeyondTheFreeSpace) {
  auto ws = MakeClearWorkspace();
  std::vector<double> tall(250 * 120);
  for (size_t i = 0; i < tall.size(); ++i) tall[i] = double(i % 7) + (i % 120 == i / 120 ? 50 : 0);
  EXPECT_EQ(RunDomino(*ws, Floats(std::vector<double>(250, 1.0)), Matrix(250, 120, tall)).error,
            errc::kWsFull);
}

// --- B +.× A⌹B reproduces A ------------------------------------------------------

std::vector<double> Product(const std::vector<double>& b, const std::vector<double>& x,
                            uint32_t m, uint32_t n, uint32_t p) {
  std::vector<double> out(size_t(m) * p, 0.0);
  for (uint32_t i = 0; i < m; ++i)
    for (uint32_t k = 0; k < n; ++k)
      for (uint32_t j = 0; j < p; ++j) out[size_t(i) * p + j] += b[size_t(i) * n + k] * x[size_t(k) * p + j];
  return out;
}

// Random entries in ¯1 … 1 with a dominant diagonal: well conditioned.
std::vector<double> WellConditioned(std::mt19937& random, uint32_t n) {
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  std::vector<double> b(size_t(n) * n);
  for (double& x : b) x = entry(random);
  for (uint32_t i = 0; i < n; ++i) b[size_t(i) * n + i] += double(n) * (entry(random) < 0 ? -1 : 1);
  return b;
}

TEST(MatrixDivideProperty, ProductReproducesTheLeftArgument) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  std::mt19937 random(20261212);
  std::uniform_real_distribution<double> entry(-100.0, 100.0);
  for (int trial = 0; trial < 60; ++trial) {
    const uint32_t n = 1 + uint32_t(random() % 12);
    // Even trials: square by square (fast path); odd: a vector (general).
    const uint32_t p = trial % 2 == 0 ? n : 1;
    SCOPED_TRACE("trial " + std::to_string(trial) + " order " + std::to_string(n));
    const std::vector<double> b = WellConditioned(random, n);
    std::vector<double> a(size_t(n) * p);
    for (double& x : a) x = entry(random);
    const Value left = p == n ? Matrix(n, n, a) : Floats(a);
    const Outcome x = RunDomino(*ws, left, Matrix(n, n, b));
    ASSERT_EQ(x.error, 0);
    const std::vector<double> back = Product(b, x.values, n, n, p);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(back[i], a[i], 1e-11 * 100 * n);
  }
}

TEST(MatrixDivideProperty, LeastSquaresResidualIsOrthogonalToTheColumns) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> entry(-10.0, 10.0);
  for (int trial = 0; trial < 30; ++trial) {
    const uint32_t n = 1 + uint32_t(random() % 6);
    const uint32_t m = n + 1 + uint32_t(random() % 8);
    const uint32_t p = 1 + uint32_t(random() % 3);
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::vector<double> r(size_t(m) * n);
    for (double& v : r) v = entry(random);
    std::vector<double> l(size_t(m) * p);
    for (double& v : l) v = entry(random);
    const Outcome x = RunDomino(*ws, Matrix(m, p, l), Matrix(m, n, r));
    ASSERT_EQ(x.error, 0);
    ASSERT_EQ(x.shape, (std::vector<uint32_t>{n, p}));
    // The normal equations: Rᵀ (R X − L) = 0.
    const std::vector<double> fitted = Product(r, x.values, m, n, p);
    for (uint32_t j = 0; j < n; ++j)
      for (uint32_t q = 0; q < p; ++q) {
        double s = 0;
        for (uint32_t i = 0; i < m; ++i)
          s += r[size_t(i) * n + j] * (fitted[size_t(i) * p + q] - l[size_t(i) * p + q]);
        EXPECT_NEAR(s, 0.0, 1e-9);
      }
  }
}

// Wild entries (zeros, repeated rows, extremes of the double range): every
// system either solves to finite doubles or is refused with DOMAIN ERROR.
TEST(MatrixDivideProperty, WildSystemsSolveOrRaiseDomainError) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  std::mt19937 random(99);
  const double pool[] = {0, 0, 1, -1, 2, 3, 0.5, 1e300, -1e300, 1e-300, 1e-310, 7e15, -3};
  int solved = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const uint32_t n = 1 + uint32_t(random() % 4);
    const uint32_t m = n + uint32_t(random() % 3);
    const uint32_t p = 1 + uint32_t(random() % 3);
    std::vector<double> r(size_t(m) * n), l(size_t(m) * p);
    for (double& v : r) v = pool[random() % std::size(pool)];
    for (double& v : l) v = pool[random() % std::size(pool)];
    if (trial % 5 == 0 && m > 1)  // a repeated row
      for (uint32_t j = 0; j < n; ++j) r[size_t(n) + j] = r[j];
    SCOPED_TRACE("trial " + std::to_string(trial));
    const Outcome x = RunDomino(*ws, Matrix(m, p, l), Matrix(m, n, r));
    ASSERT_TRUE(x.error == 0 || x.error == errc::kDomain) << x.error;
    if (x.error != 0) continue;
    ++solved;
    for (double v : x.values) {
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_FALSE(v == 0.0 && std::signbit(v));
    }
  }
  EXPECT_GT(solved, 40);
}

}  // namespace
}  // namespace zelk
