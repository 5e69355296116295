// TDrawGrid: the grid control.  A table of cells with a band of head rows
// at the top and head columns at the left that stay in place while the
// body scrolls, a size per row and column, grid lines, selection of one
// cell or a block, keyboard navigation, rows and columns the user sizes and
// moves with the mouse in the head bands, and an editor laid over one cell
// at a time.
//
// Numbering.  Inside, rows and columns count from 1 as table rows and
// columns; everything the grid shows its users (properties, events, the
// cell texts) counts from 0 and includes the head rows and columns: index
// i is table row or column i + 1.  A body cell lies below the head rows and
// right of the head columns; only body cells are ever selected.
//
// Each cell holds a record: its text (owned by the grid) and an object
// word for the grid's owner, which the grid neither reads nor frees (a
// subclass may own what it points to: ReleaseCellObject).
//
// The parts: draw_grid.cpp (cells, counts, sizes and properties),
// draw_grid_drawing.cpp (drawing and scrolling), draw_grid_editor.cpp
// (the in-cell editor), draw_grid_selection.cpp (selection and keys),
// draw_grid_mouse.cpp (clicks, sizing and moving).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "components/controls/simple_edit.h"
#include "components/graphics/control_drawing.h"
#include "components/model/form.h"
#include "components/model/scroll_bars.h"
#include "components/model/win_control.h"
#include "platform/framework/commander.h"
#include "platform/framework/table_view.h"

namespace zelk {

class TDrawGrid;

namespace grid_option {
inline constexpr uint32_t kHeadVertLines = 0x1;    // a line at the right edge of head cells
inline constexpr uint32_t kHeadHorzLines = 0x2;    // a line at the bottom edge of head cells
inline constexpr uint32_t kVertLines = 0x4;        // a line at the right edge of body cells
inline constexpr uint32_t kHorzLines = 0x8;        // a line at the bottom edge of body cells
inline constexpr uint32_t kRangeSelect = 0x10;     // blocks by dragging and by Shift
inline constexpr uint32_t kUnused20 = 0x20;        // no behaviour; redraws like the line bits
inline constexpr uint32_t kRowSizing = 0x40;       // rows sized in the head-column band
inline constexpr uint32_t kColSizing = 0x80;       // columns sized in the head-row band
inline constexpr uint32_t kRowMoving = 0x100;      // rows moved by dragging in the head-column band
inline constexpr uint32_t kColMoving = 0x200;      // columns moved by dragging in the head-row band
inline constexpr uint32_t kEditing = 0x400;        // the editor may open; Return and Enter stay here
inline constexpr uint32_t kTabKey = 0x800;         // Tab moves between cells
inline constexpr uint32_t kRowSelect = 0x1000;     // a body cell selects its whole body row (not while Editing)
inline constexpr uint32_t kAlwaysShowEditor = 0x2000;  // with Editing, the editor opens on every selection
inline constexpr uint32_t kReserved4000 = 0x4000;  // kept for the windowing layer
// The bits whose change redraws the grid.
inline constexpr uint32_t kRedrawBits = 0x2F;
inline constexpr uint32_t kDefault = 0x1F;
}  // namespace grid_option

using GridOptions = uint32_t;

// A selection as the grid reports it, 0-based, in this order.
struct GridSelectionRect {
  int32_t left = -1;
  int32_t top = -1;
  int32_t bottom = -1;
  int32_t right = -1;
  friend bool operator==(const GridSelectionRect&, const GridSelectionRect&) = default;
};

// The word a cell keeps for the grid's owner.
using CellObject = uintptr_t;

struct GridCellRecord {
  std::unique_ptr<AnsiString> text;  // null: the empty text
  CellObject object = 0;
};

// The multi-cell selector of grids: only body cells, whole rows in row
// selection.
class TDGMultiSelector : public LTableMultiSelector {
 public:
  explicit TDGMultiSelector(TDrawGrid* grid);
  void SelectCell(STableCell cell) override;
  void SelectCellBlock(STableCell a, STableCell b) override;
  // Sets one cell's state without telling anybody (moves of rows and
  // columns carry the selection so).
  void SetCellSelected(STableCell cell, bool on) { SetBit(cell, on); }
  // Unselects every selected cell for which keep is false.
  template <typename Keep>
  void UnselectAllBut(Keep keep);

