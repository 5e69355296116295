// The object tree: dotted names, the factory's checks, placement, numbering,
// pairs and opening, closing and destroying.
#include <gtest/gtest.h>

#include "components/model/control.h"
#include "platform/framework/pane.h"
#include "wi/qwi_test_support.h"

namespace zelk::qwi_test {
namespace {

const std::string kHash(1, char(0xA1));
const std::string kQuad(1, char(76));
const std::string kDelta(1, char(123));

TEST_F(QwiTreeTest, DottedPathsFindObjectsBelowTheSystemObject) {
  ASSERT_EQ(New("F", "", "form"), 0);
  ASSERT_EQ(New("F", "B", "button"), 0);
  QwiObj* form = Find("F");
  QwiObj* button = Find("F", "B");
  ASSERT_NE(form, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->parent, form);
  EXPECT_EQ(Find("F", "C"), nullptr);
  EXPECT_EQ(Find("f"), nullptr) << "names are compared exactly";
  EXPECT_EQ(Find(kHash), &system);
  EXPECT_EQ(Find(kQuad), &system);
  EXPECT_EQ(Find(kHash, "F.B"), button);
  EXPECT_EQ(QwiObjectPath(button), "F.B");
  EXPECT_EQ(QwiObjectPath(&system), kHash);
  EXPECT_EQ(Find("F", std::string(40, 'B')), nullptr);
  // The walk visits the whole tree in pre-order.
  EXPECT_EQ(QwiNextObject(&system), form);
  EXPECT_EQ(QwiNextObject(form), button);
  EXPECT_EQ(QwiNextObject(button), nullptr);
}

TEST_F(QwiTreeTest, FactoryChecksComeBeforeConstruction) {
  ASSERT_EQ(New("F", "", "form"), 0);
  ASSERT_EQ(New("F", "K", "check"), 0);
  ASSERT_EQ(New("F", "S", "selector"), 0);
  ASSERT_EQ(New("F", "B", "button"), 0);
  ASSERT_EQ(New("G", "", "form"), 0);
  const struct {
    const char* name;
    std::string first, rest, className;
    int code;
  } cases[] = {
      {"unknown class", "X", "", "nosuchclass", 12},
      {"no object for ChooseFont", "X", "", "choosefont", 12},
      {"no object for OLEContainer", "F", "X", "olecontainer", 12},
      {"a button at the top", "X", "", "button", 12},
      {"a top-level name taken", "F", "", "form", 12},
      {"a child name taken", "F", "B", "label", 12},
      {"the System object's own name", kHash, "", "form", 12},
      {"a parent missing", "Q", "X", "button", 88},
      {"a middle part missing", "F", "Q.X", "button", 88},
      {"a page under a form", "F", "P", "page", 12},
      {"a menu under a form, not built yet", "F", "M", "menu", 24},
      {"a menu under a button", "F", "B.M", "menu", 12},
      {"a name too long", "F", std::string(36, 'n'), "button", 20},
      {"an empty last part", "F", "B.", "label", 12},
      {"a timer under a check box", "F", "K.T", "timer", 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(New(c.first, c.rest, c.className), c.code) << c.name;
  }
  EXPECT_EQ(QwiCreateObject(&system, "X", "", Arg(Nested({}))), 12) << "no items";
  EXPECT_EQ(QwiCreateObject(&system, "X", "", Arg(Ints({1, 2}))), 12) << "not characters";
  EXPECT_EQ(New("X", "", std::string(512, 'a')), 12) << "a class name too long";
  // None of them left anything behind: F, G and their three children.
  int objects = 0;
  for (QwiObj* o = QwiNextObject(&system); o != nullptr; o = QwiNextObject(o)) ++objects;
  EXPECT_EQ(objects, 5);
}

TEST_F(QwiTreeTest, PlacementRules) {
  ASSERT_EQ(New("F", "", "form"), 0);
  ASSERT_EQ(New("F", "S", "selector"), 0);
  ASSERT_EQ(New("F", "K", "check"), 0);
  ASSERT_EQ(New("F", "R", "frame"), 0);
  ASSERT_EQ(New("F", "B", "button"), 0);
  EXPECT_EQ(New("F", "S.P", "page"), 0);
  EXPECT_EQ(New("F", "K.L", "label"), 0);
  EXPECT_EQ(New("F", "R.L", "label"), 0);
  EXPECT_EQ(New("F", "R.K", "check"), 0);
  EXPECT_EQ(New("F", "B.T", "timer"), 0) << "the button has a native control";
  EXPECT_EQ(New("F", "D", "dialog"), 0) << "a dialog as a child of a form";
  EXPECT_EQ(Find("F", "D")->name, "D");
  const struct {
    int child, parent;
    bool control, allowed;
  } rules[] = {
      {0, 1, false, true},   {3, 0, false, true},   {26, 0, false, false}, {52, 0, false, false},
      {52, 51, false, true}, {54, 18, false, true}, {21, 21, false, true}, {15, 3, true, true},
      {15, 3, false, false}, {4, 51, false, true},  {3, 26, false, true},  {3, 9, false, false},
  };
  for (const auto& r : rules)
    EXPECT_EQ(QwiClassAllowedUnder(r.child, r.parent, r.control), r.allowed)
        << r.child << " under " << r.parent;
}

TEST_F(QwiTreeTest, TheBuiltInMakersMakeTheChildTaskObject) {
  QwiSystem bare(&site);  // the built-in makers only
  EXPECT_EQ(QwiCreateObject(&bare, "F", "", Arg(Text("nosuchclass"))), 12);
  EXPECT_EQ(QwiCreateObject(&bare, "F", "", Arg(Text("button"))), 12);
  EXPECT_EQ(bare.firstChild, nullptr);
  // Outside an application task it is made, and cannot start a child.
  ASSERT_EQ(QwiCreateObject(&bare, "A", "", Arg(Text("apl"))), 0);
  ASSERT_NE(bare.firstChild, nullptr);
  EXPECT_EQ(bare.firstChild->classNumber, 50);
  bare.Destroy();
}

TEST_F(QwiTreeTest, AFailingConstructorGivesFileIoError) {
  EXPECT_EQ(New("M", "", "msgbox"), 68);
  EXPECT_EQ(system.firstChild, nullptr);
}

TEST_F(QwiTreeTest, WindowsAreNumberedFromTenAndOthersFromTenThousand) {
  ASSERT_EQ(New("F", "", "form"), 0);
  ASSERT_EQ(New("F", "B", "button"), 0);
  ASSERT_EQ(New("G", "", "window"), 0);
  ASSERT_EQ(New("T", "", "timer"), 0);
  EXPECT_EQ(Find("F")->tie, 10);
  EXPECT_EQ(Find("F")->hostWindowNumber, 10);
  EXPECT_EQ(Find("F", "B")->tie, 10000);
  EXPECT_EQ(Find("F", "B")->hostWindowNumber, -1);
  EXPECT_EQ(Find("G")->tie, 11);
  EXPECT_EQ(Find("T")->tie, 10001);
  Find("F")->Destroy();
  ASSERT_EQ(New("H", "", "document"), 0);
  EXPECT_EQ(Find("H")->tie, 10) << "the destroyed window's number is free again";
  EXPECT_EQ(Find("H")->classNumber, 0);
  // A tie assigned by hand is taken too.
  EXPECT_EQ(Find("T")->Set(24, Arg(Int(12))), 0);
  ASSERT_EQ(New("J", "", "form"), 0);
  EXPECT_EQ(Find("J")->tie, 13);
}

TEST_F(QwiTreeTest, WindowsWaitForTheNextWindowOrTheEventServiceToOpen) {
  ASSERT_EQ(New("F", "", "form", {Text("onopen"), Text("opened F")}), 0);
  QwiObj* form = Find("F");
  EXPECT_FALSE(form->opened);
  EXPECT_EQ(system.pendingWindow, form);
  EXPECT_TRUE(Queued().empty());
  // A timer opens at once; the pending form does not.
  ASSERT_EQ(New("T", "", "timer", {Text("onopen"), Text("opened T")}), 0);
  EXPECT_TRUE(Find("T")->opened);
  EXPECT_EQ(Queued(), (std::vector<std::pair<int32_t, int32_t>>{{10000, 26}}));
  EXPECT_FALSE(form->opened);
  // The next window opens it first.
  ASSERT_EQ(New("G", "", "form"), 0);
  EXPECT_TRUE(form->opened);
  EXPECT_EQ(static_cast<TestObject*>(form)->shows, 1);
  EXPECT_EQ(system.pendingWindow, Find("G"));
  EXPECT_EQ(Queued().back(), std::make_pair(10, 26));
  // The event service opens the pending window too.
  QwiEventService(&system, 2, 0, result, sizeof result);
  EXPECT_TRUE(Find("G")->opened);
  EXPECT_EQ(system.pendingWindow, nullptr);
}

TEST_F(QwiTreeTest, CreationPairsInstallHandlersPropertiesAndUserProperties) {
  ASSERT_EQ(New("T", "", "timer",
                {Text("data"), Ints({1, 2}), Text(kDelta + "mine"), Int(7), Text("onclose"),
                 Text("bye")}),
            0);
  QwiObj* timer = Find("T");
  EXPECT_TRUE(timer->propertySet.test(9));
  ASSERT_NE(QwiFindEventHandler(timer, 10), nullptr);
  EXPECT_EQ(QwiFindEventHandler(timer, 10)->text, "bye");
  ASSERT_EQ(QwiGetUserProperty(timer, kDelta + "mine", result, sizeof result), 0);
  EXPECT_EQ(Int32(result + 12), 7);

  // A failing pair destroys the half-made object.
  EXPECT_EQ(New("U", "", "timer", {Text("data"), Int(1), Text("tie")}), 12) << "no value";
  EXPECT_EQ(New("U", "", "timer", {Text("nosuchmember"), Int(1)}), 12);
  EXPECT_EQ(New("U", "", "timer", {Text("scale"), Int(9)}), 12);
  EXPECT_EQ(New("U", "", "timer", {Int(3), Int(1)}), 12) << "a name that is no text";
  EXPECT_EQ(Find("U"), nullptr);
  EXPECT_EQ(New("W", "", "form", {Text("scale"), Int(9)}), 12);
  EXPECT_EQ(system.pendingWindow, nullptr);
}

TEST_F(QwiTreeTest, DottedNamesAreWholeAtAnyDepth) {
  ASSERT_EQ(New("F", "", "form"), 0);
  std::string rest;
  for (int level = 1; level <= 12; ++level) {
    rest += (rest.empty() ? "" : ".") + std::string("R") + std::to_string(level);
    ASSERT_EQ(New("F", rest, "frame"), 0) << level;
  }
  QwiObj* deepest = Find("F", rest);
  ASSERT_NE(deepest, nullptr);
  // Thirteen levels: every name, so that the path finds the object again.
  EXPECT_EQ(QwiObjectPath(deepest), "F." + rest);
  EXPECT_EQ(Find("F", rest.substr(0)), deepest);
  EXPECT_EQ(QwiObjectPath(deepest->parent), "F.R1.R2.R3.R4.R5.R6.R7.R8.R9.R10.R11");
}

TEST_F(QwiTreeTest, DestroyTearsDownChildrenAndCutsHandlersLoose) {
  ASSERT_EQ(New("F", "", "form"), 0);
  ASSERT_EQ(New("F", "B", "button"), 0);
  ASSERT_EQ(New("F", "B.L", "label"), 0);
  QwiObj* form = Find("F");
  QwiObj* button = Find("F", "B");
  ASSERT_EQ(Handler(button, 24, "clicked"), 0);
  ASSERT_EQ(Handler(button, 27, "destroyed"), 0);
  button->NotifyClick();
  QwiHandlerRecord* record = system.ring[system.head].handler;
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->referenceCount, 2);
  form->Destroy();
  EXPECT_EQ(Find("F"), nullptr);
  EXPECT_EQ(system.firstChild, nullptr);
  EXPECT_EQ(system.pendingWindow, nullptr);
  EXPECT_EQ(site.forgotten.size(), 3u);
  // The click and the onDestroy stay queued with records cut loose.
  ASSERT_EQ(system.count, 2);
  EXPECT_EQ(record->object, nullptr);
  EXPECT_EQ(record->referenceCount, 1);
  // The click of the destroyed object never runs; its onDestroy does, and
  // ⎕WSELF is empty.
  ASSERT_EQ(QwiEventService(&system, 7, 0, result, sizeof result), 0);
  EXPECT_EQ(TextOf(result), "destroyed");
  EXPECT_EQ(system.count, 0);
  ASSERT_EQ(QwiCurrentEventObjectName(&system, result, sizeof result), 0);
  EXPECT_EQ(TextOf(result), "");
}

TEST_F(QwiTreeTest, DeletingTheSystemObjectFreesItsTree) {
  auto other = std::make_unique<QwiSystem>(&site);
  other->makers = &makers;
  ASSERT_EQ(QwiCreateObject(other.get(), "F", "", Arg(Text("form"))), 0);
  ASSERT_EQ(QwiCreateObject(other.get(), "F", "B", Arg(Text("button"))), 0);
  ASSERT_EQ(Handler(other->firstChild, 27, "gone"), 0);
  other.reset();  // the leak checker sees what is left
  EXPECT_TRUE(site.forgotten.empty()) << "the task is not told";
}

TEST(QwiParentView, TheViewThatHoldsTheParentsControl) {
  LView view;
  auto* inner = new LPane;
  view.AddSubPane(inner);  // the view owns it
  LPane lone;
  TControl ofView(&view, nullptr);
  TControl ofInner(inner, nullptr);
  TControl ofLone(&lone, nullptr);
  TComponent plain(nullptr);
  EXPECT_EQ(QwiParentView(&ofView), &view);
  EXPECT_EQ(QwiParentView(&ofInner), &view);
  EXPECT_EQ(QwiParentView(&ofLone), nullptr);
  EXPECT_EQ(QwiParentView(&plain), nullptr);
  EXPECT_EQ(QwiParentView(nullptr), nullptr);
}

TEST_F(QwiTreeTest, CloseAsksOrCloses) {
  ASSERT_EQ(New("T", "", "timer"), 0);
  QwiObj* timer = Find("T");
  timer->Close(false);
  EXPECT_TRUE(timer->opened) << "without a handler, asking does nothing";
  ASSERT_EQ(Handler(timer, 10, "closing"), 0);
  timer->Close(false);
  EXPECT_TRUE(timer->opened);
  EXPECT_EQ(Queued().size(), 1u);
  timer->Close(true);
  EXPECT_FALSE(timer->opened);
  EXPECT_TRUE(timer->propertySet.test(100));
  EXPECT_EQ(static_cast<TestObject*>(timer)->hides, 1);
}

TEST_F(QwiTreeTest, VisibilityQueryOpensThePendingWindow) {
  ASSERT_EQ(New("F", "", "form"), 0);
  ASSERT_EQ(QwiObjectIsVisible(&site, "F", result, sizeof result), 0);
  EXPECT_EQ(Word(result + 12) >> 31, 1u);
  ASSERT_EQ(QwiObjectIsVisible(&site, "G", result, sizeof result), 0);
  EXPECT_EQ(Word(result + 12) >> 31, 0u);
  EXPECT_EQ(QwiObjectIsVisible(&site, "F", result, 8), 4);
}

}  // namespace
}  // namespace zelk::qwi_test
