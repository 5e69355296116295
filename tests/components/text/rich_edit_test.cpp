// The rich-text and APL text controls without a display: properties and
// events, protection, the border, printing's pages and failures, the line
// operations and APL words, the session keys, the clipboard's flavours and
// styled text files with their side-cars.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "components/base/message_box_hook.h"
#include "components/base/style_scrap.h"
#include "components/base/text_clipboard.h"
#include "components/text/apl_name_delimiters.h"
#include "components/text/apl_rich_edit.h"
#include "components/text_test_support.h"
#include "host/files/whole_files.h"
#include "platform/os/clipboard.h"
#include "platform/os/desktop.h"
#include "support/temporary_folder.h"

namespace zelk::testing {
namespace {

// A control of each kind on the fake measurer inside a shown root.
template <typename Control>
struct ControlFixture {
  ControlFixture() {
    MTextEdit::SetDefaultMeasurer(&SharedFakeMeasurer());
    control = new Control(nullptr);
    MTextEdit::SetDefaultMeasurer(nullptr);
    control->PutInside(&root);
    TextTraitsRecord traits;
    traits.size = 12;
    control->SetDefaultTraits(traits);
    control->ResizeFrameBy(300 - control->GetFrameWidth(), 200 - control->GetFrameHeight(), false);
    LCommander::SwitchTarget(control);
    SetMessageBoxHook([this](const std::string& text, const std::string& caption, int32_t flags) {
      messages.push_back(caption + ": " + text);
      return 1;
    });
  }
  ~ControlFixture() {
    SetMessageBoxHook(nullptr);
    LCommander::SwitchTarget(nullptr);
    delete control;
  }
  bool Key(uint8_t c, uint16_t modifiers = 0) {
    os::Event e;
    e.kind = os::EventKind::KeyDown;
    e.char_code = c;
    e.modifiers = modifiers;
    return control->HandleKeyPress(e);
  }
  void Set(const std::string& text) { control->MTextEdit::SetText(HostText(text).c_str()); }
  std::string Text() const {
    std::string t = control->TextRange(0, control->GetTextLength());
    for (char& c : t) c = c == '\r' ? '\n' : c;
    return t;
  }
  ShownRoot root;
  Control* control;
  std::vector<std::string> messages;
};

class Listener : public TObject {
 public:
  void Changed(TObject*) { ++changes; }
  void Selected(TObject*) { ++selections; }
  void Protect(TObject*, int32_t start, int32_t end, bool& allow) {
    asked.push_back({start, end});
    allow = allowProtected;
  }
  int changes = 0, selections = 0;
  bool allowProtected = false;
  std::vector<std::pair<int32_t, int32_t>> asked;
};

// ----- TRichEdit

TEST(RichEdit, SelectionPropertiesTakeNegativeValues) {
  ControlFixture<TRichEdit> f;
  f.Set("hello world");
  f.control->SelStart.Set(-1);
  EXPECT_EQ(f.control->GetSelStart(), 11);
  f.control->SelStart.Set(6);
  EXPECT_EQ(f.control->SelLength.Set(-1), 5);
  EXPECT_EQ(f.control->SelText.Get().ToStdString(), "world");
  f.control->SelText.Set(AnsiString("there"));
  EXPECT_EQ(f.Text(), "hello there");
}

TEST(RichEdit, ASelectionChangeIsNoModification) {
  ControlFixture<TRichEdit> f;
  Listener listener;
  f.control->OnSelectionChange.Set(&listener, &Listener::Selected);
  f.control->OnChange.Set(&listener, &Listener::Changed);
  f.Set("abc");
  f.control->Modified.Set(false);
  listener.changes = 0;
  f.control->SetSelection(1, 2);
  f.Key(text_key::kRight);
  EXPECT_FALSE(f.control->Modified.Get());
  EXPECT_GE(listener.selections, 2);
  EXPECT_EQ(listener.changes, 0);
  f.Key('x');
  EXPECT_TRUE(f.control->Modified.Get());
  EXPECT_EQ(listener.changes, 1);
}

TEST(RichEdit, AProtectedControlAsksBeforeEveryEdit) {
  ControlFixture<TRichEdit> f;
  f.Set("abcdef");
  f.control->SetProtected(true);
  f.control->SetSelection(1, 3);
  // No handler: every edit is refused without a word.
  f.Key('x');
  f.Key(text_key::kBackspace);
  f.control->ObeyCommand(text_command::kCut, nullptr);
  EXPECT_EQ(f.Text(), "abcdef");
  EXPECT_FALSE(f.control->CanUndo());
  Listener listener;
  f.control->OnProtectChange.Set(&listener, &Listener::Protect);
  f.Key(text_key::kDelete);
  EXPECT_EQ(f.Text(), "abcdef");
  ASSERT_EQ(listener.asked.size(), 1u);
  EXPECT_EQ(listener.asked[0], (std::pair<int32_t, int32_t>{1, 3}));
  listener.allowProtected = true;
  f.Key(text_key::kDelete);
  EXPECT_EQ(f.Text(), "adef");
}

TEST(RichEdit, BorderStyleMovesTheBarsOnce) {
  ControlFixture<TRichEdit> f;  // made with a border
  os::Rect before = f.control->GetVerticalBar()->CalcPortFrameRect();
  EXPECT_EQ(f.control->SetBorderStyle(5), 1);
  EXPECT_EQ(f.control->GetVerticalBar()->CalcPortFrameRect(), before);
  f.control->SetBorderStyle(0);
  os::Rect after = f.control->GetVerticalBar()->CalcPortFrameRect();
  EXPECT_EQ(after.left, before.left + 1);
  EXPECT_EQ(after.Height(), before.Height() + 2);
}

TEST(RichEdit, PagesOfTheText) {
  ControlFixture<TRichEdit> f;
  int32_t across, down;
  f.control->CountPages(300, 100, across, down);
  EXPECT_EQ(down, 1);  // an empty text prints page 1 only
  f.Set("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
  f.control->CountPages(300, 500, across, down);
  EXPECT_EQ(down, 1);
  // Lines of 15 below a top margin of 2: five lines fit a page of 80.
  f.control->CountPages(300, 80, across, down);
  EXPECT_EQ(down, 2);
  EXPECT_TRUE(f.control->ScrollToPage(1, 2, 300, 80));
  EXPECT_EQ(f.control->GetScrollPosition().v, 5 * 15);
  EXPECT_FALSE(f.control->ScrollToPage(1, 3, 300, 80));
}

// A failed print says why, in the printing layer's words.
TEST(RichEdit, APrintFailureIsShownWithItsReasonAndTheControlPutBack) {
  ControlFixture<TRichEdit> f;
  f.Set("some text");
  f.control->SetSelection(2, 4);
  // No printing layer (another test's interface objects may have given one).
  SetRichEditPrintJob(nullptr);
  f.control->Print();
  EXPECT_EQ(f.messages, std::vector<std::string>{"ZELK Error: Error printing text: printing is not available"});
  SetRichEditPrintJob([](TRichEdit& control) { throw std::runtime_error("the printer is gone"); });
  f.control->Print();
  ASSERT_EQ(f.messages.size(), 2u);
  EXPECT_EQ(f.messages[1], "ZELK Error: Error printing text: the printer is gone");
  bool printed = false;
  SetRichEditPrintJob([&printed](TRichEdit& control) {
    printed = true;
    EXPECT_FALSE(control.GetVerticalBar()->GetOwnVisible());
  });
  f.control->Print();
  SetRichEditPrintJob(nullptr);
  EXPECT_TRUE(printed);
  EXPECT_EQ(f.messages.size(), 2u);
  EXPECT_TRUE(f.control->GetVerticalBar()->GetOwnVisible());
  EXPECT_EQ(f.control->GetSelStart(), 2);
  EXPECT_EQ(f.control->GetSelLength(), 2);
}

// ----- MRichEdit

TEST(AplTextControl, LineOperations) {
  ControlFixture<MRichEdit> f;
  f.control->AppendLine("first");
  EXPECT_EQ(f.Text(), "first");  // no CR before the first line
  f.control->AppendLine("second");
  f.control->AppendLines("\r");
  EXPECT_EQ(f.Text(), "first\nsecond\n\n");
  EXPECT_EQ(f.control->GetLineCountWithLast(), 4);
  char buffer[16];
  EXPECT_EQ(f.control->GetLineText(2, buffer, sizeof buffer), 0);  // a line of only a CR
  EXPECT_EQ(f.control->GetLineText(1, buffer, 4), 3);
  EXPECT_STREQ(buffer, "sec");
  EXPECT_EQ(f.control->GetTextRange(6, 100, buffer), 8);
  EXPECT_EQ(f.control->GetTextRange(99, 10, buffer), 0);
  f.control->DeleteLine(2);
  f.control->DeleteLine(1);
  EXPECT_EQ(f.Text(), "first\n");
  f.control->InsertTextAt(0, "0");
  EXPECT_EQ(f.Text(), "0first\n");
  EXPECT_EQ(f.control->MonospaceWidth("abcd"), 4 * 6);
}

TEST(AplTextControl, AplWords) {
  ControlFixture<MRichEdit> f;
  uint8_t quad = HostCharacterOfUnicode(0x2395), delta = HostCharacterOfUnicode(0x2206);
  std::string text = std::string("x") + char(quad) + "IO" + " :If L1:" + " A" + char(delta) + "_1+2";
  f.Set(text);
  struct Case {
    int32_t offset, start, end;
  } cases[] = {
      {0, 0, 1},    // a letter before the quad ends the name
      {2, 1, 4},    // quad I O
      {4, 4, 5},    // a blank: itself
      {6, 5, 8},    // ":If" after a blank is one word
      {10, 9, 11},  // "L1": the colon after a digit is not part of it
      {11, 11, 12},
      {14, 13, 17},  // A ∆ _ 1
      {18, 18, 19},
      {19, 19, 19},  // the end
  };
  for (const Case& c : cases) {
    int32_t s, e;
    f.control->FindWordBounds(c.offset, s, e);
    EXPECT_EQ(s, c.start) << c.offset;
    EXPECT_EQ(e, c.end) << c.offset;
  }
  char word[8];
  f.control->GetWordAt(2, word, sizeof word);
  EXPECT_EQ(std::string(word), std::string(1, char(quad)) + "IO");
  // A keyword at the very start of the text is one word too.
  f.Set(":If X");
  int32_t s, e;
  f.control->FindWordBounds(1, s, e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 3);
}

class History : public TextHistoryOwner {
 public:
  void RecallHistory(bool older) override { recalls.push_back(older); }
  std::vector<bool> recalls;
};

TEST(AplTextControl, SessionKeys) {
  ControlFixture<MRichEdit> f;
  History history;
  f.control->SetHistoryOwner(&history);
  f.Set("      1+1\n2\n      3");
  f.control->SetCaret(3, false);
  f.Key(text_key::kUp, os::modifier::kCommand);
  f.Key(text_key::kDown, os::modifier::kControl);
  EXPECT_EQ(history.recalls, (std::vector<bool>{true, false}));
  // Down on any other line moves; on the last line it opens a fresh line.
  f.Key(text_key::kDown);
  EXPECT_EQ(f.control->GetCaret(), 11);
  f.Key(text_key::kDown);
  f.Key(text_key::kDown);
  EXPECT_EQ(f.Text(), "      1+1\n2\n      3\n      ");
  EXPECT_EQ(f.control->GetCaret(), f.control->GetTextLength());
  // Right at the end types a blank only while the setting is on.
  f.Key(text_key::kRight);
  EXPECT_EQ(f.control->GetTextLength(), 26);
  MRichEdit::SetExtendWithBlanks(true);
  f.Key(text_key::kRight);
  MRichEdit::SetExtendWithBlanks(false);
  EXPECT_EQ(f.control->GetTextLength(), 27);
}

TEST(AplTextControl, LineCountReachesTheMargin) {
  struct Margin : LineNumberMargin {
    LView* view = nullptr;
    int changes = 0;
    LView* MarginView() override { return view; }
    void ScrolledViewChanged() override { ++changes; }
    void SetMarginDrawing(bool on) override {}
  } margin;
  ControlFixture<MRichEdit> f;
  margin.view = &f.root;
  f.control->SetLineNumberMargin(&margin);
  f.Set("a");
  f.Key('b');
  EXPECT_EQ(margin.changes, 1);  // 0 lines, then 1; typing on the line changes nothing
  f.Key(text_key::kReturn);
  EXPECT_EQ(margin.changes, 2);
}

// ----- the clipboard

TEST(TextClipboard, CopyPutsTextUnicodeAndStyles) {
  ControlFixture<MRichEdit> from, to;
  from.control->SetCopyStyles(true);
  to.control->SetPasteStyles(true);
  uint8_t iota = HostCharacterOfUnicode(0x2373);
  from.Set(std::string("ab") + char(iota) + "cd");
  from.control->SetRangeColor(1, 2, 0x0000FF);
  from.control->SetSelection(1, 4);
  from.control->ObeyCommand(text_command::kCopy, nullptr);
  std::vector<uint32_t> flavors = os::ClipboardFlavors();
  EXPECT_EQ(std::set<uint32_t>(flavors.begin(), flavors.end()),
            (std::set<uint32_t>{os::kFlavorText, os::kFlavorUnicode, kFlavorStyles}));
  EXPECT_EQ(os::Utf8FromUtf16(*os::GetClipboardFlavor(os::kFlavorUnicode)), "b\u2373c");
  to.Set("xy");
  to.control->SetCaret(1, false);
  to.control->ObeyCommand(text_command::kPaste, nullptr);
  EXPECT_EQ(to.Text(), std::string("xb") + char(iota) + "cy");
  EXPECT_EQ(to.control->GetColorAt(1), 0x0000FF);
  EXPECT_EQ(to.control->GetColorAt(3), 0);
}

// Another program's Unicode text arrives as host characters, those the
// host set lacks (⍬) too; text that holds a character the interpreter does
// not know is refused whole, with a beep and a notice.
TEST(TextClipboard, AnotherProgramsUnicodeTextArrivesAsHostCharacters) {
  ControlFixture<MRichEdit> f;
  os::ClearClipboard();
  os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8("⍴⍳3\n⍬"));
  os::PutClipboardFlavor(os::kFlavorText, os::Latin1FromUtf8("??3\n?"));
  f.control->ObeyCommand(text_command::kPaste, nullptr);
  const uint8_t zilde = HostCharacterOfUnicode(0x236C);
  ASSERT_NE(zilde, 0);
  ASSERT_NE(zilde, '?');
  const std::string expected{char(HostCharacterOfUnicode(0x2374)), char(HostCharacterOfUnicode(0x2373)), '3', '\r',
                             char(zilde)};
  EXPECT_EQ(f.control->TextRange(0, 99), expected);

  std::vector<std::string> notices;
  SetMessageBoxHook([&](const std::string& text, const std::string& caption, int32_t) {
    notices.push_back(caption + ": " + text);
    return 1;
  });
  os::ClearClipboard();
  os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8("1+\U0001F600"));
  const uint64_t beeps = os::BeepCount();
  f.control->ObeyCommand(text_command::kPaste, nullptr);
  SetMessageBoxHook(nullptr);
  EXPECT_EQ(f.control->TextRange(0, 99), expected);
  EXPECT_EQ(os::BeepCount(), beeps + 1);
  EXPECT_EQ(notices, std::vector<std::string>{"ZELK Error: The clipboard's text holds a character ZELK does not know "
                                              "(U+1F600): nothing was pasted."});
}

TEST(TextClipboard, ADamagedStyleScrapPastesThePlainText) {
  ControlFixture<MRichEdit> f;
  f.control->SetPasteStyles(true);
  os::ClearClipboard();
  os::PutClipboardFlavor(kFlavorStyles, {5, 0, 1, 2, 3});
  PutClipboardHostText(std::vector<uint8_t>{'a', 'b'}, false);
  uint64_t beeps = os::BeepCount();
  f.control->ObeyCommand(text_command::kPaste, nullptr);
  EXPECT_EQ(f.Text(), "ab");
  EXPECT_EQ(os::BeepCount(), beeps + 1);
}

// ----- styled text files

class StyledFiles : public ::testing::Test {
 protected:
  test::TemporaryFolder folder;
  std::string Path(const std::string& name) { return folder.path() + "/" + name; }
};

TEST_F(StyledFiles, SavedWithStylesAndLoadedAgain) {
  std::string path = Path("styled.txt");
  {
    ControlFixture<MRichEdit> f;
    f.Set("plain red\nbig");
    f.control->SetRangeColor(6, 3, 0x0000FF);
    f.control->SetRangeSize(10, 3, 24);
    EXPECT_EQ(f.control->SaveStyledText(path, 2), 0);
  }
  std::vector<uint8_t> bytes;
  ASSERT_EQ(ReadWholeFile(path, 1000, &bytes), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "plain red\rbig");
  ControlFixture<MRichEdit> g;
  g.control->LoadFromFile(path);
  EXPECT_EQ(g.Text(), "plain red\nbig");
  EXPECT_EQ(g.control->GetColorAt(7), 0x0000FF);
  EXPECT_EQ(g.control->GetColorAt(2), 0);
  EXPECT_EQ(g.control->GetSizeAt(11), 24);
  EXPECT_TRUE(g.messages.empty());
}

TEST_F(StyledFiles, SavingWithoutStylesRemovesAnOldSidecar) {
  std::string path = Path("t.txt");
  ControlFixture<MRichEdit> f;
  f.Set("abc");
  f.control->SetRangeColor(0, 1, 0xFF);
  f.control->SaveStyledText(path, 2);
  EXPECT_EQ(access(StyleSidecarPath(path).c_str(), F_OK), 0);
  f.control->SaveStyledText(path, 1);
  EXPECT_NE(access(StyleSidecarPath(path).c_str(), F_OK), 0);
}

TEST_F(StyledFiles, ADamagedSidecarLoadsThePlainTextAndSaysSo) {
  std::string path = Path("d.txt");
  ASSERT_EQ(WriteWholeFileReplacing(path, {'a', '\r', '\n', 'b'}), 0);
  ASSERT_EQ(WriteWholeFileReplacing(StyleSidecarPath(path), {9, 0, 0}), 0);
  ControlFixture<MRichEdit> f;
  f.control->LoadFromFile(path);
  EXPECT_EQ(f.Text(), "a\nb");  // CR LF is one line end
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0], "ZELK Error: The text styles are damaged - the text is shown without them");
}