 private:
  TDrawGrid* grid_;
};

// The in-cell editor: a one-line edit laid over the cell being edited.
// It keeps Return, Enter and Tab (the form gives them to it), and hands the
// keys that leave the cell to the grid.
class TDGEditField : public TSimpleEdit {
 public:
  explicit TDGEditField(TDrawGrid* grid);
  bool HandleKeyPress(const os::Event& event) override;
  // The keys typed into a cell are the grid's: its key closures hear them.
  void FireKeyDown(os::Event& event) override;
  void FireKeyUp(os::Event& event) override;
  bool FireKeyPress(const os::Event& event) override;
  TDrawGrid* Grid() const { return grid_; }

 private:
  TDrawGrid* grid_;
};

class TDrawGrid : public LTableView,
                  public LCommander,
                  public TWinControl,
                  public CScrollBars,
                  public BorderStyleOwner,
                  public CControlDrawing {
 public:
  // A 5 by 5 grid of empty cells with one head row and one head column,
  // 64 by 24 pixel cells, a border and both bars hiding while they have
  // nothing to scroll.
  explicit TDrawGrid(TComponent* owner);
  ~TDrawGrid() override;

  // ----- cells
  // The record of a table cell, null outside the table.
  const GridCellRecord* CellRecord(STableCell cell) const;
  GridCellRecord* CellRecord(STableCell cell);
  // The text of a table cell: the empty text outside the table too.
  const AnsiString& CellText(STableCell cell) const;
  // Deletes a cell's text (the record stays, with the empty text).
  virtual void FreeCellText(STableCell cell);
  // What a subclass owns through the object word goes when its cell does;
  // nothing here.
  virtual void ReleaseCellObject(CellObject object) {}

  // ----- properties
  virtual GridOptions GetOptions() const { return options_; }
  virtual GridOptions SetOptions(GridOptions options);
  virtual int32_t GetDefaultRowHeight() const { return default_row_height_; }
  virtual int32_t SetDefaultRowHeight(int32_t height);
  virtual int32_t GetDefaultColWidth() const { return default_col_width_; }
  virtual int32_t SetDefaultColWidth(int32_t width);
  virtual int32_t GetRowCount() const { return static_cast<int32_t>(TableRows()); }
  virtual int32_t SetRowCount(int32_t count);
  virtual int32_t GetColCount() const { return static_cast<int32_t>(TableCols()); }
  virtual int32_t SetColCount(int32_t count);
  virtual int32_t GetHeadRows() const { return head_rows_; }
  virtual int32_t SetHeadRows(int32_t rows);
  virtual int32_t GetHeadCols() const { return head_cols_; }
  virtual int32_t SetHeadCols(int32_t cols);
  virtual int32_t GetHeadColor() const { return head_color_; }
  virtual int32_t SetHeadColor(int32_t color);
  virtual int32_t GetGridLineWidth() const { return grid_line_width_; }
  virtual int32_t SetGridLineWidth(int32_t width);
  virtual bool GetHeadRaised() const { return head_raised_; }
  virtual bool SetHeadRaised(bool raised);
  virtual GridSelectionRect GetSelection() const;
  virtual GridSelectionRect SetSelection(GridSelectionRect s);
  virtual int32_t GetRow() const;
  virtual int32_t SetRow(int32_t row);
  virtual int32_t GetCol() const;
  virtual int32_t SetCol(int32_t col);
  virtual int32_t GetTopRow() const;
  virtual int32_t SetTopRow(int32_t row);
  virtual int32_t GetLeftCol() const;
  virtual int32_t SetLeftCol(int32_t col);
  virtual int32_t GetVisibleRowCount() const;
  virtual int32_t GetVisibleColCount() const;
  virtual int32_t GetGridHeight() const { return GetImageHeight(); }
  virtual int32_t GetGridWidth() const { return GetImageWidth(); }
  // The height of row index (0-based; 0 outside), and the width of a column.
  virtual int32_t GetRowHeightAt(int32_t index) const;
  virtual int32_t SetRowHeightAt(int32_t index, int32_t height);
  virtual int32_t GetColWidthAt(int32_t index) const;
  virtual int32_t SetColWidthAt(int32_t index, int32_t width);
  virtual bool GetEditorMode() const { return IsEditing(); }
  // Off: the edit is cancelled.  On: the editor opens on the first selected
  // cell, even without the Editing option.
  virtual bool SetEditorMode(bool on);
  int32_t GetBorderStyle() const override { return border_ ? 1 : 0; }
  int32_t SetBorderStyle(int32_t style) override;

  Property<TDrawGrid, GridOptions, &TDrawGrid::GetOptions, &TDrawGrid::SetOptions> Options{this};
  Property<TDrawGrid, int32_t, &TDrawGrid::GetDefaultRowHeight, &TDrawGrid::SetDefaultRowHeight> DefaultRowHeight{this};
  Property<TDrawGrid, int32_t, &TDrawGrid::GetDefaultColWidth, &TDrawGrid::SetDefaultColWidth> DefaultColWidth{this};
  Property<TDrawGrid, int32_t, &TDrawGrid::GetRowCount, &TDrawGrid::SetRowCount> RowCount{this};
  Property<TDrawGrid, int32_t, &TDrawGrid::GetColCount, &TDrawGrid::SetColCount> ColCount{this};
  Property<TDrawGrid, int32_t, &TDrawGrid::GetHeadRows, &TDrawGrid::SetHeadRows> HeadRows{this};
  Property<TDrawGrid, int32_t, &TDrawGrid::GetHeadCols, &TDrawGrid::SetHeadCols> HeadCols{this};
  Property<TDrawGrid, int32_t, &TDrawGrid::GetHeadColor, &TDrawGrid::SetHeadColor> HeadColor{this};
  Property<TDrawGrid, int32_t, &TDrawGrid::GetGridLineWidth, &TDrawGrid::SetGridLineWidth> GridLineWidth{this};
  Property<TDrawGrid, bool, &TDrawGrid::GetHeadRaised, &TDrawGrid::SetHeadRaised> HeadRaised{this};
  Property<TDrawGrid, GridSelectionRect, &TDrawGrid::GetSelection, &TDrawGrid::SetSelection> Selection{this};
  Property<TDrawGrid, int32_t, &TDrawGrid::GetRow, &TDrawGrid::SetRow> Row{this};
  Property<TDrawGrid, int32_t, &TDrawGrid::GetCol, &TDrawGrid::SetCol> Col{this};
  Property<TDrawGrid, int32_t, &TDrawGrid::GetTopRow, &TDrawGrid::SetTopRow> TopRow{this};
  Property<TDrawGrid, int32_t, &TDrawGrid::GetLeftCol, &TDrawGrid::SetLeftCol> LeftCol{this};
  ReadOnlyProperty<TDrawGrid, int32_t, &TDrawGrid::GetVisibleRowCount> VisibleRowCount{this};
  ReadOnlyProperty<TDrawGrid, int32_t, &TDrawGrid::GetVisibleColCount> VisibleColCount{this};
  ReadOnlyProperty<TDrawGrid, int32_t, &TDrawGrid::GetGridHeight> GridHeight{this};
  ReadOnlyProperty<TDrawGrid, int32_t, &TDrawGrid::GetGridWidth> GridWidth{this};
  Property<TDrawGrid, bool, &TDrawGrid::GetEditorMode, &TDrawGrid::SetEditorMode> EditorMode{this};
  // RowHeights[i] and ColWidths[i]: a small handle of the grid and the index.
  class SizeRef {
   public:
    SizeRef(TDrawGrid* grid, int32_t index, bool column) : grid_(grid), index_(index), column_(column) {}
    int32_t Get() const { return column_ ? grid_->GetColWidthAt(index_) : grid_->GetRowHeightAt(index_); }
    int32_t Set(int32_t v) const { return column_ ? grid_->SetColWidthAt(index_, v) : grid_->SetRowHeightAt(index_, v); }

   private:
    TDrawGrid* grid_;
    int32_t index_;
    bool column_;
  };
  class SizeProperty {
   public:
    SizeProperty(TDrawGrid* grid, bool column) : grid_(grid), column_(column) {}
    SizeRef operator[](int32_t index) const { return {grid_, index, column_}; }

   private:
    TDrawGrid* grid_;
    bool column_;
  };
  SizeProperty RowHeights{this, false};
  SizeProperty ColWidths{this, true};

  EventClosure<int32_t, int32_t, bool&> OnSelectCell;         // column, row, can select
  EventClosure<int32_t, int32_t, AnsiString&> OnGetEditText;  // column, row, the text
  EventClosure<int32_t, int32_t, AnsiString> OnSetEditText;   // column, row, the text stored
  EventClosure<int32_t, int32_t> OnRowMoved;                  // from, to
  EventClosure<int32_t, int32_t> OnColMoved;
  EventClosure<int32_t> OnRowSized;                           // row
  EventClosure<int32_t> OnColSized;                           // column
  EventClosure<> OnTopLeftChanged;

  // ----- geometry
  int32_t HeadColsWidth() const;
  int32_t HeadRowsHeight() const;
  // The frame in image coordinates, and the part of it the body cells
  // scroll in (less the head bands and the bars in use).
  os::Rect GetFrameImageRect() const { return CalcLocalFrameRect(); }
  os::Rect GetBodyViewRect() const;
  // The frame less the shown bars, inside the border.
  os::Rect ClientArea() const;
  os::Rect GetDrawingRect() const override;
  // The cell at an image point, 0-based; -1 outside.
  void MouseToCell(int32_t h, int32_t v, int32_t& col, int32_t& row) const;
  bool IsBodyCell(STableCell cell) const {
    return IsValidCell(cell) && cell.row > TableIndexT(head_rows_) && cell.col > TableIndexT(head_cols_);
  }

  // ----- drawing and scrolling
  // The contents of one cell (0-based column and row, the rectangle
  // relative to the frame's top-left): by default its text.
  virtual void DrawCellContents(int32_t col, int32_t row, const os::Rect& frame_relative, bool selected);
  virtual void DrawCellLines(gfx::Port& port, STableCell cell, const os::Rect& local);
  void Draw(const os::Rect* update_port_rect) override;
  void DrawSelf(gfx::Port& port) override;
  void ScrollImageBy(int32_t dh, int32_t dv, bool refresh) override;
  bool ScrollPinnedImageBy(int32_t dh, int32_t dv, bool refresh) override;
  void ScrollCellIntoFrame(STableCell cell) override;
  virtual bool ScrollRowIntoView(TableIndexT row);
  virtual bool ScrollColIntoView(TableIndexT col);
  virtual void TopLeftChanged() { OnTopLeftChanged.Fire(static_cast<TWinControl*>(this)); }
  void AdjustImageSize(bool refresh) override;
  void ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) override;
  bool WheelMoved(int32_t notches_h, int32_t notches_v) override { return ScrollByWheel(notches_h, notches_v); }

