// The paint box draws through its OnPaint handler; the splitter resizes
// the control beside it, within its minimum size and the enclosing view.
#include <gtest/gtest.h>

#include <memory>

#include "components/controls/paint_box_splitter.h"
#include "components/window_test_support.h"
#include "platform/os/clock.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"

namespace zelk::testing {
namespace {

class Painter : public TObject {
 public:
  void Paint(TObject* sender) {
    ++paints;
    auto* box = dynamic_cast<TPaintBox*>(sender);
    if (!box || !box->GetWindow()) return;
    gfx::Port* port = box->FocusDraw();
    if (!port) return;
    os::Rect f = box->CalcLocalFrameRect();
    port->RGBForeColor(colour);
    port->PaintOval({f.top + 10, f.left + 10, f.bottom - 10, f.right - 10});
  }
  void Moved(TObject*) { ++moves; }
  int paints = 0, moves = 0;
  gfx::RGBColor colour{0x3333, 0x9999, 0x3333};
};

class Splitters : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessWindows();
    form_ = std::make_unique<TForm>();
    form_->SetClientWidth(300);
    form_->SetClientHeight(160);
    left_ = new TPaintBox(form_.get());
    left_->ParentControl.Set(form_.get());
    left_->Width.Set(100);
    left_->Align.Set(align::kLeft);
    splitter_ = new TSplitter(form_.get());
    splitter_->ParentControl.Set(form_.get());
    splitter_->Align.Set(align::kLeft);
    right_ = new TPaintBox(form_.get());
    right_->ParentControl.Set(form_.get());
    right_->Align.Set(align::kClient);
    left_->OnPaint.Set(&painter_, &Painter::Paint);
    splitter_->OnMoved.Set(&painter_, &Painter::Moved);
    form_->Show();
    Drain(app_);
  }
  void Drag(int32_t from_h, int32_t to_h, int clicks = 1) {
    os::Window* w = form_->GetSystemWindow();
    // Separate drags lie a second apart: no double click.
    if (clicks == 1) os::AdvanceFakeClock(1000);
    for (int i = 0; i < clicks; ++i) {
      os::InjectSystemMouse(w, os::EventKind::MouseMoved, {from_h, 50});
      os::InjectSystemMouse(w, os::EventKind::MouseDown, {from_h, 50});
      os::InjectSystemMouse(w, os::EventKind::MouseMoved, {to_h, 50});
      os::InjectSystemMouse(w, os::EventKind::MouseUp, {to_h, 50});
    }
    Drain(app_);
  }

  TestApplication app_;
  std::unique_ptr<TForm> form_;
  TPaintBox *left_ = nullptr, *right_ = nullptr;
  TSplitter* splitter_ = nullptr;
  Painter painter_;
};

TEST_F(Splitters, ANewSplitterFindsItsLeftNeighbour) {
  TSplitter loose(nullptr);
  EXPECT_EQ(loose.GetWidth(), 4);
  EXPECT_EQ(loose.GetHeight(), 100);
  EXPECT_EQ(loose.GetAlign(), align::kLeft);
  EXPECT_EQ(splitter_->FindNeighbour(), left_);
  EXPECT_GT(painter_.paints, 0) << "the paint box drew through OnPaint";
  EXPECT_TRUE(WindowMatchesGolden(*form_, "splitter", 8));
}

TEST_F(Splitters, DraggingResizesTheNeighbourWithinItsLimits) {
  Drag(101, 141);
  EXPECT_EQ(left_->GetWidth(), 140);
  EXPECT_EQ(right_->GetLeft(), 144) << "the client control follows";
  Drag(141, 0);
  EXPECT_EQ(left_->GetWidth(), 30) << "not below the minimum size";
  Drag(31, 31);
  EXPECT_EQ(left_->GetWidth(), 30);
  EXPECT_EQ(painter_.moves, 3) << "a release without moving still counts";
  Drag(31, 1000);
  EXPECT_EQ(left_->GetWidth(), 300 - 30 - 1) << "nor past the view less the minimum";
}

TEST_F(Splitters, ADoubleClickBeeps) {
  uint64_t beeps = os::BeepCount();
  Drag(101, 101, 2);
  EXPECT_EQ(os::BeepCount(), beeps + 1);
  EXPECT_EQ(left_->GetWidth(), 100);
}

}  // namespace
}  // namespace zelk::testing
