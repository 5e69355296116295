// Indentation of structured-control blocks.
#include "environment/editor/control_indentation.h"

#include <algorithm>

#include "environment/editor/apl_text_scan.h"

namespace zelk {

std::string WithLeadingBlanks(std::string_view line, int32_t blanks) {
  blanks = std::clamp(blanks, int32_t(0), kLongestIndent);
  std::string out(size_t(blanks), ' ');
  out.append(line.substr(size_t(LeadingBlanks(line))));
  return out;
}

IndentationPlan PlanIndentation(const std::vector<std::string>& lines) {
  IndentationPlan plan;
  plan.indents.assign(lines.size(), -1);
  int32_t level = 0;
  for (size_t n = 0; n < lines.size(); ++n) {
    if (!IsBlankAplLine(lines[n])) {
      ControlSteps steps = LineControlSteps(lines[n]);
      plan.indents[n] = std::clamp(level + kIndentUnit * steps.before, int32_t(0), kLongestIndent);
      level += kIndentUnit * (steps.before + steps.after);
    }
    if (level < 0 && plan.unexpectedLine < 0) plan.unexpectedLine = int32_t(n);
  }
  plan.unterminated = level > 0 && plan.unexpectedLine < 0;
  return plan;
}

namespace {

// The level a line below `line` starts from: the leading blanks of the
// nearest non-blank line at or above it, deepened by its after step; 0 when
// there is none.
int32_t LevelAfter(const std::vector<std::string>& lines, int32_t line) {
  while (line >= 0 && (line >= int32_t(lines.size()) || IsBlankAplLine(lines[size_t(line)]))) --line;
  if (line < 0) return 0;
  const std::string& text = lines[size_t(line)];
  return LeadingBlanks(text) + kIndentUnit * LineControlSteps(text).after;
}

}  // namespace

int32_t PlanTypedLineIndent(const std::vector<std::string>& lines, int32_t line) {
  if (line < 1 || line >= int32_t(lines.size())) return 0;
  const ControlSteps steps = LineControlSteps(lines[size_t(line)]);
  return std::clamp(LevelAfter(lines, line - 1) + kIndentUnit * steps.before, int32_t(0), kLongestIndent);
}

NewLineIndent PlanNewLineIndent(const std::vector<std::string>& lines, int32_t caretLine) {
  NewLineIndent plan;
  const int32_t count = int32_t(lines.size());
  auto blankAt = [&](int32_t n) { return n < 0 || n >= count || IsBlankAplLine(lines[size_t(n)]); };
  int32_t finished = caretLine - 1;
  while (finished >= 1 && blankAt(finished)) --finished;
  ControlSteps finishedSteps;
  if (finished >= 1) {
    finishedSteps = LineControlSteps(lines[size_t(finished)]);
  } else {
    finished = 0;
  }
  int32_t base = 0;
  int32_t above = finished - 1;
  while (above >= 0 && blankAt(above)) --above;
  if (above >= 0) {
    base = LeadingBlanks(lines[size_t(above)]) + kIndentUnit * LineControlSteps(lines[size_t(above)]).after;
  }
  ControlSteps caretSteps;
  if (caretLine < count) caretSteps = LineControlSteps(lines[size_t(caretLine)]);
  plan.finishedLine = finished;
  plan.finishedBlanks = std::clamp(base + kIndentUnit * finishedSteps.before, int32_t(0), kLongestIndent);
  plan.newBlanks = std::clamp(
      base + kIndentUnit * (finishedSteps.before + finishedSteps.after + caretSteps.before), int32_t(0),
      kLongestIndent);
  return plan;
}

}  // namespace zelk
