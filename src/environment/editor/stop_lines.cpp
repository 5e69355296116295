// The stop-line list of an edited function and its numbering.
#include "environment/editor/stop_lines.h"

#include <algorithm>

#include "environment/editor/apl_text_scan.h"

namespace zelk {

int32_t StopStatementOfLine(const std::vector<std::string>& lines, int32_t displayLine) {
  const int32_t count = int32_t(lines.size());
  if (displayLine < 1 || displayLine >= count || IsBlankAplLine(lines[size_t(displayLine)])) return 0;
  int32_t statement = 0;
  for (int32_t line = 1; line <= displayLine; ++line) {
    if (!IsBlankAplLine(lines[size_t(line)])) ++statement;
  }
  return statement;
}

int32_t DisplayLineOfStatement(const std::vector<std::string>& lines, int32_t statement) {
  if (statement < 1) return -1;
  int32_t seen = 0;
  for (int32_t line = 1; line < int32_t(lines.size()); ++line) {
    if (!IsBlankAplLine(lines[size_t(line)]) && ++seen == statement) return line;
  }
  return -1;
}

bool StopLineList::Holds(int32_t line) const { return std::binary_search(lines_.begin(), lines_.end(), line); }

bool StopLineList::Add(int32_t line) {
  auto at = std::lower_bound(lines_.begin(), lines_.end(), line);
  if (at != lines_.end() && *at == line) return false;
  lines_.insert(at, line);
  return true;
}

bool StopLineList::Remove(int32_t line) {
  auto at = std::lower_bound(lines_.begin(), lines_.end(), line);
  if (at == lines_.end() || *at != line) return false;
  lines_.erase(at);
  return true;
}

int StopLineList::Toggle(int32_t line, int32_t lineCount) {
  if (line < 1 || line >= lineCount) return 0;
  if (Remove(line)) return 0;
  Add(line);
  return 1;
}

void StopLineList::FollowEdit(int32_t delta, int32_t editStart, int32_t editSpan, bool atLineStart,
                              int32_t oldLineCount, int32_t newLineCount) {
  if (editStart < 0 || editSpan < 0) return;
  const int32_t first = atLineStart ? editStart : editStart + 1;
  // Marks on the lines the edit replaced go.
  lines_.erase(std::remove_if(lines_.begin(), lines_.end(),
                              [&](int32_t l) { return l >= first && l < editStart + editSpan; }),
               lines_.end());
  if (delta == 0) return;
  // The lines from `first` on move by delta.  Every mark moves at once from
  // its old number, so a moved mark is never met again.
  std::vector<int32_t> moved;
  for (int32_t l : lines_) {
    if (l < first || (delta < 0 && l >= oldLineCount)) {
      moved.push_back(l);
      continue;
    }
    int32_t to = l + delta;
    if (to >= 1 && to < newLineCount) moved.push_back(to);
  }
  std::sort(moved.begin(), moved.end());
  moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
  lines_ = std::move(moved);
}

std::vector<int32_t> StopStatementsToSend(const std::vector<std::string>& lines, const StopLineList& stops) {
  std::vector<int32_t> statements;
  for (int32_t line : stops.Lines()) {
    int32_t statement = StopStatementOfLine(lines, line);
    if (statement > 0) statements.push_back(statement);
  }
  return statements;
}

}  // namespace zelk
