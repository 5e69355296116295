// The session window end to end: lines typed through the event stream and
// answered by the interpreter's task, the colours of input and output, the
// history ring, re-entering an edited line, type-ahead while the task
// computes, attention, the session file, closing and quitting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/apl_keyboard.h"
#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "components/base/text_clipboard.h"
#include "components/controls/label.h"
#include "components/window_test_support.h"
#include "environment/session/session_window.h"
#include "environment/session_test_support.h"
#include "environment/windows/shell_text.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "support/temporary_folder.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SessionWindow, AnswersALineInTheOutputColourBelowTheInput) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*session_user_input_color: 16711680", "*session_apl_output_color: 32768"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  EXPECT_TRUE(Contains(h.Text(), "CLEAR WS\n      ")) << h.Text();
  EXPECT_EQ(h.Window()->GetTitle(), "ZELK Session 1: " + h.frontEnd.FirstShell()->task->GetWorkspaceName());
  ASSERT_TRUE(h.Enter("⍳5"));
  ASSERT_TRUE(h.Enter("'ZELK'⍳'LEK'"));
  EXPECT_TRUE(Contains(h.Text(), "      ⍳5\n1 2 3 4 5\n      'ZELK'⍳'LEK'\n3 2 4\n      ")) << h.Text();
  TAPLSessionWin& w = *h.Window();
  // The typed text in the input colour, the answer in the output colour.
  TAPLTextPane& pane = *w.TextPane();
  EXPECT_EQ(h.ColourOfLine("1 2 3 4 5"), 32768);
  const int32_t answerLine = pane.LastLine() - 4;
  const int32_t iotaAt = pane.StartOfLine(answerLine) + 6;
  EXPECT_EQ(Utf8OfHost(pane.LineText(answerLine)), "      ⍳5");
  EXPECT_EQ(pane.GetColorAt(iotaAt), 16711680);
  EXPECT_TRUE(h.boxes.empty());
}

TEST(SessionWindow, TheAplKeyboardTypesIotaFromItsKeymap) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*apl_keyboard: True", "*unified_keyboard: False"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  // The key whose Option layer types ⍳ in the keymap in use.
  const uint8_t iota = HostCharacterOfUnicode(0x2373);
  int iotaKey = -1;
  for (int k = 0; k < keymap::kRecords && iotaKey < 0; ++k)
    if (TranslateKey(h.frontEnd, 0, uint8_t(k), os::modifier::kOption) == iota) iotaKey = k;
  ASSERT_GE(iotaKey, 0);
  h.Key(uint8_t(iotaKey), os::modifier::kOption);
  h.Text("5");
  const int waits = h.Waits();
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.WaitPast(waits));
  EXPECT_TRUE(Contains(h.Text(), "      ⍳5\n1 2 3 4 5\n      ")) << h.Text();
  EXPECT_EQ(h.Window()->KeyboardLabel()->GetCaption().ToStdString(), "KB: Std APL");
}

TEST(SessionWindow, FunctionKeyTextsAreTypedAndEntered) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  const int waits = h.Waits();
  EXPECT_TRUE(h.Window()->TypeFunctionKeyText("2+3\r4"));
  ASSERT_TRUE(h.WaitPast(waits));
  EXPECT_TRUE(Contains(h.Text(), "      2+3\n5\n      4")) << h.Text();
}

TEST(SessionWindow, ErrorMessagesShowInTheErrorColour) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*session_error_message_color: 255"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("1÷0"));
  EXPECT_TRUE(Contains(h.Text(), "DOMAIN ERROR")) << h.Text();
  EXPECT_EQ(h.ColourOfLine("DOMAIN ERROR"), 255);
}

// The report of an error in a typed line shows the line as typed, as the
// terminal front end does.
TEST(SessionWindow, AnErrorReportShowsTheLineAsTyped) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("⍳1E7"));
  EXPECT_TRUE(Contains(h.Text(), "      ⍳1E7\nWS FULL\n      ⍳1E7\n      ∧\n")) << h.Text();
  ASSERT_TRUE(h.Enter("  X ← 1E3 ÷ 0"));
  EXPECT_TRUE(Contains(h.Text(), "DOMAIN ERROR\n      X ← 1E3 ÷ 0\n          ∧\n")) << h.Text();
}

// New session colours from the preferences recolour the text already in
// the session: older errors take the new error colour, older output the
// new output colour; what is typed afterwards takes the new input colour.
TEST(SessionWindow, NewSessionColoursApplyToTheTextAlreadyShown) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*session_error_message_color: 255", "*session_apl_output_color: 0",
                             "*session_user_input_color: 16711680", "*session_system_message_color: 32768"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("1÷0"));
  ASSERT_TRUE(h.Enter("2×3"));
  ASSERT_EQ(h.ColourOfLine("DOMAIN ERROR"), 255);
  SettingsBlock& block = h.frontEnd.settings.block;
  block.session_error_message_color = 0x00AA00;
  block.session_apl_output_color = 0x0000AA;
  block.session_user_input_color = 0x555555;
  h.Window()->HandleSessionMessage(session_message::kSessionColours, 0, 0);
  EXPECT_EQ(h.ColourOfLine("DOMAIN ERROR"), 0x00AA00);
  EXPECT_EQ(h.ColourOfLine("      ∧"), 0x00AA00);
  EXPECT_EQ(h.ColourOfLine("6"), 0x0000AA);
  TAPLTextPane& pane = *h.Window()->TextPane();
  const int32_t typed = pane.LastLine() - 2;
  ASSERT_EQ(Utf8OfHost(pane.LineText(typed)), "      2×3");
  EXPECT_EQ(pane.GetColorAt(pane.StartOfLine(typed) + 6), 0x555555);
  ASSERT_TRUE(h.Enter("÷0"));
  EXPECT_EQ(pane.GetColorAt(pane.StartOfLine(pane.LastLine() - 4) + 6), 0x555555);
  EXPECT_EQ(h.ColourOfLine("DOMAIN ERROR"), 0x00AA00);
}

