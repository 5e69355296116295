// Listing a tokenized line: tokens are found by stepping backwards from each
// record's end, numbered as the executor counts them, and written left to
// right with the listing's spacing rules.
#include "interpreter/engine/line_listing.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/tokenizer.h"

namespace zelk {

namespace {

constexpr uint16_t kNoListingWrap =
    exec::kAttentionPending | exec::kCaptureOverflow | exec::kFormattingCapture;

// The keywords as the listing writes them.
constexpr std::string_view kKeywordTexts[kControlKeywordCount] = {
    ":If",    ":For",     ":While",  ":Repeat",  ":Select",    ":Else",
    ":ElseIf", ":AndIf",  ":OrIf",   ":Case",    ":CaseList",  ":End",
    ":EndIf", ":EndFor",  ":EndWhile", ":EndRepeat", ":EndSelect", ":Until",
    ":Leave", ":Continue", ":GoTo",  ":Return",  ":In",
};

uint8_t InternalOf(char c) {
  if (c >= 'A' && c <= 'Z') return uint8_t(ch::kCapitalA + (c - 'A'));
  if (c >= 'a' && c <= 'z') return uint8_t(ch::kSmallA + (c - 'a'));
  return ch::kColon;
}

int KeywordIndex(uint8_t code) {
  for (int k = 0; k < kControlKeywordCount; ++k)
    if (ControlKeywordCode(k) == code) return k;
  return -1;
}

// A name, keyword or numeric element of `length` characters that would reach
// ⎕PW moves to a new line with the six-blank indent.
void WrapBefore(Workspace& ws, uint32_t length) {
  if (ws.u16(hdr::kExecFlags) & kNoListingWrap) return;
  if (ws.u8(hdr::kOutputFlags) & outflag::kNoWrap) return;
  if (uint32_t(ws.u16(hdr::kOutputColumn)) + length >= uint32_t(PrintWidth(ws)))
    WrapOutputLine(ws);
}

void WriteNumberText(Workspace& ws) {
  const uint16_t length = ws.u16(hdr::kNumberTextLength);
  WrapBefore(ws, length);
  OutputChars(ws, ws.at(hdr::kNumberText, length), length);
}

void ListNumericConstant(Workspace& ws, uint8_t markerByte, int64_t markerAt) {
  int64_t cursor = markerAt;
  const uint32_t count = ReadCountBackward(ws, cursor);
  const int64_t data = SkipInlineConstant(ws, markerByte, markerAt);
  if (count == 0) {
    WrapBefore(ws, 1);
    OutputChar(ws, ch::kZilde);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) OutputChar(ws, ch::kBlank);
    if (markerByte == marker::kBoolean) {
      const uint32_t word = uint32_t(ws.u8(data + 4 * (i / 32))) << 24 |
                            uint32_t(ws.u8(data + 4 * (i / 32) + 1)) << 16 |
                            uint32_t(ws.u8(data + 4 * (i / 32) + 2)) << 8 |
                            ws.u8(data + 4 * (i / 32) + 3);
      BitToText(ws, word << (i % 32));
    } else if (markerByte == marker::kInteger) {
      uint32_t v = 0;
      for (int b = 0; b < 4; ++b) v = v << 8 | ws.u8(data + 4 * i + b);
      IntegerToText(ws, int32_t(v));
    } else {
      uint64_t bits = 0;
      for (int b = 0; b < 8; ++b) bits = bits << 8 | ws.u8(data + 8 * i + b);
      double v;
      std::memcpy(&v, &bits, 8);
      DoubleToText(ws, v, 0);
    }
    WriteNumberText(ws);
  }
}

struct Token {
  int64_t start;  // first byte
  int64_t end;    // one past the last byte
};

}  // namespace

