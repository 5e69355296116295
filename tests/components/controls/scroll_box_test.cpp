// The scroll box: its bars inside the border, scrolling pinned to the part
// of the frame the bars leave, only the inside moving, and the bars found
// before the controls beneath them.
#include <gtest/gtest.h>

#include <memory>

#include "components/controls/buttons.h"
#include "components/controls/label.h"
#include "components/controls/scroll_box.h"
#include "components/window_test_support.h"

namespace zelk::testing {
namespace {

class ScrollBoxes : public ::testing::Test {
 protected:
  void SetUp() override { StartHeadlessWindows(); }
  TestApplication app_;
};

os::Rect FrameOf(const LPane* pane) {
  os::Point at = pane->GetFrameLocation();
  return {at.v, at.h, at.v + pane->GetFrameHeight(), at.h + pane->GetFrameWidth()};
}

TEST_F(ScrollBoxes, TheBarsStayInsideTheBorder) {
  TScrollBox box(nullptr);
  EXPECT_EQ(box.GetWidth(), 100);
  EXPECT_EQ(box.GetHeight(), 100);
  EXPECT_EQ(box.BorderStyle.Get(), 1);
  ASSERT_NE(box.VertScrollBar, nullptr);
  ASSERT_NE(box.HorzScrollBar, nullptr);
  struct Case {
    const char* name;
    int32_t style;
    os::Rect vertical, horizontal;  // top, left, bottom, right in the box
  };
  const Case cases[] = {
      {"with a border", 1, {1, 84, 99, 99}, {84, 1, 99, 84}},
      {"without", 0, {0, 85, 100, 100}, {85, 0, 100, 85}},
      {"with one again", 2, {1, 84, 99, 99}, {84, 1, 99, 84}},
  };
  for (const Case& c : cases) {
    box.BorderStyle.Set(c.style);
    EXPECT_EQ(FrameOf(box.VertScrollBar), c.vertical) << c.name;
    EXPECT_EQ(FrameOf(box.HorzScrollBar), c.horizontal) << c.name;
  }
  EXPECT_EQ(box.BorderStyle.Get(), 1) << "any style but 0 is a border";
}

TEST_F(ScrollBoxes, ScrollingMovesTheContentsWithinTheImage) {
  TForm form;
  form.SetClientWidth(200);
  form.SetClientHeight(160);
  auto* box = new TScrollBox(&form);
  box->ParentControl.Set(&form);
  box->Left.Set(10);
  box->Top.Set(10);
  box->Width.Set(160);
  box->Height.Set(120);
  box->ResizeImageTo(300, 400, false);
  const char* captions[] = {"First", "Second", "Third", "Fourth", "Fifth"};
  std::vector<TButton*> buttons;
  for (int i = 0; i < 5; ++i) {
    auto* button = new TButton(&form);
    button->Caption.Set(AnsiString(captions[i]));
    button->ParentControl.Set(box);
    button->Left.Set(10 + 40 * i);
    button->Top.Set(10 + 70 * i);
    buttons.push_back(button);
  }
  form.Show();
  Drain(app_);
  EXPECT_EQ(box->VertScrollBar->GetMaxValue(), 400 - (120 - 15)) << "the bar counts what the other bar leaves";
  os::Rect bar = box->VertScrollBar->CalcPortFrameRect();
  os::Rect frame = box->CalcPortFrameRect();
  // The bars moved with the box: inside its border at its right and bottom.
  EXPECT_EQ(bar, (os::Rect{frame.top + 1, frame.right - 16, frame.bottom - 1, frame.right - 1}));
  EXPECT_EQ(box->HorzScrollBar->CalcPortFrameRect(),
            (os::Rect{frame.bottom - 16, frame.left + 1, frame.bottom - 1, frame.right - 16}));
  os::Rect third = buttons[2]->GetPane()->CalcPortFrameRect();

  // Pinned to the image less what the bars leave: 400 - (120 - 15).
  EXPECT_TRUE(box->ScrollPinnedImageBy(0, 1000, true));
  EXPECT_EQ(box->GetScrollPosition().v, 400 - 105);
  EXPECT_FALSE(box->ScrollPinnedImageBy(0, 10, true)) << "already at the end";
  EXPECT_TRUE(box->ScrollPinnedImageBy(40, -200, true));
  EXPECT_EQ(box->GetScrollPosition(), (os::Point{40, 95}));
  EXPECT_EQ(box->VertScrollBar->GetValue(), 95) << "the bar follows";
  EXPECT_EQ(box->VertScrollBar->CalcPortFrameRect(), bar) << "the bars do not scroll";
  os::Rect moved = buttons[2]->GetPane()->CalcPortFrameRect();
  EXPECT_EQ(moved.top, third.top - 95);
  EXPECT_EQ(moved.left, third.left - 40);

  // A control under a bar is not found there: the bar is.
  LPane* fifth = buttons[4]->GetPane();
  os::Rect was = fifth->CalcPortFrameRect();
  fifth->MoveBy(bar.left - 20 - was.left, bar.top + 10 - was.top, false);
  os::Rect under = fifth->CalcPortFrameRect();
  ASSERT_TRUE(under.Contains({bar.left + 2, bar.top + 15}));
  EXPECT_EQ(box->FindDeepestSubPaneContaining(bar.left + 2, bar.top + 15), box->VertScrollBar);
  EXPECT_EQ(box->FindDeepestSubPaneContaining(bar.left - 5, bar.top + 15), fifth);

  Drain(app_);
  EXPECT_TRUE(WindowMatchesGolden(form, "scroll_box", 8));
}

}  // namespace
}  // namespace zelk::testing
