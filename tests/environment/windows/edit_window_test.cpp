// The editor window in the window application, end to end: a function
// defined in the session opened with )EDIT, control structures typed and
// indented as they are typed, the function fixed back and listed in the
// session, its tokens coloured, a stop set in the margin reaching the
// interpreter, and the close prompt.
#include "environment/windows/edit_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/apl_keyboard.h"
#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "components/base/mem_ini_file.h"
#include "components/base/text_clipboard.h"
#include "components/controls/label.h"
#include "components/dialogs/file_dialog_form.h"
#include "components/dialogs/file_dialogs.h"
#include "components/dialogs/printer.h"
#include "components/window_test_support.h"
#include "environment/dialogs/find_dialog.h"
#include "environment/editor_text_support.h"
#include "environment/pdf_reading.h"
#include "environment/printing/printing.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

using editor_test::Host;
using editor_test::Utf8;

// Keeps the object-fixed messages it hears: the is-variable flag and the name.
class FixListener : public TAPLShellWindow {
 public:
  FixListener() : TAPLShellWindow(window_kind::kWatch) {}
  void HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) override {
    if (message == session_message::kObjectFixed)
      heard.push_back(std::to_string(argument1) + " " + reinterpret_cast<const char*>(argument2));
  }
  std::vector<std::string> heard;
};

class EditWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The editor and the find dialog as zelk-window installs them, over the
    // plain session window the harness types into.
    InstallEditorWindows(harness.frontEnd);
    InstallFindDialog(harness.frontEnd);
    ASSERT_TRUE(harness.Start());
    ASSERT_NE(FindDialogOf(&harness.frontEnd), nullptr);
  }

  TAPLEditWin* Editor(const std::string& name) {
    APLShell* shell = harness.frontEnd.FirstShell();
    return shell ? dynamic_cast<TAPLEditWin*>(shell->FindWindowByName(name)) : nullptr;
  }
  // Types into the editor's window through the event stream.
  void Type(TAPLEditWin* editor, const std::string& utf8) {
    os::Event event;
    event.kind = os::EventKind::TextInput;
    event.window = editor->GetSystemWindow();
    event.text = utf8;
    event.char_code = uint8_t(utf8[0]);  // as the window system gives text that begins in ASCII
    os::PostEvent(event);
    Settle();
  }
  void Return(TAPLEditWin* editor) {
    os::Event event;
    event.kind = os::EventKind::KeyDown;
    event.window = editor->GetSystemWindow();
    event.key_code = os::keycode::kReturn;
    event.char_code = os::ControlCharacterOfKey(os::keycode::kReturn);
    os::PostEvent(event);
    Settle();
  }
  void Key(TAPLEditWin* editor, uint8_t keyCode, uint16_t modifiers) {
    os::Event event;
    event.kind = os::EventKind::KeyDown;
    event.window = editor->GetSystemWindow();
    event.key_code = keyCode;
    event.modifiers = modifiers;
    os::PostEvent(event);
    Settle();
  }
  // Opens a defined function in an editor with the caret at its end.
  TAPLEditWin* OpenAtEnd(const std::string& definition, const std::string& name) {
    if (!harness.TypeLine(definition) || !harness.TypeLine(")EDIT " + name)) return nullptr;
    TAPLEditWin* editor = Editor(name);
    if (!editor) return nullptr;
    TAPLTextPane* pane = editor->TextPane();
    pane->SetSelection(pane->GetTextLength(), pane->GetTextLength());
    LCommander::SwitchTarget(pane);
    return editor;
  }
  // Opens a name as the edit dialog does, with the variable hint, and shows
  // the editor with its text pane as the target.
  TAPLEditWin* OpenShown(const std::string& name, int variableHint) {
    APLShell* shell = harness.frontEnd.FirstShell();
    return shell && OpenNameInShellEditor(*shell, name, variableHint) ? Editor(name) : nullptr;
  }
  std::string HeaderCaption(TAPLEditWin* editor) {
    return Utf8(editor->HeaderLabel()->GetCaption().ToStdString());
  }
  // Obeys an editor command that runs a file dialog, and acts in the
  // dialog once it shows.
  void WithFileDialog(TAPLEditWin* editor, CommandT command, const std::function<void(TFileDialogForm&)>& act) {
    bool acted = false;
    const uint64_t timer = os::AddTimer(100, 0, [&] {
      if (TFileDialogForm* form = RunningFileDialog()) {
        act(*form);
        acted = true;
      }
    });
    const uint64_t guard = os::AddTimer(60000, 0, [] {
      if (TFileDialogForm* form = RunningFileDialog()) form->ModalResult = -99;
    });
    editor->ObeyCommand(command, nullptr);
    os::CancelTimer(timer);
    os::CancelTimer(guard);
    EXPECT_TRUE(acted);
    Settle();
  }
  // The session window comes to the front to take typed lines again.
  bool SessionLine(const std::string& utf8) {
    harness.Session()->Select();
    Settle();
    return harness.TypeLine(utf8);
  }
  void Settle() {
    for (int i = 0; i < 5; ++i) harness.app->RunOneRound();
  }
  std::string TextOf(TAPLEditWin* editor) { return Utf8(editor->TextPane()->CopyText()); }

  testing::AppHarness harness;
};

