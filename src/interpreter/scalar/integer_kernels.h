// 32-bit integer arithmetic with overflow detection: the element kernels of
// the scalar functions on integers (+ - × ⌈ ⌊ | * ! and the zero function),
// the checked multiply and add used for counts and shapes, and the unrolled
// vector kernels for + - × ⌈ ⌊ over whole runs of integers.
//
// Overflow is an answer, never an error: the scalar driver that called a
// kernel discards its partial result and redoes the whole application with a
// float result.  Kernels work on plain values and never touch the executor.
#pragma once

#include <cstdint>

#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/cpu_levels.h"

namespace zelk {

class Workspace;

// Answers of the element kernels.
namespace intk {
constexpr int kDone = 0;
constexpr int kOverflow = 4;
// Answer of the vector kernels when + - or × overflowed.
constexpr int kVectorOverflow = 8;
}  // namespace intk

// --- checked arithmetic ---------------------------------------------------------

// *value := low 32 bits of *value × factor; 1 when the signed product does not
// fit in 32 bits, else 0.
int MultiplyInt32Checked(int32_t* value, int32_t factor);
// The same for unsigned numbers.
int MultiplyUInt32Checked(uint32_t* value, uint32_t factor);
// *value := the wrapped 32-bit sum; 1 when the signed sum overflowed, else 0.
int AddInt32Checked(int32_t* value, int32_t addend);

// --- element kernels -------------------------------------------------------------
// Each takes the accumulator holding the left argument a and the right
// argument b, leaves a f b in the accumulator and answers intk::kDone, or
// intk::kOverflow when the result does not fit (the accumulator then holds
// nothing meaningful).

int IntegerAddKernel(int32_t* accumulator, int32_t b);
int IntegerSubtractKernel(int32_t* accumulator, int32_t b);
int IntegerTimesKernel(int32_t* accumulator, int32_t b);
int IntegerMaximumKernel(int32_t* accumulator, int32_t b);
int IntegerMinimumKernel(int32_t* accumulator, int32_t b);
int IntegerZeroKernel(int32_t* accumulator, int32_t b);
// a|b, with the sign of a; overflow when a or b is -2147483648.
int IntegerResidueKernel(int32_t* accumulator, int32_t b);
// a*b; overflow also for a negative b (the float path takes fractions).
int IntegerPowerKernel(int32_t* accumulator, int32_t b);
// a!b, the number of ways to choose a items from b, extended to negative
// integers; overflow when a product does not fit or the smaller factor count
// passes 12.
int IntegerBinomialKernel(int32_t* accumulator, int32_t b);
// !n from the table of 0! to 12!; overflow above 12; DOMAIN ERROR for n < 0.
int IntegerFactorialKernel(Workspace& ws, int32_t* accumulator);

// --- vector kernels --------------------------------------------------------------
// result, left and right hold workspace offsets of 32-bit integer runs.  A
// stride of 0 makes that side a single integer standing for every position;
// the left side is taken as single when its stride is 0, else the right when
// its stride is 0 (both single is the caller's case).  count ≥ 1.
//
// Answer 0: all elements done; result and every advancing side are moved past
// them, a single side is left.  Answer 8 (+ - × only): an element overflowed;
// no offset is moved and the result holds anything.  The kernels run in
// chunks at the processor's instruction-set level (cpu_levels.h).

int VectorAdd(Workspace& ws, uint32_t& result, uint32_t& left, uint32_t& right,
              uint32_t leftStride, uint32_t rightStride, uint32_t count);
int VectorSubtract(Workspace& ws, uint32_t& result, uint32_t& left, uint32_t& right,
                   uint32_t leftStride, uint32_t rightStride, uint32_t count);
int VectorMultiply(Workspace& ws, uint32_t& result, uint32_t& left, uint32_t& right,
                   uint32_t leftStride, uint32_t rightStride, uint32_t count);
int VectorMaximum(Workspace& ws, uint32_t& result, uint32_t& left, uint32_t& right,
                  uint32_t leftStride, uint32_t rightStride, uint32_t count);
int VectorMinimum(Workspace& ws, uint32_t& result, uint32_t& left, uint32_t& right,
                  uint32_t leftStride, uint32_t rightStride, uint32_t count);

// Blocks of eight elements between two periodic calls of the vector kernels:
// one tick's worth of elements.
constexpr uint32_t kVectorBlocksPerPoll = kElementsPerPollTick / 8;
// One chunk of the vector kernels at `level`: z = a op b for n pairs, a side
// that is not an array a single value standing for every position (the left
// one taken as single first, as above); false when some result does not fit
// in 32 bits, and the results then hold anything.
enum class IntegerBlockOp : uint8_t { kAdd, kSubtract, kTimes, kMaximum, kMinimum };
bool IntegerBlock(IntegerBlockOp op, uint8_t* out, const uint8_t* left, const uint8_t* right,
                  bool leftIsArray, bool rightIsArray, uint32_t n, CpuLevel level);

// The vector kernels' periodic call: the poll of a long loop, which may leave
// as INTERRUPT.  The kernel's state is unchanged by it.
void VectorKernelPoll(Workspace& ws);

}  // namespace zelk
