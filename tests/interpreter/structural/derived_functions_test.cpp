// Operator binding and brackets on the stack: the derived function objects the
// binding actions build, the index lists that brackets collect, and the axes
// recorded on functions.
#include "interpreter/structural/derived_functions.h"

#include <gtest/gtest.h>

#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/stack.h"
#include "interpreter/structural/axis.h"
#include "interpreter/structural/indexing_services.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::MakeClearWorkspace;
using test::RaisedCode;

constexpr uint8_t Token(uint8_t code) { return uint8_t(2 * code + 1); }
constexpr uint8_t kPlus = 45, kTimes = 61, kJot = 74, kComma = 44, kSlash = 47,
                  kBackslash = 63, kSlashFirst = 27, kBackslashFirst = 26, kEach = 33;

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_ = MakeClearWorkspace();
    PushStackEntry(ws(), StackEntry{entry::kLineStartTag, 0, 0});
  }
  Workspace& ws() { return *ws_; }
  uint32_t Top() { return ws().u32(hdr::kStackPointer); }
  StackEntry At(uint32_t n) { return ReadStackEntry(ws(), Top() + 6 * n); }
  uint32_t Depth() { return (ws().size() - 4 - Top()) / 6; }

  uint32_t Symbol(uint8_t cls, uint8_t code) {
    return PushStackEntry(ws(), StackEntry{cls, 0, Token(code)});
  }
  uint32_t Integers(const std::vector<int32_t>& values) {
    const uint32_t at = AllocateArray(ws(), int64_t(values.size()), 4, etype::kInteger);
    ws().setU32(at, uint32_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i) ws().setI32(at + 4 + 4 * i, values[i]);
    return Top();
  }
  StackEntry Operand(uint32_t object, int64_t field) {
    return StackEntry{ws().u8(object + field), ws().u8(object + field + 1),
                      ws().u32(object + field + 2)};
  }

  std::unique_ptr<Workspace> ws_;
};

TEST_F(BindingTest, SlashOperatorsFlagTheirDerivedFunction) {
  struct Case {
    uint8_t code;
    uint8_t flags;
  };
  for (const Case c : {Case{kSlash, 0x20}, Case{kBackslash, 0x30}, Case{kSlashFirst, 0x28},
                       Case{kBackslashFirst, 0x38}}) {
    SetUp();
    Integers({1, 2, 3});
    Symbol(syn::kSlash, c.code);
    Symbol(syn::kPrimitive, kPlus);
    const uint32_t depth = Depth();
    EXPECT_EQ(BuildSlashDerived(ws()), xstate::kParse);
    EXPECT_EQ(Depth(), depth - 1);
    const StackEntry f = At(0);
    EXPECT_EQ(f.tag, 0x95);
    EXPECT_EQ(f.aux, c.flags) << "code " << int(c.code);
    EXPECT_EQ(Operand(f.value, derivedobj::kFirstOperand).value, Token(kPlus));
    EXPECT_EQ(ws().u8(f.value + derivedobj::kAxisByte), 0);
    EXPECT_EQ(VerifyHeap(ws()), "");
  }
}

TEST_F(BindingTest, SlashCarriesItsAxisAndRefusesAFraction) {
  Integers({1, 2, 3});
  const uint32_t slash = Symbol(syn::kSlash, kSlash);
  ws().setU8(slash + entry::kValue + 2, 2);  // /[2]
  Symbol(syn::kPrimitive, kPlus);
  BuildSlashDerived(ws());
  EXPECT_EQ(ws().u8(At(0).value + derivedobj::kAxisByte), 2);

  SetUp();
  Integers({1, 2, 3});
  const uint32_t fractional = Symbol(syn::kSlash, kSlash);
  ws().setU8(fractional + entry::kValue + 3, 1);  // /[1.5]
  Symbol(syn::kPrimitive, kPlus);
  EXPECT_EQ(RaisedCode(ws(), [&] { BuildSlashDerived(ws()); }), errc::kAxis);
}

TEST_F(BindingTest, SlashBetweenTwoValuesIsReplicate) {
  Integers({1, 2, 3});
  const uint32_t slash = Symbol(syn::kSlash, kSlash);
  Integers({1, 0, 1});
  const uint32_t depth = Depth();
  EXPECT_EQ(BuildSlashDerived(ws()), xstate::kDispatchDyadicPrimitive);
  EXPECT_EQ(Depth(), depth);
  EXPECT_EQ(ws().u8(slash + entry::kTag), syn::kPrimitive);
}

