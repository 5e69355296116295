// Table views: a view whose image is a table of cells laid out by a table
// geometry, with a selector that keeps which cells are selected.  Lists,
// trees and grids are table views.  A table view's local coordinates are
// its image coordinates, so a cell's image bounds are also its local
// rectangle.
//
// The view draws the cells that meet its frame (DrawCell, one call per
// cell), after DrawBackground; a cell draws its own selected look, since
// the table keeps no highlight of its own.  A click finds the cell under
// the mouse and hands it to ClickSelect (the selector's rules) and then to
// ClickCell.  The selector tells the view of every change of the selection
// (SelectionChanged) and refreshes the cells that changed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/framework/pane.h"
#include "platform/framework/table_geometry.h"
#include "platform/gfx/geometry.h"

namespace zelk {

class LTableView;

class LTableSelector {
 public:
  explicit LTableSelector(LTableView* table) : table_(table) {}
  virtual ~LTableSelector() = default;
  LTableSelector(const LTableSelector&) = delete;
  LTableSelector& operator=(const LTableSelector&) = delete;

  virtual bool CellIsSelected(STableCell cell) const = 0;
  // The first selected cell in row-major order, or (0, 0).
  virtual STableCell GetFirstSelectedCell() const = 0;
  virtual uint32_t CountSelectedCells() const = 0;
  virtual void SelectCell(STableCell cell) = 0;
  virtual void SelectAllCells() = 0;
  virtual void UnselectCell(STableCell cell) = 0;
  virtual void UnselectAllCells() = 0;
  // The selection part of a click on a cell, by the selector's rules.
  virtual void ClickSelect(STableCell cell, const SMouseDownEvent& event) = 0;
  // A click that may go on over other cells while the button is held;
  // true when the mouse never reached another cell.  By default a click.
  virtual bool DragSelect(STableCell cell, const SMouseDownEvent& event);

  // The selection follows its cells when rows or columns come and go.
  virtual void InsertRows(uint32_t count, TableIndexT after) = 0;
  virtual void InsertCols(uint32_t count, TableIndexT after) = 0;
  virtual void RemoveRows(uint32_t count, TableIndexT from) = 0;
  virtual void RemoveCols(uint32_t count, TableIndexT from) = 0;

 protected:
  // Refreshes the cell and tells the table the selection changed.
  void CellChanged(STableCell cell);
  void Changed();
  LTableView* table_;
};

// At most one selected cell.
class LTableSingleSelector : public LTableSelector {
 public:
  explicit LTableSingleSelector(LTableView* table) : LTableSelector(table) {}
  bool CellIsSelected(STableCell cell) const override { return selected_.row && cell == selected_; }
  STableCell GetFirstSelectedCell() const override { return selected_; }
  uint32_t CountSelectedCells() const override { return selected_.row ? 1 : 0; }
  void SelectCell(STableCell cell) override;
  void SelectAllCells() override {}
  void UnselectCell(STableCell cell) override;
  void UnselectAllCells() override;
  void ClickSelect(STableCell cell, const SMouseDownEvent& event) override { SelectCell(cell); }
  void InsertRows(uint32_t count, TableIndexT after) override;
  void InsertCols(uint32_t count, TableIndexT after) override;
  void RemoveRows(uint32_t count, TableIndexT from) override;
  void RemoveCols(uint32_t count, TableIndexT from) override;

 private:
  STableCell selected_;
};

// Any set of cells, with an anchor: the cell at which the last selection
// step ended, which Shift-clicks and drags extend from.
class LTableMultiSelector : public LTableSelector {
 public:
  explicit LTableMultiSelector(LTableView* table);
  bool CellIsSelected(STableCell cell) const override;
  STableCell GetFirstSelectedCell() const override;
  // The last selected cell in row-major order, or (0, 0).
  STableCell GetLastSelectedCell() const;
  uint32_t CountSelectedCells() const override { return count_; }
  // Adds the cell (when valid and not selected) and makes it the anchor.
  void SelectCell(STableCell cell) override;
  void SelectAllCells() override;
  void UnselectCell(STableCell cell) override;
  void UnselectAllCells() override;
  // Unselects everything and resets the anchor; reports the change only
  // when asked (and when something was selected).
  void ClearSelection(bool report);
  // Replaces the selection by the block of cells between two corners.
  virtual void SelectCellBlock(STableCell a, STableCell b);
  // Command toggles the cell (a cell unselected so resets the anchor);
  // the left Shift key with an anchor selects the block from the anchor,
  // which stays; otherwise a cell not yet selected becomes the only one.
  void ClickSelect(STableCell cell, const SMouseDownEvent& event) override;
  // The click, then (without Command) the block from the anchor to
  // whichever cell the mouse enters while the button is held, scrolling
  // the view towards the mouse when it leaves the frame.
  bool DragSelect(STableCell cell, const SMouseDownEvent& event) override;
  STableCell GetAnchor() const { return anchor_; }
  void SetAnchor(STableCell cell) { anchor_ = cell; }

  void InsertRows(uint32_t count, TableIndexT after) override;
  void InsertCols(uint32_t count, TableIndexT after) override;
  void RemoveRows(uint32_t count, TableIndexT from) override;
  void RemoveCols(uint32_t count, TableIndexT from) override;

 protected:
  // Sets or clears one cell's bit without telling anybody; answers whether
  // it changed.
  bool SetBit(STableCell cell, bool on);
  bool Valid(STableCell cell) const;

