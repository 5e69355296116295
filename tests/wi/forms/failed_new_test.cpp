// A New that fails leaves nothing behind: the object is made, a pair it is
// given is refused, and what the object made on its way in (a control in
// the form, a menu bar, a window, a tab, a child object) goes with it.
// Every class is made where it may live, given a pair nobody takes, first
// alone and then after one that shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "components/model/component.h"
#include "components/model/form.h"
#include "platform/framework/window.h"
#include "wi/forms/forms_test_support.h"

namespace zelk::testing {
namespace {

// Where a class that a form cannot hold directly is made: under an object
// of another class, made first under the form (or under the System object,
// where `parentClass` is null and the class is made at the top).
struct Placement {
  const char* className;
  const char* parentClass;
};
const Placement kPlacements[] = {
    {"Page", "Selector"},
    {"Series", "Chart"},
    // An item of a menu, and a popup menu, as well as a title of the
    // form's bar.
    {"Menu", "Menu"},
    {"Menu", "#"},
};

// What a failed New could leave: everything the form and the System object
// hold, and the windows.
struct Held {
  int components = 0;
  int objects = 0;
  int windows = 0;
  int shownWindows = 0;
  const void* menuBar = nullptr;
  int32_t menuBarHeight = 0;
  os::Rect edit{};
  bool operator==(const Held&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Held& held) {
  return out << held.components << " components, " << held.objects << " objects, " << held.windows << " windows ("
             << held.shownWindows << " shown), menu bar " << held.menuBar << " of height " << held.menuBarHeight
             << ", the edit at " << held.edit.top << " " << held.edit.left;
}

class FailedNew : public FormSessionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FormSessionTest::SetUp());
    ASSERT_TRUE(Type("⎕PW←250 ⋄ '#' ⎕WI 'scale' 3 ⋄ 'F' ⎕WI 'New' 'Form' ('where' 40 40 300 400) ('visible' 1)"));
    // A control whose place shows whether the form's content moved (a
    // menu bar pushes it down).
    ASSERT_TRUE(Type("'F.E' ⎕WI 'New' 'Edit' ('where' 10 10 24 100)"));
  }

  Held Now() {
    Held held;
    std::function<void(const TComponent*)> count = [&](const TComponent* component) {
      for (const TComponent* child : component->Children()) {
        ++held.components;
        count(child);
      }
    };
    auto* form = dynamic_cast<TForm*>(Find("F")->nativeControl);
    count(form);
    held.menuBar = form->GetMenu();
    held.menuBarHeight = form->MenuBarHeight;
    if (LPane* pane = PaneOf("F.E")) held.edit = pane->CalcPortFrameRect();
    std::function<void(const QwiObj*)> objects = [&](const QwiObj* object) {
      for (const QwiObj* child = object->firstChild; child != nullptr; child = child->nextSibling) {
        ++held.objects;
        objects(child);
      }
    };
    objects(&Port()->System());
    for (LWindow* window : LWindow::AllWindows()) {
      ++held.windows;
      held.shownWindows += window->IsVisible();
    }
    return held;
  }
};