TEST_F(EditWindowTest, EditIndentFixAndColour) {
  ASSERT_TRUE(harness.TypeLine("⎕FX 'R←F X' 'R←X'"));
  ASSERT_TRUE(harness.TypeLine(")EDIT F"));
  TAPLEditWin* editor = Editor("F");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->WindowKind(), window_kind::kFunctionEditor);
  EXPECT_EQ(Utf8(editor->HeaderLabel()->GetCaption().ToStdString()), "Fn: R←F X");
  EXPECT_EQ(TextOf(editor), "R←F X\rR←X");

  TAPLTextPane* pane = editor->TextPane();
  pane->SetSelection(pane->GetTextLength(), pane->GetTextLength());
  LCommander::SwitchTarget(pane);
  Return(editor);
  Type(editor, ":If X=3");
  Return(editor);
  Type(editor, "R←1");
  Return(editor);
  Type(editor, ":EndIf");
  Return(editor);
  EXPECT_EQ(TextOf(editor), "R←F X\rR←X\r:If X=3\r  R←1\r:EndIf\r");
  EXPECT_TRUE(editor->IsModified());

  const SettingsBlock& s = harness.frontEnd.settings.block;
  const std::string text = pane->CopyText();
  EXPECT_EQ(pane->GetColorAt(int32_t(text.find(':'))), s.syntax_flow_color);
  EXPECT_EQ(pane->GetColorAt(int32_t(text.find(Host("R←1")))), s.syntax_result_color);
  EXPECT_EQ(pane->GetColorAt(int32_t(text.find("X=3"))), s.syntax_argument_color);
  EXPECT_EQ(pane->GetColorAt(int32_t(text.find("3\r"))), s.syntax_numeric_color);
  EXPECT_TRUE(testing::WindowMatchesGolden(*editor, "editor_function_indented_coloured"));

  editor->ObeyCommand(editor_command::kSaveFix, nullptr);
  EXPECT_FALSE(editor->IsModified());
  EXPECT_TRUE(harness.boxes.empty()) << (harness.boxes.empty() ? "" : harness.boxes.front());
  ASSERT_TRUE(SessionLine("F 3"));
  EXPECT_NE(harness.SessionText().find("F 3\n1\n"), std::string::npos) << harness.SessionText();
  EXPECT_EQ(Utf8(editor->HeaderLabel()->GetCaption().ToStdString()), "Fn: R←F X");
}

TEST_F(EditWindowTest, StopsSetInTheMarginReachTheInterpreter) {
  ASSERT_TRUE(harness.TypeLine("⎕FX 'R←G X' 'R←X' 'R←R+1'"));
  ASSERT_TRUE(harness.TypeLine(")EDIT G"));
  TAPLEditWin* editor = Editor("G");
  ASSERT_NE(editor, nullptr);
  editor->ToggleStop(2);
  EXPECT_TRUE(editor->IsStopLine(2));
  ASSERT_TRUE(SessionLine("⎕STOP 'G'"));
  EXPECT_NE(harness.SessionText().find("⎕STOP 'G'\n2\n"), std::string::npos) << harness.SessionText();
  // Stops are shown when the function is opened again.
  editor->Close();
  Settle();
  ASSERT_TRUE(SessionLine(")EDIT G"));
  editor = Editor("G");
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->IsStopLine(2));
  EXPECT_FALSE(editor->IsStopLine(1));
}

// ⎕EDIT opens an editor as )EDIT does; a second request brings the same
// editor forward instead of opening another.
TEST_F(EditWindowTest, QuadEditOpensTheEditorOnce) {
  ASSERT_TRUE(harness.TypeLine("⎕EDIT 'K'"));
  TAPLEditWin* editor = Editor("K");
  ASSERT_NE(editor, nullptr) << harness.SessionText();
  EXPECT_EQ(TextOf(editor), "K\r");
  const size_t windows = harness.frontEnd.FirstShell()->Windows().size();
  ASSERT_TRUE(SessionLine(")EDIT K"));
  EXPECT_EQ(harness.frontEnd.FirstShell()->Windows().size(), windows);
  EXPECT_EQ(Editor("K"), editor);
}

TEST_F(EditWindowTest, FailedFixShowsTheLineAndClosingAsks) {
  ASSERT_TRUE(harness.TypeLine(")EDIT H"));
  TAPLEditWin* editor = Editor("H");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(TextOf(editor), "H\r");
  TAPLTextPane* pane = editor->TextPane();
  // A header the interpreter refuses: four names.
  pane->SetSelection(1, 1);
  LCommander::SwitchTarget(pane);
  Type(editor, " X Y Z");
  EXPECT_EQ(Utf8(editor->HeaderLabel()->GetCaption().ToStdString()), "Fn?? (Header invalid)");
  EXPECT_NE(editor->Fix(), 0);
  ASSERT_EQ(harness.boxes.size(), 1u);
  EXPECT_EQ(harness.boxes[0],
            "ZELK Error: Cannot fix object - invalid header: it holds 4 names where a function has at most three");
  EXPECT_TRUE(editor->HighlightShown());
  EXPECT_EQ(editor->Margin()->GetHighlightLine(), 0);
  EXPECT_TRUE(editor->IsModified());
  // Typing removes the mark.
  Type(editor, "A");
  EXPECT_FALSE(editor->HighlightShown());
  // A stop cannot be set while the header is invalid.
  editor->ToggleStop(1);
  EXPECT_FALSE(editor->IsStopLine(1));
  EXPECT_EQ(harness.boxes.back(), "ZELK Error: Can not change breakpoint - function header invalid");
  // Closing asks; Cancel keeps the window.
  harness.boxAnswer = msgbox::kAnswerCancel;
  EXPECT_FALSE(editor->CloseQuery());
  EXPECT_NE(harness.boxes.back().find(" not saved"), std::string::npos) << harness.boxes.back();
  harness.boxAnswer = msgbox::kAnswerNo;
  EXPECT_TRUE(editor->CloseQuery());
}

