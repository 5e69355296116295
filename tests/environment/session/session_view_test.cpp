// The session window as a view of its text: the keys that move the caret
// end a selection, the user's changes cannot merge or remove lines of the
// history, the caret line stays in view after output, a resize or a change
// of font size, and the wheel scrolls the session.
#include <gtest/gtest.h>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "components/base/text_clipboard.h"
#include "environment/session/session_window.h"
#include "environment/session_test_support.h"
#include "host/exchange/host_text.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

// UTF-8 text (\n for a line end) on the clipboard as host text.
void PutOnClipboard(const std::string& utf8) {
  std::vector<uint8_t> host;
  for (size_t i = 0; i < utf8.size();) {
    size_t used = 0;
    const uint32_t cp = DecodeUtf8(std::string_view(utf8).substr(i), used);
    host.push_back(cp == '\n' ? uint8_t('\r') : HostCharacterOfUnicode(cp));
    i += std::max<size_t>(used, 1);
  }
  PutClipboardHostText(host, true);
}

// Whether the character rectangle of an offset lies wholly in the part of
// the pane its frame shows.
bool OffsetShown(const TAPLTextPane& pane, int32_t offset) {
  gfx::Rect r;
  pane.GetOffsetRect(offset, r);
  const gfx::Rect frame = pane.GetVisibleImageRect();
  return r.top >= frame.top && r.bottom <= frame.bottom;
}

// Whether the text's last line reaches down to the frame's lower part:
// no more than the engine's room below the text (five lines) stands empty.
bool NoBlankLowerHalf(const TAPLTextPane& pane) {
  gfx::Rect last;
  pane.GetOffsetRect(pane.GetTextLength(), last);
  const gfx::Rect frame = pane.GetVisibleImageRect();
  return frame.bottom - last.bottom <= frame.Height() / 2;
}

class SessionView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.Ready());
  }
  TAPLSessionWin& Window() { return *h.Window(); }
  TAPLTextPane& Pane() { return *h.Window()->TextPane(); }

  SessionHarness h;
};

// Select All, End and a letter: End moves the caret to the end of the
// line and the selection goes, so the letter is typed at the prompt; the
// same with Control+End, and Home with Control to the start.
TEST_F(SessionView, KeysThatMoveTheCaretEndTheSelection) {
  ASSERT_TRUE(h.Enter("A←1"));
  const std::string before = h.Text();
  const struct {
    uint8_t key;
    uint16_t modifiers;
  } moves[] = {{os::keycode::kEnd, 0}, {os::keycode::kEnd, os::modifier::kCommand}};
  for (const auto& move : moves) {
    Pane().SelectAll();
    h.Key(move.key, move.modifiers);
    h.Text("Z");
    h.Settle();
    EXPECT_EQ(h.Text(), before + "Z");
    h.Key(os::keycode::kDelete);
    h.Settle();
    ASSERT_EQ(h.Text(), before);
  }
  // Shift+Control+Home selects from the caret back to the start.
  h.Key(os::keycode::kHome, os::modifier::kCommand | os::modifier::kShift);
  h.Settle();
  EXPECT_EQ(Pane().GetSelStart(), 0);
  EXPECT_EQ(Pane().GetSelLength(), Pane().GetTextLength());
}

// Typing, deleting or pasting over a selection that holds a line end of
// the history is refused: the session stays whole.  A change within one
// earlier line is the session's way of entering it again and stays allowed.
TEST_F(SessionView, TheHistoryCannotBeWipedByTypingOverIt) {
  ASSERT_TRUE(h.Enter("A←1"));
  ASSERT_TRUE(h.Enter("B←2"));
  const std::string before = h.Text();
  const auto overSelection = [&](int32_t start, int32_t end, const std::function<void()>& act) {
    Pane().SelectRange(start, end);
    act();
    h.Settle();
    EXPECT_EQ(h.Text(), before) << start << ".." << end;
  };
  const int32_t length = Pane().GetTextLength();
  const int32_t promptStart = Pane().StartOfLine(Pane().LastLine());
  const std::function<void()> actions[] = {
      [&] { h.Text("Z"); },
      [&] { h.Key(os::keycode::kDelete); },
      [&] { Pane().ObeyCommand(text_command::kClear, nullptr); },
      [&] { Pane().ObeyCommand(text_command::kCut, nullptr); },
      [&] {
        PutOnClipboard("PASTED");
        Pane().ObeyCommand(text_command::kPaste, nullptr);
      },
  };
  for (const auto& act : actions) {
    overSelection(0, length, act);                           // everything
    overSelection(promptStart - 3, promptStart + 2, act);    // the line end before the prompt
    overSelection(Pane().StartOfLine(1) - 1, Pane().StartOfLine(1) + 1, act);  // one of the history
  }
  // Backspace at the start of the prompt line would join it to the history.
  Pane().SelectRange(promptStart, promptStart);
  h.Key(os::keycode::kDelete);
  h.Settle();
  EXPECT_EQ(h.Text(), before);
  // An earlier line changed within itself is entered again at the end and
  // goes back to what it was.
  const int32_t line = Pane().LastLine() - 1;
  ASSERT_EQ(Utf8OfHost(Pane().LineText(line)), "      B←2");
  Pane().SelectRange(Pane().EndOfLine(line) - 1, Pane().EndOfLine(line));
  h.Text("5");
  h.Settle();
  EXPECT_EQ(Utf8OfHost(Pane().LineText(line)), "      B←5");
  ASSERT_TRUE(h.Enter(""));
  EXPECT_EQ(h.Text(), before + "B←5\n      ");
}

