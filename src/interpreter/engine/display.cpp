// Display of simple values: one-line scalars and vectors, and the column
// layouts of integer, boolean, float and character arrays of rank 2 or more.
// Every number goes through the number text buffer and is written as one
// unit, so a row wider than ⎕PW folds between fields.
#include "interpreter/engine/display.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/array_values.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/format_matrix.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/system_variables.h"

namespace zelk {

namespace {

constexpr int64_t kTextLength = hdr::kNumberTextLength;
constexpr int64_t kText = hdr::kNumberText;
constexpr int16_t kEFormMode = 137;           // E form with ⎕PP digits
constexpr int64_t kShownElementCount = 128;   // u32: elements of the array being shown
constexpr uint32_t kIntegerPowers[] = {10,      100,      1000,      10000,     100000,
                                       1000000, 10000000, 100000000, 1000000000};

// --- the number text buffer -------------------------------------------------------

uint16_t TextLength(const Workspace& ws) { return ws.u16(kTextLength); }

void AppendBlank(Workspace& ws) { AppendTextChar(ws, ch::kBlank, kText + TextLength(ws)); }

// Puts `before` blanks in front of the text and pads it with blanks to `width`.
void PadText(Workspace& ws, uint32_t before, uint32_t width) {
  const uint16_t length = TextLength(ws);
  if (before > 0) {
    std::memmove(ws.at(kText + before, length), ws.at(kText, length), length);
    std::memset(ws.at(kText, before), ch::kBlank, before);
  }
  uint32_t total = length + before;
  while (total < width) ws.setU8(kText + total++, ch::kBlank);
  ws.setU16(kTextLength, uint16_t(total));
}

bool TextHasExponent(const Workspace& ws) {
  const uint16_t length = TextLength(ws);
  for (uint16_t i = 0; i < length; ++i)
    if (ws.u8(kText + i) == numchar::kExponent) return true;
  return false;
}

// Characters before the first point, or the whole text when it has none.
uint32_t IntegerPartLength(const Workspace& ws) {
  const uint16_t length = TextLength(ws);
  for (uint16_t i = 0; i < length; ++i)
    if (ws.u8(kText + i) == numchar::kPoint) return i;
  return length;
}

// A float's text in the display form; a negative zero shows as 0.
void FloatText(Workspace& ws, double v, int16_t mode) {
  DoubleToText(ws, v == 0.0 ? 0.0 : v, mode);
}

uint32_t DigitCount(int32_t v) {
  if (v == INT32_MIN) return 11;
  const uint32_t magnitude = uint32_t(v < 0 ? -v : v);
  uint32_t digits = 1;
  for (uint32_t power : kIntegerPowers)
    if (power <= magnitude) ++digits;
  return digits + (v < 0 ? 1 : 0);
}

// --- attentions ------------------------------------------------------------------

// Before every element and subarray: a pending attention stops a session
// display; inside formatting capture (monadic ⍕, display cells) the host is
// polled at every element as a long loop polls, so that formatting a large
// value is interrupted at once.
bool DisplayInterrupted(Workspace& ws) {
  const uint16_t flags = ws.u16(hdr::kExecFlags);
  if (flags & exec::kFormattingCapture) {
    if (ws.services != nullptr || ws.u16(host::kAttentionCount) != 0) PollHostInterruptInLongLoop(ws);
    return false;
  }
  return flags & exec::kAttentionPending;
}

void OutputCharacter(Workspace& ws, uint8_t c) {
  if (ws.u8(hdr::kStatusFlags) & status::kControlsAsBlanks) {
    if (c < 7 || c == 8 || c == 10 || c == 13 || (c >= 128 && c <= 143)) c = ch::kBlank;
  }
  OutputChar(ws, c);
}

uint32_t DataOffset(const Workspace& ws, uint32_t array) {
  return array + obj::kShape + ws.u16(array + obj::kRankBytes);
}

// --- one-line form -----------------------------------------------------------------

void PrintSimpleRow(Workspace& ws, uint32_t array, uint64_t count) {
  const uint8_t type = ws.u8(array + obj::kType);
  const uint32_t data = DataOffset(ws, array);
  for (uint64_t i = 0; i < count; ++i) {
    if (DisplayInterrupted(ws)) return;
    switch (type) {
      case etype::kCharacter:
        OutputCharacter(ws, ws.u8(data + i));
        continue;
      case etype::kBoolean:
        BitToText(ws, ws.u32(data + 4 * (i / 32)) << (i % 32));
        break;
      case etype::kInteger:
      case etype::kIndexVector:
        IntegerToText(ws, IntegerElement(ws, array, i));
        break;
      case etype::kFloat:
        FloatText(ws, ws.f64(data + 8 * i), 0);
        break;
      default:
        RaiseNonceError(ws);
    }
    if (i + 1 < count) AppendBlank(ws);
    OutputNumberBuffer(ws);
  }
}

// --- arrays of rank 2 or more --------------------------------------------------------

struct Layout {
  uint8_t type;
  bool uniform;          // ⎕CS bit 0x04
  uint64_t columns;
  uint16_t precision;    // ⎕PP
  // Integers: width per column (uniform: one).  Floats: integer-part and
  // fraction widths per column, integer-part 0 marking an E column.
  std::vector<uint32_t> width;
  std::vector<uint32_t> fraction;
  bool floatE = false;   // uniform floats in E form
  uint32_t floatWidth = 0;  // uniform floats: integer-part width
};

void MeasureIntegers(Workspace& ws, uint32_t array, uint64_t count, Layout& layout) {
  const uint64_t columns = layout.uniform ? 1 : layout.columns;
  layout.width.assign(columns, 1);
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t& w = layout.width[layout.uniform ? 0 : i % layout.columns];
    w = std::max(w, DigitCount(IntegerElement(ws, array, i)));
  }
}

void MeasureFloatColumns(Workspace& ws, uint32_t array, uint64_t count, Layout& layout) {
  layout.width.assign(layout.columns, 0);
  layout.fraction.assign(layout.columns, 0);
  std::vector<bool> eColumn(layout.columns, false);
  const uint32_t data = DataOffset(ws, array);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t j = i % layout.columns;
    FloatText(ws, ws.f64(data + 8 * i), 0);
    if (TextHasExponent(ws)) eColumn[j] = true;
    const uint32_t integerPart = IntegerPartLength(ws);
    layout.width[j] = std::max(layout.width[j], integerPart);
    layout.fraction[j] = std::max(layout.fraction[j], uint32_t(TextLength(ws) - integerPart));
  }
  for (uint64_t j = 0; j < layout.columns; ++j)
    if (eColumn[j]) layout.width[j] = 0;
}

