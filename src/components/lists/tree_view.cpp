// The tree view: nodes, their storage and shown rows, expanding and
// collapsing, item state, sorting, drawing, keys and clicks.
#include "components/lists/tree_view.h"

#include <algorithm>

#include "components/base/string_colour_helpers.h"
#include "platform/gfx/port.h"
#include "platform/os/event_loop.h"

namespace zelk {

namespace {

constexpr gfx::RGBColor kGrey{0x8000, 0x8000, 0x8000};
constexpr gfx::RGBColor kBoxGlyph{0x5555, 0x5555, 0x5555};
constexpr int32_t kBoxSize = 16;

// The pre-order successor of a node whose own children are to be passed
// over: its next sibling, or the next sibling of its nearest ancestor that
// has one; null after the last.  `stop` ends the climb (a subtree's root).
TTreeNode* NextPassingChildren(TTreeNode* node, const TTreeNode* stop = nullptr) {
  while (node && node != stop && !node->GetNextSibling()) node = node->GetParent();
  return node && node != stop ? node->GetNextSibling() : nullptr;
}

// The highest collapsed ancestor of a node, or null when all are expanded.
TTreeNode* HighestCollapsedAncestor(const TTreeNode* node) {
  TTreeNode* found = nullptr;
  for (TTreeNode* p = node->GetParent(); p; p = p->GetParent()) {
    if (!p->GetExpanded()) found = p;
  }
  return found;
}

// The last node of a subtree in pre-order.
TTreeNode* LastDescendant(TTreeNode* node) {
  while (TTreeNode* child = node->GetFirstChild()) {
    while (child->GetNextSibling()) child = child->GetNextSibling();
    node = child;
  }
  return node;
}

const char* TextOf(const AnsiString& s) { return s.c_str() ? s.c_str() : ""; }

}  // namespace

// ----- TTreeNode

TTreeNode::TTreeNode(TTreeView* view, TTreeNode* parent, const AnsiString& text)
    : Text(text), view_(view), parent_(parent), level_(parent ? parent->level_ + 1 : 0) {}

void TTreeNode::Delete() { view_->DeleteNode(this); }

TTreeNode* TTreeNode::GetNext() const {
  if (first_child_) return first_child_;
  return NextPassingChildren(const_cast<TTreeNode*>(this));
}

TTreeNode* TTreeNode::GetNextVisible() const {
  TTreeNode* next = GetNext();
  if (!next) return nullptr;
  TTreeNode* hidden_under = HighestCollapsedAncestor(next);
  return hidden_under ? NextPassingChildren(hidden_under) : next;
}

TTreeNode* TTreeNode::GetPrevVisible() const {
  TTreeNode* before = view_->NodeBefore(this);
  if (!before) return nullptr;
  TTreeNode* hidden_under = HighestCollapsedAncestor(before);
  return hidden_under ? hidden_under : before;
}

bool TTreeNode::IsVisible() const {
  if (going_) return false;
  return HighestCollapsedAncestor(this) == nullptr;
}

bool TTreeNode::SetExpanded(bool expanded) {
  if (expanded) Expand(false); else Collapse(false);
  return expanded;
}

void TTreeNode::Expand(bool recursive) { view_->SetExpandedFlags(this, true, recursive); }

void TTreeNode::Collapse(bool recursive) { view_->SetExpandedFlags(this, false, recursive); }

void TTreeNode::MakeVisible() { view_->MakeVisible(this); }

os::Rect TTreeNode::DisplayRect(bool text_only) const {
  uint32_t row = view_->ShownRowOf(this);
  if (row == 0) return {};
  os::Rect cell = view_->GetImageCellBounds({row, 1});
  os::Rect r = cell;
  if (view_->show_root_) r.left += view_->indent_;
  if (text_only) {
    bool saved = view_->in_click_;
    view_->in_click_ = false;
    r.left = view_->ExpandBoxRect({row, 1}).right;
    view_->in_click_ = saved;
  }
  os::Rect frame = view_->CalcLocalFrameRect();
  return r.Offset(-frame.left, -frame.top);
}

// ----- TTreeNodes

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const AnsiString& text) {
  if (sibling && sibling->view_ != view_) return nullptr;
  return view_->AddNode(sibling ? sibling->GetParent() : nullptr, text, false);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, const AnsiString& text) {
  if (sibling && sibling->view_ != view_) return nullptr;
  return view_->AddNode(sibling ? sibling->GetParent() : nullptr, text, true);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const AnsiString& text) {
  if (parent && parent->view_ != view_) return nullptr;
  return view_->AddNode(parent, text, false);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const AnsiString& text) {
  if (parent && parent->view_ != view_) return nullptr;
  return view_->AddNode(parent, text, true);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, const AnsiString& text) {
  if (sibling && sibling->view_ != view_) return nullptr;
  return view_->InsertBefore(sibling, text);
}

