// The ⎕FMT phrase parser.
#include "interpreter/sysfn/fmt_phrases.h"

#include <utility>

#include "interpreter/engine/errors.h"

namespace zelk {

namespace {

// Internal codes of the phrase language.
constexpr uint8_t kBlank = 32;
constexpr uint8_t kComma = 44;
constexpr uint8_t kPoint = 46;
constexpr uint8_t kHighMinus = 64;
constexpr uint8_t kMinus = 95;
constexpr uint8_t kOpenGroup = 58;   // (
constexpr uint8_t kCloseGroup = 34;  // )
constexpr uint8_t kDigit0 = 48;

constexpr uint8_t Letter(char c) { return uint8_t(97 + (c - 'A')); }

// The five delimiter pairs, in the order they are searched.
constexpr std::array<std::pair<uint8_t, uint8_t>, 5> kDelimiters = {{
    {35, 38},  // < >
    {90, 88},  // ⊂ ⊃
    {33, 33},  // ¨ ¨
    {76, 76},  // ⎕ ⎕
    {29, 29},  // ⍞ ⍞
}};

constexpr std::array<uint8_t, 8> kStandardSymbols = {
    48,           // 0
    46,           // .
    Letter('E'),  // E
    44,           // ,
    57,           // 9
    Letter('Z'),  // Z
    80,           // *
    64,           // ¯
};

constexpr int64_t kNumberLimit = int64_t(1) << 30;
constexpr int64_t kLargestScale = 308;
constexpr size_t kLongestSubstitution = 16;

bool IsDigit(uint8_t c) { return c >= kDigit0 && c <= kDigit0 + 9; }

}  // namespace

FormatPhraseParser::FormatPhraseParser(Workspace& ws, std::vector<uint8_t> format)
    : ws_(ws), format_(std::move(format)) {}

void FormatPhraseParser::SkipBlanks() {
  while (!AtEnd() && Peek() == kBlank) ++cursor_;
}

int64_t FormatPhraseParser::ReadNumber() {
  if (AtEnd() || !IsDigit(Peek())) RaiseDomainError(ws_);
  int64_t value = 0;
  while (!AtEnd() && IsDigit(Peek())) {
    value = value * 10 + (Peek() - kDigit0);
    if (value >= kNumberLimit) RaiseDomainError(ws_);
    ++cursor_;
  }
  return value;
}

int64_t FormatPhraseParser::ReadSignedNumber() {
  SkipBlanks();
  bool negative = false;
  if (!AtEnd() && (Peek() == kHighMinus || Peek() == kMinus)) {
    negative = true;
    ++cursor_;
    SkipBlanks();
  }
  const int64_t magnitude = ReadNumber();
  return negative ? -magnitude : magnitude;
}

bool FormatPhraseParser::Opens(uint8_t c, uint8_t& closing) const {
  for (const auto& [open, close] : kDelimiters)
    if (c == open) {
      closing = close;
      return true;
    }
  return false;
}

DelimitedText FormatPhraseParser::ReadDelimited() {
  SkipBlanks();
  if (AtEnd()) RaiseDomainError(ws_);
  uint8_t closing;
  if (!Opens(Peek(), closing)) RaiseDomainError(ws_);
  ++cursor_;
  const size_t start = cursor_;
  while (!AtEnd() && Peek() != closing) ++cursor_;
  if (AtEnd()) RaiseDomainError(ws_);
  const DelimitedText text{uint32_t(start), uint32_t(cursor_ - start)};
  ++cursor_;
  return text;
}

void FormatPhraseParser::ReadQualifiers(FormatPhrase& p) {
  bool countGiven = false;
  bool flagQualifier = false;  // B Z C L R N P Q, or M with a text
  for (;;) {
    SkipBlanks();
    if (AtEnd()) RaiseDomainError(ws_);
    const uint8_t c = Peek();
    if (IsDigit(c)) {
      if ((p.group & fmtgroup::kOpen) || countGiven || flagQualifier) RaiseDomainError(ws_);
      p.repetition = ReadNumber();
      if (p.repetition == 0) RaiseDomainError(ws_);
      countGiven = true;
      continue;
    }
    ++cursor_;
    if (c == Letter('K')) {
      const int64_t scale = ReadSignedNumber();
      if (scale > kLargestScale || scale < -kLargestScale) RaiseDomainError(ws_);
      p.scale = int32_t(scale);
      continue;
    }
    bool* flag = nullptr;
    if (c == Letter('B')) flag = &p.blankZero;
    if (c == Letter('Z')) flag = &p.zeroFill;
    if (c == Letter('C')) flag = &p.commas;
    if (c == Letter('L')) flag = &p.leftJustify;
    if (flag != nullptr) {
      if (*flag) RaiseDomainError(ws_);
      *flag = true;
      flagQualifier = true;
      continue;
    }
    DelimitedText* slot = nullptr;
    if (c == Letter('R')) slot = &p.background;
    if (c == Letter('M')) slot = &p.negativeLeft;
    if (c == Letter('N')) slot = &p.negativeRight;
    if (c == Letter('P')) slot = &p.positiveLeft;
    if (c == Letter('Q')) slot = &p.positiveRight;
    if (slot != nullptr) {
      *slot = ReadDelimited();
      if (c == Letter('M')) p.negativeLeftGiven = true;
      flagQualifier = true;
      continue;
    }
    if (c == Letter('S')) {
      const DelimitedText pairs = ReadDelimited();
      if (pairs.length == 0) continue;
      if (pairs.length % 2 != 0 || pairs.length > kLongestSubstitution) RaiseDomainError(ws_);
      // Every old symbol is found first, then all are replaced.
      std::array<int, kLongestSubstitution / 2> found{};
      for (uint32_t k = 0; k < pairs.length / 2; ++k) {
        const uint8_t old = format_[pairs.start + 2 * k];
        found[k] = -1;
        for (int s = 0; s < 8; ++s)
          if (p.symbols[size_t(s)] == old) {
            found[k] = s;
            break;
          }
        if (found[k] < 0) RaiseDomainError(ws_);
      }
      for (uint32_t k = 0; k < pairs.length / 2; ++k)
        p.symbols[size_t(found[k])] = format_[pairs.start + 2 * k + 1];
      if (p.symbols[fmtsymbol::kKeepZeros] == p.symbols[fmtsymbol::kSuppressZeros])
        RaiseDomainError(ws_);
      continue;
    }
    if (c == kOpenGroup) {
      if (p.group & fmtgroup::kOpen) RaiseDomainError(ws_);
      p.group |= fmtgroup::kOpen;
      continue;
    }
    p.code = c;
    return;
  }
}

void FormatPhraseParser::ReadCode(FormatPhrase& p, int64_t tab) {
  const uint8_t c = p.code;
  if (c == Letter('A') || c == Letter('I') || c == Letter('E') || c == Letter('F')) {
    p.dataSeen = true;
    SkipBlanks();
    p.width = ReadNumber();
    if (c == Letter('E') || c == Letter('F')) {
      SkipBlanks();
      if (AtEnd() || Peek() != kPoint) RaiseDomainError(ws_);
      ++cursor_;
      SkipBlanks();
      p.decimals = ReadNumber();
    }
    return;
  }
  if (c == Letter('G')) {
    p.dataSeen = true;
    SkipBlanks();
    uint8_t closing;
    if (AtEnd() || !Opens(Peek(), closing)) RaiseDomainError(ws_);
    p.text = ReadDelimited();
    p.width = p.text.length;
    return;
  }
  if (c == Letter('T')) {
    p.width = tab;
    SkipBlanks();
    if (!AtEnd() && IsDigit(Peek())) {
      const int64_t n = ReadNumber();
      if (n < 1) RaiseDomainError(ws_);
      p.width = n - 1;
    }
    return;
  }
  if (c == Letter('X')) {
    p.width = ReadSignedNumber();
    return;
  }
  // Any other character must open a text to insert.
  --cursor_;
  uint8_t closing;
  if (!Opens(c, closing)) RaiseDomainError(ws_);
  p.code = Letter('Z');
  p.text = ReadDelimited();
  p.width = p.text.length;
}

bool FormatPhraseParser::Finish(FormatPhrase& p) {
  for (;;) {
    SkipBlanks();
    if (AtEnd()) {
      if (!p.dataSeen) RaiseDomainError(ws_);
      if ((p.group & fmtgroup::kOpen) && !(p.group & fmtgroup::kClose)) RaiseDomainError(ws_);
      cursor_ = 0;
      return false;
    }
    const uint8_t c = Peek();
    ++cursor_;
    if (c == kCloseGroup) {
      if (!(p.group & fmtgroup::kOpen) || (p.group & fmtgroup::kClose)) RaiseDomainError(ws_);
      p.group |= fmtgroup::kClose;
      continue;
    }
    if (c != kComma) RaiseDomainError(ws_);
    if ((p.group & fmtgroup::kOpen) && !(p.group & fmtgroup::kClose)) RaiseDomainError(ws_);
    return true;
  }
}

bool FormatPhraseParser::Next(FormatPhrase& p, int64_t tab) {
  if (p.repetition > 1) {
    --p.repetition;
    return p.commaFollows;
  }
  const bool dataSeen = p.dataSeen;
  p = FormatPhrase{};
  p.dataSeen = dataSeen;
  p.symbols = kStandardSymbols;
  ReadQualifiers(p);
  ReadCode(p, tab);
  if (p.repetition == 0) p.repetition = 1;
  p.commaFollows = Finish(p);
  return p.commaFollows;
}

}  // namespace zelk
