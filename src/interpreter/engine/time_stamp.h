// Time stamps: a clock reading as the seven numbers of ⎕TS, and as the text
// that ⎕TIME returns and that function listings and the system commands
// print (TIME, SAVE, LOAD, DROP, COPY), laid out by the workspace's
// time-format code.
#pragma once

#include <cstdint>
#include <string>

#include "base/clock_reading.h"

namespace zelk {

class Workspace;

constexpr int kTimeStampWords = 7;

// The year a stored two-digit year stands for: 0 to 90 are 2000 to 2090, 91
// to 99 are 1991 to 1999.  Every stored date is read back through it.
int32_t FullYearOfTwoDigits(uint32_t twoDigits);

// Year, month, day, hour, minute, second, millisecond of a reading.
void TimeStampWords(const ClockReading& reading, int32_t words[kTimeStampWords]);

// The same from a stored time and packed date (month x 10000 + day x 100 +
// two-digit year; 0 to 90 are 2000 to 2090, 91 to 99 are 1991 to 1999).
void FillTimeStamp(uint32_t milliseconds, uint32_t packedDate, int32_t words[kTimeStampWords]);

// The time and date of a reading as text in internal characters, laid out
// by a time-format code (TimeFormatCode, session_glue.h): the clock in the
// low seven bits of the high byte (0 24-hour with ".", 1 24-hour with ":",
// 2 and 3 the same on the 12-hour clock with AM and PM), the date first when
// its top bit is set, the date style in the low byte (0 m/d/yy, 1 m/d/yyyy,
// 2 d/m/yy, 3 d/m/yyyy, 4 yyyy-mm-dd, any other d/m/yyyy).
std::string TimeStampText(const ClockReading& reading, uint16_t timeFormatCode);

// Reads the clock and makes the reading the workspace's time stamp (the save
// time and date of the header), as SAVE, TIME, DROP and ⎕TIME do.
ClockReading StampWorkspaceTime(Workspace& ws);

// Writes the time stamp held in the header (time and date at 312 and 316)
// to the session output, laid out by the workspace's time-format code.
void PrintTimeStamp(Workspace& ws);
// The same for a fresh reading (which keeps its full year).
void PrintTimeStamp(Workspace& ws, const ClockReading& reading);

}  // namespace zelk
