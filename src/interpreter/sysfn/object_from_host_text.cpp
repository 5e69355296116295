// Objects from an editor's text, through the definition reader and the
// assignment by name.
#include "interpreter/sysfn/object_from_host_text.h"

#include <algorithm>
#include <cstring>

#include "base/charset.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/sysfn/definition_text.h"
#include "interpreter/sysfn/name_services.h"

namespace zelk {

namespace {

constexpr uint16_t kNotAVariable = 8;

// The lines of the text, split at line ends.
std::vector<std::vector<uint8_t>> Lines(const std::vector<uint8_t>& text) {
  std::vector<std::vector<uint8_t>> lines(1);
  for (uint8_t c : text) {
    if (c == ch::kNewline)
      lines.emplace_back();
    else
      lines.back().push_back(c);
  }
  return lines;
}

uint16_t DefineFunction(Workspace& ws, const std::vector<uint8_t>& text, int64_t* record) {
  std::vector<DefinitionRow> rows;
  for (auto& line : Lines(text)) rows.emplace_back(std::move(line));
  return FixDefinitionFromText(ws, rows, false, record) == -1 ? 0 : errc::kDefn;
}

uint16_t DefineVariable(Workspace& ws, const std::vector<uint8_t>& text, int64_t* record) {
  if (std::find(text.begin(), text.end(), ch::kNewline) == text.end()) return kNotAVariable;
  std::vector<std::vector<uint8_t>> lines = Lines(text);
  const std::vector<uint8_t> name = lines.front();
  lines.erase(lines.begin());
  size_t width = 0;
  for (const auto& l : lines) width = std::max(width, l.size());
  const uint64_t count = uint64_t(lines.size()) * width;
  const uint32_t shape = AllocateArray(ws, int64_t(count), 8, etype::kCharacter);
  ws.setU32(shape, uint32_t(lines.size()));
  ws.setU32(shape + 4, uint32_t(width));
  for (size_t r = 0; r < lines.size(); ++r) {
    uint8_t* row = ws.at(shape + 8 + int64_t(r * width), int64_t(width));
    std::memset(row, ch::kBlank, width);
    if (!lines[r].empty()) std::memcpy(row, lines[r].data(), lines[r].size());
  }
  const uint32_t holder = StackPointer(ws) + entry::kValue;
  const int answer = AssignVariableByName(ws, name.data(), uint32_t(name.size()), shape - uint32_t(obj::kShape));
  if (answer != 0) {
    // Adding the name may have moved the matrix: its entry still owns it.
    ReleaseObject(ws, ws.u32(holder));
    PopStackEntry(ws);
    return uint16_t(answer);
  }
  PopStackEntry(ws);  // the name owns the matrix now
  const NameField field = ParseNameAndLookup(ws, name.data(), uint32_t(name.size()));
  *record = field.record;
  return 0;
}

}  // namespace

uint16_t DefineObjectFromHostText(Workspace& ws, const std::vector<uint8_t>& text, int kind,
                                  int64_t* record) {
  *record = 0;
  if (kind == hosttext::kFunction) return DefineFunction(ws, text, record);
  if (kind == hosttext::kVariable) return DefineVariable(ws, text, record);
  return errc::kDomain;
}

}  // namespace zelk
