// TAPLDebugWin: the one debugger window of a shell.  It opens when
// execution stops in a function and shows the state indicator as a list,
// the selected level's function in the editor pane with the current line
// marked in the margin, and why execution stopped.  From it the user
// resumes (resume, step over, step in, run to the end of the function) at a
// line he may choose, interrupts, clears the execution stack, and fixes the
// stopped function.  It talks to the task through the task's operations and
// through lines handed to the session window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "environment/windows/edit_window.h"

namespace zelk {

class APLShell;
class FrontEnd;
class TButton;
class TCSpinEdit;
class TCSpinEditArrows;
class TLabel;
class TListBox;
class TMessageIcon;
class TPanel;

namespace debug_command {
inline constexpr CommandT kInterrupt = 14801, kResume = 14802, kClearStack = 14803, kStepOver = 14804,
                          kStepIn = 14805, kRunToEnd = 14806, kBreakpoints = 14807, kWatch = 14808;
}

// Why execution stopped, and the status icon's values.
namespace debug_stop {
inline constexpr int kBreakpoint = 0, kStep = 1, kError = 2;
}
namespace debug_icon {
inline constexpr int kErrorOrDamaged = 0, kFinished = 1, kBreakpoint = 2;
}

// Session messages for the debugger: step over, step in, run to the end.
namespace debug_message {
inline constexpr int kStepOver = 402, kStepIn = 403, kRunToEnd = 404;
}

class TAPLDebugWin : public TAPLEditWin {
 public:
  static constexpr int16_t kDebugViewId = 1011;
  static constexpr int32_t kReadOnlyBackground = 0xEEF0F0;

  explicit TAPLDebugWin(TComponent* owner);

  // The note and the status icon of a stop (debug_stop).
  void NotifyStopped(int kind, const std::optional<std::string>& message);
  void HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) override;
  // Resumes at the resume line: 0 resume, 1 step over, 2 step in, 3 run
  // to the end of the function.
  void Resume(int mode);
  void ClearStack();
  int Fix() override;
  void ShowSelectedFrame();
  void ShowCurrentLine();
  // One list entry per non-empty line of the text (CR or LF ending lines).
  void FillStackList(const std::string& text);
  bool ObeyCommand(CommandT command, void* parameter) override;
  void FindCommandStatus(CommandT command, CommandStatus& status) override;
  void FormClose(TObject* sender, int32_t& action) override;

  // --- what tests look at ---
  TListBox& StackList() const { return *stackList_; }
  TLabel& Note() const { return *note_; }
  TButton& ButtonOf(PaneIDT id) const;
  TCSpinEdit& LineField() const { return *lineField_; }
  int32_t ResumeLine() const { return resumeLine_; }
  int32_t CurrentLine() const { return currentLine_; }
  const std::string& StoppedName() const { return stoppedName_; }
  int StatusIcon() const { return statusIcon_; }  // -1 hidden
  // The line field's text applied (as Return in the field does).
  void LineFieldEntered();
  // The buttons and the line field flow in rows across the width the
  // button strip has, the strip as high as its rows and the function
  // below it: at every change of the window's size or of the handle.
  void LayOutButtons();
  // The window's place when it opens: beside the session window or below
  // it (DebuggerFrame), unless the settings give the debugger's own place.
  void PlaceBeside(const TForm& session);
  void ListenToMessage(MessageT message, void* parameter) override;

 private:
  void StackSelectionChanged(TObject* sender);
  void LineFieldKeyPress(TObject* sender, char& key);
  // Leaving the field, or a step of its arrows, applies it while it may
  // choose the resume line.
  void LineFieldExit(TObject*);
  void ResumeClick(TObject*) { Resume(0); }
  void StepOverClick(TObject*) { Resume(1); }
  void StepInClick(TObject*) { Resume(2); }
  void RunToEndClick(TObject*) { Resume(3); }
  void InterruptClick(TObject*);
  void ClearClick(TObject*) { ClearStack(); }

  void FormResize(TObject*) { LayOutButtons(); }
  void ExecutionStarted();
  void StoppedAwaitingInput();
  // The note in its colour (stop_colour); an error's message in the
  // session's font.
  void SetNote(const std::string& text, int32_t colour, bool aplText = false);
  void SetStatusIcon(int icon);
  void EnableStepping(bool on);
  void EnableButton(PaneIDT id, bool on);
  void SubmitToSession(const std::string& internalLine);
  std::string WorkspaceName() const;
  bool TaskIdle() const;

  TButton* resume_ = nullptr;
  TButton* stepOver_ = nullptr;
  TButton* stepIn_ = nullptr;
  TButton* runToEnd_ = nullptr;
  TButton* interrupt_ = nullptr;
  TButton* clear_ = nullptr;
  TMessageIcon* icon_ = nullptr;
  TLabel* note_ = nullptr;
  TListBox* stackList_ = nullptr;
  TCSpinEdit* lineField_ = nullptr;
  TCSpinEditArrows* lineArrows_ = nullptr;
  TPanel* buttonStrip_ = nullptr;
  // What flows in the button strip: each button alone, the line field with
  // its label and arrows together; each pane with its place in the unit
  // (across from the unit's left, down from its row's top).
  struct StripUnit {
    std::vector<LPane*> panes;
    std::vector<os::Point> offsets;
    int32_t width = 0;
  };
  std::vector<StripUnit> stripUnits_;

  std::string stoppedName_;
  int32_t resumeLine_ = -1;
  std::string shownName_;
  int32_t currentLine_ = -1;
  int statusIcon_ = -1;
  bool selecting_ = false;
};

// Where a debugger window of a size (the window's frame, width and height)
// opens beside a session window's frame on the work area: right of the
// session, below, left or above it, at its size or smaller down to its
// minimum, on the side with room that shrinks it least (in that order
// where they shrink it alike); where no side has room, on the right or
// below, whichever covers less of the session.
os::Rect DebuggerFrame(const os::Rect& session, os::Point size, os::Point minimum, const os::Rect& area);

// Opens the shell's debugger window on first use (owned by the session
// window) or brings it to the front, with the stop's note.
void ShowDebugWindow(APLShell& shell, int stopMode, const std::optional<std::string>& message);

// The session window's debug commands: Show Debug Window (message 0), or a
// step (a debug_message).  The window opens first (with the note of a step
// when it did not exist yet) and is brought up to date, then steps.
void ObeySessionDebugCommand(APLShell& shell, int message);

// Makes the task's stops open the debugger window.
void InstallDebugWindow(FrontEnd& frontEnd);

}  // namespace zelk
