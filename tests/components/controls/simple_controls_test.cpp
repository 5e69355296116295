// Buttons, check boxes, radio buttons, labels and group boxes: their
// defaults, the roles a button takes in its form, the radio groups, the
// label's line rules, and how each looks in its states.
#include <gtest/gtest.h>

#include <memory>

#include "components/controls/buttons.h"
#include "components/controls/label.h"
#include "components/window_test_support.h"
#include "platform/framework/broadcaster.h"

namespace zelk::testing {
namespace {

// Seven pixels a character: the line rules without fonts.
int32_t FixedWidth(std::string_view text, void*) { return static_cast<int32_t>(text.size()) * 7; }

std::vector<std::string> Lines(std::string_view text, int32_t width) {
  std::vector<std::string> out;
  for (auto [from, to] : WrapLines(text, width, FixedWidth, nullptr)) out.emplace_back(text.substr(from, to - from));
  return out;
}

TEST(LabelLines, BreakAtBlanksAndLineEnds) {
  struct Case {
    const char* name;
    const char* text;
    int32_t width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"fits", "one two", 70, {"one two"}},
      {"breaks at the last blank", "one two three", 56, {"one two", "three"}},
      {"blanks after the break are skipped", "one   two", 28, {"one", "two"}},
      {"a word wider than the line breaks inside", "abcdefgh", 35, {"abcde", "fgh"}},
      {"CR and LF each end a line", "a\rb\nc", 70, {"a", "b", "c"}},
      {"CR LF gives an empty line between", "a\r\nb", 70, {"a", "", "b"}},
      {"a trailing line end gives an empty last line", "a\r", 70, {"a", ""}},
      {"empty text is one line", "", 70, {""}},
      {"narrower than a character still ends", "abc", 3, {"a", "b", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.text, c.width), c.lines) << c.name;
}

TEST(LabelLines, FrameworkTextTurnsLineEndsIntoCR) {
  EXPECT_EQ(LabelFrameworkText("a\r\nb\nc\rd"), "a\rb\rc\rd");
  EXPECT_EQ(LabelFrameworkText("\n"), "\r");
}

TEST(RadioCaption, FitsTheWidestLineAndCountsEveryLineEnd) {
  CaptionFit two = FitRadioCaption("ab\r\nabcd", 15, FixedWidth, nullptr);
  EXPECT_EQ(two.width, 4 * 7 + 30);
  EXPECT_EQ(two.height, 45) << "CR LF gives three lines";
  CaptionFit empty = FitRadioCaption("", 15, FixedWidth, nullptr);
  EXPECT_EQ(empty.width, 30);
  EXPECT_EQ(empty.height, 18) << "at least 18";
}

class SimpleControls : public ::testing::Test {
 protected:
  void SetUp() override { StartHeadlessWindows(); }
  TestApplication app;
};

TEST_F(SimpleControls, ControlsMadeFromAnOwnerHaveTheirDefaults) {
  TButton button(nullptr);
  EXPECT_EQ(button.GetWidth(), 70);
  EXPECT_EQ(button.GetHeight(), 20);
  EXPECT_EQ(button.GetLeft(), 0);
  EXPECT_EQ(button.GetDescriptor(), "");
  EXPECT_FALSE(button.Cancel.Get());
  EXPECT_FALSE(button.Default.Get());
  TCheckBox check(nullptr);
  EXPECT_EQ(check.GetWidth(), 100);
  EXPECT_EQ(check.GetHeight(), 18);
  TRadioButton radio(nullptr);
  EXPECT_EQ(radio.GetWidth(), 115);
  TLabel label(nullptr);
  EXPECT_EQ(label.GetCaption().ToStdString(), "Label");
  EXPECT_TRUE(label.AutoSize.Get());
  EXPECT_FALSE(label.WordWrap.Get());
  gfx::Bitmap scratch(1, 1, 32);
  gfx::Port port(scratch);
  port.TextFont(ThemePainter::kControlFont);
  port.TextSize(ThemePainter::kControlFontSize);
  gfx::FontMetrics m = port.GetFontInfo();
  EXPECT_EQ(label.GetWidth(), port.StringWidth("Label") + 10);
  EXPECT_EQ(label.GetHeight(), m.ascent + m.descent + m.leading);
}

TEST_F(SimpleControls, ButtonsTakeAndGiveUpTheirRolesInTheForm) {
  TForm form;
  TButton first(&form), second(&form), other(nullptr);
  first.Default.Set(true);
  EXPECT_EQ(form.DefaultButton, &first);
  second.Default.Set(true);
  EXPECT_EQ(form.DefaultButton, &second);
  EXPECT_TRUE(first.Default.Get()) << "the first keeps its outline";
  first.Default.Set(false);
  EXPECT_EQ(form.DefaultButton, &second) << "not the form's default: only the outline goes";
  EXPECT_FALSE(first.Default.Get());

  form.CloseClicksCancel = true;
  first.Cancel.Set(true);
  EXPECT_EQ(form.CancelButton, &first);
  EXPECT_FALSE(form.CloseClicksCancel) << "the close box closes the form normally again";
  second.Cancel.Set(false);
  EXPECT_EQ(form.CancelButton, &first) << "another button's false leaves the form alone";
  first.Cancel.Set(false);
  EXPECT_EQ(form.CancelButton, nullptr);

  other.Default.Set(true);
  other.Cancel.Set(true);
  EXPECT_TRUE(other.Default.Get());
  EXPECT_TRUE(other.Cancel.Get());
}

class MessageCounter : public LListener {
 public:
  void ListenToMessage(MessageT message, void*) override { heard.push_back(message); }
  std::vector<MessageT> heard;
};

TEST_F(SimpleControls, CheckedBroadcastsOnlyWhenTheValueChanges) {
  TCheckBox check(nullptr);
  MessageCounter counter;
  check.SetValueMessage(77);
  check.AddListener(&counter);
  EXPECT_FALSE(check.Checked.Get());
  check.Checked.Set(true);
  EXPECT_TRUE(check.Checked.Get());
  check.Checked.Set(true);
  EXPECT_EQ(counter.heard, std::vector<MessageT>{77});
}

TEST_F(SimpleControls, RadioCaptionsSizeTheButton) {
  TRadioButton radio(nullptr);
  radio.Caption.Set(AnsiString(""));
  EXPECT_EQ(radio.GetWidth(), 30);
  EXPECT_GE(radio.GetHeight(), 18);
  radio.Caption.Set(AnsiString("one\r\ntwo"));
  EXPECT_GE(radio.GetHeight(), 3 * 13) << "three lines";
}

TEST_F(SimpleControls, WrappingLabelsWidenForTheirWidestWordOnly) {
  TLabel label(nullptr);
  label.WordWrap.Set(true);
  label.Width.Set(20);
  label.Caption.Set(AnsiString("a enormouslylongword b"));
  int32_t widened = label.GetWidth();
  EXPECT_GT(widened, 20);
  label.Width.Set(400);
  label.Caption.Set(AnsiString("a enormouslylongword b"));
  EXPECT_EQ(label.GetWidth(), 400) << "a wrapping label never shrinks";
  label.Caption.Set(AnsiString(""));
  EXPECT_EQ(label.GetWidth(), 400) << "empty and wrapping: the width stays";
  label.WordWrap.Set(false);
  label.Caption.Set(AnsiString(""));
  EXPECT_EQ(label.GetWidth(), 0);
  label.Caption.Set(AnsiString("x\ny"));
  EXPECT_EQ(label.GetDescriptor(), "x\ry");
}

TEST_F(SimpleControls, GroupBoxesKeepOneRadioOnAndAlignInsideTheirFrame) {
  TForm form;
  TGroupBox box(&form);
  box.ParentControl.Set(&form);
  TRadioButton a(&form), b(&form);
  TCheckBox check(&form);
  a.ParentControl.Set(&box);
  EXPECT_TRUE(a.Checked.Get()) << "the first radio taken in is turned on";
  check.ParentControl.Set(&box);
  EXPECT_FALSE(check.Checked.Get());
  b.Checked.Set(true);
  b.ParentControl.Set(&box);
  EXPECT_FALSE(a.Checked.Get()) << "one taken in that is on takes over";
  a.Checked.Set(true);
  EXPECT_FALSE(b.Checked.Get());
  a.ParentControl.Set(&form);
  b.Checked.Set(true);
  EXPECT_TRUE(a.Checked.Get()) << "a radio taken out no longer answers to the box";

  os::Rect area = box.GetAlignArea();
  EXPECT_EQ(area.top, 0);
  box.SetDescriptor("Title");
  area = box.GetAlignArea();
  EXPECT_EQ(area.top, 21);
  EXPECT_EQ(area.left, 1);
  EXPECT_EQ(area.right, box.GetWidth() - 1);
}

TEST_F(SimpleControls, TheControlsInTheirStates) {
  std::unique_ptr<TForm> form(new TForm(nullptr, 2010));
  EventLog log;
  log.Attach(form.get());
  form->Show();
  auto* normal = dynamic_cast<TButton*>(FindControl(form.get(), "Default"));
  ASSERT_NE(normal, nullptr);
  normal->Default.Set(true);
  auto* lines = dynamic_cast<TLabel*>(FindControl(form.get(), "Lines"));
  lines->Caption.Set(AnsiString("Two\rlines"));
  Drain(app);
  EXPECT_TRUE(WindowMatchesGolden(*form, "simple_controls", 8));
  EXPECT_TRUE(dynamic_cast<TRadioButton*>(FindControl(form.get(), "Small"))->Checked.Get());
}

TEST_F(SimpleControls, LabelsInTheAplFontsDrawTheirOwnText) {
  TForm form;
  form.SetClientWidth(300);
  form.SetClientHeight(150);
  struct Row {
    const char* font;
    int32_t colour;  // 0x00BBGGRR
    bool enabled;
    const char* caption;
  };
  const Row rows[] = {
      {"ZELK Mac", 0, true, "Black in ZELK Mac"},
      {"ZELK Bitmapped", 0x0000FF, true, "Red in ZELK Bitmapped"},
      {"ZELK Mac", 0x0000FF, false, "Red, disabled: paler"},
      {"ZELK Mac", 0, false, "Black, disabled: grey"},
      {"Geneva", 0xFF0000, true, "Blue in another font"},
  };
  std::vector<std::unique_ptr<TLabel>> labels;
  int32_t top = 10;
  for (const Row& row : rows) {
    auto label = std::make_unique<TLabel>(&form);
    label->Font.Get()->Name.Set(AnsiString(row.font));
    label->Font.Get()->Color.Set(row.colour);
    label->Font.Get()->Size.Set(14);
    label->Caption.Set(AnsiString(row.caption));
    label->Left.Set(10);
    label->Top.Set(top);
    label->Enabled.Set(row.enabled);
    label->ParentControl.Set(&form);
    top += label->GetHeight() + 6;
    bool apl = std::string(row.font).rfind("ZELK", 0) == 0;
    EXPECT_EQ(label->DrawsOwnText(), apl) << row.caption;
    labels.push_back(std::move(label));
  }
  // A font change sizes the label to its text.
  int32_t width = labels[0]->GetWidth();
  labels[0]->Font.Get()->Size.Set(20);
  EXPECT_GT(labels[0]->GetWidth(), width);
  labels[0]->Font.Get()->Size.Set(14);
  EXPECT_EQ(labels[0]->GetWidth(), width);
  form.Show();
  Drain(app);
  EXPECT_TRUE(WindowMatchesGolden(form, "labels_in_apl_fonts", 8));
  labels.clear();
}

}  // namespace
}  // namespace zelk::testing
