// Time stamps: stored dates read back with the one century pivot, and the
// text of every clock and date layout.
#include "interpreter/engine/time_stamp.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "interpreter/engine/session_glue.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

using Words = std::array<int32_t, kTimeStampWords>;

Words Fill(uint32_t milliseconds, uint32_t packedDate) {
  Words words{};
  FillTimeStamp(milliseconds, packedDate, words.data());
  return words;
}

TEST(FillTimeStamp, ReadsStoredDatesWithOnePivot) {
  constexpr uint32_t kLastMillisecond = 24 * 3600000 - 1;
  struct Case {
    const char* name;
    uint32_t milliseconds;
    uint32_t packedDate;
    Words expected;
  } cases[] = {
      {"two-digit year 90 is 2090", 0, 10190, {2090, 1, 1, 0, 0, 0, 0}},
      {"91 is 1991", 0, 10191, {1991, 1, 1, 0, 0, 0, 0}},
      {"99 is 1999", 0, 123199, {1999, 12, 31, 0, 0, 0, 0}},
      {"0 is 2000", 0, 10100, {2000, 1, 1, 0, 0, 0, 0}},
      {"70 is 2070, not 1970", 0, 30770, {2070, 3, 7, 0, 0, 0, 0}},
      {"the last millisecond of a day", kLastMillisecond, 123124, {2024, 12, 31, 23, 59, 59, 999}},
      {"14:05:09.250 on 7 March 2003", 50709250, 30703, {2003, 3, 7, 14, 5, 9, 250}},
  };
  for (const Case& c : cases) EXPECT_EQ(Fill(c.milliseconds, c.packedDate), c.expected) << c.name;
}

TEST(FillTimeStamp, AStoredDateComesBackAsTheClockGaveIt) {
  // Within the years a two-digit field can hold: 1991 to 2090.
  for (int32_t year : {1991, 1999, 2000, 2026, 2090}) {
    ClockReading reading;
    reading.year = year;
    reading.month = 2;
    reading.day = 28;
    reading.milliseconds = 1234;
    const ClockReading back = UnpackClock(reading.milliseconds, PackDate(reading));
    EXPECT_EQ(back.year, year);
    EXPECT_EQ(back.month, 2);
    EXPECT_EQ(back.day, 28);
  }
  // A date the clock gives keeps its full year: the two-digit field is only
  // for the stored formats.
  ClockReading late;
  late.year = 2100;
  Words words{};
  TimeStampWords(late, words.data());
  EXPECT_EQ(words[0], 2100);
  EXPECT_EQ(PackDate(late) % 100, 0u);
}

std::string Text(uint8_t clock, uint8_t dateStyle, uint32_t milliseconds, int32_t year = 2003,
                 uint8_t month = 3, uint8_t day = 7) {
  ClockReading reading;
  reading.milliseconds = milliseconds;
  reading.year = year;
  reading.month = month;
  reading.day = day;
  return InternalToUtf8(TimeStampText(reading, uint16_t(clock << 8 | dateStyle)));
}

TEST(TimeStampText, EveryClockAndDateLayout) {
  constexpr uint32_t kAfternoon = ((14 * 60 + 5) * 60 + 9) * 1000;  // 14:05:09
  constexpr uint32_t kAfterMidnight = (5 * 60 + 9) * 1000;          // 00:05:09
  constexpr uint32_t kNoon = 12 * 3600 * 1000;
  constexpr uint8_t kDateFirst = 0x80;
  struct Case {
    uint8_t clock;
    uint8_t dateStyle;
    uint32_t milliseconds;
    const char* expected;
  } cases[] = {
      {0, 0, kAfternoon, "14.05.09 3/07/03"},
      {1, 1, kAfternoon, "14:05:09 3/07/2003"},
      {2, 2, kAfternoon, "2.05.09 PM 7/03/03"},
      {3, 4, kAfternoon, "2:05:09 PM 2003-03-07"},
      {3, 3, kAfterMidnight, "0:05:09 AM 7/03/2003"},
      {2, 3, kNoon, "12.00.00 PM 7/03/2003"},
      {kDateFirst | 0, 4, kAfternoon, "2003-03-07 14.05.09"},
      {kDateFirst | 1, 0, kAfternoon, "3/07/03 14:05:09"},
      {0, 9, kAfternoon, "14.05.09 7/03/2003"},  // an unknown date style
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(c.clock, c.dateStyle, c.milliseconds), c.expected)
        << int(c.clock) << " " << int(c.dateStyle);
  // Two-digit fields get their leading zero; the first field of a date does not.
  EXPECT_EQ(Text(0, 0, 0, 2009, 11, 5), "0.00.00 11/05/09");
  EXPECT_EQ(Text(0, 4, 0, 2009, 1, 5), "0.00.00 2009-01-05");
}

}  // namespace
}  // namespace zelk
