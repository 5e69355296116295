// The text engine without a display, on the fixed-width fake measurer:
// editing, keys and undo as tables of steps with the text and selection
// after them, measuring, line layout (and that the incremental layout of
// every edit is the layout from scratch), styles and paragraph formats.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "components/base/style_scrap.h"
#include "components/text_test_support.h"
#include "platform/os/desktop.h"

namespace zelk::testing {
namespace {

constexpr uint16_t kShift = os::modifier::kShift;
constexpr uint16_t kCommand = os::modifier::kCommand;
constexpr uint16_t kOption = os::modifier::kOption;

// Runs steps written as text: plain characters are typed; <BS> <DEL> <L>
// <R> <U> <D> keys, with a prefix S- (shift), C- (command) or O- (option);
// <UNDO> <CUT> <COPY> <PASTE> <CLEAR> <ALL> commands.
void Steps(TextFixture& f, const std::string& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i] != '<') {
      f.Type(std::string(1, steps[i]));
      continue;
    }
    size_t close = steps.find('>', i);
    std::string name = steps.substr(i + 1, close - i - 1);
    i = close;
    uint16_t modifiers = 0;
    while (name.size() > 2 && name[1] == '-') {
      modifiers |= name[0] == 'S' ? kShift : name[0] == 'C' ? kCommand : kOption;
      name = name.substr(2);
    }
    static const std::map<std::string, uint8_t> keys{{"BS", 8},  {"DEL", 127}, {"L", 28},   {"R", 29},
                                                     {"U", 30},  {"D", 31},    {"HOME", 1}, {"END", 4},
                                                     {"RET", 13}, {"TAB", 9}};
    static const std::map<std::string, CommandT> commands{{"UNDO", 11}, {"CUT", 12},   {"COPY", 13},
                                                          {"PASTE", 14}, {"CLEAR", 15}, {"ALL", 16}};
    if (auto k = keys.find(name); k != keys.end()) {
      f.Key(k->second, modifiers);
    } else {
      ASSERT_TRUE(commands.count(name)) << name;
      f.edit->ObeyCommand(commands.at(name), nullptr);
    }
  }
}

// Sets the text and the selection from the form Show() writes.
void Start(TextFixture& f, const std::string& shown) {
  std::string text;
  int32_t start = -1, end = -1;
  for (char c : shown) {
    if (c == '|') {
      start = end = int32_t(text.size());
    } else if (c == '[') {
      start = int32_t(text.size());
    } else if (c == ']') {
      end = int32_t(text.size());
    } else {
      text += c;
    }
  }
  f.Set(text);
  f.edit->SetSelection(start, end);
  if (start == end) f.edit->SetCaret(start, true);
}

struct EditCase {
  const char* name;
  const char* start;
  const char* steps;
  const char* expected;
};

class EditingSteps : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditingSteps, LeaveTheTextAndSelection) {
  const EditCase& c = GetParam();
  TextFixture f(600);
  Start(f, c.start);
  Steps(f, c.steps);
  EXPECT_EQ(f.Show(), c.expected) << c.name;
}

