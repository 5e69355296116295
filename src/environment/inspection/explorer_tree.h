// The workspace explorer's tree: the workspace's named objects grouped under
// category nodes ("Functions", "Variables", ...), filled from a list of the
// workspace's symbols and brought up to date from a later list, keeping the
// nodes that are still right and only deleting and adding the difference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

class TTreeNode;
class TTreeView;

// The value flag of a locked function or operator (WorkspaceInspector::ValueFlags).
inline constexpr int kLockedFlag = 128;

// One named symbol of the workspace as the explorer sees it.
struct ExplorerSymbol {
  intptr_t symbol = 0;   // the task's handle on the symbol (never 0)
  std::string name;      // host characters
  int nameClass = 0;     // the name class, localised bit included
  int valueFlags = 0;    // 32 external, 128 locked
};

enum class ExplorerCategory {
  kNone = -1,  // labels, system names, derived functions, undefined names
  kFunctions,
  kLockedFunctions,
  kVariables,
  kOperators,
  kLockedOperators,
  kExternalFunctions,
  kSharedVariables,
  kGroups,
};
inline constexpr int kExplorerCategories = 8;

// The category of an object by its name class (low 7 bits) and value flags.
ExplorerCategory ExplorerCategoryOf(int nameClass, int valueFlags);
// The category node's text: "Functions", "Functions (locked)", ...
const char* ExplorerCategoryText(ExplorerCategory category);

class ExplorerTree {
 public:
  explicit ExplorerTree(TTreeView& tree) : tree_(tree) {}

  // Empties the tree and adds a node for every symbol that has a category,
  // then sorts it.
  void Fill(const std::vector<ExplorerSymbol>& symbols);
  // One object node under its category (made when it is missing); null for
  // a symbol of no category.  The tree is not sorted.
  TTreeNode* AddSymbolNode(const ExplorerSymbol& symbol);
  // Brings the tree up to date with the symbols now in the workspace: a node
  // whose symbol is gone, changed its category or its name is deleted, a
  // symbol without a node gets one, categories left without objects go.
  // The node named `selectName` (when not empty) is selected.  True when a
  // node was deleted or added (the tree was then sorted again).  A workspace
  // without symbols empties the tree.
  bool Update(const std::vector<ExplorerSymbol>& symbols, const std::string& selectName);
  // Empties the tree and forgets the category nodes.
  void Clear();

  // The category of an object node (by its category node), kNone for a
  // category node or none.
  ExplorerCategory CategoryOfNode(const TTreeNode* node) const;
  // The object node of that name (a name is listed once), or null.
  TTreeNode* ObjectNodeNamed(const std::string& name) const;
  TTreeNode* CategoryNode(ExplorerCategory category) const;
  TTreeView& Tree() const { return tree_; }

 private:
  TTreeView& tree_;
  TTreeNode* categories_[kExplorerCategories] = {};
};

}  // namespace zelk
