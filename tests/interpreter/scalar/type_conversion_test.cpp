// Element-type conversion: runs of elements moved into a result of another
// type, packed boolean words, and the double/integer conversions.
#include "interpreter/scalar/type_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::MakeClearWorkspace;
using test::RaisedCode;

constexpr int64_t kSource = hdr::kLeftDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;

// Allocates a vector of `count` elements with the given data bytes and returns
// the stack slot that holds its offset.
uint32_t MakeVector(Workspace& ws, uint8_t type, uint32_t count, const void* data,
                    size_t bytes) {
  const uint32_t shape = AllocateArray(ws, count, 4, type);
  ws.setU32(shape, count);
  if (bytes) std::memcpy(ws.at(shape + 4, int64_t(bytes)), data, bytes);
  return ws.u32(kResult + desc::kHolderPointer);
}

// Sets the left descriptor over the vector held at `holder`; `single` makes it
// a single element standing for every position.
void SetUpSource(Workspace& ws, uint32_t holder, bool single) {
  const uint32_t object = ws.u32(holder);
  const uint8_t type = ws.u8(object + obj::kType);
  ws.setU8(kSource + desc::kType, type);
  ws.setU8(kSource + desc::kShapeFlags, single ? desc::kSingle : desc::kRankOne);
  ws.setU32(kSource + desc::kHolderPointer, holder);
  ws.setU32(kSource + desc::kCursor, 16);
  ws.setU32(kSource + desc::kFirstElement, 16);
  ws.setU32(kSource + desc::kCount, ws.u32(object + obj::kShape));
  const uint32_t size = ElementSizeOfType(type);
  ws.setU32(kSource + desc::kStride, single ? 0 : size);
  ws.setU32(kSource + desc::kBitBuffer, 0);
  ws.setU16(kSource + desc::kBitsLeft, 0);
}

// The data of the result last allocated (a vector).
const uint8_t* ResultData(Workspace& ws) {
  return ws.at(ws.u32(ws.u32(kResult + desc::kHolderPointer)) + 16);
}
uint32_t ResultWord(Workspace& ws, int i) {
  uint32_t w;
  std::memcpy(&w, ResultData(ws) + 4 * i, 4);
  return w;
}

TEST(ConvertElementType, BooleanResultFilledByTwoCallsHasZerosAfterItsLastElement) {
  auto ws = MakeClearWorkspace();
  const uint32_t ones[2] = {0xFFFFFFFF, 0xFFFFFFFF};
  const uint32_t holder = MakeVector(*ws, etype::kBoolean, 33, ones, 8);
  AllocateArray(*ws, 33, 4, etype::kBoolean);
  std::memset(ws->at(ws->u32(ws->u32(kResult + desc::kHolderPointer)) + 16, 8), 0xAB, 8);
  SetUpSource(*ws, holder, false);
  EXPECT_EQ(ConvertElementType(*ws, 3, kSource), 0);
  EXPECT_EQ(ws->u16(kResult + desc::kBitsLeft), 29);
  EXPECT_EQ(ConvertElementType(*ws, 30, kSource), 4);
  EXPECT_EQ(ResultWord(*ws, 0), 0xFFFFFFFFu);
  EXPECT_EQ(ResultWord(*ws, 1), 0x80000000u);
}

TEST(ConvertElementType, ExactlyThirtyTwoBooleansStoreOneWord) {
  auto ws = MakeClearWorkspace();
  const uint32_t word = 0xA5A5A5A5;
  const uint32_t holder = MakeVector(*ws, etype::kBoolean, 32, &word, 4);
  AllocateArray(*ws, 32, 4, etype::kBoolean);
  SetUpSource(*ws, holder, false);
  EXPECT_EQ(ConvertElementType(*ws, 32, kSource), 4);
  EXPECT_EQ(ResultWord(*ws, 0), word);
}

TEST(ConvertElementType, SingleBooleanRepeated) {
  auto ws = MakeClearWorkspace();
  const uint32_t one = 0x80000000;
  const uint32_t holder = MakeVector(*ws, etype::kBoolean, 1, &one, 4);
  AllocateArray(*ws, 40, 4, etype::kInteger);
  SetUpSource(*ws, holder, true);
  EXPECT_EQ(ConvertElementType(*ws, 40, kSource), 4);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(ResultWord(*ws, i), 1u);

  AllocateArray(*ws, 40, 4, etype::kBoolean);
  SetUpSource(*ws, holder, true);
  EXPECT_EQ(ConvertElementType(*ws, 40, kSource), 4);
  EXPECT_EQ(ResultWord(*ws, 0), 0xFFFFFFFFu);
  EXPECT_EQ(ResultWord(*ws, 1), 0xFF000000u);
}

