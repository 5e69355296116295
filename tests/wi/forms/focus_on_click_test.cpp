// Clicks and the keyboard focus of a program's form: a click on a control
// that can hold the focus moves it there with both events (onUnFocus for
// the control that had it, then onFocus), and a click on anything else
// leaves the focus, and its events, where they were.  Every class a form
// holds is clicked between two edits while the program waits in its event
// loop, its handlers writing what they hear to the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "components/model/component.h"
#include "components/model/form.h"
#include "platform/framework/window.h"
#include "platform/os/event.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "wi/forms/forms_test_support.h"

namespace zelk::testing {
namespace {

constexpr int kOnFocus = 7, kOnUnFocus = 8;

class FocusOnClick : public FormSessionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FormSessionTest::SetUp());
    ASSERT_TRUE(Type("⎕PW←250 ⋄ ⎕FX 'NOTE' '⍞←⎕WSELF,'' '',(⍕⎕EV[2]),'' '''"));
    ASSERT_TRUE(Type("H←('onFocus' 'NOTE') ('onUnFocus' 'NOTE')"));
    // Pixels throughout.
    ASSERT_TRUE(Type("'#' ⎕WI 'scale' 3 ⋄ 'F' ⎕WI 'New' 'Form' ('where' 40 40 480 700) ('caption' 'Focus')"));
    // The edits stand apart from where the control clicked between them
    // lies (a splitter spans the form's height, a bevel its width).
    ASSERT_TRUE(Type("'F.E' ⎕WI 'New' 'Edit' ('where' 420 300 24 120),H"));
    ASSERT_TRUE(Type("'F.E2' ⎕WI 'New' 'Edit' ('where' 420 500 24 120),H"));
  }

  // The control of an object as a user clicks it: in the middle of its
  // pane; false when it shows none in the form.
  bool Click(const std::string& path) {
    LPane* pane = PaneOf(path);
    LWindow* window = pane != nullptr ? pane->GetWindow() : nullptr;
    if (window == nullptr || !pane->IsVisible() || window != dynamic_cast<LWindow*>(Find("F")->nativeControl))
      return false;
    const os::Rect r = pane->CalcPortFrameRect();
    const os::Point p{r.left + r.Width() / 2, r.top + r.Height() / 2};
    for (os::EventKind kind : {os::EventKind::MouseMoved, os::EventKind::MouseDown, os::EventKind::MouseUp})
      os::InjectSystemMouse(window->GetSystemWindow(), kind, p);
    return h.Settle();
  }

  // Waits until the program has written `last` since the mark; answers
  // what it wrote, the last words included ("" when they never came).
  std::string HeardUpTo(size_t mark, const std::string& last) {
    std::string heard;
    h.RunUntil([&] {
      heard = h.SessionText().substr(mark);
      return heard.find(last) != std::string::npos;
    }, 10);
    const size_t end = heard.find(last);
    return end == std::string::npos ? std::string() : heard.substr(0, end + last.size());
  }

  // The object whose control has the focus as the form routes keys.
  bool Focused(const std::string& path) {
    QwiObj* object = Find(path);
    return object != nullptr && GetFocusedControl() == object->nativeControl;
  }
};

