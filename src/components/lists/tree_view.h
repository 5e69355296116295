// TTreeView: the tree control.  Its nodes (TTreeNode) form a tree of
// parents and children, which the view shows as rows of one column: a node
// has a row while all its ancestors are expanded.  Rows are drawn with
// optional expand boxes and connecting lines; one row can be selected by
// the mouse, the arrow keys or type-ahead; a box click expands or
// collapses its node.
//
// Two numberings of the nodes are used: storage rows, the place of each
// node in pre-order (a parent before its children, each subtree
// contiguous), and shown rows, the place among the nodes that have rows
// now; both count from 1.  The view owns every node: adding creates it,
// deleting destroys it together with its whole subtree, and the view's
// clear and destruction destroy them all; OnDeletion tells the program of
// each node just before it goes, so nothing keeps a node that is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "components/lists/list_box.h"
#include "components/lists/list_table.h"

namespace zelk {

class TTreeView;

// Node state bits of TreeItemState.
namespace tree_state {
inline constexpr int32_t kBold = 1;
inline constexpr int32_t kFlagTwo = 2;
inline constexpr int32_t kFlagThree = 4;
inline constexpr int32_t kExpanded = 8;
inline constexpr int32_t kSelected = 0x20;
}  // namespace tree_state

class TTreeNode : public TPersistent {
 public:
  TTreeNode* GetParent() const { return parent_; }
  TTreeView* GetTreeView() const { return view_; }

  // Removes the node and its whole subtree from the view and destroys
  // them.
  void Delete();
  TTreeNode* GetFirstChild() const { return first_child_; }
  TTreeNode* GetNextSibling() const { return next_sibling_; }
  TTreeNode* GetPrevSibling() const { return prev_sibling_; }
  // The node of the next storage row (the pre-order successor), or null.
  TTreeNode* GetNext() const;
  // The nearest later or earlier node that has a row shown, or null.
  TTreeNode* GetNextVisible() const;
  TTreeNode* GetPrevVisible() const;
  virtual bool HasChildren() const { return first_child_ != nullptr; }
  // Whether every ancestor is expanded.
  virtual bool IsVisible() const;
  // The number of direct children.
  virtual int32_t Count() const { return static_cast<int32_t>(child_count_); }
  // The number of ancestors.
  virtual int32_t Level() const { return level_; }
  virtual bool GetExpanded() const { return expanded_; }
  virtual bool SetExpanded(bool expanded);
  // A node without children only keeps the flag.  Recursive: the node and
  // every node of its subtree with children.
  virtual void Expand(bool recursive);
  virtual void Collapse(bool recursive);
  // Expands the ancestors and scrolls the node's row into view.
  void MakeVisible();
  // The node's row relative to the view's frame (top, left, bottom,
  // right); all 0 when the node has no row shown.  text_only: from the
  // right edge of its expand box.
  virtual os::Rect DisplayRect(bool text_only) const;

  Property<TTreeNode, bool, &TTreeNode::GetExpanded, &TTreeNode::SetExpanded> Expanded{this};

  // The caller's: free to read and change at any time.
  AnsiString Text;
  intptr_t Data = 0;
  bool Bold = false;       // drawn in bold (state bit 1)
  bool FlagTwo = false;    // stored and reported, not drawn (state bit 2)
  bool FlagThree = false;  // stored and reported, not drawn (state bit 4)
  bool ExpandedOnce = false;  // set at the first expansion with children (state bit 16)

 protected:
  // Only the view destroys nodes.
  ~TTreeNode() override = default;

 private:
  friend class TTreeView;
  friend class TTreeNodes;
  TTreeNode(TTreeView* view, TTreeNode* parent, const AnsiString& text);