TEST(ConvertElementType, NumbersBetweenTypes) {
  auto ws = MakeClearWorkspace();
  const double floats[3] = {3.0, -0.0, 1.0};
  const uint32_t floatHolder = MakeVector(*ws, etype::kFloat, 3, floats, 24);
  AllocateArray(*ws, 3, 4, etype::kInteger);
  SetUpSource(*ws, floatHolder, false);
  EXPECT_EQ(ConvertElementType(*ws, 3, kSource), 4);
  EXPECT_EQ(int32_t(ResultWord(*ws, 0)), 3);
  EXPECT_EQ(int32_t(ResultWord(*ws, 1)), 0);

  const int32_t ints[2] = {-7, 2147483647};
  const uint32_t intHolder = MakeVector(*ws, etype::kInteger, 2, ints, 8);
  AllocateArray(*ws, 2, 4, etype::kFloat);
  SetUpSource(*ws, intHolder, false);
  EXPECT_EQ(ConvertElementType(*ws, 2, kSource), 4);
  double d[2];
  std::memcpy(d, ResultData(*ws), 16);
  EXPECT_EQ(d[0], -7.0);
  EXPECT_EQ(d[1], 2147483647.0);

  const double half = 2.5;
  const uint32_t halfHolder = MakeVector(*ws, etype::kFloat, 1, &half, 8);
  AllocateArray(*ws, 1, 4, etype::kInteger);
  SetUpSource(*ws, halfHolder, false);
  EXPECT_EQ(RaisedCode(*ws, [&] { ConvertElementType(*ws, 1, kSource); }), -1);
}

TEST(ConvertElementType, ImpossiblePairsAndOverrunsAreInconsistencies) {
  auto ws = MakeClearWorkspace();
  for (uint8_t source : {etype::kBoolean, etype::kInteger, etype::kFloat, etype::kCharacter,
                         etype::kCell16, etype::kNested}) {
    EXPECT_EQ(ConversionCode(source, etype::kCell16, false), conv::kImpossible);
    EXPECT_EQ(ConversionCode(etype::kCell16, source, true), conv::kImpossible);
  }
  EXPECT_EQ(ConversionCode(etype::kInteger, etype::kCharacter, false), conv::kImpossible);
  EXPECT_EQ(ConversionCode(etype::kNested, etype::kInteger, false), conv::kImpossible);
  EXPECT_EQ(ConversionCode(etype::kCharacter, etype::kNested, true),
            conv::kCharacterToNestedSingle);

  const int32_t ints[2] = {1, 2};
  const uint32_t holder = MakeVector(*ws, etype::kInteger, 2, ints, 8);
  AllocateArray(*ws, 1, 4, etype::kInteger);
  SetUpSource(*ws, holder, false);
  EXPECT_EQ(RaisedCode(*ws, [&] { ConvertElementType(*ws, 2, kSource); }), -1);
  AllocateArray(*ws, 2, 4, etype::kCharacter);
  SetUpSource(*ws, holder, false);
  EXPECT_EQ(RaisedCode(*ws, [&] { ConvertElementType(*ws, 2, kSource); }), -1);
}

TEST(ConvertElementType, SingleCharacterIntoANestedResultMakesSeparateCleanItems) {
  auto ws = MakeClearWorkspace();
  const char a = 'a';
  const uint32_t holder = MakeVector(*ws, etype::kCharacter, 1, &a, 1);
  const uint32_t shape = AllocateArray(*ws, 4, 4, etype::kNested, 4 * 16);
  ws->setU32(shape, 4);
  const uint32_t object = shape - obj::kShape;
  // Stale bytes where the items go: none of them may survive.
  std::memset(ws->at(object + 32, 64), 0xEE, 64);
  SetUpSource(*ws, holder, true);
  EXPECT_EQ(ConvertElementType(*ws, 4, kSource), 4);
  for (int i = 0; i < 4; ++i) {
    const uint32_t item = object + ws->u32(object + 16 + 4 * i);
    EXPECT_EQ(item, object + 32 + 16 * uint32_t(i));
    EXPECT_EQ(ws->u32(item + 4), 16u);
    EXPECT_EQ(ws->u8(item + 8), etype::kCharacter);
    EXPECT_EQ(ws->u16(item + 10), 0);
    EXPECT_EQ(ws->u32(item + 12), uint32_t(uint8_t('a'))) << "the bytes after it are zero";
  }
}

