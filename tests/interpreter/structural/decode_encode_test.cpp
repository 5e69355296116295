// Decode and encode against their definitions: decoding the digits encode
// gives is the number modulo the product of the radices (or the number, under
// a leading radix of 0), and the integer and floating-point computations give
// the same numbers wherever both hold them.
#include "interpreter/structural/decode_encode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/scalar/scalar_values.h"
#include "interpreter/structural/indexing_services.h"
#include "support/property_words.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

constexpr uint8_t kDecodeSymbol = 66;  // ⊥
constexpr uint8_t kEncodeSymbol = 78;  // ⊤
constexpr uint32_t kFloatResult = 0x10;

struct Outcome {
  int error = 0;
  uint8_t type = 0;
  std::vector<uint32_t> shape;
  std::vector<double> values;
};

// Applies a handler to two values as the dispatch does, and reads the
// numeric result back; the stack is restored whatever happened.
Outcome Apply(Workspace& ws, PrimitiveHandler handler, uint8_t symbol, uint32_t extraProperty,
              const test::Value& left, const test::Value& right) {
  Outcome out;
  const uint32_t stackPointer = ws.u32(hdr::kStackPointer);
  out.error = test::RaisedCode(ws, [&] {
    const uint32_t rightHolder = test::PushValue(ws, right);
    const uint32_t function = PushStackEntry(ws, StackEntry{0, 0, 2u * symbol});
    const uint32_t leftHolder = test::PushValue(ws, left);
    SetUpArgumentDescriptor(ws, argmask::kLeft, hdr::kLeftDescriptor, leftHolder);
    SetUpArgumentDescriptor(ws, argmask::kRight, hdr::kRightDescriptor, rightHolder);
    handler(ws, ws.u32(leftHolder), ws.u32(rightHolder), function,
            test::PropertyOf(symbol) | extraProperty);
    const uint32_t result = ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue);
    out.type = ws.u8(result + obj::kType);
    const uint32_t rank = ArrayRank(ws, result);
    for (uint32_t k = 0; k < rank; ++k) out.shape.push_back(ws.u32(result + obj::kShape + 4 * k));
    const int64_t data = result + obj::kShape + 4 * int64_t(rank);
    const uint64_t count = ElementCount(ws, result);
    for (uint64_t i = 0; i < count; ++i) {
      switch (out.type) {
        case etype::kBoolean: out.values.push_back(BooleanAt(ws, data, i)); break;
        case etype::kInteger: out.values.push_back(ws.i32(data + 4 * int64_t(i))); break;
        default: out.values.push_back(ws.f64(data + 8 * int64_t(i))); break;
      }
    }
    EXPECT_EQ(VerifyHeap(ws), "");
  });
  uint32_t top = 0;
  const uint32_t now = ws.u32(hdr::kStackPointer);
  if (now < stackPointer) PopStackEntries(ws, (stackPointer - now) / entry::kBytes, top);
  return out;
}

test::Value IntegerArray(const std::vector<double>& values, std::vector<uint32_t> shape) {
  test::Value v;
  v.shape = std::move(shape);
  for (double d : values) v.ints.push_back(int32_t(d));
  return v;
}

class DecodeEncodeTest : public ::testing::Test {
 protected:
  std::unique_ptr<Workspace> ws = test::MakeClearWorkspace(4 << 20);
  std::mt19937 random{28};

  int32_t Between(int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  }
  Outcome Encode(const test::Value& a, const test::Value& b, uint32_t extra = 0) {
    return Apply(*ws, zelk::Encode, kEncodeSymbol, extra, a, b);
  }
  Outcome Decode(const test::Value& a, const test::Value& b, uint32_t extra = 0) {
    return Apply(*ws, zelk::Decode, kDecodeSymbol, extra, a, b);
  }
};

