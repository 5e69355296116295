// Calls a system-function handler on values made by typed lines, the way
// the system-name dispatcher does: each argument on a stack entry of its own
// with its descriptor over it, the result left on the stack top.  The answer
// is what the session shows: the result displayed (or its shape, or its
// characters' internal codes), or the error report with anything printed
// before it.  An argument written "⍵" is the previous call's result.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/display.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/line_test_base.h"  // tests/interpreter/engine
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"

namespace zelk::test {

// How a result is shown.
enum class Show { kValue, kShape, kCodes };

class SystemFunctionCall : public LineTestBase {
 protected:
  using Handler = std::function<void(Workspace&, uint32_t left, uint32_t right)>;

  // Evaluates `left` (empty for a monadic call) and `right`, then applies
  // the handler to them.
  std::string Call(const Handler& handler, const std::string& left, const std::string& right,
                   Show show = Show::kValue) {
    if (!left.empty() && left != kPrevious) Run("Q∆L←" + left);
    if (right != kPrevious) Run("Q∆R←" + right);
    Workspace& ws = *ws_;
    session_.output.clear();
    const uint32_t stackBefore = ws.u32(hdr::kStackPointer);
    std::string shown;
    try {
      const uint32_t leftSlot = left.empty() ? 0 : PushCopyOf(left, "Q∆L", hdr::kLeftDescriptor);
      const uint32_t rightSlot = PushCopyOf(right, "Q∆R", hdr::kRightDescriptor);
      const uint32_t leftObject = leftSlot ? ws.u32(leftSlot + entry::kValue) : 0;
      handler(ws, leftObject, ws.u32(rightSlot + entry::kValue));
      const uint32_t result = ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue);
      const uint32_t size = ws.u32(result + obj::kSize);
      previous_.assign(ws.at(result, size), ws.at(result, size) + size);
      if (show == Show::kShape) shown = ShapeOf(result);
      if (show == Show::kCodes) shown = CodesOf(result);
      if (show == Show::kValue)
        DisplayResult(ws, ws.u32(hdr::kStackPointer) + uint32_t(entry::kValue));
    } catch (const RecoveryJump&) {
      shown.clear();  // the error report is on the session
    }
    while (ws.u32(hdr::kStackPointer) < stackBefore) {
      const StackEntry e = PopStackEntry(ws);
      if (e.tag & entry::kOwns) ReleaseObject(ws, e.value);
    }
    EXPECT_EQ(VerifyHeap(ws), "");
    if (shown.empty()) shown = TranscriptOf(session_.output);
    // The error report ends with the next prompt.
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' ')) shown.pop_back();
    return shown;
  }

  static constexpr const char* kPrevious = "⍵";

 private:
  // A copy of an argument (a variable's value, or the previous result)
  // owned by a new stack entry, with a descriptor over it; the entry.
  uint32_t PushCopyOf(const std::string& expression, const std::string& variable,
                      int64_t descriptor) {
    Workspace& ws = *ws_;
    const bool previous = expression == kPrevious;
    const uint32_t slot = PushEmptyEntry(ws);
    const uint32_t bytes =
        (previous ? uint32_t(previous_.size()) : ws.u32(ValueOf(variable) + obj::kSize)) -
        uint32_t(obj::kHeaderBytes);
    const uint32_t copy = AllocateRawObject(ws, bytes);
    // The allocation may have moved the variable's value: look it up again.
    const uint8_t* from = previous ? previous_.data() + obj::kHeaderBytes
                                   : ws.at(ValueOf(variable) + obj::kHeaderBytes, bytes);
    std::memmove(ws.at(copy + obj::kHeaderBytes, bytes), from, bytes);
    WriteStackEntry(ws, slot, StackEntry{uint8_t(entry::kOwns | 1), 0, copy});
    SetOwner(ws, copy, obj::kOwnerStack, slot);
    LoadArgument(ws, 0, descriptor, slot);
    return slot;
  }

  std::string ShapeOf(uint32_t array) {
    std::string out;
    for (uint32_t k = 0; k < ArrayRank(*ws_, array); ++k) {
      if (k) out += ' ';
      out += std::to_string(ws_->u32(array + obj::kShape + 4 * k));
    }
    return out.empty() ? "(scalar)" : out;
  }
  std::string CodesOf(uint32_t array) {
    std::string out;
    const uint32_t data = array + obj::kShape + ws_->u16(array + obj::kRankBytes);
    for (uint64_t i = 0; i < ElementCount(*ws_, array); ++i) {
      if (i) out += ' ';
      out += std::to_string(ws_->u8(data + i));
    }
    return out;
  }

  std::vector<uint8_t> previous_;
};

}  // namespace zelk::test
