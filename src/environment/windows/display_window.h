// TAPLDisplay: a window that shows one variable's value as the task formats
// it for display, a snapshot taken when the window opens.  Only its title
// follows the workspace's name.
#pragma once

#include <cstdint>
#include <string>

#include "environment/windows/shell_text.h"

namespace zelk {

class APLShell;
class MRichEdit;
class WorkspaceInspector;

class TAPLDisplay : public TAPLShellText {
 public:
  static constexpr int16_t kView = 1026;
  static constexpr int32_t kBackgroundColour = 0x00FEEBE0;

  // Hidden, outside any shell; the opener sets its shell and the inspector
  // of its task before ShowVariable.
  explicit TAPLDisplay(TComponent* owner);

  WorkspaceInspector* inspector = nullptr;

  // Fills the window with the variable's value (host name; the symbol when
  // the opener knows it, else 0), joins the shell, titles and shows it.  0,
  // or: 12 no name, or not a variable; 24 runtime mode; 28 no such name; 68
  // out of memory; any other code the fetch's refusal.  On failure the
  // window stays hidden and the opener deletes it.
  int ShowVariable(const std::string& name, intptr_t symbol);

  void HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) override;
  bool ObeyCommand(CommandT command, void* parameter) override;
  void FindCommandStatus(CommandT command, CommandStatus& status) override;

  const std::string& VariableName() const { return name_; }

 private:
  TAPLTextPane* pane_ = nullptr;
  std::string name_;  // at most kDisplayNameChars
};

// How a display window's launch ended.
enum class DisplayLaunch {
  kShown,    // the window shows the variable
  kNotMade,  // the window could not be made (reported with the given text)
  kRefused,  // the window could not show the name and is gone
};

// Opens a display window of the shell, owned by its session window, on a
// variable (host name, looked up afresh in the shell's task).  A window
// that cannot be made is reported through the out-of-memory report with
// `creationFailure`; one that refuses the name is deleted silently.
DisplayLaunch OpenDisplayWindow(APLShell& shell, const std::string& name, const char* creationFailure);

}  // namespace zelk
