// The text fields of the preferences: bounded whole numbers, printing
// margins, the workspace size and the TCP/IP port.  Each parser answers the
// value or the message to show; none accepts a sign, a range or trailing
// text that its field forbids, and every number is read into 64 bits
// before it is checked, so no overflow lets a wrong value through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <algorithm>

namespace zelk {

// A value, or the message that refuses the text.
template <typename T>
struct FieldResult {
  bool ok = false;
  T value{};
  std::string message;
};

// A whole number from low to high inclusive (print width 40-390, session
// length 2000-10,000,000): decimal digits with optional blanks before them,
// nothing after them.  A disabled field is never refused: its number (0
// without digits, clamped to the range) is taken.
FieldResult<int32_t> ParseBoundedNumber(std::string_view text, int64_t low, int64_t high, bool enabled = true);

// Margins are kept in hundredths of a millimetre and shown in inches or
// millimetres with two decimals.
std::string FormatMargin(int32_t hundredthsOfMm, bool metric);
// A number 0 to one metre in the unit, blanks around it allowed.
FieldResult<int32_t> ParseMargin(std::string_view text, bool metric);

// The workspace size in KB: a number with an optional unit (K, M or G, then
// an optional B; no unit: bytes).  `localInterpreter` (interpreter choice
// 0) allows at most 2 GB; any size must fit the setting's 32-bit count.
FieldResult<int32_t> ParseWorkspaceSize(std::string_view text, bool localInterpreter);
std::string FormatWorkspaceSize(int32_t kilobytes);

// A TCP/IP port, 1 to 65535.
FieldResult<int32_t> ParsePort(std::string_view text);

// The messages.
std::string BoundedNumberMessage(int64_t low, int64_t high);
inline constexpr char kMarginMessage[] = "Please enter a valid margin, e.g. 1.25, 10 etc.";
inline constexpr char kPortMessage[] = "Invalid TCP/IP port - should be a whole number from 1 to 65535";
inline constexpr char kLocalSizeMessage[] =
    "Please enter a valid workspace size (max 2GB for 32-bit APL), e.g. 800KB, 3.5MB etc.";
inline constexpr char kServerSizeMessage[] =
    "Please enter a valid workspace size, e.g. 800KB, 3.5MB, 5GB etc.";
inline constexpr int32_t kSmallestWorkspaceKB = 100;
std::string SmallestWorkspaceMessage();

}  // namespace zelk
