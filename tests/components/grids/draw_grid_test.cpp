// The grids without a display: defaults, counts and sizes, cell records,
// the selection and its keys, the editor's keys and events, moves of rows
// and columns, and who frees the Grid object's cell records.
#include "components/grids/string_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

os::Event Key(uint8_t char_code, uint16_t modifiers = 0) {
  os::Event e;
  e.kind = os::EventKind::KeyDown;
  e.char_code = char_code;
  e.modifiers = modifiers;
  return e;
}

constexpr uint16_t kShift = os::modifier::kShift;

// The selected body cells as rows of "x" and ".", head rows and columns
// left out, rows joined by "/".
std::string Selected(const TDrawGrid& grid) {
  std::string out;
  for (int32_t r = grid.GetHeadRows(); r < grid.GetRowCount(); ++r) {
    if (!out.empty()) out += "/";
    for (int32_t c = grid.GetHeadCols(); c < grid.GetColCount(); ++c) {
      out += grid.CellIsSelected({TableIndexT(r) + 1, TableIndexT(c) + 1}) ? "x" : ".";
    }
  }
  return out;
}

class Events : public TObject {
 public:
  void SelectCell(TObject*, int32_t col, int32_t row, bool& can) {
    asked.push_back(std::to_string(col) + "," + std::to_string(row));
    can = !(col == refuse_col && row == refuse_row);
  }
  void GetEditText(TObject*, int32_t col, int32_t row, AnsiString& text) { text = supplied; }
  void SetEditText(TObject*, int32_t col, int32_t row, AnsiString text) {
    stored.push_back(std::to_string(col) + "," + std::to_string(row) + "=" + text.ToStdString());
  }
  void Moved(TObject*, int32_t from, int32_t to) { moves.push_back(std::to_string(from) + ">" + std::to_string(to)); }
  std::vector<std::string> asked, stored, moves;
  int32_t refuse_col = -1, refuse_row = -1;
  AnsiString supplied;
};

TEST(DrawGrid, ANewGrid) {
  TStringGrid grid(nullptr);
  EXPECT_EQ(grid.RowCount.Get(), 5);
  EXPECT_EQ(grid.ColCount.Get(), 5);
  EXPECT_EQ(grid.HeadRows.Get(), 1);
  EXPECT_EQ(grid.HeadCols.Get(), 1);
  EXPECT_EQ(grid.Options.Get(), 31u);
  EXPECT_EQ(grid.GetBorderStyle(), 1);
  EXPECT_EQ(grid.ColWidths[3].Get(), 64);
  EXPECT_EQ(grid.RowHeights[4].Get(), 24);
  EXPECT_EQ(grid.GridWidth.Get(), 5 * 64);
  EXPECT_EQ(grid.GridHeight.Get(), 5 * 24);
  EXPECT_EQ(grid.HeadColor.Get(), 0xBBBBBB);
  EXPECT_EQ(grid.Row.Get(), -1);
  EXPECT_EQ(grid.Col.Get(), -1);
  EXPECT_EQ(grid.Selection.Get(), (GridSelectionRect{-1, -1, -1, -1}));
  for (int32_t c = 0; c < 5; ++c) {
    for (int32_t r = 0; r < 5; ++r) EXPECT_TRUE(grid.Cells[c][r].Get().IsEmpty());
  }
  // The cells draw in the control's own font, Monaco at 9 to begin with,
  // and follow every change of it.
  EXPECT_EQ(grid.Font.Get()->GetName(), "Monaco");
  EXPECT_EQ(grid.Font.Get()->GetHeight(), 9);
  EXPECT_EQ(grid.ControlFont().GetName(), "Monaco");
  EXPECT_EQ(grid.ControlFont().GetHeight(), 9);
  grid.Font.Get()->SetSize(24);
  grid.Font.Get()->SetStyle(1);
  EXPECT_EQ(grid.ControlFont().GetSize(), 24);
  EXPECT_EQ(grid.ControlFont().GetStyle(), 1);
}

