// ⎕BOX.  The argument is read where it lies, element by element, each as a
// double (every boolean, integer and double is one exactly) or a character
// code, so that the comparisons with the delimiter and the fill are exact.
// One pass measures the result, a second writes it straight into the
// workspace: however large the argument, nothing of it is copied to host
// memory.
#include "interpreter/sysfn/delimited_rows.h"

#include <algorithm>

#include "base/charset.h"
#include "interpreter/engine/array_values.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/structural/image_builder.h"

namespace zelk {

namespace {

bool IsNumericType(uint8_t type) {
  return type == etype::kBoolean || type == etype::kInteger || type == etype::kFloat ||
         type == etype::kIndexVector;
}

// The element type of an argument, which must be simple: an index vector
// reads as integers.
uint8_t ElementTypeOf(Workspace& ws, uint32_t array) {
  const uint8_t type = ws.u8(array + obj::kType);
  if (type != etype::kCharacter && !IsNumericType(type)) RaiseDomainError(ws);
  return type;
}

uint8_t ValueType(uint8_t type) {
  return type == etype::kIndexVector ? etype::kInteger : type;
}

// Element i of a simple array, a character as its code.
double ElementAt(const Workspace& ws, uint32_t array, uint8_t type, uint64_t i) {
  if (type == etype::kCharacter)
    return ws.u8(int64_t(array) + obj::kShape + ws.u16(array + obj::kRankBytes) + int64_t(i));
  if (type == etype::kFloat) return FloatElement(ws, array, i);
  return IntegerElement(ws, array, i);
}

// The wider of two element types: booleans, integers, doubles.
uint8_t Wider(uint8_t a, uint8_t b) {
  if (a == etype::kFloat || b == etype::kFloat) return etype::kFloat;
  if (a == etype::kInteger || b == etype::kInteger) return etype::kInteger;
  return etype::kBoolean;
}

struct Box {
  double delimiter = 0;
  double fill = 0;
  uint8_t type = etype::kCharacter;  // of the result
};

// The right argument as it is read: its offset is read afresh from its
// descriptor, since building the result may close holes and move it.
struct Argument {
  uint8_t type;  // as it lies
  uint32_t object(const Workspace& ws) const { return DescribedObject(ws, hdr::kRightDescriptor); }
};

void AppendValue(ImageBuilder& out, uint8_t type, double value) {
  switch (type) {
    case etype::kCharacter:
      out.AppendCharacter(uint8_t(value));
      break;
    case etype::kFloat:
      out.AppendFloat(value);
      break;
    case etype::kInteger:
      out.AppendInteger(int32_t(value));
      break;
    default:
      out.AppendBoolean(value != 0 ? 1 : 0);
      break;
  }
}

// A result of `count` elements that cannot fit the free space is WS FULL
// before its elements are gathered: a matrix of no columns holds nothing,
// yet its rows make a delimiter each.
void NeedRoom(Workspace& ws, const Box& box, uint64_t count) {
  RequireFreeBytes(ws, ElementDataBytes(box.type, count));
}

// How many elements of row r are left without its trailing fill.
uint64_t KeptLength(const Workspace& ws, const Argument& a, uint64_t r, uint64_t columns,
                    const Box& box) {
  const uint32_t array = a.object(ws);
  uint64_t n = columns;
  while (n != 0 && ElementAt(ws, array, a.type, r * columns + n - 1) == box.fill) --n;
  return n;
}

// Each row without its trailing fill, the delimiter between rows.
void Join(Workspace& ws, const Argument& a, uint32_t rows, uint32_t columns, const Box& box) {
  if (rows != 0) NeedRoom(ws, box, rows - 1);
  uint64_t total = rows == 0 ? 0 : rows - 1;
  for (uint64_t r = 0; r < rows; ++r) total += KeptLength(ws, a, r, columns, box);
  if (total > obj::kLargestExtent) RaiseWsFull(ws);
  const uint32_t length = uint32_t(total);
  BuildImage(ws, [&](ImageBuilder& out) {
    const size_t start = out.Begin(0, box.type, &length, 1);
    for (uint64_t r = 0; r < rows; ++r) {
      if (r != 0) AppendValue(out, box.type, box.delimiter);
      const uint64_t kept = KeptLength(ws, a, r, columns, box);
      const uint32_t array = a.object(ws);
      for (uint64_t c = 0; c < kept; ++c)
        AppendValue(out, box.type, ElementAt(ws, array, a.type, r * columns + c));
    }
    out.End(start);
  });
}

// The pieces between delimiters as rows padded with the fill.
void Split(Workspace& ws, const Argument& a, const Box& box) {
  const uint64_t n = ElementCount(ws, a.object(ws));
  uint64_t pieces = 0, width = 0;
  {
    const uint32_t array = a.object(ws);
    uint64_t length = 0;
    for (uint64_t i = 0; i <= n; ++i) {
      if (i == n || ElementAt(ws, array, a.type, i) == box.delimiter) {
        ++pieces;
        width = std::max(width, length);
        length = 0;
      } else {
        ++length;
      }
    }
  }
  if (pieces * width > uint64_t(UINT32_MAX)) RaiseWsFull(ws);
  NeedRoom(ws, box, pieces * width);
  const uint32_t shape[2] = {uint32_t(pieces), uint32_t(width)};
  BuildImage(ws, [&](ImageBuilder& out) {
    const size_t start = out.Begin(0, box.type, shape, 2);
    const uint32_t array = a.object(ws);
    uint64_t length = 0;
    for (uint64_t i = 0; i <= n; ++i) {
      const double value = i == n ? box.delimiter : ElementAt(ws, array, a.type, i);
      if (i == n || value == box.delimiter) {
        for (; length < width; ++length) AppendValue(out, box.type, box.fill);
        length = 0;
      } else {
        AppendValue(out, box.type, value);
        ++length;
      }
    }
    out.End(start);
  });
}

void Convert(Workspace& ws, const Argument& a, const Box& box) {
  const uint32_t right = a.object(ws);
  const uint32_t rank = ArrayRank(ws, right);
  if (rank > 2) RaiseRankError(ws);
  if (rank == 2) return Join(ws, a, ws.u32(right + obj::kShape), ws.u32(right + obj::kShape + 4), box);
  Split(ws, a, box);
}

// A blank or 0 for both, and the right argument's type.
Box DefaultBox(uint8_t rightType) {
  Box box;
  box.type = ValueType(rightType);
  if (rightType == etype::kCharacter) box.delimiter = box.fill = ch::kBlank;
  return box;
}

}  // namespace

void QuadBox(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const Argument right{ElementTypeOf(ws, DescribedObject(ws, hdr::kRightDescriptor))};
  Convert(ws, right, DefaultBox(right.type));
}

void QuadBoxDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const uint32_t leftArray = DescribedObject(ws, hdr::kLeftDescriptor);
  if (ArrayRank(ws, leftArray) > 1) RaiseRankError(ws);
  const uint64_t leftCount = ElementCount(ws, leftArray);
  if (leftCount > 2) RaiseLengthError(ws);
  const uint8_t leftType = ElementTypeOf(ws, leftArray);
  const Argument right{ElementTypeOf(ws, DescribedObject(ws, hdr::kRightDescriptor))};
  Box box = DefaultBox(right.type);
  if (leftCount != 0) {
    if ((leftType == etype::kCharacter) != (right.type == etype::kCharacter)) RaiseDomainError(ws);
    box.delimiter = ElementAt(ws, leftArray, leftType, 0);
    if (leftCount == 2) box.fill = ElementAt(ws, leftArray, leftType, 1);
    if (right.type != etype::kCharacter) box.type = Wider(ValueType(leftType), box.type);
  }
  Convert(ws, right, box);
}

}  // namespace zelk
