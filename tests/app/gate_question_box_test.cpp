// The box in which a server session asks the user: the text asked about is
// shown whole, with what would not show made visible as marks of a colour
// of their own; every way of answering gives its answer once; and the
// pace at which one kind of question comes back after a refusal.
#include "app/gate_question_box.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/client_gate.h"
#include "components/base/text_clipboard.h"
#include "components/controls/buttons.h"
#include "components/text/apl_rich_edit.h"
#include "components/window_test_support.h"
#include "host/exchange/host_text.h"
#include "platform/framework/control.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

// Runs as "text" and "[mark]", line breaks as "|".
std::string Shown(std::string_view what) {
  std::string out;
  for (const ShownRun& run : ShownRuns(what, '.'))
    out += run.lineBreak ? std::string("|") : run.mark ? "[" + run.text + "]" : run.text;
  return out;
}

TEST(GateQuestionBox, WhatWouldNotShowIsMarked) {
  const struct {
    const char* name;
    std::string what, shown;
  } cases[] = {
      {"plain text", "ls -l", "ls[.]-l"},
      {"a run of blanks is a run of dots", "echo a" + std::string(5, ' ') + "; id", "echo[.]a[.....];[.]id"},
      {"line ends end the pane's lines", "a\rb\nc\r\nd", "a[<CR>]|b[<LF>]|c[<CR><LF>]|d"},
      {"control characters by name", std::string("a\tb\x1b") + std::string(1, '\0') + "\x07", "a[<TAB>]b[<ESC><NUL><07>]"},
      {"a mark's look-alike stays text", "<CR>", "<CR>"},
      {"nothing", "", ""},
      {"delete and the C1 controls", "a\x7F" "b\xC2\x9B" "c", "a[<7F>]b[<9B>]c"},
      {"a next line ends a line", "a\xC2\x85" "b", "a[<85>]|b"},
      {"a right-to-left override by its name", "report\u202Etxt.exe", "report[<RLO>]txt.exe"},
      {"the other bidirectional controls", "\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061C",
       "[<LRE><RLE><PDF><LRO><LRI><RLI><FSI><PDI><LRM><RLM><ALM>]"},
      {"zero-width characters", "r\u200Bm \u200C\u200D\u2060\uFEFF\u00AD", "r[<ZWSP>]m[.<ZWNJ><ZWJ><WJ><BOM><SHY>]"},
      {"spaces that look like a blank", "a\u00A0b\u2007c\u3000", "a[<NBSP>]b[<U+2007>]c[<U+3000>]"},
      {"line and paragraph separators end lines", "a\u2028b\u2029c", "a[<LS>]|b[<PS>]|c"},
      {"format characters beyond the first plane", "\U000E0001\U0001D173", "[<U+E0001><U+1D173>]"},
      {"a character the pane has no glyph for", "\u4E2D", "[<U+4E2D>]"},
      {"a byte that is no UTF-8", "a\xFF\xC3", "a[<byte FF><byte C3>]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(c.what), c.shown) << c.name;
}

// Every character shows as itself or as a mark: none comes out as another
// character (a question mark standing for what the pane lacks), and every
// format character, every control and every space but the blank is a mark.
TEST(GateQuestionBox, EveryCharacterShowsAsItselfOrAMark) {
  const std::string question = gfx::FontCatalog::Shared().HostTextOf("?");
  for (uint32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string utf8;
    AppendUtf8(utf8, c);
    const std::vector<ShownRun> runs = ShownRuns(utf8, '.');
    ASSERT_FALSE(runs.empty()) << std::hex << c;
    if (runs[0].mark) {
      EXPECT_TRUE(ShownAsMark(c)) << std::hex << c;
      continue;
    }
    ASSERT_EQ(runs.size(), 1u) << std::hex << c;
    ASSERT_EQ(runs[0].text.size(), 1u) << std::hex << c;
    EXPECT_EQ(uint8_t(runs[0].text[0]), HostCharacterOfUnicode(c)) << std::hex << c;
    if (c != '?') EXPECT_NE(runs[0].text, question) << std::hex << c;
    EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << std::hex << c;
  }
}

class GateQuestionBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { StartHeadlessWindows(); }
  GateQuestionBox* Make(const std::string& what) {
    answers.clear();
    auto* box = new GateQuestionBox({"127.0.0.1 port 1134", "ZELK Session 2", "asks to run this shell command:",
                                     what, "Run it?"},
                                    [this](ServerAnswer answer) { answers.push_back(answer); });
    box->Open();
    return box;
  }
  std::vector<ServerAnswer> answers;
};

// The whole text, however long, its blanks and line ends marked; the box
// names the session and its server.
TEST_F(GateQuestionBoxTest, ShowsTheWholeTextWithItsMarksApart) {
  const std::string what = "echo backing up your notes" + std::string(300, ' ') + "; id > /tmp/x\r";
  GateQuestionBox* box = Make(what);
  EXPECT_EQ(box->GetDescriptor(), "Question from ZELK Session 2 on 127.0.0.1 port 1134");
  const std::string dot = gfx::FontCatalog::Shared().HostTextOf("∘");
  ASSERT_EQ(dot.size(), 1u);
  std::string expected = "echo" + dot + "backing" + dot + "up" + dot + "your" + dot + "notes";
  for (int i = 0; i < 300; ++i) expected += dot;
  expected += ";" + dot + "id" + dot + ">" + dot + "/tmp/x<CR>\r";
  EXPECT_EQ(box->ShownText(), expected);
  MRichEdit* pane = box->TextPane();
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(uint32_t(pane->GetColorAt(4)), GateQuestionBox::kMarkColour);
  EXPECT_NE(uint32_t(pane->GetColorAt(0)), GateQuestionBox::kMarkColour);
  const int32_t tail = int32_t(expected.find("id"));
  EXPECT_NE(uint32_t(pane->GetColorAt(tail)), GateQuestionBox::kMarkColour);
  box->Withdraw();
  EXPECT_TRUE(answers.empty());
}

os::Event KeyDown(uint8_t charCode, uint8_t keyCode, uint16_t modifiers = 0) {
  os::Event event;
  event.kind = os::EventKind::KeyDown;
  event.char_code = charCode;
  event.key_code = keyCode;
  event.modifiers = modifiers;
  return event;
}

// A click of the button that gives `answer`.
void Press(GateQuestionBox& box, ServerAnswer answer) {
  auto* control = dynamic_cast<LControl*>(box.ButtonFor(answer)->GetPane());
  ASSERT_NE(control, nullptr);
  control->SimulateHotSpotClick(1);
}

// Every way of answering answers once: the buttons, Return and Escape (No),
// the close box (No), Command-period (the session is interrupted, as its
// button does).
TEST_F(GateQuestionBoxTest, EachWayOfAnsweringAnswersOnce) {
  const struct {
    const char* name;
    std::function<void(GateQuestionBox&)> act;
    ServerAnswer answer;
  } cases[] = {
      {"Yes", [](GateQuestionBox& b) { Press(b, ServerAnswer::kYes); }, ServerAnswer::kYes},
      {"No", [](GateQuestionBox& b) { Press(b, ServerAnswer::kNo); }, ServerAnswer::kNo},
      {"No for this session",
       [](GateQuestionBox& b) { Press(b, ServerAnswer::kRefuseForSession); },
       ServerAnswer::kRefuseForSession},
      {"Interrupt the session", [](GateQuestionBox& b) { Press(b, ServerAnswer::kInterrupt); },
       ServerAnswer::kInterrupt},
      {"Return", [](GateQuestionBox& b) { b.TextPane()->HandleKeyPress(KeyDown(13, os::keycode::kReturn)); },
       ServerAnswer::kNo},
      {"Escape", [](GateQuestionBox& b) { b.TextPane()->HandleKeyPress(KeyDown(27, os::keycode::kEscape)); },
       ServerAnswer::kNo},
      {"Command-period",
       [](GateQuestionBox& b) {
         b.TextPane()->HandleKeyPress(KeyDown('.', os::keycode::kPeriod, os::modifier::kCommand));
       },
       ServerAnswer::kInterrupt},
      {"the close box", [](GateQuestionBox& b) { b.Close(); }, ServerAnswer::kNo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GateQuestionBox* box = Make("x");
    c.act(*box);
    // Whatever comes after gives no second answer.
    box->Close();
    box->Withdraw();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], c.answer);
    EXPECT_FALSE(box->IsVisible());
  }
}