  // ----- rows and columns (the records follow)
  void InsertRows(uint32_t count, TableIndexT after, bool refresh) override;
  void InsertCols(uint32_t count, TableIndexT after, bool refresh) override;
  void RemoveRows(uint32_t count, TableIndexT from, bool refresh) override;
  void RemoveCols(uint32_t count, TableIndexT from, bool refresh) override;

  // ----- the editor
  virtual void ShowEditor(TableIndexT row, TableIndexT col, bool force);
  virtual bool IsEditing() const;
  virtual bool CommitEdit();
  virtual void CancelEdit();
  virtual void HideEditor();
  // The editor's rectangle over a cell (image), and whether it meets the
  // frame.
  virtual bool GetEditorRect(STableCell cell, os::Rect& image) const;
  virtual AnsiString GetEditText(int32_t col, int32_t row);
  virtual void SetEditText(int32_t col, int32_t row, const AnsiString& text);
  TDGEditField* Editor() const { return editor_; }
  STableCell EditCell() const { return edit_cell_; }

  // ----- selection and keys
  virtual bool CanSelectCell(STableCell cell);
  virtual bool CanExtendSelection() const;
  void SelectCell(STableCell cell) override;
  void SelectAllCells() override;
  void SelectionChanged() override;
  virtual void MoveSelectionTo(STableCell target, bool extend, const os::Event& event);
  bool HandleKeyPress(const os::Event& event) override;
  bool WantsTabKey(const os::Event& event) const override;
  // Whether Tab and Shift-Tab move between the cells (the TabKey option);
  // otherwise they move the focus along the form's tab order, also from
  // the in-cell editor.
  virtual bool TabMovesBetweenCells() const;
  void SetFocus() override;
  void ControlFontChanged() override;
  // The cells draw in the control's font: a change of it is the drawing
  // font's (and the cell editor's).
  void FontNameChanged() override { ControlFont().Assign(*Font.Get()); }
  TDGMultiSelector* Selector() const { return static_cast<TDGMultiSelector*>(GetTableSelector()); }
  // The first selected cell scanning rows down and each row's columns
  // rightward, and the last scanning back; (0, 0) when none.
  STableCell FirstSelectedCell() const;
  STableCell LastSelectedCell() const;

