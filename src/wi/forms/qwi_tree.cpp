// The Tree object's construction, members and methods.
#include "wi/forms/qwi_tree.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "components/lists/tree_view.h"
#include "host/exchange/exchange_arrays.h"
#include "platform/framework/pane.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"
#include "wi/model/qwi_result_writer.h"

namespace zelk {

namespace {

using qwi_error::kDomain;
using qwi_error::kFileIo;
using qwi_error::kLength;
using qwi_error::kRank;
using qwi_error::kWsFull;

constexpr uint32_t kMaxText = 1023;
constexpr int32_t kBlack = 0;
constexpr int32_t kWhite = 0xFFFFFF;

// The state names in the order a node's list reports them, with their bits.
struct StateName {
  const char* name;
  int32_t bit;
};
constexpr std::array<StateName, 6> kStateNames{{{"highlightbold", 1},
                                                {"highlightcut", 2},
                                                {"highlightdrop", 4},
                                                {"highlightselect", 32},
                                                {"expanded", 8},
                                                {"expandedonce", 16}}};

// The info kinds of getinfo and setinfo, by number.
constexpr std::array<const char*, 14> kInfoKinds{
    "list",          "label",           "images",   "forceparent", "highlightbold",
    "highlightcut",  "highlightdrop",   "highlightselect", "expanded", "expandedonce",
    "haschildren",   "wherelabel",      "whererow", "handle"};
constexpr int kKindList = 0, kKindLabel = 1, kKindImages = 2, kKindForceParent = 3,
              kKindHasChildren = 10, kKindWhereLabel = 11, kKindWhereRow = 12;
// The item-state bit of the kinds 4 to 9.
constexpr std::array<int32_t, 6> kKindBits{1, 2, 4, 32, 8, 16};
constexpr std::array<int32_t, 4> kImages{1, 1, 0, 0};

std::string Lowered(std::string text) {
  for (char& c : text) c = char(std::tolower(uint8_t(c)));
  return text;
}

int32_t NodeId(const TTreeNode* node) { return node ? int32_t(node->Data) : 0; }

std::string TextOf(const TTreeNode* node) { return node->Text.ToStdString(); }

bool IsCharacter(QwiArg argument) {
  QwiArrayShape shape;
  return QwiReadShape(argument, shape) && shape.type == xarray::kCharacter;
}

// The items of a nested vector: false for any other argument.
bool ReadVectorItems(QwiArg argument, std::vector<QwiArg>& items) {
  QwiArrayShape shape;
  return QwiReadShape(argument, shape) && shape.rank == 1 && QwiNestedItems(argument, items);
}

// A word: a character scalar, vector or one-row matrix, in the screen set
// of the nodes' texts.
int ReadWord(QwiArg argument, std::string& word) {
  return XArrayGetScreenStringAlloc(argument.array, argument.bytes, word) != 0 ? kDomain : 0;
}

// A node's text: at most kMaxText characters, every one as it will come
// back, or refused with the reason told.
int ReadText(QwiTaskSite* task, QwiArg argument, std::string& text) {
  return QwiReadScreenText(task, argument, kMaxText, text);
}

int ReadInt(QwiArg argument, int32_t& value) {
  return XArrayGetInt(argument.array, argument.bytes, value);
}

// One state name: its bit and whether it sets, or bit 0 for a name that
// changes nothing; 12 for a name outside the table.
int ParseStateName(std::string name, int32_t& bit, bool& on) {
  name = Lowered(std::move(name));
  on = true;
  bit = 0;
  if (!name.empty() && name[0] == '-') {
    on = false;
    name.erase(0, 1);
  }
  if (name.empty() || name == "haschildren" || name == "forceparent" || name == "?forceparent")
    return 0;
  for (const StateName& s : kStateNames) {
    if (name == s.name) {
      bit = s.bit;
      return 0;
    }
  }
  return kDomain;
}

// The state names of a row or of setinfo: one name, or a nested vector of
// names; an empty array names none.
int ReadStateNames(QwiArg argument, std::vector<std::pair<int32_t, bool>>& states) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return kDomain;
  std::vector<QwiArg> names;
  if (shape.type == xarray::kNested) {
    if (shape.rank > 1) return kRank;
    if (!QwiNestedItems(argument, names)) return kDomain;
  } else if (shape.count == 0) {
    return 0;
  } else {
    names.push_back(argument);
  }
  for (const QwiArg& item : names) {
    std::string name;
    if (int code = ReadWord(item, name); code != 0) return code;
    int32_t bit = 0;
    bool on = true;
    if (int code = ParseStateName(name, bit, on); code != 0) return code;
    if (bit != 0) states.emplace_back(bit, on);
  }
  return 0;
}

int ReadImages(QwiArg argument) {
  int32_t values[4];
  uint32_t count = 0;
  return XArrayGetIntVector(argument.array, argument.bytes, values, 4, count);
}

// A result of the writer's making, written where the request offers room
// or, when it does not fit, the length the request must offer.
template <typename Build>
int WriteResult(QwiObj* object, uint8_t* result, int64_t room, Build build) {
  QwiResultWriter measure;
  build(measure);
  if (measure.Used() > UINT32_MAX) return kWsFull;
  if (int64_t(measure.Used()) > room) {
    if (object->ownerTask) object->ownerTask->SetPendingResult(uint32_t(measure.Used()));
    return kWsFull;
  }
  QwiResultWriter writer(result);
  build(writer);
  return 0;
}

// A node's state names in the order its list reports them, a node with
// children adding "haschildren" and "forceparent": a nested vector of the
// names, or the empty text for none.
void WriteStateNames(QwiResultWriter& w, int32_t state, bool hasChildren) {
  std::vector<const char*> names;
  for (const StateName& s : kStateNames) {
    if (state & s.bit) names.push_back(s.name);
  }
  if (hasChildren) {
    names.push_back("haschildren");
    names.push_back("forceparent");
  }
  if (names.empty()) {
    w.Text("");
    return;
  }
  const uint64_t inner = w.BeginNested({uint32_t(names.size())});
  for (size_t k = 0; k < names.size(); ++k) {
    w.Item(inner, k);
    w.Text(names[k]);
  }
  w.End(inner);
}

}  // namespace

