// Sorting the rows of a name matrix in place (⎕NL, the name listings and
// the front end's name lists): fixed-width records in ascending order of
// their bytes taken as unsigned values.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Records wider than this are left as they are.
constexpr uint32_t kWidestSortedRecord = 100;

// Sorts `count` records of `width` bytes from `first` in place.  Fewer than
// two records, or records wider than kWidestSortedRecord, stay unchanged.
void SortFixedRecords(uint8_t* first, uint32_t count, uint32_t width);
// The same for records in the workspace, from offset `first`.
void SortFixedRecords(Workspace& ws, uint32_t count, uint32_t width, int64_t first);

}  // namespace zelk
