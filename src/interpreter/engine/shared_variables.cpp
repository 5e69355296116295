// Shared variables: the processors the host serves are reached through the
// task's SharedVariableHost; the others answer as processors that nobody
// serves.
#include "interpreter/engine/shared_variables.h"

#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/symbols.h"

namespace zelk {

namespace {

constexpr uint32_t kNoHandle = 0x80000000;
constexpr int32_t kUnservedCoupling = 1;
constexpr int32_t kServedCoupling = 2;
constexpr int32_t kServedControl = 15;

// The host that serves a processor, or null.
SharedVariableHost* ServingHost(Workspace& ws, uint32_t processor) {
  if (processor != shared::kFrontEndProcessor && processor <= shared::kLastLocalProcessor)
    return nullptr;
  return static_cast<SharedVariableHost*>(ws.taskState(TaskStateSlot::kProcessors).get());
}

}  // namespace

uint16_t ReadSharedVariable(Workspace& ws, uint32_t processor, uint32_t variable,
                            int64_t destination, uint32_t room) {
  SharedVariableHost* host = ServingHost(ws, processor);
  return host ? host->ReadShare(ws, processor, variable, destination, room) : shared::kNotServed;
}

uint16_t WriteSharedVariable(Workspace& ws, uint32_t processor, uint32_t handle, uint32_t value) {
  SharedVariableHost* host = ServingHost(ws, processor);
  return host ? host->WriteShare(ws, processor, handle, value) : shared::kNotServed;
}

int RetractSharedVariable(Workspace& ws, uint32_t processor, uint32_t variable) {
  SharedVariableHost* host = ServingHost(ws, processor);
  return host ? host->RetractShare(ws, processor, variable) : 1;
}

int32_t OfferSharedVariable(Workspace& ws, uint32_t processor, const uint8_t* name,
                            uint32_t length, uint32_t* handle) {
  SharedVariableHost* host = ServingHost(ws, processor);
  *handle = kNoHandle;
  if (host == nullptr) return kUnservedCoupling;
  return host->OfferShare(ws, processor, name, length, *handle);
}

int EndShare(Workspace& ws, int64_t binding, int64_t record, bool retract) {
  const uint32_t share = ws.u32(binding + symrec::kValue);
  const uint32_t processor = ws.u32(share + shareobj::kProcessor);
  const uint32_t handle = ws.u32(share + shareobj::kHandle);
  const uint8_t localised = ws.u8(binding + symrec::kKind) & symrec::kLocalised;
  ws.setU32(binding + symrec::kValue, 0);
  ws.setU8(binding + symrec::kKind, uint8_t(symkind::kUndefined | localised));
  ReleaseObject(ws, share);
  const int answer = retract ? RetractSharedVariable(ws, processor, handle) : 1;
  // A name shared outside any function holds one reference to its record.
  if (!localised) DropSymbolReference(ws, record);
  return answer;
}

void ForgetSharedVariables(Workspace& ws) {
  auto shared = [&](int64_t binding) {
    return (ws.u8(binding + symrec::kKind) & symrec::kKindMask) == symkind::kSystemClassVariable;
  };
  // The saved outer values first: the records' own references may be the
  // ones that keep the names.
  ForEachFrame(ws, [&](uint32_t frame) {
    const uint32_t entries = uint32_t(ws.u16(frame + siframe::kEntryCount)) + 1;
    for (uint32_t i = 1; i <= entries; ++i) {
      const uint32_t at = frame - i * localentry::kBytes;
      if (ws.u8(at + localentry::kKind) >= 128 || !shared(at)) continue;
      EndShare(ws, at, RecordOfToken(ws.u16(at + localentry::kName)), false);
    }
    return true;
  });
  const uint32_t count = ws.u16(hdr::kUserRecordCount);
  for (uint32_t r = 0; r < count; ++r) {
    const int64_t record = hdr::kUserRecords + symrec::kRecordBytes * int64_t(r);
    if (ws.u8(record + symrec::kNameLength) != 0 && shared(record)) EndShare(ws, record, record, false);
  }
}

int32_t SharedVariableCoupling(Workspace& ws, uint32_t processor) {
  return ServingHost(ws, processor) ? kServedCoupling : kUnservedCoupling;
}

int32_t SharedVariableControl(Workspace& ws, uint32_t processor) {
  return ServingHost(ws, processor) ? kServedControl : 0;
}

std::vector<int32_t> SharedVariableQuery() { return {shared::kFrontEndProcessor}; }

}  // namespace zelk