const EditCase kEditCases[] = {
    {"typing", "|", "abc", "abc|"},
    {"typing replaces the selection", "x[yz]w", "q", "xq|w"},
    {"backspace", "abc|", "<BS>", "ab|"},
    {"backspace at the start deletes nothing", "|abc", "<BS>", "|abc"},
    {"delete forward", "a|bc", "<DEL>", "a|c"},
    {"delete at the end deletes nothing", "abc|", "<DEL>", "abc|"},
    {"backspace deletes a selection", "a[bc]d", "<BS>", "a|d"},
    {"return types a line end", "ab|cd", "<RET>", "ab\n|cd"},
    {"command return types a line end too", "ab|", "<C-RET>", "ab\n|"},
    {"tab is typed", "a|b", "<TAB>", "a\t|b"},
    {"arrows", "ab|cd", "<L><L><L><R>", "a|bcd"},
    {"left collapses a selection to its anchor", "a|bc", "<S-R><S-R><L>", "a|bc"},
    {"shift extends and stops at the anchor", "abcde|fgh", "<S-R><S-L><S-L>", "abcd[e]fgh"},
    {"shift right then left comes back to nothing", "abcde|fgh", "<S-R><S-L>", "abcde|fgh"},
    {"command left and right: the line's ends", "ab\ncd|ef\ngh", "<C-L>", "ab\n|cdef\ngh"},
    {"command right stops before the CR", "ab\n|cdef\ngh", "<C-R>", "ab\ncdef|\ngh"},
    {"command right on the last line: the end", "ab\n|cd", "<C-R>", "ab\ncd|"},
    {"command up and down", "ab\ncd|", "<C-U>", "|ab\ncd"},
    {"shift command down selects to the end", "ab|\ncd", "<S-C-D>", "ab[\ncd]"},
    {"option right jumps to the end of the word", "|one two", "<O-R>", "one| two"},
    {"option right at a word's end: the next word", "one| two", "<O-R>", "one two|"},
    {"option right passes punctuation", "ab|, cd", "<O-R>", "ab,| cd"},
    {"option left to the word's start", "one tw|o", "<O-L>", "one |two"},
    {"option left over blanks to the word before", "one |two", "<O-L>", "|one two"},
    {"option up: paragraph start, then the previous", "ab\ncd|ef", "<O-U>", "ab\n|cdef"},
    {"option up twice", "ab\ncd|ef", "<O-U><O-U>", "|ab\ncdef"},
    {"option down: the paragraph's end", "a|b\ncd", "<O-D>", "ab|\ncd"},
    {"option down twice: the next paragraph's end", "a|b\ncd", "<O-D><O-D>", "ab\ncd|"},
    {"down keeps the column through a short line", "abcdef|\nab\nabcdefgh", "<D><D>", "abcdef\nab\nabcdef|gh"},
    {"up to the first line", "ab\ncd|", "<U>", "ab|\ncd"},
    {"up from the first line: the start", "ab|", "<U>", "|ab"},
    {"down from the last line: the end", "a|b", "<D>", "ab|"},
    {"tab columns count for up and down", "\tx|\nabcdefgh", "<D>", "\tx\nabcde|fgh"},
    {"undo typing", "|", "abc<UNDO>", "|"},
    {"undo after backspaces removes what remains", "|", "abc<BS><BS><UNDO>", "|"},
    {"undo of typing over a selection restores it", "a[xyz]b", "q<UNDO>", "a[xyz]b"},
    {"undo twice does nothing more", "|", "ab<UNDO><UNDO>", "|"},
    {"undo of backspaces before the record", "abc|", "<BS><BS><UNDO>", "a[bc]"},
    {"undo of forward deletes", "a|bcd", "<DEL><DEL><UNDO>", "a[bc]d"},
    {"undo of backspace then typing", "abc|", "<BS>xy<UNDO>", "ab[c]"},
    {"typing after a move starts a new record", "|", "ab<L>x<UNDO>", "a|b"},
    {"cut and undo", "a[bc]d", "<CUT><UNDO>", "a[bc]d"},
    {"clear", "a[bc]d", "<CLEAR>", "a|d"},
    {"select all", "ab|c", "<ALL>", "[abc]"},
    {"cut and paste", "a[bc]d", "<CUT><R><PASTE>", "adbc|"},
    {"copy and paste over a selection", "[ab]cd", "<COPY><R><R><R><S-R><S-R><PASTE>", "abab|"},
    {"undo of a paste", "[ab]cd", "<COPY><R><PASTE><UNDO>", "|abcd"},
};

