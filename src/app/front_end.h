// What the window application keeps for the life of the process: the baton
// and the task list, the shell list, the settings, runtime mode, the main
// form, the two INI files, the function-key texts, and the few points where
// the start-up meets the outside (message boxes, the end of the process,
// the makers of the first task's objects) so that tests can stand in for
// them.  One FrontEnd is made by the application; the last one made is
// Current().
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/apl_keyboard.h"
#include "app/host_call_families.h"
#include "components/base/message_box_hook.h"
#include "host/calls/resource_family.h"
#include "host/foreign/shared_names.h"
#include "host/resources/resource_store.h"
#include "host/settings/function_key_texts.h"
#include "host/settings/settings.h"
#include "host/system/standalone_app.h"
#include "platform/tasks/task.h"

namespace zelk {

class APLShell;
class APLTask;
class FreeBoxes;
class APLTaskLocal;
class HelpViewer;
class TAPLShellWindow;
class TForm;
class TMainForm;
class TComponent;
class TMainMenu;
class TMemIniFile;

// Message-box flag bits and answers.
namespace msgbox {
inline constexpr int kOk = 1;
inline constexpr int kOkCancel = 2;
inline constexpr int kYesNo = 4;
inline constexpr int kYesNoCancel = 8;
inline constexpr int kRetryCancel = 16;
inline constexpr int kAbortRetryIgnore = 32;
inline constexpr int kStopIcon = 64;
inline constexpr int kError = kOk | kStopIcon;  // 65: one OK button, the stop icon
inline constexpr int kWarning = 130;            // OK and Cancel, the caution icon
// Answers; kAnswerNone for a box closed without a button (its close box).
inline constexpr int kAnswerNone = 0;
inline constexpr int kAnswerOk = 1, kAnswerCancel = 2, kAnswerAbort = 3, kAnswerRetry = 4,
                     kAnswerIgnore = 5, kAnswerYes = 6, kAnswerNo = 7;
}  // namespace msgbox

// A question of a session on an interpreter server, as its box puts it to
// the user (host characters, but `what`): who asks (the server, and the
// session by its window's title), what it asks to do, the text that is
// about (UTF-8, whole; empty when there is none) and the question that
// ends it.
struct ServerQuestion {
  std::string server, session, asks, what, ending;
};
// The user's answer: No (also Escape and the close box), Yes, No for the
// rest of the session, or an interrupt of the session asking (refused).
enum class ServerAnswer { kNo, kYes, kRefuseForSession, kInterrupt };
// What the asker keeps of a question put: takes its box away unanswered,
// and brings it to the front (either does nothing once it is answered).
struct ServerQuestionBox {
  std::function<void()> withdraw, front;
};

// kErrorCaption is the component library's (components/message_box_hook.h).
inline constexpr char kWarningCaption[] = "ZELK Warning";

// Where the start-up makes the first task's objects, and faults a test may
// inject there.  An empty maker is an object this build does not have yet
// (the system object, the help object and the find dialog come with their
// subsystems); a maker that throws fails its step with the step's message.
struct StartupMakers {
  std::function<void(APLTask& task)> systemObject;
  std::function<void()> helpObject;
  std::function<void(TForm* owner)> findDialog;
  // The session window; the plain session window when empty.
  std::function<TAPLShellWindow*(TForm* owner)> sessionWindow;
  // The window list dialog run for a window: the number of the window
  // chosen, or -1.  Without it "More Windows…" does nothing.
  std::function<int(TAPLShellWindow* window)> windowListDialog;
  // A shell's keyboard-layout window, made hidden; none when empty.
  std::function<TAPLShellWindow*(APLShell& shell)> keyboardLayoutWindow;
  // Injected faults: the first attempts to make the first task that fail,
  // a shell that cannot be made, a printing lock that cannot be made.
  int failingTaskAttempts = 0;
  bool failShell = false;
  bool failPrintingLock = false;
};

// Session printing (hard copy): the service behind the task's print
// control, the drawing of session text on the job, and its end.  Empty
// without a printer: the task then refuses to start printing.
struct SessionPrintHooks {
  std::function<int(APLTask* task, int code)> control;
  std::function<void(std::string_view hostText)> print;
  std::function<void(APLTask* task)> stop;
};

// Thrown in place of ending the process when a test has asked for it.
struct ProcessExit {
  int status;
};

class FrontEnd {
 public:
  FrontEnd();
  ~FrontEnd();
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  static FrontEnd* Current() { return current_; }