// --- construction ------------------------------------------------------------------

QwiTreeView::QwiTreeView(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = 34;
  TTreeView* view = MakeComponent<TTreeView>(this, parentObject);
  view->ShowButtons.Set(true);
  view->ShowLines.Set(true);
  view->ShowRoot.Set(false);
  view->OnDeletion.Set(this, &QwiTreeView::DeletionClosure);
}

TTreeView* QwiTreeView::View() const { return dynamic_cast<TTreeView*>(nativeControl); }

TTreeNode* QwiTreeView::FindNode(int32_t id) const {
  TTreeView* view = View();
  if (view == nullptr) return nullptr;
  for (TTreeNode* node = view->FirstNode(); node != nullptr; node = node->GetNext()) {
    if (NodeId(node) == id) return node;
  }
  return nullptr;
}

void QwiTreeView::SelChangeClosure(TObject*, TTreeNode*) { QwiFireEvent(this, 40); }

void QwiTreeView::DeletionClosure(TObject*, TTreeNode* node) {
  if (node == dropNode) dropNode = nullptr;
}

void QwiTreeView::HookEvent(int code) {
  TTreeView* view = View();
  if (code == 40 && view != nullptr) {
    view->OnChange.Set(this, &QwiTreeView::SelChangeClosure);
    return;
  }
  QwiVisctrl::HookEvent(code);
}

void QwiTreeView::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {2, 11, 12, 13, 14, 21, 42, 43, 44, 45, 46, 47, 48, 49, 289, 290, 291, 292,
                     293, 294, 304, 306, 307})
    memberFlags[member] = 1;
  eventFlags[40] = 1;
}

// --- node state --------------------------------------------------------------------

int32_t QwiTreeView::StateOf(const TTreeNode* node) const {
  int32_t state = 0;
  if (node->Bold) state |= 1;
  if (node->FlagTwo) state |= 2;
  if (node->FlagThree) state |= 4;
  if (node->GetExpanded()) state |= 8;
  if (node->ExpandedOnce) state |= 16;
  if (View()->GetSelected() == node) state |= 32;
  return state;
}

void QwiTreeView::ApplyState(TTreeNode* node, int32_t bit, bool on) {
  TTreeView* view = View();
  switch (bit) {
    case 1: node->Bold = on; break;
    case 2: node->FlagTwo = on; break;
    case 4: node->FlagThree = on; break;
    case 8:
      if (on) node->Expand(false); else node->Collapse(false);
      break;
    case 16: node->ExpandedOnce = on; break;
    case 32:
      if (on) {
        view->Selected.Set(node);
      } else if (view->GetSelected() == node) {
        TreeItemState state{node, 0, 0, tree_state::kSelected};
        view->SetItemState(&state);
      }
      break;
    default: break;
  }
  view->Refresh();
}

// --- insertion rows ----------------------------------------------------------------

int QwiTreeView::ReadRows(QwiArg argument, std::vector<Row>& rows) const {
  rows.clear();
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return kDomain;
  // A matrix without rows (of any type) is no rows.
  if (shape.rank == 2 && shape.shape[0] == 0 && shape.shape[1] >= 3 && shape.shape[1] <= 5)
    return 0;
  if (shape.type != xarray::kNested || shape.rank < 1 || shape.rank > 2) return kDomain;
  const uint32_t columns = shape.rank == 1 ? uint32_t(shape.count) : shape.shape[1];
  if (columns < 3 || columns > 5) return kDomain;
  const uint32_t count = shape.rank == 1 ? 1 : shape.shape[0];
  std::vector<QwiArg> items;
  if (!QwiNestedItems(argument, items)) return kDomain;
  rows.reserve(count);
  for (uint32_t r = 0; r < count; ++r) {
    const QwiArg* row = &items[size_t(r) * columns];
    Row parsed;
    if (int code = ReadInt(row[0], parsed.id); code != 0) return code;
    if (int code = ReadInt(row[1], parsed.level); code != 0) return code;
    if (int code = ReadText(ownerTask, row[2], parsed.text); code != 0) return code;
    if (columns >= 4) {
      if (int code = ReadImages(row[3]); code != 0) return code;
    }
    if (columns == 5) {
      if (int code = ReadStateNames(row[4], parsed.states); code != 0) return code;
    }
    rows.push_back(std::move(parsed));
  }
  return 0;
}

