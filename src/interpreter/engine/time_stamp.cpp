// Time stamps as numbers and as text: the one printer of time stamps.
#include "interpreter/engine/time_stamp.h"

#include "base/charset.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"

namespace zelk {

namespace {

constexpr uint32_t kMillisecondsPerSecond = 1000;
constexpr uint32_t kCenturyPivot = 91;  // two-digit years from here on are 19xx
constexpr uint8_t kDateFirst = 0x80;    // in the high byte of the code
constexpr uint8_t kClockBits = 0x7F;
constexpr uint8_t kColonClock = 0x01;   // ":" between the fields, else "."
constexpr uint8_t kTwelveHourClock = 2;  // clocks from here on
constexpr uint8_t kDateMinus = ch::kMinus;  // shown "-"

enum DateStyle : uint8_t {
  kMonthDayShortYear = 0,
  kMonthDayYear = 1,
  kDayMonthShortYear = 2,
  kDayMonthYear = 3,
  kYearMonthDay = 4,
};

void AppendNumber(std::string& text, uint32_t n) {
  const std::string digits = std::to_string(n);
  for (char d : digits) text += char(ch::kDigitZero + (d - '0'));
}

void AppendTwoDigits(std::string& text, uint32_t n) {
  if (n <= 9) text += char(ch::kDigitZero);
  AppendNumber(text, n);
}

void AppendLetters(std::string& text, const char* capitals) {
  for (const char* c = capitals; *c; ++c) text += char(ch::kCapitalA + (*c - 'A'));
}

std::string TimeText(uint32_t milliseconds, uint8_t clock) {
  const uint32_t seconds = milliseconds / kMillisecondsPerSecond;
  uint32_t hours = seconds / 3600;
  const bool twelveHour = clock >= kTwelveHourClock;
  const bool afternoon = twelveHour && hours > 11;
  if (afternoon && hours > 12) hours -= 12;
  const char separator = char((clock & kColonClock) ? ch::kColon : ch::kFullStop);
  std::string text;
  AppendNumber(text, hours);
  text += separator;
  AppendTwoDigits(text, seconds / 60 % 60);
  text += separator;
  AppendTwoDigits(text, seconds % 60);
  if (twelveHour) {
    text += char(ch::kBlank);
    AppendLetters(text, afternoon ? "PM" : "AM");
  }
  return text;
}

std::string DateText(const ClockReading& reading, uint8_t style) {
  const uint32_t month = reading.month;
  const uint32_t day = reading.day;
  const uint32_t year = uint32_t(reading.year < 0 ? 0 : reading.year);
  std::string text;
  if (style == kYearMonthDay) {
    AppendNumber(text, year);
    text += char(kDateMinus);
    AppendTwoDigits(text, month);
    text += char(kDateMinus);
    AppendTwoDigits(text, day);
    return text;
  }
  const bool monthFirst = style == kMonthDayShortYear || style == kMonthDayYear;
  AppendNumber(text, monthFirst ? month : day);
  text += char(ch::kSlash);
  AppendTwoDigits(text, monthFirst ? day : month);
  text += char(ch::kSlash);
  if (style == kMonthDayShortYear || style == kDayMonthShortYear)
    AppendTwoDigits(text, year % 100);
  else
    AppendNumber(text, year);
  return text;
}

}  // namespace

int32_t FullYearOfTwoDigits(uint32_t twoDigits) {
  return int32_t(twoDigits < kCenturyPivot ? 2000 + twoDigits : 1900 + twoDigits);
}

void TimeStampWords(const ClockReading& reading, int32_t words[kTimeStampWords]) {
  const uint32_t t = reading.milliseconds;
  words[0] = reading.year;
  words[1] = reading.month;
  words[2] = reading.day;
  words[3] = int32_t(t / 3600000);
  words[4] = int32_t(t / 60000 % 60);
  words[5] = int32_t(t / 1000 % 60);
  words[6] = int32_t(t % 1000);
}

void FillTimeStamp(uint32_t milliseconds, uint32_t packedDate, int32_t words[kTimeStampWords]) {
  TimeStampWords(UnpackClock(milliseconds, packedDate), words);
}

std::string TimeStampText(const ClockReading& reading, uint16_t timeFormatCode) {
  const uint8_t clockByte = uint8_t(timeFormatCode >> 8);
  const std::string time = TimeText(reading.milliseconds, clockByte & kClockBits);
  const std::string date = DateText(reading, uint8_t(timeFormatCode));
  const char blank = char(ch::kBlank);
  return (clockByte & kDateFirst) ? date + blank + time : time + blank + date;
}

ClockReading StampWorkspaceTime(Workspace& ws) {
  const ClockReading now = ReadClock(ws);
  ws.setU32(hdr::kSaveTime, now.milliseconds);
  ws.setU32(hdr::kSaveDate, PackDate(now));
  return now;
}

void PrintTimeStamp(Workspace& ws, const ClockReading& reading) {
  const std::string text = TimeStampText(reading, TimeFormatCode(ws, hdr::kTimeFormat));
  OutputChars(ws, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
}

void PrintTimeStamp(Workspace& ws) {
  PrintTimeStamp(ws, UnpackClock(ws.u32(hdr::kSaveTime), ws.u32(hdr::kSaveDate)));
}

}  // namespace zelk
