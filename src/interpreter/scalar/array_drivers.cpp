// The scalar-function array drivers: the choice between a typed loop and the
// element loop, the typed loops that belong to the drivers themselves (boolean
// words, characters, not, boolean to integer, float to integer), and the
// element loop over the extended-precision value slots.
//
// Every loop here leaves the bits after the last element of a boolean result
// zero, and ticks the attention countdown once per 65536 elements.
#include "interpreter/scalar/array_drivers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/boolean_blocks.h"
#include "interpreter/scalar/boolean_kernels.h"
#include "interpreter/scalar/double_kernels.h"
#include "interpreter/scalar/integer_kernels.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/scalar/tolerant_comparison.h"
#include "interpreter/scalar/type_conversion.h"
#include "interpreter/scalar/typed_loop_support.h"
#include "interpreter/scalar/typed_loops.h"
#include "interpreter/scalar/typed_loops_compare.h"
#include "interpreter/scalar/typed_loops_float.h"
#include "interpreter/scalar/typed_loops_integer.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;

using typed::LoadDouble;
using typed::LoadInt;
using typed::LoadWord;
using typed::StoreWord;

uint32_t SymbolCode(const TypedLoopCall& call) { return (call.symbolTimesFour / 4) & 0x7F; }

// Op over a left and a right run of booleans into `out`.  A single side is
// one boolean (bit 31 of its word) standing for every position: spread over a
// word, it makes the formula a map of the other side's words.
template <typename Op>
void CombineBooleanRuns(Workspace& ws, TypedLoopCall& call) {
  const bool leftSingle = call.leftStep == 0;
  const bool rightSingle = call.rightStep == 0;
  const uint32_t leftSpread = leftSingle ? SpreadTopBit(LoadWord(call.left)) : 0;
  const uint32_t rightSpread = rightSingle ? SpreadTopBit(LoadWord(call.right)) : 0;
  uint8_t* out = call.result;
  const uint8_t* left = call.left;
  const uint8_t* right = call.right;
  ForEachWordBlock(ws, call.count, [&](int64_t first, int64_t words) {
    uint8_t* to = out + 4 * first;
    if (leftSingle && rightSingle) {
      FillWords(to, Op::Apply(leftSpread, rightSpread), words);
    } else if (leftSingle) {
      MapWords(to, right + 4 * first, words,
               [leftSpread](uint32_t b) { return Op::Apply(leftSpread, b); });
    } else if (rightSingle) {
      MapWords(to, left + 4 * first, words,
               [rightSpread](uint32_t a) { return Op::Apply(a, rightSpread); });
    } else {
      CombineWords<Op>(to, left + 4 * first, right + 4 * first, words);
    }
  });
  ClearBitsAfterLast(out, call.count);
  const int64_t bytes = 4 * BooleanWordCount(call.count);
  call.result += bytes;
  call.left += leftSingle ? 0 : bytes;
  call.right += rightSingle ? 0 : bytes;
}

// 2050: boolean with boolean into boolean, a block of words at a time.
int BooleanWordsLoop(Workspace& ws, TypedLoopCall& call) {
  const bool handled = WithBooleanWordOperation(
      BooleanKernelTable[SymbolCode(call)],
      [&](auto op) { CombineBooleanRuns<decltype(op)>(ws, call); });
  return handled ? typedloop::kDone : typedloop::kNotHandled;
}

// 2054: characters compared with numbers: never equal.
int CharacterWithNumberLoop(Workspace& ws, TypedLoopCall& call) {
  if (call.flags & loopflag::kBooleanArgumentsOnly) RaiseDomainError(ws);
  const uint32_t word = SymbolCode(call) == scalarsym::kNotEqual ? 0xFFFFFFFFu : 0;
  uint8_t* out = call.result;
  ForEachWordBlock(ws, call.count,
                   [&](int64_t first, int64_t words) { FillWords(out + 4 * first, word, words); });
  ClearBitsAfterLast(out, call.count);
  call.result += 4 * BooleanWordCount(call.count);
  return typedloop::kDone;
}