 private:
  size_t Index(STableCell cell) const { return size_t(cell.row - 1) * cols_ + (cell.col - 1); }
  TableIndexT rows_ = 0;
  TableIndexT cols_ = 0;
  std::vector<uint8_t> bits_;  // row-major, one byte per cell
  uint32_t count_ = 0;
  STableCell anchor_;
};

class LTableView : public LView {
 public:
  LTableView();
  // The pane's and the view's data; a table view of its own has none.
  explicit LTableView(LStream& stream);
  ~LTableView() override;

  // The table owns its geometry and its selector.  A new geometry takes
  // the table's rows and columns as they are.
  void SetTableGeometry(std::unique_ptr<LTableGeometry> geometry);
  LTableGeometry* GetTableGeometry() const { return geometry_.get(); }
  void SetTableSelector(std::unique_ptr<LTableSelector> selector);
  LTableSelector* GetTableSelector() const { return selector_.get(); }

  // The numbers of rows and columns of the table.
  TableIndexT TableRows() const { return geometry_ ? geometry_->GetRowCount() : 0; }
  TableIndexT TableCols() const { return geometry_ ? geometry_->GetColCount() : 0; }
  void GetTableSize(TableIndexT& rows, TableIndexT& cols) const {
    rows = TableRows();
    cols = TableCols();
  }
  bool IsValidCell(STableCell cell) const {
    return cell.row >= 1 && cell.col >= 1 && cell.row <= TableRows() && cell.col <= TableCols();
  }

  // Rows (columns) inserted after the given one (0: at the front), removed
  // from the given one on.
  virtual void InsertRows(uint32_t count, TableIndexT after, bool refresh);
  virtual void InsertCols(uint32_t count, TableIndexT after, bool refresh);
  virtual void RemoveRows(uint32_t count, TableIndexT from, bool refresh);
  virtual void RemoveCols(uint32_t count, TableIndexT from, bool refresh);
  void SetRowHeight(uint16_t height, TableIndexT from, TableIndexT to);
  void SetColWidth(uint16_t width, TableIndexT from, TableIndexT to);
  uint16_t GetRowHeight(TableIndexT row) const { return geometry_ ? geometry_->GetRowHeight(row) : 0; }
  uint16_t GetColWidth(TableIndexT col) const { return geometry_ ? geometry_->GetColWidth(col) : 0; }

  // Geometry in image (= local) coordinates.  GetLocalCellRect answers
  // whether the cell meets the frame.
  os::Rect GetImageCellBounds(STableCell cell) const;
  bool GetLocalCellRect(STableCell cell, os::Rect& local) const;
  // The cell at an image point; false when the point lies beyond the table.
  bool GetCellHitBy(os::Point image, STableCell& cell) const;
  bool ImageRectIntersectsFrame(const os::Rect& image) const;
  // The view's image size from the geometry (not while adjustment is
  // deferred).
  virtual void AdjustImageSize(bool refresh);
  void SetDeferAdjustment(bool defer);

  // Scrolls as little as shows the whole cell (its top-left when it is
  // larger than the frame).
  virtual void ScrollCellIntoFrame(STableCell cell);
  // During a drag: scrolls one scroll unit towards a local point outside
  // the frame; answers whether it scrolled.
  virtual bool AutoScrollImage(os::Point local);

  // The selection.
  bool CellIsSelected(STableCell cell) const { return selector_ && selector_->CellIsSelected(cell); }
  STableCell GetFirstSelectedCell() const { return selector_ ? selector_->GetFirstSelectedCell() : STableCell{}; }
  virtual void SelectCell(STableCell cell);
  virtual void SelectAllCells();
  void UnselectCell(STableCell cell);
  void UnselectAllCells();
  // The selector's notice of a change.
  virtual void SelectionChanged() {}
  // Whether a click with the button held goes on over other cells.
  void SetUseDragSelect(bool on) { use_drag_select_ = on; }
  bool GetUseDragSelect() const { return use_drag_select_; }

  // Redraws at the next update.
  void RefreshCell(STableCell cell);
  void RefreshCellRange(STableCell top_left, STableCell bottom_right);
  // A local rectangle in port coordinates.
  os::Rect LocalToPortRect(const os::Rect& local) const;

  void DrawSelf(gfx::Port& port) override;
  void ClickSelf(const SMouseDownEvent& event) override;

 protected:
  virtual void DrawBackground(gfx::Port& port) {}
  // Draws one cell whose rectangle (local) meets the frame.
  virtual void DrawCell(gfx::Port& port, STableCell cell, const os::Rect& local) {}
  // The selection part of a click; false ends the click there.
  virtual bool ClickSelect(STableCell cell, const SMouseDownEvent& event);
  virtual void ClickCell(STableCell cell, const SMouseDownEvent& event) {}
  // The part of the frame the cells are drawn in (the frame less what
  // covers it), in local coordinates.
  virtual os::Rect CellArea() const { return CalcLocalFrameRect(); }

  std::unique_ptr<LTableGeometry> geometry_;
  std::unique_ptr<LTableSelector> selector_;
  bool defer_adjustment_ = false;
  bool use_drag_select_ = false;
};

// The highlight colour of selected cells.
inline constexpr gfx::RGBColor kHiliteColor{0xB3B3, 0xD7D7, 0xFFFF};

// The selected look of a cell.  In an active window the cell's background
// is the highlight colour (what an inversion in hilite mode shows): painted
// before the cell's contents, so text lies on it.  In an inactive one the
// cell keeps its background and gets a frame of the highlight colour,
// drawn after its contents.
void PaintHiliteBackground(gfx::Port& port, const gfx::Rect& r);
void FrameHilite(gfx::Port& port, const gfx::Rect& r);

}  // namespace zelk