// Lines the user puts at the prompt are the user's to take back: a pasted
// block of lines can be deleted line end and all, the history before it not.
TEST_F(SessionView, LinesTypedAtThePromptCanBeTakenBack) {
  ASSERT_TRUE(h.Enter("A←1"));
  const std::string before = h.Text();
  PutOnClipboard("X←1\nY←2\nZ←3");
  Pane().ObeyCommand(text_command::kPaste, nullptr);
  h.Settle();
  ASSERT_EQ(h.Text(), before + "X←1\nY←2\nZ←3");
  for (int i = 0; i < 11; ++i) h.Key(os::keycode::kDelete);
  h.Settle();
  EXPECT_EQ(h.Text(), before);
  // The same with the selection: from the prompt to the end.
  Pane().ObeyCommand(text_command::kPaste, nullptr);
  Pane().SelectRange(int32_t(Pane().GetTextLength() - 11), Pane().GetTextLength());
  h.Key(os::keycode::kDelete);
  h.Settle();
  EXPECT_EQ(h.Text(), before);
  // Backspace goes on through the prompt's blanks and stops at the history.
  for (int i = 0; i < 8; ++i) h.Key(os::keycode::kDelete);
  h.Settle();
  EXPECT_EQ(h.Text(), before.substr(0, before.size() - 6));
}

// After long output the new prompt is in view without typing.
TEST_F(SessionView, TheCaretLineIsInViewAfterOutput) {
  ASSERT_TRUE(h.Enter("⍳500"));
  ASSERT_TRUE(h.Enter("⍳1000"));
  EXPECT_EQ(h.LastLine(), "      ");
  EXPECT_TRUE(OffsetShown(Pane(), Pane().GetTextLength()));
  EXPECT_TRUE(NoBlankLowerHalf(Pane()));
}

// A window made taller or shorter, and a larger or smaller font, keep the
// end of the session in view and leave no blank lower half.
TEST_F(SessionView, AResizeOrAFontChangeKeepsTheEndInView) {
  ASSERT_TRUE(h.Enter("⍳1000"));
  TAPLSessionWin& w = Window();
  const struct {
    int32_t width, height, fontSize;
  } steps[] = {{500, 200, 12}, {600, 700, 12}, {400, 300, 12}, {600, 500, 24}, {600, 500, 9}, {700, 800, 12}};
  for (const auto& step : steps) {
    w.SetWidth(step.width);
    w.SetHeight(step.height);
    h.frontEnd.settings.block.text_font_size = step.fontSize;
    w.HandleSessionMessage(session_message::kTextFont, 0, 0);
    h.Settle();
    EXPECT_TRUE(OffsetShown(Pane(), Pane().GetTextLength())) << step.width << "x" << step.height << " " << step.fontSize;
    EXPECT_TRUE(NoBlankLowerHalf(Pane())) << step.width << "x" << step.height << " " << step.fontSize;
  }
}

// Output that trims the oldest third of a long session keeps the end in
// view, the view filled.
TEST_F(SessionView, TrimmingTheSessionKeepsTheEndInView) {
  h.frontEnd.settings.block.session_length = 4000;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(h.Enter("⍳300"));
    EXPECT_LE(Pane().GetTextLength(), 4000);
    EXPECT_TRUE(OffsetShown(Pane(), Pane().GetTextLength())) << i;
    EXPECT_TRUE(NoBlankLowerHalf(Pane())) << i;
  }
}

// The wheel scrolls the session three lines a notch, the caret staying at
// the prompt, and stops at the top; three lines of the session's font size
// after a change of it.
TEST_F(SessionView, TheWheelScrollsTheSession) {
  ASSERT_TRUE(h.Enter("⍳1000"));
  TAPLTextPane& pane = Pane();
  const int32_t caret = pane.GetSelStart();
  const int32_t top = pane.GetScrollPosition().v;
  const int32_t line = pane.GetLineHeight(0);
  ASSERT_GT(top, 3 * line);
  os::Rect frame = pane.CalcPortFrameRect();
  const os::Point centre{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
  os::InjectSystemWheel(Window().GetSystemWindow(), centre, 0, 1);
  h.Settle();
  EXPECT_EQ(pane.GetScrollPosition().v, top - 3 * line);
  os::InjectSystemWheel(Window().GetSystemWindow(), centre, 0, 1000);
  h.Settle();
  EXPECT_EQ(pane.GetScrollPosition().v, 0);
  EXPECT_EQ(pane.GetSelStart(), caret);
  // Typing brings the prompt back into view.
  h.Text("1");
  h.Settle();
  EXPECT_TRUE(OffsetShown(pane, pane.GetTextLength()));
  // After a change of font size a notch is three lines of the new size.
  for (const int32_t size : {24, 9}) {
    h.frontEnd.settings.block.text_font_size = size;
    Window().HandleSessionMessage(session_message::kTextFont, 0, 0);
    h.Settle();
    const int32_t sized = pane.GetLineHeight(pane.LastLine());
    ASSERT_NE(sized, line) << size;
    const int32_t end = pane.GetScrollPosition().v;
    ASSERT_GT(end, 3 * sized) << size;
    os::InjectSystemWheel(Window().GetSystemWindow(), centre, 0, 1);
    h.Settle();
    EXPECT_EQ(pane.GetScrollPosition().v, end - 3 * sized) << size;
    os::InjectSystemWheel(Window().GetSystemWindow(), centre, 0, -1);
    h.Settle();
    EXPECT_EQ(pane.GetScrollPosition().v, end) << size;
  }
}

}  // namespace
}  // namespace zelk::testing
