// The line-number margin in a headless window: its width follows the
// widest number and the current line, it draws one label per shown line
// (with stop dots, the red highlight and the current-line icon), and a
// click in the stop column toggles the stop of a body line.
#include "components/text/line_number_scroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "components/window_test_support.h"
#include "platform/framework/window.h"
#include "platform/gfx/port.h"

namespace zelk {
namespace {

// A text of `lines` lines of one height, never scrolled; points are the
// text pane's local coordinates.
class FakeText : public CNumberedText {
 public:
  LView* TextPane() const override { return pane; }
  int32_t LineCount() const override { return lines; }
  bool IsEmpty() const override { return lines == 0; }
  bool EndsWithReturn() const override { return ends_with_return; }
  gfx::TextState TypingStyle() const override { return {0, size, 0, 1}; }
  int32_t TopMargin() const override { return 0; }
  int32_t LineAtPoint(os::Point p) const override {
    return std::clamp((p.v - pane->CalcLocalFrameRect().top) / line_height, 0, std::max(0, lines - 1));
  }
  int32_t LineTop(int32_t line) const override { return line * line_height; }
  int32_t TextLength() const override { return lines * 10; }
  int32_t OffsetAtPoint(os::Point p) const override { return LineAtPoint(p) * 10; }
  int32_t LineOfOffset(int32_t offset) const override { return offset / 10; }
  int32_t LineStart(int32_t line) const override { return line * 10; }
  void ShowOffset(int32_t) override {}

  LView* pane = nullptr;
  int32_t lines = 9;
  int32_t size = 12;
  int32_t line_height = 1;
  bool ends_with_return = false;
};

class FakeEditor : public CNumberedEditor {
 public:
  bool NumberingMode() const override { return numbering; }
  bool IsStopLine(int32_t line) const override { return stops.count(line) != 0; }
  void ToggleStop(int32_t line) override {
    if (!stops.erase(line)) stops.insert(line);
  }
  bool numbering = false;
  std::set<int32_t> stops;
};

class LineNumberMargin : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::StartHeadlessWindows();
    window_ = std::make_unique<LWindow>(os::WindowKind::Plain, os::Rect{40, 40, 240, 340}, "Margin", 0, nullptr);
    scroller_ = new CScrollerWithLinenums;
    scroller_->PutInside(window_.get());
    scroller_->ResizeFrameTo(300, 200, false);
    text_.pane = new LView;
    text_.pane->PutInside(scroller_);
    text_.pane->ResizeFrameTo(280, 200, false);
    text_.pane->PlaceInSuperImageAt(20, 0, false);
    scroller_->SetText(&text_);
    scroller_->SetEditWindow(&editor_);
    text_.line_height = scroller_->LineHeight();
    window_->Show();
  }

  int32_t TextLeft() const { return text_.pane->GetFrameLocation().h; }
  int32_t LabelWidth(const std::string& label) {
    return window_->GetPort().Fonts().Resolve(0, text_.size, 0).TextWidth(label);
  }

  // The margin's own drawing, one line per text or shape.
  std::vector<std::string> Drawn() {
    gfx::Picture picture(gfx::Rect{-100, -100, 1000, 1000});
    gfx::Port port(picture, window_->GetPort().Fonts());
    scroller_->DrawSelf(port);
    std::vector<std::string> out;
    for (const gfx::PictureOp& op : picture.Ops()) {
      if (op.kind == gfx::PictureOp::Kind::kText) {
        out.push_back(op.chars + (op.fore.red > op.fore.green ? " red" : ""));  // dimmed or not
      } else if (op.kind == gfx::PictureOp::Kind::kShape && op.shape.kind == gfx::ShapeKind::kOval) {
        out.push_back("dot " + std::to_string(op.shape.rect.left) + "," + std::to_string(op.shape.rect.bottom));
      } else if (op.kind == gfx::PictureOp::Kind::kShape && op.shape.kind == gfx::ShapeKind::kPolygon) {
        out.push_back("icon");
      }
    }
    return out;
  }

  void ClickAt(int32_t h, int32_t v) {
    SMouseDownEvent event;
    event.whereLocal = {h, v};
    event.wherePort = {h, v};
    scroller_->LocalToPortPoint(event.wherePort);
    scroller_->ClickSelf(event);
  }