// 2055: character equality (= and ≠ only), packed as it goes.
int CharacterEqualityLoop(Workspace& ws, TypedLoopCall& call) {
  const uint32_t symbol = SymbolCode(call);
  if (symbol != scalarsym::kEqual && symbol != scalarsym::kNotEqual)
    return typedloop::kNotHandled;
  const uint32_t invert = symbol == scalarsym::kNotEqual ? 0xFFFFFFFFu : 0;
  AttentionTicker ticker(ws);
  for (int64_t remaining = call.count; remaining > 0; remaining -= 32) {
    const int n = int(std::min<int64_t>(32, remaining));
    uint32_t word = 0;
    for (int k = 0; k < n; ++k) {
      word = (word << 1) | uint32_t(*call.left == *call.right);
      call.left += call.leftStep;
      call.right += call.rightStep;
    }
    word <<= (32 - n) & 31;
    StoreWord(call.result, KeepFirstBits(word ^ invert, n));
    call.result += 4;
    ticker.Done(n);
  }
  return typedloop::kDone;
}

// 2058: ~ of a boolean argument, a block of words at a time.
int NotBooleanLoop(Workspace& ws, TypedLoopCall& call) {
  if (SymbolCode(call) != scalarsym::kNot) return typedloop::kNotHandled;
  uint8_t* out = call.result;
  const uint8_t* in = call.right;
  if (call.rightStep == 0) {
    // A single boolean stands for every position.
    const uint32_t word = ~SpreadTopBit(LoadWord(in));
    ForEachWordBlock(ws, call.count,
                     [&](int64_t first, int64_t words) { FillWords(out + 4 * first, word, words); });
  } else {
    ForEachWordBlock(ws, call.count, [&](int64_t first, int64_t words) {
      MapWords(out + 4 * first, in + 4 * first, words, [](uint32_t w) { return ~w; });
    });
    call.right += 4 * BooleanWordCount(call.count);
  }
  ClearBitsAfterLast(out, call.count);
  call.result += 4 * BooleanWordCount(call.count);
  return typedloop::kDone;
}

// 2060: ~ of an integer or float argument, packed 32 elements at a time;
// DOMAIN ERROR for a value other than 0 and 1.
int NotNumberLoop(Workspace& ws, TypedLoopCall& call) {
  if (SymbolCode(call) != scalarsym::kNot) return typedloop::kNotHandled;
  AttentionTicker ticker(ws);
  for (int64_t remaining = call.count; remaining > 0; remaining -= 32) {
    const uint32_t packed =
        FetchBooleanWord(ws, call.rightStep, remaining, call.rightType, call.right);
    StoreWord(call.result, KeepFirstBits(~packed, remaining));
    call.result += 4;
    ticker.Done(32);
  }
  return typedloop::kDone;
}

// 2059: a boolean argument with an integer result.
int BooleanToIntegerLoop(Workspace& ws, TypedLoopCall& call) {
  int32_t whenZero = 0, whenOne = 0;
  switch (SymbolCode(call)) {
    case scalarsym::kZero: whenZero = 0; whenOne = 0; break;
    case scalarsym::kPlus:
    case scalarsym::kTimes:
    case scalarsym::kCeiling:
    case scalarsym::kFloor:
    case scalarsym::kResidue: whenZero = 0; whenOne = 1; break;
    case scalarsym::kMinus: whenZero = 0; whenOne = -1; break;
    case scalarsym::kBinomial: whenZero = 1; whenOne = 1; break;
    default: return typedloop::kNotHandled;  // roll and the rest: the element loop
  }
  AttentionTicker ticker(ws);
  uint32_t word = 0;
  for (int64_t i = 0; i < call.count; ++i) {
    if (i % 32 == 0 && (i == 0 || call.rightStep != 0)) {
      word = LoadWord(call.right);
      call.right += call.rightStep;
    }
    const uint32_t bit = call.rightStep == 0 ? word >> 31 : BooleanBitOfWord(word, uint64_t(i));
    const int32_t value = bit ? whenOne : whenZero;
    std::memcpy(call.result, &value, 4);
    call.result += 4;
    ticker.Done(1);
  }
  return typedloop::kDone;
}

