#include "interpreter/engine/tokenizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/charset.h"
#include "base/unicode_map.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/symbols.h"
#include "support/recording_task.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

// A line typed as UTF-8, in internal codes.
std::string Internal(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = uint8_t(utf8[i]);
    uint32_t cp = b;
    int extra = 0;
    if (b >= 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else if (b >= 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if (b >= 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    }
    for (int k = 1; k <= extra; ++k) cp = cp << 6 | (uint8_t(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    out.push_back(char(UnicodeToInternalChar(cp)));
  }
  return out;
}

// The caret lines of a lexical error: the whole line, then the caret under
// the character at `column`, each ended (internal characters).
std::string CaretLines(const std::string& line, size_t column) {
  return line + "\r" + std::string(column, char(ch::kBlank)) + char(ch::kCaret) + "\r";
}

using Bytes = std::vector<uint8_t>;

struct Tokenized {
  int result = 0;
  int errorCode = 0;  // the code recorded by a lexical error, 0 without one
  Bytes object;       // the whole line object, 0 when none is pending
};

Tokenized Tokenize(Workspace& ws, std::string_view utf8) {
  const std::string text = Internal(utf8);
  Tokenized t;
  try {
    t.result = ProcessInputLine(ws, reinterpret_cast<const uint8_t*>(text.data()),
                                uint32_t(text.size()));
  } catch (const RecoveryJump& jump) {
    EXPECT_EQ(jump.point, RecoveryPoint::Reading);
    t.errorCode = ws.u16(hdr::kErrorCode);
  }
  const uint32_t line = ws.u32(hdr::kNextLine);
  if (line != 0) {
    const uint32_t size = ws.u32(line + obj::kSize);
    const uint8_t* p = ws.at(line, size);
    t.object.assign(p, p + size);
  }
  EXPECT_EQ(VerifyHeap(ws), "") << utf8;
  return t;
}

// The object from the label field on, up to and including the end word.
Bytes FromLabel(const Tokenized& t) {
  if (t.object.size() < 18) return {};
  // Records follow the label; the end word is the first zero length word.
  size_t p = 18;
  while (p + 1 < t.object.size()) {
    uint32_t length = t.object[p] | t.object[p + 1] << 8;
    if (length == 0) break;
    if (length == 0xFFFF)
      length = t.object[p + 2] | t.object[p + 3] << 8 | t.object[p + 4] << 16 |
               uint32_t(t.object[p + 5]) << 24;
    p += length;
  }
  return Bytes(t.object.begin() + 16, t.object.begin() + std::min(p + 2, t.object.size()));
}

uint16_t References(const Workspace& ws, uint32_t token) {
  return ws.u16(RecordOfToken(token) + symrec::kReferences);
}

TEST(Tokenizer, WorkedExampleByteForByte) {
  auto ws = test::MakeClearWorkspace();
  const Tokenized t = Tokenize(*ws, "A←2×B");
  ASSERT_EQ(t.result, lineresult::kReady);
  const Bytes expected = {0x00, 0x42, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0, 0, 0, 0,
                          0,    0,    0,    0,    0x00, 0x00, 0x10, 0x00, 0x01, 0x00, 0x20, 0xB7,
                          0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x07, 0x7B, 0x00, 0x6C, 0x00, 0x00};
  EXPECT_EQ(t.object, expected);
  EXPECT_EQ(References(*ws, 32), 1);
  EXPECT_EQ(References(*ws, 108), 1);
  EXPECT_EQ(ws->u32(hdr::kHeapTop), ws->u32(hdr::kNextLine) + 36 + 4);
}

TEST(Tokenizer, TypedLinesAgainstTheirTokens) {
  struct Row {
    const char* name;
    const char* line;
    Bytes fromLabel;  // label word, records, end word
  } rows[] = {
      {"label", "L1: X←1",
       {0x64, 0x03, 0x0D, 0x00, 0x01, 0x06, 0xF4, 0xB7, 0x80, 0, 0, 0, 0x01, 0x00, 0x05, 0, 0}},
      {"diamonds", "X←3 ⋄ ⋄ Y←4 ⋄",
       {0, 0, 0x0D, 0x00, 0x01, 0x06, 0xF4, 0xB7, 0, 0, 0, 3, 0x01, 0x00, 0x07,
        0x0D, 0x00, 0x01, 0x07, 0x40, 0xB7, 0, 0, 0, 4, 0x01, 0x00, 0x07, 0, 0}},
      {"label alone", "X:", {0xF4, 0x06, 0x03, 0x00, 0x01, 0, 0}},
      {"colon after an expression", "A+B:",
       {0, 0, 0x09, 0x00, 0x01, 0x00, 0x20, 0x5B, 0x00, 0x6C, 0x7D, 0, 0}},
      {"fixed system variable, any case", "⎕io←0",
       {0, 0, 0x0D, 0x00, 0x01, 0x00, 0x02, 0xB7, 0, 0, 0, 0, 0x01, 0x00, 0x05, 0, 0}},
      {"unknown system name", "⎕XYZ", {0, 0, 0x06, 0x00, 0x01, 0x99, 0x06, 0xF4, 0, 0}},
      {"keyword, small letters", ":if X", {0, 0, 0x06, 0x00, 0x01, 0x61, 0x06, 0xF4, 0, 0}},
      {"keyword, capitals", ":IF X", {0, 0, 0x06, 0x00, 0x01, 0x61, 0x06, 0xF4, 0, 0}},
      {"last keyword", ":In", {0, 0, 0x04, 0x00, 0x01, 0xF7, 0, 0}},
      {"not a keyword", ":Iff", {0, 0, 0x06, 0x00, 0x01, 0x7D, 0x02, 0x80, 0, 0}},
      {"colon before a number", "X←1:2",
       {0, 0, 0x15, 0x00, 0x01, 0x06, 0xF4, 0xB7, 0x80, 0, 0, 0, 1, 0, 5, 0x7D,
        0, 0, 0, 2, 1, 0, 7, 0, 0}},
      {"inner product", "+.×", {0, 0, 0x06, 0x00, 0x01, 0x5B, 0x5D, 0x7B, 0, 0}},
      {"high minus inside a number", "1¯2",
       {0, 0, 0x12, 0x00, 0x01, 0x80, 0, 0, 0, 1, 0, 5, 0x81, 0, 0, 0, 2, 1, 0, 7, 0, 0}},
      {"quoted string", "'it''s'",
       {0, 0, 0x0A, 0x00, 0x01, 0xE9, 0xF4, 0x4B, 0xF3, 0x04, 0x00, 0x0B, 0, 0}},
      {"open string ends with the line", "'ab",
       {0, 0, 0x08, 0x00, 0x01, 0xE1, 0xE2, 0x02, 0x00, 0x0B, 0, 0}},
      {"empty string", "''", {0, 0, 0x06, 0x00, 0x01, 0x00, 0x00, 0x0B, 0, 0}},
      {"double-quoted string", "\"a\"", {0, 0, 0x07, 0x00, 0x01, 0xE1, 0x01, 0x00, 0x11, 0, 0}},
      {"comment keeps its first blank", "X  ⍝ note  ",
       {0, 0, 0x10, 0x00, 0x01, 0x06, 0xF4, 0x00, 0x00, 0x02, 0x20, 0xEE, 0xEF, 0xF4, 0xE5,
        0x08, 0x00, 0x03, 0, 0}},
      {"comment alone counts no blanks", "  ⍝x", {0, 0, 0x0A, 0x00, 0x01, 0, 0, 0, 0xF8, 0x04, 0x00, 0x03, 0, 0}},
      {"diamond inside a comment", "⍝a⋄b",
       {0, 0, 0x0C, 0x00, 0x01, 0, 0, 0, 0xE1, 0x60, 0xE2, 0x06, 0x00, 0x03, 0, 0}},
      {"extended glyph", "≡", {0, 0, 0x04, 0x00, 0x01, 0xCF, 0, 0}},
      {"glyph the executor does not know", "€", {0, 0, 0x04, 0x00, 0x01, 0xFD, 0, 0}},
      {"control characters are dropped", "\x01+\x0d", {0, 0, 0x04, 0x00, 0x01, 0x5B, 0, 0}},
  };
  for (const Row& r : rows) {
    auto ws = test::MakeClearWorkspace();
    const Tokenized t = Tokenize(*ws, r.line);
    EXPECT_EQ(t.result, lineresult::kReady) << r.name;
    EXPECT_EQ(FromLabel(t), r.fromLabel) << r.name;
  }
}

TEST(Tokenizer, SmallLetterSystemNamesAreTheirOwnRows) {
  auto ws = test::MakeClearWorkspace();
  struct Row {
    const char* line;
    uint32_t value;  // 4 x row
    uint8_t kind;
  } rows[] = {
      {"⎕A", 4 * 8, symkind::kSystemNiladic},  {"⎕a", 4 * 9, symkind::kSystemNiladic},
      {"⎕b", 4 * 11, symkind::kSystemNiladic}, {"⎕i", 4 * 15, symkind::kSystemNiladic},
      {"⎕y", 4 * 22, symkind::kSystemNiladic}, {"⎕ts", 4 * 1, symkind::kSystemNiladic},
      {"⎕fx", 4 * 35, symkind::kSystemFunction}, {"⎕FMT", 4 * 52, symkind::kSystemFunction},
  };
  for (const Row& r : rows) {
    const Tokenized t = Tokenize(*ws, r.line);
    ASSERT_EQ(t.result, lineresult::kReady) << r.line;
    const Bytes tokens = FromLabel(t);
    ASSERT_EQ(tokens.size(), 9u) << r.line;  // label, length, marker, one name, end
    const uint32_t nameToken = uint32_t(tokens[5]) << 8 | tokens[6];
    EXPECT_EQ(ws->u32(RecordOfToken(nameToken) + symrec::kValue), r.value) << r.line;
    EXPECT_EQ(ws->u8(RecordOfToken(nameToken) + symrec::kKind), r.kind) << r.line;
  }
}

TEST(Tokenizer, BlankLineLeavesThePendingLine) {
  auto ws = test::MakeClearWorkspace();
  ASSERT_EQ(Tokenize(*ws, "A←1").result, lineresult::kReady);
  const uint32_t pending = ws->u32(hdr::kNextLine);
  EXPECT_EQ(Tokenize(*ws, " \t  ").result, lineresult::kNothing);
  EXPECT_EQ(ws->u32(hdr::kNextLine), pending);
  EXPECT_EQ(References(*ws, 32), 1);
}

TEST(Tokenizer, NextLineGivesBackTheReferencesOfThePrevious) {
  auto ws = test::MakeClearWorkspace();
  Tokenize(*ws, "LONGNAME←LONGNAME+B");
  const uint32_t longToken = 2 * (16 + 11 * 38);  // the first record of bucket L
  EXPECT_EQ(References(*ws, longToken), 2);
  EXPECT_EQ(ws->u8(RecordOfToken(longToken) + symrec::kNameLength), 8);
  Tokenize(*ws, "1");
  // Nothing else used the names: their records and name objects are gone.
  for (int b = 0; b < 16; ++b) EXPECT_EQ(ws->u8(RecordOfToken(longToken) + b), 0) << b;
  EXPECT_EQ(References(*ws, 108), 0);
  ReleasePendingLine(*ws);
  ForceCompaction(*ws);
  EXPECT_EQ(ws->u32(hdr::kHeapTop), FirstHeapObject(*ws));
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(Tokenizer, LongFormUnderExecute) {
  auto ws = test::MakeClearWorkspace();
  ws->orU16(hdr::kExecFlags, exec::kExecuteInProgress);
  const Tokenized t = Tokenize(*ws, "A←1 ⋄ B");
  const Bytes expected = {0, 0, 0xFF, 0xFF, 0x11, 0, 0, 0, 0x01, 0x00, 0x20, 0xB7,
                          0x80, 0, 0, 0, 0x01, 0x00, 0x05,
                          0xFF, 0xFF, 0x09, 0, 0, 0, 0x01, 0x00, 0x6C, 0, 0};
  EXPECT_EQ(FromLabel(t), expected);
  EXPECT_EQ(ws->u32(ws->u32(hdr::kNextLine) + obj::kSize), (27u + 10 + 9 + 2 + 3) & ~3u);
  // Fixing function text keeps the short form even under execute.
  ws->orU16(hdr::kExecFlags, tokflag::kFixingText);
  EXPECT_EQ(FromLabel(Tokenize(*ws, "B")), (Bytes{0, 0, 0x05, 0x00, 0x01, 0x00, 0x6C, 0, 0}));
}

TEST(Tokenizer, LabelRules) {
  auto ws = test::MakeClearWorkspace();
  // A system name is no label: the colon is dropped.
  EXPECT_EQ(FromLabel(Tokenize(*ws, "⎕IO:1")),
            (Bytes{0, 0, 0x0C, 0x00, 0x01, 0x00, 0x02, 0x80, 0, 0, 0, 1, 0, 5, 0, 0}));
  // A second label is dropped too; the first stays.
  EXPECT_EQ(FromLabel(Tokenize(*ws, "L1: L2: 1")),
            (Bytes{0x64, 0x03, 0x0C, 0x00, 0x01, 0x03, 0x66, 0x80, 0, 0, 0, 1, 0, 5, 0, 0}));
  EXPECT_EQ(References(*ws, 868), 1);
  EXPECT_EQ(References(*ws, 870), 1);
}

TEST(Tokenizer, SymbolTableFullIsALexicalError) {
  auto ws = test::MakeClearWorkspace();
  for (int i = 0; i < 1026; ++i) {
    const int64_t record = hdr::kUserRecords + 16 * i;
    ws->setU32(record, 0x03000000u | uint32_t(i));
    ws->setU8(record + symrec::kNameLength, 3);
    ws->setU8(record + symrec::kKind, symkind::kUndefined);
    ws->setU16(record + symrec::kReferences, 1);
  }
  test::RecordingTask task(*ws);
  const Tokenized t = Tokenize(*ws, "1+ZQ");
  EXPECT_EQ(t.errorCode, errc::kSymbolTableFull);
  EXPECT_EQ(ws->u32(hdr::kNextLine), 0u);
  EXPECT_EQ(task.written, std::string("symbol table full\r") + CaretLines(Internal("1+ZQ"), 4));
}

// Every lexical error: the message, then the whole line and the caret under
// the error position on the line below.
TEST(Tokenizer, LexicalErrorsWithTheirCarets) {
  const std::string longName(31, 'N');
  struct Row {
    const char* name;
    std::string line;
    uint16_t code;
    std::string caretAfter;  // the text before the caret; empty: no caret line
  } rows[] = {
      {"del after tokens", "      X←1 ⍫ 2", errc::kDefn, "      X←1 ⍫"},
      {"del with text after a closing del", "∇ A ∇ B", errc::kDefn, "∇ A ∇"},
      {"name longer than 30: under its 31st character", "A←" + longName + "+1",
       errc::kSystemLimit, "A←" + longName.substr(1)},
      {"number beyond the double range", "1 2 1E309 4", errc::kDomain, "1 2 1E309"},
      {"negative overflow", "¯1E400", errc::kDomain, "¯1E400"},
  };
  for (const Row& r : rows) {
    auto ws = test::MakeClearWorkspace();
    test::RecordingTask task(*ws);
    const Tokenized t = Tokenize(*ws, r.line);
    EXPECT_EQ(t.errorCode, r.code) << r.name;
    EXPECT_EQ(ws->u32(hdr::kNextLine), 0u) << r.name;
    std::string expected(ErrorMessageText(r.code / 4));
    expected += '\r';
    if (!r.caretAfter.empty()) expected += CaretLines(Internal(r.line), Internal(r.caretAfter).size());
    EXPECT_EQ(task.written, expected) << r.name;
    // Every reference the line took is given back.
    for (int i = 0; i < 1026; ++i)
      EXPECT_EQ(ws->u16(hdr::kUserRecords + 16 * i + symrec::kReferences), 0) << r.name;
    EXPECT_EQ(ws->u16(hdr::kDefinitionState), 0) << r.name;
  }
}

TEST(Tokenizer, AnUnreadableCharacterRefusesTheWholeLineWithTheCaretUnderIt) {
  const char kUnreadable = char(ch::kUnreadable);
  struct Row {
    const char* name;
    std::string before;  // typed before the unreadable character
    std::string after;
  } rows[] = {
      {"after a statement that would run", "      X←1 ⋄ 1+", "2"},
      {"in a string", "      'a", "b'"},
      {"in a comment", "      1 ⍝ a", ""},
      {"in a system command", "      )CLEAR", ""},
      {"first character: no caret line", "", "1+1"},
  };
  for (const Row& r : rows) {
    auto ws = test::MakeClearWorkspace();
    test::RecordingTask task(*ws);
    const std::string text = Internal(r.before) + kUnreadable + Internal(r.after);
    int code = 0;
    try {
      ProcessInputLine(*ws, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
    } catch (const RecoveryJump& jump) {
      EXPECT_EQ(jump.point, RecoveryPoint::Reading) << r.name;
      code = ws->u16(hdr::kErrorCode);
    }
    EXPECT_EQ(code, errc::kSyntax) << r.name;
    EXPECT_EQ(ws->u32(hdr::kNextLine), 0u) << r.name;
    std::string expected(ErrorMessageText(errc::kSyntax / 4));
    expected += '\r';
    if (!r.before.empty()) expected += CaretLines(text, Internal(r.before).size());
    EXPECT_EQ(task.written, expected) << r.name;
    for (int i = 0; i < 1026; ++i)
      EXPECT_EQ(ws->u16(hdr::kUserRecords + 16 * i + symrec::kReferences), 0) << r.name;
  }
}

TEST(Tokenizer, ThirtyCharacterNamesStayDistinctAndLongerOnesAreRefused) {
  auto ws = test::MakeClearWorkspace();
  const std::string a(30, 'A');
  std::string b(30, 'A');
  b[29] = 'B';
  const Tokenized t = Tokenize(*ws, a + "←" + b);
  ASSERT_EQ(t.result, lineresult::kReady);
  const Bytes tokens = FromLabel(t);
  EXPECT_NE(tokens[5] << 8 | tokens[6], tokens[8] << 8 | tokens[9]);
  EXPECT_EQ(Tokenize(*ws, a + "A").errorCode, errc::kSystemLimit);
}

TEST(Tokenizer, TrappedErrorsPrintNothing) {
  auto ws = test::MakeClearWorkspace();
  test::RecordingTask task(*ws);
  // A function's line, under its trap.
  ws->clearU16(hdr::kExecFlags, exec::kImmediate);
  ws->setU32(hdr::kErrorTrap, 5);
  EXPECT_EQ(Tokenize(*ws, "X ∇").errorCode, errc::kDefn);
  EXPECT_EQ(task.written, "");
}

TEST(Tokenizer, FixingTextRefusesDefinitionGlyphs) {
  auto ws = test::MakeClearWorkspace();
  test::RecordingTask task(*ws);
  ws->orU16(hdr::kExecFlags, tokflag::kFixingText);
  EXPECT_EQ(Tokenize(*ws, "∇F").errorCode, errc::kDefn);
  EXPECT_EQ(task.written, "");  // quiet while fixing text
}

TEST(Tokenizer, WsFullWhenTheStackLeavesNoRoom) {
  auto ws = test::MakeClearWorkspace();
  test::RecordingTask task(*ws);
  const uint32_t top = ws->u32(hdr::kHeapTop);
  // Leave room for a few tokens only.
  ws->setU32(hdr::kStackPointer, top + 80);
  const Tokenized t = Tokenize(*ws, "AB+CD+EF+GH+'a long string that cannot fit at all'");
  EXPECT_EQ(t.errorCode, errc::kWsFull);
  EXPECT_EQ(ws->u32(hdr::kNextLine), 0u);
  for (int i = 0; i < 1026; ++i)
    EXPECT_EQ(ws->u16(hdr::kUserRecords + 16 * i + symrec::kReferences), 0);
}

// )GROUP in a workspace with less and less room: wherever the group cannot
// be made, the name it would have taken is not left behind in the symbol
// table (each such try kept a record for good).
TEST(Tokenizer, AGroupWithoutRoomLeavesNoNameBehind) {
  int refused = 0;
  int grouped = 0;
  for (const char* group : {"E", "ALONGERGROUPNAME"}) {
    for (uint32_t room = 40; room <= 400; room += 4) {
      auto ws = test::MakeClearWorkspace();
      test::RecordingTask task(*ws);
      ws->setU32(hdr::kStackPointer, ws->u32(hdr::kHeapTop) + room);
      const std::string line = Internal(std::string(")GROUP ") + group + " WIV1 X");
      const int code = test::RaisedCode(*ws, [&] {
        ProcessInputLine(*ws, reinterpret_cast<const uint8_t*>(line.data()), uint32_t(line.size()));
      });
      EXPECT_EQ(VerifyHeap(*ws), "") << room;
      int named = 0;
      for (int i = 0; i < ws->u16(hdr::kUserRecordCount); ++i) {
        const int64_t record = hdr::kUserRecords + symrec::kRecordBytes * i;
        if (ws->u8(record + symrec::kNameLength) == 0) continue;
        ++named;
        EXPECT_EQ(ws->u8(record + symrec::kKind) & symrec::kKindMask, symkind::kGroup) << room;
        EXPECT_EQ(ws->u16(record + symrec::kReferences), 1) << room;
      }
      if (code == errc::kWsFull) {
        EXPECT_EQ(named, 0) << group << " in " << room << " bytes";
        ++refused;
      } else {
        EXPECT_EQ(code, 0) << room;
        EXPECT_EQ(named, 1) << room;
        ++grouped;
      }
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(grouped, 0);
}

TEST(Tokenizer, ReferenceCountLimit) {
  auto ws = test::MakeClearWorkspace();
  Tokenize(*ws, "Q");
  const int64_t record = RecordOfToken(2 * (16 + 16 * 38));
  ws->setU16(record + symrec::kReferences, 0xFFFE);
  // The pending line gives one back; the third Q would pass 65535.
  EXPECT_EQ(Tokenize(*ws, "Q Q Q").errorCode, errc::kSystemLimit);
  EXPECT_EQ(ws->u16(record + symrec::kReferences), 0xFFFD);
}

TEST(Tokenizer, SystemCommandLines) {
  auto ws = test::MakeClearWorkspace();
  test::RecordingTask task(*ws);
  EXPECT_EQ(Tokenize(*ws, "  )   ").result, 8);
  task.written.clear();
  EXPECT_EQ(Tokenize(*ws, ")NOSUCH").result, 12);
  EXPECT_EQ(task.written, "\rincorrect command\r");  // the prompt's line is ended first
  EXPECT_THROW(Tokenize(*ws, ")off"), EndSession);
  // Function text may begin with a parenthesis.
  ws->orU16(hdr::kExecFlags, tokflag::kFixingText);
  EXPECT_EQ(Tokenize(*ws, ")").result, lineresult::kReady);
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

// Releasing a line walks every record backwards: names give back their
// reference, constants (whose data may hold any byte) are stepped over whole.
TEST(NameReferences, EveryTokenKindInBothForms) {
  for (bool longForm : {false, true}) {
    auto ws = test::MakeClearWorkspace();
    if (longForm) ws->orU16(hdr::kExecFlags, exec::kExecuteInProgress);
    const char* line =
        "LAB: A←2 4 6 ⋄ LONGER←'ab' ⋄ B←1 0 1 ⋄ C←0.5 2 ⋄ D←\"xy\" ⋄ ⎕TS ⋄ ⎕IO+A ⍝ A B";
    const Tokenized t = Tokenize(*ws, line);
    ASSERT_EQ(t.result, lineresult::kReady);
    int referenced = 0;
    for (int i = 0; i < 1026; ++i)
      referenced += ws->u16(hdr::kUserRecords + 16 * i + symrec::kReferences);
    EXPECT_EQ(referenced, 8);  // the label LAB, A LONGER B C D ⎕TS A; none in the comment
    ReleasePendingLine(*ws);
    for (int i = 0; i < 1026; ++i)
      EXPECT_EQ(ws->u8(hdr::kUserRecords + 16 * i + symrec::kNameLength), 0) << i;
    EXPECT_EQ(ws->u8(hdr::kFixedRecords + 16 + symrec::kNameLength), 3);  // ⎕IO stays
    ForceCompaction(*ws);
    EXPECT_EQ(ws->u32(hdr::kHeapTop), FirstHeapObject(*ws));
  }
}

TEST(NameReferences, DamagedLineIsASystemError) {
  auto ws = test::MakeClearWorkspace();
  Tokenize(*ws, "A+B");
  const uint32_t line = ws->u32(hdr::kNextLine);
  ws->setU8(line + 18 + 2, 7);  // the start marker overwritten
  EXPECT_EQ(test::RaisedCode(*ws, [&] { ReleasePendingLine(*ws); }), -1);
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

TEST(Tokenizer, ErrorsWithoutATextPositionHaveNoCaret) {
  auto ws = test::MakeClearWorkspace();
  test::RecordingTask task(*ws);
  // A short-form record may not reach 65535 bytes.
  const std::string line = "X←'" + std::string(65540, 'a') + "'";
  EXPECT_EQ(Tokenize(*ws, line).errorCode, errc::kSystemLimit);
  EXPECT_EQ(task.written, "system limit\r");
  EXPECT_EQ(ws->u16(RecordOfToken(2 * (16 + 23 * 38)) + symrec::kReferences), 0);
  // Under execute the long form takes it.
  ws->orU16(hdr::kExecFlags, exec::kExecuteInProgress);
  const Tokenized t = Tokenize(*ws, line);
  ASSERT_EQ(t.result, lineresult::kReady);
  const size_t n = t.object.size();
  ASSERT_GT(n, 65540u);
  // ... 'a' count (u32, then 0xFFFF), marker 11, end word, padding.
  const Bytes record = FromLabel(t);
  const size_t m = record.size();
  EXPECT_EQ(record[m - 3], 11);
  EXPECT_EQ(record[m - 4], 0xFF);
  EXPECT_EQ(record[m - 5], 0xFF);
  EXPECT_EQ(record[m - 9] | record[m - 8] << 8 | record[m - 7] << 16, 65540);
}

TEST(Tokenizer, WsFullShowsWhereTheRoomRanOut) {
  auto ws = test::MakeClearWorkspace();
  test::RecordingTask task(*ws);
  ws->setU32(hdr::kStackPointer, ws->u32(hdr::kHeapTop) + 80);
  EXPECT_EQ(Tokenize(*ws, "1+2+3+4+5+6+7+8").errorCode, errc::kWsFull);
  // 21 bytes of header and marker, the constant 1 and the +: the number 2
  // needs its 8 bytes and 50 more, which the 80 do not leave.
  EXPECT_EQ(task.written, "ws full\r" + CaretLines(Internal("1+2+3+4+5+6+7+8"), 3));

  // Strings and comments whose data fits but whose count would not: the
  // line given back must not hold their data without the count.
  for (const char* line : {"'abcdefghijklmnopqrstuvwxyzabcdefghijklmnopq", "1 ⍝ abcdefghijklmnopqrstuvwxyzabcdefghijklmn"}) {
    for (uint32_t room = 100; room < 140; ++room) {
      auto ws2 = test::MakeClearWorkspace();
      ws2->setU32(hdr::kStackPointer, ws2->u32(hdr::kHeapTop) + room);
      const Tokenized t = Tokenize(*ws2, line);  // the heap is verified inside
      if (t.errorCode == 0) {
        EXPECT_EQ(t.result, lineresult::kReady);
      }
      ReleasePendingLine(*ws2);
      EXPECT_EQ(VerifyHeap(*ws2), "");
    }
  }
}

}  // namespace
}  // namespace zelk
