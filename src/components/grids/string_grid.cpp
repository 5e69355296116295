// String grids: cell texts and object words by column and row, and the
// Grid object's grid that draws each cell by its value record.
#include "components/grids/string_grid.h"

#include <string>
#include <vector>

namespace zelk {

// ----- TStringGrid

const AnsiString* TStringGrid::GetCellTextAt(int32_t row, int32_t col) const {
  return &CellText(TableCell(row, col));
}

const AnsiString& TStringGrid::SetCellText(int32_t row, int32_t col, const AnsiString& text) {
  STableCell cell = TableCell(row, col);
  GridCellRecord* record = CellRecord(cell);
  if (!record) return text;
  record->text = std::make_unique<AnsiString>(text);
  RefreshCell(cell);
  if (IsEditing() && cell == EditCell()) Editor()->SetText(text);
  return *record->text;
}

CellObject TStringGrid::GetCellObjectAt(int32_t row, int32_t col) const {
  const GridCellRecord* record = CellRecord(TableCell(row, col));
  return record ? record->object : 0;
}

CellObject TStringGrid::SetCellObjectAt(int32_t row, int32_t col, CellObject value) {
  if (GridCellRecord* record = CellRecord(TableCell(row, col))) record->object = value;
  return value;
}

// ----- MStringGrid

MStringGrid::~MStringGrid() {
  for (TableIndexT r = 1; r <= TableRows(); ++r) {
    for (TableIndexT c = 1; c <= TableCols(); ++c) {
      GridCellRecord* record = CellRecord({r, c});
      CellObject object = record->object;
      record->object = 0;
      if (object) ReleaseCellObject(object);
    }
  }
}

void MStringGrid::ReleaseCellObject(CellObject object) { delete reinterpret_cast<GridCellValue*>(object); }

GridCellValue* MStringGrid::CellValue(int32_t col, int32_t row) const {
  return reinterpret_cast<GridCellValue*>(GetCellObjectAt(row, col));
}

GridCellValue* MStringGrid::MakeCellValue(int32_t col, int32_t row) {
  if (!CellRecord(TableCell(row, col))) return nullptr;
  if (GridCellValue* existing = CellValue(col, row)) return existing;
  auto* made = new GridCellValue;
  TStringGrid::SetCellObjectAt(row, col, reinterpret_cast<CellObject>(made));
  return made;
}

CellObject MStringGrid::SetCellObjectAt(int32_t row, int32_t col, CellObject value) {
  GridCellRecord* record = CellRecord(TableCell(row, col));
  if (!record) return value;
  CellObject old = record->object;
  record->object = value;
  if (old && old != value) ReleaseCellObject(old);
  return value;
}

int32_t MStringGrid::DefaultAlignment(int32_t col, int32_t row, int32_t kind) const {
  bool body = col >= GetHeadCols() && row >= GetHeadRows();
  if (!body) return grid_align::kCentre | grid_align::kMiddle;
  return (kind == 1 ? grid_align::kRight : grid_align::kLeft) | grid_align::kTop;
}

void MStringGrid::DrawCellContents(int32_t col, int32_t row, const os::Rect& f, bool selected) {
  const GridCellValue* v = CellValue(col, row);
  int32_t kind = v ? v->kind : 0;
  int32_t alignment = v ? v->alignment : 0;
  int32_t text_color = v ? v->text_color : -1;
  int32_t background = v ? v->background : -1;
  int32_t style = v ? v->style : -1;
  if (alignment == 0) alignment = DefaultAlignment(col, row, kind);
  TCanvas& canvas = ControlCanvas();
  TFont* font = canvas.GetFont();
  int32_t saved_color = font->GetColor();
  int32_t saved_style = font->GetStyle();
  if (text_color != -1) font->SetColor(text_color);
  if (style != -1) font->SetStyle((saved_style & ~0xF) | (style & 0xF));
  if (!selected && background != -1) {
    int32_t saved_brush = canvas.Brush()->Color();
    canvas.Brush()->SetColor(background);
    canvas.FillRect(f.top, f.left, f.bottom, f.right);
    canvas.Brush()->SetColor(saved_brush);
  }
  std::string text = GetCellTextAt(row, col)->ToStdString();
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    size_t cr = text.find('\r', start);
    lines.push_back(text.substr(start, cr == std::string::npos ? std::string::npos : cr - start));
    if (cr == std::string::npos) break;
    start = cr + 1;
  }
  int32_t saved_brush_style = canvas.Brush()->GetStyle();
  canvas.Brush()->SetStyle(1);
  int32_t width = f.Width(), height = f.Height();
  auto x_of = [&](int32_t w) {
    switch (alignment & grid_align::kHorizontalMask) {
      case grid_align::kRight: return width - w - 4;
      case grid_align::kCentre: return (width - w) / 2;
      default: return 2;
    }
  };
  int32_t vertical = alignment & grid_align::kVerticalMask;
  if (lines.size() == 1) {
    gfx::Point extent = canvas.TextExtent(text);
    int32_t y = vertical == grid_align::kBottom ? height - extent.v - 4
                : vertical == grid_align::kMiddle ? (height - extent.v) / 2
                                                  : 2;
    canvas.TextRect(f.top, f.left, f.bottom, f.right, f.left + x_of(extent.h), f.top + y, text);
  } else {
    int32_t y = 2;
    if (vertical & (grid_align::kBottom | grid_align::kMiddle)) {
      int32_t total = 0;
      for (const std::string& line : lines) total += canvas.TextExtent(line).v;
      y = (vertical & grid_align::kMiddle) ? (height - total) / 2 : height - total - 4;
    }
    for (const std::string& line : lines) {
      gfx::Point extent = canvas.TextExtent(line);
      canvas.TextRect(f.top, f.left, f.bottom, f.right, f.left + x_of(extent.h), f.top + y, line);
      y += extent.v;
    }
  }
  canvas.Brush()->SetStyle(saved_brush_style);
  if (text_color != -1) font->SetColor(saved_color);
  if (style != -1) font->SetStyle(saved_style);
}

}  // namespace zelk
