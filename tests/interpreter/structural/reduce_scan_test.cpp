// Reduce and scan with scalar operands, below the executor: the typed loops
// against the generic loops (the integer fold, the bits, the extended value
// slots) on random arrays of every type, rank and axis; the attention poll
// of every long loop; and the operators' single-step kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/scalar/scan_loops.h"
#include "interpreter/scalar/scalar_values.h"
#include "interpreter/structural/indexing_services.h"
#include "interpreter/structural/operator_kernels.h"
#include "interpreter/structural/reduce.h"
#include "interpreter/structural/reduce_internal.h"
#include "interpreter/structural/scan.h"
#include "support/attention_pressed.h"
#include "support/random_arguments.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using namespace test;
using namespace scalarsym;

constexpr int64_t kRight = hdr::kRightDescriptor;

enum class Op { kReduce, kScan, kReverse };

struct Outcome {
  int error = 0;
  std::string value;  // type, shape and elements (Render)
  std::vector<double> numbers;
  uint8_t type = 0;
  bool unusedBitsClear = true;
};

// f/[axis] or f\[axis] of `argument`, as the operator runs it once the
// operand is known; `generic` forces the generic loops.
Outcome Apply(Workspace& ws, Op op, uint8_t symbol, const Value& argument, uint32_t axis,
              bool generic) {
  const uint32_t stackPointer = ws.u32(hdr::kStackPointer);
  Outcome out;
  out.error = RaisedCode(ws, [&] {
    const uint32_t holder = PushValue(ws, argument);
    SetUpArgumentDescriptor(ws, argmask::kNone, kRight, holder);
    ws.setU32(hdr::kPropertyWord, (PropertyOf(symbol) & ~prop::kFirstAxis) | prop::kAsOperand);
    ws.setU32(hdr::kSymbolCode, 4u * symbol);
    ws.setU8(hdr::kOperandToken, uint8_t(2 * symbol + 1));
    ws.setU8(hdr::kWindowMode, window::kNone);
    if (generic) ws.orU8(hdr::kModeFlags, kForceElementLoop);
    if (op == Op::kScan) {
      StartScan(ws, axis + 1);
    } else if (op == Op::kReverse) {
      uint32_t length;
      ws.setU16(hdr::kAxisTimesFour, uint16_t(4 * AxisAndLength(ws, axis + 1, length)));
      ws.setU32(hdr::kAxisLength, length);
      ScanOrReverse(ws, true);
    } else {
      uint32_t length;
      ws.setU16(hdr::kAxisTimesFour, uint16_t(4 * AxisAndLength(ws, axis + 1, length)));
      ws.setU32(hdr::kAxisLength, length);
      ReduceWithScalarFunction(ws);
    }
    const uint32_t result = ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue);
    out.value = Render(ws, result);
    out.type = ws.u8(result + obj::kType);
    out.unusedBitsClear = UnusedBitsClear(ws, result);
    const uint64_t n = ElementCount(ws, result);
    const int64_t data = result + obj::kShape + ws.u16(result + obj::kRankBytes);
    for (uint64_t i = 0; i < n; ++i)
      out.numbers.push_back(out.type == etype::kFloat     ? ws.f64(data + 8 * int64_t(i))
                            : out.type == etype::kInteger ? ws.i32(data + 4 * int64_t(i))
                                                          : BooleanAt(ws, data, i));
  });
  ws.clearU8(hdr::kModeFlags, kForceElementLoop);
  uint32_t top = 0;
  const uint32_t now = ws.u32(hdr::kStackPointer);
  if (now < stackPointer) PopStackEntries(ws, (stackPointer - now) / entry::kBytes, top);
  return out;
}

std::string Text(const Outcome& o) {
  return o.error != 0 ? "error " + std::to_string(o.error) : o.value;
}