void TTreeNodes::Clear() { view_->Clear(); }

TTreeNode* TTreeNodes::GetFirstNode() const { return view_->FirstNode(); }

int32_t TTreeNodes::Count() const { return view_->GetNodeCount(); }

// ----- the selector: one node, followed through every change of rows

class TTreeView::Selector : public LTableSelector {
 public:
  explicit Selector(TTreeView* tree) : LTableSelector(tree), tree_(tree) {}
  bool CellIsSelected(STableCell cell) const override {
    return tree_->selected_ && tree_->NodeAtShownRow(cell.row) == tree_->selected_;
  }
  STableCell GetFirstSelectedCell() const override {
    uint32_t row = tree_->ShownRowOf(tree_->selected_);
    return row ? STableCell{row, 1} : STableCell{};
  }
  uint32_t CountSelectedCells() const override { return tree_->selected_ ? 1 : 0; }
  void SelectCell(STableCell cell) override {
    if (TTreeNode* node = tree_->NodeAtShownRow(cell.row)) tree_->Select(node);
  }
  void SelectAllCells() override {}
  void UnselectCell(STableCell cell) override {
    if (CellIsSelected(cell)) tree_->Select(nullptr);
  }
  void UnselectAllCells() override { tree_->Select(nullptr); }
  void ClickSelect(STableCell cell, const SMouseDownEvent&) override { SelectCell(cell); }
  void InsertRows(uint32_t, TableIndexT) override {}
  void InsertCols(uint32_t, TableIndexT) override {}
  void RemoveRows(uint32_t, TableIndexT) override {}
  void RemoveCols(uint32_t, TableIndexT) override {}

 private:
  TTreeView* tree_;
};

// ----- TTreeView: construction

TTreeView::TTreeView(TComponent* owner) : TListTable(owner) {
  frame_width_ = frame_height_ = 200;
  image_width_ = image_height_ = 200;
  binding_ = {true, true, false, false};
  CommonSetUp();
  CreateScrollBars(-1, -1, true, 0, 0, true, true);
}

TTreeView::TTreeView(LStream& stream) : TListTable(stream) { CommonSetUp(); }

void TTreeView::CommonSetUp() {
  items_ = std::make_unique<TTreeNodes>(this);
  SetTableGeometry(std::make_unique<LTableMonoGeometry>(uint16_t(std::max(frame_width_, 0)), kBoxSize));
  SetScrollUnit({std::max(frame_width_, 1), kBoxSize});
  SetTableSelector(std::make_unique<Selector>(this));
  InsertCols(1, 0, false);
}

TTreeView::~TTreeView() {
  // Nobody is told: the whole view goes.
  OnDeletion.Clear();
  OnChange.Clear();
  selected_ = nullptr;
  for (TTreeNode* top = first_top_; top;) {
    TTreeNode* next = top->next_sibling_;
    DestroySubtree(top);
    top = next;
  }
  first_top_ = last_top_ = nullptr;
}

// ----- the model

void TTreeView::Link(TTreeNode* node, TTreeNode* parent, TTreeNode* before) {
  TTreeNode*& first = parent ? parent->first_child_ : first_top_;
  TTreeNode*& last = parent ? parent->last_child_ : last_top_;
  node->next_sibling_ = before;
  node->prev_sibling_ = before ? before->prev_sibling_ : last;
  if (node->prev_sibling_) node->prev_sibling_->next_sibling_ = node; else first = node;
  if (before) before->prev_sibling_ = node; else last = node;
  if (parent) ++parent->child_count_;
}

