// The workspace explorer's tree: the category of every kind of name, the
// tree filled and sorted, and its updates (nodes kept, moved, renamed,
// deleted, added; categories that empty; the workspace without symbols).
#include "environment/inspection/explorer_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/lists/tree_view.h"
#include "environment/tree_outline.h"

namespace zelk {
namespace {

std::string Outline(const TTreeNode* first) { return testing::TreeOutline(first); }

TEST(ExplorerCategories, EveryNameClassAndFlag) {
  struct Row {
    int nameClass;
    int flags;
    const char* text;
  };
  const Row rows[] = {
      {0, 0, "Functions"},           {1, 0, "Functions"},
      {2, 0, "Functions"},           {2 | 0x80, 0, "Functions"},
      {1, 128, "Functions (locked)"}, {2, 32, "External Functions"},
      {0, 32 | 128, "External Functions"}, {3, 0, "Variables"},
      {3 | 0x80, 0, "Variables"},    {7, 0, "Shared Variables"},
      {8, 0, "Groups"},              {11, 0, "Operators"},
      {14, 0, "Operators"},          {12, 128, "Operators (locked)"},
      {13, 32, "Operators"},         {4, 0, ""},   // label
      {5, 0, ""},                    {6, 0, ""},   // system variable, niladic system function
      {9, 0, ""},                    {10, 0, ""},  // system function, derived function
      {15, 0, ""},                   {16, 0, ""},  // undefined, unknown
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.nameClass) + " " + std::to_string(row.flags));
    EXPECT_STREQ(ExplorerCategoryText(ExplorerCategoryOf(row.nameClass, row.flags)), row.text);
  }
}

class ExplorerTreeModel : public ::testing::Test {
 public:
  TTreeView view{nullptr};
  ExplorerTree tree{view};
  std::string Shown() const { return Outline(view.FirstNode()); }
  std::string Selected() const {
    return view.GetSelected() ? view.GetSelected()->Text.ToStdString() : "none";
  }
};

TEST_F(ExplorerTreeModel, FillsSortedCategoriesWithoutTheNamesItDoesNotList) {
  tree.Fill({{1, "zeta", 2, 0},
             {2, "Alpha", 1, 0},
             {3, "var", 3, 0},
             {4, "LBL", 4, 0},
             {5, "ext", 2, 32},
             {6, "secret", 0, 128},
             {7, "OP", 13, 0},
             {8, "grp", 8, 0},
             {9, "shared", 7, 0},
             {10, "lop", 11, 128},
             {11, "undef", 15, 0}});
  EXPECT_EQ(Shown(),
            "External Functions[ext] Functions[Alpha zeta] Functions (locked)[secret] Groups[grp] "
            "Operators[OP] Operators (locked)[lop] Shared Variables[shared] Variables[var]");
  EXPECT_EQ(tree.CategoryOfNode(tree.CategoryNode(ExplorerCategory::kFunctions)->GetFirstChild()),
            ExplorerCategory::kFunctions);
  EXPECT_EQ(tree.CategoryOfNode(tree.CategoryNode(ExplorerCategory::kFunctions)),
            ExplorerCategory::kNone);
}

TEST_F(ExplorerTreeModel, UpdateKeepsWhatIsRightAndChangesOnlyTheDifference) {
  tree.Fill({{1, "f", 2, 0}, {2, "g", 2, 0}, {3, "x", 3, 0}, {4, "ext", 1, 32}});
  TTreeNode* kept = tree.CategoryNode(ExplorerCategory::kExternalFunctions)->GetFirstChild();

  // Nothing changed: nothing is redone.
  EXPECT_FALSE(tree.Update({{1, "f", 2, 0}, {2, "g", 2, 0}, {3, "x", 3, 0}, {4, "ext", 1, 32}}, ""));

  // g is locked, x erased (its category goes), h is new and selected, and
  // the external function keeps its very node.
  EXPECT_TRUE(tree.Update({{1, "f", 2, 0}, {2, "g", 2, 128}, {4, "ext", 1, 32}, {5, "h", 1, 0}}, "h"));
  EXPECT_EQ(Shown(), "External Functions[ext] Functions[f h] Functions (locked)[g]");
  EXPECT_EQ(tree.CategoryNode(ExplorerCategory::kExternalFunctions)->GetFirstChild(), kept);
  EXPECT_EQ(tree.CategoryNode(ExplorerCategory::kVariables), nullptr);
  EXPECT_EQ(Selected(), "h");

  // A symbol whose name changed (the record reused) is shown anew.
  EXPECT_TRUE(tree.Update({{1, "f2", 2, 0}, {2, "g", 2, 128}, {4, "ext", 1, 32}, {5, "h", 1, 0}}, "f2"));
  EXPECT_EQ(Shown(), "External Functions[ext] Functions[f2 h] Functions (locked)[g]");
  EXPECT_EQ(Selected(), "f2");

  // A kept node is selected by name too.
  EXPECT_FALSE(tree.Update({{1, "f2", 2, 0}, {2, "g", 2, 128}, {4, "ext", 1, 32}, {5, "h", 1, 0}}, "g"));
  EXPECT_EQ(Selected(), "g");
}

TEST_F(ExplorerTreeModel, AWorkspaceWithoutSymbolsEmptiesTheTree) {
  tree.Fill({{1, "f", 2, 0}, {3, "x", 3, 0}});
  EXPECT_TRUE(tree.Update({}, ""));
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(tree.CategoryNode(ExplorerCategory::kFunctions), nullptr);
  // And fills again from nothing.
  EXPECT_TRUE(tree.Update({{3, "y", 3, 0}}, ""));
  EXPECT_EQ(Shown(), "Variables[y]");
  EXPECT_FALSE(tree.Update({{3, "y", 3, 0}, {9, "L", 4, 0}}, ""));
}

}  // namespace
}  // namespace zelk