INSTANTIATE_TEST_SUITE_P(Text, EditingSteps, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                           std::string n = info.param.name;
                           for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

TEST(TextEditing, InsertingLineEndsMakesCrAndParagraphs) {
  TextFixture f;
  f.edit->InsertText(reinterpret_cast<const uint8_t*>("a\r\nb\nc\rd"), 8, -1);
  EXPECT_EQ(f.Show(), "a\nb\nc\nd|");
  EXPECT_EQ(f.edit->GetParagraphCount(), 4);
}

TEST(TextEditing, OnlyEditsMarkTheTextModified) {
  TextFixture f;
  f.Set("abc");
  f.edit->SetModifiedFlag(false);
  f.edit->SetSelection(1, 2);
  f.Key(text_key::kLeft);
  EXPECT_FALSE(f.edit->IsModified());
  f.Type("x");
  EXPECT_TRUE(f.edit->IsModified());
}

TEST(TextEditing, AMaxLengthRefusalChangesNothing) {
  TextFixture f;
  f.Set("abcd");
  f.edit->SetMaxLengthValue(5);
  f.edit->SetSelection(1, 2);
  // "xyz" over "b" would make 6 characters: refused whole, the selection stays.
  f.edit->InsertCString("xyz", -1);
  EXPECT_EQ(f.Show(), "a[b]cd");
  f.edit->InsertCString("xy", -1);
  EXPECT_EQ(f.Show(), "axy|cd");
}

TEST(TextEditing, AnInsertionThatCannotGetMemoryChangesNothing) {
  TextFixture f;
  f.Set("one\ntwo");
  f.edit->SetSelection(1, 5);
  uint64_t beeps = os::BeepCount();
  MTextEdit::FailGrowthForTesting(0);
  f.edit->InsertCString("x\ny", -1);
  MTextEdit::FailGrowthForTesting(-1);
  EXPECT_EQ(os::BeepCount(), beeps + 1);
  EXPECT_EQ(f.Show(), "o[ne\nt]wo");
  EXPECT_EQ(f.edit->GetParagraphCount(), 2);
}

TEST(TextEditing, DeletingACrMergesParagraphsUnderTheRightFormat) {
  TextFixture f;
  f.Set("ab\ncd\nef");
  f.edit->SetParaLeftIndent(0, 1, 10);   // paragraph 0
  f.edit->SetParaLeftIndent(6, 1, 30);   // paragraph 2
  // From inside paragraph 0: the merged paragraph keeps paragraph 0's format.
  f.edit->DeleteRange(1, 5, false);
  EXPECT_EQ(f.Show(), "aef|");
  EXPECT_EQ(f.edit->GetParaLeftIndent(0), 10);
  f.Set("ab\ncd\nef");
  f.edit->SetParaLeftIndent(6, 1, 30);
  // From the start of paragraph 1: the merged one has paragraph 2's format.
  f.edit->DeleteRange(3, 3, false);
  EXPECT_EQ(f.edit->TextRange(0, 99), HostText("ab\nef"));
  EXPECT_EQ(f.edit->GetParaLeftIndent(3), 30);
}

TEST(TextEditing, SplittingAParagraphGivesEveryPieceItsFormat) {
  TextFixture f;
  f.Set("abcd");
  f.edit->SetParaNumbering(0, 1, 1);
  f.edit->SetCaret(2, false);
  f.edit->InsertCString("\r\r", -1);
  for (int32_t offset : {0, 3, 4}) EXPECT_EQ(f.edit->GetParaNumbering(offset), 1) << offset;
}

TEST(TextEditing, DeletingARangeMovesTheCaretOnce) {
  TextFixture f;
  f.Set("abcdefgh");
  f.edit->SetCaret(6, false);
  f.edit->DeleteRange(1, 2, false);
  EXPECT_EQ(f.Show(), "adef|gh");
  f.edit->SetCaret(3, false);
  f.edit->DeleteRange(2, 3, false);
  EXPECT_EQ(f.Show(), "ad|h");
}

TEST(TextEditing, WordBounds) {
  TextFixture f;
  f.Set("foo_bar $x, 12");
  struct Case {
    int32_t offset, start, end;
  } cases[] = {{0, 0, 7}, {5, 0, 7}, {7, 7, 7}, {8, 8, 10}, {10, 10, 10}, {14, 14, 14}, {12, 12, 14}};
  for (const Case& c : cases) {
    int32_t s, e;
    f.edit->FindWordBounds(c.offset, s, e);
    EXPECT_EQ(s, c.start) << c.offset;
    EXPECT_EQ(e, c.end) << c.offset;
  }
}

// ----- measuring and the lines

TEST(TextMeasuring, TabsCountInColumns) {
  TextFixture f;
  f.Set("a\tb\t\tc");
  // 6 pixels a column, stops every 4 columns.
  EXPECT_EQ(f.edit->MeasureRun(0, 3, 0), 5 * 6);  // a, tab to 4, b
  EXPECT_EQ(f.edit->MeasureRun(1, 1, 3), 1 * 6);  // a tab at column 3 goes to 4
  EXPECT_EQ(f.edit->MeasureRun(1, 1, 4), 4 * 6);  // at 4 to 8
  f.edit->SetTabWidth(0);                          // stops every column
  EXPECT_EQ(f.edit->GetTabWidth(), 1);
  EXPECT_EQ(f.edit->MeasureRun(0, 6, 0), 6 * 6);
}

TEST(TextMeasuring, OffsetsUnderPoints) {
  TextFixture f(120);
  f.Set("abc\ndefgh\nij");
  struct Case {
    int32_t h, v, offset;
  } cases[] = {
      {0, 0, 0},     {5, 1, 0},    {6, 1, 1},   {100, 1, 3},  // right of a line with a CR: the CR
      {0, 16, 4},    {13, 16, 6},  {0, 31, 10}, {100, 31, 12},
      {0, 60, 12},   {0, -5, 0},                               // below the text, above it
  };
  for (const Case& c : cases) {
    int32_t offset;
    f.edit->OffsetFromPoint(c.h, c.v, offset);
    EXPECT_EQ(offset, c.offset) << c.h << "," << c.v;
  }
}

TEST(TextMeasuring, LinesAndTheVirtualLineAfterAFinalCr) {
  TextFixture f;
  f.Set("ab");
  EXPECT_EQ(f.edit->LineOfOffset(2), 0);
  f.Set("ab\n");
  EXPECT_EQ(f.edit->LineOfOffset(3), 1);
  EXPECT_EQ(f.edit->GetLineCount(), 1);
  gfx::Rect r;
  f.edit->GetOffsetRect(3, r);
  EXPECT_EQ(r.top, 15);  // one line below the text
  f.Set("");
  EXPECT_EQ(f.edit->LineOfOffset(0), 0);
  EXPECT_EQ(f.edit->GetLineCount(), 0);
  f.Set("ab\nc");
  EXPECT_EQ(f.edit->GetLineLength(0), 2);
  char buffer[2];
  EXPECT_EQ(f.edit->CopyText(buffer, 1), 0);
  EXPECT_EQ(buffer[0], 0);
}

struct WrapCase {
  const char* name;
  const char* text;
  int32_t width;  // 6 pixels a character
  std::vector<int32_t> starts;
};

class WrappedLines : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrappedLines, BreakAtWords) {
  const WrapCase& c = GetParam();
  TextFixture f(c.width, 150, true);
  f.Set(c.text);
  EXPECT_EQ(f.LineStarts(), c.starts) << c.name;
}