std::string Disagreement(const Outcome& typed, const Outcome& generic) {
  if (!typed.unusedBitsClear || !generic.unusedBitsClear) return "bits after the last element set";
  bool same = typed.error == generic.error;
  if (same && typed.error == 0) {
    same = typed.type == generic.type && typed.numbers.size() == generic.numbers.size();
    for (size_t i = 0; same && i < typed.numbers.size(); ++i)
      same = typed.type == etype::kFloat ? Close(typed.numbers[i], generic.numbers[i])
                                         : typed.numbers[i] == generic.numbers[i];
    // Within the last place, the shapes and text agree too.
    if (same && typed.type != etype::kFloat) same = typed.value == generic.value;
  }
  return same ? "" : "typed " + Text(typed) + " / generic " + Text(generic);
}

// The dyadic scalar functions with a typed loop for some type.
constexpr uint8_t kFunctions[] = {kPlus, kMinus, kTimes, kDivide, kCeiling, kFloor,
                                  kResidue, kPower, kBinomial, kLog, kCircle, kOr,
                                  kAnd, kNotEqual, kEqual, kLess, kLessEqual, kGreater,
                                  kGreaterEqual, kNor, kNand};

TEST(ReductionLoops, TypedLoopsAgreeWithTheGenericLoops) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  std::mt19937 random(2207);
  ArgumentMaker maker(22);
  const uint8_t types[] = {etype::kBoolean, etype::kInteger, etype::kFloat};
  // Lengths that put vectors on and off word boundaries.
  const uint32_t lengths[] = {1, 2, 3, 5, 31, 32, 33, 40, 65};
  int compared = 0;
  for (int round = 0; round < 700; ++round) {
    const uint8_t type = types[random() % 3];
    const uint8_t symbol = kFunctions[random() % std::size(kFunctions)];
    const uint32_t rank = 1 + random() % 3;
    std::vector<uint32_t> shape;
    uint32_t count = 1;
    for (uint32_t k = 0; k < rank; ++k) {
      shape.push_back(lengths[random() % (rank == 1 ? std::size(lengths) : 6)]);
      count *= shape.back();
    }
    // Small values for the functions whose results grow fast.
    const bool small = symbol == kPower || symbol == kBinomial || symbol == kTimes;
    Value argument = Reshaped(maker.Make(type, int(count), false), shape);
    if (small && type == etype::kInteger)
      for (int32_t& v : argument.ints) v %= 5;
    if (small && type == etype::kFloat)
      for (double& v : argument.floats) v = std::fmod(v, 3.0);
    const uint32_t axis = random() % rank;
    const Op op = random() % 2 ? Op::kScan : Op::kReduce;
    SCOPED_TRACE("symbol " + std::to_string(symbol) + (op == Op::kScan ? " scan" : " reduce") +
                 " along axis " + std::to_string(axis) + " of type " + std::to_string(type) +
                 ", round " + std::to_string(round));
    const Outcome typed = Apply(*ws, op, symbol, argument, axis, false);
    const Outcome generic = Apply(*ws, op, symbol, argument, axis, true);
    EXPECT_EQ(Disagreement(typed, generic), "");
    if (typed.error == 0) ++compared;
  }
  EXPECT_GT(compared, 300);
}