TEST_F(BindingTest, AnArrayOperandIsCopiedIntoTheDerivedFunction) {
  // 1 0 1/ with no value to its right: the array waits inside the object.
  Symbol(syn::kSlash, kSlash);
  const uint32_t values = Integers({1, 0, 1});
  const uint32_t array = ws().u32(values + entry::kValue);
  BuildSlashDerived(ws());
  const uint32_t object = At(0).value;
  const StackEntry operand = Operand(object, derivedobj::kFirstOperand);
  EXPECT_EQ(operand.tag, derivedobj::kCopiedOperandTag);
  const uint32_t copy = object + operand.value;
  EXPECT_EQ(IntegerElement(ws(), copy, 2), 1);
  EXPECT_EQ(ElementCount(ws(), copy), 3u);
  EXPECT_TRUE(ws().u8(array + obj::kTag) & obj::kFree);  // the stack's array is released
  EXPECT_EQ(VerifyHeap(ws()), "");
}

TEST_F(BindingTest, AnArrayOperandTurnsBackIntoReplicateAtTheCall) {
  // (1 0 1⌿[1]) 4 5 6: at the call the operand is an array, so the slash
  // is replicate along the recorded axis with that array on its left.
  Symbol(syn::kSlash, kSlashFirst);
  ws().setU8(Top() + entry::kValue + 2, 1);
  Integers({1, 0, 1});
  BuildSlashDerived(ws());
  const uint32_t derivedObject = At(0).value;
  Integers({4, 5, 6});
  // Swap the two top entries: the function goes above its right argument.
  const StackEntry right = At(0);
  const StackEntry function = At(1);
  const uint32_t functionSlot = Top();
  MoveEntryTo(ws(), functionSlot, function);
  MoveEntryTo(ws(), functionSlot + 6, right);
  PushEmptyEntry(ws());
  RevertSlashToReplicate(ws(), functionSlot);
  const StackEntry slash = At(1);
  EXPECT_EQ(slash.tag, syn::kPrimitive);
  EXPECT_EQ(slash.value, uint32_t(Token(kSlashFirst)) | 1u << 16);
  EXPECT_EQ(slash.aux & 0x28, 0);
  const StackEntry left = At(0);
  EXPECT_EQ(left.tag, 0x81);
  EXPECT_EQ(IntegerElement(ws(), left.value, 0), 1);
  EXPECT_EQ(ElementCount(ws(), left.value), 3u);
  EXPECT_TRUE(ws().u8(derivedObject + obj::kTag) & obj::kFree);
  EXPECT_EQ(VerifyHeap(ws()), "");
}

TEST_F(BindingTest, EachFlagsItsFunctionAndTakesTheOperatorsPlace) {
  Integers({1, 2});
  Symbol(syn::kEach, kEach);
  Symbol(syn::kPrimitive, kPlus);
  const uint32_t depth = Depth();
  EXPECT_EQ(BuildEachDerived(ws()), xstate::kParse);
  EXPECT_EQ(Depth(), depth - 1);
  EXPECT_EQ(At(0).tag, 0x95);
  EXPECT_EQ(At(0).aux, 0x40);
  EXPECT_EQ(Operand(At(0).value, derivedobj::kFirstOperand).value, Token(kPlus));
  EXPECT_EQ(VerifyHeap(ws()), "");
}

TEST_F(BindingTest, JotDotMakesAnOuterProduct) {
  Symbol(syn::kPrimitive, kTimes);
  Symbol(syn::kDotWithOperand, 46);
  Symbol(syn::kPrimitive, kJot);
  EXPECT_EQ(BuildProductDerived(ws()), xstate::kParse);
  const StackEntry f = At(0);
  EXPECT_EQ(f.tag, 0x95);
  EXPECT_EQ(f.aux, 0x80);
  EXPECT_EQ(Operand(f.value, derivedobj::kFirstOperand).value, Token(kTimes));
  EXPECT_EQ(ws().u8(f.value + derivedobj::kOperatorEntry), 0);

  SetUp();
  Symbol(syn::kPrimitive, kTimes);
  Symbol(syn::kDotWithOperand, 46);
  const uint32_t jot = Symbol(syn::kPrimitive, kJot);
  ws().setU8(jot + entry::kValue + 2, 1);  // ∘[1].×
  EXPECT_EQ(RaisedCode(ws(), [&] { BuildProductDerived(ws()); }), errc::kAxis);
}

