// CursorContext: what the APL token under the mouse is, for a text window's
// context menu.  Each APL text window owns one.  When the user asks for the
// menu, the context finds the token under the mouse (a name, a quoted
// windowing object name, a system command word), asks the task what the
// name is, and sets the flags from which the window enables the menu's
// items; the commands then act on that token through the windows that
// already exist (editor, display and watch windows, properties, help,
// the editor's stops).  Its token scanner is the text windows' one
// (apl_text_scan.h), which the editor's colouring and indentation read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/os/geometry.h"

namespace zelk {

class EditorDocument;
class TAPLShellText;
class WorkspaceInspector;

// The longest token the context keeps, and the longest name it looks up.
inline constexpr size_t kCursorTokenChars = 99;
inline constexpr size_t kCursorNameChars = 30;

// The token of host text at a caret offset: the name the offset touches
// (the one to its left when the offset itself ends a name), at most 99
// characters; "'" in front for a quoted name on a line that calls ⎕WI
// left of it, ")" in front for a word directly after a ")" that only
// blanks precede on its line.  Empty when there is none.
std::string CursorTokenAt(std::string_view text, int32_t offset);

// What the analysis asks of the task and of the window.
struct CursorSources {
  WorkspaceInspector* inspector = nullptr;  // none: no name is looked up
  bool waitingForInput = false;
  uint16_t executionState = 0;
  std::function<bool(const std::string&)> hasHelpTopic;
  // The edited function's header (editor and debugger windows).
  const EditorDocument* document = nullptr;
  std::function<bool(int32_t)> isStopLine;
};

// What a variable's value is to the windows that open it: a character
// matrix (edited as text) and whether it can be charted.
struct VariableTraits {
  bool characterMatrix = false;
  bool chartable = false;
};
VariableTraits InspectVariable(WorkspaceInspector& inspector, intptr_t symbol);

// A name selected in a text window, as the launches of the Edit menu take
// it: the name (host characters) and what the workspace holds under it.
struct SelectedName {
  std::string name;
  bool isTextVariable = false;  // a character matrix
  bool isOperator = false;
  bool isChartable = false;
  bool isVariable = false;      // a variable of the workspace
};

// Whether the workspace lets a launch take a selected name (host
// characters, already checked as a name).  Strict serves display and
// chart: only variables and new names.  Lax serves editing: functions and
// operators not locked, character matrices, undefined names not localised
// and new names.  A name not in the workspace passes with no flag set.
bool ClassifySelectedName(WorkspaceInspector& inspector, const std::string& hostName, bool strict,
                          SelectedName& out);

class CursorContext {
 public:
  explicit CursorContext(TAPLShellText* window) : window_(window) {}

  // The flags of the last analysis.
  bool canEdit = false;
  bool canWatch = false;
  bool canDisplay = false;
  bool canChart = false;
  bool hasProperties = false;
  bool onFunctionLine = false;
  bool hasHelpTopic = false;
  bool canLocalise = false;
  bool lineHasStop = false;
  std::string token;     // host characters
  // What Show Help looks up: of the symbol at the offset, the token and the
  // symbol before the offset, the first that has a topic.
  std::string helpWord;
  int nameClass = 15;    // without the localised bit; 9 system name, 15 none
  intptr_t symbol = 0;   // 0 when not found
  os::Point mousePosition;
  int32_t line = -1;

  // Analyses the token at the window's offset under a global point.
  void Analyse(os::Point global, int32_t offset);
  // The analysis over a text: the token at `offset`, on display line
  // `lineOfOffset`, in a window of `windowKind`.
  void AnalyseText(std::string_view text, int32_t offset, int32_t lineOfOffset, int windowKind,
                   const CursorSources& sources);

  // The commands, each on the last analysis.
  void Edit();
  void ShowProperties();
  void Watch();
  void Display();
  void Chart();
  void Localise();
  void ToggleStop();
  void Help();

  // Whether a context menu command is offered, and carries it out (false
  // for a command that is not the context menu's).
  bool CommandEnabled(int32_t command) const;
  bool Obey(int32_t command);
  // Shows the context menu at a global point and carries out the choice.
  void PopUpMenu(os::Point global);

 private:
  void Clear();
  void ClassifyName(const std::string& name, int windowKind, const CursorSources& sources);
  void NoteVariable(WorkspaceInspector& inspector);

  TAPLShellText* window_;
};

// The context menu's commands.
namespace cursor_command {
inline constexpr int32_t kEdit = 13700;
inline constexpr int32_t kWatch = 13701;
inline constexpr int32_t kProperties = 13702;
inline constexpr int32_t kHelp = 13703;
inline constexpr int32_t kLocalise = 13704;
inline constexpr int32_t kBreakpoint = 13705;
inline constexpr int32_t kDisplay = 13706;
inline constexpr int32_t kChart = 13707;
}  // namespace cursor_command

}  // namespace zelk