  // The process's shared names (processor 800), which every task shares:
  // declared before the baton, it outlives every task.
  SharedNameList sharedNames;

  // --- the baton and the task list ---
  // Declared first after the shared names: it goes after every task has
  // ended.
  tasks::Scheduler scheduler;
  // The task list in list order; the tasks are owned by the front end and
  // deleted once their threads have finished after they left the list.
  const std::vector<APLTask*>& Tasks() const { return tasks_; }
  APLTask& AddTask(std::unique_ptr<APLTask> task);
  void UnlinkTask(APLTask* task);
  // Deletes the tasks that left the list and whose threads have ended.
  void ReapEndedTasks();

  // --- the shell list ---
  const std::vector<APLShell*>& Shells() const { return shells_; }
  APLShell* FirstShell() const { return shells_.empty() ? nullptr : shells_.front(); }
  APLShell& AddShell(std::unique_ptr<APLShell> shell);
  // Unlinks and deletes the shell.
  void DeleteShell(APLShell* shell);
  // Shells are numbered from 1 in the order they are made.
  int NextShellNumber() { return nextShellNumber_++; }

  // --- the process-wide state ---
  Settings settings;
  bool runtimeMode = false;
  bool quitRequested = false;  // the run loop ends at its next round
  ApplicationFiles application;  // the running program, its resources and folder
  TMainForm* mainForm = nullptr;
  std::unique_ptr<TMemIniFile> desktopIni;
  std::unique_ptr<TMemIniFile> otherIni;
  StartupMakers makers;
  // The host-call families the window side serves, and the record of their
  // state for calls made on the main thread.
  HostCallFamilyTable hostCallFamilies;
  HostCallState mainThreadHostCalls;
  // The task whose host-call request the main thread is serving, or null.
  APLTask* hostCallTask = nullptr;
  // Two flags the system family sets: the library-folder flag (paths
  // inside mounted library folders) and the right-arrow flag (the
  // right-arrow key at the end of a line of an APL text window types a
  // blank).
  uint8_t libraryFolderFlag = 0;
  uint8_t rightArrowBlankFlag = 0;
  // The program's resource file (the resource family's), read on first use.
  ProgramResourceFile programResources;
  // The one find dialog, made at start-up (null until then).
  TForm* findDialog = nullptr;
  // The help object (made by makers.helpObject; empty without it).
  std::shared_ptr<HelpViewer> helpViewer;
  // The help as the windows below the environment reach it (empty until
  // the help object is made): the page of a topic ("" the contents, "INDEX"
  // the index, "SEARCH" the search dialog), and the topic of a word taken
  // at the caret or from the selection of a text window, in host
  // characters (false when it has none).
  std::function<void(const std::string& topic)> showHelpTopic;
  std::function<bool(const std::string& word, std::string* description, std::string* topic)>
      findHelpTopic;
  // Resource lines applied over the preference file at start-up, as -xrm
  // applies them (tests, and a standalone application's own settings).
  std::vector<std::string> settingLines;
  // Raises "onQuitMenu" for the APL program of a task: true when it was
  // raised (the program decides, handler or not); false when the task has
  // no System object to raise it on, and Quit then ends the sessions
  // itself.  Fires the event on the task's System object (RaiseQuitMenuOn).
  std::function<bool(APLTask& task)> raiseQuitMenuEvent;
  // Opens an editor on a name (host characters) for ⎕EDIT and )EDIT; mode
  // 0 lets the interpreter go on, any other waits until the editor closes.
  // Answers 0 or an APL error code.  Empty: no editor (NONCE ERROR).
  std::function<int(APLTask& task, const std::string& name, int mode)> editRequest;
  // Opens a chart window for ⎕CHART on the task's chart request (its data,
  // description and variable name); answers 0 or an APL error code.
  // Empty: no chart windows (NONCE ERROR).
  std::function<int(APLTask& task)> chartRequest;
  SessionPrintHooks sessionPrinting;
  // The menu bar of a window kind, owned by the caller (the environment's
  // standard menus); null or empty: windows other than the session window
  // show no menu bar.
  std::function<TMainMenu*(TComponent* owner, int kind)> menuBarOfKind;
  // Puts the menus of the window's task's program (program_menus.h) into
  // the window's bar, in their place among the standard menus.  Empty: the
  // windows show no program menus.
  std::function<void(TAPLShellWindow& window)> showProgramMenus;
  // Numbers the program's own menus in the order they were defined, over
  // every task (the menu family's; main thread).
  int64_t programMenuSequence = 0;
  // The debugger as the task reaches it.  The stopped dialog, run modally
  // for a stop in the function (host characters, empty for a stop in
  // execute) at the line, with the error's message (none at a breakpoint);
  // answers 1 open the debugger, 2 stop without it, 3 go on
  // past the breakpoint, 0 when the dialog could not be made.  Empty: no
  // dialog (the stop is reported in the session).
  std::function<int(APLTask& task, const std::string& function, int32_t line,
                    const std::optional<std::string>& message)>
      stoppedDialog;
  // Opens the shell's debugger window (or brings it to the front) for a
  // stop of that mode and message.  Empty: no debugger window.
  std::function<void(APLShell& shell, int stopMode, const std::optional<std::string>& message)>
      showDebugWindow;
  // Runs the preferences dialog for the Preferences command of a window
  // (its local task, or null).  Empty: the command does nothing.
  std::function<void(APLTaskLocal* task)> showPreferences;

