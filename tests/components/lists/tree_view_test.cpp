// The tree model without a display: where adds place nodes, walks,
// expanding and collapsing, item state, sorting, deletion of subtrees (and
// who is told), and the keys.
#include "components/lists/tree_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

// The tree in storage order as "a[b c[d]] e": children in brackets after
// their parent, collapsed nodes marked with a "-".
std::string Outline(const TTreeNode* first) {
  std::string out;
  for (const TTreeNode* n = first; n; n = n->GetNextSibling()) {
    if (!out.empty()) out += " ";
    out += n->Text.ToStdString();
    if (n->HasChildren()) out += (n->GetExpanded() ? "[" : "-[") + Outline(n->GetFirstChild()) + "]";
  }
  return out;
}

std::string Outline(const TTreeView& tree) { return Outline(tree.FirstNode()); }

// The nodes in storage order, walked with GetNext.
std::string StorageOrder(const TTreeView& tree) {
  std::string out;
  for (const TTreeNode* n = tree.FirstNode(); n; n = n->GetNext()) out += n->Text.ToStdString();
  return out;
}

std::string ShownRows(const TTreeView& tree) {
  std::string out;
  for (uint32_t row = 1; TTreeNode* n = tree.NodeAtShownRow(row); ++row) out += n->Text.ToStdString();
  return out;
}

class Recorder : public TObject {
 public:
  void Changed(TObject*, TTreeNode* node) { changes.push_back(node ? node->Text.ToStdString() : "null"); }
  void Deleted(TObject*, TTreeNode* node) { deleted += node->Text.ToStdString(); }
  void Clicked(TObject*) { ++clicks; }
  std::vector<std::string> changes;
  std::string deleted;
  int clicks = 0;
};

os::Event Key(uint8_t char_code, uint32_t when = 1000, uint16_t modifiers = 0) {
  os::Event e;
  e.kind = os::EventKind::KeyDown;
  e.char_code = char_code;
  e.when = when;
  e.modifiers = modifiers;
  return e;
}

class TreeModel : public ::testing::Test {
 public:
  TTreeView tree{nullptr};
  TTreeNodes& nodes = tree.Items();
  TTreeNode* Node(const char* text) {
    for (TTreeNode* n = tree.FirstNode(); n; n = n->GetNext()) {
      if (n->Text.ToStdString() == text) return n;
    }
    ADD_FAILURE() << "no node " << text;
    return nullptr;
  }
};

TEST_F(TreeModel, AnEmptyTree) {
  EXPECT_EQ(nodes.GetFirstNode(), nullptr);
  EXPECT_EQ(nodes.Count(), 0);
  EXPECT_EQ(tree.NodeAtStorageRow(1), nullptr);
  EXPECT_EQ(tree.StorageRowOf(nullptr), 0u);
  nodes.Clear();
  EXPECT_EQ(tree.GetScrollPosition(), (os::Point{0, 0}));
}