void QwiTreeView::InsertRows(const std::vector<Row>& rows, TTreeNode* parent, Mode mode,
                             TTreeNode* after) {
  TTreeView* view = View();
  if (view == nullptr || rows.empty()) return;
  TTreeNodes& nodes = view->Items();
  struct Pair {
    TTreeNode* node;
    int32_t level;
  };
  const int64_t base = int64_t(rows.front().level) - 1;
  std::vector<Pair> stack{{parent, int32_t(base)}};
  for (const Row& row : rows) {
    while (!stack.empty() && stack.back().level >= row.level) stack.pop_back();
    TTreeNode* under = stack.empty() ? nullptr : stack.back().node;
    const AnsiString text(row.text);
    TTreeNode* node = nullptr;
    if (int64_t(row.level) != base + 1) {
      node = nodes.AddChild(under, text);
    } else {
      switch (mode) {
        case Mode::kFirst:
          node = nodes.AddChildFirst(under, text);
          mode = Mode::kAfter;
          break;
        case Mode::kLast: node = nodes.AddChild(under, text); break;
        case Mode::kSort: {
          TTreeNode* before = under ? under->GetFirstChild() : view->FirstNode();
          while (before != nullptr && TextOf(before) < row.text)
            before = before->GetNextSibling();
          node = before ? nodes.Insert(before, text) : nodes.AddChild(under, text);
          break;
        }
        case Mode::kAfter: {
          TTreeNode* next = after ? after->GetNextSibling() : nullptr;
          node = next ? nodes.Insert(next, text) : nodes.AddChild(under, text);
          break;
        }
      }
      after = node;
    }
    const int32_t id = row.id != 0 ? row.id : highestNodeId + 1;
    node->Data = id;
    highestNodeId = std::max(highestNodeId, id);
    // New nodes start collapsed; the row's states may expand them.
    node->Collapse(false);
    for (auto [bit, on] : row.states) ApplyState(node, bit, on);
    stack.push_back({node, row.level});
  }
}

// --- Get -----------------------------------------------------------------------------

int QwiTreeView::ReadList(uint8_t* result, int64_t room) {
  TTreeView* view = View();
  const uint32_t count = uint32_t(view->GetNodeCount());
  return WriteResult(this, result, room, [&](QwiResultWriter& w) {
    const uint64_t start = w.BeginNested({count, 5});
    uint64_t k = 0;
    for (TTreeNode* node = view->FirstNode(); node != nullptr; node = node->GetNext()) {
      w.Item(start, k++);
      w.Int(NodeId(node));
      w.Item(start, k++);
      w.Int(node->Level() + 1);
      w.Item(start, k++);
      w.ScreenText(TextOf(node));
      w.Item(start, k++);
      w.Ints({4}, kImages.data());
      w.Item(start, k++);
      WriteStateNames(w, StateOf(node), node->HasChildren());
    }
    w.End(start);
  });
}

int QwiTreeView::ReadHighlight(int32_t bit, uint8_t* result, int64_t room) {
  std::vector<int32_t> ids;
  for (TTreeNode* node = View()->FirstNode(); node != nullptr; node = node->GetNext()) {
    if (StateOf(node) & bit) ids.push_back(NodeId(node));
  }
  return WriteResult(this, result, room,
                     [&](QwiResultWriter& w) { w.Ints({uint32_t(ids.size())}, ids.data()); });
}

int QwiTreeView::Get(int member, uint8_t* result, int64_t room) {
  TTreeView* view = View();
  if (view == nullptr) return QwiVisctrl::Get(member, result, room);
  switch (member) {
    case 2: return XArrayMakeInt(result, NodeId(view->GetSelected()));
    case 11: return ReadList(result, room);
    case 12: return XArrayMakeBool(result, view->GetBorderStyle() != 0);
    case 13: {
      int32_t style = 0;
      if (!view->GetShowButtons()) style |= 1;
      if (!view->GetShowLines()) style |= 2;
      if (view->GetShowRoot()) style |= 4;
      if (!outlineSuppression_) style |= 8;
      if (!bitSixteen_) style |= 16;
      if ((style & 16) && !verticalAutoDisable_) style |= 128;
      return XArrayMakeInt(result, style);
    }
    case 42: {
      const int32_t count = view->GetNodeCount();
      return XArrayMakeIntPair(result, count, std::min(count, view->GetVisibleCount()));
    }
    case 43: {
      double horizontal = 1, vertical = 1;
      QwiScaleUnits(this, horizontal, vertical, false);
      return XArrayMakeFloat(result, view->GetIndent() / horizontal);
    }
    case 44: case 45: case 131: case 132: return kDomain;
    case 46: return ReadHighlight(1, result, room);
    case 47: return ReadHighlight(2, result, room);
    case 48: return ReadHighlight(4, result, room);
    case 49: return ReadHighlight(32, result, room);
    default: return QwiVisctrl::Get(member, result, room);
  }
}