// While a header is typed the window keeps the object's name, whatever
// names the header passes through; a header the interpreter refuses is
// refused with its cause; the caption marks unsaved changes and the status
// strip confirms a fix, which renames the window when the header names
// another function.
TEST_F(EditWindowTest, AHeaderBeingTypedKeepsTheTitleAndARefusalSaysWhy) {
  ASSERT_TRUE(harness.TypeLine(")EDIT BAR"));
  TAPLEditWin* editor = Editor("BAR");
  ASSERT_NE(editor, nullptr);
  const std::string title = "Edit CLEAR WS:BAR";
  EXPECT_EQ(editor->GetTitle(), title);
  EXPECT_EQ(editor->GetDescriptor(), title);
  auto status = [&] { return editor->SaveStateLabel()->GetCaption().ToStdString(); };
  EXPECT_EQ(status(), "");
  TAPLTextPane* pane = editor->TextPane();
  pane->SetSelection(3, 3);
  LCommander::SwitchTarget(pane);
  for (const char* typed : {" X", " Y", " Z", " ("}) {
    Type(editor, typed);
    EXPECT_EQ(editor->GetTitle(), title) << typed;
  }
  EXPECT_EQ(TextOf(editor), "BAR X Y Z (\r");
  EXPECT_EQ(editor->GetDescriptor(), "*" + title);
  EXPECT_EQ(status(), "Not saved");

  EXPECT_NE(editor->Fix(), 0);
  ASSERT_EQ(harness.boxes.size(), 1u);
  EXPECT_EQ(harness.boxes[0],
            "ZELK Error: Cannot fix object - invalid header: \"(\" may only follow the result or the left argument");
  EXPECT_EQ(editor->GetDescriptor(), "*" + title);

  // A header naming another function: the fix renames the window.
  pane->SetSelection(0, int32_t(pane->CopyText().find('\r')));
  Type(editor, "R←FOO X");
  EXPECT_EQ(editor->GetTitle(), title);
  Return(editor);
  Type(editor, "R←X+1");
  ASSERT_EQ(editor->Fix(), 0) << harness.boxes.back();
  EXPECT_EQ(editor->GetTitle(), "Edit CLEAR WS:FOO");
  EXPECT_EQ(editor->GetDescriptor(), "Edit CLEAR WS:FOO");
  EXPECT_EQ(editor->ShownName(), "FOO");
  EXPECT_EQ(status(), "Saved FOO in the workspace");
  Type(editor, "0");
  EXPECT_EQ(status(), "Not saved");
  ASSERT_TRUE(SessionLine("FOO 2"));
  EXPECT_NE(harness.SessionText().find("FOO 2\n3\n"), std::string::npos) << harness.SessionText();
  EXPECT_EQ(harness.boxes.size(), 1u);
}

// The margin is as wide as the widest line number from the moment the
// editor shows (a long function's "[10]" whole), and a stop set or cleared
// leaves it as it is, its dot beside the numbers.
TEST_F(EditWindowTest, TheMarginFitsTheWidestNumberFromTheStart) {
  ASSERT_TRUE(harness.TypeLine("⎕FX (⊂'F'),5001⍴⊂'A←1'"));
  ASSERT_TRUE(harness.TypeLine(")EDIT F"));
  TAPLEditWin* editor = Editor("F");
  ASSERT_NE(editor, nullptr);
  Settle();
  CScrollerWithLinenums* margin = editor->Margin();
  EXPECT_EQ(margin->LineLabel(5002), "[5002]");
  EXPECT_EQ(margin->MarginRect().right, margin->MarginRightEdge());
  const int32_t edge = margin->MarginRect().right;
  editor->ToggleStop(2);
  EXPECT_TRUE(editor->IsStopLine(2));
  EXPECT_EQ(margin->MarginRect().right, edge);
  editor->ToggleStop(2);
  EXPECT_EQ(margin->MarginRect().right, edge);

  // A short function: every label and the stop dot, looked at.
  ASSERT_TRUE(SessionLine("⎕FX (⊂'G'),11⍴⊂'A←1'"));
  ASSERT_TRUE(SessionLine(")EDIT G"));
  editor = Editor("G");
  ASSERT_NE(editor, nullptr);
  editor->ToggleStop(10);
  editor->Select();
  Settle();
  EXPECT_EQ(editor->Margin()->MarginRect().right, editor->Margin()->MarginRightEdge());
  EXPECT_TRUE(testing::WindowMatchesGolden(*editor, "editor_margin_stop_beside_numbers"));
}

// However the text scrolls (the wheel, keys, Ctrl+End, the scroll bar),
// the margin's numbers follow it, and the caret leaves no marks behind:
// the window shows what drawing it anew shows.
TEST_F(EditWindowTest, TheMarginFollowsTheTextHoweverItScrolls) {
  ASSERT_TRUE(harness.TypeLine("⎕FX (⊂'L'),60⍴⊂'X←1'"));
  ASSERT_TRUE(harness.TypeLine(")EDIT L"));
  TAPLEditWin* editor = Editor("L");
  ASSERT_NE(editor, nullptr);
  TAPLTextPane* pane = editor->TextPane();
  LCommander::SwitchTarget(pane);
  harness.Settle();
  os::Window* window = editor->GetSystemWindow();
  const os::Rect text = pane->CalcPortFrameRect();
  const auto key = [&](uint8_t code, uint16_t modifiers) {
    os::InjectSystemKey(window, code, true, modifiers);
    os::InjectSystemKey(window, code, false, modifiers);
  };
  const auto shown = [&](const std::string& step) {
    harness.Settle();
    // The caret's own blinking is no mark left behind.
    pane->HideCaret();
    return testing::WindowShowsAFreshDraw(*editor, "editor_margin_" + step);
  };
  int32_t top = pane->GetScrollPosition().v;
  const auto scrolled = [&] {
    const int32_t now = pane->GetScrollPosition().v;
    const bool moved = now != top;
    top = now;
    return moved;
  };

  for (int notch = 0; notch < 6; ++notch) os::InjectSystemWheel(window, {text.left + 40, text.top + 60}, 0, -1);
  EXPECT_TRUE(shown("wheel"));
  EXPECT_TRUE(scrolled());
  key(os::keycode::kEnd, os::modifier::kCommand);
  EXPECT_TRUE(shown("control_end"));
  EXPECT_TRUE(scrolled());
  key(os::keycode::kHome, os::modifier::kCommand);
  EXPECT_TRUE(shown("control_home"));
  EXPECT_TRUE(scrolled());
  for (int press = 0; press < 30; ++press) key(os::keycode::kDownArrow, 0);
  EXPECT_TRUE(shown("down_arrow"));
  EXPECT_TRUE(scrolled());
  // The vertical bar's track below its thumb: a page down.
  const os::Point track{text.right - 7, text.bottom - 40};
  os::InjectSystemMouse(window, os::EventKind::MouseDown, track);
  os::InjectSystemMouse(window, os::EventKind::MouseUp, track);
  EXPECT_TRUE(shown("scroll_bar"));
  EXPECT_TRUE(scrolled());
}