TEST_F(BindingTest, InnerProductHoldsBothOperands) {
  Symbol(syn::kPrimitive, kTimes);
  Symbol(syn::kDotWithOperand, 46);
  Symbol(syn::kPrimitive, kPlus);
  BuildProductDerived(ws());
  const StackEntry f = At(0);
  EXPECT_EQ(f.aux, 0);
  EXPECT_EQ(ws().u8(f.value + derivedobj::kOperatorEntry), derivedobj::kInnerProductMark);
  EXPECT_EQ(Operand(f.value, derivedobj::kFirstOperand).value, Token(kTimes));
  EXPECT_EQ(Operand(f.value, derivedobj::kSecondOperand).value, Token(kPlus));
}

TEST_F(BindingTest, AnOuterProductOfADerivedFunctionCopiesIt) {
  // ∘.(+¨): the each-derived function is copied into a fresh object.
  Symbol(syn::kEach, kEach);
  Symbol(syn::kPrimitive, kPlus);
  BuildEachDerived(ws());
  const uint32_t inner = At(0).value;
  Symbol(syn::kDotWithOperand, 46);
  Symbol(syn::kPrimitive, kJot);
  BuildProductDerived(ws());
  const StackEntry f = At(0);
  EXPECT_EQ(f.aux, 0x80);
  const StackEntry operand = Operand(f.value, derivedobj::kFirstOperand);
  EXPECT_EQ(operand.tag, derivedobj::kCopiedOperandTag);
  EXPECT_EQ(operand.aux, 0x40);
  const uint32_t copy = f.value + operand.value;
  EXPECT_EQ(Operand(copy, derivedobj::kFirstOperand).value, Token(kPlus));
  EXPECT_TRUE(ws().u8(inner + obj::kTag) & obj::kFree);
  EXPECT_EQ(VerifyHeap(ws()), "");
}

TEST_F(BindingTest, ADyadicOperatorTakesTheFirstItemOfATrailingStrand) {
  // f OP 1 2 3 at the end of a statement: OP's right operand is 1 and the
  // derived function's right argument is 2 3.
  const uint32_t strand = Integers({1, 2, 3});
  ws().orU8(ws().u32(strand + entry::kValue) + obj::kTag, obj::kOpenStrand);
  PushStackEntry(ws(), StackEntry{syn::kDyadicOperator, 0, 0x0102});
  EXPECT_EQ(BindDyadicOperator(ws()), xstate::kParse);
  const StackEntry bound = At(0);
  EXPECT_EQ(bound.tag, 0x93);
  EXPECT_EQ(Operand(bound.value, derivedobj::kOperatorEntry).value, 0x0102u);
  const StackEntry operand = Operand(bound.value, derivedobj::kFirstOperand);
  ASSERT_EQ(operand.tag, derivedobj::kCopiedOperandTag);
  const uint32_t copy = bound.value + operand.value;
  EXPECT_EQ(ArrayRank(ws(), copy), 0u);
  EXPECT_EQ(IntegerElement(ws(), copy, 0), 1);
  const StackEntry right = At(1);
  EXPECT_EQ(right.tag, 0x81);
  ASSERT_EQ(ElementCount(ws(), right.value), 2u);
  EXPECT_EQ(IntegerElement(ws(), right.value, 0), 2);
  EXPECT_EQ(IntegerElement(ws(), right.value, 1), 3);
  EXPECT_EQ(At(2).tag, entry::kLineStartTag);
  EXPECT_EQ(VerifyHeap(ws()), "");
}

TEST_F(BindingTest, AStrandWithMoreToItsRightIsTheOperandWhole) {
  Integers({9});
  const uint32_t strand = Integers({1, 2, 3});
  ws().orU8(ws().u32(strand + entry::kValue) + obj::kTag, obj::kOpenStrand);
  PushStackEntry(ws(), StackEntry{syn::kDyadicOperator, 0, 0x0102});
  BindDyadicOperator(ws());
  const StackEntry operand = Operand(At(0).value, derivedobj::kFirstOperand);
  EXPECT_EQ(ElementCount(ws(), At(0).value + operand.value), 3u);
  EXPECT_EQ(IntegerElement(ws(), At(1).value, 0), 9);
}