TEST(SessionWindow, RecallsTheHistoryWithControlUpAndDown) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("A←1"));
  ASSERT_TRUE(h.Enter("B←2"));
  ASSERT_TRUE(h.Enter("C←3"));
  ASSERT_TRUE(h.Enter("      "));  // blanks only: not recorded
  const std::vector<std::pair<bool, std::string>> steps = {
      {true, "      C←3"}, {true, "      B←2"}, {true, "      A←1"}, {true, "      A←1"}, {false, "      B←2"}};
  for (const auto& [older, shown] : steps) {
    h.Key(older ? os::keycode::kUpArrow : os::keycode::kDownArrow, os::modifier::kCommand);
    h.Settle();
    EXPECT_EQ(h.LastLine(), shown);
  }
  // Return enters the recalled line.
  const int waits = h.Waits();
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.WaitPast(waits));
  ASSERT_TRUE(h.Enter("B"));
  EXPECT_TRUE(Contains(h.Text(), "      B\n2\n      ")) << h.Text();
}

// Every character the interpreter knows lives in the session window: ⍬
// and the line-drawing characters the host set lacks, typed, shown in
// output, recalled from the history, pasted from another program, saved in
// a session file and read back.  A character it does not know is refused:
// typed, with a beep; pasted, with a beep and a notice.
TEST(SessionWindow, KeepsEveryCharacterTheInterpreterKnows) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  const std::string drawn = "⍬┌─┐│└┘├┤┬┴┼ÍÈ";
  ASSERT_TRUE(h.Enter("⍴⍬"));
  EXPECT_TRUE(Contains(h.Text(), "      ⍴⍬\n0\n      ")) << h.Text();
  ASSERT_TRUE(h.Enter("X←'" + drawn + "'"));
  ASSERT_TRUE(h.Enter("⎕UCS X"));
  EXPECT_TRUE(Contains(h.Text(), "\n9068 9484 9472 9488 9474 9492 9496 9500 9508 9516 9524 9532 205 200\n"))
      << h.Text();
  ASSERT_TRUE(h.Enter("X,⎕UCS 9068"));
  EXPECT_TRUE(Contains(h.Text(), "\n" + drawn + "⍬\n      ")) << h.Text();
  // The line typed before comes back from the history and means the same.
  h.Key(os::keycode::kUpArrow, os::modifier::kCommand);
  h.Key(os::keycode::kUpArrow, os::modifier::kCommand);
  h.Settle();
  EXPECT_EQ(h.LastLine(), "      ⎕UCS X");
  h.Key(os::keycode::kUpArrow, os::modifier::kCommand);
  h.Settle();
  ASSERT_EQ(h.LastLine(), "      X←'" + drawn + "'");
  int waits = h.Waits();
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.WaitPast(waits));
  ASSERT_TRUE(h.Enter("⍴X"));
  EXPECT_TRUE(Contains(h.Text(), "      ⍴X\n14\n      ")) << h.Text();

  // Another program's text on the clipboard, pasted with Ctrl+V.
  const auto paste = [&] {
    os::InjectSystemKey(h.Window()->GetSystemWindow(), os::keycode::kV, true, os::modifier::kCommand);
    os::InjectSystemKey(h.Window()->GetSystemWindow(), os::keycode::kV, false, os::modifier::kCommand);
    h.Settle();
  };
  os::ClearClipboard();
  os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8("(⍴⍬),⍴'" + drawn + "'"));
  paste();
  waits = h.Waits();
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.WaitPast(waits));
  EXPECT_TRUE(Contains(h.Text(), "      (⍴⍬),⍴'" + drawn + "'\n0 14\n      ")) << h.Text();

  // The session file keeps them.
  TAPLSessionWin& w = *h.Window();
  const std::string path = h.home.path() + "/drawn.sess";
  ASSERT_TRUE(w.SaveSessionTo(path));
  const std::string saved = h.Text();
  h.boxAnswer = 1;
  w.ClearSession();
  w.ReopenSessionFrom(path);
  EXPECT_EQ(h.Text(), saved);

  // What the interpreter does not know: refused, the line as it was.
  h.Text("1+");
  h.Settle();
  const std::string line = h.LastLine();
  uint64_t beeps = os::BeepCount();
  h.Text("ж");
  h.Settle();
  EXPECT_EQ(os::BeepCount(), beeps + 1);
  EXPECT_EQ(h.LastLine(), line);
  os::ClearClipboard();
  os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8("2ж"));
  h.boxes.clear();
  beeps = os::BeepCount();
  paste();
  EXPECT_EQ(os::BeepCount(), beeps + 1);
  EXPECT_EQ(h.LastLine(), line);
  EXPECT_EQ(h.boxes, std::vector<std::string>{"ZELK Error: The clipboard's text holds a character ZELK does not "
                                              "know (U+0436): nothing was pasted."});
}

// The whole text a program's child-task object replaces and reads back
// (screen characters, CR between lines) stands in the window whole: a NUL,
// ⍬ and a line end in the middle of it too.
TEST(SessionWindow, ItsWholeTextIsReplacedAndReadBackWhole) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  const std::string text =
      "a" + std::string(1, '\0') + "b" + InternalToScreenString(HostTextToInternal("⍬\rcafé, ⍴")) + '\0';
  ASSERT_TRUE(h.Window()->ReplaceWholeText(text));
  EXPECT_EQ(h.Window()->WholeText(), text);
}

