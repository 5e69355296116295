// The entries of the breakpoints dialog: one per stop line, "NAME[LINE] "
// padded to 14 characters and followed by the text of that line, and the
// name and line read back from an entry when the stop is to be cleared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

inline constexpr size_t kBreakpointEntryChars = 200;
inline constexpr size_t kBreakpointEntryNameWidth = 14;
// The longest name an entry is read back with.
inline constexpr size_t kBreakpointNameChars = 30;

// The entry of a stop on `line` of the function `name` whose definition
// (host characters, lines ended by CR; line 0 the header) is given.
std::string BreakpointEntry(std::string_view name, int32_t line, std::string_view definition);

// The entries of every stop of one function, in line order: `stops` holds
// one flag per line (header first), any number of lines.
std::vector<std::string> BreakpointEntriesOf(std::string_view name, const std::vector<uint8_t>& stops,
                                             std::string_view definition);

// The name and line of an entry: false when the entry holds no "[" within
// its first 31 characters, or no line number after it.
bool ReadBreakpointEntry(std::string_view entry, std::string& name, int32_t& line);

}  // namespace zelk
