// TStringGrid: the draw grid with indexed access to each cell's text and
// object word, column first: Cells[column][row], Objects[column][row]
// (0-based, head rows and columns included).  Writing a text redraws the
// cell and, when that cell is being edited, the editor.
//
// MStringGrid: the string grid of the windowing layer's Grid object.  A
// cell's object word may point to a cell value record (GridCellValue) that
// gives the cell's kind, alignment, colours and font style, and the grid
// draws the cell text accordingly, on several lines where the text holds
// returns.  The grid owns those records: it frees a record when its cell
// goes (rows or columns removed), when another record replaces it, and
// when the grid is destroyed; nobody else frees one.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "components/grids/draw_grid.h"

namespace zelk {

class TStringGrid : public TDrawGrid {
 public:
  explicit TStringGrid(TComponent* owner) : TDrawGrid(owner) {}

  // The text of a cell (0-based row and column): the grid's empty text
  // outside the table.
  const AnsiString* GetCellTextAt(int32_t row, int32_t col) const;
  // Writes a cell's text, redraws the cell and, when it is the cell being
  // edited, puts the text into the editor; nothing outside the table.
  const AnsiString& SetCellText(int32_t row, int32_t col, const AnsiString& text);
  CellObject GetCellObjectAt(int32_t row, int32_t col) const;
  // Replaces the object word; the text stays and nothing is redrawn.
  virtual CellObject SetCellObjectAt(int32_t row, int32_t col, CellObject value);

  // Cells[column][row] and Objects[column][row]: small handles naming the
  // grid and both indices, made afresh for each use.
  class CellRef {
   public:
    CellRef(TStringGrid* grid, int32_t col, int32_t row) : grid_(grid), col_(col), row_(row) {}
    const AnsiString& Get() const { return *grid_->GetCellTextAt(row_, col_); }
    const AnsiString& Set(const AnsiString& text) const { return grid_->SetCellText(row_, col_, text); }

   private:
    TStringGrid* grid_;
    int32_t col_, row_;
  };
  class ObjectRef {
   public:
    ObjectRef(TStringGrid* grid, int32_t col, int32_t row) : grid_(grid), col_(col), row_(row) {}
    CellObject Get() const { return grid_->GetCellObjectAt(row_, col_); }
    CellObject Set(CellObject value) const { return grid_->SetCellObjectAt(row_, col_, value); }

   private:
    TStringGrid* grid_;
    int32_t col_, row_;
  };
  template <typename Ref>
  class Column {
   public:
    Column(TStringGrid* grid, int32_t col) : grid_(grid), col_(col) {}
    Ref operator[](int32_t row) const { return Ref(grid_, col_, row); }

   private:
    TStringGrid* grid_;
    int32_t col_;
  };
  template <typename Ref>
  class Indexed {
   public:
    explicit Indexed(TStringGrid* grid) : grid_(grid) {}
    Column<Ref> operator[](int32_t col) const { return Column<Ref>(grid_, col); }

   private:
    TStringGrid* grid_;
  };
  Indexed<CellRef> Cells{this};
  Indexed<ObjectRef> Objects{this};

 protected:
  STableCell TableCell(int32_t row, int32_t col) const {
    return row < 0 || col < 0 ? STableCell{} : STableCell{TableIndexT(row) + 1, TableIndexT(col) + 1};
  }
};

// What a cell of the Grid object may say about itself.
struct GridCellValue {
  int32_t kind = 0;        // 1 a number (right-aligned by default); anything else text
  int32_t alignment = 0;   // 0 the default; else grid_align bits
  void* block = nullptr;   // a block of the Grid object's, malloc'ed; the record frees it
  int32_t text_color = -1;  // a colour value, -1 the canvas font's
  int32_t background = -1;  // a colour value, -1 none
  int32_t style = -1;       // face bits 1 bold, 2 italic, 4 underline, 8 outline; -1 the font's
  double value = 0;
  uint8_t flags[2] = {0, 0};

  GridCellValue() = default;
  ~GridCellValue() { std::free(block); }
  GridCellValue(const GridCellValue&) = delete;
  GridCellValue& operator=(const GridCellValue&) = delete;
};

namespace grid_align {
inline constexpr int32_t kLeft = 1, kRight = 2, kCentre = 4;           // horizontal, mask 7
inline constexpr int32_t kTop = 8, kBottom = 0x10, kMiddle = 0x20;     // vertical, mask 0x38
inline constexpr int32_t kHorizontalMask = 7, kVerticalMask = 0x38;
}  // namespace grid_align

class MStringGrid : public TStringGrid {
 public:
  explicit MStringGrid(TComponent* owner) : TStringGrid(owner) {}
  ~MStringGrid() override;

  // The record of a cell, or null when it has none.
  GridCellValue* CellValue(int32_t col, int32_t row) const;
  // The record of a cell, made on first use (null outside the table).
  GridCellValue* MakeCellValue(int32_t col, int32_t row);
  // A record given to a cell becomes the grid's; the one it replaces goes.
  CellObject SetCellObjectAt(int32_t row, int32_t col, CellObject value) override;
  void ReleaseCellObject(CellObject object) override;
  // Draws the text by the record's alignment, colours and style.
  void DrawCellContents(int32_t col, int32_t row, const os::Rect& frame_relative, bool selected) override;

  // The alignment a cell without one gets: right and top for a number in
  // the body, left and top for other body cells, centred in a head cell.
  int32_t DefaultAlignment(int32_t col, int32_t row, int32_t kind) const;

  // The TabKey option is kept (the Grid object reports it in its style) but
  // not acted on: Tab leaves the grid for the next control of the form, so
  // that the controls after it can be reached from the keyboard.
  bool TabMovesBetweenCells() const override { return false; }
};

}  // namespace zelk