// --- Set -----------------------------------------------------------------------------

int QwiTreeView::SetList(QwiArg argument) {
  // The whole argument is read and checked first: a bad one leaves the
  // tree as it was.
  std::vector<Row> rows;
  if (int code = ReadRows(argument, rows); code != 0) return code;
  TTreeView* view = View();
  view->Items().Clear();
  InsertRows(rows, nullptr, Mode::kLast, nullptr);
  return 0;
}

int QwiTreeView::SetHighlight(int32_t bit, QwiArg argument) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return kDomain;
  if (shape.rank > 2 || (shape.rank == 2 && shape.shape[0] != 1)) return kRank;
  std::vector<int32_t> ids;
  try {
    ids.resize(size_t(std::max<uint64_t>(shape.count, 1)));
  } catch (const std::exception&) {
    return kDomain;
  }
  uint32_t count = 0;
  if (int code = XArrayGetIntVector(argument.array, argument.bytes, ids.data(),
                                    uint32_t(ids.size()), count);
      code != 0)
    return code;
  ids.resize(count);
  TTreeView* view = View();
  for (TTreeNode* node = view->FirstNode(); node != nullptr; node = node->GetNext()) {
    if (StateOf(node) & bit) ApplyState(node, bit, false);
  }
  for (int32_t id : ids) {
    if (TTreeNode* node = FindNode(id)) ApplyState(node, bit, true);
  }
  return 0;
}

int QwiTreeView::FindNodeMethod(QwiArg argument) {
  std::string word;
  TTreeNode* start = nullptr;
  bool withStart = false;
  if (IsCharacter(argument)) {
    if (int code = ReadWord(argument, word); code != 0) return code;
  } else {
    std::vector<QwiArg> items;
    if (!ReadVectorItems(argument, items) || items.size() != 2) return kDomain;
    if (int code = ReadWord(items[0], word); code != 0) return code;
    int32_t id = 0;
    if (ReadInt(items[1], id) != 0) return kDomain;
    start = FindNode(id);
    if (start == nullptr) return kDomain;
    withStart = true;
  }
  word = Lowered(word);
  TTreeView* view = View();
  TTreeNode* found = nullptr;
  if (!withStart) {
    if (word == "root") found = view->FirstNode();
    else if (word == "firstvisible") found = view->GetTopItem();
    else if (word == "drop") found = dropNode;
    else if (word == "select") found = view->GetSelected();
    else return kDomain;
  } else if (word == "children") {
    std::vector<int32_t> ids;
    for (TTreeNode* c = start->GetFirstChild(); c != nullptr; c = c->GetNextSibling())
      ids.push_back(NodeId(c));
    return WriteLargeResult(this,
                            [&](QwiResultWriter& w) { w.Ints({uint32_t(ids.size())}, ids.data()); });
  } else {
    if (word == "parent") found = start->GetParent();
    else if (word == "child") found = start->GetFirstChild();
    else if (word == "next") found = start->GetNextSibling();
    else if (word == "prev") found = start->GetPrevSibling();
    else if (word == "nextvisible") found = start->GetNextVisible();
    else if (word == "prevvisible") found = start->GetPrevVisible();
    else return kDomain;
  }
  const int32_t id = NodeId(found);
  return WriteLargeResult(this, [&](QwiResultWriter& w) { w.Int(id); });
}

int QwiTreeView::ShowNode(QwiArg argument) {
  std::vector<QwiArg> items;
  if (!ReadVectorItems(argument, items) || items.size() != 2) return kDomain;
  std::string action;
  if (int code = ReadWord(items[0], action); code != 0) return code;
  action = Lowered(action);
  TTreeNode* node = nullptr;
  if (IsCharacter(items[1])) {
    std::string target;
    if (int code = ReadWord(items[1], target); code != 0) return code;
    if (Lowered(target) != "none") return kDomain;
  } else {
    int32_t id = 0;
    if (ReadInt(items[1], id) != 0) return kDomain;
    if (id != 0) {
      node = FindNode(id);
      if (node == nullptr) return kDomain;
    }
  }
  TTreeView* view = View();
  if (action == "select") {
    if (node != nullptr) {
      view->Selected.Set(node);
    } else if (TTreeNode* selected = view->GetSelected()) {
      ApplyState(selected, 32, false);
    }
  } else if (action == "drop") {
    dropNode = node;
  } else if (action == "firstvisible" && node != nullptr) {
    view->TopItem.Set(node);
  } else {
    return kDomain;
  }
  return 0;
}