  // ----- the mouse
  void ClickSelf(const SMouseDownEvent& event) override;
  void AdjustMouseSelf(os::Point port_point, const os::Event& event) override;
  virtual void ClickHeadRows(const SMouseDownEvent& event);
  virtual void ClickHeadCols(const SMouseDownEvent& event);
  virtual int32_t FindColBorder(os::Point local) const;
  virtual int32_t FindRowBorder(os::Point local) const;
  virtual void TrackSizing(bool column, TableIndexT index, const SMouseDownEvent& event);
  virtual void TrackMoving(bool column, TableIndexT index, const SMouseDownEvent& event);
  virtual void MoveCol(TableIndexT from, TableIndexT to);
  virtual void MoveRow(TableIndexT from, TableIndexT to);
  virtual void RowMoved(int32_t from, int32_t to) { OnRowMoved.Fire(static_cast<TWinControl*>(this), from, to); }
  virtual void ColMoved(int32_t from, int32_t to) { OnColMoved.Fire(static_cast<TWinControl*>(this), from, to); }

 protected:
  void DrawCell(gfx::Port& port, STableCell cell, const os::Rect& local) override;
  void DrawBackground(gfx::Port& port) override;
  bool ClickSelect(STableCell cell, const SMouseDownEvent& event) override;
  void ClickCell(STableCell cell, const SMouseDownEvent& event) override;
  os::Rect CellArea() const override { return GetBodyViewRect(); }
  void EnableSelf() override { Refresh(); }
  void DisableSelf() override { Refresh(); }
  // The wheel moves by rows and columns of the default size.
  int32_t WheelLine(bool vertical) const override {
    return std::max(vertical ? default_row_height_ : default_col_width_, 1);
  }