  TTreeView* view_;
  TTreeNode* parent_;
  TTreeNode* first_child_ = nullptr;
  TTreeNode* last_child_ = nullptr;
  TTreeNode* prev_sibling_ = nullptr;
  TTreeNode* next_sibling_ = nullptr;
  uint32_t child_count_ = 0;
  int32_t level_ = 0;
  bool expanded_ = true;
  // Places in the view's storage and shown lists, good while those are.
  uint32_t storage_index_ = 0;
  uint32_t shown_index_ = 0;
  // Set once the node has left the tree on its way to destruction: it
  // then takes part in nothing.
  bool going_ = false;
};

// The node collection: how callers add nodes.  A null sibling or parent
// means the top level.
class TTreeNodes : public TPersistent {
 public:
  explicit TTreeNodes(TTreeView* view) : view_(view) {}
  // The last child of the sibling's parent.
  TTreeNode* Add(TTreeNode* sibling, const AnsiString& text);
  // The first child of the sibling's parent.
  TTreeNode* AddFirst(TTreeNode* sibling, const AnsiString& text);
  TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text);
  TTreeNode* AddChildFirst(TTreeNode* parent, const AnsiString& text);
  // Directly before the sibling (at the very front for none).
  TTreeNode* Insert(TTreeNode* sibling, const AnsiString& text);
  void Clear();
  TTreeNode* GetFirstNode() const;
  virtual int32_t Count() const;

 private:
  TTreeView* view_;
};

// A node's state read or written as bits (tree_state).
struct TreeItemState {
  TTreeNode* node = nullptr;
  int32_t reserved = 0;  // must be 0
  int32_t state = 0;
  int32_t mask = 0;      // the bits to apply when writing
};

class TTreeView : public TListTable {
 public:
  // In code: 200 by 200 pixels with a vertical bar.
  explicit TTreeView(TComponent* owner);
  // From a view resource: the pane, view and control data.  No bar.
  explicit TTreeView(LStream& stream);
  ~TTreeView() override;

  TTreeNodes* GetItems() const { return items_.get(); }
  TTreeNodes& Items() const { return *items_; }

  // ----- the model
  // The node of a storage row, or null outside 1 .. count.
  TTreeNode* NodeAtStorageRow(uint32_t row) const;
  // The storage row of a node, 0 for null.
  uint32_t StorageRowOf(const TTreeNode* node) const;
  virtual int32_t GetNodeCount() const { return static_cast<int32_t>(node_count_); }
  TTreeNode* NodeAfter(const TTreeNode* node) const { return node ? node->GetNext() : nullptr; }
  TTreeNode* NodeBefore(const TTreeNode* node) const;
  TTreeNode* FirstNode() const { return first_top_; }
  bool RowVisible(uint32_t storage_row) const;
  // 1 when applied, 0 when refused (reserved not 0, no node, or a node
  // without a row shown).
  virtual int32_t SetItemState(TreeItemState* state);
  virtual int32_t GetItemState(TreeItemState* state) const;
  // Orders every group of siblings by their texts, ignoring case; each
  // subtree stays under its node; siblings whose texts compare equal keep
  // their order.  The selection stays on its node, or goes to the first row
  // when there was none.
  virtual void AlphaSort();
  void Clear();

  // ----- the display
  // The number of rows that fit whole in the frame.
  virtual int32_t GetVisibleCount() const;
  virtual void MakeVisible(TTreeNode* node);
  // The node of a shown row (1-based), or null.
  TTreeNode* NodeAtShownRow(uint32_t row) const;
  uint32_t ShownRowOf(const TTreeNode* node) const;
  uint32_t ShownRowCount() const { return shown_count_; }

  int32_t SetBorderStyle(int32_t style) override;
  virtual int32_t GetIndent() const { return indent_; }
  virtual int32_t SetIndent(int32_t indent);
  virtual TTreeNode* GetSelected() const { return selected_; }
  // Expands the node's ancestors and selects it alone; null or a node of
  // another view changes nothing.
  virtual TTreeNode* SetSelected(TTreeNode* node);
  virtual bool GetShowButtons() const { return show_buttons_; }
  virtual bool SetShowButtons(bool on);
  virtual bool GetShowLines() const { return show_lines_; }
  virtual bool SetShowLines(bool on);
  virtual bool GetShowRoot() const { return show_root_; }
  virtual bool SetShowRoot(bool on);
  // The node whose row lies under the frame's top-left corner.
  virtual TTreeNode* GetTopItem() const;
  virtual TTreeNode* SetTopItem(TTreeNode* node);