TEST_F(BindingTest, DefinedOperatorsBindTheirOperands) {
  constexpr uint32_t kOperatorName = 0x0104;
  // A monadic operator: its operand is the left one (offset 24).
  PushStackEntry(ws(), StackEntry{syn::kMonadicOperator, 0, kOperatorName});
  Symbol(syn::kPrimitive, kPlus);
  const uint32_t depth = Depth();
  EXPECT_EQ(BindMonadicOperator(ws()), xstate::kParse);
  EXPECT_EQ(Depth(), depth - 1);
  uint32_t object = At(0).value;
  EXPECT_EQ(At(0).tag, 0x95);
  EXPECT_EQ(Operand(object, derivedobj::kOperatorEntry).value, kOperatorName);
  EXPECT_EQ(Operand(object, derivedobj::kSecondOperand).value, Token(kPlus));
  EXPECT_EQ(Operand(object, derivedobj::kFirstOperand).tag, 0);
  EXPECT_EQ(Operand(object, derivedobj::kFirstOperand).value, 0u);

  // A dyadic operator with × on its right, then + on its left.
  SetUp();
  Symbol(syn::kPrimitive, kTimes);
  PushStackEntry(ws(), StackEntry{syn::kDyadicOperator, 0, kOperatorName});
  BindDyadicOperator(ws());
  EXPECT_EQ(At(0).tag, 0x93);
  Symbol(syn::kPrimitive, kPlus);
  BindMonadicOperator(ws());
  object = At(0).value;
  EXPECT_EQ(At(0).tag, 0x95);
  EXPECT_EQ(Operand(object, derivedobj::kFirstOperand).value, Token(kTimes));
  EXPECT_EQ(Operand(object, derivedobj::kSecondOperand).value, Token(kPlus));
  EXPECT_EQ(VerifyHeap(ws()), "");

  // An array on its left is copied to the end of a larger object.
  SetUp();
  Symbol(syn::kPrimitive, kTimes);
  PushStackEntry(ws(), StackEntry{syn::kDyadicOperator, 0, kOperatorName});
  BindDyadicOperator(ws());
  const uint32_t bound = At(0).value;
  const uint32_t boundSize = ws().u32(bound + obj::kSize);
  Integers({7, 8});
  BindMonadicOperator(ws());
  object = At(0).value;
  EXPECT_EQ(At(0).tag, 0x95);
  const StackEntry left = Operand(object, derivedobj::kSecondOperand);
  EXPECT_EQ(left.tag, derivedobj::kCopiedOperandTag);
  EXPECT_EQ(left.value, boundSize);
  EXPECT_EQ(IntegerElement(ws(), object + left.value, 1), 8);
  EXPECT_EQ(Operand(object, derivedobj::kFirstOperand).value, Token(kTimes));
  EXPECT_EQ(At(1).tag, entry::kLineStartTag);
  EXPECT_EQ(VerifyHeap(ws()), "");
}

// --- brackets ------------------------------------------------------------------

TEST_F(BindingTest, BracketContentsBecomeAnIndexList) {
  // [2;;3 4] read right to left: ] then the values and semicolons.
  Symbol(syn::kRightBracket, 39);
  Integers({3, 4});
  Symbol(syn::kSemicolon, 60);
  Symbol(syn::kSemicolon, 60);
  Integers({2});
  EXPECT_TRUE(CollectBracketList(ws(), syn::kRightBracket));
  const uint32_t list = At(0).value;
  ASSERT_EQ(ws().u8(list + obj::kType), etype::kNested);
  ASSERT_EQ(ws().u32(list + obj::kShape), 3u);
  EXPECT_EQ(IntegerElement(ws(), NestedItem(ws(), list, 0), 0), 2);
  EXPECT_EQ(ws().u32(list + obj::kShape + 8), 0u);  // the empty middle position
  EXPECT_EQ(IntegerElement(ws(), NestedItem(ws(), list, 2), 1), 4);
  EXPECT_EQ(At(1).tag, entry::kLineStartTag);
  EXPECT_EQ(VerifyHeap(ws()), "");
}

