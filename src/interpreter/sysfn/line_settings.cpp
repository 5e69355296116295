// ⎕STOP and ⎕TRACE.
#include "interpreter/sysfn/line_settings.h"

#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/sysfn/name_services.h"

namespace zelk {

namespace {

// The function object named by the right argument: one name of a defined
// function or operator, else DOMAIN ERROR.
uint32_t NamedFunction(Workspace& ws) {
  const uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
  if (ws.u8(right + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
  const uint32_t rankBytes = ws.u16(right + obj::kRankBytes);
  if (rankBytes > 4) RaiseRankError(ws);
  const uint64_t n = ElementCount(ws, right);
  if (n == 0) RaiseDomainError(ws);
  const std::vector<uint8_t> text(ws.at(right + obj::kShape + rankBytes, int64_t(n)),
                                  ws.at(right + obj::kShape + rankBytes, int64_t(n)) + n);
  const NameField field = ParseNameAndLookup(ws, text.data(), uint32_t(text.size()));
  if (field.kind != NameField::kFound) RaiseDomainError(ws);
  const uint8_t kind = ws.u8(field.record + symrec::kKind) & symrec::kKindMask;
  if (!IsDefinedFunctionKind(kind)) RaiseDomainError(ws);
  return ws.u32(field.record + symrec::kValue);
}

// The numbers of the lines that carry the bit, in line order, as the result.
void ReportLines(Workspace& ws, uint32_t function, uint8_t bit) {
  std::vector<int32_t> numbers;
  int32_t number = 0;
  for (uint32_t line = ws.u32(function + fnobj::kNextLine); line != 0;
       line = ws.u32(line + fnobj::kNextLine)) {
    ++number;
    if (ws.u8(line + line::kFlagsByte) & bit) numbers.push_back(number);
  }
  const uint32_t shape = AllocateArray(ws, int64_t(numbers.size()), 4, etype::kInteger);
  ws.setU32(shape, uint32_t(numbers.size()));
  for (size_t i = 0; i < numbers.size(); ++i) ws.setI32(shape + 4 + 4 * int64_t(i), numbers[i]);
}

void Query(Workspace& ws, uint8_t bit) { ReportLines(ws, NamedFunction(ws), bit); }

void Set(Workspace& ws, uint8_t bit) {
  const uint32_t left = DescribedObject(ws, hdr::kLeftDescriptor);
  if (ws.u16(left + obj::kRankBytes) > 4) RaiseRankError(ws);
  const uint8_t type = ws.u8(left + obj::kType);
  const uint64_t n = ElementCount(ws, left);
  std::vector<int64_t> lines;
  if (n != 0) {
    if (type == etype::kCharacter || type == etype::kNested) RaiseDomainError(ws);
    for (uint64_t i = 0; i < n; ++i) {
      const int64_t v = type == etype::kFloat ? FloatToInteger(ws, FloatElement(ws, left, i))
                                              : IntegerElement(ws, left, i);
      if (v < 0) RaiseDomainError(ws);
      lines.push_back(v);
    }
  }
  const uint32_t function = NamedFunction(ws);
  // A locked function keeps its settings; they are reported as they are.
  if (!(ws.u8(function + line::kFlagsByte) & fnobj::kLocked)) {
    std::vector<uint32_t> chain;
    for (uint32_t line = ws.u32(function + fnobj::kNextLine); line != 0;
         line = ws.u32(line + fnobj::kNextLine)) {
      ws.clearU8(line + line::kFlagsByte, bit);
      chain.push_back(line);
    }
    for (int64_t n : lines)
      if (n >= 1 && uint64_t(n) <= chain.size()) ws.orU8(chain[size_t(n - 1)] + line::kFlagsByte, bit);
  }
  ReportLines(ws, function, bit);
}

}  // namespace

void QuadStop(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) { Query(ws, fnobj::kStopped); }
void QuadStopDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) { Set(ws, fnobj::kStopped); }
void QuadTrace(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) { Query(ws, line::kTraced); }
void QuadTraceDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) { Set(ws, line::kTraced); }

}  // namespace zelk