// With the system's reason, every road in and out.
TEST_F(StyledFiles, AFileThatCannotBeReadOrWrittenIsReportedWithTheReason) {
  ControlFixture<MRichEdit> f;
  f.control->LoadFromFile(Path("missing.txt"));
  EXPECT_EQ(f.messages, std::vector<std::string>{"ZELK Error: File I/O error loading text: No such file or directory"});
  f.control->LoadStyledText(Path("missing.txt"));
  f.control->InsertUtf8TextFile(Path("missing.txt"));
  f.Set("abc");
  EXPECT_EQ(f.control->SaveStyledText(Path("no/such/folder.txt"), 1), 1);
  f.control->SaveUtf8Text(Path("no/such/folder.txt"));
  EXPECT_EQ(f.messages, (std::vector<std::string>{
                            "ZELK Error: File I/O error loading text: No such file or directory",
                            "ZELK Error: File I/O error loading text: No such file or directory",
                            "ZELK Error: File I/O error loading text: No such file or directory",
                            "ZELK Error: File I/O error saving text: No such file or directory",
                            "ZELK Error: File I/O error saving text: No such file or directory",
                        }));
}

// The text and its side-car change together: a side-car that cannot be
// written fails the save with the cause, and the old text stays as it was.
TEST_F(StyledFiles, AnUnwritableSidecarFailsTheSaveAndKeepsTheOldText) {
  std::string path = Path("s.txt");
  ASSERT_EQ(WriteWholeFileReplacing(path, std::string_view("old text")), 0);
  ASSERT_EQ(mkdir(StyleSidecarPath(path).c_str(), 0755), 0);  // a folder where the side-car goes
  ControlFixture<MRichEdit> f;
  f.Set("abc");
  f.control->SetRangeColor(0, 1, 0xFF);
  f.control->SaveStyledText(path, 2);
  EXPECT_EQ(f.messages, std::vector<std::string>{"ZELK Error: File I/O error saving text: Is a directory"});
  std::vector<uint8_t> bytes;
  EXPECT_EQ(ReadWholeFile(path, 100, &bytes), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old text");
}

TEST_F(StyledFiles, LongPathsKeepTheirStyles) {
  std::string dir = folder.path();
  for (int i = 0; i < 4; ++i) {
    dir += "/" + std::string(80, char('a' + i));
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  }
  std::string path = dir + "/text.txt";
  ASSERT_GT(path.size(), 255u);
  ControlFixture<MRichEdit> f;
  f.Set("xyz");
  f.control->SetRangeFace(1, 1, 1);
  f.control->SaveStyledText(path, 2);
  ControlFixture<MRichEdit> g;
  g.control->LoadFromFile(path);
  EXPECT_EQ(g.control->GetFaceAt(1), 1);
  EXPECT_EQ(g.control->GetFaceAt(0), 0);
}

}  // namespace
}  // namespace zelk::testing