int QwiTreeView::Expand(QwiArg argument) {
  std::vector<QwiArg> items;
  if (!ReadVectorItems(argument, items) || items.size() != 2) return kDomain;
  std::string action;
  if (int code = ReadWord(items[0], action); code != 0) return code;
  int32_t id = 0;
  if (ReadInt(items[1], id) != 0) return kDomain;
  TTreeNode* node = FindNode(id);
  if (node == nullptr) return kDomain;
  action = Lowered(action);
  const bool expanded = node->GetExpanded();
  if (action == "expand") node->Expand(false);
  else if (action == "collapse") node->Collapse(false);
  else if (action == "toggle") expanded ? node->Collapse(false) : node->Expand(false);
  else if (action == "expandbranch") node->Expand(true);
  else if (action == "collapsebranch") node->Collapse(true);
  else if (action != "collapsereset") return kDomain;
  return 0;
}

int QwiTreeView::DeleteNodes(QwiArg argument) {
  for (int64_t k = 0;; ++k) {
    int32_t id = 0;
    const int code = XArrayGetIntAt(argument.array, argument.bytes, id, k);
    if (code == kLength) return 0;
    if (code != 0) return code;
    if (TTreeNode* node = FindNode(id)) node->Delete();
  }
}

int QwiTreeView::InsertNodes(QwiArg argument) {
  std::vector<QwiArg> items;
  if (!ReadVectorItems(argument, items) || items.size() != 3) return kDomain;
  TTreeNode* parent = nullptr;
  if (IsCharacter(items[0])) {
    std::string word;
    if (int code = ReadWord(items[0], word); code != 0) return code;
    if (Lowered(word) != "root") return kDomain;
  } else {
    int32_t id = 0;
    if (ReadInt(items[0], id) != 0) return kDomain;
    parent = FindNode(id);
    if (parent == nullptr) return kDomain;
  }
  Mode mode = Mode::kLast;
  TTreeNode* after = nullptr;
  if (IsCharacter(items[1])) {
    std::string word;
    if (int code = ReadWord(items[1], word); code != 0) return code;
    word = Lowered(word);
    if (word == "first") mode = Mode::kFirst;
    else if (word == "last") mode = Mode::kLast;
    else if (word == "sort") mode = Mode::kSort;
    else return kDomain;
  } else {
    int32_t id = 0;
    if (ReadInt(items[1], id) != 0) return kDomain;
    after = FindNode(id);
    if (after == nullptr) return kDomain;
    mode = Mode::kAfter;
  }
  // Rows before a bad one are inserted; its code is the answer.
  std::vector<Row> rows;
  const int code = ReadRows(items[2], rows);
  InsertRows(rows, parent, mode, after);
  return code;
}

namespace {

// The values a node gets from setinfo: items of a nested array, or
// elements of a simple one (by ravel index).
struct Values {
  bool nested = false;
  std::vector<QwiArg> items;
  QwiArg simple;
  std::vector<uint64_t> indices;
  size_t Count() const { return nested ? items.size() : indices.size(); }
  int Int(size_t k, int32_t& value) const {
    if (nested) return ReadInt(items[k], value);
    bool failed = false;
    value = XArrayElementAsInt(indices[k], simple.array, simple.bytes, xarray::kInteger, failed);
    return failed ? kDomain : 0;
  }
};

// The items of a getinfo or setinfo request and the kind its first item
// names: a nested vector of 2 or 3 items (else 20) whose first is one of
// the info words in any case (else 12).
int ReadInfoRequest(QwiArg argument, std::vector<QwiArg>& items, int& kind) {
  if (!ReadVectorItems(argument, items)) return kDomain;
  if (items.size() != 2 && items.size() != 3) return kLength;
  std::string word;
  if (int code = ReadWord(items[0], word); code != 0) return code;
  word = Lowered(word);
  const auto found = std::find(kInfoKinds.begin(), kInfoKinds.end(), word);
  if (found == kInfoKinds.end()) return kDomain;
  kind = int(found - kInfoKinds.begin());
  return 0;
}

}  // namespace