 private:
  friend class TDGMultiSelector;
  friend class TDGEditField;
  void Init();
  size_t RecordIndex(STableCell cell) const { return size_t(cell.row - 1) * TableCols() + (cell.col - 1); }
  // The editor back on its cell after the cell moved or changed size.
  void PlaceEditorOnCell(bool resize);
  void RefreshAroundEditCell();
  // Puts the editor, when it is shown, at its cell or out of sight.
  void KeepEditorOnCell();
  // Scrolls the image while the bars keep their places in the frame.
  void ScrollImageUnderBars(int32_t dh, int32_t dv, bool refresh);
  gfx::RGBColor BackgroundColor() const { return {color_red, color_green, color_blue}; }
  // The point of a head band in image coordinates: through the scroll
  // beyond the head columns (rows), fixed over them.
  int32_t BandImageH(int32_t local_h) const;
  int32_t BandImageV(int32_t local_v) const;
  // The default text of a cell, wrapped at word breaks.
  void DrawCellText(gfx::Port& port, const AnsiString& text, const gfx::Rect& box);

  std::vector<GridCellRecord> records_;  // row-major, TableCols() a row
  GridOptions options_ = grid_option::kDefault;
  bool border_ = false;
  int32_t default_col_width_ = 64;
  int32_t default_row_height_ = 24;
  int32_t head_rows_ = 1;
  int32_t head_cols_ = 1;
  int32_t grid_line_width_ = 1;
  bool head_raised_ = true;
  int32_t head_color_ = 0xBBBBBB;
  STableCell edit_cell_;
  TDGEditField* editor_ = nullptr;
  bool selecting_ = false;
  AnsiString opening_text_;
  // The port of the drawing under way, for the default cell contents.
  gfx::Port* drawing_port_ = nullptr;
};

template <typename Keep>
void TDGMultiSelector::UnselectAllBut(Keep keep) {
  if (CountSelectedCells() == 0) return;
  TableIndexT rows = table_->TableRows(), cols = table_->TableCols();
  bool changed = false;
  for (TableIndexT r = 1; r <= rows && CountSelectedCells() > 0; ++r) {
    for (TableIndexT c = 1; c <= cols; ++c) {
      if (CellIsSelected({r, c}) && !keep(STableCell{r, c})) changed |= SetBit({r, c}, false);
    }
  }
  if (changed) Changed();
}

}  // namespace zelk
