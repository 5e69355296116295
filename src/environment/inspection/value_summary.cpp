// The value summary: reads an exchange array where it lies (every read
// checked against the bytes given) and writes its description, preview and
// size texts.  Cells are formatted one at a time into texts that grow to
// what the cell needs, so a float whose fixed form runs to hundreds of
// digits is shown whole, never cut or written past a buffer.
#include "environment/inspection/value_summary.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"

namespace zelk {

namespace {

constexpr uint8_t kBooleanType = xarray::kBoolean;
constexpr uint8_t kIntegerType = xarray::kInteger;
constexpr uint8_t kFloatType = xarray::kFloat;
constexpr uint8_t kCharacterType = xarray::kCharacter;
constexpr uint8_t kComplexType = 13;  // 16-byte cells
constexpr uint8_t kNestedType = xarray::kNested;

constexpr uint8_t kInternalHighMinus = 64;
constexpr uint8_t kInternalTimes = 61;

constexpr uint64_t kHeaderBytes = xarray::kHeaderBytes;  // tag, length and type words
constexpr uint32_t kLargestRankByte = 252;
// An empty integer vector longer than this is an overlay, not a value.
constexpr uint32_t kOverlayBeyondBytes = 40;
// The room the compact form's preview keeps per row.
constexpr int kCompactRowWidth = 50;
constexpr int kNestedCellWidth = 11;
constexpr int kCompactNestedColumns = 4;

struct TypeLimits {
  uint8_t type;
  const char* word;
  uint64_t compactColumns;
  uint64_t largeColumns;
};
constexpr TypeLimits kLimits[] = {
    {kBooleanType, "Binary ", 25, 666},     {kIntegerType, "Integer ", 20, 133},
    {kFloatType, "Float ", 20, 100},        {kCharacterType, "Character ", 50, 2000},
    {kComplexType, "Complex ", 1, 1},       {kNestedType, "Nested ", 10, 100},
};
constexpr uint64_t kCompactRows = 5;
constexpr uint64_t kLargeRows = 500;

uint32_t ReadWord(const uint8_t* at) {
  uint32_t w;
  std::memcpy(&w, at, 4);
  return w;
}

// printf into the end of a text, however long the result.
void AppendFormat(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  char small[64];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (size_t(n) < sizeof small) {
    out.append(small, size_t(n));
  } else {
    const size_t at = out.size();
    out.resize(at + size_t(n) + 1);
    std::vsnprintf(out.data() + at, size_t(n) + 1, format, again);
    out.resize(at + size_t(n));
  }
  va_end(again);
}

// A number's minus signs written as the high minus.
void AppendWithHighMinus(std::string& out, size_t from) {
  const char highMinus = char(InternalToHostChar(kInternalHighMinus));
  std::replace(out.begin() + std::ptrdiff_t(from), out.end(), '-', highMinus);
}

// One array as it lies: its header read and its extent checked.
struct ArrayView {
  const uint8_t* base = nullptr;
  uint64_t available = 0;
  uint32_t totalLength = 0;
  uint8_t type = 0;
  uint32_t rank = 0;
  uint64_t count = 1;  // product of the shape
  const uint8_t* shape = nullptr;
  const uint8_t* data = nullptr;
  uint64_t dataBytes = 0;  // what lies after the shape

