// ⎕VI and ⎕FI.  Each field is read by the tokenizer's number scanner in its
// scan-only mode, writing its one number into the free space above the heap
// top; the results are collected in C++ memory and become one array at the
// end.
#include "interpreter/sysfn/verify_fix_input.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/line_markers.h"
#include "interpreter/engine/numeric_literals.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/sysfn/argument_checks.h"
#include "interpreter/sysfn/result_arrays.h"

namespace zelk {

namespace {

// Free space the scan needs above the heap top.
constexpr uint32_t kScanRoom = 116;

struct Field {
  bool valid = false;
  double value = 0;
};

uint64_t BigEndian(const Workspace& ws, int64_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | ws.u8(at + i);
  return v;
}

// The scanner's mode and write limit, set for the fields and given back
// whatever happens.
class ScanScope {
 public:
  explicit ScanScope(Workspace& ws) : ws_(ws), names_(ws.u32(hdr::kNameAllocation)) {
    ws_.orU8(hdr::kModeFlags, mode::kSystemFunctionNumber);
    ws_.setU32(hdr::kNameAllocation, ws_.u32(hdr::kStackPointer) & ~3u);
  }
  ~ScanScope() {
    ws_.clearU8(hdr::kModeFlags, mode::kSystemFunctionNumber);
    ws_.setU32(hdr::kNameAllocation, names_);
  }

 private:
  Workspace& ws_;
  uint32_t names_;
};

// The field text[start, end) as one number.
Field ReadField(Workspace& ws, const uint8_t* text, uint32_t start, uint32_t end) {
  const uint8_t first = text[start];
  if (!(IsDigit(first) || first == ch::kHighMinus || first == ch::kFullStop)) return {};
  const int64_t write = ws.u32(hdr::kHeapTop);
  const NumberScanResult scan = ScanNumber(ws, text, end, start, write, true);
  if (scan.fault == NumberFault::WsFull) RaiseWsFull(ws);
  if (scan.fault != NumberFault::None || scan.end != NumberEnd::EndOfText ||
      ws.u32(numhdr::kElementCount) != 1)
    return {};
  const int64_t data = ws.u32(numhdr::kDataStart);
  switch (ws.u8(numhdr::kElementType)) {
    case marker::kFloat: {
      const uint64_t bits = BigEndian(ws, data, 8);
      double value;
      std::memcpy(&value, &bits, 8);
      return {true, value};
    }
    case marker::kInteger:
      return {true, double(int32_t(uint32_t(BigEndian(ws, data, 4))))};
    default:
      return {true, double(BigEndian(ws, data, 4) >> 31)};
  }
}

std::vector<Field> ReadFields(Workspace& ws) {
  const uint32_t length = CharacterVectorLength(ws, hdr::kRightDescriptor);
  CompactWorkspace(ws);
  if (uint64_t(ws.u32(hdr::kStackPointer)) < uint64_t(ws.u32(hdr::kHeapTop)) + kScanRoom)
    RaiseWsFull(ws);
  // The scanner reads a copy: it writes into the image as it goes.
  const uint8_t* at = length ? ws.at(ArgumentData(ws, hdr::kRightDescriptor), length) : nullptr;
  const std::vector<uint8_t> text(at, at + length);
  std::vector<Field> fields;
  ScanScope scope(ws);
  // Each field's characters, and the blanks before it, are reported as the
  // work done: a long text answers an attention as it is read.
  AttentionTicker ticker(ws);
  uint32_t i = 0;
  while (i < length) {
    const uint32_t from = i;
    while (i < length && IsBlankOrTab(text[i])) ++i;
    if (i == length) {
      ticker.Done(int64_t(i - from));
      break;
    }
    uint32_t end = i;
    while (end < length && !IsBlankOrTab(text[end])) ++end;
    fields.push_back(ReadField(ws, text.data(), i, end));
    ticker.Done(int64_t(end - from));
    i = end;
  }
  return fields;
}

}  // namespace

void QuadVi(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const std::vector<Field> fields = ReadFields(ws);
  std::vector<double> valid;
  for (const Field& f : fields) valid.push_back(f.valid ? 1 : 0);
  const uint32_t shape[] = {uint32_t(fields.size())};
  PushNumbers(ws, etype::kBoolean, shape, valid);
}

void QuadFi(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const std::vector<Field> fields = ReadFields(ws);
  // A whole number beyond 32 bits makes the result floating point, as a
  // value with a fraction does.
  bool integral = true;
  for (const Field& f : fields)
    integral = integral && f.value == std::floor(f.value) && f.value >= INT32_MIN && f.value <= INT32_MAX;
  std::vector<double> values;
  for (const Field& f : fields) values.push_back(f.valid ? f.value : 0.0);
  const uint32_t shape[] = {uint32_t(fields.size())};
  PushNumbers(ws, integral ? etype::kInteger : etype::kFloat, shape, values);
}

}  // namespace zelk