int QwiTreeView::GetInfo(QwiArg argument) {
  std::vector<QwiArg> items;
  int kind = 0;
  if (int code = ReadInfoRequest(argument, items, kind); code != 0) return code;
  const bool withDepth = items.size() == 3;
  int32_t depth = 0;
  if (withDepth && ReadInt(items[2], depth) != 0) return kDomain;
  // The rows: each listed node, and with a depth its descendants.
  std::vector<TTreeNode*> nodes;
  for (int64_t k = 0;; ++k) {
    int32_t id = 0;
    const int code = XArrayGetIntAt(items[1].array, items[1].bytes, id, k);
    if (code == kLength) break;
    if (code != 0) return code;
    TTreeNode* node = FindNode(id);
    if (node == nullptr) return kDomain;
    nodes.push_back(node);
    if (!withDepth || depth == 0) continue;
    const int32_t top = node->Level();
    for (TTreeNode* n = node->GetNext(); n != nullptr && n->Level() > top; n = n->GetNext()) {
      if (depth < 0 || n->Level() - top <= depth) nodes.push_back(n);
    }
  }
  const uint32_t n = uint32_t(nodes.size());
  double horizontal = 1, vertical = 1;
  QwiScaleUnits(this, horizontal, vertical, false);
  auto value = [&](const TTreeNode* node) -> int32_t {
    if (kind >= 4 && kind <= 9) return (StateOf(node) & kKindBits[size_t(kind - 4)]) ? 1 : 0;
    if (kind == kKindHasChildren) return node->HasChildren() ? 1 : 0;
    return 0;  // forceparent and handle
  };
  auto rectangle = [&](const TTreeNode* node, double* out) {
    const os::Rect r = node->DisplayRect(kind == kKindWhereLabel);
    out[0] = r.top / vertical;
    out[1] = r.left / horizontal;
    out[2] = (r.bottom - r.top) / vertical;
    out[3] = (r.right - r.left) / horizontal;
  };
  return WriteLargeResult(this, [&](QwiResultWriter& w) {
    const uint32_t lead = withDepth ? 2 : 0;
    if (kind == kKindList || kind == kKindLabel) {
      const uint32_t width = (kind == kKindList ? 3 : 1) + lead;
      const uint64_t start =
          kind == kKindLabel && !withDepth ? w.BeginNested({n}) : w.BeginNested({n, width});
      uint64_t k = 0;
      for (const TTreeNode* node : nodes) {
        if (withDepth) {
          w.Item(start, k++);
          w.Int(NodeId(node));
          w.Item(start, k++);
          w.Int(node->Level() + 1);
        }
        w.Item(start, k++);
        w.ScreenText(TextOf(node));
        if (kind == kKindList) {
          w.Item(start, k++);
          w.Ints({4}, kImages.data());
          w.Item(start, k++);
          WriteStateNames(w, StateOf(node), node->HasChildren());
        }
      }
      w.End(start);
    } else if (kind == kKindWhereLabel || kind == kKindWhereRow) {
      std::vector<double> cells;
      cells.reserve(size_t(n) * (4 + lead));
      for (const TTreeNode* node : nodes) {
        if (withDepth) {
          cells.push_back(NodeId(node));
          cells.push_back(node->Level() + 1);
        }
        double r[4];
        rectangle(node, r);
        cells.insert(cells.end(), r, r + 4);
      }
      w.Floats({n, 4 + lead}, cells.data());
    } else {
      std::vector<int32_t> cells;
      const uint32_t width = (kind == kKindImages ? 4 : 1) + lead;
      cells.reserve(size_t(n) * width);
      for (const TTreeNode* node : nodes) {
        if (withDepth) {
          cells.push_back(NodeId(node));
          cells.push_back(node->Level() + 1);
        }
        if (kind == kKindImages) {
          cells.insert(cells.end(), kImages.begin(), kImages.end());
        } else {
          cells.push_back(value(node));
        }
      }
      if (!withDepth && kind != kKindImages) w.Ints({n}, cells.data());
      else w.Ints({n, width}, cells.data());
    }
  });
}