  uint32_t Axis(uint32_t k) const { return ReadWord(shape + 4 * k); }
};

uint64_t ElementBytes(uint8_t type, uint64_t count) {
  switch (type) {
    case kBooleanType: return (count + 31) / 32 * 4;
    case kIntegerType: return count * 4;
    case kFloatType: return count * 8;
    case kCharacterType: return count;
    case kComplexType: return count * 16;
    case kNestedType: return count * 4;
    default: return 0;
  }
}

// Reads the header of the array at `base`; false when it does not lie
// whole within `available` bytes (its data included, for the types the
// summary knows).
bool ReadArray(const uint8_t* base, uint64_t available, ArrayView& view) {
  if (available < kHeaderBytes) return false;
  view.base = base;
  view.available = available;
  view.totalLength = ReadWord(base + 4);
  const uint32_t typeWord = ReadWord(base + 8);
  view.type = uint8_t(typeWord & 0xFF);
  const uint32_t rankByte = (typeWord >> 16) & 0xFF;
  if (rankByte > kLargestRankByte) return false;
  view.rank = rankByte / 4;
  const uint64_t shapeEnd = kHeaderBytes + 4ull * view.rank;
  if (shapeEnd > available) return false;
  view.shape = base + kHeaderBytes;
  view.count = 1;
  for (uint32_t k = 0; k < view.rank; ++k) {
    const uint64_t axis = view.Axis(k);
    // Anything this large cannot lie within the bytes given.
    if (axis != 0 && view.count > (uint64_t(1) << 40) / axis) return false;
    view.count *= axis;
  }
  view.data = base + shapeEnd;
  view.dataBytes = available - shapeEnd;
  return ElementBytes(view.type, view.count) <= view.dataBytes;
}

bool BitAt(const uint8_t* data, uint64_t index) {
  return (ReadWord(data + index / 32 * 4) >> (31 - index % 32)) & 1;
}
int32_t IntegerAt(const uint8_t* data, uint64_t index) {
  return int32_t(ReadWord(data + index * 4));
}
double FloatAt(const uint8_t* data, uint64_t index) {
  double d;
  std::memcpy(&d, data + index * 8, 8);
  return d;
}

// The nested item `index`: false when its offset does not name an array
// lying within the containing one.
bool ItemAt(const ArrayView& array, uint64_t index, ArrayView& item) {
  const uint64_t offset = ReadWord(array.data + index * 4);
  if (offset < kHeaderBytes || offset >= array.available) return false;
  return ReadArray(array.base + offset, array.available - offset, item);
}

bool IsSimpleScalar(const ArrayView& item) { return item.type != kNestedType && item.rank == 0; }

size_t FormattedLength(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  return n < 0 ? 0 : size_t(n);
}

// The width of one shown cell of a numeric or mixed array.
size_t CellWidth(const ArrayView& array, uint64_t index, bool& ok) {
  switch (array.type) {
    case kIntegerType: return FormattedLength("%d", IntegerAt(array.data, index));
    case kFloatType: return FormattedLength("%f", FloatAt(array.data, index));
    case kNestedType: {
      ArrayView item;
      if (!ItemAt(array, index, item)) {
        ok = false;
        return 0;
      }
      if (item.type == kIntegerType && item.count >= 1)
        return FormattedLength("%d", IntegerAt(item.data, 0));
      if (item.type == kFloatType && item.count >= 1)
        return FormattedLength("%f", FloatAt(item.data, 0));
      return 1;
    }
    default: return 0;
  }
}

void AppendCharacter(std::string& out, uint8_t internal) {
  out += InternalCharHasNoPrintableForm(internal) ? ' ' : char(InternalToScreenChar(internal));
}

void AppendInteger(std::string& out, int width, int32_t v) {
  const size_t at = out.size();
  AppendFormat(out, "%*d ", width, v);
  AppendWithHighMinus(out, at);
}

void AppendFloat(std::string& out, int width, double d) {
  const size_t at = out.size();
  AppendFormat(out, "%*.6G ", width, d);
  AppendWithHighMinus(out, at);
}

const char* ItemTypeCode(uint8_t type) {
  switch (type) {
    case kBooleanType: return "Bin";
    case kIntegerType: return "Int";
    case kFloatType: return "Flt";
    case kCharacterType: return "Chr";
    case kNestedType: return "Nst";
    default: return "???";
  }
}

// One item of a mixed or nested array.
bool AppendItem(std::string& out, const ArrayView& array, uint64_t index, int width) {
  ArrayView item;
  if (!ItemAt(array, index, item)) return false;
  if (item.rank == 0) {
    switch (item.type) {
      case kIntegerType: AppendInteger(out, width, IntegerAt(item.data, 0)); return true;
      case kFloatType: AppendFloat(out, width, FloatAt(item.data, 0)); return true;
      case kBooleanType: AppendFormat(out, "%*d ", width, int(BitAt(item.data, 0))); return true;
      case kCharacterType:
        if (width > 1) out.append(size_t(width - 1), ' ');
        AppendCharacter(out, item.data[0]);
        out += ' ';
        return true;
      default: out += "??"; return true;
    }
  }
  out += '<';
  out += ItemTypeCode(item.type);
  if (item.rank == 1)
    out += "Vector> ";
  else if (item.rank == 2)
    out += "Matrix> ";
  else
    AppendFormat(out, "Rank%u>  ", item.rank);
  return true;
}

bool AppendCell(std::string& out, const ArrayView& array, uint64_t index, int width) {
  switch (array.type) {
    case kBooleanType: AppendFormat(out, "%*d ", width, int(BitAt(array.data, index))); return true;
    case kIntegerType: AppendInteger(out, width, IntegerAt(array.data, index)); return true;
    case kFloatType: AppendFloat(out, width, FloatAt(array.data, index)); return true;
    case kCharacterType: AppendCharacter(out, array.data[index]); return true;
    case kComplexType: return true;
    case kNestedType: return AppendItem(out, array, index, width);
    default: return false;
  }
}

}  // namespace

bool InternalCharHasNoPrintableForm(uint8_t code) {
  return code <= 6 || code == 8 || code == 10 || code == 13 || (code >= 128 && code <= 159) ||
         (code >= 222 && code <= 224) || code >= 254;
}

bool FormatValueSummary(const uint8_t* array, uint64_t available, ValueSummary& summary,
                        SummaryForm form) {
  summary = ValueSummary{};
  ArrayView view;
  if (array == nullptr || !ReadArray(array, available, view)) return false;
  const bool compact = form == SummaryForm::kCompact;

  if (view.type == kIntegerType && view.rank == 1 && view.count == 0 &&
      view.totalLength > kOverlayBeyondBytes) {
    summary.description = "Overlay";
    AppendFormat(summary.size, "Total size %u bytes", view.totalLength);
    return true;
  }

  const TypeLimits* limits = nullptr;
  for (const TypeLimits& l : kLimits)
    if (l.type == view.type) limits = &l;
  if (limits == nullptr) return false;

  const uint64_t columns = view.rank == 0 ? 1 : view.Axis(view.rank - 1);
  const uint64_t rows = view.rank >= 2 ? view.Axis(view.rank - 2) : 1;
  // An empty array has no cells to show, whatever its last two axes are
  // (a leading axis of 0 empties it).
  const uint64_t shownRows = view.count == 0 ? 0 : std::min(rows, compact ? kCompactRows : kLargeRows);
  uint64_t shownColumns = std::min(columns, compact ? limits->compactColumns : limits->largeColumns);
  if (view.type == kComplexType) shownColumns = 1;

  bool mixed = false;
  if (view.type == kNestedType) {
    mixed = view.count > 0;
    for (uint64_t i = 0; i < view.count && mixed; ++i) {
      ArrayView item;
      if (!ItemAt(view, i, item)) return false;
      mixed = IsSimpleScalar(item);
    }
  }

  // The description.
  std::string& description = summary.description;
  description = mixed ? "Mixed " : limits->word;
  static constexpr const char* kRankWords[] = {"scalar ", "vector, length ", "matrix, dimensions "};
  description += view.rank < 3 ? kRankWords[view.rank] : "array, dimensions ";
  const char times = char(InternalToHostChar(kInternalTimes));
  for (uint32_t k = 0; k < view.rank; ++k) {
    if (k > 0) description += times;
    AppendFormat(description, "%u", view.Axis(k));
  }

  // The column width, and fewer columns where the compact form's row would
  // run too wide.
  size_t width = 0;
  if (view.type == kIntegerType || view.type == kFloatType || mixed) {
    bool ok = true;
    for (uint64_t r = 0; r < shownRows; ++r)
      for (uint64_t c = 0; c < shownColumns; ++c)
        width = std::max(width, CellWidth(view, r * columns + c, ok));
    if (!ok) return false;
    if (compact && shownColumns * width > size_t(kCompactRowWidth))
      shownColumns = std::min<uint64_t>(shownColumns, uint64_t(kCompactRowWidth) / width);
  } else if (view.type == kNestedType) {
    width = kNestedCellWidth;
    if (compact && shownColumns * width > size_t(kCompactRowWidth))
      shownColumns = std::min<uint64_t>(shownColumns, kCompactNestedColumns);
  }
  const int fieldWidth = shownRows > 1 ? int(width) : 0;

  // The preview, row by row from the first plane.
  std::string& value = summary.value;
  if (view.count > 0) {
    for (uint64_t r = 0; r < shownRows; ++r) {
      for (uint64_t c = 0; c < shownColumns; ++c)
        if (!AppendCell(value, view, r * columns + c, fieldWidth)) return false;
      value += ' ';
      if (shownColumns < columns) value += "...";
      value += "\r\n";
    }
    if (shownRows * columns < view.count) value += "...\r\n";
  }

  // The size.
  if (view.count == 0)
    AppendFormat(summary.size, "Empty, total size %u bytes", view.totalLength);
  else if (view.count == 1)
    AppendFormat(summary.size, "1 element, total size %u bytes", view.totalLength);
  else
    AppendFormat(summary.size, "%llu elements, total size %u bytes",
                 static_cast<unsigned long long>(view.count), view.totalLength);
  return true;
}

}  // namespace zelk