TEST(DrawGrid, CountsAndSizes) {
  TStringGrid grid(nullptr);
  grid.Cells[1][4].Set("gone");
  grid.RowHeights[3].Set(40);
  grid.RowCount.Set(2);
  EXPECT_EQ(grid.RowCount.Get(), 2);
  grid.RowCount.Set(8);
  for (int32_t r = 2; r < 8; ++r) {
    EXPECT_EQ(grid.RowHeights[r].Get(), 24) << r;
    EXPECT_TRUE(grid.Cells[1][r].Get().IsEmpty()) << r;
  }
  grid.RowCount.Set(-1);
  EXPECT_EQ(grid.RowCount.Get(), 8);
  EXPECT_EQ(grid.RowHeights[8].Get(), 0);
  EXPECT_EQ(grid.RowHeights[8].Set(50), 0);
  EXPECT_EQ(grid.RowHeights[-1].Get(), 0);
  grid.DefaultColWidth.Set(-3);
  EXPECT_EQ(grid.DefaultColWidth.Get(), 64);
  grid.DefaultColWidth.Set(50);
  EXPECT_EQ(grid.ColWidths[0].Get(), 50);
  EXPECT_EQ(grid.GridWidth.Get(), 250);
  grid.ColCount.Set(7);
  EXPECT_EQ(grid.ColWidths[6].Get(), 50);
  grid.Cells[6][7].Set("corner");
  grid.ColCount.Set(6);
  EXPECT_TRUE(grid.Cells[6][7].Get().IsEmpty());
  grid.GridLineWidth.Set(-1);
  EXPECT_EQ(grid.GridLineWidth.Get(), 1);
}

TEST(DrawGrid, CellsAndObjects) {
  TStringGrid grid(nullptr);
  EXPECT_TRUE(grid.Cells[0][0].Get().IsEmpty());
  grid.Cells[5][0].Set("outside");
  EXPECT_TRUE(grid.Cells[5][0].Get().IsEmpty());
  grid.Cells[-1][2].Set("outside");
  auto a = grid.Cells[1][2];
  auto b = grid.Cells[3][4];
  b.Set("b");
  a.Set("a");
  EXPECT_EQ(grid.Cells[1][2].Get().ToStdString(), "a") << "handles share no indices";
  EXPECT_EQ(b.Get().ToStdString(), "b");
  EXPECT_EQ(grid.GetCellTextAt(4, 3)->ToStdString(), "b");
  grid.Objects[2][2].Set(77);
  EXPECT_EQ(grid.Objects[2][2].Get(), 77u);
  EXPECT_EQ(grid.Objects[9][2].Get(), 0u);
  EXPECT_EQ(grid.GetCellObjectAt(2, 2), 77u);
  int32_t col = 0, row = 0;
  grid.MouseToCell(70, 30, col, row);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 1);
  grid.MouseToCell(700, 30, col, row);
  EXPECT_EQ(col, -1);
}

TEST(DrawGrid, HeadRowsAndScrollPosition) {
  TStringGrid grid(nullptr);
  grid.RowCount.Set(30);
  grid.TopRow.Set(10);
  EXPECT_EQ(grid.TopRow.Get(), 10);
  grid.HeadRows.Set(1);
  EXPECT_EQ(grid.TopRow.Get(), 10) << "the same value does nothing";
  grid.HeadRows.Set(2);
  EXPECT_EQ(grid.TopRow.Get(), 2) << "a new head count shows the body from its first row";
  EXPECT_GT(grid.VisibleRowCount.Get(), 0);
}

