// ⎕FMT: the two passes over the phrases and the writing of one element by
// a data phrase (A E F G I with their qualifiers).
#include "interpreter/sysfn/fmt_application.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/sysfn/fmt_phrases.h"
#include "interpreter/sysfn/format_numbers.h"

namespace zelk {

namespace {

constexpr uint8_t kBlank = 32;
constexpr uint8_t kDigit0 = 48;
constexpr uint8_t kHighMinus = 64;
constexpr int64_t kLongestPattern = 255;
constexpr int64_t kLargestExtent = 0x7FFFFFFF;
constexpr int kSignificantDigits = 15;

constexpr uint8_t Letter(char c) { return uint8_t(97 + (c - 'A')); }

bool IsDataCode(uint8_t code) {
  return code == Letter('A') || code == Letter('E') || code == Letter('F') ||
         code == Letter('G') || code == Letter('I');
}

// The right argument seen as a matrix.
struct FmtArgument {
  uint64_t rows = 1;
  uint64_t columns = 1;
};

// Writes the elements of one column by one data phrase.
class ColumnWriter {
 public:
  ColumnWriter(Workspace& ws, const FormatPhraseParser& parser, const FormatPhrase& p)
      : ws_(ws), parser_(parser), p_(p) {}

  void Write(uint32_t right, uint64_t i, uint8_t* field) {
    const int64_t w = p_.width;
    if (w == 0) return;
    field_ = field;
    if (p_.background.length != 0) {
      const uint8_t* bg = parser_.Text(p_.background);
      for (int64_t k = 0; k < w; ++k) field[k] = bg[size_t(k) % p_.background.length];
    }
    const uint8_t type = ws_.u8(right + obj::kType);
    if (p_.code == Letter('A')) {
      if (type == etype::kCharacter)
        field[w - 1] = ws_.u8(right + obj::kShape + ws_.u16(right + obj::kRankBytes) + i);
      else
        Overflow();
      return;
    }
    if (type == etype::kCharacter) {
      Overflow();
      return;
    }
    WriteNumber(right, i);
  }

 private:
  void Overflow() { std::memset(field_, p_.symbols[fmtsymbol::kOverflow], size_t(p_.width)); }

  void WriteNumber(uint32_t right, uint64_t i) {
    const uint8_t type = ws_.u8(right + obj::kType);
    const uint8_t code = p_.code;
    FormatDigits d;
    bool zeroElement;
    if (type != etype::kFloat && code != Letter('E')) {
      const int32_t v = IntegerElement(ws_, right, i);
      zeroElement = v == 0;
      d = IntegerDigits(v);
    } else {
      const ExtendedValue v = SimpleElementAsExtended(ws_, right, i);
      zeroElement = v.high == 0;
      if (code == Letter('E'))
        d = ConverterDigits(ws_, v, int(std::clamp<int64_t>(p_.decimals, 1, kSignificantDigits)));
      else
        d = ExtendedDigits(ws_, v);
    }
    if (!zeroElement) d.exponent += p_.scale;
    if (p_.blankZero && zeroElement) return;
    bool showsZero = zeroElement;
    if (code != Letter('E')) {
      const int64_t decimals = code == Letter('F') ? p_.decimals : 0;
      const bool atLeastOne = RoundDigits(d, decimals);
      showsZero = d.IsZero() || (!atLeastOne && -int64_t(d.exponent) > decimals);
      if (showsZero && p_.blankZero) return;
    }
    const bool negative = d.negative && !showsZero;
    if (code == Letter('G')) {
      WritePattern(d, showsZero, negative);
      return;
    }
    number_.clear();
    if (code == Letter('E'))
      ExponentText(d);
    else
      FixedText(d, code == Letter('F'), showsZero);
    Compose(negative);
  }

