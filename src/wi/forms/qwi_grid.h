// The Grid object: a string grid of header and data cells whose texts,
// numbers, formats, colours, styles and alignments APL reads and writes
// per cell, with members for the table's layout, selection and structure
// and events for editing, selecting, scrolling, moving and sizing.
//
// APL numbers data rows and columns from 1 and header rows and columns
// back from the data: -1 is the header next to the data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/base/ansi_string.h"
#include "wi/forms/qwi_visible.h"

namespace zelk {

class MStringGrid;
struct GridCellValue;

class QwiGrid : public QwiVisctrl {
 public:
  QwiGrid(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;

  MStringGrid* Grid() const;

  // The grid's callbacks (component column and row, 0-based).
  void CanSelectCell(TObject* sender, int32_t column, int32_t row, bool& allow);
  void GetEditText(TObject* sender, int32_t column, int32_t row, AnsiString& text);
  void CellEdited(TObject* sender, int32_t column, int32_t row, AnsiString text);
  void ColMoved(TObject* sender, int32_t from, int32_t to);
  void RowMoved(TObject* sender, int32_t from, int32_t to);
  void ColSized(TObject* sender, int32_t column);
  void RowSized(TObject* sender, int32_t row);
  void TopLeftChanged(TObject* sender);

  // An APL row or column number as a component index, or -1 (INDEX ERROR).
  int32_t ComponentRow(int32_t row) const;
  int32_t ComponentCol(int32_t column) const;
  // A component index in APL numbering.
  int32_t AplRow(int32_t row) const;
  int32_t AplCol(int32_t column) const;

  double conversionErrorValue = -1.7E308;

 private:
  int CellMember(int member, QwiArg argument);
  int SetSizes(bool columns, QwiArg argument);
  int DeleteLines(bool columns, QwiArg argument);
  int InsertLines(bool columns, QwiArg argument);
  int PointToCell(QwiArg argument);
  int GetStyle() const;
  void SetStyle(int32_t style);

  bool verticalAutoDisable_ = true;
  bool horizontalAutoDisable_ = true;
};

// A number cell's text: the value by the pattern, "%.15g" for none.
AnsiString QwiGridFormat(const char* pattern, double value);

QwiObj* QwiMakeGrid(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
