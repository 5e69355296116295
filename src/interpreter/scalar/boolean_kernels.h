// Packed comparisons of 32-bit integer streams and the word kernels that
// combine 32 boolean pairs at once.
//
// Booleans are packed 32 to a word, the first element in bit 31.  The loops
// here leave the bits after the last element of the final word zero.
#pragma once

#include <cstdint>

#include "interpreter/scalar/cpu_levels.h"
#include "interpreter/scalar/scalar_tables.h"

namespace zelk {

class Workspace;

// --- integer comparison loops ------------------------------------------------
// Compare `count` pairs of signed 32-bit integers exactly and pack the
// outcomes, first in bit 31 of the first word.  Each full word is stored and
// `out` advances past it; a last partial word is stored with its low bits zero
// and `out` stays on it.  A side whose `isArray` flag is false is one integer
// compared with every element of the other side.  Pointers may be unaligned.
// They tick the attention countdown once per 65536 elements, and run the
// whole words at the processor's instruction-set level.  Answer 0.
using IntegerComparisonLoop = int (*)(uint8_t*& out, const uint8_t*& left,
                                      const uint8_t*& right, bool leftIsArray,
                                      bool rightIsArray, int64_t count, Workspace& ws);

int IntegerEqualLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                     bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws);
int IntegerNotEqualLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                        bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws);
int IntegerLessEqualLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                         bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws);
int IntegerGreaterEqualLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                            bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws);
int IntegerLessLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                    bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws);
int IntegerGreaterLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                       bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws);

// `words` whole words of those outcomes (32 pairs each) at `level`.
enum class IntegerCompareOp : uint8_t { kEqual, kNotEqual, kLess, kLessEqual };
void CompareIntegerWords(IntegerCompareOp op, uint8_t* out, const uint8_t* left,
                         const uint8_t* right, bool leftIsArray, bool rightIsArray, int64_t words,
                         CpuLevel level);

// --- boolean word kernels -----------------------------------------------------
// Replace the word of 32 left booleans by the 32 results against the right
// word.  The result bits past the last element must be cleared by the caller
// (see KeepFirstBits).
using BooleanWordKernel = void (*)(uint32_t& left, uint32_t right);

void BooleanWordOr(uint32_t& a, uint32_t b);
void BooleanWordAnd(uint32_t& a, uint32_t b);
void BooleanWordNand(uint32_t& a, uint32_t b);
void BooleanWordNor(uint32_t& a, uint32_t b);
void BooleanWordEqual(uint32_t& a, uint32_t b);
void BooleanWordNotEqual(uint32_t& a, uint32_t b);
void BooleanWordGreaterEqual(uint32_t& a, uint32_t b);
void BooleanWordLess(uint32_t& a, uint32_t b);
void BooleanWordGreater(uint32_t& a, uint32_t b);
void BooleanWordLessEqual(uint32_t& a, uint32_t b);

// The formula of each word kernel as a type, so that a loop over many words
// is instantiated for one formula and the compiler can inline and vectorise
// it; the named kernels above are these formulas too.
namespace boolop {
struct Or {
  static constexpr uint32_t Apply(uint32_t a, uint32_t b) { return a | b; }
};
struct And {
  static constexpr uint32_t Apply(uint32_t a, uint32_t b) { return a & b; }
};
struct Nand {
  static constexpr uint32_t Apply(uint32_t a, uint32_t b) { return ~(a & b); }
};
struct Nor {
  static constexpr uint32_t Apply(uint32_t a, uint32_t b) { return ~(a | b); }
};
struct Equal {
  static constexpr uint32_t Apply(uint32_t a, uint32_t b) { return ~(a ^ b); }
};
struct NotEqual {
  static constexpr uint32_t Apply(uint32_t a, uint32_t b) { return a ^ b; }
};
struct GreaterEqual {
  static constexpr uint32_t Apply(uint32_t a, uint32_t b) { return a | ~b; }
};
struct Less {
  static constexpr uint32_t Apply(uint32_t a, uint32_t b) { return ~a & b; }
};
struct Greater {
  static constexpr uint32_t Apply(uint32_t a, uint32_t b) { return a & ~b; }
};
struct LessEqual {
  static constexpr uint32_t Apply(uint32_t a, uint32_t b) { return ~a | b; }
};
}  // namespace boolop

// Calls body with the formula (a boolop type) of a boolean kernel code and
// answers true, or answers false for a code that names no boolean kernel.
// The choice is made once, outside whatever loop body runs.
template <typename Body>
bool WithBooleanWordOperation(uint16_t code, Body&& body) {
  switch (code) {
    case boolcode::kOr: body(boolop::Or{}); return true;
    case boolcode::kNand: body(boolop::Nand{}); return true;
    case boolcode::kAnd: body(boolop::And{}); return true;
    case boolcode::kNor: body(boolop::Nor{}); return true;
    case boolcode::kEqual: body(boolop::Equal{}); return true;
    case boolcode::kNotEqual: body(boolop::NotEqual{}); return true;
    case boolcode::kGreaterEqual: body(boolop::GreaterEqual{}); return true;
    case boolcode::kLess: body(boolop::Less{}); return true;
    case boolcode::kGreater: body(boolop::Greater{}); return true;
    case boolcode::kLessEqual: body(boolop::LessEqual{}); return true;
    default: return false;
  }
}

// The word formula of a comparison or logical function by its symbol code
// (its results on booleans), or null for another symbol.
using BooleanFormula = uint32_t (*)(uint32_t left, uint32_t right);
BooleanFormula BooleanFormulaOf(uint32_t symbol);

// The word with only its first `elements` bits (from bit 31 down) kept; 32 or
// more keeps the whole word.
inline uint32_t KeepFirstBits(uint32_t word, int64_t elements) {
  if (elements >= 32) return word;
  if (elements <= 0) return 0;
  return word & ~(0xFFFFFFFFu >> elements);
}

// A single boolean (its element in bit 31) spread over a whole word.
inline uint32_t SpreadTopBit(uint32_t word) { return (word & 0x80000000u) ? 0xFFFFFFFFu : 0; }

}  // namespace zelk