  void IntegerText(const FormatDigits& d, bool zero) {
    const int64_t x = d.exponent;
    if (zero || x < 0) {
      number_.push_back(kDigit0);
      return;
    }
    for (int64_t k = 0; k <= x; ++k) {
      if (p_.commas && k > 0 && (x + 1 - k) % 3 == 0) number_.push_back(p_.symbols[fmtsymbol::kThousands]);
      number_.push_back(uint8_t(kDigit0 + d.Digit(k)));
      if (int64_t(number_.size()) > p_.width) return;  // it cannot fit any more
    }
  }

  void FixedText(const FormatDigits& d, bool withDecimals, bool zero) {
    IntegerText(d, zero);
    if (!withDecimals || int64_t(number_.size()) > p_.width) return;
    number_.push_back(p_.symbols[fmtsymbol::kPoint]);
    const int64_t x = d.exponent;
    for (int64_t j = 0; j < p_.decimals && int64_t(number_.size()) <= p_.width; ++j) {
      const int64_t at = x + 1 + j;
      number_.push_back(uint8_t(kDigit0 + (zero || at < 0 ? 0 : d.Digit(at))));
    }
  }

  void ExponentText(const FormatDigits& d) {
    const int64_t digits = std::max<int64_t>(p_.decimals, 1);
    number_.push_back(uint8_t(kDigit0 + d.Digit(0)));
    if (digits >= 2) {
      number_.push_back(p_.symbols[fmtsymbol::kPoint]);
      for (int64_t k = 1; k < digits && int64_t(number_.size()) <= p_.width; ++k)
        number_.push_back(uint8_t(kDigit0 + d.Digit(k)));
    }
    number_.push_back(p_.symbols[fmtsymbol::kExponent]);
    const size_t area = number_.size();
    const int32_t e = d.IsZero() ? 0 : d.exponent;
    if (e < 0) number_.push_back(p_.symbols[fmtsymbol::kNegativeExponent]);
    uint32_t magnitude = e < 0 ? 0u - uint32_t(e) : uint32_t(e);
    uint8_t reversed[10];
    int count = 0;
    do {
      reversed[count++] = uint8_t(magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) number_.push_back(uint8_t(kDigit0 + reversed[--count]));
    while (number_.size() < area + 4) number_.push_back(kBlank);
  }

  // Decorations around the number, the zero fill and left justification.
  void Compose(bool negative) {
    const int64_t w = p_.width;
    static constexpr uint8_t kDefaultNegative[1] = {kHighMinus};
    const uint8_t* leftText;
    size_t leftLength;
    DelimitedText right;
    if (negative) {
      right = p_.negativeRight;
      if (p_.negativeLeftGiven) {
        leftText = parser_.Text(p_.negativeLeft);
        leftLength = p_.negativeLeft.length;
      } else {
        leftText = kDefaultNegative;
        leftLength = 1;
      }
    } else {
      right = p_.positiveRight;
      leftText = parser_.Text(p_.positiveLeft);
      leftLength = p_.positiveLeft.length;
    }
    if (int64_t(right.length) > w) return Overflow();
    const int64_t space = w - int64_t(right.length);
    if (int64_t(number_.size()) > space) return Overflow();
    const int64_t start = space - int64_t(number_.size());
    if (int64_t(leftLength) > start) return Overflow();
    if (p_.zeroFill && !p_.leftJustify)
      std::memset(field_, p_.symbols[fmtsymbol::kZero], size_t(w));
    std::memcpy(field_ + space, parser_.Text(right), right.length);
    std::memcpy(field_ + start, number_.data(), number_.size());
    const int64_t leftAt = p_.zeroFill ? 0 : start - int64_t(leftLength);
    std::memcpy(field_ + leftAt, leftText, leftLength);
    if (p_.leftJustify) {
      const int64_t from = std::min(leftAt, start);
      std::memmove(field_, field_ + from, size_t(w - from));
      std::memset(field_ + (w - from), kBlank, size_t(from));
    }
  }

  void WritePattern(const FormatDigits& d, bool zero, bool negative) {
    const int64_t w = p_.width;
    const uint8_t* pattern = parser_.Text(p_.text);
    const uint8_t keep = p_.symbols[fmtsymbol::kKeepZeros];
    const uint8_t suppress = p_.symbols[fmtsymbol::kSuppressZeros];
    int64_t selectors = 0, leftmostKeep = -1;
    for (int64_t k = 0; k < w; ++k) {
      if (pattern[k] == keep || pattern[k] == suppress) ++selectors;
      if (pattern[k] == keep && leftmostKeep < 0) leftmostKeep = k;
    }
    if (selectors == 0) RaiseDomainError(ws_);
    const int64_t digitCount = zero ? 1 : std::max<int64_t>(d.exponent + 1, 1);
    if (!zero && digitCount > selectors) return Overflow();
    // Digit i of the number counted from the right.
    auto digitFromRight = [&](int64_t i) -> uint8_t {
      if (zero) return p_.symbols[fmtsymbol::kZero];
      return uint8_t(kDigit0 + (d.exponent < 0 ? 0 : d.Digit(d.exponent - i)));
    };
    int64_t next = 0;  // digits taken so far, from the right
    int64_t k = w - 1;
    int64_t leftmostWritten = w;
    while (k >= 0 && pattern[k] != keep && pattern[k] != suppress) {
      field_[k] = pattern[k];
      leftmostWritten = k--;
    }
    // Z selectors at the right end drop trailing zeros.
    for (; k >= 0 && next < digitCount; --k) {
      if (pattern[k] == keep) break;
      if (pattern[k] == suppress) {
        if (!zero && d.Digit(d.exponent - next) != 0) break;
        ++next;
      }
    }
    for (; k >= 0; --k) {
      const uint8_t c = pattern[k];
      const bool selector = c == keep || c == suppress;
      if (next >= digitCount && k < leftmostKeep) break;
      if (next >= digitCount && leftmostKeep < 0) break;
      if (selector)
        field_[k] = next < digitCount ? digitFromRight(next++) : p_.symbols[fmtsymbol::kZero];
      else
        field_[k] = c;
      leftmostWritten = k;
    }
    // The decorations: the right one at the end, the left one before the text.
    DelimitedText right = negative ? p_.negativeRight : p_.positiveRight;
    static constexpr uint8_t kDefaultNegative[1] = {kHighMinus};
    const uint8_t* leftText = kDefaultNegative;
    size_t leftLength = 1;
    if (!negative || p_.negativeLeftGiven) {
      const DelimitedText left = negative ? p_.negativeLeft : p_.positiveLeft;
      leftText = parser_.Text(left);
      leftLength = left.length;
    }
    if (int64_t(right.length) > w || int64_t(leftLength) > leftmostWritten) return Overflow();
    std::memcpy(field_ + (w - int64_t(right.length)), parser_.Text(right), right.length);
    std::memcpy(field_ + (leftmostWritten - int64_t(leftLength)), leftText, leftLength);
  }

  Workspace& ws_;
  const FormatPhraseParser& parser_;
  const FormatPhrase& p_;
  uint8_t* field_ = nullptr;
  std::vector<uint8_t> number_;
};

// One pass over the phrases.  Without a result it measures the row width;
// with one it writes every column.  Both passes stop at the same point.
int64_t RunPass(Workspace& ws, const std::vector<uint8_t>& format, const FmtArgument& arg,
                uint8_t* result, int64_t rowWidth) {
  FormatPhraseParser parser(ws, format);
  FormatPhrase p;
  uint64_t columnsLeft = arg.columns;
  uint64_t column = 0;
  int64_t position = 0, rightmost = 0;
  // Each phrase applied and each field written counts towards the
  // attention's tick: a pass over many columns, or many rows, polls.
  AttentionTicker ticker(ws);
  for (;;) {
    ticker.Done(1);
    parser.Next(p, rightmost);
    if (IsDataCode(p.code)) {
      if (p.code == Letter('G') && p.width > kLongestPattern) RaiseDomainError(ws);
      if (columnsLeft == 0) break;
      if (result != nullptr) {
        ColumnWriter writer(ws, parser, p);
        for (uint64_t r = 0; r < arg.rows; ++r) {
          ticker.Done(1);
          // Compaction cannot happen here: nothing is allocated while writing.
          const uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
          writer.Write(right, r * arg.columns + column,
                       result + int64_t(r) * rowWidth + position);
        }
      }
      --columnsLeft;
      ++column;
      position += p.width;
    } else {
      if ((p.group & fmtgroup::kOpen) && columnsLeft == 0) break;
      // A repeated X, T or text is applied in one step.
      const int64_t uses = p.repetition;
      p.repetition = 1;
      if (p.code == Letter('X')) {
        position += uses * p.width;
      } else if (p.code == Letter('T')) {
        position = p.width;
      } else {
        const int64_t length = p.text.length;
        if (result != nullptr && length > 0)
          for (int64_t u = 0; u < uses; ++u) {
            for (uint64_t r = 0; r < arg.rows; ++r) {
              ticker.Done(1);
              std::memcpy(result + int64_t(r) * rowWidth + position + u * length,
                          parser.Text(p.text), size_t(length));
            }
          }
        position += uses * length;
      }
    }
    if (position < 0) RaiseDomainError(ws);
    if (position > kLargestExtent) RaiseWsFull(ws);
    rightmost = std::max(rightmost, position);
    if (columnsLeft == 0 && !p.commaFollows && p.repetition <= 1) break;
  }
  return rightmost;
}

}  // namespace

void FormatBySpecification(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
                           uint32_t /*functionEntry*/, uint32_t /*propertyWord*/) {
  CompactWorkspace(ws);
  const uint32_t left = DescribedObject(ws, hdr::kLeftDescriptor);
  uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
  if (ws.u8(left + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
  if (ArrayRank(ws, left) >= 2) RaiseRankError(ws);
  const uint64_t length = ElementCount(ws, left);
  if (length == 0) RaiseDomainError(ws);
  if (ws.u8(right + obj::kType) == etype::kNested) RaiseDomainError(ws);
  const uint32_t rank = ArrayRank(ws, right);
  if (rank >= 3) RaiseRankError(ws);
  const uint8_t* text = ws.at(left + obj::kShape + ws.u16(left + obj::kRankBytes), int64_t(length));
  uint64_t first = 0;
  while (first < length && text[first] == kBlank) ++first;
  if (first == length) RaiseDomainError(ws);
  const std::vector<uint8_t> format(text + first, text + length);

  FmtArgument arg;
  if (rank == 1) arg.rows = ws.u32(right + obj::kShape);
  if (rank == 2) {
    arg.rows = ws.u32(right + obj::kShape);
    arg.columns = ws.u32(right + obj::kShape + 4);
  }
  const int64_t rowWidth = RunPass(ws, format, arg, nullptr, 0);
  const int64_t total = rowWidth * int64_t(arg.rows);
  if (arg.rows != 0 && (total / int64_t(arg.rows) != rowWidth || total > kLargestExtent))
    RaiseWsFull(ws);
  const uint32_t shapeAt = AllocateArray(ws, total, 8, etype::kCharacter);
  ws.setU32(shapeAt, uint32_t(arg.rows));
  ws.setU32(shapeAt + 4, uint32_t(rowWidth));
  if (total == 0) return;
  uint8_t* result = ws.at(shapeAt + 8, total);
  // Blanked a slice of bytes at a time, the attention ticked between.
  AttentionTicker ticker(ws);
  ForEachTickedSlice(ticker, uint64_t(total), [&](uint64_t from, uint64_t to) {
    std::memset(result + from, kBlank, to - from);
  });
  right = DescribedObject(ws, hdr::kRightDescriptor);
  RunPass(ws, format, arg, result, rowWidth);
}

}  // namespace zelk