TEST_F(BindingTest, EmptyPositionsAtEitherEnd) {
  Symbol(syn::kRightBracket, 39);
  Symbol(syn::kSemicolon, 60);
  EXPECT_TRUE(CollectBracketList(ws(), syn::kRightBracket));
  const uint32_t list = At(0).value;
  EXPECT_EQ(ws().u32(list + obj::kShape), 2u);
  EXPECT_EQ(ws().u32(list + obj::kShape + 4), 0u);
  EXPECT_EQ(ws().u32(list + obj::kShape + 8), 0u);
}

TEST_F(BindingTest, ABracketReachingTheLineStartIsASyntaxErrorAndChangesNothing) {
  Integers({1});
  Symbol(syn::kSemicolon, 60);
  const uint32_t top = Top();
  EXPECT_EQ(RaisedCode(ws(), [&] { CollectBracketList(ws(), syn::kRightBracket); }),
            errc::kSyntax);
  EXPECT_EQ(Top(), top);
}

TEST_F(BindingTest, TwoItemsInOnePositionAreASyntaxErrorAndChangeNothing) {
  // [[1]2]: an index list beside a value with no semicolon between them.
  Symbol(syn::kRightBracket, 39);
  Integers({2});
  Integers({1});
  ws().setU8(Top() + entry::kTag, 0x89);
  const uint32_t top = Top();
  EXPECT_EQ(RaisedCode(ws(), [&] { CollectBracketList(ws(), syn::kRightBracket); }),
            errc::kSyntax);
  EXPECT_EQ(Top(), top);
  EXPECT_EQ(VerifyHeap(ws()), "");
}

// --- axes on functions ---------------------------------------------------------------

class AxisTest : public BindingTest {
 protected:
  // f[values] with f the primitive of `code` (class `cls`); runs ApplyAxis and
  // returns the error code.
  int Apply(uint8_t cls, uint8_t code, const std::vector<int32_t>& values, bool asFloat = false,
            double floatValue = 0) {
    Symbol(syn::kRightBracket, 39);
    if (asFloat) {
      const uint32_t at = AllocateArray(ws(), 1, 0, etype::kFloat);
      ws().setF64(at, floatValue);
    } else {
      Integers(values);
    }
    CollectBracketList(ws(), syn::kRightBracket);
    ws().setU8(Top() + entry::kTag, 0x89);
    Symbol(cls, code);
    return RaisedCode(ws(), [&] { ApplyAxis(ws()); });
  }
  uint16_t Recorded() { return uint16_t(At(0).value >> 16); }
};

TEST_F(AxisTest, OneValueIsRecordedOnTheFunctionEntry) {
  struct Case {
    const char* name;
    uint16_t origin;
    bool isFloat;
    double value;
    int code;
    uint16_t recorded;  // axis byte | fraction byte << 8
  };
  const std::vector<Case> cases = {
      {"2", 1, false, 2, 0, 2},
      {"1.5", 1, true, 1.5, 0, 0x101},
      {"0.5", 1, true, 0.5, 0, 0x100},
      {"63.5", 1, true, 63.5, 0, 0x13F},
      {"0 in origin 1", 1, false, 0, errc::kAxis, 0},
      {"0 in origin 0", 0, false, 0, 0, 1},
      {"¯0.5 in origin 0", 0, true, -0.5, 0, 0x100},
      {"¯1 in origin 0", 0, false, -1, errc::kAxis, 0},
      {"64", 1, false, 64, errc::kAxis, 0},
      {"64.0", 1, true, 64.0, errc::kAxis, 0},
      {"¯1.5", 1, true, -1.5, errc::kAxis, 0},
      {"2.0 is integral", 1, true, 2.0, 0, 2},
  };
  for (const Case& c : cases) {
    SetUp();
    ws().setU16(1036, c.origin);
    const int code = Apply(syn::kPrimitive, kComma, {int32_t(c.value)}, c.isFloat, c.value);
    EXPECT_EQ(code, c.code) << c.name;
    if (code == 0) {
      EXPECT_EQ(Recorded(), c.recorded) << c.name;
      EXPECT_EQ(At(1).tag, entry::kLineStartTag) << c.name;
      EXPECT_EQ(VerifyHeap(ws()), "") << c.name;
    }
  }
}

