// Calling a primitive whose result is an integer vector (deal, grade) as the
// dispatch calls it, for the tests of the structural primitives: the
// arguments pushed and loaded, the function entry between them, the result
// read back and the stack restored whatever happened.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/scalar/scalar_values.h"
#include "interpreter/structural/indexing_services.h"
#include "support/test_workspace.h"

namespace zelk::test {

struct IntegerVectorOutcome {
  int error = 0;  // the APL error code raised, 0 for none
  std::vector<int32_t> values;
};

// Applies `handler` (symbol code `symbol`, recorded axis byte `axisByte`)
// to `right`, and to `left` unless it is null.
inline IntegerVectorOutcome CallIntegerVectorPrimitive(Workspace& ws, PrimitiveHandler handler,
                                                       uint8_t symbol, uint32_t propertyWord,
                                                       const Value* left, const Value& right,
                                                       uint8_t axisByte = 0) {
  IntegerVectorOutcome out;
  const uint32_t stackPointer = ws.u32(hdr::kStackPointer);
  out.error = RaisedCode(ws, [&] {
    const uint32_t rightHolder = PushValue(ws, right);
    const uint32_t function =
        PushStackEntry(ws, StackEntry{0, 0, 2u * symbol | uint32_t(axisByte) << 16});
    const uint32_t leftHolder = left != nullptr ? PushValue(ws, *left) : 0;
    if (left != nullptr) SetUpArgumentDescriptor(ws, argmask::kLeft, hdr::kLeftDescriptor, leftHolder);
    SetUpArgumentDescriptor(ws, argmask::kRight, hdr::kRightDescriptor, rightHolder);
    handler(ws, left != nullptr ? ws.u32(leftHolder) : 0, ws.u32(rightHolder), function,
            propertyWord);
    const uint32_t result = ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue);
    EXPECT_EQ(ws.u8(result + obj::kType), etype::kInteger);
    EXPECT_EQ(ws.u16(result + obj::kRankBytes), 4);
    const uint32_t n = ws.u32(result + obj::kShape);
    for (uint32_t i = 0; i < n; ++i) out.values.push_back(ws.i32(result + 16 + 4 * int64_t(i)));
    EXPECT_EQ(VerifyHeap(ws), "");
  });
  uint32_t top = 0;
  const uint32_t now = ws.u32(hdr::kStackPointer);
  if (now < stackPointer) PopStackEntries(ws, (stackPointer - now) / entry::kBytes, top);
  return out;
}

}  // namespace zelk::test
