// Event scripts of the list, tree, grid and small controls: selection by
// keys and mouse, type-ahead, tree expansion, in-cell editing, sizing and
// moving of grid columns, the speed buttons, spin edit and splitter; with
// snapshots.  The probes below let the scripts set up and read what the
// runner does not know (items, nodes, cells, options, selections).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "components/base/text_clipboard.h"
#include "components/controls/resize_handle.h"
#include "components/controls/speed_button.h"
#include "components/controls/spin_edit.h"
#include "components/grids/string_grid.h"
#include "components/lists/list_box.h"
#include "components/lists/tree_view.h"
#include "components/window_test_support.h"
#include "host/exchange/host_text.h"
#include "host/resources/stream.h"
#include "platform/framework/view_reader.h"

namespace zelk::testing {
namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// The grid of the tests' forms: the Grid object's grid, made in code (a
// grid has no view-resource form of its own) from a pane record and a name.
LPane* MakeTestGrid(LStream& stream) {
  int32_t id = stream.ReadS32();
  int16_t width = stream.ReadS16(), height = stream.ReadS16();
  for (int i = 0; i < 6; ++i) stream.ReadU8();
  int32_t left = stream.ReadS32(), top = stream.ReadS32();
  stream.ReadS32();
  std::string name = stream.ReadPString();
  auto* grid = new MStringGrid(nullptr);
  grid->SetPaneID(id);
  grid->SetName(AnsiString(name.c_str()));
  grid->PutInside(LPane::GetDefaultView());
  grid->ResizeFrameTo(width, height, false);
  grid->PlaceInSuperImageAt(left, top, false);
  grid->SetSuperCommander(LCommander::GetDefaultCommander());
  return grid;
}

// Builds nodes from "a[b c[d]] e".
void BuildNodes(TTreeView& tree, const std::string& outline) {
  std::vector<TTreeNode*> parents{nullptr};
  TTreeNode* last = nullptr;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) last = tree.Items().AddChild(parents.back(), word.c_str());
    word.clear();
  };
  for (char c : outline) {
    if (c == '[') {
      flush();
      parents.push_back(last);
    } else if (c == ']') {
      flush();
      parents.pop_back();
    } else if (c == ' ') {
      flush();
    } else {
      word += c;
    }
  }
  flush();
}

std::string Outline(const TTreeNode* first) {
  std::string out;
  for (const TTreeNode* n = first; n; n = n->GetNextSibling()) {
    if (!out.empty()) out += " ";
    out += n->Text.ToStdString();
    if (n->HasChildren()) out += (n->GetExpanded() ? "[" : "-[") + Outline(n->GetFirstChild()) + "]";
  }
  return out;
}

// Counts each control's OnChange.
class ChangeCounts : public TObject {
 public:
  void List(TObject* sender) { ++counts[sender]; }
  void Tree(TObject* sender, TTreeNode*) { ++counts[sender]; }
  std::map<TObject*, int> counts;
};
ChangeCounts changes;

bool SetList(TListBox* box, const std::string& prop, const std::string& value) {
  if (prop == "items") {
    for (const std::string& item : Split(value, '|')) box->Items().Add(item.c_str());
  } else if (prop == "multi") {
    box->MultiSelect.Set(value == "1");
  } else if (prop == "index") {
    box->ItemIndex.Set(std::stoi(value));
  } else if (prop == "border") {
    box->BorderStyle.Set(std::stoi(value));
  } else if (prop == "watch") {
    // Counts are kept by address, which a control of an earlier script
    // may have had: start from nothing.
    changes.counts[static_cast<TWinControl*>(box)] = 0;
    box->OnChange.Set(&changes, &ChangeCounts::List);
  } else {
    return false;
  }
  return true;
}

std::optional<std::string> GetList(TListBox* box, const std::string& prop) {
  if (prop == "index") return std::to_string(box->ItemIndex.Get());
  if (prop == "top") return std::to_string(box->TopIndex.Get());
  if (prop == "changes") return std::to_string(std::exchange(changes.counts[static_cast<TWinControl*>(box)], 0));
  if (prop == "selected") {
    std::string out;
    for (int32_t i = 0; i < box->Items().GetCount(); ++i) out += box->Selected[i].Get() ? "x" : ".";
    return out;
  }
  return std::nullopt;
}

