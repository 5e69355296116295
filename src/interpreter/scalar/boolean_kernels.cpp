// Packed integer comparisons and boolean word kernels.
#include "interpreter/scalar/boolean_kernels.h"

#include <algorithm>
#include <array>

#include "interpreter/scalar/boolean_blocks.h"

namespace zelk {

namespace {

using typed::LoadInt;
using typed::StoreWord;

// Bit k of a result word, counting from the top: the first element's bit.
constexpr std::array<uint32_t, 32> kElementBits = [] {
  std::array<uint32_t, 32> bits{};
  for (int k = 0; k < 32; ++k) bits[size_t(k)] = 0x80000000u >> k;
  return bits;
}();

// The outcomes of comparing `n` pairs packed from bit 31 down, the bits after
// them zero.  Each outcome selects its bit from a table rather than shifting
// into an accumulator, so the 32 comparisons of a whole word are independent
// and the compiler vectorises them.  The steps are constants per case: 4 for
// an array side, 0 for a single element.
template <int64_t LeftStep, int64_t RightStep, typename Compare>
inline uint32_t PackOutcomes(const uint8_t* left, const uint8_t* right, int n, Compare compare) {
  uint32_t word = 0;
  for (int k = 0; k < n; ++k) {
    const uint32_t all = 0u - uint32_t(compare(LoadInt(left + LeftStep * k),
                                               LoadInt(right + RightStep * k)));
    word |= kElementBits[size_t(k)] & all;
  }
  return word;
}

// Whole words of outcomes at an instruction-set level.
template <int64_t LeftStep, int64_t RightStep, typename Compare>
struct CompareWordsKernel {
  template <CpuLevel>
  ZELK_ALWAYS_INLINE static void Run(uint8_t* out, const uint8_t* left, const uint8_t* right,
                                     int64_t words) {
    for (int64_t w = 0; w < words; ++w)
      StoreWord(out + 4 * w, PackOutcomes<LeftStep, RightStep>(left + 32 * LeftStep * w,
                                                               right + 32 * RightStep * w, 32,
                                                               Compare{}));
  }
};

// One case of a comparison loop, a block of words at a time.
template <int64_t LeftStep, int64_t RightStep, typename Compare>
void CompareRuns(uint8_t*& out, const uint8_t*& left, const uint8_t*& right, int64_t count,
                 Workspace& ws, Compare compare) {
  uint8_t* o = out;
  const uint8_t* l = left;
  const uint8_t* r = right;
  const CpuLevel level = ActiveCpuLevel();
  ForEachWordBlock(ws, count, [&](int64_t first, int64_t words) {
    const int64_t elements = std::min(32 * words, count - 32 * first);
    const int64_t full = elements / 32;
    RunAtLevel<CompareWordsKernel<LeftStep, RightStep, Compare>>(level, o, l, r, full);
    o += 4 * full;
    l += 32 * LeftStep * full;
    r += 32 * RightStep * full;
    if (const int rest = int(elements - 32 * full)) {
      // Only the run's last word is partial: stored, but `out` stays on it.
      StoreWord(o, PackOutcomes<LeftStep, RightStep>(l, r, rest, compare));
      l += rest * LeftStep;
      r += rest * RightStep;
    }
  });
  out = o;
  left = l;
  right = r;
}

// The case is chosen once, outside the loop.
template <typename Compare>
int RunComparison(uint8_t*& out, const uint8_t*& left, const uint8_t*& right, bool leftIsArray,
                  bool rightIsArray, int64_t count, Workspace& ws, Compare compare) {
  if (leftIsArray && rightIsArray)
    CompareRuns<4, 4>(out, left, right, count, ws, compare);
  else if (leftIsArray)
    CompareRuns<4, 0>(out, left, right, count, ws, compare);
  else if (rightIsArray)
    CompareRuns<0, 4>(out, left, right, count, ws, compare);
  else
    CompareRuns<0, 0>(out, left, right, count, ws, compare);
  return 0;
}

struct Equal {
  bool operator()(int32_t a, int32_t b) const { return a == b; }
};
struct NotEqual {
  bool operator()(int32_t a, int32_t b) const { return a != b; }
};
struct Less {
  bool operator()(int32_t a, int32_t b) const { return a < b; }
};
struct LessEqual {
  bool operator()(int32_t a, int32_t b) const { return a <= b; }
};

template <typename Compare>
void CompareWordsAt(CpuLevel level, uint8_t* out, const uint8_t* left, const uint8_t* right,
                    bool leftIsArray, bool rightIsArray, int64_t words) {
  if (leftIsArray && rightIsArray)
    RunAtLevel<CompareWordsKernel<4, 4, Compare>>(level, out, left, right, words);
  else if (leftIsArray)
    RunAtLevel<CompareWordsKernel<4, 0, Compare>>(level, out, left, right, words);
  else if (rightIsArray)
    RunAtLevel<CompareWordsKernel<0, 4, Compare>>(level, out, left, right, words);
  else
    RunAtLevel<CompareWordsKernel<0, 0, Compare>>(level, out, left, right, words);
}

}  // namespace

int IntegerEqualLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                     bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws) {
  return RunComparison(out, left, right, leftIsArray, rightIsArray, count, ws, Equal{});
}
int IntegerNotEqualLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                        bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws) {
  return RunComparison(out, left, right, leftIsArray, rightIsArray, count, ws, NotEqual{});
}
int IntegerLessEqualLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                         bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws) {
  return RunComparison(out, left, right, leftIsArray, rightIsArray, count, ws, LessEqual{});
}
int IntegerGreaterEqualLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                            bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws) {
  return IntegerLessEqualLoop(out, right, left, rightIsArray, leftIsArray, count, ws);
}
int IntegerLessLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                    bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws) {
  return RunComparison(out, left, right, leftIsArray, rightIsArray, count, ws, Less{});
}
int IntegerGreaterLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                       bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws) {
  return IntegerLessLoop(out, right, left, rightIsArray, leftIsArray, count, ws);
}