void TTreeView::Unlink(TTreeNode* node) {
  TTreeNode* parent = node->parent_;
  TTreeNode*& first = parent ? parent->first_child_ : first_top_;
  TTreeNode*& last = parent ? parent->last_child_ : last_top_;
  if (node->prev_sibling_) node->prev_sibling_->next_sibling_ = node->next_sibling_; else first = node->next_sibling_;
  if (node->next_sibling_) node->next_sibling_->prev_sibling_ = node->prev_sibling_; else last = node->prev_sibling_;
  node->prev_sibling_ = node->next_sibling_ = nullptr;
  if (parent) --parent->child_count_;
}

TTreeNode* TTreeView::AddNode(TTreeNode* parent, const AnsiString& text, bool first) {
  auto* node = new TTreeNode(this, parent, text);
  TTreeNode* before = first ? (parent ? parent->first_child_ : first_top_) : nullptr;
  Link(node, parent, before);
  NodeAdded(node);
  return node;
}

TTreeNode* TTreeView::InsertBefore(TTreeNode* sibling, const AnsiString& text) {
  TTreeNode* parent = sibling ? sibling->parent_ : nullptr;
  auto* node = new TTreeNode(this, parent, text);
  Link(node, parent, sibling ? sibling : first_top_);
  NodeAdded(node);
  return node;
}

void TTreeView::NodeAdded(TTreeNode* node) {
  ++node_count_;
  storage_dirty_ = shown_dirty_ = true;
  if (node->IsVisible()) ShownCountChanged(1);
  // The parent's expand box may have appeared; the rows below moved.
  Refresh();
}

void TTreeView::ShownCountChanged(int64_t delta) {
  shown_count_ = static_cast<uint32_t>(int64_t(shown_count_) + delta);
  if (delta > 0) {
    InsertRows(static_cast<uint32_t>(delta), TableRows(), true);
  } else if (delta < 0) {
    RemoveRows(static_cast<uint32_t>(-delta), 1, true);
  }
}

uint32_t TTreeView::CountShownIn(const TTreeNode* node) const {
  if (!node || !node->IsVisible()) return 0;
  uint32_t count = 0;
  for (const TTreeNode* n = node; n;) {
    ++count;
    if (n->first_child_ && n->expanded_) {
      n = n->first_child_;
    } else {
      n = NextPassingChildren(const_cast<TTreeNode*>(n), node);
    }
  }
  return count;
}

void TTreeView::DeleteNode(TTreeNode* node) {
  if (!node || node->view_ != this || node->going_) return;
  uint32_t shown = CountShownIn(node);
  bool lost_selection = false;
  for (TTreeNode* p = selected_; p; p = p->parent_) {
    if (p == node) lost_selection = true;
  }
  Unlink(node);
  storage_dirty_ = shown_dirty_ = true;
  if (lost_selection) selected_ = nullptr;
  ShownCountChanged(-int64_t(shown));
  if (lost_selection) SelectionChanged();
  DestroySubtree(node);
  Refresh();
}

void TTreeView::DestroySubtree(TTreeNode* root) {
  std::vector<TTreeNode*> nodes;
  for (TTreeNode* n = root; n;) {
    n->going_ = true;
    nodes.push_back(n);
    n = n->first_child_ ? n->first_child_ : NextPassingChildren(n, root);
  }
  node_count_ -= static_cast<uint32_t>(nodes.size());
  // Descendants before their ancestors, so a handler never meets a node
  // whose children are gone while it still names them.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) OnDeletion.Fire(static_cast<TWinControl*>(this), *it);
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) delete *it;
}

void TTreeView::Clear() {
  TTreeNode* had_selected = selected_;
  std::vector<TTreeNode*> tops;
  for (TTreeNode* top = first_top_; top; top = top->next_sibling_) tops.push_back(top);
  first_top_ = last_top_ = nullptr;
  storage_dirty_ = shown_dirty_ = true;
  selected_ = nullptr;
  ShownCountChanged(-int64_t(shown_count_));
  if (had_selected) SelectionChanged();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) DestroySubtree(*it);
  os::Point position = GetScrollPosition();
  ScrollImageBy(-position.h, -position.v, true);
  UpdateScrollBars();
  Refresh();
}

void TTreeView::RebuildStorage() const {
  if (!storage_dirty_) return;
  storage_.clear();
  storage_.reserve(node_count_);
  for (TTreeNode* n = first_top_; n; n = n->GetNext()) {
    n->storage_index_ = static_cast<uint32_t>(storage_.size());
    storage_.push_back(n);
  }
  storage_dirty_ = false;
}