TEST(SessionWindow, AnEditedEarlierLineIsEnteredAtTheEndAndRestored) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("X←1"));
  TAPLSessionWin& w = *h.Window();
  TAPLTextPane& pane = *w.TextPane();
  // The caret to the end of the line X←1, then a 0 typed there.
  int32_t line = pane.LastLine() - 1;
  ASSERT_EQ(Utf8OfHost(pane.LineText(line)), "      X←1");
  pane.SelectRange(pane.EndOfLine(line), pane.EndOfLine(line));
  h.Text("0");
  h.Settle();
  EXPECT_EQ(Utf8OfHost(pane.LineText(line)), "      X←10");
  const int waits = h.Waits();
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.WaitPast(waits));
  ASSERT_TRUE(h.Enter("X"));
  EXPECT_TRUE(Contains(h.Text(), "      X←1\n      X←10\n      X\n10\n      ")) << h.Text();
  // The history holds the line without its blanks.
  h.Key(os::keycode::kUpArrow, os::modifier::kCommand);
  h.Key(os::keycode::kUpArrow, os::modifier::kCommand);
  h.Settle();
  EXPECT_EQ(h.LastLine(), "      X←10");
}

TEST(SessionWindow, ControlReturnBreaksTheLineAndDownArrowOpensAPrompt) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  const int waits = h.Waits();
  h.Text("1+");
  h.Key(os::keycode::kReturn, os::modifier::kCommand);
  h.Settle();
  EXPECT_EQ(h.Waits(), waits);
  EXPECT_TRUE(Contains(h.Text(), "\n      1+\n")) << h.Text();
  EXPECT_EQ(h.LastLine(), "");
  // Down arrow on the last line: a fresh prompt below it.
  h.Key(os::keycode::kDownArrow);
  h.Settle();
  h.Text("3");
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.WaitPast(waits));
  EXPECT_TRUE(Contains(h.Text(), "      3\n3\n      ")) << h.Text();
}

TEST(SessionWindow, KeysTypedWhileTheTaskComputesWaitTheirTurn) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  int waits = h.Waits();
  h.Text("⎕DL 0.5");
  h.Key(os::keycode::kReturn);
  // Typed while the delay runs: a line and the start of the next.
  ASSERT_TRUE(h.RunUntil([&] { return !h.AwaitingInput(); }));
  h.Text("2+2");
  h.Key(os::keycode::kReturn);
  h.Text("3");
  ASSERT_TRUE(h.RunUntil([&] { return h.Window()->TypeAheadCount() == 5; }));
  ASSERT_TRUE(h.RunUntil([&] { return Contains(h.Text(), "4\n"); }));
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput() && h.LastLine() == "      3"; }));
  EXPECT_TRUE(Contains(h.Text(), "      2+2\n4\n      3")) << h.Text();
  waits = h.Waits();
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.WaitPast(waits));
  EXPECT_TRUE(Contains(h.Text(), "      3\n3\n      ")) << h.Text();
}

TEST(SessionWindow, TheTypeAheadHoldsAHundredKeysAndIsReadWhole) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  TAPLSessionWin& w = *h.Window();
  // The task computes: every key waits.
  APLTask& task = *h.frontEnd.FirstShell()->task;
  task.waitingForInput = false;
  for (int i = 0; i < 101; ++i) {
    uint8_t key = 'a';
    w.FilterKey(key, 0);
  }
  EXPECT_EQ(w.TypeAheadCount(), 100);
  const uint64_t beeps = os::BeepCount();
  uint8_t key = 'b';
  EXPECT_TRUE(w.FilterKey(key, 0));
  EXPECT_EQ(os::BeepCount(), beeps + 1);
  char buffer[128];
  size_t count = 99;
  EXPECT_EQ(w.ReadTypeahead(buffer, 100, count), 4);  // 100 keys and the NUL need 101
  EXPECT_EQ(w.TypeAheadCount(), 100);
  EXPECT_EQ(w.ReadTypeahead(buffer, 101, count), 0);
  EXPECT_EQ(count, 100u);
  EXPECT_EQ(w.TypeAheadCount(), 0);
  EXPECT_EQ(w.ReadTypeahead(buffer, 101, count), 0);
  EXPECT_EQ(count, 0u);
  task.waitingForInput = true;
}

TEST(SessionWindow, ControlPeriodInterruptsALoop) {
  // A loop over lines, and →1 on a line of its own (where the attention is
  // taken between lines): each reports INTERRUPT with the function's line.
  for (const char* definition : {"⎕FX 'R←SPIN' 'R←0' 'L:R←R+1' '→L'", "⎕FX 'SPIN' '→1'"}) {
    SessionHarness h;
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Enter(definition));
    const int waits = h.Waits();
    h.Text("SPIN");
    h.Key(os::keycode::kReturn);
    ASSERT_TRUE(h.RunUntil([&] { return !h.AwaitingInput(); }));
    h.RunUntil([] { return false; }, 0.3);
    h.Key(os::keycode::kPeriod, os::modifier::kCommand);
    ASSERT_TRUE(h.WaitPast(waits, 30));
    EXPECT_TRUE(Contains(h.Text(), "      SPIN\nINTERRUPT\nSPIN[")) << h.Text();
    ASSERT_TRUE(h.Enter("2×3"));
    EXPECT_TRUE(Contains(h.Text(), "      2×3\n6\n")) << h.Text();
  }
}