TEST_F(TreeModel, WhereEachAddPlacesItsNode) {
  struct Step {
    const char* what;
    void (*op)(TreeModel&);
    const char* outline;
  } steps[] = {
      {"AddChild without a parent", [](TreeModel& t) { t.nodes.AddChild(nullptr, "a"); }, "a"},
      {"Add without a sibling appends", [](TreeModel& t) { t.nodes.Add(nullptr, "e"); }, "a e"},
      {"AddChildFirst without a parent goes first", [](TreeModel& t) { t.nodes.AddChildFirst(nullptr, "0"); }, "0 a e"},
      {"AddChild to a childless parent", [](TreeModel& t) { t.nodes.AddChild(t.Node("a"), "b"); }, "0 a[b] e"},
      {"Add after the last sibling", [](TreeModel& t) { t.nodes.Add(t.Node("b"), "c"); }, "0 a[b c] e"},
      {"AddChild under a child", [](TreeModel& t) { t.nodes.AddChild(t.Node("c"), "d"); }, "0 a[b c[d]] e"},
      {"AddChild after the last child's subtree", [](TreeModel& t) { t.nodes.AddChild(t.Node("a"), "f"); },
       "0 a[b c[d] f] e"},
      {"AddChildFirst", [](TreeModel& t) { t.nodes.AddChildFirst(t.Node("a"), "g"); }, "0 a[g b c[d] f] e"},
      {"AddFirst of a sibling", [](TreeModel& t) { t.nodes.AddFirst(t.Node("f"), "h"); }, "0 a[h g b c[d] f] e"},
      {"Insert before a middle child", [](TreeModel& t) { t.nodes.Insert(t.Node("c"), "i"); }, "0 a[h g b i c[d] f] e"},
      {"Insert before the first child", [](TreeModel& t) { t.nodes.Insert(t.Node("h"), "j"); },
       "0 a[j h g b i c[d] f] e"},
      {"Insert before the first top-level node", [](TreeModel& t) { t.nodes.Insert(t.Node("0"), "k"); },
       "k 0 a[j h g b i c[d] f] e"},
      {"Insert without a sibling", [](TreeModel& t) { t.nodes.Insert(nullptr, "l"); }, "l k 0 a[j h g b i c[d] f] e"},
      {"AddFirst of a top-level sibling", [](TreeModel& t) { t.nodes.AddFirst(t.Node("e"), "m"); },
       "m l k 0 a[j h g b i c[d] f] e"},
  };
  for (const Step& s : steps) {
    s.op(*this);
    EXPECT_EQ(Outline(tree), s.outline) << s.what;
  }
  EXPECT_EQ(StorageOrder(tree), "mlk0ajhgbicdfe");
  EXPECT_EQ(nodes.Count(), 14);
  EXPECT_EQ(Node("a")->Count(), 7) << "direct children, those after a grandchild too";
  EXPECT_EQ(Node("d")->Level(), 2);
  EXPECT_EQ(tree.StorageRowOf(Node("d")), 12u);
  EXPECT_EQ(tree.NodeAtStorageRow(12), Node("d"));
  EXPECT_EQ(tree.NodeAtStorageRow(15), nullptr);
  EXPECT_EQ(tree.NodeBefore(Node("f")), Node("d"));
  EXPECT_EQ(tree.NodeBefore(Node("j")), Node("a"));
  EXPECT_EQ(Node("d")->GetNext(), Node("f"));
  EXPECT_EQ(Node("f")->GetNext(), Node("e"));
  EXPECT_EQ(Node("e")->GetNext(), nullptr);
  EXPECT_EQ(Node("c")->GetNextSibling(), Node("f"));
  EXPECT_EQ(Node("c")->GetPrevSibling(), Node("i"));
  EXPECT_EQ(Node("j")->GetPrevSibling(), nullptr);
}

TEST_F(TreeModel, ExpandingAndCollapsing) {
  TTreeNode* a = nodes.AddChild(nullptr, "a");
  TTreeNode* b = nodes.AddChild(a, "b");
  nodes.AddChild(b, "c");
  TTreeNode* d = nodes.AddChild(a, "d");
  nodes.AddChild(d, "e");
  TTreeNode* f = nodes.AddChild(nullptr, "f");
  struct Step {
    const char* what;
    void (*op)(TreeModel&);
    const char* outline;
    const char* shown;
  } steps[] = {
      {"new rows start expanded", [](TreeModel&) {}, "a[b[c] d[e]] f", "abcdef"},
      {"collapse", [](TreeModel& t) { t.Node("a")->Collapse(false); }, "a-[b[c] d[e]] f", "af"},
      {"collapse recursive", [](TreeModel& t) { t.Node("a")->Collapse(true); }, "a-[b-[c] d-[e]] f", "af"},
      {"expand only the node", [](TreeModel& t) { t.Node("a")->Expand(false); }, "a[b-[c] d-[e]] f", "abdf"},
      {"expand recursive on the last child: its subtree only",
       [](TreeModel& t) { t.Node("d")->Expand(true); }, "a[b-[c] d[e]] f", "abdef"},
      {"a leaf does nothing", [](TreeModel& t) { t.Node("f")->Collapse(false); }, "a[b-[c] d[e]] f", "abdef"},
      {"Expanded property", [](TreeModel& t) { t.Node("b")->Expanded.Set(true); }, "a[b[c] d[e]] f", "abcdef"},
  };
  for (const Step& s : steps) {
    s.op(*this);
    EXPECT_EQ(Outline(tree), s.outline) << s.what;
    EXPECT_EQ(ShownRows(tree), s.shown) << s.what;
    EXPECT_EQ(tree.TableRows(), std::string(s.shown).size()) << s.what;
  }
  a->Collapse(false);
  EXPECT_FALSE(Node("c")->IsVisible());
  EXPECT_TRUE(f->IsVisible());
  EXPECT_EQ(a->GetNextVisible(), f);
  EXPECT_EQ(f->GetPrevVisible(), a);
  EXPECT_EQ(Node("c")->GetNextVisible(), f) << "a hidden node's next visible";
  EXPECT_FALSE(tree.RowVisible(3));
  EXPECT_TRUE(tree.RowVisible(6));
  EXPECT_FALSE(tree.RowVisible(7));
}