void TTreeView::RebuildShown() const {
  if (!shown_dirty_) return;
  shown_.clear();
  shown_.reserve(shown_count_);
  for (TTreeNode* n = first_top_; n;) {
    n->shown_index_ = static_cast<uint32_t>(shown_.size());
    shown_.push_back(n);
    n = n->first_child_ && n->expanded_ ? n->first_child_ : NextPassingChildren(n);
  }
  shown_dirty_ = false;
}

TTreeNode* TTreeView::NodeAtStorageRow(uint32_t row) const {
  RebuildStorage();
  return row >= 1 && row <= storage_.size() ? storage_[row - 1] : nullptr;
}

uint32_t TTreeView::StorageRowOf(const TTreeNode* node) const {
  if (!node || node->view_ != this || node->going_) return 0;
  RebuildStorage();
  uint32_t i = node->storage_index_;
  return i < storage_.size() && storage_[i] == node ? i + 1 : 0;
}

TTreeNode* TTreeView::NodeAtShownRow(uint32_t row) const {
  RebuildShown();
  return row >= 1 && row <= shown_.size() ? shown_[row - 1] : nullptr;
}

uint32_t TTreeView::ShownRowOf(const TTreeNode* node) const {
  if (!node || node->view_ != this || node->going_) return 0;
  RebuildShown();
  uint32_t i = node->shown_index_;
  return i < shown_.size() && shown_[i] == node ? i + 1 : 0;
}

TTreeNode* TTreeView::NodeBefore(const TTreeNode* node) const {
  if (!node || node->going_) return nullptr;
  if (node->prev_sibling_) return LastDescendant(node->prev_sibling_);
  return node->parent_;
}

bool TTreeView::RowVisible(uint32_t storage_row) const {
  TTreeNode* node = NodeAtStorageRow(storage_row);
  return node && node->IsVisible();
}

void TTreeView::SetExpandedFlags(TTreeNode* node, bool expanded, bool recursive) {
  if (!node || node->view_ != this || node->going_) return;
  if (!node->first_child_) {
    // A node without children keeps the flag for the children it may get.
    node->expanded_ = expanded;
    return;
  }
  if (expanded) node->ExpandedOnce = true;
  uint32_t before = CountShownIn(node);
  if (recursive) {
    for (TTreeNode* n = node; n;) {
      if (n->first_child_) {
        n->expanded_ = expanded;
        if (expanded) n->ExpandedOnce = true;
      }
      n = n->first_child_ ? n->first_child_ : NextPassingChildren(n, node);
    }
  } else {
    node->expanded_ = expanded;
  }
  uint32_t after = CountShownIn(node);
  shown_dirty_ = true;
  bool lost_selection = selected_ && !selected_->IsVisible();
  if (lost_selection) selected_ = nullptr;
  ShownCountChanged(int64_t(after) - int64_t(before));
  if (lost_selection) SelectionChanged();
  if (node->IsVisible()) Refresh();
}

int32_t TTreeView::SetItemState(TreeItemState* state) {
  if (!state || state->reserved != 0 || !state->node || ShownRowOf(state->node) == 0) return 0;
  TTreeNode* node = state->node;
  if (state->mask & tree_state::kBold) node->Bold = (state->state & tree_state::kBold) != 0;
  if (state->mask & tree_state::kFlagTwo) node->FlagTwo = (state->state & tree_state::kFlagTwo) != 0;
  if (state->mask & tree_state::kFlagThree) node->FlagThree = (state->state & tree_state::kFlagThree) != 0;
  if (state->mask & tree_state::kSelected) {
    if (state->state & tree_state::kSelected) {
      Select(node);
    } else if (selected_ == node) {
      Select(nullptr);
    }
  }
  if (state->mask & tree_state::kExpanded) {
    if (state->state & tree_state::kExpanded) node->Expand(false); else node->Collapse(false);
  }
  return 1;
}

int32_t TTreeView::GetItemState(TreeItemState* state) const {
  if (!state || state->reserved != 0 || !state->node || ShownRowOf(state->node) == 0) return 0;
  const TTreeNode* node = state->node;
  state->state = (node->Bold ? tree_state::kBold : 0) | (node->FlagTwo ? tree_state::kFlagTwo : 0) |
                 (node->FlagThree ? tree_state::kFlagThree : 0) | (selected_ == node ? tree_state::kSelected : 0) |
                 (node->first_child_ && node->expanded_ ? tree_state::kExpanded : 0);
  return 1;
}