TEST_F(FailedNew, LeavesNothingBehindForEveryClass) {
  struct Case {
    std::string className, parentClass;  // parentClass: "" the form, "#" the System object
  };
  std::vector<Case> cases;
  for (const MadeClass& kind : MadeClasses()) {
    // In the form where it may be (first: a menu's parent made later
    // leaves a bar), else at the top, and where the table places it.
    const auto placed = std::count_if(std::begin(kPlacements), std::end(kPlacements),
                                      [&](const Placement& placement) { return kind.name == placement.className; });
    if (kind.inForm || placed == 0) cases.push_back({kind.name, kind.inForm ? "" : "#"});
    for (const Placement& placement : kPlacements)
      if (kind.name == placement.className) cases.push_back({kind.name, placement.parentClass});
  }
  // A pair no class takes; after one that shows the object.
  const char* const kRefused[] = {"('nosuch' 1)", "('visible' 1) ('nosuch' 1)"};
  int refused = 0;
  for (const Case& c : cases) {
    // Under a parent of its own where it needs one, made anew each time.
    std::string path = "X";
    if (c.parentClass.empty()) path = "F.X";
    if (c.parentClass != "" && c.parentClass != "#") {
      ASSERT_TRUE(Type("'F.P' ⎕WI 'New' '" + c.parentClass + "'"));
      path = "F.P.X";
    }
    for (const char* pairs : kRefused) {
      SCOPED_TRACE(c.className + " under " + (c.parentClass.empty() ? "the form" : c.parentClass) + ", " + pairs);
      const Held before = Now();
      const size_t mark = h.SessionText().size();
      ASSERT_TRUE(Type("'" + path + "' ⎕WI 'New' '" + c.className + "' " + pairs));
      ASSERT_TRUE(h.Settle());
      const std::string said = h.SessionText().substr(mark);
      if (said.find("ERROR") == std::string::npos) {
        ADD_FAILURE() << "made with a pair nobody takes: " << said;
        ASSERT_TRUE(Type("'" + path + "' ⎕WI 'Delete'"));
        continue;
      }
      ++refused;
      EXPECT_EQ(Find(path), nullptr);
      EXPECT_EQ(Now(), before) << said;
    }
    if (path == "F.P.X") ASSERT_TRUE(Type("'F.P' ⎕WI 'Delete'"));
  }
  EXPECT_GT(refused, 40);
}

// A Create that is refused leaves the object it would replace as it was:
// the same object, its user property, its children and everything the form
// holds, whatever is refused (the class, the class's place, a pair's name
// or a pair's value, after a pair that shows the object).  Every class is
// made where it may live and asked to be replaced each way.
TEST_F(FailedNew, RefusedCreateLeavesTheOldObjectForEveryClass) {
  struct Case {
    std::string className, parentClass;  // parentClass: "" the form, "#" the System object
  };
  std::vector<Case> cases;
  for (const MadeClass& kind : MadeClasses()) {
    const auto placed = std::count_if(std::begin(kPlacements), std::end(kPlacements),
                                      [&](const Placement& placement) { return kind.name == placement.className; });
    if (kind.inForm || placed == 0) cases.push_back({kind.name, kind.inForm ? "" : "#"});
    for (const Placement& placement : kPlacements)
      if (kind.name == placement.className) cases.push_back({kind.name, placement.parentClass});
  }
  int refused = 0, madeCount = 0;
  for (const Case& c : cases) {
    std::string path = "X";
    if (c.parentClass.empty()) path = "F.X";
    if (c.parentClass != "" && c.parentClass != "#") {
      ASSERT_TRUE(Type("'F.P' ⎕WI 'New' '" + c.parentClass + "'"));
      path = "F.P.X";
    }
    // A class the form cannot hold stands alone; one not made here at all
    // (a Browser without X) is left out.
    const auto made = [&] {
      const size_t mark = h.SessionText().size();
      return Type("'" + path + "' ⎕WI 'New' '" + c.className + "' ⋄ '" + path + "' ⎕WI '∆K' 'kept'") &&
             h.Settle() && h.SessionText().find("ERROR", mark) == std::string::npos;
    };
    if (!made() && (path != "F.X" || !(path = "X", made()))) {
      if (path == "F.P.X") ASSERT_TRUE(Type("'F.P' ⎕WI 'Delete'"));
      continue;
    }
    ++madeCount;
    size_t mark = 0;
    // A class that cannot stand where the object is.
    const std::string misplaced = c.parentClass == "Chart" ? "Page" : "Series";
    const std::string refusals[] = {
        "'Nonsuch'",
        "'" + misplaced + "'",
        "'" + c.className + "' ('nosuch' 1)",
        "'" + c.className + "' ('visible' 1) ('nosuch' 1)",
        "'" + c.className + "' ('visible' 1) ('where' 'bad')",
        "'" + c.className + "' ('visible' 1) ('data' 1) ('caption' 1 2 3)",
    };
    for (const std::string& refusal : refusals) {
      SCOPED_TRACE(c.className + " under " + (c.parentClass.empty() ? "the form" : c.parentClass) + ", " + refusal);
      QwiObj* const old = Find(path);
      const Held before = Now();
      mark = h.SessionText().size();
      ASSERT_TRUE(Type("'" + path + "' ⎕WI 'Create' " + refusal));
      ASSERT_TRUE(h.Settle());
      const std::string said = h.SessionText().substr(mark);
      if (said.find("ERROR") == std::string::npos) {
        // Taken: the object is another now, of the class asked for; the
        // test goes on with it.
        ASSERT_NE(Find(path), nullptr) << said;
        ASSERT_TRUE(Type("'" + path + "' ⎕WI '∆K' 'kept'"));
        continue;
      }
      ++refused;
      EXPECT_EQ(Find(path), old) << said;
      EXPECT_EQ(Now(), before) << said;
      mark = h.SessionText().size();
      ASSERT_TRUE(Type("'" + path + "' ⎕WI '∆K'"));
      EXPECT_NE(h.SessionText().find("kept", mark), std::string::npos) << h.SessionText().substr(mark);
    }
    ASSERT_TRUE(Type("'" + path + "' ⎕WI 'Delete'"));
    if (path == "F.P.X") ASSERT_TRUE(Type("'F.P' ⎕WI 'Delete'"));
  }
  EXPECT_GT(madeCount, 40);
  EXPECT_GT(refused, 5 * madeCount);
}