const WrapCase kWrapCases[] = {
    {"a word goes down with the blank after it", "aaa bbb ccc", 42, {0, 4, 11}},
    {"a word longer than the line is cut", "abcdefghij", 36, {0, 6, 10}},
    {"line ends break too", "ab\ncd", 60, {0, 3, 5}},
    {"a word goes down with its period", "aa bbbb. c", 48, {0, 3, 10}},
    {"not when the word began the line", "aaaaaaaa. b", 48, {0, 8, 11}},
};

INSTANTIATE_TEST_SUITE_P(Text, WrappedLines, ::testing::ValuesIn(kWrapCases),
                         [](const ::testing::TestParamInfo<WrapCase>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

TEST(TextLayout, ContinuationLinesAreIndented) {
  TextFixture f(60, 150, true);
  f.edit->SetWrapIndent(2);
  f.Set("aaaa bbbb cc");
  ASSERT_GE(f.edit->GetLineCount(), 2);
  gfx::Rect first, second;
  f.edit->GetOffsetRect(0, first);
  f.edit->GetOffsetRect(f.edit->GetLineStart(1), second);
  EXPECT_EQ(second.left - first.left, 2 * 6);
}

TEST(TextLayout, JustifiedLinesAndTheirOffsets) {
  TextFixture f(120);
  f.Set("abcd\nab");
  f.edit->SetParaJustification(0, 1, 1);  // centred: (120 - 24) / 2
  EXPECT_EQ(f.edit->GetLineOffset(0), 48);
  f.edit->SetParaJustification(0, 1, -1);  // flush right
  EXPECT_EQ(f.edit->GetLineOffset(0), 96);
  f.Set("abcdefghijklmnopqrstuvwxyz");
  f.edit->SetParaJustification(0, 1, 1);  // wider than its room: negative
  EXPECT_LT(f.edit->GetLineOffset(0), 0);
}

// The layout after any edit is the one a layout from scratch makes.
struct LayoutMix {
  bool wrap;
  bool proportional;   // font 99: some characters half as wide
  int32_t wrapIndent;
  bool justify;        // paragraphs made flush right and centred now and then
};

void CheckIncrementalLayout(const LayoutMix& mix, uint32_t seed) {
  std::mt19937 random(seed);
  TextFixture f(90, 150, mix.wrap);
  if (mix.proportional) {
    TextTraitsRecord traits;
    traits.size = 12;
    traits.fontNumber = 99;
    f.edit->SetDefaultTraits(traits);
  }
  f.edit->SetWrapIndent(mix.wrapIndent);
  const char* pieces[] = {"a", "bb ", "word ", ". ", "\r", "\t", "long_word_here ", "il.", " ", ", y"};
  for (int step = 0; step < 300; ++step) {
    int32_t length = f.edit->GetTextLength();
    int32_t at = int32_t(random() % (length + 1));
    uint32_t what = random() % 8;
    std::string op;
    std::vector<int32_t> before = f.LineStarts();
    if (what < 3 && length > 0) {
      int32_t from = std::min(at, length - 1);
      int32_t n = 1 + int32_t(random() % std::min(length - from, 12));
      f.edit->DeleteRange(from, n, false);
      op = "delete " + std::to_string(from) + " " + std::to_string(n);
    } else if (what == 3 && mix.justify) {
      f.edit->SetParaJustification(at, 1, int16_t(random() % 2 ? -1 : 1));
      op = "justify";
    } else {
      f.edit->SetCaret(at, false);
      const char* piece = pieces[random() % 10];
      f.edit->InsertCString(piece, -1);
      op = "insert " + std::to_string(at) + " '" + piece + "'";
    }
    std::string was;
    for (int32_t v : before) was += std::to_string(v) + ",";
    std::vector<int32_t> incremental = f.LineStarts();
    std::vector<int32_t> offsets;
    for (int32_t i = 0; i < f.edit->GetLineCount(); ++i) offsets.push_back(f.edit->GetLineOffset(i));
    f.edit->RecalcLines(false, 0);
    std::string text = f.edit->TextRange(0, f.edit->GetTextLength());
    for (char& c : text) c = c == '\r' ? '/' : c == '\t' ? '>' : c;
    ASSERT_EQ(incremental, f.LineStarts()) << "seed " << seed << " step " << step << " text \"" << text << "\" mix " << mix.wrap << mix.proportional << mix.wrapIndent << mix.justify << " " << op << " was " << was;
    std::vector<int32_t> offsetsAgain;
    for (int32_t i = 0; i < f.edit->GetLineCount(); ++i) offsetsAgain.push_back(f.edit->GetLineOffset(i));
    ASSERT_EQ(offsets, offsetsAgain) << "seed " << seed << " step " << step;
  }
}

TEST(TextLayout, IncrementalLayoutIsTheWholeLayout) {
  const LayoutMix mixes[] = {{false, false, 0, false}, {true, false, 0, false}, {true, true, 2, false},
                             {true, false, 4, true},   {false, true, 0, true}};
  for (const LayoutMix& mix : mixes) {
    for (uint32_t seed = 1; seed <= 6; ++seed) CheckIncrementalLayout(mix, seed);
  }
}

TEST(TextLayout, ImageFollowsTheWidestLine) {
  TextFixture f(60);
  f.Set("ab\nabcdefghijklmnop\nc");
  EXPECT_EQ(f.edit->GetImageWidth(), 16 * 6);
  f.edit->DeleteRange(5, 10, false);
  EXPECT_EQ(f.edit->GetImageWidth(), 6 * 6);
}

// ----- styles

TEST(TextStyles, EqualRecordsAreShared) {
  TextFixture f;
  f.Set("one two three");
  int32_t records = f.edit->GetStyleCount();
  f.edit->SetRangeColor(4, 3, 0x0000FF);
  f.edit->SetRangeColor(4, 3, 0x0000FF);
  EXPECT_EQ(f.edit->GetStyleCount(), records + 1);
  int32_t red = f.edit->GetCharStyle(4);
  f.edit->SetRangeColor(4, 3, 0);
  EXPECT_EQ(f.edit->GetCharStyle(4), 0);
  f.edit->SetRangeColor(8, 5, 0x0000FF);
  EXPECT_EQ(f.edit->GetCharStyle(8), red);
}

TEST(TextStyles, TheTableGrowsByFifty) {
  TextFixture f;
  f.Set(std::string(60, 'x'));
  for (int i = 0; i < 50; ++i) f.edit->SetRangeColor(i, 1, i + 1);
  EXPECT_EQ(f.edit->GetStyleCount(), 51);
  EXPECT_EQ(f.edit->GetStyleCapacity(), 100);
}

TEST(TextStyles, AnEmptyRangeChangesOnlyTheTypingStyle) {
  TextFixture f;
  f.Set("abc");
  f.edit->SetCaret(1, false);
  f.edit->SetRangeSize(1, 0, 24);
  EXPECT_EQ(f.edit->GetSizeAt(0), 12);
  f.Type("x");
  EXPECT_EQ(f.edit->GetSizeAt(1), 24);
  EXPECT_EQ(f.edit->GetFaceAt(-1), 0);
  // A line holding the 24-point character is as high as it.
  EXPECT_EQ(f.edit->GetLineHeight(0), 24 + 6);
}

TEST(TextStyles, WholeTextFontDecidesThePitch) {
  TextFixture f;
  f.Set("abc");
  f.edit->SetRangeFont(0, 3, 99);
  EXPECT_FALSE(f.edit->IsFixedPitch());
  EXPECT_TRUE(f.edit->IsSingleStyle());
  f.edit->SetRangeFont(0, 3, 0);
  EXPECT_TRUE(f.edit->IsFixedPitch());
  f.edit->SetRangeFont(0, -1, 0);  // -1 is not the whole text here
  EXPECT_FALSE(f.edit->IsFixedPitch());
  EXPECT_FALSE(f.edit->IsSingleStyle());
}

TEST(TextStyles, TheTypingStyleFollowsACaretAfterTheRange) {
  TextFixture f;
  f.Set("abcdef");
  f.edit->SetCaret(3, false);
  f.edit->SetRangeFace(1, 2, 1);
  EXPECT_EQ(f.edit->GetFaceAt(-1), 1);
}

StyleScrapElement Element(int32_t start, int16_t size, gfx::RGBColor color = {}) {
  StyleScrapElement e;
  e.start = start;
  e.size = size;
  e.color = color;
  return e;
}

TEST(TextStyleScrap, AppliesRunsFromTheStart) {
  TextFixture f;
  f.Set(std::string(20, 'x'));
  std::vector<StyleScrapElement> runs{Element(0, 12), Element(2, 20), Element(5, 12, {0xFFFF, 0, 0})};
  EXPECT_TRUE(f.edit->ApplyStyleScrap(EncodeStyleScrap(runs), 10, 8));
  std::string sizes;
  for (int32_t i = 9; i < 19; ++i) sizes += f.edit->GetSizeAt(i) == 20 ? 'L' : f.edit->GetColorAt(i) ? 'r' : '.';
  EXPECT_EQ(sizes, "...LLLrrr.");
}

TEST(TextStyleScrap, DamagedScrapsAreRefusedOrTamed) {
  TextFixture f;
  f.Set("abcdefgh");
  std::vector<uint8_t> scrap = EncodeStyleScrap(std::vector<StyleScrapElement>{Element(0, 20)});
  // A count that needs more bytes than there are: refused, nothing changes.
  std::vector<uint8_t> shortened(scrap.begin(), scrap.end() - 1);
  EXPECT_FALSE(f.edit->ApplyStyleScrap(shortened, 0, 8));
  EXPECT_EQ(f.edit->GetSizeAt(0), 12);
  // Runs beyond the text, starts going backwards, a range past the end.
  std::vector<StyleScrapElement> wild{Element(-5, 20), Element(3, 14), Element(1, 30), Element(1000, 40)};
  EXPECT_TRUE(f.edit->ApplyStyleScrap(EncodeStyleScrap(wild), 4, 1000));
  std::string sizes;
  for (int32_t i = 0; i < 8; ++i) sizes += char('0' + f.edit->GetSizeAt(i) / 2 % 10);
  EXPECT_EQ(sizes, "66660007");  // 12 12 12 12 20 20 20 14
}

TEST(TextStyleScrap, MakesOneElementPerRun) {
  TextFixture f;
  f.Set("aaabbbccc");
  f.edit->SetRangeColor(3, 3, 0xFF);
  std::vector<StyleScrapElement> runs;
  ASSERT_TRUE(DecodeStyleScrap(f.edit->MakeStyleScrap(2, 5), runs));
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].start, 0);
  EXPECT_EQ(runs[1].start, 1);
  EXPECT_EQ(runs[1].color, (gfx::RGBColor{0xFFFF, 0, 0}));
  EXPECT_EQ(runs[2].start, 4);
  EXPECT_EQ(runs[0].lineHeight, 15);
  EXPECT_TRUE(f.edit->MakeStyleScrap(9, 3).empty());
}

