#include "components/model/component.h"

#include <gtest/gtest.h>

#include "components/base/component_class_ids.h"
#include "components/base/pointer_list.h"

#include <set>

namespace zelk {
namespace {

class Counting : public TComponent {
 public:
  using TComponent::TComponent;
  int adds = 0, removes = 0;
  void AddChild(TComponent* child) override {
    ++adds;
    TComponent::AddChild(child);
  }
  void RemoveChild(TComponent* child) override {
    ++removes;
    TComponent::RemoveChild(child);
  }
};

TEST(Component, ParentsAndChildren) {
  Counting parent;
  auto* child = new TComponent(&parent);
  EXPECT_EQ(parent.Children().size(), 1u);
  child->Parent.Set(&parent);
  EXPECT_EQ(parent.adds, 1) << "setting the parent it has changes nothing";
  parent.AddChild(child);
  EXPECT_EQ(parent.Children().size(), 1u) << "a child is listed once";
  delete child;
  EXPECT_TRUE(parent.Children().empty());
  auto* orphan_parent = new TComponent();
  TComponent orphan(orphan_parent);
  delete orphan_parent;
  EXPECT_EQ(orphan.GetParent(), nullptr);
}

TEST(Component, FindsByNameDepthFirst) {
  TComponent root;
  root.SetName("A");
  TComponent first(&root), second(&root);
  first.SetName("B");
  second.SetName("A2");
  TComponent deep(&first);
  deep.SetName("A2");
  EXPECT_EQ(root.FindComponent(AnsiString("A")), &root);
  EXPECT_EQ(root.FindComponent(AnsiString("A2")), &deep);
  EXPECT_EQ(root.FindComponent(AnsiString("none")), nullptr);
}

class Handlers : public TObject {
 public:
  std::vector<std::string> calls;
  void Click(TObject*) { calls.push_back("click"); }
  void DblClick(TObject*) { calls.push_back("dblclick"); }
  void KeyDown(TObject*, uint16_t& key, int32_t shift) {
    calls.push_back("key " + std::to_string(key) + " " + std::to_string(shift));
    key = 0x24;
  }
  void KeyPress(TObject*, char& key) {
    calls.push_back(std::string("press ") + key);
    if (key == 'x') key = 0;
  }
  virtual void Virtual(TObject*) { calls.push_back("base"); }
};

class DerivedHandlers : public Handlers {
 public:
  void Virtual(TObject*) override { calls.push_back("derived"); }
};

TEST(Component, FiresClosuresOnlyWhenSet) {
  TComponent c;
  Handlers h;
  c.FireClick();
  c.FireDblClick();
  c.OnClick.Set(&h, &Handlers::Click);
  c.FireDblClick();
  c.OnDblClick.Set(&h, &Handlers::DblClick);
  c.FireDblClick();
  c.OnClick.Clear();
  c.FireClick();
  EXPECT_EQ(h.calls, (std::vector<std::string>{"click", "dblclick"}));
}

TEST(Component, VirtualHandlersReachTheOverride) {
  TComponent c;
  DerivedHandlers h;
  c.OnClick.Set(static_cast<Handlers*>(&h), &Handlers::Virtual);
  c.FireClick();
  EXPECT_EQ(h.calls, std::vector<std::string>{"derived"});
}

TEST(Component, KeyHandlersChangeTheKey) {
  TComponent c;
  Handlers h;
  c.OnKeyDown.Set(&h, &Handlers::KeyDown);
  c.OnKeyPress.Set(&h, &Handlers::KeyPress);
  os::Event key;
  key.key_code = 0x00;
  key.char_code = 'x';
  key.modifiers = os::modifier::kShift;
  c.FireKeyDown(key);
  EXPECT_EQ(key.key_code, 0x24) << "the changed key goes back into the event";
  EXPECT_TRUE(c.FireKeyPress(key)) << "a key set to 0 is consumed";
  key.char_code = 'y';
  EXPECT_FALSE(c.FireKeyPress(key));
  key.modifiers = os::modifier::kCommand;
  EXPECT_FALSE(c.FireKeyPress(key));
  EXPECT_EQ(h.calls, (std::vector<std::string>{"key 0 1", "press x", "press y"}));
}

TEST(Component, DestroyingTheFocusOrCaptureClearsIt) {
  auto* c = new TComponent();
  SMouseDownEvent down;
  // A mouse-down captures the mouse; the focus is the click's to move.
  SetFocusedControl(nullptr);
  c->FireMouseDown(down);
  EXPECT_EQ(GetFocusedControl(), nullptr);
  EXPECT_EQ(GetMouseCapture(), c);
  SetFocusedControl(c);
  delete c;
  EXPECT_EQ(GetFocusedControl(), nullptr);
  EXPECT_EQ(GetMouseCapture(), nullptr);
}

TEST(ComponentClassIds, AreDistinctAndCaseMatters) {
  std::set<uint32_t> ids;
  for (const ComponentClassId& c : kComponentClassIds) EXPECT_TRUE(ids.insert(c.id).second) << c.class_name;
  EXPECT_EQ(ids.size(), 26u);
  EXPECT_TRUE(ids.count(OSType("SCLV")));
  EXPECT_FALSE(ids.count(OSType("sclv"))) << "the framework's own scroller is another class";
}

TEST(PointerList, GrowsWithNullsAndPacks) {
  TList list;
  int a = 0, b = 0;
  list.Insert(5, &a);
  EXPECT_EQ(list.Count.Get(), 6);
  EXPECT_EQ(list.Items(5), &a);
  EXPECT_EQ(list.Items(0), nullptr);
  list.Count.Set(-1);
  EXPECT_EQ(list.Count.Get(), 6);
  list.Clear();
  list.Add(nullptr);
  list.Add(&a);
  list.Add(nullptr);
  list.Add(&b);
  list.Add(&a);
  EXPECT_EQ(list.IndexOf(&a), 1);
  list.Pack();
  EXPECT_EQ(list.Count.Get(), 3);
  EXPECT_EQ(list.First(), &a);
  EXPECT_EQ(list.Last(), &a);
  list.Move(0, 2);
  EXPECT_EQ(list.Items(0), &b);
  EXPECT_EQ(list.Remove(&b), 0);
  EXPECT_EQ(list.Remove(&b), -1);
  TList shorter;
  shorter.Items(3) = &b;
  EXPECT_EQ(shorter.Count.Get(), 4);
  list.Count.Assign(shorter.Count);
  EXPECT_EQ(list.Count.Get(), 4);
}

}  // namespace
}  // namespace zelk
