// Row and column arithmetic of tables.
#include "platform/framework/table_geometry.h"

#include <algorithm>

namespace zelk {

os::Rect LTableGeometry::GetImageCellBounds(STableCell cell) const {
  if (cell.row == 0 || cell.col == 0 || cell.row > rows_ || cell.col > cols_) return {};
  auto top = static_cast<int32_t>(RowTop(cell.row));
  auto left = static_cast<int32_t>(ColLeft(cell.col));
  return {top, left, top + GetRowHeight(cell.row), left + GetColWidth(cell.col)};
}

bool LTableGeometry::GetCellHitBy(os::Point image_point, STableCell& cell) const {
  cell.row = RowAt(image_point.v);
  cell.col = ColAt(image_point.h);
  return cell.row != 0 && cell.col != 0;
}

void LTableGeometry::GetTableDimensions(uint32_t& width, uint32_t& height) const {
  width = ColLeft(cols_ + 1);
  height = RowTop(rows_ + 1);
}

void LTableGeometry::InsertRows(uint32_t count, TableIndexT) { rows_ += count; }
void LTableGeometry::InsertCols(uint32_t count, TableIndexT) { cols_ += count; }

void LTableGeometry::RemoveRows(uint32_t count, TableIndexT from) {
  if (from == 0 || from > rows_) return;
  rows_ -= std::min(count, rows_ - from + 1);
}

void LTableGeometry::RemoveCols(uint32_t count, TableIndexT from) {
  if (from == 0 || from > cols_) return;
  cols_ -= std::min(count, cols_ - from + 1);
}

uint32_t LTableMonoGeometry::RowTop(TableIndexT row) const {
  return row == 0 ? 0 : (row - 1) * static_cast<uint32_t>(row_height_);
}

uint32_t LTableMonoGeometry::ColLeft(TableIndexT col) const {
  return col == 0 ? 0 : (col - 1) * static_cast<uint32_t>(col_width_);
}

TableIndexT LTableMonoGeometry::RowAt(int32_t v) const {
  if (v < 0 || row_height_ == 0) return 0;
  TableIndexT row = static_cast<TableIndexT>(v) / row_height_ + 1;
  return row <= rows_ ? row : 0;
}

TableIndexT LTableMonoGeometry::ColAt(int32_t h) const {
  if (h < 0 || col_width_ == 0) return 0;
  TableIndexT col = static_cast<TableIndexT>(h) / col_width_ + 1;
  return col <= cols_ ? col : 0;
}

void LTableMultiGeometry::Rebuild(const std::vector<uint16_t>& sizes, std::vector<uint32_t>& starts) {
  starts.assign(sizes.size() + 1, 0);
  for (size_t i = 0; i < sizes.size(); ++i) starts[i + 1] = starts[i] + sizes[i];
}

TableIndexT LTableMultiGeometry::Find(const std::vector<uint32_t>& starts, int32_t at) {
  if (at < 0 || starts.size() < 2 || static_cast<uint32_t>(at) >= starts.back()) return 0;
  // The last start at or before the point; rows of height 0 are skipped.
  auto it = std::upper_bound(starts.begin(), starts.end(), static_cast<uint32_t>(at));
  return static_cast<TableIndexT>(it - starts.begin());
}

uint16_t LTableMultiGeometry::GetRowHeight(TableIndexT row) const {
  return row == 0 || row > heights_.size() ? 0 : heights_[row - 1];
}

uint16_t LTableMultiGeometry::GetColWidth(TableIndexT col) const {
  return col == 0 || col > widths_.size() ? 0 : widths_[col - 1];
}

void LTableMultiGeometry::SetRowHeight(uint16_t height, TableIndexT from, TableIndexT to) {
  for (TableIndexT r = std::max<TableIndexT>(from, 1); r <= to && r <= heights_.size(); ++r) heights_[r - 1] = height;
  Rebuild(heights_, row_starts_);
}

void LTableMultiGeometry::SetColWidth(uint16_t width, TableIndexT from, TableIndexT to) {
  for (TableIndexT c = std::max<TableIndexT>(from, 1); c <= to && c <= widths_.size(); ++c) widths_[c - 1] = width;
  Rebuild(widths_, col_starts_);
}

uint32_t LTableMultiGeometry::RowTop(TableIndexT row) const {
  if (row == 0) return 0;
  return row_starts_[std::min<size_t>(row - 1, row_starts_.size() - 1)];
}

uint32_t LTableMultiGeometry::ColLeft(TableIndexT col) const {
  if (col == 0) return 0;
  return col_starts_[std::min<size_t>(col - 1, col_starts_.size() - 1)];
}

TableIndexT LTableMultiGeometry::RowAt(int32_t v) const { return Find(row_starts_, v); }
TableIndexT LTableMultiGeometry::ColAt(int32_t h) const { return Find(col_starts_, h); }

void LTableMultiGeometry::InsertRows(uint32_t count, TableIndexT after) {
  after = std::min<TableIndexT>(after, rows_);
  heights_.insert(heights_.begin() + after, count, default_height_);
  LTableGeometry::InsertRows(count, after);
  Rebuild(heights_, row_starts_);
}

void LTableMultiGeometry::InsertCols(uint32_t count, TableIndexT after) {
  after = std::min<TableIndexT>(after, cols_);
  widths_.insert(widths_.begin() + after, count, default_width_);
  LTableGeometry::InsertCols(count, after);
  Rebuild(widths_, col_starts_);
}

void LTableMultiGeometry::RemoveRows(uint32_t count, TableIndexT from) {
  if (from == 0 || from > rows_) return;
  uint32_t n = std::min(count, rows_ - from + 1);
  heights_.erase(heights_.begin() + (from - 1), heights_.begin() + (from - 1 + n));
  LTableGeometry::RemoveRows(n, from);
  Rebuild(heights_, row_starts_);
}

void LTableMultiGeometry::RemoveCols(uint32_t count, TableIndexT from) {
  if (from == 0 || from > cols_) return;
  uint32_t n = std::min(count, cols_ - from + 1);
  widths_.erase(widths_.begin() + (from - 1), widths_.begin() + (from - 1 + n));
  LTableGeometry::RemoveCols(n, from);
  Rebuild(widths_, col_starts_);
}

}  // namespace zelk
