// TAPLExplorer: the workspace explorer.  An editor window with a tree of
// the workspace's objects under their categories beside it: selecting a
// function or operator opens it for editing in the editor part (fixed with
// Save as in any editor); a variable's value summary, a locked function's
// kind or an external function's declaration is shown read-only.  The tree
// is brought up to date whenever the interpreter waits for input or an
// object is fixed, keeping the nodes that are still right.  One per shell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "environment/inspection/explorer_tree.h"
#include "environment/windows/edit_window.h"

namespace zelk {

class TLabel;
class TTreeNode;
class TTreeView;
class WorkspaceInspector;

class TAPLExplorer : public TAPLEditWin {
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

  // The tree's selection changed: unsaved changes of the function open are
  // first fixed, dropped or kept as the user answers, then the node is shown.
  void TreeChange(TObject* sender, TTreeNode* node);
  // Fixes the function open, warning when another editor shows it too; the
  // tree then selects the name it was fixed under.
  int Fix() override;

  void HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) override;
  void FindCommandStatus(CommandT command, CommandStatus& status) override;
  // The function or operator open for editing; none while a description is
  // shown, so that an edit request for the name opens an editor of its own.
  std::string ShownName() const override { return selectedName_; }

  TTreeView& Tree() const { return *treeView_; }
  ExplorerTree& Objects() { return *tree_; }
  const std::string& SelectedName() const { return selectedName_; }
  bool ObjectShown() const;

 private:
  void HideObject();
  // Empties the editor part for a read-only description (a variable's
  // flag, which keeps the fixing commands off).
  void BeginDescription();
  void AppendColoured(const std::string& text, int32_t colour);
  // Selects the node of the object the pane shows again, when the tree's
  // selection moved away and the object stays (a question left with
  // Cancel, or a save that failed).
  void ReselectShownObject();

  TTreeView* treeView_ = nullptr;
  std::unique_ptr<ExplorerTree> tree_;
  std::unique_ptr<WorkspaceInspector> inspector_;
  std::string selectedName_;
  std::string pendingName_;  // the name being fixed, while the fix runs
};

// Shows the shell's explorer, made on first use; null when it cannot be
// made ("Can't create explorer window" is reported).
TAPLExplorer* ShowExplorer(APLShell& shell);

}  // namespace zelk