// Whether a double is exactly a 32-bit integer.
bool FitsInteger(double d, int32_t& out) {
  if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::floor(d)) return false;
  out = int32_t(d);
  return true;
}

// 2091: a float argument with an integer result (monadic ⌊ ⌈ ×).  A floor or
// ceiling outside the 32-bit range answers 4: the caller redoes it in floats.
int FloatToIntegerLoop(Workspace& ws, TypedLoopCall& call) {
  const uint32_t symbol = SymbolCode(call);
  if (symbol != scalarsym::kFloor && symbol != scalarsym::kCeiling &&
      symbol != scalarsym::kTimes)
    return typedloop::kNotHandled;
  AttentionTicker ticker(ws);
  const DoubleTolerance tolerance(ws);  // ⎕CT read once: the loop allocates nothing
  for (int64_t i = 0; i < call.count; ++i) {
    const double x = LoadDouble(call.right);
    call.right += call.rightStep;
    int32_t value;
    if (symbol == scalarsym::kTimes) {
      value = x > 0 ? 1 : x < 0 ? -1 : 0;
    } else {
      const double rounded =
          symbol == scalarsym::kFloor ? tolerance.Floor(x) : tolerance.Ceiling(x);
      if (!FitsInteger(rounded, value)) return 4;
    }
    std::memcpy(call.result, &value, 4);
    call.result += 4;
    ticker.Done(1);
  }
  return typedloop::kDone;
}

// Bytes of data an argument supplies to a typed loop over `count` elements.
int64_t RunBytes(uint8_t type, uint32_t step, int64_t count) {
  if (step == 0) return ElementSizeOfType(type);
  if (type == etype::kBoolean) return 4 * ((count + 31) / 32);
  return int64_t(step) * count;
}

// A checked pointer to the data at a descriptor's cursor, covering the run.
const uint8_t* CursorPointer(Workspace& ws, int64_t d, int64_t count) {
  const uint32_t object = ws.u32(ws.u32(d + desc::kHolderPointer));
  const uint8_t type = ws.u8(d + desc::kType);
  return ws.at(int64_t(object) + ws.u32(d + desc::kCursor),
               RunBytes(type, ws.u32(d + desc::kStride), count));
}

// The step a typed loop uses: booleans move a word at a time.
uint32_t LoopStep(Workspace& ws, int64_t d) {
  const uint32_t stride = ws.u32(d + desc::kStride);
  return stride;
}

TypedLoopCall PrepareCall(Workspace& ws, bool dyadic) {
  TypedLoopCall call;
  const uint32_t property = ws.u32(hdr::kPropertyWord);
  call.count = ws.u32(kResult + desc::kCount);
  call.symbolTimesFour = ws.u32(hdr::kSymbolCode);
  const uint8_t rightFlags = ws.u8(kRight + desc::kShapeFlags);
  const uint32_t leftFlagBits = dyadic ? ws.u8(kLeft + desc::kShapeFlags) : (property >> 24);
  call.flags = rightFlags | (leftFlagBits & 0xFF) << 8 | (property & 0xFFFF) << 16;
  call.rightType = ws.u8(kRight + desc::kType);
  call.rightStep = LoopStep(ws, kRight);
  call.right = CursorPointer(ws, kRight, call.count);
  if (dyadic) {
    call.leftType = ws.u8(kLeft + desc::kType);
    call.leftStep = LoopStep(ws, kLeft);
    call.left = CursorPointer(ws, kLeft, call.count);
  }
  const uint8_t resultType = ws.u8(kResult + desc::kType);
  const uint32_t resultStep = ElementSizeOfType(resultType);
  const uint32_t object = ws.u32(ws.u32(kResult + desc::kHolderPointer));
  call.result = ws.at(int64_t(object) + ws.u32(kResult + desc::kCursor),
                      RunBytes(resultType, resultStep, call.count));
  return call;
}