void CompareIntegerWords(IntegerCompareOp op, uint8_t* out, const uint8_t* left,
                         const uint8_t* right, bool leftIsArray, bool rightIsArray, int64_t words,
                         CpuLevel level) {
  switch (op) {
    case IntegerCompareOp::kEqual:
      return CompareWordsAt<Equal>(level, out, left, right, leftIsArray, rightIsArray, words);
    case IntegerCompareOp::kNotEqual:
      return CompareWordsAt<NotEqual>(level, out, left, right, leftIsArray, rightIsArray, words);
    case IntegerCompareOp::kLess:
      return CompareWordsAt<Less>(level, out, left, right, leftIsArray, rightIsArray, words);
    case IntegerCompareOp::kLessEqual:
      return CompareWordsAt<LessEqual>(level, out, left, right, leftIsArray, rightIsArray, words);
  }
}

void BooleanWordOr(uint32_t& a, uint32_t b) { a = boolop::Or::Apply(a, b); }
void BooleanWordAnd(uint32_t& a, uint32_t b) { a = boolop::And::Apply(a, b); }
void BooleanWordNand(uint32_t& a, uint32_t b) { a = boolop::Nand::Apply(a, b); }
void BooleanWordNor(uint32_t& a, uint32_t b) { a = boolop::Nor::Apply(a, b); }
void BooleanWordEqual(uint32_t& a, uint32_t b) { a = boolop::Equal::Apply(a, b); }
void BooleanWordNotEqual(uint32_t& a, uint32_t b) { a = boolop::NotEqual::Apply(a, b); }
void BooleanWordGreaterEqual(uint32_t& a, uint32_t b) { a = boolop::GreaterEqual::Apply(a, b); }
void BooleanWordLess(uint32_t& a, uint32_t b) { a = boolop::Less::Apply(a, b); }
void BooleanWordGreater(uint32_t& a, uint32_t b) { a = boolop::Greater::Apply(a, b); }
void BooleanWordLessEqual(uint32_t& a, uint32_t b) { a = boolop::LessEqual::Apply(a, b); }

BooleanFormula BooleanFormulaOf(uint32_t symbol) {
  switch (symbol & 0x7F) {
    case scalarsym::kOr: return boolop::Or::Apply;
    case scalarsym::kAnd: return boolop::And::Apply;
    case scalarsym::kNand: return boolop::Nand::Apply;
    case scalarsym::kNor: return boolop::Nor::Apply;
    case scalarsym::kEqual: return boolop::Equal::Apply;
    case scalarsym::kNotEqual: return boolop::NotEqual::Apply;
    case scalarsym::kGreaterEqual: return boolop::GreaterEqual::Apply;
    case scalarsym::kLess: return boolop::Less::Apply;
    case scalarsym::kGreater: return boolop::Greater::Apply;
    case scalarsym::kLessEqual: return boolop::LessEqual::Apply;
    default: return nullptr;
  }
}

}  // namespace zelk