void TTreeView::AlphaSort() {
  TTreeNode* noted = selected_;
  auto before = [](const TTreeNode* a, const TTreeNode* b) { return StrICmp(TextOf(a->Text), TextOf(b->Text)) < 0; };
  auto sort_children = [&](TTreeNode* parent) {
    std::vector<TTreeNode*> children;
    for (TTreeNode* c = parent ? parent->first_child_ : first_top_; c; c = c->next_sibling_) children.push_back(c);
    if (children.size() < 2) return;
    std::stable_sort(children.begin(), children.end(), before);
    TTreeNode*& first = parent ? parent->first_child_ : first_top_;
    TTreeNode*& last = parent ? parent->last_child_ : last_top_;
    for (size_t i = 0; i < children.size(); ++i) {
      children[i]->prev_sibling_ = i ? children[i - 1] : nullptr;
      children[i]->next_sibling_ = i + 1 < children.size() ? children[i + 1] : nullptr;
    }
    first = children.front();
    last = children.back();
  };
  std::vector<TTreeNode*> parents;
  for (TTreeNode* n = first_top_; n; n = n->GetNext()) {
    if (n->first_child_) parents.push_back(n);
  }
  sort_children(nullptr);
  for (TTreeNode* parent : parents) sort_children(parent);
  storage_dirty_ = shown_dirty_ = true;
  Refresh();
  // The selection is made anew, and reported.
  selected_ = nullptr;
  if (TTreeNode* chosen = noted ? noted : NodeAtShownRow(1)) {
    Select(chosen);
  } else if (noted) {
    SelectionChanged();
  }
}

// ----- selection and the display's properties

void TTreeView::Select(TTreeNode* node) {
  if (node == selected_) return;
  if (uint32_t row = ShownRowOf(selected_)) RefreshCell({row, 1});
  selected_ = node;
  if (uint32_t row = ShownRowOf(selected_)) RefreshCell({row, 1});
  SelectionChanged();
}

void TTreeView::SelectionChanged() { OnChange.Fire(static_cast<TWinControl*>(this), selected_); }

void TTreeView::ExpandAncestors(TTreeNode* node) {
  std::vector<TTreeNode*> chain;
  for (TTreeNode* p = node->parent_; p; p = p->parent_) chain.push_back(p);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!(*it)->expanded_) (*it)->Expand(false);
  }
}

TTreeNode* TTreeView::SetSelected(TTreeNode* node) {
  if (!node || node->view_ != this || node->going_) return node;
  ExpandAncestors(node);
  Select(node);
  ScrollCellIntoFrame({ShownRowOf(node), 1});
  return node;
}

void TTreeView::MakeVisible(TTreeNode* node) {
  if (!node || node->view_ != this || node->going_) return;
  ExpandAncestors(node);
  ScrollCellIntoFrame({ShownRowOf(node), 1});
}

TTreeNode* TTreeView::GetTopItem() const {
  os::Rect frame = CalcLocalFrameRect();
  STableCell cell;
  if (!GetCellHitBy({frame.left, frame.top}, cell)) return nullptr;
  return NodeAtShownRow(cell.row);
}

TTreeNode* TTreeView::SetTopItem(TTreeNode* node) {
  if (!node || node->view_ != this || node->going_) return node;
  ExpandAncestors(node);
  os::Rect cell = GetImageCellBounds({ShownRowOf(node), 1});
  os::Rect frame = CalcLocalFrameRect();
  ScrollPinnedImageBy(cell.left - frame.left, cell.top - frame.top, true);
  return node;
}

int32_t TTreeView::GetVisibleCount() const {
  os::Rect frame = CalcLocalFrameRect();
  STableCell cell;
  if (!GetCellHitBy({frame.left, frame.top}, cell)) return 0;
  TableIndexT row = cell.row;
  if (GetImageCellBounds({row, 1}).top < frame.top) ++row;
  int32_t count = 0;
  for (; row <= TableRows() && GetImageCellBounds({row, 1}).bottom <= frame.bottom; ++row) ++count;
  return count;
}

int32_t TTreeView::SetBorderStyle(int32_t style) {
  int32_t now = style != 0 ? 1 : 0;
  int32_t d = now - border_style_;
  if (d == 0) return now;
  border_style_ = now;
  ShiftForBorder(d);
  Refresh();
  return now;
}