  std::unique_ptr<LWindow> window_;
  CScrollerWithLinenums* scroller_ = nullptr;
  FakeText text_;
  FakeEditor editor_;
};

TEST_F(LineNumberMargin, TheMarginFitsTheWidestNumberAndTheCurrentLine) {
  scroller_->DrawMargin(true);
  const int32_t narrow = LabelWidth("[9]") + 22;
  EXPECT_EQ(TextLeft(), narrow);
  EXPECT_EQ(text_.pane->GetFrameWidth(), 300 - narrow) << "the text's right edge stays";
  scroller_->SetCurrentLine(3);
  EXPECT_EQ(TextLeft(), narrow + 16);
  EXPECT_TRUE(scroller_->InStopColumn(narrow + 16 - 30));
  EXPECT_FALSE(scroller_->InStopColumn(narrow + 16 - 31));
  scroller_->SetCurrentLine(-1);
  EXPECT_EQ(TextLeft(), narrow);
  EXPECT_TRUE(scroller_->InStopColumn(narrow - 14));
  EXPECT_FALSE(scroller_->InStopColumn(narrow - 15));
  EXPECT_FALSE(scroller_->InStopColumn(narrow)) << "the text itself";
}

TEST_F(LineNumberMargin, LabelsDotsHighlightAndIcon) {
  scroller_->DrawMargin(true);
  editor_.stops = {2};
  scroller_->SetHighlightLine(4);
  std::vector<std::string> drawn = Drawn();
  const int32_t lh = text_.line_height;
  const int32_t descent = window_->GetPort().Fonts().Resolve(0, 12, 0).Metrics().descent;
  const std::string dot_bottom = std::to_string(scroller_->FirstBaseline(0) + 2 * lh + descent - (lh - 7) / 2);
  std::vector<std::string> expected{"[0]", "[1]", "[2]", "dot " + std::to_string(TextLeft() + 3 - 14) + "," + dot_bottom,
                                    "[3]", "[4] red", "[5]", "[6]", "[7]", "[8]"};
  EXPECT_EQ(drawn, expected);

  editor_.numbering = true;
  drawn = Drawn();
  EXPECT_EQ(drawn.front(), "1:");
  EXPECT_EQ(drawn.back(), "9:");
  editor_.numbering = false;

  // The current line's icon comes before its label; the dot moves left.
  scroller_->SetCurrentLine(1);
  drawn = Drawn();
  ASSERT_GE(drawn.size(), 4u);
  EXPECT_EQ(drawn[1], "icon");
  EXPECT_EQ(drawn[2], "[1]");
  EXPECT_EQ(drawn[4], "dot " + std::to_string(TextLeft() + 3 - 30) + "," + dot_bottom);
  EXPECT_EQ(scroller_->IconRect().Width(), 17);
  EXPECT_EQ(scroller_->IconRect().Height(), 16);

  // A text ending with a return numbers the empty line after it.
  scroller_->SetCurrentLine(-1);
  text_.ends_with_return = true;
  drawn = Drawn();
  EXPECT_EQ(drawn.back(), "[9]");

  // Without numbers: the grey margin alone.
  scroller_->SetShowLineNumbers(false);
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(LineNumberMargin, TheStopColumnTogglesBodyLines) {
  scroller_->DrawMargin(true);
  const int32_t lh = text_.line_height, column = TextLeft() - 7;
  ClickAt(column, lh / 2);
  EXPECT_TRUE(editor_.stops.empty()) << "line 0, the header, takes no stop";
  ClickAt(column, 8 * lh + lh / 2);
  EXPECT_EQ(editor_.stops, (std::set<int32_t>{8})) << "the last line";
  ClickAt(column, 8 * lh + 1);
  EXPECT_TRUE(editor_.stops.empty()) << "a second click takes it away";
  ClickAt(TextLeft() - 30, 3 * lh);
  EXPECT_TRUE(editor_.stops.empty()) << "left of the column";
  editor_.numbering = true;
  ClickAt(column, 3 * lh);
  EXPECT_TRUE(editor_.stops.empty()) << "numbering mode leaves clicks to the framework";
}

}  // namespace
}  // namespace zelk