// ⎕CC's codes and cursor placement, and a processor's session control and
// cursor requests, reach the session window's text.
TEST(SessionWindow, ControlCodesAndTheCursorEditTheSessionText) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  TAPLTextPane& pane = *h.Window()->TextPane();
  auto line = [&](int32_t n) { return Utf8OfHost(pane.LineText(n)); };
  // The caret to the start, the line erased, characters written there.
  ASSERT_TRUE(h.Enter("⎕CC 2 10 ⋄ ⎕CC 'HELLO'"));
  EXPECT_EQ(line(0), "HELLO") << h.Text();
  // A blank inserted at column 3 of the second line and typed over; the
  // caret's line and column.
  const std::string second = line(1);
  ASSERT_TRUE(h.Enter("⎕CC 0 3 1 19 ⋄ ⎕CC 'X' ⋄ G←⎕CC 20"));
  EXPECT_EQ(line(1), second.substr(0, 3) + "X" + second.substr(3)) << h.Text();
  ASSERT_TRUE(h.Enter("2↑G"));
  EXPECT_TRUE(Contains(h.Text(), "      2↑G\n1 4\n")) << h.Text();
  // Beyond the text: lines added, the column filled with blanks (at most
  // 254); code 4 moves the cursor up a line and 18 deletes a character.
  const int32_t last = pane.LastLine();
  ASSERT_TRUE(h.Enter("⎕CC 0 300 " + std::to_string(last + 3) + " ⋄ ⎕CC 'Z' ⋄ ⎕CC 4 ⋄ ⎕CC 'Y'"));
  EXPECT_EQ(line(last + 3).substr(0, 255), std::string(254, ' ') + "Z") << h.Text();
  EXPECT_EQ(line(last + 2).substr(0, 255), std::string(254, ' ') + "Y") << h.Text();
  ASSERT_TRUE(h.Enter("⎕CC 0 0 0 18 18"));
  EXPECT_EQ(line(0), "LLO");
  // The output colours.
  ASSERT_TRUE(h.Enter("⎕CC 103 ⋄ 'RED'"));
  EXPECT_EQ(h.ColourOfLine("RED"), 0x0000FF);
  ASSERT_TRUE(h.Enter("⎕CC 101 ⋄ 'BLACK'"));
  EXPECT_EQ(h.ColourOfLine("BLACK"), 0);
  // A processor's requests, answered 0 now that the window serves them.
  ASSERT_TRUE(h.Enter("'" ZELK_TEST_LIBRARIES "/libzelk_sample_processor.so' ⍈[1000] 20 1 5"));
  ASSERT_TRUE(h.Enter("'cursor 2 0' ⍈[1000] 20 3 5 ⋄ A←⍇[1000] 20 3 5 ⋄ ⎕CC 'Q'"));
  EXPECT_EQ(line(0), "LLQ") << h.Text();
  ASSERT_TRUE(h.Enter("A"));
  EXPECT_TRUE(Contains(h.Text(), "      A\n0\n")) << h.Text();
  ASSERT_TRUE(h.Enter("'control 1' ⍈[1000] 20 3 5 ⋄ ⍇[1000] 20 3 5"));
  EXPECT_EQ(h.Text(), "0\n      ") << h.Text();
  EXPECT_TRUE(h.boxes.empty());
}

// Quit is grey while the task computes (no APL program handles
// "onQuitMenu"), whichever window asks, and comes back when it waits again.
TEST(SessionWindow, QuitIsGreyWhileTheTaskComputes) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("⎕FX 'R←SPIN' 'R←0' 'L:R←R+1' '→L'"));
  const auto quitEnabled = [&h] {
    CommandStatus status;
    h.Window()->FindCommandStatus(session_command::kQuit, status);
    return status.enabled;
  };
  EXPECT_TRUE(quitEnabled());
  const int waits = h.Waits();
  h.Text("SPIN");
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.RunUntil([&] { return !h.AwaitingInput(); }));
  EXPECT_FALSE(quitEnabled());
  h.Key(os::keycode::kPeriod, os::modifier::kCommand);
  ASSERT_TRUE(h.WaitPast(waits, 30));
  EXPECT_TRUE(quitEnabled());
}

// Once the program handles "onQuitMenu", Quit stays available while it
// computes: choosing it queues the event for the program.
TEST(SessionWindow, QuitStaysAvailableWhileTheTaskComputesOnceTheProgramHandlesIt) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("⎕FX 'R←SPIN' 'R←0' 'L:R←R+1' '→L'"));
  ASSERT_TRUE(h.Enter("'#' ⎕WI 'onQuitMenu' 'QUITTING←1'"));
  const auto quitEnabled = [&h] {
    CommandStatus status;
    h.Window()->FindCommandStatus(session_command::kQuit, status);
    return status.enabled;
  };
  const int waits = h.Waits();
  h.Text("SPIN");
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.RunUntil([&] { return !h.AwaitingInput(); }));
  EXPECT_TRUE(quitEnabled());
  h.Key(os::keycode::kPeriod, os::modifier::kCommand);
  ASSERT_TRUE(h.WaitPast(waits, 30));
  EXPECT_TRUE(quitEnabled());
}

// In an application the Preferences command shows no dialog: it queues
// "onPreferencesMenu" for the program, which takes it with ⎕WE.
TEST(SessionWindow, PreferencesInAnApplicationGoToTheProgram) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("'#' ⎕WI 'onPreferencesMenu' 'PREFS←1'"));
  ASSERT_TRUE(h.Enter("PREFS←0"));
  h.frontEnd.runtimeMode = true;
  h.Window()->ObeyCommand(27, nullptr);
  h.frontEnd.runtimeMode = false;
  EXPECT_TRUE(h.boxes.empty());
  ASSERT_TRUE(h.Enter("⎕WE 0"));
  ASSERT_TRUE(h.Enter("PREFS"));
  EXPECT_NE(h.Text().find("      PREFS\n1\n"), std::string::npos) << h.Text();
}

