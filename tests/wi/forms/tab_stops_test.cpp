// Tab reaches every control that takes the keys when its tab stop is set,
// and passes it by when it is not: the walk takes every class of the class
// table a form holds whose control takes the keys when focused, and puts
// it between two edits; Tab from the first reaches it (a Button and a
// Combo with the rest), then the second; with the tab stop off, Tab goes
// from the first edit to the second.  A Button reached by Tab is pressed
// by Space, a Combo chooses with the arrows.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "components/model/form.h"
#include "platform/framework/commander.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "wi/forms/forms_test_support.h"

namespace zelk::testing {
namespace {

namespace key = os::keycode;

// Whether the commander with the keys is the control or a part of it.
bool KeysIn(TControl* control) {
  auto* own = dynamic_cast<LCommander*>(control);
  for (LCommander* c = LCommander::GetTarget(); c != nullptr; c = c->GetSuperCommander())
    if (c == own) return true;
  return false;
}

class TabStops : public FormSessionTest {
 protected:
  void Press(TForm* form, uint8_t keyCode, uint16_t modifiers = 0, const std::string& text = {}) {
    os::InjectSystemKey(form->GetSystemWindow(), keyCode, true, modifiers, text);
    os::InjectSystemKey(form->GetSystemWindow(), keyCode, false, modifiers);
    ASSERT_TRUE(h.Settle());
  }
  TControl* ControlOf(const std::string& path) {
    QwiObj* object = Find(path);
    return object != nullptr ? dynamic_cast<TControl*>(object->nativeControl) : nullptr;
  }
};

TEST_F(TabStops, TabReachesEveryControlThatTakesTheKeysWhenItsTabStopIsSet) {
  std::set<std::string> reached;
  for (const MadeClass& made : MadeClasses()) {
    if (!made.inForm || QwiObj::IsWindowClass(made.number)) continue;
    SCOPED_TRACE(made.name);
    ASSERT_TRUE(Type("'F' ⎕WI 'New' 'Form' ⋄ 'F.A' ⎕WI 'New' 'Edit' ('where' 10 10 20 100) ⋄ "
                     "'F.O' ⎕WI 'New' '" + made.name + "' ('where' 40 10 60 100) ⋄ "
                     "'F.B' ⎕WI 'New' 'Edit' ('where' 110 10 20 100)"));
    TControl* control = ControlOf("F.O");
    auto* form = dynamic_cast<TForm*>(Find("F")->nativeControl);
    ASSERT_NE(form, nullptr);
    // A class whose control takes no keys when focused is none of these.
    if (control != nullptr) {
      Type("'F.O' ⎕WI 'focus'");
      form->Select();
      ASSERT_TRUE(h.Settle());
    }
    if (control == nullptr || !KeysIn(control)) {
      ASSERT_TRUE(Type("'F' ⎕WI 'Delete'"));
      continue;
    }
    reached.insert(made.name);
    for (const bool stop : {true, false}) {
      SCOPED_TRACE(stop ? "its tab stop set" : "its tab stop off");
      ASSERT_TRUE(Type("'F.O' ⎕WI 'tabstop' " + std::to_string(stop ? 1 : 0) + " ⋄ 'F.A' ⎕WI 'focus'"));
      form->Select();
      ASSERT_TRUE(h.Settle());
      ASSERT_TRUE(KeysIn(ControlOf("F.A")));
      Press(form, key::kTab);
      if (stop) {
        EXPECT_TRUE(KeysIn(control)) << "Tab passed it by";
        Press(form, key::kTab);
        // A control that keeps its tabs is left by Ctrl+Tab.
        if (KeysIn(control)) Press(form, key::kTab, os::modifier::kCommand);
      }
      EXPECT_TRUE(KeysIn(ControlOf("F.B"))) << "Tab did not go on to the next edit";
    }
    ASSERT_TRUE(Type("'F' ⎕WI 'Delete'"));
  }
  for (const char* name : {"Button", "Combo", "Edit", "List", "Grid"})
    EXPECT_TRUE(reached.count(name)) << name << " took no keys";
}

// A Button reached by Tab is pressed by Space; a Combo reached by Tab
// chooses its next item with Down and the one before with Up.
TEST_F(TabStops, AButtonAndAComboWithTheKeysAnswerThem) {
  ASSERT_TRUE(Type("'F' ⎕WI 'New' 'Form' ⋄ 'F.A' ⎕WI 'New' 'Edit' ('where' 10 10 20 100) ⋄ "
                   "'F.K' ⎕WI 'New' 'Button' ('where' 40 10 20 100) ('tabstop' 1) ('onClick' 'PRESSED←1') ⋄ "
                   "'F.C' ⎕WI 'New' 'Combo' ('where' 70 10 20 100) ('tabstop' 1) ('list' ('one',⎕TC[2],'two',⎕TC[2],'three')) ⋄ "
                   "PRESSED←0 ⋄ 'F.A' ⎕WI 'focus'"));
  auto* form = dynamic_cast<TForm*>(Find("F")->nativeControl);
  ASSERT_NE(form, nullptr);
  form->Select();
  ASSERT_TRUE(h.Settle());
  Press(form, key::kTab);
  ASSERT_TRUE(KeysIn(ControlOf("F.K")));
  Press(form, key::kSpace, 0, " ");
  ASSERT_TRUE(Type("X←⎕WE 0"));
  ASSERT_TRUE(Type("PRESSED"));
  EXPECT_NE(h.SessionText().find("PRESSED\n1\n"), std::string::npos) << h.SessionText();
  form->Select();
  ASSERT_TRUE(h.Settle());
  Press(form, key::kTab);
  ASSERT_TRUE(KeysIn(ControlOf("F.C")));
  // The list starts at its first item.
  Press(form, key::kDownArrow);
  Press(form, key::kDownArrow);
  Press(form, key::kUpArrow);
  ASSERT_TRUE(Type("'F.C' ⎕WI 'text'"));
  EXPECT_NE(h.SessionText().find("'F.C' ⎕WI 'text'\ntwo\n"), std::string::npos) << h.SessionText();
}

}  // namespace
}  // namespace zelk::testing