// A function holding characters the host set lacks opens with them, takes
// more typed and pasted, and is fixed back with all of them; a character
// the interpreter does not know is refused with a beep.
TEST_F(EditWindowTest, KeepsEveryCharacterTheInterpreterKnows) {
  TAPLEditWin* editor = OpenAtEnd("⎕FX 'Z←F' 'Z←⍬,''┌─┐│└┘ÍÈ'''", "F");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(TextOf(editor), "Z←F\rZ←⍬,'┌─┐│└┘ÍÈ'");
  Type(editor, ",⍬,'├┤'");
  os::ClearClipboard();
  os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8(",'┬┴┼'"));
  editor->TextPane()->ObeyCommand(text_command::kPaste, nullptr);
  const uint64_t beeps = os::BeepCount();
  Type(editor, "ж");
  EXPECT_EQ(os::BeepCount(), beeps + 1);
  EXPECT_EQ(TextOf(editor), "Z←F\rZ←⍬,'┌─┐│└┘ÍÈ',⍬,'├┤','┬┴┼'");
  ASSERT_EQ(editor->Fix(), 0);
  ASSERT_TRUE(SessionLine("⎕UCS F"));
  EXPECT_NE(harness.SessionText().find("\n9484 9472 9488 9474 9492 9496 205 200 9500 9508 9516 9524 9532\n"),
            std::string::npos)
      << harness.SessionText();
  ASSERT_TRUE(SessionLine("⎕CR 'F'"));
  EXPECT_NE(harness.SessionText().find("\nZ←⍬,'┌─┐│└┘ÍÈ',⍬,'├┤','┬┴┼'\n"), std::string::npos)
      << harness.SessionText();
}

// A function on the state indicator cannot be fixed, and the message says so.
TEST_F(EditWindowTest, AFunctionOnTheStackIsRefusedAsSuch) {
  ASSERT_TRUE(harness.TypeLine("⎕FX 'G' '1÷0'"));
  ASSERT_TRUE(harness.TypeLine("G"));
  TAPLEditWin* editor = OpenAtEnd("⍬", "G");
  ASSERT_NE(editor, nullptr);
  Type(editor, "+1");
  EXPECT_NE(editor->Fix(), 0);
  ASSERT_EQ(harness.boxes.size(), 1u);
  EXPECT_EQ(harness.boxes[0],
            "ZELK Error: Cannot fix object - G is on the )SI stack (clear it with )SICL, or let it finish)");
  EXPECT_TRUE(editor->IsModified());
}

// A function holds its header and lines 1 to 9999: the text of that many
// is fixed, and one line more is refused as too long, not as an invalid
// line, with the line past the last number marked.
TEST_F(EditWindowTest, ALineBeyondTheLastNumberIsRefusedAsTooMany) {
  TAPLEditWin* editor = OpenAtEnd("⎕FX (⊂'F'),9998⍴⊂'A←1'", "F");
  ASSERT_NE(editor, nullptr);
  Return(editor);
  Type(editor, "A←2");
  ASSERT_EQ(editor->Fix(), 0) << harness.boxes.back();
  EXPECT_TRUE(harness.boxes.empty());
  Return(editor);
  Type(editor, "A←3");
  EXPECT_NE(editor->Fix(), 0);
  ASSERT_EQ(harness.boxes.size(), 1u);
  EXPECT_EQ(harness.boxes[0],
            "ZELK Error: Cannot fix object - too many lines: a function holds at most 10000 lines, its header "
            "included");
  EXPECT_EQ(editor->Margin()->GetHighlightLine(), 10000);
  EXPECT_TRUE(editor->IsModified());
  ASSERT_TRUE(SessionLine("⍴⎕CR 'F'"));
  EXPECT_NE(harness.SessionText().find("\n10000 3\n"), std::string::npos) << harness.SessionText();
}

