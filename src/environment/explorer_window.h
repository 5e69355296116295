// TAPLExplorer: the workspace explorer.  A tree of the workspace's objects
// under their categories beside a text pane that shows the object selected:
// a function's or operator's definition, a variable's value summary, a
// locked function's kind or an external function's declaration.  The tree
// is brought up to date whenever the interpreter waits for input or an
// object is fixed, keeping the nodes that are still right.  One per shell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "environment/explorer_tree.h"
#include "environment/shell_text.h"

namespace zelk {

class TLabel;
class TTreeNode;
class TTreeView;
class WorkspaceInspector;

class TAPLExplorer : public TAPLShellText {
 public:
  static constexpr int16_t kView = 1002;

  // Builds the window for the shell and fills the tree (not in runtime
  // mode).
  TAPLExplorer(TComponent* owner, APLShell& shell);
  ~TAPLExplorer() override;

  // Empties the tree and adds every symbol: 0, or 12 in runtime mode.
  int FillTree();
  // Brings the tree up to date with the workspace.
  void UpdateTree();
  // Shows the object of a node (none, or a category: nothing shown).
  void ShowNode(TTreeNode* node);

  void HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) override;

  TTreeView& Tree() const { return *treeView_; }
  ExplorerTree& Objects() { return *tree_; }
  TLabel& HeaderLabel() const { return *header_; }
  const std::string& SelectedName() const { return selectedName_; }
  bool ObjectShown() const;

 private:
  void TreeChange(TObject* sender, TTreeNode* node);
  void HideObject();
  void AppendColoured(const std::string& text, int32_t colour);

  TTreeView* treeView_ = nullptr;
  TLabel* header_ = nullptr;
  std::unique_ptr<ExplorerTree> tree_;
  std::unique_ptr<WorkspaceInspector> inspector_;
  std::string selectedName_;
};

// Shows the shell's explorer, made on first use; null when it cannot be
// made ("Can't create explorer window" is reported).
TAPLExplorer* ShowExplorer(APLShell& shell);

}  // namespace zelk
