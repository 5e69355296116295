// Writing a time stamp: the two clock words (milliseconds since midnight;
// month × 10000 + day × 100 + two-digit year) as the session's time and date
// format settings ask.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The year a two-digit year stands for: 0 to 90 are 2000 to 2090, 91 to 99
// are 1991 to 1999.
int32_t FullYearOfTwoDigits(uint32_t twoDigits);

// Writes the time and the date held in header words 312 (time) and 316
// (date), separated by a blank, the date first when bit 7 of header byte 474
// is set.  Byte 474's low bits choose the clock (0 24-hour with ".", 1 with
// ":", 2 12-hour with ".", 3 with ":"), byte 475 the date (0 m/d/yy,
// 1 m/d/yyyy, 2 d/m/yy, 3 d/m/yyyy, 4 yyyy-mm-dd, others d/m/yyyy).
void PrintTimeStamp(Workspace& ws);

}  // namespace zelk