bool SetTree(TTreeView* tree, const std::string& prop, const std::string& value) {
  if (prop == "nodes") {
    BuildNodes(*tree, value);
  } else if (prop == "lines") {
    tree->ShowLines.Set(value == "1");
  } else if (prop == "root") {
    tree->ShowRoot.Set(value == "1");
  } else if (prop == "buttons") {
    tree->ShowButtons.Set(value == "1");
  } else if (prop == "border") {
    tree->BorderStyle.Set(std::stoi(value));
  } else if (prop == "watch") {
    changes.counts[static_cast<TWinControl*>(tree)] = 0;
    tree->OnChange.Set(&changes, &ChangeCounts::Tree);
  } else if (prop == "sort") {
    tree->AlphaSort();
  } else {
    return false;
  }
  return true;
}

std::optional<std::string> GetTree(TTreeView* tree, const std::string& prop) {
  if (prop == "selected") return tree->GetSelected() ? tree->GetSelected()->Text.ToStdString() : "none";
  if (prop == "outline") return Outline(tree->FirstNode());
  if (prop == "changes") return std::to_string(std::exchange(changes.counts[static_cast<TWinControl*>(tree)], 0));
  return std::nullopt;
}

// "C,R" into 0-based column and row.
std::pair<int32_t, int32_t> CellOf(const std::string& at) {
  std::vector<std::string> parts = Split(at, ',');
  return {std::stoi(parts.at(0)), std::stoi(parts.at(1))};
}

bool SetGrid(MStringGrid* grid, const std::string& prop, const std::string& value) {
  if (prop == "options") {
    grid->Options.Set(uint32_t(std::stoul(value, nullptr, 0)));
  } else if (prop == "rows") {
    grid->RowCount.Set(std::stoi(value));
  } else if (prop == "cols") {
    grid->ColCount.Set(std::stoi(value));
  } else if (prop == "fill") {
    // Every cell's text: its column and row, the head cells a letter or a
    // number.
    for (int32_t r = 0; r < grid->RowCount.Get(); ++r) {
      for (int32_t c = 0; c < grid->ColCount.Get(); ++c) {
        std::string text = r == 0 && c == 0 ? "" : r == 0 ? std::string(1, char('A' + c - 1))
                           : c == 0         ? std::to_string(r)
                                            : std::to_string(c) + "." + std::to_string(r);
        grid->Cells[c][r].Set(text.c_str());
      }
    }
  } else if (prop.rfind("text@", 0) == 0) {
    // "|" stands for a return (a line break in the cell).
    auto [c, r] = CellOf(prop.substr(5));
    std::string text = value;
    std::replace(text.begin(), text.end(), '|', '\r');
    grid->Cells[c][r].Set(text.c_str());
  } else if (prop.rfind("value@", 0) == 0) {
    // kind,alignment,text colour,background,style
    auto [c, r] = CellOf(prop.substr(6));
    std::vector<std::string> v = Split(value, ',');
    GridCellValue* record = grid->MakeCellValue(c, r);
    record->kind = std::stoi(v.at(0));
    record->alignment = std::stoi(v.at(1), nullptr, 0);
    record->text_color = std::stoi(v.at(2), nullptr, 0);
    record->background = std::stoi(v.at(3), nullptr, 0);
    record->style = std::stoi(v.at(4));
    grid->RefreshCell({TableIndexT(r) + 1, TableIndexT(c) + 1});
  } else if (prop == "selection") {
    std::vector<std::string> v = Split(value, ',');
    grid->Selection.Set({std::stoi(v.at(0)), std::stoi(v.at(1)), std::stoi(v.at(2)), std::stoi(v.at(3))});
  } else {
    return false;
  }
  return true;
}

// Host text as UTF-8, so that a script names APL characters as it types them.
std::string Utf8OfHostText(const AnsiString& text) {
  std::string out;
  for (char c : text.ToStdString()) AppendUtf8(out, UnicodeOfHostCharacter(uint8_t(c)));
  return out;
}

std::optional<std::string> GetGrid(MStringGrid* grid, const std::string& prop) {
  if (prop == "selection") {
    GridSelectionRect s = grid->Selection.Get();
    return std::to_string(s.left) + "," + std::to_string(s.top) + "," + std::to_string(s.bottom) + "," +
           std::to_string(s.right);
  }
  if (prop == "editing") return grid->EditorMode.Get() ? "1" : "0";
  if (prop == "editor") return Utf8OfHostText(grid->Editor()->GetText());
  if (prop == "top") return std::to_string(grid->TopRow.Get()) + "," + std::to_string(grid->LeftCol.Get());
  if (prop.rfind("text@", 0) == 0) {
    auto [c, r] = CellOf(prop.substr(5));
    return Utf8OfHostText(grid->Cells[c][r].Get());
  }
  if (prop.rfind("width@", 0) == 0) return std::to_string(grid->ColWidths[std::stoi(prop.substr(6))].Get());
  if (prop.rfind("height@", 0) == 0) return std::to_string(grid->RowHeights[std::stoi(prop.substr(7))].Get());
  return std::nullopt;
}

