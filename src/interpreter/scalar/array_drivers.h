// The scalar-function array drivers: ApplyScalarDyadic and ApplyScalarMonadic
// apply the current scalar function (header 936 holds four times its symbol
// code, 280 its property word) over loaded argument descriptors into a result
// already allocated and described by the result descriptor.
//
// Each picks, by the element types of its arguments and result, a typed loop
// that works on the packed data, or the element loop, which carries every
// element through the extended-precision value slots.  Both answer 0 when the
// result is complete (at once when an argument is empty) and nonzero when an
// integer result cannot hold a value: the caller then discards the result and
// runs again with a float result.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;
struct SingleScalarPair;

int ApplyScalarDyadic(Workspace& ws);
int ApplyScalarMonadic(Workspace& ws);

// The typed loop ApplyScalarDyadic would choose, run on two single elements
// without descriptors (the vocabulary's dyadicSingle): 0 when it wrote the
// result element, anything else when the caller must go the long way.
int ApplyScalarDyadicSingles(Workspace& ws, const SingleScalarPair& pair);
// The same for the pairs it answers without any error (the arithmetic of
// + − × ⌈ ⌊, ÷ on doubles, the comparisons), the vocabulary's
// dyadicSingleQuiet: an error it would raise, an overflow and every other
// function are left to the caller (nonzero), with nothing raised.
int ApplyScalarDyadicSinglesQuietly(Workspace& ws, const SingleScalarPair& pair);

// Mode-flags bit (header 472) that makes ApplyScalarDyadic use its element
// loop: set when an argument's boolean position is not at a word start.
constexpr uint8_t kForceElementLoop = 0x02;

// What a typed loop receives.  Cursors are pointers into the image, checked
// once for the whole run; the loop advances them.  Steps are bytes between
// elements, 0 for a single element standing for every position (booleans: 4
// for a word-wise array).  The flags word holds the right argument's shape
// flags in bits 0-7, the left one's in bits 8-15 and the low half of the
// property word in bits 16-31.
struct TypedLoopCall {
  uint32_t flags = 0;
  uint32_t symbolTimesFour = 0;
  uint8_t* result = nullptr;
  const uint8_t* left = nullptr;
  const uint8_t* right = nullptr;
  uint32_t leftStep = 0;
  uint32_t rightStep = 0;
  int64_t count = 0;
  uint8_t leftType = 0;
  uint8_t rightType = 0;
};

// Answers of a typed loop.
namespace typedloop {
constexpr int kDone = 0;
constexpr int kNotHandled = -1;  // nothing written: the driver runs its element loop
// Any other answer: an integer result cannot hold a value.
}  // namespace typedloop

using TypedLoop = int (*)(Workspace& ws, TypedLoopCall& call);

// The typed loop behind a loop code, or null when the element loop serves it.
TypedLoop TypedLoopForCode(uint16_t loopCode);

// The typed loop of a dyadic loop code run on the caller's own call (its
// cursors, steps and count), with no element loop behind it: the loop's
// answer, or typedloop::kNotHandled when no typed loop serves the code.  The
// outer product runs one row at a time this way.
int RunScalarTypedLoop(Workspace& ws, uint16_t loopCode, TypedLoopCall& call);

// Flags-word bits the loops test.
namespace loopflag {
constexpr uint32_t kRightSingle = 0x80;
constexpr uint32_t kLeftSingle = 0x8000;
constexpr uint32_t kBooleanArgumentsOnly = 0x20000;
}  // namespace loopflag

}  // namespace zelk