  // Loads a workspace document the desktop asked to open after start-up
  // (the session window submits )LOAD of it and notes it among the recent
  // workspaces); empty until the environment's session commands exist.
  std::function<void(const std::string& path)> loadWorkspaceDocument;

  // A workspace document the desktop asked to open before start-up ended.
  // A path longer than kLongestDocumentPath is refused whole.
  static constexpr size_t kLongestDocumentPath = 4096;
  bool SetPendingDocument(const std::string& path);
  const std::string& PendingDocument() const { return pendingDocument_; }
  bool DocumentArrived() const { return documentArrived_; }
  void ClearPendingDocument();

  // The texts of function keys 1 to 45 (empty when unset).
  static constexpr int kFunctionKeys = kFunctionKeyCount;
  FunctionKeyTexts functionKeys;

  // The standard and unified APL keymaps in use (LoadKeymaps).
  APLKeymaps keymaps;

  // The message box: text, caption, flags -> the button's answer.  The
  // application shows its own box; tests record.
  std::function<int(const std::string& text, const std::string& caption, int flags)> messageBox;
  // Ends the process (std::exit unless a test stands in).
  std::function<void(int status)> exitProcess;
  // A diagnostic line for the log (standard error unless a test stands in).
  std::function<void(const std::string& line)> log;

  // A modal box of the application (messageBox); at an ending of the
  // program (a hangup is noted) none: the text goes to standard error and
  // the box is answered as its close box would answer it.
  int MessageBox(const std::string& text, const std::string& caption, int flags);
  // A failure told: logged, and shown in a box unless the program is
  // ending.
  void TellFailure(const std::string& text, const std::string& caption);
  // A test's stand-in for the box of a server session's question: answers
  // it at once.
  std::function<ServerAnswer(const ServerQuestion&)> serverQuestion;
  // Puts a server session's question to the user in a box that holds
  // nothing: `answered` is called once, on the main thread, when the user
  // answers (never after the box was withdrawn).  Main thread.
  ServerQuestionBox AskServerQuestion(const ServerQuestion& question, std::function<void(ServerAnswer)> answered);
  // A box with only an OK button that nobody waits for (a failure a
  // program's request ran into): shown by the event loop once no task's
  // step is running, so that the program goes on meanwhile.  One of a
  // server session's program (`from`) holds nothing, not even the session,
  // and comes after the session's box before it (ClientGate::ShowNotice).
  void Notify(const std::string& text, const std::string& caption, APLTask* from = nullptr);
  // Shows the boxes Notify left, oldest first (the event loop, between
  // events).
  void ShowNotices();
  // A box of the client's own with only an OK button that holds nothing,
  // neither a program waiting in its own event loop nor the user's
  // sessions, and that nobody waits for: a session's link failed or was
  // lost (FreeBoxes).  Main thread.
  void ShowBoxHoldingNothing(const std::string& text, const std::string& caption);
  [[noreturn]] void ExitProcess(int status);
  void Log(const std::string& line);

 private:
  static FrontEnd* current_;
  FrontEnd* previous_ = nullptr;
  std::vector<APLTask*> tasks_;
  std::vector<std::unique_ptr<APLTask>> ownedTasks_;
  std::vector<std::unique_ptr<APLShell>> ownedShells_;
  std::vector<APLShell*> shells_;
  int nextShellNumber_ = 1;
  std::string pendingDocument_;
  bool documentArrived_ = false;
  // The boxes Notify left.
  struct Notice {
    std::string caption, text;
    APLTask* from;
  };
  std::deque<Notice> notices_;
  std::unique_ptr<FreeBoxes> freeBoxes_;
};

}  // namespace zelk