// The cases where a step leaves the 32-bit range part the two paths only
// if one misses it: each of these ends in a float result either way.
TEST(ReductionLoops, OverflowAtAnyStepRedoesTheWholeResultInFloats) {
  auto ws = MakeClearWorkspace();
  struct Case {
    const char* name;
    Op op;
    uint8_t symbol;
    Value argument;
    uint32_t axis;
    std::string expected;
  } cases[] = {
      {"last step", Op::kReduce, kPlus, Ints({2147483647, 1}), 0, "F:2147483648"},
      {"middle step, result fits", Op::kReduce, kPlus, Ints({-1, 2147483647, 1}), 0,
       "F:2147483647"},
      {"first axis", Op::kReduce, kMinus, Reshaped(Ints({-2147483647 - 1, 0, 1, 1}), {2, 2}), 0,
       "F[2]:-2147483649 -1"},
      {"times", Op::kReduce, kTimes, Ints({65536, 65536, 1}), 0, "F:4294967296"},
      {"scan", Op::kScan, kPlus, Ints({2147483647, 1, -5}), 0, "F[3]:2147483647 2147483648 2147483643"},
      {"scan of products", Op::kScan, kTimes, Ints({100000, 100000, 3}), 0,
       "F[3]:100000 10000000000 30000000000"},
      {"difference scan", Op::kScan, kMinus, Ints({0, 2147483647, -1}), 0,
       "F[3]:0 -2147483647 -2147483648"},
      // 1*¯1 is 1, an integer, though the integer kernel cannot tell.
      {"power of a negative exponent", Op::kReduce, kPower, Ints({1, -1, 3}), 0, "I:1"},
      {"residue by the smallest integer", Op::kReduce, kResidue, Ints({-2147483647 - 1, 5}), 0,
       "I:-2147483643"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool generic : {false, true})
      EXPECT_EQ(Text(Apply(*ws, c.op, c.symbol, c.argument, c.axis, generic)), c.expected);
  }
}

// The outcome to the last bit: the result's type, shape and text, and each
// float's bits.
std::string Exactly(const Outcome& o) {
  std::string s = Text(o);
  if (o.error == 0 && o.type == etype::kFloat)
    for (double d : o.numbers) s += " " + std::to_string(std::bit_cast<uint64_t>(d));
  if (!o.unusedBitsClear) s += " (bits after the last element set)";
  return s;
}

