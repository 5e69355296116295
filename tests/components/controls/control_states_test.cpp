// The look of every control in each of its states: normal, hot (the mouse
// over it), pressed, disabled, and focused, checked or mixed where the
// control has them; and the hot look following the mouse from control to
// control and away when it leaves the window.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/controls/buttons.h"
#include "components/controls/combo_box.h"
#include "components/controls/edit.h"
#include "components/controls/page_control.h"
#include "components/controls/range_controls.h"
#include "components/controls/speed_button.h"
#include "components/window_test_support.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"

namespace zelk::testing {
namespace {

// A control held down by the mouse: the pressed look without a tracking loop.
template <typename Control>
class Held : public Control {
 public:
  explicit Held(TComponent* owner) : Control(owner) {}
  void Hold() { this->pressed_ = true; }
};

template <typename Control>
class HeldPart : public Control {
 public:
  explicit HeldPart(TComponent* owner) : Control(owner) {}
  void Hold(int16_t part) { this->pressed_part_ = part; }
};

class ControlStates : public ::testing::Test {
 protected:
  // The form is made once the window system runs.
  void SetUp() override {
    StartHeadlessWindows();
    form_ = std::make_unique<TForm>();
  }
  void TearDown() override { Release(); }
  void Release() {
    while (!owned_.empty()) owned_.pop_back();
  }

  // Places a control of the form at (left, top).
  template <typename C>
  C* Place(C* control, int32_t left, int32_t top) {
    owned_.emplace_back(control);
    control->Left.Set(left);
    control->Top.Set(top);
    control->ParentControl.Set(form_.get());
    return control;
  }