TEST_F(TreeModel, ItemState) {
  TTreeNode* a = nodes.AddChild(nullptr, "a");
  TTreeNode* b = nodes.AddChild(a, "b");
  TreeItemState s{b, 0, tree_state::kBold | tree_state::kFlagThree | tree_state::kSelected,
                  tree_state::kBold | tree_state::kFlagThree | tree_state::kSelected};
  EXPECT_EQ(tree.SetItemState(&s), 1);
  EXPECT_TRUE(b->Bold);
  EXPECT_TRUE(b->FlagThree);
  EXPECT_EQ(tree.GetSelected(), b);
  TreeItemState read{b};
  EXPECT_EQ(tree.GetItemState(&read), 1);
  EXPECT_EQ(read.state, tree_state::kBold | tree_state::kFlagThree | tree_state::kSelected);
  read = {a};
  tree.GetItemState(&read);
  EXPECT_EQ(read.state, tree_state::kExpanded) << "a collapsable expanded row";
  // Selected off on a shown node unselects it.
  TreeItemState off{b, 0, 0, tree_state::kSelected};
  EXPECT_EQ(tree.SetItemState(&off), 1);
  EXPECT_EQ(tree.GetSelected(), nullptr);
  // Collapsing through the state, then a hidden node is refused.
  TreeItemState collapse{a, 0, 0, tree_state::kExpanded};
  EXPECT_EQ(tree.SetItemState(&collapse), 1);
  EXPECT_FALSE(a->GetExpanded());
  TreeItemState hidden{b, 0, tree_state::kFlagTwo, tree_state::kFlagTwo};
  EXPECT_EQ(tree.SetItemState(&hidden), 0);
  EXPECT_FALSE(b->FlagTwo);
  EXPECT_EQ(tree.GetItemState(&hidden), 0);
  TreeItemState reserved{a, 1, 0, 0};
  EXPECT_EQ(tree.SetItemState(&reserved), 0);
  TreeItemState none{};
  EXPECT_EQ(tree.SetItemState(&none), 0);
}

TEST_F(TreeModel, SortingOrdersSiblingsAndKeepsSubtrees) {
  Recorder recorder;
  tree.OnChange.Set(&recorder, &Recorder::Changed);
  TTreeNode* b = nodes.AddChild(nullptr, "b");
  nodes.AddChild(b, "z");
  TTreeNode* y = nodes.AddChild(b, "Y");
  nodes.AddChild(y, "q");
  nodes.AddChild(y, "P");
  TTreeNode* a = nodes.AddChild(nullptr, "A");
  nodes.AddChild(a, "ab");
  nodes.AddChild(a, "a");
  nodes.AddChild(nullptr, "c");
  y->Collapse(false);
  tree.AlphaSort();
  EXPECT_EQ(Outline(tree), "A[a ab] b[Y-[P q] z] c") << "a prefix sorts first; subtrees stay under their nodes";
  EXPECT_EQ(tree.GetSelected(), a) << "with no selection the first row is selected";
  EXPECT_EQ(recorder.changes, (std::vector<std::string>{"A"}));
  EXPECT_EQ(ShownRows(tree), "AaabbYzc") << "a collapsed node stays collapsed";
  tree.SetSelected(y);
  recorder.changes.clear();
  tree.AlphaSort();
  EXPECT_EQ(tree.GetSelected(), y);
  EXPECT_EQ(recorder.changes, (std::vector<std::string>{"Y"}));
}

TEST_F(TreeModel, DeletingANodeDestroysItsSubtreeAndTellsOfEach) {
  Recorder recorder;
  tree.OnChange.Set(&recorder, &Recorder::Changed);
  tree.OnDeletion.Set(&recorder, &Recorder::Deleted);
  TTreeNode* a = nodes.AddChild(nullptr, "a");
  TTreeNode* b = nodes.AddChild(a, "b");
  nodes.AddChild(b, "c");
  nodes.AddChild(a, "d");
  nodes.AddChild(nullptr, "e");
  tree.SetSelected(Node("c"));
  recorder.changes.clear();
  b->Delete();
  EXPECT_EQ(Outline(tree), "a[d] e");
  EXPECT_EQ(recorder.deleted, "cb") << "descendants first";
  EXPECT_EQ(recorder.changes, (std::vector<std::string>{"null"})) << "the selected node went";
  EXPECT_EQ(tree.GetSelected(), nullptr);
  EXPECT_EQ(nodes.Count(), 3);
  EXPECT_EQ(tree.TableRows(), 3u);
  EXPECT_EQ(a->Count(), 1);
  recorder.deleted.clear();
  a->Delete();
  EXPECT_EQ(recorder.deleted, "da");
  EXPECT_EQ(Outline(tree), "e");
  // Deleting the last child of a node leaves a leaf with no expand box.
  TTreeNode* e = Node("e");
  TTreeNode* f = nodes.AddChild(e, "f");
  f->Delete();
  EXPECT_FALSE(e->HasChildren());
  recorder.deleted.clear();
  nodes.AddChild(e, "g");
  nodes.Clear();
  EXPECT_EQ(recorder.deleted, "ge");
  EXPECT_EQ(nodes.Count(), 0);
  EXPECT_EQ(tree.TableRows(), 0u);
}