int QwiTreeView::SetInfo(QwiArg argument) {
  std::vector<QwiArg> items;
  int kind = 0;
  if (int code = ReadInfoRequest(argument, items, kind); code != 0) return code;

  // A text refused in a request of many nodes, whose other outcomes are
  // not reported: the request's answer, so that a text is never dropped
  // without a word (the nodes before and after it still take theirs).
  int refusedText = 0;
  // Gives one node its values.
  auto apply = [&](int32_t id, const Values& values) -> int {
    TTreeNode* node = FindNode(id);
    if (node == nullptr) return kDomain;
    if (kind >= kKindHasChildren) return kDomain;
    if (kind == kKindList) {
      if (!values.nested) return kDomain;
      if (values.Count() != 3) return kLength;
      std::string text;
      if (int code = ReadText(ownerTask, values.items[0], text); code != 0) {
        if (refusedText == 0) refusedText = code;
        return code;
      }
      QwiArrayShape images;
      if (!QwiReadShape(values.items[1], images) || images.rank > 1) return kRank;
      if (images.count != 4) return kLength;
      if (int code = ReadImages(values.items[1]); code != 0) return code;
      std::vector<std::pair<int32_t, bool>> states;
      const int code = ReadStateNames(values.items[2], states);
      node->Text = AnsiString(text);
      for (auto [bit, on] : states) ApplyState(node, bit, on);
      View()->Refresh();
      return code;
    }
    if (kind == kKindLabel) {
      if (!values.nested) return kDomain;
      if (values.Count() < 1) return kLength;
      std::string text;
      if (int code = ReadText(ownerTask, values.items[0], text); code != 0) {
        if (refusedText == 0) refusedText = code;
        return code;
      }
      node->Text = AnsiString(text);
      View()->Refresh();
      return 0;
    }
    if (kind == kKindImages) {
      if (values.Count() != 4) return kLength;
      for (size_t k = 0; k < 4; ++k) {
        int32_t v = 0;
        if (int code = values.Int(k, v); code != 0) return code;
      }
      return 0;
    }
    if (values.Count() < 1) return kLength;
    int32_t v = 0;
    if (int code = values.Int(0, v); code != 0) return code;
    if (kind == kKindForceParent) return v >= -1 && v <= 1 ? 0 : kDomain;
    if (v != 0 && v != 1) return kDomain;
    ApplyState(node, kKindBits[size_t(kind - 4)], v == 1);
    return 0;
  };

  if (items.size() == 3) {
    // (kind, ids, values): per-node outcomes are not reported.
    QwiArg ids = items[1];
    QwiArg source = items[2];
    QwiArrayShape vs;
    if (!QwiReadShape(source, vs)) return kDomain;
    std::vector<QwiArg> sourceItems;
    if (vs.type == xarray::kNested) QwiNestedItems(source, sourceItems);
    auto valuesAt = [&](int64_t i, Values& values) -> int {
      values = Values{};
      const bool character = vs.type == xarray::kCharacter;
      if (kind == kKindList || kind == kKindLabel) {
        if (kind == kKindLabel && character && vs.rank <= 1) {
          values.nested = true;
          values.items = {source};
          return 0;
        }
        if (vs.type != xarray::kNested) return kind == kKindLabel ? kRank : kDomain;
        const uint32_t width = kind == kKindList ? 3 : 1;
        if (vs.rank == 2) {
          if (kind == kKindLabel) return kRank;
          if (uint64_t(i) >= vs.shape[0]) return kLength;
          if (vs.shape[1] != width) return kLength;
          values.nested = true;
          values.items.assign(sourceItems.begin() + i * width,
                              sourceItems.begin() + (i + 1) * width);
          return 0;
        }
        if (vs.rank > 2) return kRank;
        if (kind == kKindList && vs.count == 3 && IsCharacter(sourceItems[0]) && i < 3) {
          values.nested = true;
          values.items = sourceItems;
          return 0;
        }
        if (uint64_t(i) >= sourceItems.size()) return kLength;
        if (kind == kKindLabel) {
          values.nested = true;
          values.items = {sourceItems[size_t(i)]};
          return 0;
        }
        QwiArrayShape inner;
        if (!QwiReadShape(sourceItems[size_t(i)], inner) || inner.type != xarray::kNested)
          return kDomain;
        values.nested = true;
        QwiNestedItems(sourceItems[size_t(i)], values.items);
        return 0;
      }
      if (kind == kKindImages) {
        if (vs.rank == 2) {
          if (uint64_t(i) >= vs.shape[0]) return kLength;
          if (vs.shape[1] != 4) return kLength;
          values.nested = vs.type == xarray::kNested;
          for (uint64_t k = 0; k < 4; ++k) {
            if (values.nested) values.items.push_back(sourceItems[size_t(i * 4 + k)]);
            else values.indices.push_back(uint64_t(i) * 4 + k);
          }
          values.simple = source;
          return 0;
        }
        if (vs.rank > 2) return kRank;
        if (vs.type != xarray::kNested && vs.count == 4 && i < 4) {
          values.simple = source;
          values.indices = {0, 1, 2, 3};
          return 0;
        }
        if (vs.type == xarray::kNested && uint64_t(i) < sourceItems.size()) {
          values.simple = sourceItems[size_t(i)];
          QwiArrayShape inner;
          if (!QwiReadShape(values.simple, inner)) return kDomain;
          for (uint64_t k = 0; k < inner.count; ++k) values.indices.push_back(k);
          return 0;
        }
        return kLength;
      }
      // One integer per node.
      if (vs.rank >= 2) return kRank;
      if (vs.rank == 0) {
        if (i != 0) return kRank;
      } else if (uint64_t(i) >= vs.count) {
        return kLength;
      }
      if (vs.type == xarray::kNested) {
        values.nested = true;
        values.items = {sourceItems[size_t(vs.rank == 0 ? 0 : i)]};
      } else {
        values.simple = source;
        values.indices = {uint64_t(vs.rank == 0 ? 0 : i)};
      }
      return 0;
    };
    for (int64_t i = 0;; ++i) {
      int32_t id = 0;
      const int code = XArrayGetIntAt(ids.array, ids.bytes, id, i);
      if (code == kLength) break;
      if (code != 0) continue;
      Values values;
      if (valuesAt(i, values) != 0) continue;
      apply(id, values);
    }
    return refusedText;
  }

  // (kind, rows): a vector is one row, whose outcome is the answer; a
  // matrix is a row per node, outcomes not reported.
  QwiArg rows = items[1];
  QwiArrayShape rs;
  if (!QwiReadShape(rows, rs)) return kDomain;
  std::vector<QwiArg> rowItems;
  const bool nested = rs.type == xarray::kNested;
  if (nested) QwiNestedItems(rows, rowItems);
  auto rowValues = [&](uint64_t first, uint64_t width, Values& values, int32_t& id) -> int {
    values = Values{};
    values.nested = nested;
    values.simple = rows;
    if (width < 2) return kLength;
    if (nested) {
      if (ReadInt(rowItems[size_t(first)], id) != 0) return kDomain;
      values.items.assign(rowItems.begin() + first + 1, rowItems.begin() + first + width);
    } else {
      bool failed = false;
      id = XArrayElementAsInt(first, rows.array, rows.bytes, xarray::kInteger, failed);
      if (failed) return kDomain;
      for (uint64_t k = 1; k < width; ++k) values.indices.push_back(first + k);
    }
    return 0;
  };
  if (rs.rank == 1) {
    Values values;
    int32_t id = 0;
    if (int code = rowValues(0, rs.count, values, id); code != 0) return code;
    return apply(id, values);
  }
  if (rs.rank != 2) return kRank;
  if (rs.shape[1] < 2) return kLength;
  for (uint64_t r = 0; r < rs.shape[0]; ++r) {
    Values values;
    int32_t id = 0;
    if (rowValues(r * rs.shape[1], rs.shape[1], values, id) != 0) continue;
    apply(id, values);
  }
  return refusedText;
}