TEST(DrawGrid, SelectionAndKeys) {
  TStringGrid grid(nullptr);
  grid.RowCount.Set(10);
  grid.ColCount.Set(6);
  Events events;
  grid.OnSelectCell.Set(&events, &Events::SelectCell);
  struct Step {
    const char* what;
    uint8_t key;
    uint16_t modifiers;
    const char* selected;  // body rows 1..9 of columns 1..5
  } steps[] = {
      {"down with nothing selected lands on the first body cell", 31, 0,
       "x..../...../...../...../...../...../...../...../....."},
      {"right", 29, 0, ".x.../...../...../...../...../...../...../...../....."},
      {"shift down extends", 31, kShift, ".x.../.x.../...../...../...../...../...../...../....."},
      {"shift right extends", 29, kShift, ".xx../.xx../...../...../...../...../...../...../....."},
      {"shift left shrinks back", 28, kShift, ".x.../.x.../...../...../...../...../...../...../....."},
      {"shift up shrinks back", 30, kShift, ".x.../...../...../...../...../...../...../...../....."},
      {"shift end: the block to the last cell", 4, kShift,
       ".xxxx/.xxxx/.xxxx/.xxxx/.xxxx/.xxxx/.xxxx/.xxxx/.xxxx"},
      {"home", 1, 0, "x..../...../...../...../...../...../...../...../....."},
      {"up at the first body row stays", 30, 0, "x..../...../...../...../...../...../...../...../....."},
      {"left at the first body column stays", 28, 0, "x..../...../...../...../...../...../...../...../....."},
      {"end", 4, 0, "...../...../...../...../...../...../...../...../....x"},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(grid.HandleKeyPress(Key(s.key, s.modifiers))) << s.what;
    EXPECT_EQ(Selected(grid), s.selected) << s.what;
  }
  EXPECT_FALSE(grid.HandleKeyPress(Key(31, os::modifier::kCommand))) << "Command passes the key up";
  EXPECT_FALSE(grid.HandleKeyPress(Key(9))) << "Tab without the TabKey option passes up";
  // An OnSelectCell that says no keeps the selection where it was.
  grid.HandleKeyPress(Key(1));
  events.refuse_col = 1;
  events.refuse_row = 2;
  grid.HandleKeyPress(Key(31));
  EXPECT_EQ(grid.Row.Get(), 1);
  EXPECT_EQ(grid.Col.Get(), 1);
  EXPECT_FALSE(events.asked.empty());
}

TEST(DrawGrid, TabWrapsAndPagesStopAtTheEnds) {
  TStringGrid grid(nullptr);
  grid.Options.Set(grid.Options.Get() | grid_option::kTabKey);
  grid.HandleKeyPress(Key(4));  // the last cell
  grid.HandleKeyPress(Key(9));
  EXPECT_EQ(grid.Row.Get(), 1);
  EXPECT_EQ(grid.Col.Get(), 1) << "Tab from the last body cell goes to the first";
  grid.HandleKeyPress(Key(9, kShift));
  EXPECT_EQ(grid.Row.Get(), 4);
  EXPECT_EQ(grid.Col.Get(), 4) << "Shift-Tab from the first body cell goes to the last";
  grid.HandleKeyPress(Key(11));
  EXPECT_EQ(grid.Row.Get(), 1) << "Page Up near the top lands on the first body row";
  grid.HandleKeyPress(Key(12));
  grid.HandleKeyPress(Key(12));
  EXPECT_EQ(grid.Row.Get(), 4) << "Page Down near the bottom on the last row";
}

TEST(DrawGrid, RowSelection) {
  TStringGrid grid(nullptr);
  grid.Options.Set(grid.Options.Get() | grid_option::kRowSelect);
  grid.HandleKeyPress(Key(31));
  grid.HandleKeyPress(Key(31));
  EXPECT_EQ(Selected(grid), "..../xxxx/..../....");
  grid.HandleKeyPress(Key(31, kShift));
  EXPECT_EQ(Selected(grid), "..../xxxx/xxxx/....");
  grid.Options.Set(grid.Options.Get() | grid_option::kEditing);
  grid.HandleKeyPress(Key(30));
  EXPECT_EQ(Selected(grid), "..../x.../..../....") << "with Editing only the cell";
}