// A character-matrix variable opens in a variable editor as its name line
// and its rows; the edited text is fixed back as a new matrix, and the
// session reads the new value.
TEST_F(EditWindowTest, ACharacterMatrixIsEditedAndFixedBack) {
  ASSERT_TRUE(harness.TypeLine("V←2 3⍴'abcde '"));
  ASSERT_TRUE(harness.TypeLine(")EDIT V"));
  TAPLEditWin* editor = Editor("V");
  ASSERT_NE(editor, nullptr) << harness.SessionText();
  EXPECT_TRUE(editor->IsVariable());
  EXPECT_EQ(editor->WindowKind(), window_kind::kVariableEditor);
  // Trailing blanks of a row are not shown; the name line is selected.
  EXPECT_EQ(TextOf(editor), "V\rabc\rde");
  int32_t start = -1, end = -1;
  editor->TextPane()->GetSelection(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(HeaderCaption(editor), "Variable");

  TAPLTextPane* pane = editor->TextPane();
  pane->SetSelection(pane->GetTextLength(), pane->GetTextLength());
  LCommander::SwitchTarget(pane);
  Type(editor, "f");
  Return(editor);
  Type(editor, "  ghij");
  EXPECT_EQ(TextOf(editor), "V\rabc\rdef\r  ghij");
  EXPECT_TRUE(editor->IsModified());
  auto* listener = new FixListener;
  harness.frontEnd.FirstShell()->AddWindow(listener);
  ASSERT_EQ(editor->Fix(), 0);
  EXPECT_EQ(listener->heard, std::vector<std::string>{"1 V"});
  EXPECT_FALSE(editor->IsModified());
  EXPECT_TRUE(harness.boxes.empty()) << (harness.boxes.empty() ? "" : harness.boxes.front());
  ASSERT_TRUE(SessionLine("⍴V"));
  ASSERT_TRUE(SessionLine("V"));
  EXPECT_NE(harness.SessionText().find("⍴V\n3 6\n      V\nabc\ndef\n  ghij\n"), std::string::npos)
      << harness.SessionText();

  // ⎕EDIT on the name brings the same editor forward.
  ASSERT_TRUE(SessionLine("⎕EDIT 'V'"));
  EXPECT_EQ(Editor("V"), editor);
}

// A new variable starts empty; its first line names it and the lines after
// it are its rows.  A matrix without rows opens as its name alone.
TEST_F(EditWindowTest, ANewVariableIsNamedByItsFirstLine) {
  TAPLEditWin* editor = OpenShown("W", 1);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->WindowKind(), window_kind::kVariableEditor);
  EXPECT_EQ(TextOf(editor), "");
  Type(editor, "W");
  Return(editor);
  Type(editor, "xy");
  ASSERT_EQ(editor->Fix(), 0) << (harness.boxes.empty() ? "" : harness.boxes.front());
  ASSERT_TRUE(SessionLine("(⍴W) W"));
  EXPECT_NE(harness.SessionText().find("(⍴W) W\n 1 2  xy\n"), std::string::npos) << harness.SessionText();

  ASSERT_TRUE(SessionLine("E←0 4⍴'a'"));
  ASSERT_TRUE(SessionLine(")EDIT E"));
  TAPLEditWin* empty = Editor("E");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->IsVariable());
  EXPECT_EQ(TextOf(empty), "E");
}

// Only functions, operators and character matrices open in an editor: any
// other variable is refused as one, a locked function as locked; a text
// that cannot become a variable is refused with the name line marked, and
// nothing changes.
TEST_F(EditWindowTest, VariablesTheEditorCannotTakeAreRefused) {
  ASSERT_TRUE(harness.TypeLine("N←1 2 3"));
  ASSERT_TRUE(harness.TypeLine("S←'abc'"));
  ASSERT_TRUE(harness.TypeLine("P←(1 2)'ab'"));
  ASSERT_TRUE(harness.TypeLine("∇LK"));
  ASSERT_TRUE(harness.TypeLine("'locked'"));
  ASSERT_TRUE(harness.TypeLine("⍫"));
  const std::string variable =
      " - a variable that does not hold a character matrix; the editor opens only functions, operators and "
      "character matrices";
  struct Refusal {
    const char* name;
    std::string reason;
  };
  for (const Refusal& c : {Refusal{"N", variable}, Refusal{"S", variable}, Refusal{"P", variable},
                        Refusal{"LK", " - invalid name or locked function"}}) {
    SCOPED_TRACE(c.name);
    harness.boxes.clear();
    ASSERT_TRUE(SessionLine(std::string(")EDIT ") + c.name));
    EXPECT_EQ(Editor(c.name), nullptr);
    ASSERT_EQ(harness.boxes.size(), 1u);
    EXPECT_EQ(harness.boxes[0], std::string("ZELK Error: Could not open ") + c.name + c.reason);
    EXPECT_NE(harness.SessionText().find(std::string(")EDIT ") + c.name + "\nERROR IN )EDIT: DEFN ERROR\n"),
              std::string::npos)
        << harness.SessionText();
  }

  ASSERT_TRUE(SessionLine("⎕FX 'R←F X' 'R←X'"));
  ASSERT_TRUE(SessionLine("V←1 2⍴'ab'"));
  ASSERT_TRUE(SessionLine(")EDIT V"));
  TAPLEditWin* editor = Editor("V");
  ASSERT_NE(editor, nullptr);
  struct Case {
    const char* nameLine;  // typed over the selected name line
    const char* why;
  };
  for (const Case& c : {Case{"F", "the name holds a function"}, Case{"1X", "not a name"}}) {
    SCOPED_TRACE(c.why);
    harness.boxes.clear();
    editor->TextPane()->SetSelection(0, int32_t(editor->TextPane()->CopyText().find('\r')));
    LCommander::SwitchTarget(editor->TextPane());
    Type(editor, c.nameLine);
    EXPECT_NE(editor->Fix(), 0);
    ASSERT_EQ(harness.boxes.size(), 1u);
    EXPECT_EQ(harness.boxes[0], "ZELK Error: Cannot fix object - DOMAIN ERROR at line 0");
    EXPECT_EQ(editor->Margin()->GetHighlightLine(), 0);
    EXPECT_TRUE(editor->IsModified());
  }
  // Without a name line there is nothing to name.
  harness.boxes.clear();
  editor->TextPane()->SetSelection(0, editor->TextPane()->GetTextLength());
  Type(editor, "ab");
  EXPECT_NE(editor->Fix(), 0);
  ASSERT_EQ(harness.boxes.size(), 1u);
  EXPECT_EQ(harness.boxes[0], "ZELK Error: Cannot fix object - DOMAIN ERROR at line 0");
  ASSERT_TRUE(SessionLine("(⍴V) V (F 5)"));
  EXPECT_NE(harness.SessionText().find("(⍴V) V (F 5)\n 1 2  ab  5\n"), std::string::npos)
      << harness.SessionText();
}