// The session keeps no undo history: Ctrl+Z reaches the text window's Undo,
// which stays grey there, and the typed line is kept for Return.
TEST(SessionWindow, ControlZLeavesTheTypedLineAndUndoStaysGrey) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  h.Text("1+2");
  h.Settle();
  ASSERT_EQ(h.LastLine(), "      1+2");
  CommandStatus status;
  h.Window()->FindCommandStatus(13301, status);
  EXPECT_FALSE(status.enabled);
  h.Key(os::keycode::kZ, os::modifier::kCommand);
  h.Settle();
  EXPECT_EQ(h.LastLine(), "      1+2");
  ASSERT_TRUE(h.Enter(""));
  EXPECT_TRUE(Contains(h.Text(), "      1+2\n3\n")) << h.Text();
}

TEST(SessionWindow, ALineLongerThanTheInterpreterTakesIsRefusedWhole) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  // With the six blanks of the prompt, one character more than it takes.
  const std::string line(TAPLSessionWin::LongestInputLine() - 5, '1');
  const uint64_t beeps = os::BeepCount();
  const int waits = h.Waits();
  h.Text(line);
  h.Key(os::keycode::kReturn);
  // The refusal comes while Return is handled; a slow machine may take a
  // while to lay out the long line first.
  ASSERT_TRUE(h.RunUntil([&] { return !h.boxes.empty(); }));
  h.Settle();
  EXPECT_EQ(h.Waits(), waits);
  EXPECT_EQ(os::BeepCount(), beeps + 1);
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_TRUE(Contains(h.boxes[0], "ZELK Error: The line is too long to enter (2048 characters; at most 2047)"))
      << h.boxes[0];
  // The line stays as typed; shortened by one it goes, whole.
  EXPECT_EQ(h.LastLine(), "      " + line);
  h.Key(os::keycode::kDelete);
  h.Key(os::keycode::kReturn);
  ASSERT_TRUE(h.WaitPast(waits));
  EXPECT_EQ(h.boxes.size(), 1u);
  // The interpreter read the line whole and answered it.
  EXPECT_TRUE(Contains(h.Text(), "      " + line.substr(1) + "\n")) << h.Text().substr(h.Text().size() - 100);
}

TEST(SessionWindow, SavesAndReopensTheSessionWithItsColours) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*session_user_input_color: 16711680", "*session_apl_output_color: 32768",
                             "*session_system_message_color: 128"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("2×3"));
  TAPLSessionWin& w = *h.Window();
  // The banner names the file as the disc has it, ⍬ and ü whole.
  const std::string path = h.home.path() + "/one_⍬ü.sess";
  ASSERT_TRUE(w.SaveSessionTo(path));
  const std::string saved = h.Text();
  EXPECT_TRUE(Contains(saved, "\n ========= Session saved: " + path + "  ")) << saved;
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Utf8OfHost(bytes), saved);
  EXPECT_EQ(bytes.find('\n'), std::string::npos);

  // Cleared, then re-opened: the text and its colours come back.
  h.boxAnswer = 1;
  w.ClearSession();
  EXPECT_EQ(h.Text(), "      ");
  w.ReopenSessionFrom(path);
  EXPECT_EQ(h.Text(), saved);
  EXPECT_EQ(h.ColourOfLine("6"), 32768);
  EXPECT_EQ(w.TextPane()->GetColorAt(w.TextPane()->StartOfLine(w.TextPane()->LastLine() - 1) + 2), 128);
  ASSERT_TRUE(h.Enter("2×4"));
  EXPECT_TRUE(Contains(h.Text(), "      2×4\n8\n      "));
}

// A save that fails writes no "Session saved" banner into the session and
// says why; a session file that cannot be opened leaves the session as it is.
TEST(SessionWindow, AFailedSaveOrReopenLeavesTheSessionAndSaysWhy) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("2×3"));
  TAPLSessionWin& w = *h.Window();
  const std::string before = h.Text();
  const std::string nowhere = h.home.path() + "/no such folder/one.sess";
  EXPECT_FALSE(w.SaveSessionTo(nowhere));
  EXPECT_EQ(h.Text(), before);
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_EQ(h.boxes[0], "ZELK Error: The session could not be saved in " + nowhere + " (No such file or directory).");
  EXPECT_FALSE(std::ifstream(nowhere).good());
  w.ReopenSessionFrom(nowhere);
  EXPECT_EQ(h.Text(), before);
  ASSERT_EQ(h.boxes.size(), 2u);
  EXPECT_EQ(h.boxes[1], "ZELK Error: The session file " + nowhere + " cannot be opened (No such file or directory).");
  // The session goes on as before, and a save that works still has its banner.
  ASSERT_TRUE(h.Enter("2×4"));
  EXPECT_TRUE(Contains(h.Text(), before + "2×4\n8\n      ")) << h.Text();
  ASSERT_TRUE(w.SaveSessionTo(h.home.path() + "/two.sess"));
  EXPECT_TRUE(Contains(h.Text(), " ========= Session saved: " + h.home.path() + "/two.sess  ")) << h.Text();
}

