// The text of a display window.
#include "environment/inspection/display_text.h"

#include <algorithm>

#include "host/exchange/char_translation.h"

namespace zelk {

std::string DisplayMatrixText(const uint8_t* cells, uint32_t rows, uint32_t columns) {
  const uint32_t shownRows = std::min(rows, kDisplayedRows);
  const uint32_t shownColumns = std::min(columns, kDisplayedColumns);
  std::string text;
  text.reserve(size_t(shownRows) * (shownColumns + 5));
  for (uint32_t i = 0; i < shownRows; ++i) {
    // Rows are read at their full width, however many characters show.
    const uint8_t* row = cells + uint64_t(i) * columns;
    for (uint32_t j = 0; j < shownColumns; ++j) text += char(InternalToScreenChar(row[j]));
    if (columns > kDisplayedColumns) text += "...";
    if (i + 1 != rows) text += "\r\n";
  }
  if (rows > kDisplayedRows) text += "...etc\r\n...etc";
  return text;
}

}  // namespace zelk