// An application shows no function's text: its editors hold variables.
TEST_F(EditWindowTest, AnApplicationEditsOnlyVariables) {
  ASSERT_TRUE(harness.TypeLine("⎕FX 'R←F X' 'R←X'"));
  harness.frontEnd.runtimeMode = true;
  EXPECT_EQ(OpenShown("F", 0), nullptr);
  ASSERT_EQ(harness.boxes.size(), 1u);
  EXPECT_EQ(harness.boxes[0], "ZELK Error: Could not open F - invalid name or locked function");

  TAPLEditWin* editor = OpenShown("G", 0);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->IsVariable());
  EXPECT_EQ(editor->WindowKind(), window_kind::kVariableEditor);
  Type(editor, "G");
  Return(editor);
  Type(editor, "ok");
  EXPECT_EQ(editor->Fix(), 0) << harness.boxes.back();
  harness.frontEnd.runtimeMode = false;
  ASSERT_TRUE(SessionLine("G"));
  EXPECT_NE(harness.SessionText().find("      G\nok\n"), std::string::npos) << harness.SessionText();
}

// The editor keeps the text window's undo history: the loaded text is no
// change, a run of typed characters goes back in one step, and the header
// analysis and the modified flag follow what the undo puts back.
TEST_F(EditWindowTest, UndoTakesBackEditsAndTheHeaderFollows) {
  TAPLEditWin* editor = OpenAtEnd("⎕FX 'R←F X' 'R←X'", "F");
  ASSERT_NE(editor, nullptr);
  CommandStatus status;
  editor->FindCommandStatus(editor_command::kUndo, status);
  EXPECT_FALSE(status.enabled);
  EXPECT_FALSE(editor->CanUndo());

  Type(editor, "+10");
  EXPECT_EQ(TextOf(editor), "R←F X\rR←X+10");
  // The header's argument renamed: the label shows the new header.
  TAPLTextPane* pane = editor->TextPane();
  const int32_t x = int32_t(pane->CopyText().find('X'));
  pane->SetSelection(x, x + 1);
  Type(editor, "Y");
  EXPECT_EQ(HeaderCaption(editor), "Fn: R←F Y");
  EXPECT_EQ(TextOf(editor), "R←F Y\rR←X+10");

  status = {};
  editor->FindCommandStatus(editor_command::kUndo, status);
  EXPECT_TRUE(status.enabled);
  EXPECT_TRUE(editor->ObeyCommand(editor_command::kUndo, nullptr));
  EXPECT_EQ(TextOf(editor), "R←F X\rR←X+10");
  EXPECT_EQ(HeaderCaption(editor), "Fn: R←F X");
  EXPECT_EQ(pane->GetColorAt(int32_t(pane->CopyText().find("X+"))),
            harness.frontEnd.settings.block.syntax_argument_color);
  // Between the edits and the text as opened, the window holds changes.
  EXPECT_TRUE(editor->IsModified());
  editor->ObeyCommand(editor_command::kUndo, nullptr);
  EXPECT_EQ(TextOf(editor), "R←F X\rR←X");
  EXPECT_FALSE(editor->CanUndo());
  // Undone back to the text as it was opened, the window holds nothing to
  // save: no star, no "Not saved", and closing it asks nothing.
  EXPECT_FALSE(editor->IsModified());
  EXPECT_EQ(editor->GetDescriptor().front(), 'E') << editor->GetDescriptor();
  // A character typed over by itself is no change either.
  const int32_t end = int32_t(pane->CopyText().size());
  pane->SetSelection(end - 1, end);
  Type(editor, "Y");
  EXPECT_TRUE(editor->IsModified());
  pane->SetSelection(end - 1, end);
  Type(editor, "X");
  EXPECT_EQ(TextOf(editor), "R←F X\rR←X");
  EXPECT_FALSE(editor->IsModified());
}

// A function key's text goes in at the caret whole, line ends included,
// and one undo takes it back.
TEST_F(EditWindowTest, FunctionKeyTextIsInsertedWhole) {
  TAPLEditWin* editor = OpenAtEnd("⎕FX 'R←G X' 'R←X'", "G");
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->TypeFunctionKeyText("\r" + Host(":If X>0") + "\r" + Host("R←-X")));
  EXPECT_EQ(TextOf(editor), "R←G X\rR←X\r:If X>0\rR←-X");
  EXPECT_TRUE(editor->IsModified());
  editor->UndoLastChange();
  EXPECT_EQ(TextOf(editor), "R←G X\rR←X");
}

// The editor shows the keyboard mode and types APL characters from the
// keymap on the APL keyboard.
TEST_F(EditWindowTest, TheAplKeyboardTypesIntoTheEditor) {
  harness.frontEnd.settings.block.apl_keyboard = true;
  harness.frontEnd.settings.block.unified_keyboard = false;
  TAPLEditWin* editor = OpenAtEnd("⎕FX 'R←H X' 'R←'", "H");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->KeyboardLabel()->GetCaption().ToStdString(), "KB: Std APL");
  const uint8_t iota = HostCharacterOfUnicode(0x2373);
  int iotaKey = -1;
  for (int k = 0; k < keymap::kRecords && iotaKey < 0; ++k)
    if (TranslateKey(harness.frontEnd, 0, uint8_t(k), os::modifier::kOption) == iota) iotaKey = k;
  ASSERT_GE(iotaKey, 0);
  Key(editor, uint8_t(iotaKey), os::modifier::kOption);
  Type(editor, "X");
  EXPECT_EQ(TextOf(editor), "R←H X\rR←⍳X");
}