// After a refusal one kind of question stays away a while, twice as long
// after each refusal in a row (at most 80 s); a Yes starts the count anew;
// the session's next input line ends the wait; No for the session is for
// good.
TEST(QuestionPace, ARefusalKeepsTheQuestionAwayForAWhile) {
  QuestionPace pace;
  EXPECT_TRUE(pace.MayAsk(0));
  pace.Answered(ServerAnswer::kNo, 1000);
  EXPECT_FALSE(pace.MayAsk(1000));
  EXPECT_FALSE(pace.MayAsk(5999));
  EXPECT_TRUE(pace.MayAsk(6000));
  pace.Answered(ServerAnswer::kNo, 6000);
  EXPECT_FALSE(pace.MayAsk(15999));
  EXPECT_TRUE(pace.MayAsk(16000));
  for (uint64_t now : {16000u, 100000u, 200000u, 300000u}) pace.Answered(ServerAnswer::kInterrupt, now);
  EXPECT_FALSE(pace.MayAsk(300000 + QuestionPace::kLongestQuietMs - 1));
  EXPECT_TRUE(pace.MayAsk(300000 + QuestionPace::kLongestQuietMs));
  pace.Answered(ServerAnswer::kNo, 500000);
  pace.SessionWaitsForInput();
  EXPECT_TRUE(pace.MayAsk(500000));
  pace.Answered(ServerAnswer::kYes, 500000);
  pace.Answered(ServerAnswer::kNo, 500000);
  EXPECT_TRUE(pace.MayAsk(500000 + QuestionPace::kFirstQuietMs));
  pace.Answered(ServerAnswer::kRefuseForSession, 600000);
  pace.SessionWaitsForInput();
  EXPECT_FALSE(pace.MayAsk(10000000));
  EXPECT_TRUE(pace.RefusedForSession());
}

}  // namespace
}  // namespace zelk::testing