TEST_F(TreeModel, AHandlerCannotDeleteANodeThatIsGoing) {
  // A handler that tries to delete the node it is told of again: refused.
  struct Again : TObject {
    void Deleted(TObject*, TTreeNode* node) {
      node->Delete();
      ++told;
    }
    int told = 0;
  } again;
  tree.OnDeletion.Set(&again, &Again::Deleted);
  TTreeNode* a = nodes.AddChild(nullptr, "a");
  nodes.AddChild(a, "b");
  a->Delete();
  EXPECT_EQ(again.told, 2);
  EXPECT_EQ(nodes.Count(), 0);
}

TEST_F(TreeModel, CollapsingAwayTheSelectionClearsIt) {
  Recorder recorder;
  tree.OnChange.Set(&recorder, &Recorder::Changed);
  TTreeNode* a = nodes.AddChild(nullptr, "a");
  TTreeNode* b = nodes.AddChild(a, "b");
  tree.Selected.Set(b);
  a->Collapse(false);
  EXPECT_EQ(tree.GetSelected(), nullptr);
  EXPECT_EQ(recorder.changes, (std::vector<std::string>{"b", "null"}));
  // Selecting a hidden node expands its ancestors; null changes nothing.
  tree.Selected.Set(b);
  EXPECT_TRUE(a->GetExpanded());
  tree.Selected.Set(nullptr);
  EXPECT_EQ(tree.GetSelected(), b);
}

TEST_F(TreeModel, NodesOfAnotherViewAreRefused) {
  TTreeView other(nullptr);
  TTreeNode* foreign = other.Items().AddChild(nullptr, "x");
  EXPECT_EQ(nodes.AddChild(foreign, "y"), nullptr);
  EXPECT_EQ(nodes.Count(), 0);
  tree.Selected.Set(foreign);
  EXPECT_EQ(tree.GetSelected(), nullptr);
}

TEST_F(TreeModel, ArrowsAndTypeAhead) {
  Recorder recorder;
  tree.OnChange.Set(&recorder, &Recorder::Changed);
  TTreeNode* apple = nodes.AddChild(nullptr, "Apple");
  nodes.AddChild(apple, "Apricot");
  TTreeNode* banana = nodes.AddChild(nullptr, "Banana");
  nodes.AddChild(banana, "Banshee");
  banana->Collapse(false);
  nodes.AddChild(nullptr, "Bandana");
  nodes.AddChild(nullptr, "cherry");
  EXPECT_TRUE(tree.HandleKeyPress(Key(30)));
  EXPECT_EQ(tree.GetSelected(), nullptr) << "up with nothing selected";
  EXPECT_TRUE(tree.HandleKeyPress(Key(31)));
  EXPECT_EQ(tree.GetSelected(), apple) << "down with nothing selected takes the first row";
  struct Step {
    uint8_t key;
    uint32_t when;
    const char* selected;
  } steps[] = {
      {31, 1000, "Apricot"}, {31, 1000, "Banana"}, {31, 1000, "Bandana"} /* skips Banshee */, {30, 1000, "Banana"},
      {'a', 2000, "Apple"},  {'p', 2030, "Apple"}, {'r', 2060, "Apricot"}, {'c', 2300, "cherry"},
      {'b', 2400, "Banana"}, {'a', 2410, "Banana"}, {'n', 2420, "Banana"},
      // Banshee has no row shown.  Bandana matches "ban" and is 15 away at
      // the "s", but Apple, 1 away at the first character, came first: a
      // longer match never beats a smaller distance found earlier.
      {'s', 2430, "Apple"},
  };
  for (const Step& s : steps) {
    tree.HandleKeyPress(Key(s.key, s.when));
    ASSERT_TRUE(tree.GetSelected());
    EXPECT_EQ(tree.GetSelected()->Text.ToStdString(), s.selected) << "key " << s.key;
  }
  EXPECT_FALSE(tree.HandleKeyPress(Key('a', 3000, os::modifier::kCommand))) << "Command passes the key up";
}

TEST_F(TreeModel, TypeAheadKeepsAtMost49Characters) {
  nodes.AddChild(nullptr, "x");
  for (int i = 0; i < 60; ++i) tree.HandleKeyPress(Key('q', 1000 + i));
  EXPECT_EQ(tree.TypeAheadState().Prefix(), std::string(49, 'q'));
  tree.HandleKeyPress(Key('Z', 2000));
  EXPECT_EQ(tree.TypeAheadState().Prefix(), "z") << "a pause over 60 ticks starts again, lower case";
}

}  // namespace
}  // namespace zelk