TEST_F(FocusOnClick, TheFocusAndItsEventsAgreeForEveryClass) {
  // One control of every class a form holds, each in a place of its own,
  // with both focus handlers where its class has the events.  A class that
  // cannot be made here (it needs another parent, a helper program) or
  // makes a window of its own is no control of a form; a menu is clicked
  // in the bar it makes, where every control moves down.
  struct Clicked {
    std::string name, path;
    bool hears = false;
  };
  std::vector<Clicked> controls;
  for (const MadeClass& kind : MadeClasses()) {
    const std::string& name = kind.name;
    if (name == "Menu" || !kind.inForm) continue;
    SCOPED_TRACE(name);
    const std::string path = "F.X" + std::to_string(kind.number);
    const size_t made = h.SessionText().size();
    ASSERT_TRUE(Type("'" + path + "' ⎕WI 'New' '" + name + "'"));
    QwiObj* object = Find(path);
    if (h.SessionText().find("ERROR", made) != std::string::npos || object == nullptr) continue;
    if (dynamic_cast<TControl*>(object->nativeControl) == nullptr ||
        dynamic_cast<TForm*>(object->nativeControl) != nullptr) {
      ASSERT_TRUE(Type("'" + path + "' ⎕WI 'Delete'"));
      continue;
    }
    const int32_t k = int32_t(controls.size());
    // Where it is put, also a class that aligns itself to the form.
    ASSERT_TRUE(Type("'" + path + "' ⎕WI 'align' 0 ⋄ '" + path + "' ⎕WI 'where' " + std::to_string(10 + 50 * (k / 5)) +
                     " " + std::to_string(10 + 130 * (k % 5)) + " 40 120"));
    const Described described = DescriptionOf(*object);
    const bool hears = described.events[kOnFocus] != 0 && described.events[kOnUnFocus] != 0;
    if (hears) ASSERT_TRUE(Type("'" + path + "' ⎕WI 'onFocus' 'NOTE' ⋄ '" + path + "' ⎕WI 'onUnFocus' 'NOTE'"));
    controls.push_back({name, path, hears});
  }
  ASSERT_TRUE(Type("X←⎕WE 'F'", false));
  const size_t start = h.SessionText().size() - 1;
  ASSERT_TRUE(Click("F.E2"));
  ASSERT_TRUE(HeardUpTo(start, "F.E2 7 ").ends_with("\nF.E2 7 "));
  int clicked = 0;
  std::vector<std::string> focusTakers;
  for (const Clicked& c : controls) {
    SCOPED_TRACE(c.name);
    const size_t mark = h.SessionText().size() - 1;
    ASSERT_TRUE(Click("F.E"));
    ASSERT_TRUE(Focused("F.E"));
    if (!Click(c.path)) continue;
    ++clicked;
    const bool stays = Focused("F.E");
    if (!stays) focusTakers.push_back(c.name);
    ASSERT_TRUE(Click("F.E2"));
    EXPECT_TRUE(Focused("F.E2"));
    // Either the focus stayed with E, without a word, or it moved to X
    // with both events; then on to E2.
    const std::string x = " " + c.path + " ";
    EXPECT_EQ(HeardUpTo(mark, "F.E2 7 "), "F.E2 8 F.E 7 F.E 8 " +
                                              (stays || !c.hears ? std::string() : c.path + " 7" + x + "8 ") +
                                              "F.E2 7 ");
  }
  // The classes that can hold the focus take it; a button does not.
  EXPECT_GT(clicked, 10);
  EXPECT_NE(std::find(focusTakers.begin(), focusTakers.end(), "Edit"), focusTakers.end());
  EXPECT_EQ(std::find(focusTakers.begin(), focusTakers.end(), "Button"), focusTakers.end());
  std::string takers;
  for (const std::string& each : focusTakers) takers += each + " ";
  RecordProperty("focus_takers", takers);
}

// Escape presses the form's cancel button (as Return presses the default
// button), which takes the focus for it: the edit hears that it loses the
// focus, the button that it has it, and a click elsewhere moves it on.
TEST_F(FocusOnClick, TheCancelButtonsKeyMovesTheFocusWithItsEvents) {
  ASSERT_TRUE(Type("'F.C' ⎕WI 'New' 'Button' ('where' 100 100 24 80) ('style' 2) ('onClick' 'NOTE'),H"));
  ASSERT_TRUE(Type("X←⎕WE 'F'", false));
  size_t mark = h.SessionText().size() - 1;
  ASSERT_TRUE(Click("F.E"));
  EXPECT_TRUE(HeardUpTo(mark, "F.E 7 ").ends_with("\nF.E 7 "));
  LWindow* window = dynamic_cast<LWindow*>(Find("F")->nativeControl);
  mark = h.SessionText().size() - 1;
  PostKeyTo(window->GetSystemWindow(), os::keycode::kEscape);
  ASSERT_TRUE(h.Settle());
  EXPECT_TRUE(Focused("F.C"));
  ASSERT_TRUE(Click("F.E2"));
  EXPECT_EQ(HeardUpTo(mark, "F.E2 7 "), "F.E 8 F.C 7 F.C 24 F.C 8 F.E2 7 ");
}

}  // namespace
}  // namespace zelk::testing