int32_t TTreeView::SetIndent(int32_t indent) {
  if (indent != indent_) {
    indent_ = indent;
    Refresh();
  }
  return indent;
}

bool TTreeView::SetShowButtons(bool on) {
  if (on != show_buttons_) {
    show_buttons_ = on;
    Refresh();
  }
  return on;
}

bool TTreeView::SetShowLines(bool on) {
  if (on != show_lines_) {
    show_lines_ = on;
    Refresh();
  }
  return on;
}

bool TTreeView::SetShowRoot(bool on) {
  if (on != show_root_) {
    show_root_ = on;
    Refresh();
  }
  return on;
}

// ----- keys and the mouse

bool TTreeView::HandleKeyPress(const os::Event& event) {
  constexpr uint16_t kBlocking = os::modifier::kCommand | os::modifier::kOption | os::modifier::kControl;
  if (TableRows() == 0 || TableCols() == 0 || (event.modifiers & kBlocking)) return LCommander::HandleKeyPress(event);
  uint8_t c = event.char_code;
  if (c > 31 && c != 127) {
    TypeAhead(event);
    return true;
  }
  switch (c) {
    case 30:  // up arrow
      if (selected_) {
        if (TTreeNode* above = selected_->GetPrevVisible()) SelectRow(above, event);
      }
      return true;
    case 31:  // down arrow
      if (TTreeNode* below = selected_ ? selected_->GetNextVisible() : NodeAtShownRow(1)) SelectRow(below, event);
      return true;
    default:
      return LCommander::HandleKeyPress(event);
  }
}

void TTreeView::TypeAhead(const os::Event& event) {
  type_ahead_.Type(event.char_code, event.when);
  RebuildShown();
  TypeAheadBuffer::Choice choice;
  for (size_t i = 0; i < shown_.size(); ++i) {
    const AnsiString& text = shown_[i]->Text;
    choice.Consider(static_cast<int64_t>(i), type_ahead_.Prefix(), TextOf(text), text.Length());
  }
  if (choice.index >= 0) SelectRow(shown_[static_cast<size_t>(choice.index)], event);
}

void TTreeView::SelectRow(TTreeNode* node, const os::Event& event) {
  uint32_t row = ShownRowOf(node);
  if (row == 0) return;
  Select(node);
  ScrollCellIntoFrame({row, 1});
  if (IsEnabled() && IsVisible()) FireClick();
}

void TTreeView::ControlFontChanged() {
  gfx::FontMetrics m = ControlFontMetrics();
  auto height = static_cast<uint16_t>(std::clamp(m.LineHeight() + 2, 0, 0xFFFF));
  SetRowHeight(height, 1, TableRows());
  SetScrollUnit({GetScrollUnit().h, std::max<int32_t>(height, 1)});
  UpdateScrollBars();
  Refresh();
}

os::Rect TTreeView::ExpandBoxRect(STableCell cell) const {
  if (in_click_ && !show_buttons_) return {};
  TTreeNode* node = NodeAtShownRow(cell.row);
  os::Rect r = GetImageCellBounds(cell);
  int32_t left = r.left + (node ? node->level_ : 0) * indent_ + (show_root_ ? indent_ : 0);
  return {r.top, left, r.top + kBoxSize, left + kBoxSize};
}

bool TTreeView::TrackBox(const os::Rect& box) {
  bool inside = true;
  os::Event moved;
  while (os::MouseButtonDown() && os::WaitMouseEvent(moved, 10000)) {
    os::Point local = moved.global;
    GlobalToPortPoint(local);
    PortToLocalPoint(local);
    inside = box.Contains(local);
    if (moved.kind == os::EventKind::MouseUp) break;
  }
  return inside;
}

void TTreeView::ToggleExpanded(TTreeNode* node, bool recursive) {
  if (node->expanded_) node->Collapse(recursive); else node->Expand(recursive);
}

void TTreeView::ClickSelf(const SMouseDownEvent& event) {
  if (!IsEnabled() || !IsVisible()) return;
  LCommander::SwitchTarget(this);
  in_click_ = true;
  STableCell cell;
  if (!GetCellHitBy(event.whereLocal, cell)) {
    Select(nullptr);
  } else if (TTreeNode* node = NodeAtShownRow(cell.row)) {
    os::Rect box = ExpandBoxRect(cell);
    if (node->first_child_ && box.Contains(event.whereLocal)) {
      if (TrackBox(box)) ToggleExpanded(node, (event.macEvent.modifiers & os::modifier::kOption) != 0);
    } else {
      Select(node);
    }
  }
  in_click_ = false;
}

