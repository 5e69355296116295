// The time-stamp printer shared by function listings and the workspace
// commands.
#include "interpreter/engine/time_stamp.h"

#include <string>

#include "interpreter/engine/charset.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_output.h"

namespace zelk {

namespace {

constexpr int64_t kTimeWord = hdr::kSaveTime;  // 312: milliseconds since midnight
constexpr int64_t kDateWord = hdr::kSaveDate;  // 316: month × 10000 + day × 100 + yy
constexpr int64_t kClockFormat = hdr::kTimeFormat;      // 474
constexpr int64_t kDateFormat = hdr::kTimeFormat + 1;   // 475
constexpr uint8_t kDateFirst = 0x80;
constexpr uint8_t kColonSeparator = 0x01;
constexpr uint8_t kTwelveHour = 0x02;

// Digits, letters and punctuation of a stamp, in internal characters.
void Write(Workspace& ws, const std::string& ascii) {
  for (char c : ascii) {
    uint8_t code = uint8_t(c);
    if (c >= 'A' && c <= 'Z') code = uint8_t(ch::kCapitalA + (c - 'A'));
    else if (c == ':') code = ch::kColon;
    else if (c == '.') code = ch::kFullStop;
    else if (c == '/') code = ch::kSlash;
    else if (c == '-') code = ch::kMinus;
    OutputChar(ws, code);
  }
}

std::string TwoDigits(uint32_t n) { return (n <= 9 ? "0" : "") + std::to_string(n); }

void WriteTime(Workspace& ws) {
  const uint8_t format = ws.u8(kClockFormat) & 0x7F;
  const uint32_t seconds = ws.u32(kTimeWord) / 1000;
  uint32_t hours = seconds / 3600;
  const char* meridiem = nullptr;
  if (format & kTwelveHour) {
    meridiem = hours > 11 ? " PM" : " AM";
    if (hours > 12) hours -= 12;
  }
  const std::string separator = (format & kColonSeparator) ? ":" : ".";
  Write(ws, std::to_string(hours) + separator + TwoDigits(seconds / 60 % 60) + separator +
                TwoDigits(seconds % 60) + (meridiem ? meridiem : ""));
}

void WriteDate(Workspace& ws) {
  const uint32_t date = ws.u32(kDateWord);
  const uint32_t month = date / 10000;
  const uint32_t day = date / 100 - 100 * month;
  const uint32_t yy = date % 100;
  const std::string year = std::to_string(FullYearOfTwoDigits(yy));
  switch (ws.u8(kDateFormat)) {
    case 0:
      Write(ws, std::to_string(month) + "/" + TwoDigits(day) + "/" + TwoDigits(yy));
      break;
    case 1:
      Write(ws, std::to_string(month) + "/" + TwoDigits(day) + "/" + year);
      break;
    case 2:
      Write(ws, std::to_string(day) + "/" + TwoDigits(month) + "/" + TwoDigits(yy));
      break;
    case 4:
      Write(ws, year + "-" + TwoDigits(month) + "-" + TwoDigits(day));
      break;
    default:
      Write(ws, std::to_string(day) + "/" + TwoDigits(month) + "/" + year);
      break;
  }
}

}  // namespace

int32_t FullYearOfTwoDigits(uint32_t twoDigits) {
  return int32_t(twoDigits < 91 ? 2000 + twoDigits : 1900 + twoDigits);
}

void PrintTimeStamp(Workspace& ws) {
  if (ws.u8(kClockFormat) & kDateFirst) {
    WriteDate(ws);
    OutputChar(ws, ch::kBlank);
    WriteTime(ws);
  } else {
    WriteTime(ws);
    OutputChar(ws, ch::kBlank);
    WriteDate(ws);
  }
}

}  // namespace zelk