void ListLine(Workspace& ws, uint32_t line, bool endLine) {
  ws.orU16(hdr::kExecFlags, exec::kFullPrecision);
  const uint32_t counter = ws.u32(hdr::kTokenCounter);
  const uint16_t label = ws.u16(line + line::kLabel);
  const bool longForm = ws.u16(line + line::kFirstRecord) == line::kLongRecord;
  const int64_t lineEnd = line + int64_t(ws.u32(line + obj::kSize));

  auto markCaret = [&](uint32_t number) {
    if (number != counter) return;
    ws.setU16(hdr::kCaretColumn, ws.u16(hdr::kOutputColumn));
    ws.setU16(hdr::kSelectedOutputLine, uint16_t(ws.u32(hdr::kOutputLineCounter)));
  };

  // Indentation by the control-structure nesting level.
  const int16_t level = ws.i16(line + line::kNestingLevel);
  if (!(ws.u8(line + obj::kFlags) & line::kHeaderLine) && level > 0) {
    const int64_t first = line + line::kFirstRecord + (longForm ? 7 : 3);
    const bool onlyComment = label == 0 && ws.u16(line + line::kFirstRecord) != 0 &&
                             StepBackOverToken(ws, line + line::kFirstRecord +
                                                       ws.u16(line + line::kFirstRecord)) == first &&
                             ws.u8(line + line::kFirstRecord + ws.u16(line + line::kFirstRecord) - 1) ==
                                 marker::kComment;
    if (!onlyComment)
      for (int i = 0; i < 2 * level; ++i) OutputChar(ws, ch::kBlank);
  }
  if (label != 0) {
    SymbolNameText(ws, label);
    WriteNumberText(ws);
    OutputChar(ws, ch::kColon);
  }

  uint32_t number = 0;
  int64_t header = line + line::kFirstRecord;
  for (int record = 0;; ++record) {
    if (header + 2 > lineEnd) RaiseSystemError(ws);
    uint32_t length = ws.u16(header);
    int64_t firstToken = header + 3;
    if (length == line::kLongRecord) {
      length = ws.u32(header + 2);
      firstToken = header + 7;
    }
    if (length == 0) break;
    const int64_t recordEnd = header + length;
    if (recordEnd > lineEnd || firstToken > recordEnd) RaiseSystemError(ws);
    if (record > 0) {
      OutputChar(ws, ch::kBlank);
      OutputChar(ws, ch::kDiamond);
      OutputChar(ws, ch::kBlank);
    }
    std::vector<Token> tokens;
    for (int64_t p = recordEnd; p > firstToken;) {
      const int64_t before = StepBackOverToken(ws, p);
      if (before >= p || before < firstToken) RaiseSystemError(ws);
      tokens.push_back(Token{before, p});
      p = before;
    }
    const uint32_t base = number;
    number += uint32_t(tokens.size()) + 1;
    markCaret(number);  // the record's start marker
    bool separator = false;
    // A full stop or ¯ written just before a number, or a full stop just
    // after one, would read back as part of the number (1 . 2 as 1.2, ¯ 2
    // as ¯2): a blank keeps them apart.
    bool numberJoinsLast = false;
    bool lastWasNumber = false;
    for (size_t k = tokens.size(); k-- > 0;) {
      const Token& t = tokens[k];
      const uint32_t tokenNumber = base + uint32_t(k) + 1;
      const uint8_t last = ws.u8(t.end - 1);
      const bool firstOfRecord = t.start == firstToken;
      const bool isName = t.end - t.start == 2 && !(last & 1);
      const bool isConstant = !isName && (t.end - t.start > 1 || marker::IsConstant(last));
      // The caret goes under the token itself, past the blank that separates
      // a name or a numeric constant from what precedes it.
      const bool numeric = isConstant && last != marker::kComment && last != marker::kString &&
                           last != marker::kDoubleQuoted;
      const bool fullStop = !isName && !isConstant && last >> 1 == ch::kFullStop;
      if ((separator && (isName || numeric)) || (numeric && numberJoinsLast) ||
          (fullStop && lastWasNumber)) {
        OutputChar(ws, ch::kBlank);
        separator = false;
      }
      numberJoinsLast = !isName && !isConstant &&
                        (last >> 1 == ch::kFullStop || last >> 1 == ch::kHighMinus);
      lastWasNumber = numeric;
      const int keyword = isName || isConstant ? -1 : KeywordIndex(uint8_t(last >> 1));
      // A keyword after other tokens is set off by a blank; the caret goes
      // under the keyword itself.
      if (keyword >= 0 && !firstOfRecord) OutputChar(ws, ch::kBlank);
      markCaret(tokenNumber);
      if (isName) {
        SymbolNameText(ws, uint32_t(ws.u8(t.start)) << 8 | last);
        WriteNumberText(ws);
        separator = true;
        continue;
      }
      if (isConstant) {
        switch (last) {
          case marker::kComment:
            ListComment(ws, t.end - 1);
            break;
          case marker::kString:
            ListQuotedString(ws, separator, t.end - 1);
            break;
          case marker::kDoubleQuoted:
            ListDoubleQuotedString(ws, separator, t.end - 1);
            break;
          default:
            ListNumericConstant(ws, last, t.end - 1);
            break;
        }
        separator = true;
        continue;
      }
      const uint8_t code = last >> 1;
      if (keyword >= 0) {
        const std::string_view text = kKeywordTexts[keyword];
        WrapBefore(ws, uint32_t(text.size()));
        for (char c : text) OutputChar(ws, InternalOf(c));
        const bool lastOfRecord = k == 0;
        const bool commentNext = k > 0 && ws.u8(tokens[k - 1].end - 1) == marker::kComment &&
                                 tokens[k - 1].end - tokens[k - 1].start > 1;
        if (!lastOfRecord && !commentNext) {
          OutputChar(ws, ch::kBlank);
          separator = false;
        }
        continue;
      }
      WrapBefore(ws, 1);
      OutputChar(ws, code >= 103 && code <= 111 ? uint8_t(code + ch::kExtendedGlyphFold) : code);
      separator = code == ch::kQuad;
    }
    header = recordEnd;
  }
  if (endLine) OutputChar(ws, ch::kNewline);
  ws.clearU16(hdr::kExecFlags, exec::kFullPrecision);
}