TEST(DrawGrid, WithoutRangeSelectShiftMovesTheSingleCell) {
  TStringGrid grid(nullptr);
  grid.Options.Set(grid.Options.Get() & ~grid_option::kRangeSelect);
  grid.HandleKeyPress(Key(31));
  grid.HandleKeyPress(Key(31, kShift));
  EXPECT_EQ(Selected(grid), "..../x.../..../....");
}

TEST(DrawGrid, SelectionRowAndColProperties) {
  TStringGrid grid(nullptr);
  Events events;
  grid.OnSelectCell.Set(&events, &Events::SelectCell);
  grid.Selection.Set({1, 2, 3, 4});
  EXPECT_EQ(Selected(grid), "..../xxxx/xxxx/....");
  EXPECT_EQ(grid.Selection.Get(), (GridSelectionRect{1, 2, 3, 4}));
  EXPECT_EQ(grid.Row.Get(), 2);
  EXPECT_EQ(grid.Col.Get(), 1);
  EXPECT_TRUE(events.asked.empty()) << "writes of Selection do not ask";
  grid.Selection.Set({0, 0, 0, 0});
  EXPECT_EQ(Selected(grid), "..../..../..../....") << "head cells are never selected";
  grid.Row.Set(2);
  EXPECT_EQ(Selected(grid), "..../x.../..../....") << "Row with nothing selected: the first body column";
  grid.Col.Set(3);
  EXPECT_EQ(Selected(grid), "..../..x./..../....");
  grid.SelectAllCells();
  EXPECT_EQ(Selected(grid), "xxxx/xxxx/xxxx/xxxx");
  EXPECT_TRUE(events.asked.empty());
}

TEST(DrawGrid, EditorKeysAndEvents) {
  TStringGrid grid(nullptr);
  Events events;
  grid.OnSetEditText.Set(&events, &Events::SetEditText);
  grid.Cells[1][1].Set("old");
  grid.HandleKeyPress(Key(31));
  grid.HandleKeyPress(Key(13));
  EXPECT_FALSE(grid.EditorMode.Get()) << "Return opens the editor only with Editing";
  grid.Options.Set(grid.Options.Get() | grid_option::kEditing);
  EXPECT_TRUE(grid.wants_return);
  grid.HandleKeyPress(Key(13));
  ASSERT_TRUE(grid.EditorMode.Get());
  TDGEditField* editor = grid.Editor();
  EXPECT_EQ(editor->GetText().ToStdString(), "old");
  EXPECT_TRUE(editor->IsTarget());
  // An unchanged text is not stored.
  editor->HandleKeyPress(Key(13));
  EXPECT_FALSE(grid.EditorMode.Get());
  EXPECT_TRUE(events.stored.empty());
  // Typing replaces the whole text, which the editor opened selected.
  grid.HandleKeyPress(Key(13));
  for (char c : std::string("new")) editor->HandleKeyPress(Key(uint8_t(c)));
  editor->HandleKeyPress(Key(13));
  EXPECT_EQ(grid.Cells[1][1].Get().ToStdString(), "new");
  EXPECT_EQ(events.stored, (std::vector<std::string>{"1,1=new"}));
  // Escape, Command-period and EditorMode off leave the cell alone.
  for (int way = 0; way < 3; ++way) {
    grid.HandleKeyPress(Key(13));
    editor->HandleKeyPress(Key('x'));
    if (way == 0) editor->HandleKeyPress(Key(27));
    if (way == 1) editor->HandleKeyPress(Key('.', os::modifier::kCommand));
    if (way == 2) grid.EditorMode.Set(false);
    EXPECT_FALSE(grid.EditorMode.Get()) << way;
    EXPECT_EQ(grid.Cells[1][1].Get().ToStdString(), "new") << way;
  }
  // Left arrow at the start of the text commits and moves left; in the
  // middle it only moves the caret.
  grid.HandleKeyPress(Key(29));  // to column 2
  grid.HandleKeyPress(Key(13));
  editor->HandleKeyPress(Key('a'));
  editor->HandleKeyPress(Key('b'));
  editor->HandleKeyPress(Key(28));
  EXPECT_TRUE(grid.EditorMode.Get());
  EXPECT_EQ(editor->SelStart(), 1);
  editor->HandleKeyPress(Key(28));
  editor->HandleKeyPress(Key(28));
  EXPECT_FALSE(grid.EditorMode.Get());
  EXPECT_EQ(grid.Cells[2][1].Get().ToStdString(), "ab");
  EXPECT_EQ(grid.Col.Get(), 1);
  // Tab commits; without TabKey the grid passes it up, with it moves on.
  grid.HandleKeyPress(Key(13));
  editor->HandleKeyPress(Key('t'));
  EXPECT_FALSE(editor->HandleKeyPress(Key(9)));
  EXPECT_EQ(grid.Cells[1][1].Get().ToStdString(), "t");
  EXPECT_EQ(grid.Col.Get(), 1);
  grid.Options.Set(grid.Options.Get() | grid_option::kTabKey);
  grid.HandleKeyPress(Key(13));
  editor->HandleKeyPress(Key(9));
  EXPECT_EQ(grid.Col.Get(), 2);
}