TEST(TextUndo, BackspacesOverTwoStylesKeepTheirRunsInOrder) {
  TextFixture f;
  f.edit->SetPasteStyles(true);
  f.Set("aabbcc");
  f.edit->SetRangeColor(2, 2, 0xFF);
  f.edit->SetCaret(5, false);
  Steps(f, "<BS><BS><BS>");
  EXPECT_EQ(f.edit->GetUndoText(), "bbc");
  Steps(f, "<UNDO>");
  EXPECT_EQ(f.Show(), "aa[bbc]c");
  EXPECT_EQ(f.edit->GetColorAt(2), 0xFF);
  EXPECT_EQ(f.edit->GetColorAt(4), 0);
}

TEST(TextUndo, BackspacesFirstEatTheTypedRun) {
  TextFixture f;
  Steps(f, "abcde<BS><BS><BS>");
  EXPECT_EQ(f.edit->GetUndoInsertedLength(), 2);
  EXPECT_EQ(f.edit->GetUndoDeletedLength(), 0);
}

}  // namespace
}  // namespace zelk::testing

namespace zelk::testing {
namespace {

// A long text cut back to its end (as the session trims its oldest part)
// gives back what the text, its styles and its line tables held: the
// engine's storage follows the text that stays, and the text and its lines
// read as before.
TEST(TextStorage, ALargeDeletionGivesBackItsRoom) {
  TextFixture f(400, 150);
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += "line " + std::to_string(i) + " of the session text\n";
  f.edit->SetText(HostText(lines).c_str());
  // Two colours, so that the styles are kept character by character.
  f.edit->SetRangeColor(0, 10, 0x0000FF);
  const int64_t full = f.edit->StorageBytes();
  ASSERT_GT(full, 1000000);
  const int32_t keep = f.edit->GetLineStart(f.edit->GetLineCount() - 100);
  f.edit->DeleteRange(0, keep, false);
  EXPECT_LT(f.edit->StorageBytes(), full / 20);
  EXPECT_EQ(f.edit->GetLineCount(), 100);
  EXPECT_EQ(f.edit->TextRange(0, 10), "line 19900");
  EXPECT_EQ(f.edit->TextRange(f.edit->GetLineStart(99), 10), "line 19999");
  // The text goes on growing as before.
  f.edit->SetSelection(f.edit->GetTextLength(), f.edit->GetTextLength());
  f.Type("more");
  EXPECT_EQ(f.edit->TextRange(f.edit->GetTextLength() - 4, 4), "more");
}

}  // namespace
}  // namespace zelk::testing
