// ⎕AT: valences, time stamps, execution properties and sizes of names.
#include "interpreter/sysfn/object_attributes.h"

#include <algorithm>
#include <array>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/time_stamp.h"
#include "interpreter/sysfn/argument_checks.h"
#include "interpreter/sysfn/definition_text.h"
#include "interpreter/sysfn/name_services.h"

namespace zelk {

namespace {

// The integers of one row, by attribute code 1 to 4.
constexpr std::array<uint32_t, 5> kRowWidth = {0, 3, 7, 4, 2};

// The kind a row is chosen by: a symbol kind, or -1 for no name.
int KindOfField(Workspace& ws, const NameField& field) {
  switch (field.kind) {
    case NameField::kFound: return ws.u8(field.record + symrec::kKind) & symrec::kKindMask;
    case NameField::kSystem:
      return field.nameClass == kNameClassOfKind[symkind::kSystemFunction]
                 ? symkind::kSystemFunction
                 : symkind::kSystemNiladic;
    default: return -1;
  }
}

void FillRow(Workspace& ws, int code, const NameField& field, int32_t* row) {
  const int kind = KindOfField(ws, field);
  const bool defined = kind >= 0 && IsDefinedFunctionKind(uint8_t(kind));
  const uint32_t value = field.kind == NameField::kFound ? ws.u32(field.record + symrec::kValue) : 0;
  const uint32_t function = defined ? value : 0;
  switch (code) {
    case 1:
      if (defined) {
        row[0] = (ws.u16(function + fnobj::kSignature) & fnobj::kHasResult) ? 1 : 0;
        if (kind <= symkind::kDyadicFunction)
          row[1] = kind;
        else
          row[2] = (kind - 9) / 2;
      } else if (kind >= symkind::kVariable && kind <= symkind::kSystemClassVariable) {
        row[0] = 1;
      } else if (kind == symkind::kSystemFunction) {
        row[0] = 1;
        row[1] = 2;
      }
      return;
    case 2: {
      uint32_t time = 0, date = 0;
      if (defined && FunctionTimeStamp(ws, function, &time, &date)) FillTimeStamp(time, date, row);
      return;
    }
    case 3:
      if (kind == symkind::kSystemFunction || (defined && (ws.u8(function + line::kFlagsByte) &
                                                           fnobj::kLocked))) {
        row[0] = row[1] = row[2] = 1;
        row[3] = kind == symkind::kSystemFunction ? 0 : 1;
      }
      return;
    case 4:
      if (defined) {
        uint64_t bytes = 0;
        for (uint32_t line = function; line != 0; line = ws.u32(line + fnobj::kNextLine))
          bytes += ws.u32(line + obj::kSize);
        row[0] = row[1] = int32_t(std::min<uint64_t>(bytes, INT32_MAX));
      } else if (kind == symkind::kVariable) {
        // A label's value word is a line number, not an object: only
        // variables are measured.
        const uint32_t size = ws.u32(value + obj::kSize);
        row[0] = int32_t(size);
        row[1] = int32_t(size - obj::kShape - ws.u16(value + obj::kRankBytes));
      }
      return;
  }
}

}  // namespace

void QuadAt(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const NameList list = ReadNameList(ws, hdr::kRightDescriptor);
  const int32_t code = SingleIntegerInRange(ws, hdr::kLeftDescriptor, 1, 4);
  const uint32_t width = kRowWidth[size_t(code)];

  // The rows are gathered first; a result that cannot fit is WS FULL
  // before a host vector is made for it (a matrix of billions of empty
  // rows is a small array).
  RequireFreeBytes(ws, ElementDataBytes(etype::kInteger, list.count * width));
  std::vector<int32_t> rows(list.count * width, 0);
  for (uint64_t i = 0; i < list.count; ++i) {
    NameField field;
    if (list.width != 0) field = ParseNameAndLookup(ws, list.Field(i), uint32_t(list.width));
    FillRow(ws, int(code), field, rows.data() + i * width);
  }
  const uint32_t shapeBytes = list.matrix ? 8 : 4;
  const uint32_t shape = AllocateArray(ws, int64_t(rows.size()), shapeBytes, etype::kInteger);
  if (list.matrix) ws.setU32(shape, uint32_t(list.count));
  ws.setU32(shape + shapeBytes - 4, width);
  for (size_t k = 0; k < rows.size(); ++k) ws.setI32(shape + shapeBytes + 4 * int64_t(k), rows[k]);
}

}  // namespace zelk