// Control+End and Control+Home go to the ends of the definition, with
// Shift selecting from the caret; End and Home to the ends of the line (the
// APL keyboard on, as it usually is).
TEST_F(EditWindowTest, ControlEndAndHomeGoToTheEndsOfTheText) {
  harness.frontEnd.settings.block.apl_keyboard = true;
  TAPLEditWin* editor = OpenAtEnd("⎕FX 'R←H X' 'R←X' 'R←R+1'", "H");
  ASSERT_NE(editor, nullptr);
  TAPLTextPane* pane = editor->TextPane();
  const int32_t length = pane->GetTextLength();
  const auto press = [&](uint8_t code, uint16_t modifiers) {
    os::Event event;
    event.kind = os::EventKind::KeyDown;
    event.window = editor->GetSystemWindow();
    event.key_code = code;
    event.char_code = os::ControlCharacterOfKey(code);
    event.modifiers = modifiers;
    os::PostEvent(event);
    Settle();
  };
  const uint16_t control = os::modifier::kCommand, shift = os::modifier::kShift;
  const struct {
    uint8_t key;
    uint16_t modifiers;
    int32_t start, end;
  } steps[] = {
      {os::keycode::kHome, control, 0, 0},
      {os::keycode::kEnd, control, length, length},
      {os::keycode::kHome, 0, pane->StartOfLine(2), pane->StartOfLine(2)},
      {os::keycode::kEnd, control | shift, pane->StartOfLine(2), length},
      {os::keycode::kHome, control | shift, 0, pane->StartOfLine(2)},
      {os::keycode::kEnd, 0, pane->EndOfLine(0), pane->EndOfLine(0)},
  };
  for (const auto& step : steps) {
    press(step.key, step.modifiers);
    EXPECT_EQ(pane->GetSelStart(), step.start) << int(step.key) << " " << step.modifiers;
    EXPECT_EQ(pane->GetSelStart() + pane->GetSelLength(), step.end) << int(step.key) << " " << step.modifiers;
  }
  EXPECT_EQ(TextOf(editor), "R←H X\rR←X\rR←R+1");
}

// An editor's place is kept per workspace and name: closing saves it, and
// the next editor of that function opens there.
TEST_F(EditWindowTest, TheWindowOpensWhereItWasClosed) {
  ASSERT_NE(harness.frontEnd.desktopIni, nullptr);
  harness.frontEnd.settings.block.save_window_positions = true;
  TAPLEditWin* editor = OpenAtEnd("⎕FX 'R←P X' 'R←X'", "P");
  ASSERT_NE(editor, nullptr);
  editor->SetLeft(140);
  editor->SetTop(90);
  editor->SetWidth(520);
  editor->SetHeight(360);
  editor->Close();
  Settle();
  EXPECT_EQ(Editor("P"), nullptr);
  const std::string section = harness.frontEnd.FirstShell()->task->GetWorkspaceName() + ":P";
  EXPECT_EQ(harness.frontEnd.desktopIni->ReadInteger(section, "left", -1), 140);
  ASSERT_TRUE(SessionLine(")EDIT P"));
  editor = Editor("P");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetLeft(), 140);
  EXPECT_EQ(editor->GetTop(), 90);
  EXPECT_EQ(editor->GetWidth(), 520);
  EXPECT_EQ(editor->GetHeight(), 360);
}

// Insert Text File puts a UTF-8 file's lines in at the caret as an edit
// the editor analyses and can undo; Save as Text File writes the text as
// UTF-8 with LF line ends, as the system's other programs read it; a
// cancelled dialog changes nothing.
TEST_F(EditWindowTest, TextFilesAreInsertedAndSavedThroughTheFileDialogs) {
  const std::string folder = harness.home.path() + "/texts";
  std::filesystem::create_directories(folder);
  test::WriteWholeFile(folder + "/body.txt", "\xEF\xBB\xBF\n:If X≥0 ⍝ ⍬ and ⍵\r\n-X");
  TAPLEditWin* editor = OpenAtEnd("⎕FX 'R←Q X' 'R←X'", "Q");
  ASSERT_NE(editor, nullptr);
  CommandStatus status;
  editor->FindCommandStatus(editor_command::kInsertTextFile, status);
  EXPECT_TRUE(status.enabled);

  WithFileDialog(editor, editor_command::kInsertTextFile, [&](TFileDialogForm& form) {
    form.GoTo(folder);
    form.SetName("body.txt");
    form.Confirm();
  });
  EXPECT_EQ(editor->TextPane()->CopyText(),
            "R" + Host("←") + "Q X\rR" + Host("←") + "X\r:If X" + Host("≥") + "0 " + Host("⍝") + " " +
                Host("⍬") + " and " + Host("⍵") + "\r-X");
  EXPECT_TRUE(editor->IsModified());
  EXPECT_TRUE(editor->CanUndo());

  WithFileDialog(editor, editor_command::kSaveAsTextFile, [&](TFileDialogForm& form) {
    form.GoTo(folder);
    form.SetName("saved.txt");
    form.Confirm();
  });
  EXPECT_EQ(test::ReadWholeFile(folder + "/saved.txt"), "R←Q X\nR←X\n:If X≥0 ⍝ ⍬ and ⍵\n-X");
  EXPECT_TRUE(harness.boxes.empty()) << harness.boxes.front();

  const std::string before = editor->TextPane()->CopyText();
  WithFileDialog(editor, editor_command::kInsertTextFile, [](TFileDialogForm& form) { form.Cancel(); });
  EXPECT_EQ(editor->TextPane()->CopyText(), before);
}