int QwiTreeView::Set(int member, QwiArg argument) {
  TTreeView* view = View();
  if (view == nullptr) return QwiVisctrl::Set(member, argument);
  std::vector<uint8_t> flat;
  switch (member) {
    case 2: case 46: case 47: case 48: case 49: case 304: case 306:
      argument = QwiFlatNumbers(argument, flat);
      break;
    default: break;
  }
  switch (member) {
    case 2: {
      int32_t id = 0;
      if (ReadInt(argument, id) != 0) return kDomain;
      if (TTreeNode* node = FindNode(id)) {
        view->Selected.Set(node);
      } else if (TTreeNode* selected = view->GetSelected()) {
        ApplyState(selected, 32, false);
      }
      return 0;
    }
    case 11: return SetList(argument);
    case 12: {
      bool flag = false;
      if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return kDomain;
      view->BorderStyle.Set(flag ? 1 : 0);
      return 0;
    }
    case 13: {
      int32_t style = 0;
      if (ReadInt(argument, style) != 0) return kDomain;
      view->ShowButtons.Set((style & 1) == 0);
      view->ShowLines.Set((style & 2) == 0);
      view->ShowRoot.Set((style & 4) != 0);
      outlineSuppression_ = (style & 8) == 0;
      bitSixteen_ = (style & 16) == 0;
      verticalAutoDisable_ = horizontalAutoDisable_ = (style & 128) == 0;
      view->Refresh();
      return 0;
    }
    case 14: {
      int32_t fore = 0, back = 0;
      if (int code = QwiResolveColours(this, argument, fore, back); code != 0) return code;
      view->Font.Get()->SetColor(fore == qwi::kColourDefault ? kBlack : fore);
      view->Color.Set(back == qwi::kColourDefault ? kWhite : back);
      view->Refresh();
      return 0;
    }
    case 43: {
      double value = 0;
      uint32_t count = 0;
      const int code = XArrayGetFloatVector(argument.array, argument.bytes, &value, 1, count);
      if (code != 0) return code;
      if (count != 1) return kLength;
      double horizontal = 1, vertical = 1;
      QwiScaleUnits(this, horizontal, vertical, false);
      const double pixels = value * horizontal;
      if (!(pixels > -1e9 && pixels < 1e9)) return kDomain;
      view->Indent.Set(int32_t(pixels));
      return 0;
    }
    case 44: case 45: case 131: case 132: return kDomain;
    case 46: return SetHighlight(1, argument);
    case 47: return SetHighlight(2, argument);
    case 48: return SetHighlight(4, argument);
    case 49: return SetHighlight(32, argument);
    case 289: return FindNodeMethod(argument);
    case 290: return ShowNode(argument);
    case 291: return Expand(argument);
    case 292: return kDomain;
    case 293: return GetInfo(argument);
    case 294: return SetInfo(argument);
    case 304: return DeleteNodes(argument);
    case 306: {
      int32_t id = 0;
      if (ReadInt(argument, id) != 0) return kDomain;
      TTreeNode* node = FindNode(id);
      if (node == nullptr) return kDomain;
      view->MakeVisible(node);
      return 0;
    }
    case 307: return InsertNodes(argument);
    case 310: case 311: case 312: return kDomain;
    default: return QwiVisctrl::Set(member, argument);
  }
}

QwiObj* QwiMakeTree(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiTreeView(task, name, parent);
}

}  // namespace zelk