bool SetSmall(TControl* control, const std::string& prop, const std::string& value) {
  if (auto* button = dynamic_cast<TSpeedButton*>(control)) {
    if (prop == "group") {
      button->GroupIndex.Set(std::stoi(value));
      return true;
    }
    if (prop == "shared") {
      button->GroupSharedFlag.Set(value == "1");
      return true;
    }
  }
  if (auto* spin = dynamic_cast<TCSpinEdit*>(control)) {
    if (prop == "arrows") {
      // The arrows are a framework control, found by pane id.
      auto* arrows = dynamic_cast<TCSpinEditArrows*>(spin->GetWindow()->FindPaneByID(std::stoi(value)));
      spin->SetArrows(arrows);
      return arrows != nullptr;
    }
    if (prop == "value") {
      spin->Value.Set(std::stoi(value));
      return true;
    }
  }
  if (prop == "splitter") {
    // The handle with that pane id gets the pane before it (the first
    // list) and this control after it.
    LWindow* window = control->GetPane()->GetWindow();
    auto* handle = dynamic_cast<CResizeHandle*>(window->FindPaneByID(std::stoi(value)));
    TControl* before = FindControl(window, "List");
    if (!handle || !before) return false;
    handle->AddPane(before->GetPane(), false, true, 60);
    handle->AddPane(control->GetPane(), true, true, 40);
    return true;
  }
  if (prop == "color") {
    control->Color.Set(std::stoi(value, nullptr, 0));
    return true;
  }
  return false;
}

std::optional<std::string> GetSmall(TControl* control, const std::string& prop) {
  if (auto* button = dynamic_cast<TSpeedButton*>(control)) {
    if (prop == "down") return button->Down.Get() ? "1" : "0";
  }
  return std::nullopt;
}

void InstallProbes() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  URegistrar::RegisterClass(OSType("xGRD"), &MakeTestGrid);
  AddScriptProbe({[](TControl* c, const std::string& p, const std::string& v) {
                    auto* box = dynamic_cast<TListBox*>(c);
                    return box && SetList(box, p, v);
                  },
                  [](TControl* c, const std::string& p) -> std::optional<std::string> {
                    auto* box = dynamic_cast<TListBox*>(c);
                    return box ? GetList(box, p) : std::nullopt;
                  }});
  AddScriptProbe({[](TControl* c, const std::string& p, const std::string& v) {
                    auto* tree = dynamic_cast<TTreeView*>(c);
                    return tree && SetTree(tree, p, v);
                  },
                  [](TControl* c, const std::string& p) -> std::optional<std::string> {
                    auto* tree = dynamic_cast<TTreeView*>(c);
                    return tree ? GetTree(tree, p) : std::nullopt;
                  }});
  AddScriptProbe({[](TControl* c, const std::string& p, const std::string& v) {
                    auto* grid = dynamic_cast<MStringGrid*>(c);
                    return grid && SetGrid(grid, p, v);
                  },
                  [](TControl* c, const std::string& p) -> std::optional<std::string> {
                    auto* grid = dynamic_cast<MStringGrid*>(c);
                    return grid ? GetGrid(grid, p) : std::nullopt;
                  }});
  AddScriptProbe({&SetSmall, &GetSmall});
}

class ListScripts : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    StartHeadlessWindows();
    InstallProbes();
    // The canvas measures with the process's fonts: the pinned ones here.
    gfx::FontCatalog::SetShared(&TestWindowFonts());
  }
  void TearDown() override { gfx::FontCatalog::SetShared(nullptr); }
};

TEST_P(ListScripts, Run) {
  RunEventScript(std::string(ZELK_TESTS_DIR) + "/components/scripts/" + GetParam() + ".events");
}

INSTANTIATE_TEST_SUITE_P(Lists, ListScripts,
                         ::testing::Values("list_box", "tree_view", "grid_selection", "grid_editing", "grid_sizing",
                                           "small_controls", "wheel_scrolling"));

}  // namespace
}  // namespace zelk::testing