// A text file that is not UTF-8 goes in as ZELK's own 8-bit text, byte for
// byte, and the user is told; one that holds a character ZELK does not
// know goes in not at all, and the user is told which.
TEST_F(EditWindowTest, ATextFileThatIsNoUtf8GoesInAsEightBitTextAndTheUserIsTold) {
  const std::string folder = harness.home.path() + "/texts";
  std::filesystem::create_directories(folder);
  const std::string eightBit = "A\xB1" + std::string("B\rC");  // no UTF-8: a lone 0xB1
  test::WriteWholeFile(folder + "/old.txt", eightBit);
  test::WriteWholeFile(folder + "/greek.txt", "X\n中\n");
  TAPLEditWin* editor = OpenAtEnd("⎕FX 'R←Q X' 'R←X'", "Q");
  ASSERT_NE(editor, nullptr);
  const std::string before = editor->TextPane()->CopyText();
  auto insert = [&](const char* name) {
    WithFileDialog(editor, editor_command::kInsertTextFile, [&](TFileDialogForm& form) {
      form.GoTo(folder);
      form.SetName(name);
      form.Confirm();
    });
  };

  insert("greek.txt");
  EXPECT_EQ(editor->TextPane()->CopyText(), before);
  ASSERT_EQ(harness.boxes.size(), 1u);
  EXPECT_EQ(harness.boxes.back(), "ZELK Error: The file holds a character ZELK does not know (U+4E2D): nothing was inserted.");

  insert("old.txt");
  EXPECT_EQ(editor->TextPane()->CopyText(), before + eightBit);
  ASSERT_EQ(harness.boxes.size(), 2u);
  EXPECT_EQ(harness.boxes.back(),
            "ZELK Warning: The file is not UTF-8 text: it was read in ZELK's own 8-bit character set.");
}

// Printing an editor (File > Print) into the PDF file: a function prints
// with its line numbers and in the syntax colours the user set, each
// token's colour on its own line; the print settings can take either away;
// a variable prints plain.
class EditWindowPrintTest : public EditWindowTest {
 protected:
  void SetUp() override {
    EditWindowTest::SetUp();
    saved_ = AppPrintSpec();
    AppPrintSpec().settings.pdfPath = harness.home.path() + "/printed.pdf";
    oldRunner_ = SetPrintDialogRunner([](TPrintSpecification&, bool) { return true; });
    ReleasePrinter();
    // Every kind black but three, each of its own hue.
    SettingsBlock& s = harness.frontEnd.settings.block;
    for (int32_t* colour : {&s.syntax_unknown_color, &s.syntax_primitive_color, &s.syntax_flow_color,
                            &s.syntax_quadname_color, &s.syntax_function_color, &s.syntax_globalvar_color,
                            &s.syntax_localvar_color, &s.syntax_label_color, &s.syntax_argument_color,
                            &s.syntax_undefined_color, &s.syntax_numeric_color, &s.syntax_diamond_color})
      *colour = 0;
    s.syntax_result_color = 0x0000FF;   // red
    s.syntax_comment_color = 0x00FF00;  // green
    s.syntax_string_color = 0xFF0000;   // blue
    s.print_syntax_color = s.print_line_numbers = true;
  }
  void TearDown() override {
    SetPrintDialogRunner(oldRunner_);
    AppPrintSpec() = saved_;
    ReleasePrinter();
  }
  void Print(TAPLEditWin* editor) {
    std::filesystem::remove(AppPrintSpec().settings.pdfPath);
    editor->ObeyCommand(13900, nullptr);
    Settle();
    EXPECT_TRUE(harness.boxes.empty()) << harness.boxes.front();
    EXPECT_FALSE(IsPrinterInUse());
  }
  std::string Printed() { return test::PdfText(AppPrintSpec().settings.pdfPath); }
  std::map<char, std::vector<int>> Ink() { return test::PdfInkRows(AppPrintSpec().settings.pdfPath); }

 private:
  TPrintSpecification saved_;
  PrintDialogRunner oldRunner_;
};

TEST_F(EditWindowPrintTest, AFunctionPrintsInItsSyntaxColours) {
  // Red only on the first line, green only on the second, blue only on the third.
  TAPLEditWin* editor = OpenAtEnd("⎕FX 'R←SHOW X' '⍝ NOTE' 'X←''TEXT'''", "SHOW");
  ASSERT_NE(editor, nullptr);
  Print(editor);
  const std::string text = Printed();
  for (const char* part : {"[0]", "R←SHOW X", "[1]", "⍝ NOTE", "[2]", "X←'TEXT'"})
    EXPECT_TRUE(test::HasText(text, part)) << part << " in\n" << text;
  std::map<char, std::vector<int>> ink = Ink();
  ASSERT_FALSE(ink['r'].empty());
  ASSERT_FALSE(ink['g'].empty());
  ASSERT_FALSE(ink['b'].empty());
  ASSERT_FALSE(ink['k'].empty());
  EXPECT_LT(ink['r'].back(), ink['g'].front());
  EXPECT_LT(ink['g'].back(), ink['b'].front());

  // The print settings take the colours and the numbers away.
  harness.frontEnd.settings.block.print_syntax_color = false;
  harness.frontEnd.settings.block.print_line_numbers = false;
  Print(editor);
  EXPECT_TRUE(test::HasText(Printed(), "R←SHOW X")) << Printed();
  EXPECT_FALSE(test::HasText(Printed(), "[0]")) << Printed();
  ink = Ink();
  EXPECT_TRUE(ink['r'].empty() && ink['g'].empty() && ink['b'].empty());
  EXPECT_FALSE(ink['k'].empty());
}

TEST_F(EditWindowPrintTest, AVariablePrintsPlain) {
  // A new variable, opened as the edit dialog opens one, and typed.
  APLShell* shell = harness.frontEnd.FirstShell();
  auto* editor = new TAPLEditWin(shell->sessionWindow);
  ASSERT_EQ(editor->Open("V", 1, shell), 0);
  editor->Show();
  editor->Select();
  LCommander::SwitchTarget(editor->TextPane());
  ASSERT_TRUE(editor->IsVariable());
  Type(editor, "R←X ⍝ NOTE 'TEXT'");
  Print(editor);
  EXPECT_TRUE(test::HasText(Printed(), "R←X ⍝ NOTE 'TEXT'")) << Printed();
  EXPECT_FALSE(test::HasText(Printed(), "[0]")) << Printed();
  std::map<char, std::vector<int>> ink = Ink();
  EXPECT_TRUE(ink['r'].empty() && ink['g'].empty() && ink['b'].empty());
  EXPECT_FALSE(ink['k'].empty());
}

}  // namespace
}  // namespace zelk