TEST(SessionWindow, ASessionFileWithForeignStylesKeepsTheSessionFont) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  TAPLSessionWin& w = *h.Window();
  // A file whose styles name another font, size and face (written by a
  // text pane with those styles), and one whose side-car is not styles.
  const std::string path = h.home.path() + "/foreign.sess";
  TAPLTextPane& pane = *w.TextPane();
  pane.SetText("abc\rdef");
  pane.SetRangeFont(0, 7, 3);
  pane.SetRangeSize(0, 7, 24);
  pane.SetRangeFace(0, 7, 1);
  pane.SetRangeColor(0, 7, 0x0000FF);
  ASSERT_EQ(pane.SaveStyledText(path, 2), 0);
  pane.SetText("");
  w.ReopenSessionFrom(path);
  EXPECT_EQ(h.Text(), "abc\ndef");
  EXPECT_EQ(pane.GetFontAt(1), gfx::kAplFontNumber);
  EXPECT_EQ(pane.GetFaceAt(1), 0);
  EXPECT_EQ(pane.GetColorAt(1), 0x0000FF) << (h.boxes.empty() ? std::string() : h.boxes.back());
  EXPECT_EQ(pane.GetSizeAt(1), pane.GetSizeAt(0));
  EXPECT_NE(pane.GetSizeAt(1), 24);
  std::ofstream(StyleSidecarPath(path), std::ios::binary) << "not styles";
  w.ReopenSessionFrom(path);
  EXPECT_EQ(h.Text(), "abc\ndef");
  ASSERT_FALSE(h.boxes.empty());
  EXPECT_TRUE(Contains(h.boxes.back(), "ZELK Error")) << h.boxes.back();
}

TEST(SessionWindow, SaveTimesFollowTheTimeFormat) {
  struct Case {
    const char* format;
    int hour;
    const char* expected;
  } cases[] = {
      {"401", 14, "2024-05-17 14.03.59"},
      {"011", 14, "05/17/24 14:03:59"},
      {"130", 14, " 2:03:59 PM 05/17/2024"},
      {"221", 0, "17/05/24 12.03.59 AM"},
      {"331", 12, "17/05/2024 12:03:59 PM"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatSessionSaveTime(c.format, 2024, 5, 17, c.hour, 3, 59), c.expected) << c.format;
}

TEST(SessionWindow, QuitAsksFirstWhenTheWorkspaceHoldsWork) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*safety: True"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("WORK←⍳3"));
  h.boxAnswer = 2;  // Cancel
  h.Window()->ObeyCommand(session_command::kQuit, nullptr);
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_EQ(h.boxes[0], "ZELK Warning: Any unsaved changes will be lost. Exit anyway?");
  ASSERT_TRUE(h.Enter("WORK"));
  EXPECT_TRUE(Contains(h.Text(), "      WORK\n1 2 3\n"));
  h.boxAnswer = 1;
  h.Window()->ObeyCommand(session_command::kQuit, nullptr);
  EXPECT_TRUE(h.RunUntil([&] { return !h.app->Running(); }));
  EXPECT_EQ(h.boxes.size(), 2u);
}

TEST(SessionWindow, ANewSessionOpensBelowAndRightAndQuitAsksOnceForBoth) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*safety: True"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("WORK←1"));
  TAPLSessionWin& first = *h.Window();
  first.SetTop(100);
  first.SetLeft(-5000);  // outside the work area: counts as its left edge
  first.ObeyCommand(session_command::kNewSession, nullptr);
  ASSERT_EQ(h.frontEnd.Shells().size(), 2u);
  auto* second = dynamic_cast<TAPLSessionWin*>(h.frontEnd.Shells()[1]->sessionWindow);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetTop(), 116);
  EXPECT_EQ(second->GetLeft(), os::WorkArea().left + 16);
  APLTask& task2 = *h.frontEnd.Shells()[1]->task;
  ASSERT_TRUE(h.RunUntil([&] { return task2.IsWaitingForInput() && !task2.wakeUpPending; }));
  ASSERT_TRUE(h.RunUntil([&] { return second->GetTitle().rfind("ZELK Session 2: ", 0) == 0; }));
  // Both workspaces hold work: one question, then both sessions end.
  second->Select();
  PostTextTo(second->GetSystemWindow(), "MORE←2");
  PostKeyTo(second->GetSystemWindow(), os::keycode::kReturn);
  ASSERT_TRUE(h.RunUntil([&] { return task2.IsWaitingForInput() && task2.WorkspaceHasContents(); }));
  first.ObeyCommand(session_command::kQuit, nullptr);
  EXPECT_EQ(h.boxes.size(), 1u);
  EXPECT_TRUE(h.RunUntil([&] { return !h.app->Running(); }));
  EXPECT_TRUE(h.frontEnd.Shells().empty());
}

// A session on a server is titled so that the user can tell which runs
// where: its server's name in brackets, unless it is this machine's
// "localhost"; a session of this machine as before.  The names show whole.
TEST(SessionWindow, ASessionOnAServerNamesItsServerInTheTitle) {
  struct Case {
    int kind;
    std::string host;
    int number;
    std::string workspace;  // UTF-8
    std::string title;      // UTF-8
  };
  const Case cases[] = {
      {task_kind::kLocal, "", 1, "CLEAR WS", "ZELK Session 1: CLEAR WS"},
      {task_kind::kRemote, "localhost", 2, "WS", "ZELK64 Session 2: WS"},
      {task_kind::kRemote, "h", 2, "WS", "ZELK64 [h] Session 2: WS"},
      {task_kind::kRemote, "127.0.0.1", 3, "CLEAR WS", "ZELK64 [127.0.0.1] Session 3: CLEAR WS"},
      {task_kind::kRemote, "büro.example", 4, "ws_⍬_ü", "ZELK64 [büro.example] Session 4: ws_⍬_ü"},
  };
  for (const Case& c : cases) {
    const std::string title = SessionWindowTitle(c.kind, c.host, c.number,
                                                 InternalToScreenString(HostTextToInternal(c.workspace)));
    EXPECT_EQ(InternalToUtf8(ScreenToInternalString(title)), c.title);
  }
}

