// Forms of system functions whose arguments the dispatch reads.
#include "interpreter/sysfn/system_function_forms.h"

#include <span>
#include <string>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/host_requests.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/sysfn/argument_checks.h"
#include "interpreter/sysfn/host_request_functions.h"
#include "interpreter/sysfn/result_arrays.h"

namespace zelk {

namespace {

constexpr int32_t kLastEditMode = 2;
constexpr uint32_t kBareEmptyVectorBytes = 16;  // header and one shape word
constexpr int32_t kPaddedEmptyIntegers = 5;

}  // namespace

void QuadDrMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const uint8_t type = ws.u8(hdr::kRightDescriptor + desc::kType);
  const uint32_t array = DescribedObject(ws, hdr::kRightDescriptor);
  int32_t representation = (int32_t(type) - 3) / 2;
  if (type == etype::kInteger && ArrayRank(ws, array) == 1 && ElementCount(ws, array) == 0 &&
      ws.u32(array + obj::kSize) > kBareEmptyVectorBytes)
    representation = kPaddedEmptyIntegers;
  PushIntegerScalar(ws, representation);
}

void QuadEditMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  ws.setU32(hdr::kLockFlagWord, 0);
  QuadEdit(ws);
}

void QuadEditDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const int32_t mode = SingleIntegerInRange(ws, hdr::kLeftDescriptor, 0, kLastEditMode);
  ws.setU32(hdr::kLockFlagWord, uint32_t(mode));
  QuadEdit(ws);
}

void QuadPfkeyDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  // An empty right argument holds no key number to read.
  if (ws.u32(hdr::kRightDescriptor + desc::kCount) == 0) RaiseLengthError(ws);
  const int32_t key = NextElementAsInteger(ws, hdr::kRightDescriptor);
  const uint32_t text = DescribedObject(ws, hdr::kLeftDescriptor);
  const uint32_t bytes = ws.u32(text + obj::kSize);
  std::string reason;
  const int code = ws.services ? ws.services->SetFunctionKey(key, ws.at(text, bytes), bytes, reason)
                               : hostreq::kNotServed;
  if (code == int(TaskServices::kRefusedElsewhere)) RaiseRefusedByClient(ws);
  // The user's machine took its question away (an interrupt, an ending).
  if (code == errc::kInterrupt) RaiseInterruptedElsewhere(ws);
  if (code != 0 && !reason.empty()) RaiseErrorWithReason(ws, uint16_t(code), reason);
  if (code != 0) RaiseErrorByCode(ws, uint16_t(code));
  PushShyEmptyVector(ws);
}

void QuadPfkeyMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  if (ws.u32(hdr::kRightDescriptor + desc::kCount) == 0) RaiseLengthError(ws);
  const int32_t key = NextElementAsInteger(ws, hdr::kRightDescriptor);
  std::string text;
  const int code = ws.services ? ws.services->GetFunctionKey(key, text) : hostreq::kNotServed;
  if (code == int(TaskServices::kRefusedElsewhere)) RaiseRefusedByClient(ws);
  // The user's machine took its question away (an interrupt, an ending).
  if (code == errc::kInterrupt) RaiseInterruptedElsewhere(ws);
  if (code != 0) RaiseErrorByCode(ws, uint16_t(code));
  PushCharacters(ws, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace zelk