// The form with its contents: a refused Create of the form or of a control
// keeps the control's text and list; one taken replaces the object whole.
TEST_F(FailedNew, RefusedCreateKeepsTheContentsTheUserSees) {
  ASSERT_TRUE(Type("'F.E' ⎕WI 'text' 'KEEPME' ⋄ 'F.L' ⎕WI 'New' 'List' ('list' (⊃'alpha' 'beta'))"));
  for (const char* line : {"'F' ⎕WI 'Create' 'Nonsuch'", "'F.E' ⎕WI 'Create' 'Nonsuch'",
                           "'F.E' ⎕WI 'Create' 'Edit' ('where' 'bad')", "'F.L' ⎕WI 'Create' 'List' ('list' 1 2 3)",
                           "'F' ⎕WI 'Create' 'Form' ('where' 'bad')"}) {
    SCOPED_TRACE(line);
    const size_t mark = h.SessionText().size();
    ASSERT_TRUE(Type(line));
    ASSERT_TRUE(Type("'F.E' ⎕WI 'text' ⋄ 'F.L' ⎕WI 'list' ⋄ 'F' ⎕WI 'children'"));
    const std::string said = h.SessionText().substr(mark);
    EXPECT_NE(said.find("ERROR"), std::string::npos) << said;
    EXPECT_NE(said.find("KEEPME"), std::string::npos) << said;
    EXPECT_NE(said.find("alpha"), std::string::npos) << said;
    EXPECT_NE(said.find("F.E F.L"), std::string::npos) << said;
  }
  const QwiObj* old = Find("F.E");
  ASSERT_TRUE(Type("'F.E' ⎕WI 'Create' 'Button' ('caption' 'Go')"));
  ASSERT_NE(Find("F.E"), nullptr);
  EXPECT_NE(Find("F.E"), old);
  EXPECT_EQ(Find("F.E")->classNumber, 3);
  ASSERT_TRUE(Type("'F' ⎕WI 'Create' 'Form'"));
  EXPECT_EQ(Find("F.E"), nullptr);
  EXPECT_EQ(Find("F.L"), nullptr);
}

}  // namespace
}  // namespace zelk::testing
