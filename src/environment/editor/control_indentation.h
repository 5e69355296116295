// The indentation of structured-control blocks in an edited function: two
// blanks a level.  Clean Up Indentation re-indents every line; a new line
// typed with Return is indented from the lines above it.  Both work on the
// lines of the text (host characters) and say what each line should get;
// the editor applies it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

inline constexpr int32_t kIndentUnit = 2;
inline constexpr int32_t kLongestIndent = 2000;

// The line with exactly `blanks` leading blanks (its own leading blanks and
// tabs replaced); `blanks` is kept within 0 .. kLongestIndent.
std::string WithLeadingBlanks(std::string_view line, int32_t blanks);

struct IndentationPlan {
  // The blanks each line gets; -1 for a blank line, which is left alone.
  std::vector<int32_t> indents;
  // The first line after which the level fell below 0 ("Unexpected
  // structured-control keyword at line %d"), or -1.
  int32_t unexpectedLine = -1;
  // The text ends inside a block ("Function ends with unterminated control
  // structure"); only when no keyword was unexpected.
  bool unterminated = false;
};

IndentationPlan PlanIndentation(const std::vector<std::string>& lines);

struct NewLineIndent {
  int32_t finishedLine = 0;    // the line finished with Return (re-indented)
  int32_t finishedBlanks = 0;
  int32_t newBlanks = 0;       // for the caret's new line
};

// The indentation after Return made line `caretLine` (at least 1).
NewLineIndent PlanNewLineIndent(const std::vector<std::string>& lines, int32_t caretLine);

// The blanks line `line` (at least 1) gets from the lines above it: the
// indentation a line typed there would get, so that a keyword that ends or
// divides a block (:EndFor, :Else) moves to its level as it is typed.
int32_t PlanTypedLineIndent(const std::vector<std::string>& lines, int32_t line);

}  // namespace zelk