TEST(DrawGrid, EditorOpening) {
  TStringGrid grid(nullptr);
  Events events;
  grid.Cells[1][1].Set("in the cell");
  grid.ShowEditor(1, 1, true);
  EXPECT_FALSE(grid.EditorMode.Get()) << "never on a head cell";
  grid.EditorMode.Set(true);
  EXPECT_FALSE(grid.EditorMode.Get()) << "nothing selected";
  grid.Row.Set(1);
  events.supplied = "supplied";
  grid.OnGetEditText.Set(&events, &Events::GetEditText);
  grid.EditorMode.Set(true);
  ASSERT_TRUE(grid.EditorMode.Get()) << "EditorMode opens it without the Editing option";
  EXPECT_EQ(grid.Editor()->GetText().ToStdString(), "supplied");
  // Writing the edited cell's text shows in the editor at once.
  grid.Cells[1][1].Set("written");
  EXPECT_EQ(grid.Editor()->GetText().ToStdString(), "written");
  // Writing an equal Selection does not commit the edit.
  grid.Selection.Set(grid.Selection.Get());
  EXPECT_TRUE(grid.EditorMode.Get());
  grid.Selection.Set({2, 2, 2, 2});
  EXPECT_FALSE(grid.EditorMode.Get());
}

TEST(DrawGrid, AlwaysShowEditorOpensOnEveryMove) {
  TStringGrid grid(nullptr);
  grid.Options.Set(grid.Options.Get() | grid_option::kEditing | grid_option::kAlwaysShowEditor);
  grid.HandleKeyPress(Key(31));
  EXPECT_TRUE(grid.EditorMode.Get());
  grid.Editor()->HandleKeyPress(Key(31));
  EXPECT_TRUE(grid.EditorMode.Get());
  EXPECT_EQ(grid.EditCell(), (STableCell{3, 2}));
}

TEST(DrawGrid, MovingColumnsAndRows) {
  TStringGrid grid(nullptr);
  Events events;
  grid.OnColMoved.Set(&events, &Events::Moved);
  grid.OnRowMoved.Set(&events, &Events::Moved);
  for (int32_t c = 0; c < 5; ++c) grid.Cells[c][0].Set(AnsiString("c") + AnsiString(c));
  grid.ColWidths[1].Set(30);
  grid.MoveCol(2, 5);  // column 2 after column 4
  EXPECT_EQ(events.moves, (std::vector<std::string>{"1>3"}));
  EXPECT_EQ(grid.Cells[3][0].Get().ToStdString(), "c1");
  EXPECT_EQ(grid.ColWidths[3].Get(), 30);
  EXPECT_EQ(grid.Cells[1][0].Get().ToStdString(), "c2");
  grid.MoveCol(4, 2);  // column 4 before column 2
  EXPECT_EQ(events.moves.back(), "3>1");
  EXPECT_EQ(grid.Cells[1][0].Get().ToStdString(), "c1");
  EXPECT_EQ(grid.ColCount.Get(), 5);
  grid.MoveCol(3, 3);
  EXPECT_EQ(events.moves.size(), 2u) << "a line released over its own place moves nothing";
  for (int32_t r = 0; r < 5; ++r) grid.Cells[0][r].Set(AnsiString("r") + AnsiString(r));
  grid.RowHeights[4].Set(40);
  grid.MoveRow(5, 2);
  EXPECT_EQ(events.moves.back(), "4>1");
  EXPECT_EQ(grid.Cells[0][1].Get().ToStdString(), "r4");
  EXPECT_EQ(grid.RowHeights[1].Get(), 40);
  EXPECT_EQ(grid.Cells[0][4].Get().ToStdString(), "r3");
}