// ----- drawing and scrolling

void TTreeView::DrawBackground(gfx::Port& port) {
  port.PenNormal();
  port.RGBForeColor(BackgroundColor());
  port.PaintRect(ToGfxRect(ContentRect(border_style_ != 0)));
}

void TTreeView::DrawExpandBox(gfx::Port& port, const gfx::Rect& box, bool expanded) {
  port.PenNormal();
  port.RGBForeColor(kBoxGlyph);
  int32_t l = box.left, t = box.top;
  if (expanded) {
    port.PaintPoly({{l + 4, t + 6}, {l + 12, t + 6}, {l + 8, t + 10}, {l + 4, t + 6}});
  } else {
    port.PaintPoly({{l + 6, t + 4}, {l + 10, t + 8}, {l + 6, t + 12}, {l + 6, t + 4}});
  }
}

void TTreeView::DrawLines(gfx::Port& port, const TTreeNode* node, const os::Rect& cell, const os::Rect& box,
                          bool box_drawn) {
  port.PenNormal();
  port.RGBForeColor(IsEnabled() && IsVisible() ? kGrey : Dimmed(kGrey));
  int32_t top = cell.top, bottom = cell.bottom - 1;
  int32_t mid = cell.top + (cell.bottom - cell.top) / 2;
  int32_t centre = box.left + (box.right - box.left) / 2;
  int32_t e = box_drawn ? box.left - 3 : box.right;
  if (node->parent_) {
    int32_t x0 = show_buttons_ ? centre - indent_ : e - indent_ / 2;
    port.MoveTo(e, mid);
    port.LineTo(x0, mid);
    port.LineTo(x0, top);
  }
  int32_t x = show_buttons_ ? centre : e + indent_ / 2;
  const TTreeNode* top_ancestor = node;
  for (const TTreeNode* n = node; n->parent_; n = n->parent_) {
    x -= indent_;
    if (n->next_sibling_) {
      port.MoveTo(x, top);
      port.LineTo(x, bottom);
    }
    top_ancestor = n->parent_;
  }
  if (!show_root_) return;
  int32_t xr = x - indent_;
  if (!node->parent_) {
    if (node == first_top_) {
      if (node->next_sibling_) {
        port.MoveTo(xr, mid);
        port.LineTo(xr, bottom);
      }
    } else {
      port.MoveTo(xr, node->next_sibling_ ? bottom : mid);
      port.LineTo(xr, top);
    }
    if (!(node == first_top_ && !node->next_sibling_)) {
      port.MoveTo(xr, mid);
      port.LineTo(xr + indent_ - 3, mid);
    }
  } else if (top_ancestor->next_sibling_) {
    port.MoveTo(xr, top);
    port.LineTo(xr, bottom);
  }
}

void TTreeView::DrawCell(gfx::Port& port, STableCell cell, const os::Rect& local) {
  TTreeNode* node = NodeAtShownRow(cell.row);
  if (!node) return;
  ClipScope clip(port, ToGfxRect(ContentRect(border_style_ != 0)));
  bool saved_click = in_click_;
  in_click_ = false;
  os::Rect box = ExpandBoxRect(cell);
  in_click_ = saved_click;
  bool selected = node == selected_;
  bool active = IsActive();
  gfx::Rect hilite{local.top, box.right + 3, local.bottom, local.right};
  if (selected && active) PaintHiliteBackground(port, hilite);
  const TFont& font = ControlFont();
  ApplyFontToPort(port, font);
  if (node->Bold) port.TextFace(1);
  if (!(IsEnabled() && IsVisible())) port.RGBForeColor(Dimmed(font.TextTraits()->foreColor));
  port.MoveTo(box.right + 5, local.bottom - 4);
  port.DrawString(std::string_view(TextOf(node->Text), node->Text.Length()));
  bool box_drawn = show_buttons_ && node->first_child_;
  if (box_drawn) DrawExpandBox(port, ToGfxRect(box), node->expanded_);
  if (show_lines_) DrawLines(port, node, local, box, box_drawn);
  if (selected && !active) FrameHilite(port, hilite);
}

}  // namespace zelk
