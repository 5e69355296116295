// The integer typed loops: boolean and integer arguments into an integer
// result.  Integer arrays on both sides (or a single boolean against an
// integer array) go to the vector kernels; the rest runs element by element
// through the function's integer kernel.
#include "interpreter/scalar/typed_loops_integer.h"

#include <type_traits>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/integer_kernels.h"
#include "interpreter/scalar/integer_rules.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/scalar/typed_loop_support.h"

namespace zelk {

namespace {

using namespace typed;

// | * and !: their integer kernels also answer "does not fit" for results
// that would fit.  The element loop then redoes the whole result and decides
// between an integer and a float result as it always does, so that the
// result type never depends on the path.
template <typename Rule>
struct Deferring {
  Rule rule;
  int operator()(int32_t* a, int32_t b) const {
    const int answer = rule(a, b);
    if (answer == intk::kDone) return intk::kDone;
    if constexpr (std::is_same_v<Rule, intrule::Called>) {
      if (!rule.exact) return typedloop::kNotHandled;
    }
    return answer;
  }
};

using VectorKernel = int (*)(Workspace&, uint32_t&, uint32_t&, uint32_t&, uint32_t, uint32_t,
                             uint32_t);

VectorKernel VectorKernelForSymbol(uint32_t symbol) {
  switch (VectorKernelTable[symbol]) {
    case 0x111F: return VectorMultiply;
    case 0x1120: return VectorAdd;
    case 0x1121: return VectorSubtract;
    case 0x1122: return VectorMaximum;
    case 0x1123: return VectorMinimum;
    default: return nullptr;
  }
}

// acc := left element; acc f right element; store acc: element by element.
template <typename Left, typename Right>
int ElementByElement(Workspace& ws, TypedLoopCall& call, Left left, Right right) {
  return WithIntegerRule(SymbolOf(call), [&](auto rule) {
    const Deferring<decltype(rule)> kernel{rule};
    uint8_t* out = call.result;
    const int status = RunInSlices(ws, call.count, [&](int64_t n) {
      for (int64_t i = 0; i < n; ++i) {
        int32_t acc = left.Next();
        const int answer = kernel(&acc, right.Next());
        if (answer != intk::kDone) return answer;
        StoreInt(out, acc);
        out += 4;
      }
      return 0;
    });
    call.result = out;
    call.left = left.cursor;
    call.right = right.cursor;
    return status;
  });
}

// The vector kernel on the call's cursors; `left` and `right` may point at a
// scratch integer standing for a single boolean.
int RunVectorKernel(Workspace& ws, VectorKernel kernel, TypedLoopCall& call,
                    const uint8_t* left, uint32_t leftStep, const uint8_t* right,
                    uint32_t rightStep) {
  uint32_t result = uint32_t(ws.offsetOf(call.result));
  uint32_t l = uint32_t(ws.offsetOf(left));
  uint32_t r = uint32_t(ws.offsetOf(right));
  return kernel(ws, result, l, r, leftStep, rightStep, uint32_t(call.count));
}

// A single boolean as the integer 0 or 1 in the value slot of its own
// descriptor (the typed loops never use the slots), where the vector kernels
// can read it as workspace data for the length of the call.
const uint8_t* SingleBooleanAsInteger(Workspace& ws, int64_t descriptor, const uint8_t* word) {
  const int64_t slot = descriptor + desc::kValueSlot;
  ws.setU32(slot, LoadWord(word) >> 31);
  return ws.at(slot, 4);
}

}  // namespace

IntegerElementKernel IntegerKernelForSymbol(uint32_t symbol) {
  switch (IntegerKernelTable[symbol & 0x7F]) {
    case 0x1108: return IntegerZeroKernel;
    case 0x1109: return IntegerTimesKernel;
    case 0x110A: return IntegerAddKernel;
    case 0x110B: return IntegerSubtractKernel;
    case 0x110C: return IntegerMaximumKernel;
    case 0x110D: return IntegerMinimumKernel;
    case 0x110E: return IntegerResidueKernel;
    case 0x1198: return IntegerPowerKernel;
    case 0x119A: return IntegerBinomialKernel;
    default: return nullptr;
  }
}

int ApplyIntegerKernel(uint32_t symbolTimesFour, int32_t operand, int32_t& accumulator,
                       Workspace& /*ws*/) {
  const IntegerElementKernel kernel = IntegerKernelForSymbol(symbolTimesFour / 4);
  if (kernel == nullptr) return intk::kOverflow;
  return kernel(&accumulator, operand);
}

int IntegerRuleOnce(uint32_t symbol, int32_t a, int32_t b, int32_t* out) {
  return WithIntegerRule(symbol, [&](auto rule) {
    const Deferring<decltype(rule)> kernel{rule};
    int32_t acc = a;
    const int answer = kernel(&acc, b);
    if (answer == intk::kDone) *out = acc;
    return answer;
  });
}

int IntegerPairLoop(Workspace& ws, TypedLoopCall& call) {
  if (const VectorKernel kernel = VectorKernelForSymbol(SymbolOf(call)))
    return RunVectorKernel(ws, kernel, call, call.left, call.leftStep, call.right,
                           call.rightStep);
  return ElementByElement(ws, call, IntegerReader{call.left, call.leftStep},
                          IntegerReader{call.right, call.rightStep});
}

int IntegerBooleanLoop(Workspace& ws, TypedLoopCall& call) {
  const VectorKernel kernel = VectorKernelForSymbol(SymbolOf(call));
  if (kernel != nullptr && call.rightStep == 0) {
    const uint8_t* bit = SingleBooleanAsInteger(ws, hdr::kRightDescriptor, call.right);
    return RunVectorKernel(ws, kernel, call, call.left, call.leftStep, bit, 0);
  }
  return ElementByElement(ws, call, IntegerReader{call.left, call.leftStep},
                          BitReader(call.right, call.rightStep));
}

int BooleanIntegerLoop(Workspace& ws, TypedLoopCall& call) {
  const VectorKernel kernel = VectorKernelForSymbol(SymbolOf(call));
  if (kernel != nullptr && call.leftStep == 0) {
    const uint8_t* bit = SingleBooleanAsInteger(ws, hdr::kLeftDescriptor, call.left);
    return RunVectorKernel(ws, kernel, call, bit, 0, call.right, call.rightStep);
  }
  return ElementByElement(ws, call, BitReader(call.left, call.leftStep),
                          IntegerReader{call.right, call.rightStep});
}

int BooleanPairLoop(Workspace& ws, TypedLoopCall& call) {
  return ElementByElement(ws, call, BitReader(call.left, call.leftStep),
                          BitReader(call.right, call.rightStep));
}

}  // namespace zelk
