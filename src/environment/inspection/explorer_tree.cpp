// The workspace explorer's tree of objects under category nodes.
#include "environment/inspection/explorer_tree.h"

#include "components/lists/tree_view.h"

namespace zelk {

namespace {

constexpr int kClassMask = 0x7F;
constexpr int kExternalFlag = 32;

constexpr const char* kCategoryTexts[kExplorerCategories] = {
    "Functions",          "Functions (locked)", "Variables",        "Operators",
    "Operators (locked)", "External Functions", "Shared Variables", "Groups",
};

}  // namespace

ExplorerCategory ExplorerCategoryOf(int nameClass, int valueFlags) {
  switch (nameClass & kClassMask) {
    case 0: case 1: case 2:
      if (valueFlags & kExternalFlag) return ExplorerCategory::kExternalFunctions;
      if (valueFlags & kLockedFlag) return ExplorerCategory::kLockedFunctions;
      return ExplorerCategory::kFunctions;
    case 3: return ExplorerCategory::kVariables;
    case 7: return ExplorerCategory::kSharedVariables;
    case 8: return ExplorerCategory::kGroups;
    case 11: case 12: case 13: case 14:
      return (valueFlags & kLockedFlag) ? ExplorerCategory::kLockedOperators
                                        : ExplorerCategory::kOperators;
    default: return ExplorerCategory::kNone;
  }
}

const char* ExplorerCategoryText(ExplorerCategory category) {
  return category == ExplorerCategory::kNone ? "" : kCategoryTexts[int(category)];
}

TTreeNode* ExplorerTree::CategoryNode(ExplorerCategory category) const {
  return category == ExplorerCategory::kNone ? nullptr : categories_[int(category)];
}

ExplorerCategory ExplorerTree::CategoryOfNode(const TTreeNode* node) const {
  if (node == nullptr || node->GetParent() == nullptr) return ExplorerCategory::kNone;
  for (int k = 0; k < kExplorerCategories; ++k)
    if (categories_[k] == node->GetParent()) return ExplorerCategory(k);
  return ExplorerCategory::kNone;
}

void ExplorerTree::Clear() {
  for (TTreeNode*& node : categories_) node = nullptr;
  tree_.Items().Clear();
}

TTreeNode* ExplorerTree::AddSymbolNode(const ExplorerSymbol& symbol) {
  const ExplorerCategory category = ExplorerCategoryOf(symbol.nameClass, symbol.valueFlags);
  if (category == ExplorerCategory::kNone) return nullptr;
  TTreeNode*& parent = categories_[int(category)];
  if (parent == nullptr) parent = tree_.Items().Add(nullptr, AnsiString(kCategoryTexts[int(category)]));
  TTreeNode* node = tree_.Items().AddChild(parent, AnsiString(symbol.name.c_str()));
  node->Data = symbol.symbol;
  return node;
}

void ExplorerTree::Fill(const std::vector<ExplorerSymbol>& symbols) {
  Clear();
  for (const ExplorerSymbol& symbol : symbols) AddSymbolNode(symbol);
  tree_.AlphaSort();
}

TTreeNode* ExplorerTree::ObjectNodeNamed(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (TTreeNode* node = tree_.Items().GetFirstNode(); node != nullptr; node = node->GetNext()) {
    if (node->GetParent() != nullptr && !node->HasChildren() && name == node->Text.c_str()) return node;
  }
  return nullptr;
}

bool ExplorerTree::Update(const std::vector<ExplorerSymbol>& symbols, const std::string& selectName) {
  if (symbols.empty()) {
    // Nothing is left to show: a tree kept as it was would list objects
    // the workspace no longer has.
    const bool changed = tree_.Items().GetFirstNode() != nullptr;
    Clear();
    return changed;
  }
  std::vector<bool> listed(symbols.size(), false);
  bool changed = false;
  TTreeNode* select = nullptr;

  TTreeNode* node = tree_.Items().GetFirstNode();
  while (node != nullptr) {
    if (node->GetParent() == nullptr || node->HasChildren()) {
      node = node->GetNext();
      continue;
    }
    // The next node is taken before this one may go.
    TTreeNode* next = node->GetNext();
    const ExplorerCategory shownAs = CategoryOfNode(node);
    bool right = false;
    for (size_t j = 0; j < symbols.size(); ++j) {
      if (symbols[j].symbol != node->Data) continue;
      right = !listed[j] && shownAs == ExplorerCategoryOf(symbols[j].nameClass, symbols[j].valueFlags) &&
              symbols[j].name == node->Text.c_str();
      if (right) listed[j] = true;
      break;
    }
    if (right) {
      if (!selectName.empty() && selectName == node->Text.c_str()) select = node;
    } else {
      node->Delete();
      changed = true;
    }
    node = next;
  }

  for (TTreeNode*& category : categories_) {
    if (category != nullptr && !category->HasChildren()) {
      category->Delete();
      category = nullptr;
      changed = true;
    }
  }

  for (size_t j = 0; j < symbols.size(); ++j) {
    if (listed[j]) continue;
    TTreeNode* added = AddSymbolNode(symbols[j]);
    if (added == nullptr) continue;
    changed = true;
    if (!selectName.empty() && selectName == symbols[j].name) select = added;
  }

  if (changed) tree_.AlphaSort();
  if (select != nullptr) tree_.SetSelected(select);
  return changed;
}

}  // namespace zelk
