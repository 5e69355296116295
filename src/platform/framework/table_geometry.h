// Table geometry: where the rows and columns of a list, tree or grid lie in
// its image.  Rows and columns are numbered from 1 (0 means none).  The mono
// geometry gives every row one height and every column one width; the multi
// geometry keeps a size per row and per column.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/os/geometry.h"

namespace zelk {

using TableIndexT = uint32_t;

struct STableCell {
  TableIndexT row = 0;
  TableIndexT col = 0;
  friend bool operator==(const STableCell&, const STableCell&) = default;
};

class LTableGeometry {
 public:
  virtual ~LTableGeometry() = default;

  TableIndexT GetRowCount() const { return rows_; }
  TableIndexT GetColCount() const { return cols_; }

  // The cell's rectangle in image coordinates; empty for a cell outside the
  // table.
  os::Rect GetImageCellBounds(STableCell cell) const;
  // The cell at an image point; false (and row and column 0 where outside)
  // when the point lies beyond the table.
  bool GetCellHitBy(os::Point image_point, STableCell& cell) const;
  // The size of the whole table.
  void GetTableDimensions(uint32_t& width, uint32_t& height) const;

  virtual uint16_t GetRowHeight(TableIndexT row) const = 0;
  virtual uint16_t GetColWidth(TableIndexT col) const = 0;
  virtual void SetRowHeight(uint16_t height, TableIndexT from, TableIndexT to) = 0;
  virtual void SetColWidth(uint16_t width, TableIndexT from, TableIndexT to) = 0;
  // The image coordinate of a row's top (col's left); row count + 1 gives the
  // table's height.
  virtual uint32_t RowTop(TableIndexT row) const = 0;
  virtual uint32_t ColLeft(TableIndexT col) const = 0;
  // The row (column) holding an image coordinate, or 0 beyond the table.
  virtual TableIndexT RowAt(int32_t v) const = 0;
  virtual TableIndexT ColAt(int32_t h) const = 0;

  // Inserts rows (columns) after the given one (0: at the front).
  virtual void InsertRows(uint32_t count, TableIndexT after);
  virtual void InsertCols(uint32_t count, TableIndexT after);
  // Removes rows (columns) from the given one on.
  virtual void RemoveRows(uint32_t count, TableIndexT from);
  virtual void RemoveCols(uint32_t count, TableIndexT from);

 protected:
  TableIndexT rows_ = 0;
  TableIndexT cols_ = 0;
};

class LTableMonoGeometry : public LTableGeometry {
 public:
  LTableMonoGeometry(uint16_t col_width, uint16_t row_height)
      : col_width_(col_width), row_height_(row_height) {}
  uint16_t GetRowHeight(TableIndexT) const override { return row_height_; }
  uint16_t GetColWidth(TableIndexT) const override { return col_width_; }
  void SetRowHeight(uint16_t height, TableIndexT, TableIndexT) override { row_height_ = height; }
  void SetColWidth(uint16_t width, TableIndexT, TableIndexT) override { col_width_ = width; }
  uint32_t RowTop(TableIndexT row) const override;
  uint32_t ColLeft(TableIndexT col) const override;
  TableIndexT RowAt(int32_t v) const override;
  TableIndexT ColAt(int32_t h) const override;

 private:
  uint16_t col_width_;
  uint16_t row_height_;
};

class LTableMultiGeometry : public LTableGeometry {
 public:
  LTableMultiGeometry(uint16_t default_col_width, uint16_t default_row_height)
      : default_width_(default_col_width), default_height_(default_row_height) {}
  uint16_t GetRowHeight(TableIndexT row) const override;
  uint16_t GetColWidth(TableIndexT col) const override;
  void SetRowHeight(uint16_t height, TableIndexT from, TableIndexT to) override;
  void SetColWidth(uint16_t width, TableIndexT from, TableIndexT to) override;
  uint32_t RowTop(TableIndexT row) const override;
  uint32_t ColLeft(TableIndexT col) const override;
  TableIndexT RowAt(int32_t v) const override;
  TableIndexT ColAt(int32_t h) const override;
  void InsertRows(uint32_t count, TableIndexT after) override;
  void InsertCols(uint32_t count, TableIndexT after) override;
  void RemoveRows(uint32_t count, TableIndexT from) override;
  void RemoveCols(uint32_t count, TableIndexT from) override;

 private:
  // Sizes and running starts: starts[i] is the top of row i + 1, and
  // starts[count] the end of the table, so a lookup is a binary search.
  static void Rebuild(const std::vector<uint16_t>& sizes, std::vector<uint32_t>& starts);
  static TableIndexT Find(const std::vector<uint32_t>& starts, int32_t at);

  uint16_t default_width_;
  uint16_t default_height_;
  std::vector<uint16_t> heights_;
  std::vector<uint16_t> widths_;
  std::vector<uint32_t> row_starts_{0};
  std::vector<uint32_t> col_starts_{0};
};

}  // namespace zelk
