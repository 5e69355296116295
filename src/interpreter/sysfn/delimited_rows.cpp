// ⎕BOX.  Elements are read into C++ memory as doubles (every boolean,
// integer and double is one exactly) or character codes, so that the
// comparisons with the delimiter and the fill are exact, and the result is
// written as one new array.
#include "interpreter/sysfn/delimited_rows.h"

#include <algorithm>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/charset.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/sysfn/result_arrays.h"

namespace zelk {

namespace {

// The elements of a simple array, characters as their codes.
struct Elements {
  uint8_t type = etype::kCharacter;
  std::vector<double> values;
};

bool IsNumericType(uint8_t type) {
  return type == etype::kBoolean || type == etype::kInteger || type == etype::kFloat ||
         type == etype::kIndexVector;
}

Elements ReadElements(Workspace& ws, uint32_t array) {
  Elements e;
  e.type = ws.u8(array + obj::kType);
  if (e.type != etype::kCharacter && !IsNumericType(e.type)) RaiseDomainError(ws);
  const uint64_t n = ElementCount(ws, array);
  e.values.reserve(n);
  const int64_t data = int64_t(array) + obj::kShape + ws.u16(array + obj::kRankBytes);
  for (uint64_t i = 0; i < n; ++i) {
    if (e.type == etype::kCharacter)
      e.values.push_back(ws.u8(data + int64_t(i)));
    else if (e.type == etype::kFloat)
      e.values.push_back(FloatElement(ws, array, i));
    else
      e.values.push_back(IntegerElement(ws, array, i));
  }
  if (e.type == etype::kIndexVector) e.type = etype::kInteger;
  return e;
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

void Push(Workspace& ws, uint8_t type, std::initializer_list<uint32_t> shape,
          const std::vector<double>& values) {
  const std::vector<uint32_t> dimensions(shape);
  if (type != etype::kCharacter) return PushNumbers(ws, type, dimensions, values);
  std::vector<uint8_t> codes(values.size());
  std::transform(values.begin(), values.end(), codes.begin(), [](double v) { return uint8_t(v); });
  if (dimensions.size() == 1) return PushCharacters(ws, codes);
  PushCharacterMatrix(ws, codes, dimensions[0], dimensions[1]);
}

// A result of `count` elements that cannot fit the free space is WS FULL
// before its elements are gathered: a matrix of no columns holds nothing,
// yet its rows make a delimiter each.
void NeedRoom(Workspace& ws, const Box& box, uint64_t count) {
  RequireFreeBytes(ws, ElementDataBytes(box.type, count));
}

// Each row without its trailing fill, the delimiter between rows.
void Join(Workspace& ws, const Elements& e, uint32_t rows, uint32_t columns, const Box& box) {
  if (rows != 0) NeedRoom(ws, box, rows - 1);
  std::vector<double> out;
  for (uint32_t r = 0; r < rows; ++r) {
    const auto first = e.values.begin() + int64_t(r) * columns;
    auto end = first + columns;
    while (end != first && *(end - 1) == box.fill) --end;
    if (r != 0) out.push_back(box.delimiter);
    out.insert(out.end(), first, end);
  }
  Push(ws, box.type, {uint32_t(out.size())}, out);
}

// The pieces between delimiters as rows padded with the fill.
void Split(Workspace& ws, const Elements& e, const Box& box) {
  std::vector<std::pair<size_t, size_t>> pieces;  // first, length
  size_t start = 0;
  for (size_t i = 0; i <= e.values.size(); ++i) {
    if (i == e.values.size() || e.values[i] == box.delimiter) {
      pieces.emplace_back(start, i - start);
      start = i + 1;
    }
  }
  size_t width = 0;
  for (const auto& p : pieces) width = std::max(width, p.second);
  if (uint64_t(pieces.size()) * width > uint64_t(UINT32_MAX)) RaiseWsFull(ws);
  NeedRoom(ws, box, uint64_t(pieces.size()) * width);
  std::vector<double> out(pieces.size() * width, box.fill);
  for (size_t r = 0; r < pieces.size(); ++r)
    std::copy_n(e.values.begin() + int64_t(pieces[r].first), pieces[r].second,
                out.begin() + int64_t(r * width));
  Push(ws, box.type, {uint32_t(pieces.size()), uint32_t(width)}, out);
}

void Convert(Workspace& ws, const Elements& e, const Box& box) {
  const uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
  const uint32_t rank = ArrayRank(ws, right);
  if (rank > 2) RaiseRankError(ws);
  if (rank == 2) return Join(ws, e, ws.u32(right + obj::kShape), ws.u32(right + obj::kShape + 4), box);
  Split(ws, e, box);
}

// A blank or 0 for both, and the right argument's type.
Box DefaultBox(const Elements& right) {
  Box box;
  box.type = right.type;
  if (right.type == etype::kCharacter) box.delimiter = box.fill = ch::kBlank;
  return box;
}

}  // namespace

void QuadBox(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const Elements right = ReadElements(ws, DescribedObject(ws, hdr::kRightDescriptor));
  Convert(ws, right, DefaultBox(right));
}

void QuadBoxDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const uint32_t leftArray = DescribedObject(ws, hdr::kLeftDescriptor);
  if (ArrayRank(ws, leftArray) > 1) RaiseRankError(ws);
  if (ElementCount(ws, leftArray) > 2) RaiseLengthError(ws);
  const Elements left = ReadElements(ws, leftArray);
  const Elements right = ReadElements(ws, DescribedObject(ws, hdr::kRightDescriptor));
  Box box = DefaultBox(right);
  if (!left.values.empty()) {
    if ((left.type == etype::kCharacter) != (right.type == etype::kCharacter)) RaiseDomainError(ws);
    box.delimiter = left.values[0];
    if (left.values.size() == 2) box.fill = left.values[1];
    if (right.type != etype::kCharacter) box.type = Wider(left.type, right.type);
  }
  Convert(ws, right, box);
}

}  // namespace zelk
