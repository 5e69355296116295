// Whether a value can be shown as a chart: the test the chart request of
// ⎕CHART and the chart windows make on an exchange array.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// A simple numeric vector of at least 2 elements; a numeric matrix of one
// row and at least 3 columns, one column and at least 3 rows, or more
// than one of both; or a nested matrix pairing labels (character items of
// at most 99 characters) with values (numeric scalars or one-element
// vectors) in its two rows or its two columns.  Nothing outside the
// `available` bytes is read; a damaged array is not chartable.
bool IsChartableArray(const uint8_t* array, uint64_t available);
// Why a value cannot be shown as a chart, as a sentence for the user; empty
// when it can.
std::string ChartRefusal(const uint8_t* array, uint64_t available);

}  // namespace zelk