TEST(FetchBooleanWord, PacksNumbersAndRefusesOthers) {
  auto ws = MakeClearWorkspace();
  const int32_t ints[3] = {1, 0, 1};
  const uint8_t* cursor = reinterpret_cast<const uint8_t*>(ints);
  EXPECT_EQ(FetchBooleanWord(*ws, 4, 3, etype::kInteger, cursor), 0xA0000000u);
  EXPECT_EQ(cursor, reinterpret_cast<const uint8_t*>(ints + 3));

  std::vector<int32_t> many(40, 1);
  cursor = reinterpret_cast<const uint8_t*>(many.data());
  EXPECT_EQ(FetchBooleanWord(*ws, 4, 40, etype::kInteger, cursor), 0xFFFFFFFFu);
  EXPECT_EQ(cursor, reinterpret_cast<const uint8_t*>(many.data() + 32));

  const int32_t one = 1;
  cursor = reinterpret_cast<const uint8_t*>(&one);
  EXPECT_EQ(FetchBooleanWord(*ws, 0, 5, etype::kInteger, cursor), 0xF8000000u);
  EXPECT_EQ(cursor, reinterpret_cast<const uint8_t*>(&one));

  const double floats[2] = {1, -0.0};
  cursor = reinterpret_cast<const uint8_t*>(floats);
  EXPECT_EQ(FetchBooleanWord(*ws, 8, 2, etype::kFloat, cursor), 0x80000000u);

  // A double must be 0 or 1 itself: no tolerance, as for the logical kernels.
  for (double notBoolean : {0.5, 1.00000000000001, 1e-300}) {
    const double pair[2] = {1, notBoolean};
    cursor = reinterpret_cast<const uint8_t*>(pair);
    EXPECT_EQ(RaisedCode(*ws, [&] { FetchBooleanWord(*ws, 8, 2, etype::kFloat, cursor); }),
              errc::kDomain)
        << notBoolean;
  }
  const int32_t two = 2;
  cursor = reinterpret_cast<const uint8_t*>(&two);
  EXPECT_EQ(RaisedCode(*ws, [&] { FetchBooleanWord(*ws, 4, 1, etype::kInteger, cursor); }),
            errc::kDomain);
  const uint32_t singleBit = 0x80000000;
  cursor = reinterpret_cast<const uint8_t*>(&singleBit);
  EXPECT_EQ(FetchBooleanWord(*ws, 0, 7, etype::kBoolean, cursor), 0xFFFFFFFFu);
}

TEST(DoubleToInteger, Table) {
  struct Row {
    const char* name;
    double value;
    int answer;
    int32_t integer;
  } rows[] = {
      {"negative zero", -0.0, 4, 0},
      {"tiny", 1E-20, 4, 0},
      {"most negative", -2147483648.0, 4, -2147483647 - 1},
      {"most positive", 2147483647.0, 4, 2147483647},
      {"one past the top", 2147483648.0, 0, 0},
      {"infinity", std::numeric_limits<double>::infinity(), 0, 0},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {"within the fixed tolerance", 1 + 5E-14, 4, 1},
      {"beyond it", 1 + 6E-14, 0, 0},
      {"just below one", 1 - 2E-14, 4, 1},
      {"a half", 0.5, 0, 0},
      {"negative", -12.0, 4, -12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int32_t out = 99;
    EXPECT_EQ(DoubleToInteger(row.value, out), row.answer);
    if (row.answer == 4) {
      EXPECT_EQ(out, row.integer);
    }
  }
}

TEST(IntegerToDouble, SplitsTheDoubleIntoWords) {
  uint32_t low = 1;
  EXPECT_EQ(IntegerToDouble(0, low), 0u);
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(IntegerToDouble(1, low), 0x3FF00000u);
  EXPECT_EQ(IntegerToDouble(-2147483647 - 1, low), 0xC1E00000u);
  EXPECT_EQ(IntegerToDouble(3, low), 0x40080000u);
}

}  // namespace
}  // namespace zelk
