// Shared variables: the front end serves no processor yet, so every read and
// write is answered as for a processor that nobody serves.
#include "interpreter/engine/shared_variables.h"

#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/symbols.h"

namespace zelk {

uint16_t ReadSharedVariable(Workspace& /*ws*/, uint32_t /*processor*/, uint32_t /*variable*/,
                            int64_t /*destination*/, uint32_t /*room*/) {
  return shared::kNotServed;
}

uint16_t WriteSharedVariable(Workspace& /*ws*/, uint32_t /*processor*/, uint32_t /*handle*/,
                             uint32_t /*value*/) {
  return shared::kNotServed;
}

int RetractSharedVariable(Workspace& /*ws*/, uint32_t /*processor*/, uint32_t /*variable*/) {
  return 1;
}

int32_t OfferSharedVariable(Workspace& /*ws*/, uint32_t /*processor*/, int64_t /*record*/,
                            uint32_t /*value*/, uint32_t* handle) {
  constexpr uint32_t kNoHandle = 0x80000000;
  *handle = kNoHandle;
  return 1;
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

int32_t SharedVariableCoupling(uint32_t /*processor*/) { return 1; }

int32_t SharedVariableControl(uint32_t /*processor*/) { return 0; }

std::vector<int32_t> SharedVariableQuery() { return {shared::kFrontEndProcessor}; }

}  // namespace zelk
