// The editor's text logic: loading, analysis, colouring, edits, indentation.
#include "environment/editor/editor_document.h"

#include <algorithm>

#include "environment/editor/apl_text_scan.h"
#include "host/settings/settings.h"

namespace zelk {

namespace {

// The lines of a text separated by CR (an LF after a CR skipped); a final
// CR ends the last line without starting another.
std::vector<std::string> SplitLines(std::string_view text, bool emptyLastLine) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i <= text.size()) {
    size_t end = text.find('\r', i);
    if (end == std::string_view::npos) {
      if (i < text.size() || emptyLastLine) lines.emplace_back(text.substr(i));
      break;
    }
    lines.emplace_back(text.substr(i, end - i));
    i = end + 1;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

}  // namespace

bool EditorDocument::Colouring() const { return settings_.syntax_color_on && !isVariable_; }

std::vector<std::string> EditorDocument::Lines() const {
  std::vector<std::string> lines = SplitLines(pane_.PaneText(), true);
  if (lines.empty()) lines.emplace_back();
  return lines;
}

int EditorDocument::Load(std::string_view text, bool isVariable, std::string_view name) {
  isVariable_ = isVariable;
  std::string built;
  int result = 0;
  if (text.empty()) {
    if (!isVariable) {
      built.assign(name);
      built += '\r';
    }
  } else {
    bool first = true;
    for (std::string& line : SplitLines(text, false)) {
      if (int32_t(line.size()) >= kWidestEditorLine) {
        result = 104;
        break;
      }
      if (!first) built += '\r';
      first = false;
      built += line.empty() ? std::string(" ") : line;
    }
  }
  pane_.PaneReplace(0, pane_.PaneTextLength(), built);
  stops_.Clear();
  Analyse();
  ColourAll();
  NoteLineCount();
  ResetChangedRange();
  editStartLine_ = editSpan_ = -1;
  return result;
}

void EditorDocument::Analyse() {
  std::vector<std::string> lines = Lines();
  if (isVariable_ || ParseEditorHeader(lines.front(), names_.header) != 0) names_.header = EditorHeader{};
  names_.labels = isVariable_ ? std::string() : CollectLabelList(lines);
}

std::vector<std::vector<ColourSpan>> EditorDocument::AllLineSpans() const {
  if (isVariable_) return {};
  return FunctionLineSpans(Lines(), names_.lookup);
}

std::string EditorDocument::HeaderLabel(int32_t capacity, bool& invalid) const {
  return HeaderLabelText(names_.header, isVariable_, capacity, invalid);
}

void EditorDocument::ApplySpans(int32_t lineStart, const std::vector<ColourSpan>& spans) {
  for (const ColourSpan& span : spans) {
    pane_.PaneColour(lineStart + span.start, lineStart + span.end, SyntaxColourOfKind(span.kind, settings_));
  }
}

bool EditorDocument::ColourLineText(int32_t line, const std::string& text, bool namesOnly,
                                    const std::string& first, const std::string& second) {
  if (!ColourLineSpans(text, namesOnly, first, second, names_, spans_)) return false;
  ApplySpans(pane_.PaneLineStart(line), spans_);
  return true;
}

bool EditorDocument::ColourLine(int32_t line, bool namesOnly, const std::string& first, const std::string& second) {
  if (!Colouring() || line < 0 || line >= pane_.PaneLineCount()) return false;
  return ColourLineText(line, pane_.PaneLine(line), namesOnly, first, second);
}

void EditorDocument::ColourAll() {
  if (!Colouring()) {
    pane_.PaneColour(0, pane_.PaneTextLength(), settings_.syntax_unknown_color);
    return;
  }
  // One pass over a copy of the text: each line's offset follows from the
  // one before.
  std::vector<std::string> lines = Lines();
  int32_t offset = 0;
  for (const std::string& line : lines) {
    if (ColourLineSpans(line, false, {}, {}, names_, spans_)) ApplySpans(offset, spans_);
    offset += int32_t(line.size()) + 1;
  }
}

void EditorDocument::BeforeChange(int32_t start, int32_t end) {
  int32_t startLine = pane_.PaneLineOfOffset(start);
  int32_t endLine = pane_.PaneLineOfOffset(std::max(start, end));
  firstChanged_ = std::min(firstChanged_, startLine);
  lastChanged_ = std::max(lastChanged_, endLine);
  editStartLine_ = startLine;
  editAtLineStart_ = start == pane_.PaneLineStart(startLine);
  editSpan_ = endLine - startLine;
  editLineBefore_ = editSpan_ == 0 ? LineControlSteps(pane_.PaneLine(startLine)).before : 0;
}

EditorDocument::ChangeOutcome EditorDocument::AfterChange(bool userEdit, int32_t caret) {
  ChangeOutcome out;
  const int32_t oldCount = lineCount_;
  const int32_t newCount = pane_.PaneLineCount();
  const int32_t delta = newCount - oldCount;
  lineCount_ = newCount;
  const int32_t editedLine = editSpan_ == 0 ? editStartLine_ : -1;

  if (editStartLine_ >= 0 && editSpan_ >= 0) {
    std::vector<int32_t> before = stops_.Lines();
    stops_.FollowEdit(delta, editStartLine_, editSpan_, editAtLineStart_, oldCount, newCount);
    out.stopsChanged = before != stops_.Lines();
  }
  if (delta < 0) {
    firstChanged_ = std::max(0, firstChanged_ - 1);
    lastChanged_ = std::min(newCount, lastChanged_ + 1);
  } else if (delta > 0) {
    lastChanged_ = std::min(newCount, lastChanged_ + delta);
  }
  editStartLine_ = editSpan_ = -1;

  // A change of the program's own keeps the changed range for the user's
  // next edit.
  if (!userEdit || isVariable_) return out;

  const int32_t caretLine = pane_.PaneLineOfOffset(caret);
  if (delta == 1 && caretLine >= 1) {
    NewLineIndent plan = PlanNewLineIndent(Lines(), caretLine);
    SetLineIndent(plan.finishedLine, plan.finishedBlanks);
    SetLineIndent(caretLine, plan.newBlanks);
    out.caret = pane_.PaneLineStart(caretLine) + plan.newBlanks;
    firstChanged_ = std::min(firstChanged_, plan.finishedLine);
    lastChanged_ = std::max(lastChanged_, caretLine);
  } else if (delta == 0 && editedLine >= 1 && editedLine == caretLine) {
    // A line typed into a keyword that ends or divides a block (:EndFor,
    // :Else) takes that block's level at once, the caret staying with the
    // text; a line that stops being one keeps its place until Return.
    const std::string text = pane_.PaneLine(editedLine);
    const int before = LineControlSteps(text).before;
    if (before != 0 && before != editLineBefore_) {
      const int32_t blanks = PlanTypedLineIndent(Lines(), editedLine);
      const int32_t shift = blanks - LeadingBlanks(text);
      const int32_t lineStart = pane_.PaneLineStart(editedLine);
      SetLineIndent(editedLine, blanks);
      out.caret = std::max(lineStart, caret + shift);
    }
  }

  bool labelsChanged = false;
  if (firstChanged_ < 1) out.headerChanged = true;
  if (Colouring() && lastChanged_ >= 0) {
    std::vector<std::string> lines = Lines();
    std::string oldLabels = names_.labels;
    RenamedPair pair;
    int32_t passFirst = firstChanged_, passLast = int32_t(lines.size()) - 1;
    if (firstChanged_ < 1) {
      EditorHeader oldHeader = names_.header;
      Analyse();
      labelsChanged = oldLabels != names_.labels;
      if (!labelsChanged) pair = HeaderRenaming(oldHeader, names_.header);
      passFirst = 0;
    } else {
      names_.labels = CollectLabelList(lines);
      labelsChanged = oldLabels != names_.labels;
      if (!labelsChanged) {
        passLast = std::min(lastChanged_, passLast);
      } else {
        passFirst = 0;
        pair = LabelRenaming(oldLabels, names_.labels);
      }
    }
    for (int32_t line = std::max(0, passFirst); line <= passLast; ++line) {
      bool inRange = line >= firstChanged_ && line <= lastChanged_;
      ColourLineText(line, lines[size_t(line)], !inRange, pair.single ? pair.before : std::string(),
                     pair.single ? pair.after : std::string());
    }
  } else if (firstChanged_ < 1) {
    Analyse();
  }
  out.refreshWhole = delta != 0 || firstChanged_ < 1 || labelsChanged;
  ResetChangedRange();
  return out;
}

void EditorDocument::SetLineIndent(int32_t line, int32_t blanks) {
  if (line < 0 || line >= pane_.PaneLineCount()) return;
  blanks = std::clamp(blanks, int32_t(0), kLongestIndent);
  std::string text = pane_.PaneLine(line);
  if (int32_t(text.size()) > kWidestEditorLine) text.resize(size_t(kWidestEditorLine));
  int32_t have = LeadingBlanks(text);
  int32_t start = pane_.PaneLineStart(line);
  if (have < blanks) {
    pane_.PaneReplace(start, start, std::string(size_t(blanks - have), ' '));
  } else if (have > blanks) {
    pane_.PaneReplace(start, start + (have - blanks), {});
  }
}

IndentationPlan EditorDocument::CleanUpIndentation() {
  IndentationPlan plan;
  if (isVariable_) return plan;
  int32_t selectionStart = 0, selectionEnd = 0;
  pane_.PaneSelection(selectionStart, selectionEnd);
  const int32_t caretLine = pane_.PaneLineOfOffset(selectionStart);
  const int32_t fromLineEnd =
      pane_.PaneLineStart(caretLine) + int32_t(pane_.PaneLine(caretLine).size()) - selectionStart;
  plan = PlanIndentation(Lines());
  for (size_t line = 0; line < plan.indents.size(); ++line) {
    if (plan.indents[line] >= 0) SetLineIndent(int32_t(line), plan.indents[line]);
  }
  const int32_t lineStart = pane_.PaneLineStart(caretLine);
  const int32_t caret = std::max(lineStart, lineStart + int32_t(pane_.PaneLine(caretLine).size()) - fromLineEnd);
  pane_.PaneSelect(caret, caret);
  return plan;
}

std::vector<int32_t> EditorDocument::StopsToSend() const {
  if (isVariable_ || pane_.PaneLineCount() <= 1) return {};
  return StopStatementsToSend(Lines(), stops_);
}

std::string EditorDocument::FixText() const {
  std::string text = pane_.PaneText();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
}

}  // namespace zelk
