// The breakpoints dialog's entries.
#include "environment/inspection/breakpoint_entries.h"

#include <charconv>

namespace zelk {

namespace {

// The text of line `line` of a definition: after `line` CRs, up to the next
// CR or the end.
std::string_view LineOf(std::string_view definition, int32_t line) {
  size_t at = 0;
  for (int32_t k = 0; k < line; ++k) {
    const size_t cr = definition.find('\r', at);
    if (cr == std::string_view::npos) return {};
    at = cr + 1;
  }
  const size_t end = definition.find('\r', at);
  return definition.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

}  // namespace

std::string BreakpointEntry(std::string_view name, int32_t line, std::string_view definition) {
  std::string entry(name);
  entry += '[';
  entry += std::to_string(line);
  entry += "] ";
  if (entry.size() < kBreakpointEntryNameWidth) entry.resize(kBreakpointEntryNameWidth, ' ');
  entry += LineOf(definition, line);
  if (entry.size() > kBreakpointEntryChars) entry.resize(kBreakpointEntryChars);
  return entry;
}

std::vector<std::string> BreakpointEntriesOf(std::string_view name, const std::vector<uint8_t>& stops,
                                             std::string_view definition) {
  std::vector<std::string> entries;
  for (size_t line = 0; line < stops.size(); ++line)
    if (stops[line] != 0) entries.push_back(BreakpointEntry(name, int32_t(line), definition));
  return entries;
}

bool ReadBreakpointEntry(std::string_view entry, std::string& name, int32_t& line) {
  const size_t bracket = entry.find('[');
  if (bracket == std::string_view::npos || bracket > kBreakpointNameChars) return false;
  name.assign(entry.substr(0, bracket));
  const char* first = entry.data() + bracket + 1;
  const char* last = entry.data() + entry.size();
  const auto [end, error] = std::from_chars(first, last, line);
  return error == std::errc() && end != first && line >= 0;
}

}  // namespace zelk
