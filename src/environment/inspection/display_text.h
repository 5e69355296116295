// The text of a display window: the character matrix the task formats a
// value into, row by row in host characters, with at most 1000 rows and
// 1000 characters of each row shown and markers where more was left out.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

inline constexpr uint32_t kDisplayedRows = 1000;
inline constexpr uint32_t kDisplayedColumns = 1000;
// The longest variable name a display window keeps for its title.
inline constexpr size_t kDisplayNameChars = 51;

// The text of a matrix of `rows` × `columns` internal characters lying row
// after row at `cells` (rows × columns bytes): rows end with CR LF except
// the value's last; a row cut short ends with "..."; when rows were left
// out, "...etc\r\n...etc" follows the last row shown.
std::string DisplayMatrixText(const uint8_t* cells, uint32_t rows, uint32_t columns);

}  // namespace zelk
