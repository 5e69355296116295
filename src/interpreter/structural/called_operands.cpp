// Reduce and scan with an operand called through the executor: the called
// reduction (resume code 12), the identity items of an empty axis (code 40)
// and the called scan (code 16).
#include <cstdint>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/structural/element_runs.h"
#include "interpreter/structural/reduce.h"
#include "interpreter/structural/reduce_internal.h"
#include "interpreter/structural/resume_frames.h"
#include "interpreter/structural/scan.h"

namespace zelk {

namespace {

constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr uint8_t kPlusToken = 2 * 45 + 1;

// The frame fields of a called reduction and of its identity items.
namespace reduceframe {
constexpr uint32_t kRemaining = resumeframe::kProgress;       // result elements still to make
constexpr uint32_t kRunLength = resumeframe::kRightStart;     // result elements of one run
constexpr uint32_t kWindowSize = resumeframe::kRightStep;
constexpr uint32_t kWindowMode = resumeframe::kRightBits;
constexpr uint32_t kJump = resumeframe::kLeftCursor;          // (n−1)·stride; the token for identities
constexpr uint32_t kBase = resumeframe::kLeftStart;           // the current vector's base index
constexpr uint32_t kRunLeft = resumeframe::kLeftStep;         // countdown within the run
constexpr uint32_t kLength = resumeframe::kLeftBits;          // n, the items of one vector
constexpr uint32_t kStep = resumeframe::kLeftBitsLeft;        // stride, negated for a negative window
constexpr uint32_t kIndex = resumeframe::kInitial;            // the element last pushed
constexpr uint32_t kCallsLeft = resumeframe::kInitialAgain;   // calls still to make for the vector
// The axis (4 × axis) lies in the upper half of the value of the operator's
// left-argument entry, the all-zero entry of a reduction.
constexpr uint32_t kAxis = resumeframe::kLeftArgument;
}  // namespace reduceframe

// The frame fields of a called scan.
namespace scanframe {
constexpr uint32_t kCallsLeft = resumeframe::kProgress;       // calls still to make for the element
constexpr uint32_t kStride = resumeframe::kLeftBitsLeft;
constexpr uint32_t kLength = resumeframe::kLeftBits;          // the axis length
constexpr uint32_t kElement = resumeframe::kLeftStart;        // the result element being made
constexpr uint32_t kNext = resumeframe::kInitialAgain;        // the element to push next
}  // namespace scanframe

uint32_t Get(const Workspace& ws, uint32_t frame, uint32_t at) { return FrameValue(ws, frame, at); }
void Set(Workspace& ws, uint32_t frame, uint32_t at, uint32_t v) { SetFrameValue(ws, frame, at, v); }

uint32_t FrameAxis(const Workspace& ws, uint32_t frame) {
  return Get(ws, frame, reduceframe::kAxis) >> 18;
}

// The shape of a reduction's result, from what the frame holds.
int FinishReduction(Workspace& ws, uint32_t frame) {
  using namespace reduceframe;
  const uint32_t right = ws.u32(Get(ws, frame, resumeframe::kRightOwner));
  const ReduceShape shape =
      ReduceResultShape(ws, right, FrameAxis(ws, frame), uint8_t(Get(ws, frame, kWindowMode)),
                        Get(ws, frame, kWindowSize));
  return AssembleWithShape(ws, frame, Get(ws, frame, resumeframe::kCount), shape.words.data(),
                           shape.rank);
}

// --- the called reduction ---------------------------------------------------------

// The value on top is the right argument of the next call: the operand and
// the element one step before the last one pushed go on as its left.
int NextReductionCall(Workspace& ws, uint32_t frame) {
  using namespace reduceframe;
  PushOperandAlone(ws, frame, derived::kSlash | derived::kFirstAxis);
  const uint32_t index = Get(ws, frame, kIndex) - Get(ws, frame, kStep);
  Set(ws, frame, kIndex, index);
  PushRightElementAt(ws, frame, index);
  Set(ws, frame, kCallsLeft, Get(ws, frame, kCallsLeft) - 1);
  return CallOperand(ws, true);
}

// A link and the last element of the vector at the base index.
int StartVector(Workspace& ws, uint32_t frame) {
  using namespace reduceframe;
  PushResumeLink(ws, frame);
  const bool reversed = Get(ws, frame, kWindowMode) == window::kNegative;
  const uint32_t first = Get(ws, frame, kBase) + (reversed ? 0 : Get(ws, frame, kJump));
  Set(ws, frame, kIndex, first);
  PushRightElementAt(ws, frame, first);
  Set(ws, frame, kCallsLeft, Get(ws, frame, kLength) - 1);
  return NextReductionCall(ws, frame);
}

// --- the identity items -------------------------------------------------------

// The shape of the prototype item: of the first item of a nested argument
// (or of its stored prototype), empty for a simple one.
std::vector<uint32_t> PrototypeShape(Workspace& ws, uint32_t frame) {
  const uint32_t array = ws.u32(Get(ws, frame, resumeframe::kRightOwner));
  std::vector<uint32_t> shape;
  if (ws.u8(array + obj::kType) != etype::kNested) return shape;
  const uint32_t data = uint32_t(obj::kShape) + ws.u16(array + obj::kRankBytes);
  uint32_t item = 0;
  if (ElementCount(ws, array) != 0) item = array + ws.u32(array + data);
  else if (ws.u32(array + obj::kSize) >= data + 12) item = array + data;
  if (item == 0) return shape;
  for (uint32_t k = 0; k < ArrayRank(ws, item); ++k)
    shape.push_back(ws.u32(item + obj::kShape + 4 * int64_t(k)));
  return shape;
}

// Pushes an integer array of the shape, filled by `value(i)`.
template <typename Value>
void PushIntegers(Workspace& ws, const std::vector<uint32_t>& shape, Value value) {
  uint64_t count = 1;
  for (uint32_t n : shape) count *= n;
  if (count > 0x7FFFFFFF) RaiseWsFull(ws);
  const uint32_t at = AllocateArray(ws, int64_t(count), uint32_t(4 * shape.size()), etype::kInteger);
  for (size_t k = 0; k < shape.size(); ++k) ws.setU32(at + 4 * int64_t(k), shape[k]);
  const int64_t data = at + 4 * int64_t(shape.size());
  for (uint64_t i = 0; i < count; ++i) ws.setI32(data + 4 * int64_t(i), value(i));
}

// The identity item of a structural operand: a left argument that leaves a
// right argument of the prototype's shape s as it is.
void PushStructuralIdentity(Workspace& ws, uint32_t frame, uint8_t code) {
  const std::vector<uint32_t> s = PrototypeShape(ws, frame);
  const size_t r = s.size();
  auto zero = [](uint64_t) { return 0; };
  switch (code) {
    case 18:  // ⌽: zeros of shape ¯1↓s
      PushIntegers(ws, r <= 1 ? std::vector<uint32_t>{} : std::vector<uint32_t>(s.begin(), s.end() - 1), zero);
      return;
    case 20:  // ⊖: zeros of shape 1↓s
      PushIntegers(ws, r <= 1 ? std::vector<uint32_t>{} : std::vector<uint32_t>(s.begin() + 1, s.end()), zero);
      return;
    case 19: {  // ⍉: the axes in order
      const int32_t origin = IndexOrigin(ws);
      PushIntegers(ws, {uint32_t(r)}, [origin](uint64_t i) { return origin + int32_t(i); });
      return;
    }
    case 31: {  // ⌹: the identity matrix of order s[0]
      const uint32_t n = r == 0 ? 0 : s[0];
      PushIntegers(ws, {n, n}, [n](uint64_t i) { return int32_t(i / n == i % n); });
      return;
    }
    case 44: {  // ,: empty, of shape s with its last length 0
      std::vector<uint32_t> shape = r == 0 ? std::vector<uint32_t>{0} : s;
      shape.back() = 0;
      PushIntegers(ws, shape, zero);
      return;
    }
    case 82:  // ⍴
    case 89:  // ↑: the shape
      PushIntegers(ws, {uint32_t(r)}, [&s](uint64_t i) { return int32_t(s[i]); });
      return;
    case 84:  // ~
    case 88:  // ⊃: an empty vector
      PushIntegers(ws, {0}, zero);
      return;
    case 85:  // ↓: r zeros
      PushIntegers(ws, {uint32_t(r)}, zero);
      return;
    default:
      RaiseDomainError(ws);
  }
}

// Pushes identity items until one needs a call of + or all are made.
int NextIdentityItem(Workspace& ws, uint32_t frame) {
  using namespace reduceframe;
  for (;;) {
    const uint32_t remaining = Get(ws, frame, kRemaining);
    if (remaining == 0) return FinishReduction(ws, frame);
    Set(ws, frame, kRemaining, remaining - 1);
    const uint8_t token = uint8_t(Get(ws, frame, kJump));
    if (token == 0) RaiseDomainError(ws);  // a defined or derived operand has none
    const uint8_t code = token >> 1;
    if (!(PrimitiveTableEntry(ws, code).property & prop::kDyadicScalar)) {
      PushStructuralIdentity(ws, frame, code);
      continue;
    }
    // The identity element spread over the prototype item by +: characters
    // in it count as zeros, so that 0⍴⊂'ab' has an identity item as 0⍴⊂1 2.
    const double identity = ExtendedToDouble(ws, IdentityElement(ws, token));
    PushResumeLink(ws, frame);
    PushRightPrototypeItem(ws, frame, PrototypeFill::kZeros);
    PushStackEntry(ws, StackEntry{syn::kPrimitive, 0, kPlusToken});
    const uint32_t scalar = AllocateArray(ws, 1, 0, etype::kFloat);
    ws.setF64(scalar, identity);
    AddToTokenCounter(ws, 1);
    return CallDyadicPrimitive(ws, 0, StackEntryOffset(ws, 1));
  }
}

// --- the called scan ------------------------------------------------------------

// The element to make next: pushed as the value on top, with the calls it
// needs, one per position before it along the axis.
void StartElement(Workspace& ws, uint32_t frame, uint32_t element) {
  using namespace scanframe;
  const uint32_t stride = Get(ws, frame, kStride);
  Set(ws, frame, kElement, element);
  PushResumeLink(ws, frame);
  PushRightElementAt(ws, frame, element);
  Set(ws, frame, kCallsLeft, (element / stride) % Get(ws, frame, kLength));
  Set(ws, frame, kNext, element - stride);
}

int ScanContinue(Workspace& ws, uint32_t frame) {
  using namespace scanframe;
  while (Get(ws, frame, kCallsLeft) == 0) {
    PopCallResult(ws);
    const uint32_t element = Get(ws, frame, kElement) + 1;
    if (element == Get(ws, frame, resumeframe::kCount)) return FinishItemResults(ws, frame);
    StartElement(ws, frame, element);
  }
  PushOperandAlone(ws, frame, derived::kSlash | derived::kFirstAxis | derived::kScan);
  const uint32_t next = Get(ws, frame, kNext);
  PushRightElementAt(ws, frame, next);
  Set(ws, frame, kNext, next - Get(ws, frame, kStride));
  Set(ws, frame, kCallsLeft, Get(ws, frame, kCallsLeft) - 1);
  return CallOperand(ws, true);
}

}  // namespace

int StartCalledReduction(Workspace& ws, uint64_t count) {
  using namespace reduceframe;
  const uint32_t axis = ws.u16(hdr::kAxisTimesFour) / 4;
  const uint8_t mode = ws.u8(hdr::kWindowMode);
  const uint32_t window = ws.u32(hdr::kWindowSize);
  const AxisLayout layout = LayoutAlongAxis(ws, DescribedObject(ws, kRight), axis);
  const uint32_t n = mode == window::kNone ? uint32_t(layout.length) : window;
  const uint32_t stride = uint32_t(layout.trail);
  const uint32_t windows = uint32_t(layout.length) - n + 1;
  const uint32_t frame = PushResumeFrame(ws, resumecode::kReduce, uint32_t(count), 0);
  Set(ws, frame, kRemaining, uint32_t(count));
  Set(ws, frame, kRunLength, windows * stride);
  Set(ws, frame, kRunLeft, windows * stride);
  Set(ws, frame, kWindowSize, window);
  Set(ws, frame, kWindowMode, mode);
  Set(ws, frame, kJump, (n - 1) * stride);
  Set(ws, frame, kBase, 0);
  Set(ws, frame, kLength, n);
  Set(ws, frame, kStep, mode == window::kNegative ? uint32_t(-int64_t(stride)) : stride);
  Set(ws, frame, kAxis, (4 * axis) << 16);
  return StartVector(ws, frame);
}

int ReduceContinue(Workspace& ws) {
  using namespace reduceframe;
  ReturnedFromOperand(ws);
  const uint32_t frame = ws.u32(StackEntryOffset(ws, 1) + entry::kValue);
  if (Get(ws, frame, kCallsLeft) != 0) return NextReductionCall(ws, frame);
  PopCallResult(ws);
  const uint32_t remaining = Get(ws, frame, kRemaining) - 1;
  Set(ws, frame, kRemaining, remaining);
  if (remaining == 0) return FinishReduction(ws, frame);
  Set(ws, frame, kBase, Get(ws, frame, kBase) + 1);
  const uint32_t runLeft = Get(ws, frame, kRunLeft) - 1;
  Set(ws, frame, kRunLeft, runLeft);
  if (runLeft == 0) {
    Set(ws, frame, kBase, Get(ws, frame, kBase) + Get(ws, frame, kJump));
    Set(ws, frame, kRunLeft, Get(ws, frame, kRunLength));
  }
  return StartVector(ws, frame);
}

int StartIdentityItems(Workspace& ws, uint64_t count) {
  using namespace reduceframe;
  const uint32_t frame = PushResumeFrame(ws, resumecode::kReduceIdentity, uint32_t(count), 0);
  Set(ws, frame, kRemaining, uint32_t(count));
  Set(ws, frame, kWindowSize, ws.u32(hdr::kWindowSize));
  Set(ws, frame, kWindowMode, ws.u8(hdr::kWindowMode));
  Set(ws, frame, kJump, ws.u8(hdr::kOperandToken));
  Set(ws, frame, kAxis, uint32_t(ws.u16(hdr::kAxisTimesFour)) << 16);
  return NextIdentityItem(ws, frame);
}

int ReduceIdentityResume(Workspace& ws) {
  ReturnedFromOperand(ws);
  return NextIdentityItem(ws, PopCallResult(ws));
}

int StartCalledScan(Workspace& ws) {
  using namespace scanframe;
  const uint32_t right = DescribedObject(ws, kRight);
  const AxisLayout layout = LayoutAlongAxis(ws, right, ws.u16(hdr::kAxisTimesFour) / 4);
  const uint32_t frame = PushResumeFrame(ws, resumecode::kScan, uint32_t(ElementCount(ws, right)),
                                         ws.u32(kRight + desc::kHolderPointer));
  Set(ws, frame, kStride, uint32_t(layout.trail));
  Set(ws, frame, kLength, uint32_t(layout.length));
  StartElement(ws, frame, 0);
  return ScanContinue(ws, frame);
}

int ScanResume(Workspace& ws) {
  ReturnedFromOperand(ws);
  return ScanContinue(ws, ws.u32(StackEntryOffset(ws, 1) + entry::kValue));
}

}  // namespace zelk