// Sessions opened one after another from the same window do not cover
// each other: each stands 16 pixels below and right of the one before.
TEST(SessionWindow, FurtherSessionsFromOneWindowCascade) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  TAPLSessionWin& first = *h.Window();
  first.SetTop(100);
  first.SetLeft(120);
  for (int n = 1; n <= 3; ++n) {
    first.ObeyCommand(session_command::kNewSession, nullptr);
    ASSERT_EQ(h.frontEnd.Shells().size(), size_t(n + 1));
    TAPLShellWindow* added = h.frontEnd.Shells()[size_t(n)]->sessionWindow;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetTop(), 100 + 16 * n) << n;
    EXPECT_EQ(added->GetLeft(), 120 + 16 * n) << n;
  }
}

TEST(SessionWindow, QuitWithoutWorkAsksNothing) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*safety: True"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  h.Window()->ObeyCommand(session_command::kQuit, nullptr);
  EXPECT_TRUE(h.RunUntil([&] { return !h.app->Running(); }));
  EXPECT_TRUE(h.boxes.empty());
}

TEST(SessionWindow, ClosingTheWindowEndsTheSessionAfterTheQuestion) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*safety: True"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("WORK←1"));
  h.boxAnswer = 2;
  h.Window()->Close();
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_EQ(h.boxes[0], "ZELK Warning: Any unsaved changes to the workspace will be lost. Exit anyway?");
  ASSERT_NE(h.Window(), nullptr);
  EXPECT_TRUE(h.Window()->IsVisible());
  h.boxAnswer = 1;
  h.Window()->Close();
  EXPECT_TRUE(h.RunUntil([&] { return !h.app->Running(); }));
}

// Closing the session window or quitting asks about every editor with
// unsaved changes first, as closing the editor would: Cancel keeps
// everything, Yes fixes the edit before the workspace question.
TEST(SessionWindow, ClosingOrQuittingAsksAboutUnsavedEditorsFirst) {
  struct Step {
    int answer;
    std::vector<std::string> boxes;  // the beginnings of the boxes shown
    bool editorModified;
  };
  const std::string editorBox = "ZELK Warning: BAR not saved";
  const std::vector<Step> steps = {
      {msgbox::kAnswerCancel, {editorBox}, true},
      {msgbox::kAnswerNo, {editorBox, "ZELK Warning: Any unsaved changes"}, true},
      {msgbox::kAnswerYes, {editorBox, "ZELK Warning: Any unsaved changes"}, false},
      // Saved now: only the workspace question, and OK ends the session.
      {msgbox::kAnswerOk, {"ZELK Warning: Any unsaved changes"}, false},
  };
  for (const bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "Quit" : "close box");
    SessionHarness h;
    h.frontEnd.settingLines = {"*safety: True"};
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Enter("WORK←1"));
    ASSERT_TRUE(h.PostLine(")EDIT BAR"));
    APLShell& shell = *h.frontEnd.FirstShell();
    ASSERT_TRUE(h.RunUntil([&] { return shell.FindWindowByName("BAR") != nullptr; }));
    auto* editor = dynamic_cast<TAPLShellText*>(shell.FindWindowByName("BAR"));
    ASSERT_NE(editor, nullptr);
    editor->Select();
    editor->TextPane()->CaretToEnd();
    PostTextTo(editor->GetSystemWindow(), "R←1");
    ASSERT_TRUE(h.RunUntil([&] { return editor->IsModified(); }));
    for (const Step& step : steps) {
      SCOPED_TRACE(step.answer);
      h.boxes.clear();
      h.boxAnswer = step.answer;
      if (quit) {
        h.Window()->ObeyCommand(session_command::kQuit, nullptr);
      } else {
        h.Window()->Close();
      }
      ASSERT_EQ(h.boxes.size(), step.boxes.size());
      for (size_t i = 0; i < step.boxes.size(); ++i)
        EXPECT_EQ(h.boxes[i].rfind(step.boxes[i], 0), 0u) << h.boxes[i];
      if (step.answer == msgbox::kAnswerOk) break;
      EXPECT_EQ(editor->IsModified(), step.editorModified);
      EXPECT_FALSE(shell.task->sessionEndingRequested);
    }
    EXPECT_TRUE(h.RunUntil([&] { return !h.app->Running(); }));
  }
}

TEST(SessionWindow, ClearingWhileWaitingLeavesTheBarePrompt) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("1"));
  h.Window()->ObeyCommand(session_command::kClearSession, nullptr);
  EXPECT_EQ(h.Text(), "      ");
  EXPECT_EQ(h.Window()->TextPane()->GetColorAt(0), h.Window()->InputColour());
  ASSERT_TRUE(h.Enter("1+1"));
  EXPECT_EQ(h.Text(), "      1+1\n2\n      ");
}

TEST(SessionWindow, LooksLikeASession) {
  SessionHarness h;
  h.frontEnd.settingLines = {"*session_user_input_color: 16711680", "*session_error_message_color: 255",
                             "*session_win_default_x: 40", "*session_win_default_y: 40",
                             "*session_win_default_w: 520", "*session_win_default_h: 260"};
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Enter("⍳5"));
  ASSERT_TRUE(h.Enter("÷0"));
  ASSERT_TRUE(h.Enter("'APL ⍴⍳∊⍷'"));
  h.app->UpdateWindows();
  EXPECT_TRUE(WindowMatchesGolden(*h.Window(), "env_session_colours", 64));
}