  Property<TTreeView, int32_t, &TTreeView::GetIndent, &TTreeView::SetIndent> Indent{this};
  Property<TTreeView, TTreeNode*, &TTreeView::GetSelected, &TTreeView::SetSelected> Selected{this};
  Property<TTreeView, TTreeNode*, &TTreeView::GetTopItem, &TTreeView::SetTopItem> TopItem{this};
  Property<TTreeView, bool, &TTreeView::GetShowButtons, &TTreeView::SetShowButtons> ShowButtons{this};
  Property<TTreeView, bool, &TTreeView::GetShowLines, &TTreeView::SetShowLines> ShowLines{this};
  Property<TTreeView, bool, &TTreeView::GetShowRoot, &TTreeView::SetShowRoot> ShowRoot{this};

  // Fired with the newly selected node (or null) at every change of the
  // selection.
  EventClosure<TTreeNode*> OnChange;
  // Fired for each node about to be destroyed (a subtree's nodes after
  // their descendants), once it has left the tree.
  EventClosure<TTreeNode*> OnDeletion;

  // Keys: type-ahead and the up and down arrows.
  bool HandleKeyPress(const os::Event& event) override;
  virtual void TypeAhead(const os::Event& event);
  // Selects a node's row alone on behalf of a key, scrolls it into view
  // and reports a click; nothing for a node without a row shown.
  virtual void SelectRow(TTreeNode* node, const os::Event& event);
  void ControlFontChanged() override;
  const TypeAheadBuffer& TypeAheadState() const { return type_ahead_; }

  // The expand box of a shown row, in local coordinates (empty during a
  // click while ShowButtons is off).
  os::Rect ExpandBoxRect(STableCell cell) const;

  void ClickSelf(const SMouseDownEvent& event) override;
  void SelectionChanged() override;

 protected:
  void DrawBackground(gfx::Port& port) override;
  void DrawCell(gfx::Port& port, STableCell cell, const os::Rect& local) override;

 private:
  friend class TTreeNode;
  friend class TTreeNodes;
  class Selector;

  void CommonSetUp();
  // Creates a node and links it in: as the first or last child of the
  // parent (null: the top level), or before a sibling.
  TTreeNode* AddNode(TTreeNode* parent, const AnsiString& text, bool first);
  TTreeNode* InsertBefore(TTreeNode* sibling, const AnsiString& text);
  void Link(TTreeNode* node, TTreeNode* parent, TTreeNode* before);
  void Unlink(TTreeNode* node);
  // A node came or went: the shown rows and the table follow.
  void NodeAdded(TTreeNode* node);
  void DeleteNode(TTreeNode* node);
  void SetExpandedFlags(TTreeNode* node, bool expanded, bool recursive);
  // The rows a subtree has shown now (0 when its node has none).
  uint32_t CountShownIn(const TTreeNode* node) const;
  void ShownCountChanged(int64_t delta);
  void RebuildStorage() const;
  void RebuildShown() const;
  void Select(TTreeNode* node);
  void ExpandAncestors(TTreeNode* node);
  void ToggleExpanded(TTreeNode* node, bool recursive);
  bool TrackBox(const os::Rect& box);
  void DrawExpandBox(gfx::Port& port, const gfx::Rect& box, bool expanded);
  void DrawLines(gfx::Port& port, const TTreeNode* node, const os::Rect& cell, const os::Rect& box, bool box_drawn);
  // Destroys every node of a subtree, telling OnDeletion of each first.
  void DestroySubtree(TTreeNode* node);

  std::unique_ptr<TTreeNodes> items_;
  TTreeNode* first_top_ = nullptr;
  TTreeNode* last_top_ = nullptr;
  uint32_t node_count_ = 0;
  uint32_t shown_count_ = 0;
  TTreeNode* selected_ = nullptr;
  mutable std::vector<TTreeNode*> storage_;
  mutable std::vector<TTreeNode*> shown_;
  mutable bool storage_dirty_ = false;
  mutable bool shown_dirty_ = false;
  TypeAheadBuffer type_ahead_;
  bool show_buttons_ = true;
  bool show_lines_ = false;
  bool show_root_ = false;
  int32_t indent_ = 20;
  bool in_click_ = false;
};

}  // namespace zelk