TEST(DrawGrid, TheEditorFollowsAMovedColumn) {
  TStringGrid grid(nullptr);
  grid.Col.Set(2);
  grid.EditorMode.Set(true);
  ASSERT_EQ(grid.EditCell(), (STableCell{2, 3}));
  grid.MoveCol(3, 5);
  EXPECT_EQ(grid.EditCell(), (STableCell{2, 4}));
  grid.MoveCol(2, 5);
  EXPECT_EQ(grid.EditCell(), (STableCell{2, 3}));
}

// A Grid object's grid that counts the records it lets go.
class CountingGrid : public MStringGrid {
 public:
  explicit CountingGrid(int* released) : MStringGrid(nullptr), released_(released) {}
  ~CountingGrid() override {
    for (TableIndexT r = 1; r <= TableRows(); ++r) {
      for (TableIndexT c = 1; c <= TableCols(); ++c) {
        if (CellValue(int32_t(c) - 1, int32_t(r) - 1)) ++*released_;
      }
    }
  }
  void ReleaseCellObject(CellObject object) override {
    ++*released_;
    MStringGrid::ReleaseCellObject(object);
  }

 private:
  int* released_;
};

TEST(MStringGridRecords, TheGridAloneFreesItsRecords) {
  int released = 0;
  {
    CountingGrid grid(&released);
    GridCellValue* v = grid.MakeCellValue(1, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(grid.MakeCellValue(1, 1), v) << "made on first use, then kept";
    EXPECT_EQ(v->text_color, -1);
    EXPECT_EQ(v->kind, 0);
    v->block = std::malloc(16);
    EXPECT_EQ(grid.MakeCellValue(9, 9), nullptr);
    grid.MakeCellValue(1, 4);
    grid.MakeCellValue(2, 4);
    grid.RowCount.Set(4);
    EXPECT_EQ(released, 2) << "the records of removed cells go with them";
    auto* replacement = new GridCellValue;
    grid.Objects[1][1].Set(reinterpret_cast<CellObject>(replacement));
    EXPECT_EQ(released, 3) << "a record replaced goes";
    grid.MakeCellValue(3, 3);
    grid.MoveCol(4, 2);
    EXPECT_EQ(released, 3) << "a moved record moves, it does not go";
    EXPECT_NE(grid.CellValue(1, 3), nullptr);
  }
  EXPECT_EQ(released, 5) << "the rest go with the grid";
}

TEST(MStringGridRecords, DefaultAlignment) {
  MStringGrid grid(nullptr);
  EXPECT_EQ(grid.DefaultAlignment(1, 1, 1), grid_align::kRight | grid_align::kTop);
  EXPECT_EQ(grid.DefaultAlignment(1, 1, 0), grid_align::kLeft | grid_align::kTop);
  EXPECT_EQ(grid.DefaultAlignment(0, 1, 1), grid_align::kCentre | grid_align::kMiddle);
  EXPECT_EQ(grid.DefaultAlignment(3, 0, 0), grid_align::kCentre | grid_align::kMiddle);
}

}  // namespace
}  // namespace zelk