// Every element (of both arguments when dyadic) through the function's
// extended kernel into the result.
int ElementLoop(Workspace& ws, bool dyadic) {
  const ElementKernel kernel = dyadic ? DyadicElementKernel(ws) : MonadicElementKernel(ws);
  AttentionTicker ticker(ws);
  for (;;) {
    if (dyadic) NextElementAsExtended(ws, kLeft);
    NextElementAsExtended(ws, kRight);
    kernel(ws);
    const int stored = StoreResultElement(ws);
    if (stored == 4) return 0;
    if (stored != 0) return 4;
    ticker.Done(1);
  }
}

int ApplyScalarMonadicOnce(Workspace& ws) {
  const uint16_t code =
      MonadicLoopCode(ws.u8(kRight + desc::kType), ws.u8(kResult + desc::kType));
  const TypedLoop loop = TypedLoopForCode(code);
  if (loop != nullptr) {
    TypedLoopCall call = PrepareCall(ws, false);
    const int status = loop(ws, call);
    if (status != typedloop::kNotHandled) return status;
  }
  return ElementLoop(ws, false);
}

// A single element of a boolean, integer or float argument.
int32_t SingleInteger(const uint8_t* p, uint8_t type) {
  return type == etype::kBoolean ? int32_t(LoadWord(p) >> 31) : LoadInt(p);
}
double SingleDouble(const uint8_t* p, uint8_t type) {
  return type == etype::kFloat ? LoadDouble(p) : double(SingleInteger(p, type));
}

// How the typed loop of a type triple treats two single elements: by the
// integer rule, an exact or a tolerant comparison, the double vector loop, or
// in some other way (the loop itself then runs on the pair).
enum class SingleRule : uint8_t { kLoop, kInteger, kExact, kTolerant, kDoubleVector };

SingleRule SingleRuleOfLoop(TypedLoop loop) {
  if (loop == IntegerBooleanLoop || loop == IntegerPairLoop || loop == BooleanIntegerLoop ||
      loop == BooleanPairLoop)
    return SingleRule::kInteger;
  if (loop == IntegerCompareLoop || loop == IntegerBitCompareLoop || loop == BitIntegerCompareLoop)
    return SingleRule::kExact;
  if (loop == FloatCompareLoop) return SingleRule::kTolerant;
  if (loop == FloatIntegerFloatLoop || loop == IntegerFloatFloatLoop || loop == FloatPairLoop)
    return SingleRule::kDoubleVector;
  return SingleRule::kLoop;
}

// The place of a boolean, integer or float type among the three.
constexpr uint32_t NumericPlace(uint8_t type) { return (type - etype::kBoolean) / 2; }
static_assert(NumericPlace(etype::kBoolean) == 0 && NumericPlace(etype::kInteger) == 1 &&
              NumericPlace(etype::kFloat) == 2);

// The rule of every triple of numeric left, right and result types, read off
// the loops the drivers choose, once.
SingleRule SingleRuleOfTypes(uint8_t left, uint8_t right, uint8_t result) {
  static const std::array<SingleRule, 27> kRules = [] {
    constexpr uint8_t kTypes[] = {etype::kBoolean, etype::kInteger, etype::kFloat};
    std::array<SingleRule, 27> rules{};
    for (uint8_t l : kTypes)
      for (uint8_t r : kTypes)
        for (uint8_t t : kTypes)
          rules[9 * NumericPlace(l) + 3 * NumericPlace(r) + NumericPlace(t)] =
              SingleRuleOfLoop(TypedLoopForCode(DyadicLoopCode(r, l, t)));
    return rules;
  }();
  const auto numeric = [](uint8_t t) {
    return t == etype::kBoolean || t == etype::kInteger || t == etype::kFloat;
  };
  if (!numeric(left) || !numeric(right) || !numeric(result)) return SingleRule::kLoop;
  return kRules[9 * NumericPlace(left) + 3 * NumericPlace(right) + NumericPlace(result)];
}