TEST_F(AxisTest, FilePrimitivesTakeAParameter) {
  constexpr uint8_t kFilePrimitive = 7;  // ⍐
  struct Case {
    const char* name;
    bool isFloat;
    double value;
    int code;
  };
  for (const Case& c : {Case{"32767", false, 32767, 0}, Case{"32768", false, 32768, errc::kDomain},
                        Case{"¯1", false, -1, errc::kDomain}, Case{"1.5", true, 1.5, errc::kDomain},
                        Case{"100.0", true, 100.0, errc::kAxis}}) {
    SetUp();
    EXPECT_EQ(Apply(syn::kPrimitive, kFilePrimitive, {int32_t(c.value)}, c.isFloat, c.value),
              c.code)
        << c.name;
    if (c.code == 0) {
      EXPECT_EQ(Recorded(), uint16_t(c.value)) << c.name;
    }
  }
}

TEST_F(AxisTest, SeveralValuesMakeADerivedFunctionWithAnAxisList) {
  ASSERT_EQ(Apply(syn::kPrimitive, kComma, {2, 3}), 0);
  const StackEntry f = At(0);
  EXPECT_EQ(f.tag, 0x95);
  const uint32_t listOffset = ws().u32(f.value + derivedobj::kAxisList);
  ASSERT_EQ(listOffset, 42u);
  EXPECT_EQ(ws().u32(f.value + listOffset), 2u);
  EXPECT_EQ(ws().u32(f.value + listOffset + 4), 2u);
  EXPECT_EQ(ws().u32(f.value + listOffset + 8), 3u);
  EXPECT_EQ(Operand(f.value, derivedobj::kFirstOperand).value, Token(kComma));
  EXPECT_EQ(VerifyHeap(ws()), "");

  // A second axis on that function is refused.
  Symbol(syn::kRightBracket, 39);
  Integers({1});
  CollectBracketList(ws(), syn::kRightBracket);
  ws().setU8(Top() + entry::kTag, 0x89);
  const StackEntry derivedEntry = At(1);
  // Bring the derived function back on top of the new list.
  PushStackEntry(ws(), derivedEntry);
  WriteStackEntry(ws(), Top() + 12, StackEntry{});
  EXPECT_EQ(RaisedCode(ws(), [&] { ApplyAxis(ws()); }), errc::kAxis);
}

TEST_F(AxisTest, ResolveAxesValidatesAgainstTheRank) {
  struct Case {
    const char* name;
    std::vector<int32_t> axes;
    uint32_t rank;
    int code;
    std::vector<uint32_t> resolved;
  };
  const std::vector<Case> cases = {
      {"2 1 on a matrix", {2, 1}, 2, 0, {1, 0}},
      {"1 1 repeats", {1, 1}, 2, errc::kAxis, {}},
      {"3 on a matrix", {3, 1}, 2, errc::kAxis, {}},
      {"empty list", {}, 2, 0, {}},
  };
  for (const Case& c : cases) {
    SetUp();
    Apply(syn::kPrimitive, kComma, c.axes);
    const uint32_t operandField = At(0).value + uint32_t(derivedobj::kFirstOperand);
    uint32_t first = 0;
    uint32_t count = 0;
    const int code = RaisedCode(ws(), [&] {
      ResolveAxes(ws(), first, 4 * c.rank, count, prop::kAsOperand, operandField);
    });
    EXPECT_EQ(code, c.code) << c.name;
    if (code != 0) continue;
    ASSERT_EQ(count, c.resolved.size()) << c.name;
    const int64_t buffer = ScratchBufferAt(ws(), scratchbuf::kPickIndexBuffer);
    for (uint32_t i = 0; i < count; ++i)
      EXPECT_EQ(ws().u32(buffer + 4 * i), c.resolved[i]) << c.name;
  }
}

TEST_F(AxisTest, ListsOfSeveralPositionsOrOfCharactersAreAxisErrors) {
  Symbol(syn::kRightBracket, 39);
  Integers({2});
  Symbol(syn::kSemicolon, 60);
  Integers({1});
  CollectBracketList(ws(), syn::kRightBracket);
  ws().setU8(Top() + entry::kTag, 0x89);
  Symbol(syn::kPrimitive, kComma);
  EXPECT_EQ(RaisedCode(ws(), [&] { ApplyAxis(ws()); }), errc::kAxis);
}

}  // namespace
}  // namespace zelk