// + ⌈ ⌊ along the last axis reduce whole vectors in lanes: the same result
// to the bit as the element loop's right-to-left fold, at the edges where a
// step of that fold leaves 32 bits (while the total may fit) and where a
// float sum depends on its order.
TEST(ReductionLoops, WholeVectorsGiveTheFoldsResultToTheBit) {
  auto ws = MakeClearWorkspace();
  constexpr int32_t kMax = 2147483647, kMin = -kMax - 1;
  std::vector<int32_t> seesaw;  // the sign sums overflow, no step does
  for (int i = 0; i < 1000; ++i) seesaw.push_back(i % 2 ? kMax : -kMax);
  std::vector<int32_t> late(1000, 1);  // the first element's step overflows
  late.front() = kMax;
  std::vector<int32_t> early(1000, -1);  // a step near the end overflows, the total fits
  early.back() = kMax;
  early[997] = 2;
  std::vector<double> wide;
  for (int i = 0; i < 999; ++i) wide.push_back(i % 3 ? 1e16 : 1.0 + i * 0.1);
  struct Case {
    const char* name;
    uint8_t symbol;
    Value argument;
    std::string expected;  // or "" where only the paths are compared
  } cases[] = {
      {"sum to the largest integer", kPlus, Ints({kMax - 1, 1}), "I:2147483647"},
      {"sum one past it", kPlus, Ints({kMax, 1}), "F:2147483648"},
      {"sum to the smallest integer", kPlus, Ints({-kMax, -1}), "I:-2147483648"},
      {"sum one below it", kPlus, Ints({kMin, -1}), "F:-2147483649"},
      {"a middle step overflows, the total fits", kPlus, Ints({-5, 1, kMax}), "F:2147483643"},
      {"steps overflow near the end", kPlus, Ints(early), ""},
      {"the last step overflows", kPlus, Ints(late), ""},
      {"the sign sums overflow, no step does", kPlus, Ints(seesaw), "I:0"},
      {"rows", kPlus, Reshaped(Ints({kMax, 0, 1, kMax - 1, 1, 0}), {2, 3}), "F[2]:2147483648 2147483647"},
      {"rows that fit", kPlus, Reshaped(Ints({3, -4, 5, 6}), {2, 2}), "I[2]:-1 11"},
      {"largest integer", kCeiling, Ints({kMin, -3, kMax, 0}), "I:2147483647"},
      {"smallest integer", kFloor, Ints({kMax, -3, kMin, 0}), "I:-2147483648"},
      {"largest of rows", kCeiling, Reshaped(Ints({kMin, kMin, -7, 2}), {2, 2}), "I[2]:-2147483648 2"},
      {"float sum in the fold's order", kPlus, Floats({1.0, 1e16, -1e16, 0.5}), ""},
      {"a long float sum", kPlus, Floats(wide), ""},
      {"float sum of zeros", kPlus, Floats({-0.0, -0.0}), ""},
      {"float sum out of range", kPlus, Floats({-1e308, 1e308, 1e308}), "error " + std::to_string(errc::kDomain)},
      {"largest float", kCeiling, Floats({-2.5, 1e-300, -0.0, 7.25, 0.0}), ""},
      {"smallest float", kFloor, Floats({2.5, -1e-300, 0.0, -7.25, -0.0}), ""},
      {"zeros of both signs", kFloor, Floats({0.0, -0.0, 0.0}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t last = uint32_t(std::max<size_t>(c.argument.shape.size(), 1) - 1);
    const std::string typed = Exactly(Apply(*ws, Op::kReduce, c.symbol, c.argument, last, false));
    EXPECT_EQ(typed, Exactly(Apply(*ws, Op::kReduce, c.symbol, c.argument, last, true)));
    if (!c.expected.empty()) EXPECT_EQ(typed.substr(0, c.expected.size()), c.expected);
  }
}

// A shape of `rank` axes, each a length drawn from `lengths`; `count` is
// its number of elements.
template <size_t N>
std::vector<uint32_t> RandomShape(std::mt19937& random, uint32_t rank,
                                  const uint32_t (&lengths)[N], uint32_t& count) {
  std::vector<uint32_t> shape;
  count = 1;
  for (uint32_t k = 0; k < rank; ++k) {
    shape.push_back(lengths[random() % N]);
    count *= shape.back();
  }
  return shape;
}

// The one-pass scans of − on integers and of the logical functions on
// booleans against reducing every prefix again, to the bit: the same type
// (a step out of 32 bits makes the whole result float), the same numbers,
// along every axis, with vectors on and off word boundaries.
TEST(ScanLoops, OnePassScansGiveWhatReducingEveryPrefixGives) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  constexpr int32_t kMax = 2147483647, kMin = -2147483647 - 1;
  struct Case {
    const char* name;
    uint8_t symbol;
    Value argument;
    uint32_t axis;
    std::string expected;  // the generic loop's text, "" where it is not shown
  } cases[] = {
      {"differences", kMinus, Ints({5, 3, 8, -2}), 0, "I[4]:5 2 10 12"},
      {"differences of bits", kMinus, Bools({1, 1, 0, 1, 1}), 0, "I[5]:1 0 0 -1 0"},
      {"one element", kMinus, Ints({kMin}), 0, "I[1]:-2147483648"},
      {"empty", kMinus, Ints({}), 0, "I[0]:"},
      {"prefixes fit, a step does not", kMinus, Ints({kMax, kMax, -1}), 0,
       "F[3]:2147483647 0 -1"},
      {"the smallest integer, reached", kMinus, Ints({-1, kMin}), 0, "I[2]:-1 2147483647"},
      {"the smallest integer, passed", kMinus, Ints({0, kMin}), 0, "F[2]:0 2147483648"},
      {"the last step only", kMinus, Ints({kMin, 1}), 0, "F[2]:-2147483648 -2147483649"},
      {"an early step of a late prefix", kMinus, Ints({1, kMax, -1, 0, 0, 0}), 0, ""},
      {"differences down the columns", kMinus, Reshaped(Ints({1, 2, 3, 4, 5, 6}), {3, 2}), 0,
       "I[3 2]:1 2 -2 -2 3 4"},
      {"along the rows", kMinus, Reshaped(Ints({1, 2, 3, 4, 5, 6}), {2, 3}), 1,
       "I[2 3]:1 -1 2 4 -1 5"},
      {"a column overflows", kMinus, Reshaped(Ints({0, 0, 7, kMin}), {2, 2}), 0,
       "F[2 2]:0 0 -7 2147483648"},
      {"not greater", kLessEqual, Bools({1, 0, 1, 1, 0}), 0, "B[5]:1 0 1 1 1"},
      {"greater", kGreater, Bools({1, 1, 1, 1, 0}), 0, "B[5]:1 0 1 0 0"},
      {"not less", kGreaterEqual, Bools({0, 0, 0, 0, 0}), 0, "B[5]:0 1 0 1 0"},
      {"nand", kNand, Bools({1, 1, 1, 0}), 0, "B[4]:1 0 1 1"},
      {"nor", kNor, Bools({0, 0, 0, 1}), 0, "B[4]:0 1 0 0"},
      {"nand down 3 columns", kNand, Reshaped(Bools({1, 1, 0, 1, 0, 1, 1, 1, 1}), {3, 3}), 0,
       "B[3 3]:1 1 0 0 1 1 1 0 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome generic = Apply(*ws, Op::kScan, c.symbol, c.argument, c.axis, true);
    if (!c.expected.empty()) {
      EXPECT_EQ(Text(generic), c.expected);
    }
    EXPECT_EQ(Exactly(Apply(*ws, Op::kScan, c.symbol, c.argument, c.axis, false)), Exactly(generic));
  }

  // Random arrays: integers near the ends of the range (so that about half
  // the prefixes overflow somewhere) and small ones, and bits for every
  // logical function, on lengths around the word boundaries.
  std::mt19937 random(6133);
  const uint8_t logical[] = {kOr, kAnd, kNotEqual, kEqual, kLess, kLessEqual,
                             kGreater, kGreaterEqual, kNand, kNor};
  const uint32_t lengths[] = {0, 1, 2, 3, 31, 32, 33, 63, 64, 65, 100};
  int floats = 0, integers = 0;
  for (int round = 0; round < 600; ++round) {
    const uint32_t rank = 1 + random() % 2;
    uint32_t count = 0;
    const std::vector<uint32_t> shape = RandomShape(random, rank, lengths, count);
    std::vector<int32_t> values(count);
    const bool bits = round % 2 == 1;
    const int spread = int(random() % 3);
    for (int32_t& v : values)
      v = bits         ? int32_t(random() % 2)
          : spread == 0 ? int32_t(random() % 19) - 9
          : spread == 1 ? int32_t(uint32_t(random()))
                        : (random() % 2 ? kMax - int32_t(random() % 3) : kMin + int32_t(random() % 3));
    const uint8_t symbol = bits ? logical[random() % std::size(logical)] : kMinus;
    const Value argument = Reshaped(bits ? Bools(values) : Ints(values), shape);
    const uint32_t axis = random() % rank;
    SCOPED_TRACE("symbol " + std::to_string(symbol) + " along axis " + std::to_string(axis) +
                 ", round " + std::to_string(round));
    const Outcome generic = Apply(*ws, Op::kScan, symbol, argument, axis, true);
    EXPECT_EQ(Exactly(Apply(*ws, Op::kScan, symbol, argument, axis, false)), Exactly(generic));
    if (!bits) ++(generic.type == etype::kFloat ? floats : integers);
  }
  EXPECT_GT(floats, 40);
  EXPECT_GT(integers, 40);
}

// Scans of integers and floats, by the one-pass loops or, for the functions
// they do not serve, every prefix reduced again by the reduction loops, and
// the comparisons (whose results after the first are bits) composed: to the
// bit what the element loop gives (a zero's sign too), an integer overflow
// anywhere redoing the whole scan in floats, along every axis.
TEST(ScanLoops, NumericScansGiveWhatTheElementLoopGivesToTheBit) {
  auto ws = MakeClearWorkspace(4 * 1024 * 1024);
  std::mt19937 random(8819);
  ArgumentMaker maker(31);
  const uint8_t functions[] = {kMinus, kDivide, kResidue, kPower, kBinomial, kLog,
                               kCircle, kPlus, kTimes, kCeiling, kFloor, kLess,
                               kLessEqual, kEqual, kGreaterEqual, kGreater, kNotEqual};
  const bool comparison[] = {false, false, false, false, false, false, false, false, false,
                             false, false, true, true, true, true, true, true};
  const uint32_t lengths[] = {1, 2, 3, 7, 20, 33};
  int compared = 0, floats = 0;
  for (int round = 0; round < 700; ++round) {
    const size_t pick = random() % std::size(functions);
    const uint8_t symbol = functions[pick];
    const uint8_t type = random() % 2 ? etype::kInteger : etype::kFloat;
    const uint32_t rank = 1 + random() % 3;
    uint32_t count = 0;
    const std::vector<uint32_t> shape = RandomShape(random, rank, lengths, count);
    Value argument = Reshaped(maker.Make(type, int(count), false), shape);
    // Small values keep powers, products and binomials mostly in range (and
    // bring zeros with a sign), and make ties and zeros and ones for the
    // comparisons; the others take any.
    if (symbol == kPower || symbol == kBinomial || symbol == kCircle || symbol == kLog ||
        symbol == kTimes || comparison[pick]) {
      for (int32_t& v : argument.ints) v = v % 4;
      for (double& v : argument.floats) v = std::fmod(v, 2.5);
    }
    const uint32_t axis = random() % rank;
    SCOPED_TRACE("symbol " + std::to_string(symbol) + " of type " + std::to_string(type) +
                 " along axis " + std::to_string(axis) + ", round " + std::to_string(round));
    const Outcome generic = Apply(*ws, Op::kScan, symbol, argument, axis, true);
    EXPECT_EQ(Exactly(Apply(*ws, Op::kScan, symbol, argument, axis, false)), Exactly(generic));
    if (generic.error == 0) {
      ++compared;
      floats += generic.type == etype::kFloat;
    }
  }
  EXPECT_GT(compared, 350);
  EXPECT_GT(floats, 140);
}

// The float differences (the retry after an integer overflow) are written
// only while every step of every prefix stays within 2^53, where each step
// of the float reductions is exact; beyond, where a step may round, the
// loop leaves the scan to them with nothing written.
TEST(ScanLoops, FloatDifferencesAreWrittenOnlyWhereEveryStepIsExact) {
  auto ws = MakeClearWorkspace();
  constexpr int32_t kMax = 2147483647, kMin = -2147483647 - 1;
  // The magnitudes of this many elements of 2^31 − 1 pass 2^53.
  constexpr int64_t kLong = (int64_t(1) << 22) + 8;
  struct Case {
    const char* name;
    std::vector<int32_t> in;
    int answer;
    double last;  // the last result when written
  } cases[] = {
      // x − (−x) adds 2^31 − 1 at each step.
      {"steps past 2^53", std::vector<int32_t>(kLong, kMax), typedloop::kNotHandled, 0},
      {"magnitudes past 2^53, every step within", std::vector<int32_t>(kLong, kMax), 0,
       2147483648.0},
      {"short", std::vector<int32_t>(1000, kMax), 0, 1000.0 * kMax},
  };
  for (int64_t i = 1; i < kLong; i += 2) cases[0].in[size_t(i)] = -kMax;
  cases[1].in[0] = 0;
  cases[1].in[1] = kMin;  // 0 − ¯2^31 leaves the integers
  for (int64_t i = 1; i < 1000; i += 2) cases[2].in[size_t(i)] = -kMax;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> out(c.in.size(), 0.5);
    ScanCall call;
    call.argument = reinterpret_cast<const uint8_t*>(c.in.data());
    call.result = reinterpret_cast<uint8_t*>(out.data());
    call.outer = 1;
    call.length = int64_t(c.in.size());
    call.stride = 1;
    call.symbolTimesFour = 4u * kMinus;
    EXPECT_EQ(ScanIntegerToFloatLoop(*ws, call), c.answer);
    if (c.answer != 0) {
      EXPECT_EQ(std::count(out.begin(), out.end(), 0.5), int64_t(out.size()));
    } else {
      EXPECT_EQ(out.back(), c.last);
    }
  }
}

// Every long loop ticks the attention countdown: an attention pressed
// while it runs ends it with INTERRUPT.
TEST(ReductionLoops, LongLoopsCanBeInterrupted) {
  auto ws = MakeClearWorkspace(16 * 1024 * 1024);
  AttentionPressed frontEnd;
  ws->services = &frontEnd;
  ws->orU16(hdr::kExecFlags, exec::kLineExecuting);
  ws->setU16(host::kAttentionMode, 1);
  const std::vector<int32_t> ones(300000, 1);
  const std::string interrupted = "error " + std::to_string(errc::kInterrupt);
  struct Case {
    const char* name;
    Op op;
    uint8_t symbol;
    Value argument;
    uint32_t axis;
    bool generic;
  } cases[] = {
      {"integer sum", Op::kReduce, kPlus, Ints(ones), 0, false},
      {"integer sum along the first axis", Op::kReduce, kPlus, Reshaped(Ints(ones), {3000, 100}), 0,
       false},
      {"count of ones", Op::kReduce, kPlus, Bools(ones), 0, false},
      {"or of bits", Op::kReduce, kOr, Bools(ones), 0, false},
      {"bits one by one", Op::kReduce, kLess, Bools(ones), 0, false},
      {"double sum", Op::kReduce, kDivide, Ints(ones), 0, false},
      {"integer fold", Op::kReduce, kPlus, Ints(ones), 0, true},
      {"integer maximum", Op::kReduce, kCeiling, Ints(ones), 0, false},
      {"float sum", Op::kReduce, kPlus, Floats(std::vector<double>(300000, 1.5)), 0, false},
      {"float minimum", Op::kReduce, kFloor, Floats(std::vector<double>(300000, 1.5)), 0, false},
      {"extended fold", Op::kReduce, kMinus, Floats(std::vector<double>(300000, 1.5)), 0, true},
      {"running sum", Op::kScan, kPlus, Ints(ones), 0, false},
      {"running or", Op::kScan, kOr, Bools(ones), 0, false},
      {"running doubles", Op::kScan, kTimes, Floats(std::vector<double>(300000, 1.0)), 0, false},
      {"running differences", Op::kScan, kMinus, Ints(ones), 0, false},
      {"running nand", Op::kScan, kNand, Bools(ones), 0, false},
      {"comparisons of integers", Op::kScan, kLess, Ints(ones), 0, false},
      {"every prefix again", Op::kScan, kMinus, Floats(std::vector<double>(1000, 1.5)), 0, false},
      {"identities of an empty axis", Op::kReduce, kTimes, Reshaped(Ints({}), {300000, 0}), 1,
       false},
      {"an axis of length one", Op::kReduce, kPlus, Reshaped(Ints(ones), {300000, 1}), 1, false},
      {"an axis of length one, generic", Op::kReduce, kPlus, Reshaped(Ints(ones), {300000, 1}), 1,
       true},
      {"reverse", Op::kReverse, kPlus, Ints(ones), 0, false},
      {"reverse of bits", Op::kReverse, kPlus, Bools(ones), 0, false},
      {"reverse of rows", Op::kReverse, kPlus, Reshaped(Ints(ones), {3000, 100}), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ws->setU16(hdr::kPollCountdown, 0);
    frontEnd.pending = 1;
    EXPECT_EQ(Text(Apply(*ws, c.op, c.symbol, c.argument, c.axis, c.generic)).substr(0, 40),
              interrupted);
  }
  ws->services = nullptr;
}

// A boolean vector of n elements as Render shows it, with a 1 at `one`.
std::string BitsWithOne(uint32_t n, uint32_t one) {
  std::string s = "B[" + std::to_string(n) + "]:";
  for (uint32_t i = 0; i < n; ++i) s += std::string(i ? " " : "") + (i == one ? "1" : "0");
  return s;
}

TEST(OperatorKernels, StoreResultAtPlacesEachElement) {
  auto ws = MakeClearWorkspace();
  struct Case {
    const char* name;
    uint8_t type;
    uint64_t element;
    ExtendedValue value;
    std::string expected;  // the result after the store, or "discarded"
  } cases[] = {
      {"first bit: bit 31 of word 0", etype::kBoolean, 0, ext::kOne, BitsWithOne(33, 0)},
      {"bit 0 of word 0", etype::kBoolean, 31, ext::kOne, BitsWithOne(33, 31)},
      {"first bit of word 1", etype::kBoolean, 32, ext::kOne, BitsWithOne(33, 32)},
      {"integral double into an integer", etype::kInteger, 1, DoubleToExtendedValue(2.0),
       "I[3]:0 2 0"},
      {"fraction into an integer", etype::kInteger, 1, DoubleToExtendedValue(2.5), "discarded"},
      {"double", etype::kFloat, 2, DoubleToExtendedValue(-0.25), "F[3]:0 0 -0.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t stackPointer = ws->u32(hdr::kStackPointer);
    const uint32_t n = c.type == etype::kBoolean ? 33 : 3;
    const uint32_t shape = AllocateArray(*ws, n, 4, c.type);
    ws->setU32(shape, n);
    const uint64_t bytes = ElementDataBytes(c.type, n);
    std::memset(ws->at(shape + 4, int64_t(bytes)), 0, bytes);
    WriteExtended(*ws, ext::kResultSlot, c.value);
    const int answer = StoreResultAt(*ws, c.element);
    if (c.expected == "discarded") {
      EXPECT_EQ(answer, 0);
      EXPECT_EQ(ws->u32(hdr::kStackPointer), stackPointer);
      EXPECT_TRUE(ws->u32(hdr::kPropertyWord) & prop::kFloatResult);
      ws->setU32(hdr::kPropertyWord, 0);
      continue;
    }
    EXPECT_EQ(answer, 4);
    EXPECT_EQ(Render(*ws, shape - obj::kShape), c.expected);
    uint32_t top;
    PopStackEntries(*ws, 1, top);
  }
}

TEST(OperatorKernels, KernelsCombineThePairInTheSlots) {
  auto ws = MakeClearWorkspace();
  ws->setU8(hdr::kLeftDescriptor + desc::kType, etype::kInteger);
  ws->setU8(kRight + desc::kType, etype::kInteger);
  struct Case {
    uint8_t symbol;
    int32_t expected;
  } cases[] = {{kMinus, 4}, {kZero, 0}, {kCeiling, 7}, {kResidue, 3}, {kGreater, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    // A kernel may change the operand slots: each case loads them afresh.
    WriteExtended(*ws, ext::kLeftSlot, IntegerToExtended(7));
    WriteExtended(*ws, ext::kRightSlot, IntegerToExtended(3));
    WriteExtended(*ws, ext::kResultSlot, IntegerToExtended(99));
    ApplyDyadicKernel(*ws, 4u * c.symbol);
    int32_t value;
    ASSERT_EQ(ExtendedToInteger(ReadExtended(*ws, ext::kResultSlot), &value), ext::kDone);
    EXPECT_EQ(value, c.expected);
  }
  EXPECT_EQ(ApplyBooleanKernel(*ws, 4u * kLess, 0, 1), 1u);
  EXPECT_EQ(ApplyBooleanKernel(*ws, 4u * kLess, 1, 1), 0u);
  EXPECT_EQ(ApplyBooleanKernel(*ws, 4u * kNand, 1, 1), 0u);
  EXPECT_EQ(RaisedCode(*ws, [&] { ApplyDyadicKernel(*ws, 4u * 'Q'); }), -1);
}

}  // namespace
}  // namespace zelk