// Two single elements under the rule their typed loop applies to every
// element, without the run the loop sets up around it; −1 where the loop
// would do something else, which the caller then runs.
int ApplySinglesByRule(Workspace& ws, SingleRule rule, const SingleScalarPair& pair) {
  const uint32_t symbol = (pair.symbolTimesFour / 4) & 0x7F;
  const uint8_t* left = ws.at(pair.left, ElementSizeOfType(pair.leftType));
  const uint8_t* right = ws.at(pair.right, ElementSizeOfType(pair.rightType));
  int bit = typedloop::kNotHandled;
  switch (rule) {
    case SingleRule::kInteger: {
      int32_t value = 0;
      const int answer = IntegerRuleOnce(symbol, SingleInteger(left, pair.leftType),
                                         SingleInteger(right, pair.rightType), &value);
      if (answer == intk::kDone) ws.setI32(pair.out, value);
      return answer;
    }
    case SingleRule::kExact:
      bit = CompareIntegersOnce(symbol, SingleInteger(left, pair.leftType),
                                SingleInteger(right, pair.rightType));
      break;
    case SingleRule::kTolerant:
      bit = CompareTolerantlyOnce(ws, symbol, SingleDouble(left, pair.leftType),
                                  SingleDouble(right, pair.rightType));
      break;
    case SingleRule::kDoubleVector:
      return DoubleVectorOnce(ws, symbol, SingleDouble(left, pair.leftType),
                              SingleDouble(right, pair.rightType), ws.at(pair.out, 8));
    case SingleRule::kLoop:
      break;
  }
  if (bit < 0) return typedloop::kNotHandled;
  ws.setU32(pair.out, uint32_t(bit) << 31);
  return typedloop::kDone;
}

}  // namespace

TypedLoop TypedLoopForCode(uint16_t loopCode) {
  switch (loopCode) {
    case loopcode::kBooleanWords: return BooleanWordsLoop;
    case loopcode::kCharacterWithNumber: return CharacterWithNumberLoop;
    case loopcode::kCharacterEquality: return CharacterEqualityLoop;
    case loopcode::kNotBoolean: return NotBooleanLoop;
    case loopcode::kBooleanToInteger: return BooleanToIntegerLoop;
    case loopcode::kNotNumber: return NotNumberLoop;
    case loopcode::kFloatToInteger: return FloatToIntegerLoop;
    // The integer, comparison, floating-point and monadic families.
    default: return TypedLoopFamilyForCode(loopCode);
  }
}

int RunScalarTypedLoop(Workspace& ws, uint16_t loopCode, TypedLoopCall& call) {
  const TypedLoop loop = TypedLoopForCode(loopCode);
  if (loop == nullptr) return typedloop::kNotHandled;
  return loop(ws, call);
}

int ApplyScalarDyadic(Workspace& ws) {
  if ((ws.u8(kLeft + desc::kShapeFlags) | ws.u8(kRight + desc::kShapeFlags)) & desc::kEmpty)
    return 0;
  if (!(ws.u8(hdr::kModeFlags) & kForceElementLoop)) {
    const uint16_t code = DyadicLoopCode(ws.u8(kRight + desc::kType), ws.u8(kLeft + desc::kType),
                                         ws.u8(kResult + desc::kType));
    const TypedLoop loop = TypedLoopForCode(code);
    if (loop != nullptr) {
      TypedLoopCall call = PrepareCall(ws, true);
      const int status = loop(ws, call);
      if (status != typedloop::kNotHandled) return status;
    }
  }
  return ElementLoop(ws, true);
}