// A workspace named at start-up (as "zelk-window WS" names it) is loaded
// silently, the load's command not shown, and the clear workspace it
// replaces says nothing (no CLEAR WS over a loaded workspace): what the
// workspace's latent expression prints stands where the first prompt
// stood, and a workspace without one shows its first prompt alone.  The
// session's title names it.
TEST(SessionWindow, AWorkspaceLoadedAtStartUpNamesTheSession) {
  struct Case {
    const char* name;
    const char* made;     // typed in the first run before the save
    const char* shownBy;  // the session's text once the loaded one waits
  };
  const Case cases[] = {
      {"STARTED", "X←⍳5 ⋄ ⎕LX←'''started'''", "started\n      "},
      {"QUIET", "X←⍳5", "      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TemporaryFolder folder;
    {
      SessionHarness first;
      ASSERT_TRUE(first.Start());
      ASSERT_TRUE(first.Ready());
      ASSERT_TRUE(first.Enter(c.made));
      ASSERT_TRUE(first.Enter(")SAVE " + folder.path() + "/" + c.name));
    }
    std::string file;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) file = entry.path().string();
    ASSERT_FALSE(file.empty());
    SessionHarness h;
    ASSERT_TRUE(h.frontEnd.SetPendingDocument(file));
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Ready());
    ASSERT_TRUE(h.RunUntil([&] { return h.Text() == c.shownBy; }, 10)) << h.Text();
    ASSERT_TRUE(h.Enter("X"));
    EXPECT_EQ(h.Text(), std::string(c.shownBy) + "X\n1 2 3 4 5\n      ");
    EXPECT_EQ(h.Window()->GetTitle(), std::string("ZELK Session 1: ") + c.name);
  }
}

// A workspace named with ⍬, a line-drawing character and letters beyond
// ASCII is named whole where its windows meet the desktop: the session's
// title and an editor's (built in the host set, which has no ⍬, they
// ended there).
TEST(SessionWindow, TitlesNameTheWorkspaceWhole) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_TRUE(h.Enter(")WSID Grüße⍬┌x"));
  os::Window* session = h.Window()->GetSystemWindow();
  EXPECT_TRUE(h.RunUntil([&] { return session->Title() == "ZELK Session 1: Grüße⍬┌x"; })) << session->Title();
  ASSERT_TRUE(h.PostLine(")EDIT BAR"));
  APLShell& shell = *h.frontEnd.FirstShell();
  ASSERT_TRUE(h.RunUntil([&] { return shell.FindWindowByName("BAR") != nullptr; }));
  EXPECT_EQ(shell.FindWindowByName("BAR")->GetSystemWindow()->Title(), "Edit Grüße⍬┌x:BAR");
}

// A line longer than the window is reached by the horizontal bar, which
// lies whole above the status strip, in the session and in an editor.
TEST(SessionWindow, TheHorizontalBarLiesWholeAboveTheStatusStrip) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_TRUE(h.PostLine(")EDIT LONGLINE"));
  APLShell& shell = *h.frontEnd.FirstShell();
  ASSERT_TRUE(h.RunUntil([&] { return shell.FindWindowByName("LONGLINE") != nullptr; }));
  auto* editor = dynamic_cast<TAPLShellText*>(shell.FindWindowByName("LONGLINE"));
  ASSERT_NE(editor, nullptr);
  const std::string line = "'" + std::string(200, 'Y') + "'";
  editor->Select();
  editor->TextPane()->CaretToEnd();
  PostTextTo(editor->GetSystemWindow(), line);
  h.Settle();
  h.Window()->Select();
  h.PostText(line);
  h.Settle();
  for (TAPLShellText* window : {static_cast<TAPLShellText*>(h.Window()), editor}) {
    SCOPED_TRACE(window->GetTitle());
    TAPLTextPane& pane = *window->TextPane();
    ASSERT_GT(pane.GetImageWidth(), pane.GetFrameWidth());
    ASSERT_TRUE(pane.HorizontalShown());
    LPane* strip = window->FindPaneByID(kShellTextStatusPane);
    ASSERT_NE(strip, nullptr);
    const os::Rect bar = pane.GetHorizontalBar()->CalcPortFrameRect();
    const os::Rect text = pane.CalcPortFrameRect();
    EXPECT_EQ(bar.Height(), pane.GetBarWidth());
    EXPECT_LE(bar.bottom, strip->CalcPortFrameRect().top);
    EXPECT_LE(bar.bottom, text.bottom);
    EXPECT_GE(bar.left, text.left);
    EXPECT_LE(bar.right, text.right);
  }
}

// The horizontal bar coming (the window made narrower than its lines)
// takes the foot of the text, and the input line at the foot moves up above
// it rather than under it.
TEST(SessionWindow, TheInputLineStaysAboveTheHorizontalBarWhenItComes) {
  SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_TRUE(h.Enter("60 1⍴5"));
  ASSERT_TRUE(h.Enter("1000000+⍳9"));
  TAPLSessionWin& session = *h.Window();
  TAPLTextPane& pane = *session.TextPane();
  ASSERT_FALSE(pane.HorizontalShown());
  ASSERT_TRUE(pane.OffsetInView(pane.GetSelStart()));
  session.Width.Set(400);
  ASSERT_TRUE(h.Settle());
  ASSERT_TRUE(pane.HorizontalShown());
  gfx::Rect caret;
  pane.GetOffsetRect(pane.GetSelStart(), caret);
  const gfx::Rect shown = pane.GetVisibleImageRect();
  EXPECT_GE(caret.top, shown.top);
  EXPECT_LE(caret.bottom, shown.bottom - pane.GetBarWidth()) << "the bar covers the input line";
}

}  // namespace
}  // namespace zelk::testing
