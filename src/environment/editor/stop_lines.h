// The stop lines (breakpoints) of an edited function: the editor's list of
// marked display lines (line 0 is the header), how the marks follow lines
// inserted or deleted, and the one numbering by which a marked display line
// becomes the line number the interpreter stops at.  The editor's margin,
// the re-sending of stops after a fix and the debugger all number stops
// through StopStatementOfLine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

// The interpreter's line number of a display line of an edited function
// (line 0 is the header), or 0 when the line can carry no stop.  The
// interpreter keeps no blank line of a definition it fixes, so the lines
// are counted without the blank ones: a stop lands on the line the user
// marked whatever blank lines stand above it.  The editor's margin, the
// stops re-sent after a fix and the debugger all number stops so.
int32_t StopStatementOfLine(const std::vector<std::string>& lines, int32_t displayLine);
// The display line of the interpreter's line `statement`, or -1.
int32_t DisplayLineOfStatement(const std::vector<std::string>& lines, int32_t statement);

class StopLineList {
 public:
  bool Holds(int32_t line) const;
  // Adds a line once; false when it was there.
  bool Add(int32_t line);
  bool Remove(int32_t line);
  // 1 when the line was added, 0 when it was removed or lies outside
  // 1 .. lineCount - 1.
  int Toggle(int32_t line, int32_t lineCount);
  void Clear() { lines_.clear(); }
  // In ascending order.
  const std::vector<int32_t>& Lines() const { return lines_; }

  // The marks follow an edit of the text: `delta` lines were added (or
  // removed, below 0) by an edit that began on line `editStart` (at its
  // first character when `atLineStart`) and spanned `editSpan` lines.  Marks
  // on lines the edit replaced go; marks below it move by delta.
  void FollowEdit(int32_t delta, int32_t editStart, int32_t editSpan, bool atLineStart, int32_t oldLineCount,
                  int32_t newLineCount);

 private:
  std::vector<int32_t> lines_;
};

// The interpreter's line numbers of the marked lines of a text, in order:
// what a fix sends back.  Marks on blank lines stay in the window but are
// not sent (the interpreter has no such line).
std::vector<int32_t> StopStatementsToSend(const std::vector<std::string>& lines, const StopLineList& stops);

}  // namespace zelk
