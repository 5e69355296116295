// APLShell: the front end's bookkeeping for one task: its session window and
// every other window of that task, the special windows, the output line
// buffer the task fills and the flush step empties, the window that
// receives the task's output now, and the broadcasting of session messages
// to the task's windows.  The shells form the front end's shell list, the
// first one made at start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

class APLTask;
class FrontEnd;
class TAPLShellWindow;

// Window kinds.
namespace window_kind {
inline constexpr int kSession = 1;
inline constexpr int kFunctionEditor = 2;
inline constexpr int kVariableEditor = 4;
inline constexpr int kWatch = 8;
inline constexpr int kDebugger = 16;
inline constexpr int kDisplay = 32;
inline constexpr int kChart = 64;
inline constexpr int kAny = 65535;
}  // namespace window_kind

// Session messages: numbered notices to a task's windows.
namespace session_message {
inline constexpr int kClose = 1;
inline constexpr int kApplyDefaults = 101;    // geometry, font and print width
inline constexpr int kSyntaxColours = 102;
inline constexpr int kKeyboardMode = 103;
inline constexpr int kTextFont = 104;
inline constexpr int kSessionColours = 105;
inline constexpr int kPrintWidthSettings = 106;
inline constexpr int kWorkspaceRenamed = 201;
inline constexpr int kExecutionStarted = 202;
inline constexpr int kAwaitingInput = 203;
inline constexpr int kObjectFixed = 204;
inline constexpr int kDisableWindows = 301;
inline constexpr int kEnableWindows = 302;
}  // namespace session_message

class APLShell {
 public:
  // A shell for the task, which it becomes the shell of; it is not in the
  // shell list until its maker adds it.
  APLShell(FrontEnd& frontEnd, APLTask& task);
  // Closes the windows still in the list; the task loses its shell.
  ~APLShell();
  APLShell(const APLShell&) = delete;
  APLShell& operator=(const APLShell&) = delete;

  APLTask* task;
  TAPLShellWindow* sessionWindow = nullptr;
  TAPLShellWindow* firstWatchWindow = nullptr;
  TAPLShellWindow* watchCursor = nullptr;  // the watch window evaluated now
  TAPLShellWindow* keyboardLayoutWindow = nullptr;  // at most one per shell
  TAPLShellWindow* debuggerWindow = nullptr;        // at most one per shell, made on first use
  int number;

  // The output line buffer: host characters the task collected since the
  // last flush, at most kOutputBufferBytes.
  static constexpr size_t kOutputBufferBytes = 512;
  std::string output;
  // The caret line handed to the interpreter: at most kCurrentLineChars.
  static constexpr size_t kCurrentLineChars = 76;
  std::string currentLine;

  // --- the window list ---
  // Adds the window at the end unless it is there already; it then belongs
  // to this shell and its task.
  void AddWindow(TAPLShellWindow* window);
  // The window leaves the list (and the shell); a window not in the list
  // only loses its shell.
  void RemoveWindow(TAPLShellWindow* window);
  const std::vector<TAPLShellWindow*>& Windows() const { return windows_; }
  // Enumeration by kind (window_kind::kAny for every window).
  TAPLShellWindow* FirstWindow(int kind);
  TAPLShellWindow* NextWindow(int kind);
  // The first editor window (function or variable) whose shown name is the
  // name, byte for byte; null when there is none.  The window itself is
  // answered, so a caller selects the window found whatever shell it is in.
  TAPLShellWindow* FindWindowByName(const std::string& name) const;
  // Hands the message to the handler of every window of that kind (or every
  // window for kAny), in list order; a handler may close its own window.
  void BroadcastToWindows(int kind, int message, intptr_t argument1 = 0, intptr_t argument2 = 0);
  // Asks every window, in list order, whether the session may end (an
  // editor with unsaved changes asks the user); false at the first refusal.
  bool WindowsMayEndSession();
  // Opens the shell's keyboard-layout window, or brings it to the front;
  // one that cannot be made is reported ("Can't create keyboard layout
  // window").
  void ShowKeyboardLayoutWindow();

  // --- where the output goes ---
  // Null: the session window.  Another window: the task's print width is
  // that window's text width in characters (kept within ⎕PW's range), the
  // session's width saved first and given back when the output returns.
  void SetOutputWindow(TAPLShellWindow* window);
  // The watch windows' turn before a typed line: the first one's
  // expression, then that of every later one that has one, then nothing (the
  // typed line's turn), the round starting again.  Output goes to the watch
  // window whose expression it gives (empty when that one has none).
  std::optional<std::string> NextWatchExpression();
  // A window receiving output is going: the output is dropped until it is
  // directed elsewhere.
  void DropOutput();
  TAPLShellWindow* OutputWindow() const { return outputWindow_; }
  bool OutputDropped() const { return outputDropped_; }
  static constexpr uint16_t kNoSavedWidth = 0xFFFF;
  uint16_t SavedPrintWidth() const { return savedPrintWidth_; }

 private:
  FrontEnd& frontEnd_;
  std::vector<TAPLShellWindow*> windows_;
  size_t windowCursor_ = 0;  // index after the last window enumerated
  TAPLShellWindow* outputWindow_ = nullptr;
  bool outputDropped_ = false;
  uint16_t savedPrintWidth_ = kNoSavedWidth;
};

// Brings one window of all shells to the front: the window at a 0-based
// position counting every shell's windows in shell-list order, or with
// position -1 the window after the one given (the first shell's first
// after the last shell's last).  Nothing when there is no such window.
void SelectSessionWindow(FrontEnd& frontEnd, int position, TAPLShellWindow* after);
// Shows a window, un-collapses it and brings it to the front.
void SelectShellWindow(TAPLShellWindow* window);

}  // namespace zelk
