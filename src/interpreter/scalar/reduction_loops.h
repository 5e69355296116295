// Reduction loops: f/ along one axis of a simple array with a dyadic scalar
// function, from the argument's data into the result's, right to left as
// APL defines reduction: the last element along the axis is the first
// accumulator and every earlier element x is combined as x f acc.
//
// The argument is `outer` blocks of `length` positions of `stride` elements
// each: the element at block o, position i and trailing position t has index
// (o·length + i)·stride + t.  The result holds outer·stride elements in the
// order of (o, t).  Along the last axis (stride 1) each vector is folded in
// turn; along any other axis a whole row of accumulators is folded at once,
// which gives every result element the same steps in the same order.
//
// Each loop answers 0 when the result is complete, −1 when it has no rule
// for the function (nothing written), and, for an integer result, 4 when a
// step's value does not fit in 32 bits: the caller then redoes the reduction
// with a float result.  A step computes what the scalar function computes
// for the same pair, so a reduction never depends on which loop ran it.
// Boolean results keep the bits after the last element zero.  Every loop
// ticks the attention countdown once per 65536 elements it reads.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

struct ReductionCall {
  const uint8_t* argument = nullptr;  // packed booleans from bit 31 of the first word
  uint8_t* result = nullptr;
  int64_t outer = 1;                  // product of the lengths before the axis
  int64_t length = 1;                 // the axis length, at least 1
  int64_t stride = 1;                 // product of the lengths after the axis
  uint32_t symbolTimesFour = 0;
};

using ReductionLoop = int (*)(Workspace& ws, const ReductionCall& call);

// Named by argument type, then result type.
int ReduceIntegerLoop(Workspace& ws, const ReductionCall& call);
int ReduceIntegerToFloatLoop(Workspace& ws, const ReductionCall& call);
int ReduceFloatLoop(Workspace& ws, const ReductionCall& call);
// Every boolean function (∨ ^ ≠ = folded a word at a time along the last axis).
int ReduceBooleanLogicLoop(Workspace& ws, const ReductionCall& call);
// + counts the ones a word at a time; ⌈ × ⌊ look for a 1 or a 0.
int ReduceBooleanToIntegerLoop(Workspace& ws, const ReductionCall& call);
int ReduceBooleanToFloatLoop(Workspace& ws, const ReductionCall& call);

// The loop for an argument type and a result type (each boolean, integer,
// float or character), or null for a pair no loop serves.  The codes of
// ReductionCodeTable name them.
ReductionLoop ReductionLoopFor(uint8_t argumentType, uint8_t resultType);

// The reduction drivers' codes by (result type + 4 × argument type − 25) / 2;
// 0 where there is none.
namespace reductioncode {
constexpr uint16_t kBooleanToInteger = 0x840, kInteger = 0x841, kIntegerToFloat = 0x842,
                   kFloat = 0x843, kBooleanLogic = 0x844, kBooleanToFloat = 0x845;
}  // namespace reductioncode
extern const uint16_t ReductionCodeTable[16];

// acc := x f acc for a function with an integer kernel, deciding as the
// scalar function's element loop does: 0 with the value when it is an
// integer that fits, else 4 (the caller goes to floats).  A kernel that
// cannot tell (| * !) has the pair computed again in extended precision.
int IntegerReductionStep(Workspace& ws, uint32_t symbolTimesFour, int32_t x, int32_t& acc);

}  // namespace zelk