// Uniform float layout: the smallest and largest magnitudes decide between
// fixed fields with a common integer-part width and the E form.  Zeros of
// either sign are left out of the search.
void MeasureUniformFloats(Workspace& ws, uint32_t array, uint64_t count, Layout& layout) {
  const uint32_t data = DataOffset(ws, array);
  double smallest = 0, largest = 0;
  bool any = false;
  for (uint64_t i = 0; i < count; ++i) {
    // A subnormal counts: it shows as its own digits, never as 0.
    const double v = std::abs(ws.f64(data + 8 * i));
    if (v == 0) continue;
    if (!any || v < smallest) smallest = v;
    if (!any || v > largest) largest = v;
    any = true;
  }
  FloatText(ws, smallest, 0);
  bool eForm = TextHasExponent(ws);
  int32_t w;
  const uint16_t length = TextLength(ws);
  if (length >= 2 && ws.u8(kText) == numchar::kZero && ws.u8(kText + 1) == numchar::kPoint) {
    int32_t zeros = 0;
    while (2 + zeros < length && ws.u8(kText + 2 + zeros) == numchar::kZero) ++zeros;
    w = 5 - zeros;
  } else {
    w = int32_t(IntegerPartLength(ws)) + 5;
  }
  FloatText(ws, largest, 0);
  if (TextHasExponent(ws)) eForm = true;
  if (w < 1) eForm = true;
  if (!eForm) {
    const uint32_t point = IntegerPartLength(ws);
    if (point >= uint32_t(w)) eForm = true;
  }
  layout.floatE = eForm;
  layout.floatWidth = eForm ? 0 : uint32_t(w);
}

// Writes element i of the array in its column's field.
void WriteField(Workspace& ws, uint32_t array, uint64_t i, const Layout& layout) {
  const uint64_t j = i % layout.columns;
  const uint32_t data = DataOffset(ws, array);
  const uint32_t fieldWidth = layout.precision + outchar::kPrecisionPadding;
  switch (layout.type) {
    case etype::kInteger:
    case etype::kIndexVector: {
      IntegerToText(ws, IntegerElement(ws, array, i));
      const uint32_t w = layout.width[layout.uniform ? 0 : j];
      const uint32_t field = (layout.uniform || j != 0) ? w + 1 : w;
      PadText(ws, field - TextLength(ws), field);
      break;
    }
    case etype::kBoolean: {
      BitToText(ws, ws.u32(data + 4 * (i / 32)) << (i % 32));
      if (layout.uniform || j != 0) PadText(ws, 1, 2);
      break;
    }
    case etype::kFloat: {
      const double v = ws.f64(data + 8 * i);
      if (layout.uniform) {
        if (layout.floatE) {
          FloatText(ws, v, kEFormMode);
          PadText(ws, ws.u8(kText) == numchar::kHighMinus ? 1 : 2, fieldWidth);
        } else {
          FloatText(ws, v, 0);
          const uint32_t integerPart = IntegerPartLength(ws);
          const uint32_t before =
              layout.floatWidth > integerPart ? layout.floatWidth - integerPart : 0;
          PadText(ws, before, fieldWidth);
        }
        break;
      }
      const uint32_t separator = j != 0 ? 1 : 0;
      if (layout.width[j] == 0) {
        FloatText(ws, v, kEFormMode);
        const uint32_t lead = ws.u8(kText) == numchar::kHighMinus ? 0 : 1;
        PadText(ws, separator + lead, separator + fieldWidth);
      } else {
        FloatText(ws, v, 0);
        const uint32_t before = layout.width[j] - IntegerPartLength(ws);
        PadText(ws, separator + before, separator + layout.width[j] + layout.fraction[j]);
      }
      break;
    }
    default:
      RaiseNonceError(ws);
  }
  OutputNumberBuffer(ws);
}