int64_t TokenEndOfNumber(Workspace& ws, uint32_t line, uint32_t wanted) {
  if (wanted == 0) return -1;
  const int64_t lineEnd = line + int64_t(ws.u32(line + obj::kSize));
  uint32_t number = 0;
  int64_t header = line + line::kFirstRecord;
  for (;;) {
    if (header + 2 > lineEnd) return -1;
    uint32_t length = ws.u16(header);
    int64_t firstToken = header + 3;
    if (length == line::kLongRecord) {
      length = ws.u32(header + 2);
      firstToken = header + 7;
    }
    if (length == 0) return -1;
    const int64_t recordEnd = header + length;
    if (recordEnd > lineEnd || firstToken > recordEnd) return -1;
    std::vector<int64_t> ends;  // right to left
    for (int64_t p = recordEnd; p > firstToken;) {
      const int64_t before = StepBackOverToken(ws, p);
      if (before >= p || before < firstToken) return -1;
      ends.push_back(p);
      p = before;
    }
    const uint32_t marker = number + uint32_t(ends.size()) + 1;
    if (wanted < marker) return ends[size_t(wanted - number - 1)];
    if (wanted == marker) return ends.empty() ? -1 : ends.back();
    number = marker;
    header = recordEnd;
  }
}

bool ListTypedLine(Workspace& ws, uint32_t line) {
  const uint32_t size = ws.u32(line + obj::kSize);
  if (size <= uint32_t(line::kFirstRecord)) return false;
  const uint8_t* records = ws.at(line + line::kFirstRecord, size - uint32_t(line::kFirstRecord));
  const Workspace::TypedLine* typed = nullptr;
  for (const Workspace::TypedLine& kept : ws.typedLines) {
    if (kept.records.size() == size - uint32_t(line::kFirstRecord) &&
        std::memcmp(kept.records.data(), records, kept.records.size()) == 0) {
      typed = &kept;
      break;
    }
  }
  if (!typed) return false;
  // The text without the blanks around it (those before it stood after the
  // prompt, which the report writes itself).
  const std::vector<uint8_t>& text = typed->text;
  size_t first = 0, last = text.size();
  const auto blank = [](uint8_t c) {
    return c == ch::kBlank || c == ch::kTab || c == ch::kNewline || c == ch::kLineFeed;
  };
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  const uint16_t start = ws.u16(hdr::kOutputColumn);
  ws.setU16(hdr::kCaretColumn, start);
  const int64_t end = TokenEndOfNumber(ws, line, ws.u32(hdr::kTokenCounter));
  if (end >= 0) {
    const uint32_t endOffset = uint32_t(end - line);
    for (auto it = typed->tokenEnds.rbegin(); it != typed->tokenEnds.rend(); ++it) {
      if (it->first != endOffset) continue;
      if (it->second >= first && it->second < last)
        ws.setU16(hdr::kCaretColumn, uint16_t(std::min<size_t>(start + (it->second - first), UINT16_MAX)));
      break;
    }
  }
  for (size_t i = first; i < last; ++i) OutputChar(ws, text[i] == ch::kTab ? ch::kBlank : text[i]);
  OutputChar(ws, ch::kNewline);
  return true;
}

}  // namespace zelk