int ApplyScalarDyadicSingles(Workspace& ws, const SingleScalarPair& pair) {
  if (ws.u8(hdr::kModeFlags) & kForceElementLoop) return typedloop::kNotHandled;
  const SingleRule rule = SingleRuleOfTypes(pair.leftType, pair.rightType, pair.resultType);
  if (rule != SingleRule::kLoop) {
    const int direct = ApplySinglesByRule(ws, rule, pair);
    if (direct != typedloop::kNotHandled) return direct;
  }
  const TypedLoop loop =
      TypedLoopForCode(DyadicLoopCode(pair.rightType, pair.leftType, pair.resultType));
  if (loop == nullptr) return typedloop::kNotHandled;
  // The call PrepareCall would make from the loaded descriptors: single
  // elements step 0, and the out word lies in the workspace like a result's
  // data, where the integer kernels address it.
  TypedLoopCall call;
  call.count = 1;
  call.symbolTimesFour = pair.symbolTimesFour;
  call.flags = pair.rightFlags | uint32_t(pair.leftFlags) << 8 | (pair.property & 0xFFFF) << 16;
  call.rightType = pair.rightType;
  call.right = ws.at(pair.right, ElementSizeOfType(pair.rightType));
  call.leftType = pair.leftType;
  call.left = ws.at(pair.left, ElementSizeOfType(pair.leftType));
  call.result = ws.at(pair.out, ElementSizeOfType(pair.resultType));
  return loop(ws, call);
}

int ApplyScalarDyadicSinglesQuietly(Workspace& ws, const SingleScalarPair& pair) {
  if (ws.u8(hdr::kModeFlags) & kForceElementLoop) return typedloop::kNotHandled;
  const uint32_t symbol = (pair.symbolTimesFour / 4) & 0x7F;
  const SingleRule rule = SingleRuleOfTypes(pair.leftType, pair.rightType, pair.resultType);
  switch (rule) {
    case SingleRule::kInteger:
      // The five rules whose only failure is an overflow, which they answer.
      if (symbol != scalarsym::kPlus && symbol != scalarsym::kMinus &&
          symbol != scalarsym::kTimes && symbol != scalarsym::kCeiling &&
          symbol != scalarsym::kFloor)
        return typedloop::kNotHandled;
      return ApplySinglesByRule(ws, rule, pair);
    case SingleRule::kExact:
    case SingleRule::kTolerant:
      // The comparisons, which have no error; the logical functions have.
      if (symbol != scalarsym::kEqual && symbol != scalarsym::kNotEqual &&
          symbol != scalarsym::kLess && symbol != scalarsym::kLessEqual &&
          symbol != scalarsym::kGreater && symbol != scalarsym::kGreaterEqual)
        return typedloop::kNotHandled;
      return ApplySinglesByRule(ws, rule, pair);
    case SingleRule::kDoubleVector: {
      const uint8_t* left = ws.at(pair.left, ElementSizeOfType(pair.leftType));
      const uint8_t* right = ws.at(pair.right, ElementSizeOfType(pair.rightType));
      return DoubleVectorOnceQuietly(symbol, SingleDouble(left, pair.leftType),
                                     SingleDouble(right, pair.rightType), ws.at(pair.out, 8));
    }
    default:
      return typedloop::kNotHandled;
  }
}

int ApplyScalarMonadic(Workspace& ws) {
  if (ws.u8(kRight + desc::kShapeFlags) & desc::kEmpty) return 0;
  // A result discarded for the float retry must not use up random numbers:
  // roll draws the same ones again from the same seed.
  const uint32_t seed = ws.u32(hdr::kRandomSeed);
  const int status = ApplyScalarMonadicOnce(ws);
  if (status != 0) ws.setU32(hdr::kRandomSeed, seed);
  return status;
}

}  // namespace zelk