void PrintArrayRows(Workspace& ws, uint32_t array, uint64_t count, const Layout& layout) {
  const uint32_t rank = ArrayRank(ws, array);
  const uint64_t rows = count / layout.columns;
  const uint32_t data = DataOffset(ws, array);
  for (uint64_t row = 0; row < rows; ++row) {
    if (DisplayInterrupted(ws)) return;
    for (uint64_t c = 0; c < layout.columns; ++c) {
      const uint64_t i = row * layout.columns + c;
      if (layout.type == etype::kCharacter) {
        if (ws.u16(hdr::kExecFlags) & exec::kAttentionPending) return;
        OutputCharacter(ws, ws.u8(data + i));
        continue;
      }
      if (DisplayInterrupted(ws)) return;
      WriteField(ws, array, i, layout);
    }
    if (row + 1 == rows) break;
    const uint16_t rowWidth = ws.u16(hdr::kOutputColumn);
    OutputChar(ws, ch::kNewline);
    // Subarrays of rank k are separated by k - 1 blank lines.
    uint64_t block = 1;
    for (int64_t axis = int64_t(rank) - 2; axis >= 1; --axis) {
      block *= ws.u32(array + obj::kShape + 4 * axis);
      if ((row + 1) % block != 0) break;
      // In display cells the blank line is as wide as the row, so that the
      // block stays rectangular.
      if (ws.u8(hdr::kModeFlags) & mode::kScratchAllocation)
        for (uint16_t k = 0; k < rowWidth; ++k) OutputChar(ws, ch::kBlank);
      OutputChar(ws, ch::kNewline);
    }
  }
}

}  // namespace

void PrintCharacters(Workspace& ws, const uint8_t* text, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) {
    if (DisplayInterrupted(ws)) return;
    OutputCharacter(ws, text[i]);
  }
}

uint32_t PrintValue(Workspace& ws, uint32_t object) {
  if (object == 0) return 0;
  const uint32_t rank = ArrayRank(ws, object);
  const uint64_t count = ElementCount(ws, object);
  if (rank < 2) {
    PrintSimpleRow(ws, object, count);
    return 0;
  }
  if (!(ws.u16(hdr::kExecFlags) & exec::kFormattingCapture)) EndOutputLine(ws);
  if (count == 0) return 4;
  ws.setU32(kShownElementCount, uint32_t(count));
  Layout layout;
  layout.type = ws.u8(object + obj::kType);
  layout.uniform = CharacterSet(ws) & charset::kUniformColumns;
  layout.columns = ws.u32(object + obj::kShape + 4 * (rank - 1));
  layout.precision = PrintPrecision(ws);
  switch (layout.type) {
    case etype::kInteger:
    case etype::kIndexVector:
      MeasureIntegers(ws, object, count, layout);
      break;
    case etype::kFloat:
      if (layout.uniform)
        MeasureUniformFloats(ws, object, count, layout);
      else
        MeasureFloatColumns(ws, object, count, layout);
      break;
    case etype::kBoolean:
    case etype::kCharacter:
      break;
    default:
      RaiseNonceError(ws);
  }
  PrintArrayRows(ws, object, count, layout);
  return 0;
}

void DisplayResult(Workspace& ws, uint32_t holderSlot) {
  const uint32_t object = ws.u32(holderSlot);
  bool nothingShown = false;
  if (object != 0 && ws.u8(object + obj::kType) == etype::kNested)
    DisplayNestedValue(ws, holderSlot);
  else
    nothingShown = PrintValue(ws, object) != 0;
  // The no-fold flag of an assignment to ⍞ holds for this one value, even
  // one that showed nothing: left set, it would keep later output unfolded.
  const bool noWrap = ws.u8(hdr::kOutputFlags) & outflag::kNoWrap;
  ws.clearU8(hdr::kOutputFlags, outflag::kNoWrap);
  if (nothingShown || noWrap || (ws.u8(hdr::kDisplayFlags) & displayflag::kNoFinalLineEnd)) return;
  OutputChar(ws, ch::kNewline);
}

}  // namespace zelk