TEST_F(DecodeEncodeTest, DecodingTheDigitsGivesTheNumberModuloTheRadices) {
  for (int trial = 0; trial < 300; ++trial) {
    const int digits = Between(1, 6);
    const bool leadingZero = trial % 3 == 0;
    std::vector<int32_t> radices;
    int64_t product = 1;
    for (int k = 0; k < digits; ++k) {
      const int32_t r = k == 0 && leadingZero ? 0 : Between(1, 40);
      radices.push_back(r);
      product *= r == 0 ? 1 : r;
    }
    std::vector<int32_t> numbers;
    for (int i = 0; i < 8; ++i)
      numbers.push_back(i < 2 ? (i == 0 ? INT32_MIN + 1 : INT32_MAX) : Between(-100000000, 100000000));
    const test::Value a = test::Ints(radices);
    const Outcome digitsOut = Encode(a, test::Ints(numbers));
    ASSERT_EQ(digitsOut.error, 0);
    ASSERT_EQ(digitsOut.shape, (std::vector<uint32_t>{uint32_t(digits), 8}));
    const Outcome back = Decode(a, IntegerArray(digitsOut.values, digitsOut.shape));
    ASSERT_EQ(back.error, 0);
    for (size_t i = 0; i < numbers.size(); ++i) {
      // The residue has the sign of the radices' product, which is positive.
      int64_t expected = numbers[i];
      if (!leadingZero) expected = ((expected % product) + product) % product;
      EXPECT_EQ(back.values[i], double(expected)) << "trial " << trial << " item " << i;
    }
  }
}

TEST_F(DecodeEncodeTest, IntegersAndFloatingPointAgree) {
  // Radices of either sign and 0; numbers up to the 32-bit edges, where the
  // integer computation gives up part-way and starts again in floating point.
  for (int trial = 0; trial < 300; ++trial) {
    const int digits = Between(1, 5);
    std::vector<int32_t> radices;
    for (int k = 0; k < digits; ++k) radices.push_back(Between(-12, 12));
    std::vector<int32_t> numbers = {INT32_MIN, INT32_MAX, 0, -1};
    for (int i = 0; i < 6; ++i) numbers.push_back(Between(INT32_MIN, INT32_MAX));
    const test::Value a = test::Ints(radices);
    const test::Value b = test::Ints(numbers);
    const Outcome exact = Encode(a, b);
    const Outcome floating = Encode(a, b, kFloatResult);
    ASSERT_EQ(exact.error, 0);
    ASSERT_EQ(floating.type, etype::kFloat);
    EXPECT_EQ(exact.values, floating.values) << "encode, trial " << trial;

    std::vector<int32_t> small;
    for (int k = 0; k < digits; ++k) small.push_back(Between(-9, 9));
    const test::Value d = test::Ints(small);
    const Outcome decoded = Decode(a, d);
    const Outcome decodedFloating = Decode(a, d, kFloatResult);
    ASSERT_EQ(decoded.error, 0);
    EXPECT_EQ(decoded.values, decodedFloating.values) << "decode, trial " << trial;
  }
}

TEST_F(DecodeEncodeTest, ResultTypesFollowTheValues) {
  struct Case {
    const char* name;
    bool encode;
    test::Value a, b;
    uint8_t type;
    std::vector<double> values;
  };
  const std::vector<Case> cases = {
      {"booleans decode to integers", false, test::Bools({1, 0, 1}), test::Bools({1, 1, 1}),
       etype::kInteger, {2}},
      {"a sum past 32 bits", false, test::Int(65536), test::Ints({32768, 0}), etype::kFloat,
       {2147483648.0}},
      {"a product past 32 bits, though the sum is back inside", false, test::Int(65536),
       test::Ints({32768, -1}), etype::kFloat, {2147483647.0}},
      {"a sum just past 32 bits", false, test::Int(-65536), test::Ints({32768, -1}),
       etype::kFloat, {-2147483649.0}},
      {"a digit of the most negative number", true, test::Ints({10, 10}), test::Int(INT32_MIN),
       etype::kFloat, {5, 2}},
      {"a radix of 0 keeps it whole", true, test::Int(0), test::Int(INT32_MIN), etype::kInteger,
       {double(INT32_MIN)}},
      {"a fraction", true, test::Ints({10, 10}), test::Float(12.5), etype::kFloat, {1, 2.5}},
      {"a fractional radix", true, test::Floats({1, 0.5}), test::Float(1.75), etype::kFloat,
       {0, 0.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = c.encode ? Encode(c.a, c.b) : Decode(c.a, c.b);
    ASSERT_EQ(out.error, 0);
    EXPECT_EQ(out.type, c.type);
    EXPECT_EQ(out.values, c.values);
  }
}

}  // namespace
}  // namespace zelk
