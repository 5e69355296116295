// What the editor window does with its text, apart from the window: loading
// a definition into the text pane line by line, the header analysis and the
// labels kept current, syntax colouring (every line when the text opens;
// after an edit the changed lines in full and the others for names only),
// the changed range and the stop lines following edits, the indentation of
// a new line and Clean Up Indentation, and the text handed back to be
// fixed.  The editor window, the debugger and the listing printer share it;
// the tests and benchmarks drive it over a plain text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "environment/editor/control_indentation.h"
#include "environment/editor/function_header.h"
#include "environment/editor/stop_lines.h"
#include "environment/editor/syntax_colouring.h"

namespace zelk {

struct SettingsBlock;

// The text pane as the editor's logic sees it: host characters, lines
// separated by CR.
class EditorPane {
 public:
  virtual ~EditorPane() = default;
  // The lines, counting an empty last line after a final CR; 1 for an
  // empty text.
  virtual int32_t PaneLineCount() const = 0;
  virtual std::string PaneLine(int32_t line) const = 0;  // without its CR
  virtual int32_t PaneLineStart(int32_t line) const = 0;
  virtual int32_t PaneLineOfOffset(int32_t offset) const = 0;
  virtual int32_t PaneTextLength() const = 0;
  virtual std::string PaneText() const = 0;
  // Replaces the characters from start to end (the program's own change:
  // the editor does not hear of it as an edit).
  virtual void PaneReplace(int32_t start, int32_t end, std::string_view text) = 0;
  virtual void PaneColour(int32_t start, int32_t end, int32_t colour) = 0;
  virtual void PaneSelection(int32_t& start, int32_t& end) const = 0;
  virtual void PaneSelect(int32_t start, int32_t end) = 0;
};

// The widest line a definition may have.
inline constexpr int32_t kWidestEditorLine = 2000;

class EditorDocument {
 public:
  EditorDocument(EditorPane& pane, const SettingsBlock& settings) : pane_(pane), settings_(settings) {}

  // The name class of a name in the task (token kinds of names); none: every
  // name not in the header is undefined.
  void SetNameLookup(const NameClassLookup* lookup) { names_.lookup = lookup; }

  // Loads a definition (host characters, lines separated by CR) into the
  // pane: an empty line becomes one blank; a function without text becomes
  // its name and an empty line.  104 when a line reaches kWidestEditorLine
  // characters (the pane then holds the lines before it), else 0.  A
  // function is analysed and coloured.
  int Load(std::string_view text, bool isVariable, std::string_view name);

  bool IsVariable() const { return isVariable_; }
  const EditorHeader& Header() const { return names_.header; }
  const std::string& Labels() const { return names_.labels; }
  bool HeaderValid() const { return !names_.header.functionName.empty(); }
  // Token kind of a name: its role in the header, a local or a label, else
  // the default.
  int NameRole(std::string_view name, int defaultKind) const {
    return HeaderNameRole(names_.header, names_.labels, name, defaultKind);
  }
  // Analyses the header and the labels again.
  void Analyse();
  // The header label's text (`invalid`: show it in red).
  std::string HeaderLabel(int32_t capacity, bool& invalid) const;

  // The colour spans of every line in full, from a fresh analysis of the
  // text and whatever the window's own colouring setting (a print colours
  // as the print settings say); none for a variable.
  std::vector<std::vector<ColourSpan>> AllLineSpans() const;
  // Colours every line in full (the syntax colours changed, or colouring was
  // switched on); colours the whole text in the unknown colour when
  // colouring is off or the text is a variable.
  void ColourAll();
  // One line: names only, restricted to the pair when `first` is given.
  bool ColourLine(int32_t line, bool namesOnly, const std::string& first = {}, const std::string& second = {});

  // --- the edits of the user ---
  // Before the pane replaces start..end.
  void BeforeChange(int32_t start, int32_t end);
  // What the editor window is to do after AfterChange.
  struct ChangeOutcome {
    bool headerChanged = false;    // retitle, update the header label
    bool refreshWhole = false;     // the line count changed, line 0 or the labels did
    bool stopsChanged = false;     // redraw the margin
    int32_t caret = -1;            // where the caret goes after an indentation, else -1
  };
  // After the pane changed; `userEdit` when the change was the user's (the
  // pane's modified flag), `caret` the caret offset.
  ChangeOutcome AfterChange(bool userEdit, int32_t caret);

  // --- indentation ---
  // Gives a line exactly that many leading blanks.
  void SetLineIndent(int32_t line, int32_t blanks);
  // Re-indents every line; the plan tells of the warnings to give.
  IndentationPlan CleanUpIndentation();

  // --- stops ---
  StopLineList& Stops() { return stops_; }
  std::vector<int32_t> StopsToSend() const;

  // --- fixing ---
  // The text as the task fixes it: lines separated by CR, no trailing CR.
  std::string FixText() const;
  std::vector<std::string> Lines() const;

  int32_t FirstChangedLine() const { return firstChanged_; }
  int32_t LastChangedLine() const { return lastChanged_; }
  void ResetChangedRange() {
    firstChanged_ = kNoChange;
    lastChanged_ = -1;
  }
  // The pane holds the text the count was taken of (after a load).
  void NoteLineCount() { lineCount_ = pane_.PaneLineCount(); }

  static constexpr int32_t kNoChange = 99999999;

 private:
  void ApplySpans(int32_t lineStart, const std::vector<ColourSpan>& spans);
  void Recolour(const std::vector<std::string>& lines);
  bool ColourLineText(int32_t line, const std::string& text, bool namesOnly, const std::string& first,
                      const std::string& second);
  bool Colouring() const;

  EditorPane& pane_;
  const SettingsBlock& settings_;
  ColouringNames names_;
  StopLineList stops_;
  bool isVariable_ = false;
  int32_t firstChanged_ = kNoChange;
  int32_t lastChanged_ = -1;
  int32_t lineCount_ = 0;
  int32_t editStartLine_ = -1;
  int32_t editSpan_ = -1;
  bool editAtLineStart_ = false;
  int editLineBefore_ = 0;  // the before step of the line an edit within one line began on
  std::vector<ColourSpan> spans_;  // reused by every line coloured
};

}  // namespace zelk