  TestApplication app_;
  std::unique_ptr<TForm> form_;
  std::vector<std::unique_ptr<TControl>> owned_;
};

// Columns: normal, hot, pressed, disabled, and the control's own extra
// states.
constexpr int32_t kColumn[] = {10, 110, 210, 310, 410, 510};

TEST_F(ControlStates, EveryControlInEachState) {
  form_->SetClientWidth(610);
  form_->SetClientHeight(360);
  int32_t top = 10;
  // Push buttons; the last is the form's default button.
  for (int column = 0; column < 5; ++column) {
    auto* button = Place(new Held<TButton>(form_.get()), kColumn[column], top);
    button->Caption.Set(AnsiString(column == 4 ? "Default" : "Button"));
    if (column == 1) button->MouseEnter();
    if (column == 2) button->Hold();
    if (column == 3) button->Enabled.Set(false);
    if (column == 4) button->Default.Set(true);
  }
  top += 30;
  // Check boxes: then checked, and mixed.
  for (int column = 0; column < 6; ++column) {
    auto* box = Place(new Held<TCheckBox>(form_.get()), kColumn[column], top);
    box->Caption.Set(AnsiString(column == 4 ? "Checked" : column == 5 ? "Mixed" : "Check"));
    if (column == 1) box->MouseEnter();
    if (column == 2) box->Hold();
    if (column == 3) box->Enabled.Set(false);
    if (column == 4) box->Checked.Set(true);
    if (column == 5) {
      box->SetMaxValue(2);
      box->LControl::SetValue(2);
    }
  }
  top += 28;
  // Radio buttons: the last one on (the form's group keeps only one on).
  for (int column = 0; column < 5; ++column) {
    auto* radio = Place(new Held<TRadioButton>(form_.get()), kColumn[column], top);
    radio->Caption.Set(AnsiString(column == 4 ? "On" : "Radio"));
    if (column == 1) radio->MouseEnter();
    if (column == 2) radio->Hold();
    if (column == 3) radio->Enabled.Set(false);
    if (column == 4) radio->Checked.Set(true);
  }
  top += 28;
  // Pop-up choices.
  for (int column = 0; column < 4; ++column) {
    auto* combo = Place(new Held<TComboBox>(form_.get()), kColumn[column], top);
    combo->Width.Set(90);
    combo->Items.Add(AnsiString("Choice"));
    if (column == 1) combo->MouseEnter();
    if (column == 2) combo->Hold();
    if (column == 3) combo->Enabled.Set(false);
  }
  top += 30;
  // One-line edits: the last one has the keyboard focus.
  TEdit* focused_edit = nullptr;
  for (int column : {0, 1, 3, 4}) {
    auto* edit = Place(new TEdit(form_.get()), kColumn[column], top);
    edit->Width.Set(90);
    edit->Height.Set(20);
    edit->SetText(AnsiString("Text"));
    if (column == 1) edit->MouseEnter();
    if (column == 3) edit->Enabled.Set(false);
    if (column == 4) focused_edit = edit;
  }
  top += 30;
  // Scroll bars: pressed on the thumb.
  for (int column = 0; column < 4; ++column) {
    auto* bar = Place(new HeldPart<TScrollBar>(form_.get()), kColumn[column], top);
    bar->Width.Set(90);
    bar->Position.Set(40);
    if (column == 1) bar->MouseEnter();
    if (column == 2) bar->Hold(part_code::kThumb);
    if (column == 3) bar->Enabled.Set(false);
  }
  top += 26;
  // Sliders.
  for (int column = 0; column < 4; ++column) {
    auto* slider = Place(new Held<TTrackBar>(form_.get()), kColumn[column], top);
    slider->Width.Set(90);
    slider->Position.Set(4);
    if (column == 1) slider->MouseEnter();
    if (column == 2) slider->Hold();
    if (column == 3) slider->Enabled.Set(false);
  }
  top += 36;
  // Spin arrows: pressed on the lower arrow.
  for (int column = 0; column < 4; ++column) {
    auto* spin = Place(new HeldPart<TUpDown>(form_.get()), kColumn[column], top);
    if (column == 1) spin->MouseEnter();
    if (column == 2) spin->Hold(part_code::kDownArrow);
    if (column == 3) spin->Enabled.Set(false);
  }
  top += 36;
  // Speed buttons: the last one down (it belongs to a group, so it stays).
  for (int column = 0; column < 5; ++column) {
    auto* speed = Place(new Held<TSpeedButton>(form_.get()), kColumn[column], top);
    speed->Width.Set(80);
    speed->Height.Set(22);
    speed->Caption.Set(AnsiString(column == 4 ? "Down" : "Speed"));
    if (column == 1) speed->MouseEnter();
    if (column == 2) speed->Hold();
    if (column == 3) speed->Enabled.Set(false);
    if (column == 4) {
      speed->GroupIndex.Set(1);
      speed->Down.Set(true);
    }
  }
  top += 30;
  // Tabs: the second tab under the mouse.
  auto* pages = Place(new TPageControl(form_.get()), kColumn[0], top);
  pages->Width.Set(290);
  pages->Height.Set(50);
  for (const char* title : {"Shown", "Hot", "Other"}) {
    // The page control frees its sheets.
    auto* sheet = new TTabSheet(form_.get());
    sheet->Caption.Set(AnsiString(title));
    sheet->PageControl.Set(pages);
  }
  os::Rect hot_tab = pages->TabRect(1);
  os::Event moved;
  pages->GetTabs()->AdjustMouseSelf(
      [&] {
        os::Point p{hot_tab.left + 5, hot_tab.top + 5};
        pages->GetTabs()->LocalToPortPoint(p);
        return p;
      }(),
      moved);
  EXPECT_EQ(pages->GetTabs()->HotTab(), 1);

  form_->Show();
  focused_edit->SetFocus();
  Drain(app_);
  EXPECT_TRUE(WindowMatchesGolden(*form_, "control_states", 8));
  Release();
}

TEST_F(ControlStates, TheHotLookFollowsTheMouse) {
  form_->SetClientWidth(200);
  form_->SetClientHeight(60);
  auto* ok = Place(new TButton(form_.get()), 10, 10);
  auto* check = Place(new TCheckBox(form_.get()), 100, 10);
  form_->Show();
  Drain(app_);
  auto move_to = [&](TControl* control) {
    os::AdvanceFakeClock(100);
    os::InjectSystemMouse(form_->GetSystemWindow(), os::EventKind::MouseMoved,
                          {control->GetLeft() + 5, control->GetTop() + 5});
    Drain(app_);
  };
  move_to(ok);
  EXPECT_TRUE(ok->IsHot());
  EXPECT_FALSE(check->IsHot());
  move_to(check);
  EXPECT_FALSE(ok->IsHot());
  EXPECT_TRUE(check->IsHot());
  // Leaving the window leaves no control hot.
  os::Event left;
  left.kind = os::EventKind::MouseLeft;
  left.window = form_->GetSystemWindow();
  os::PostEvent(left);
  Drain(app_);
  EXPECT_FALSE(check->IsHot());
  EXPECT_EQ(LPane::GetHotPane(), nullptr);
  // A hot control that goes leaves nothing behind.
  move_to(ok);
  EXPECT_EQ(LPane::GetHotPane(), ok);
  Release();
  EXPECT_EQ(LPane::GetHotPane(), nullptr);
}

// Scripts read whether a control is hot: "hot" is "1" or "0".
std::optional<std::string> HotState(TControl* control, const std::string& prop) {
  if (prop != "hot") return std::nullopt;
  if (auto* control_pane = dynamic_cast<LControl*>(control->GetPane())) return control_pane->IsHot() ? "1" : "0";
  if (auto* edit = dynamic_cast<TEdit*>(control)) return edit->IsHot() ? "1" : "0";
  return std::nullopt;
}

TEST(ControlStateScripts, TheHotLookFollowsTheMouse) {
  StartHeadlessWindows();
  static bool installed = false;
  if (!installed) {
    installed = true;
    AddScriptProbe({nullptr, &HotState});
  }
  RunEventScript(std::string(ZELK_TESTS_DIR) + "/components/scripts/hot_controls.events");
}

}  // namespace
}  // namespace zelk::testing
