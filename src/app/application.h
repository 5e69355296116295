// CZELK: the application object.  Its run operation decides runtime mode,
// handles the events already waiting (a document to open at launch), makes
// the main form (whose construction is the whole start-up), runs the event
// loop while the application runs and a task exists, and quits.  Its idle
// step is the task scheduler: the interpreter threads run for up to three
// ticks per step and their posted main-thread calls are made.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/application.h"
#include "platform/framework/periodical.h"

namespace zelk {

class APLShell;
class FrontEnd;
class HangupSave;
class LCommander;
class TMainMenu;
class TScreen;

// Sets every command item of a menu bar (submenu titles aside) from the
// status `target` and the commanders above it report: enabled, the check
// mark when one is reported, a new text when one is given.  With
// `unansweredOff` an item that no commander answers for is disabled;
// without it, it keeps its state.
void RefreshMenuBarFromCommands(TMainMenu& bar, LCommander& target, bool unansweredOff);

// The desktop's requests that hand the application documents.
namespace document_request {
inline constexpr int kOpen = 1002;
inline constexpr int kPrint = 1003;
}  // namespace document_request

class CZELK : public LApplication, public LPeriodical {
 public:
  explicit CZELK(FrontEnd& frontEnd);
  ~CZELK() override;

  // The application's run: start-up, the event loop until the last task
  // has ended (or a quit), then the quit.  Answers the exit status: 0, or
  // kAbortedRunStatus when start-up was abandoned (an invalid workspace
  // size, a start-up workspace that cannot be loaded).
  static constexpr int kAbortedRunStatus = 1;
  int Run();
  // Its parts: runtime mode, the early event rounds and the main form
  // (false when start-up was abandoned: the abort came back); whether the
  // loop goes on; the end.
  bool Start();
  bool Running() const;
  void Finish();
  // The display was lost while the main thread was inside the window
  // library, which is never returned to (os::SetDisplayLostEnding): the
  // ending a lost display is (a hangup's: every session and every editor's
  // text saved, the watchdog started) is noted, and the run goes on from
  // there to its end.  The program's main then ends the process.
  void RunToTheEndAfterTheDisplayWent();

  // The idle step: the scheduler's hand-round, then the sleep time of the
  // next event wait (3 ticks when every task waits, else 0) and the
  // deletion of tasks that have ended.
  void RunTasks();
  void SpendTime(const os::Event& event) override { RunTasks(); }
  // Milliseconds the next event wait may sleep.
  uint32_t SleepTime() const;
  // The tasks' time while a loop follows the user (the platform's tracking
  // work): they run at their usual pace, making output steps while a menu
  // is held open and no step during a drag; the other steps wait for the
  // main loop, so nothing the loop holds goes away beneath it.  Answers the
  // milliseconds the loop's wait may sleep.
  uint32_t SpendTrackingTime(bool menuOpen);
  // A modal run's wait for its next event is no longer than the tasks'
  // sleep.
  uint32_t ModalWaitTime() const override { return std::min(kModalWait, SleepTime()); }

  // One round of the loop: an event (waiting at most the sleep time) or the
  // idle step.  An exception while one event is handled is logged and the
  // loop goes on; the abort back to the run operation passes.
  void RunOneRound();

  // Keys: a function key types its text into the active session or text
  // window (FunctionKey); every other key goes to the target as it stands.
  void HandleKeyEvent(const os::Event& event) override;
  void HandleKeyUp(const os::Event& event) override;
  // The key closures of the target component, whatever window it is in:
  // true when its key press handler took the key.
  bool FireKeyClosures(const os::Event& event);
  // Every event passes here first: while the first task waits for input,
  // its System object's masks decide whether a key, mouse, activation,
  // move, resize, close or zoom event reaches the windows (the pass mask)
  // and whether it is queued for the APL program (the report mask).
  void DispatchEvent(const os::Event& event) override;
  // A key event as a program's window takes it: on the APL keyboard the
  // character the keymap gives the key (its text and its code) stands in
  // place of the layout's, as it does in every text field of the
  // environment; a key up carries what its key down typed.
  os::Event ProgramWindowKey(const os::Event& event);
  // Function key `index` (0 for F1) with the event's modifiers (Shift
  // chooses keys 16 to 30): types the key's text into the active form when
  // it is a window that takes typing; false when it is not handled.
  bool FunctionKey(int32_t index, uint16_t modifiers);
  // F10 alone opens the active form's menu bar, as on the desktops users
  // know, unless the APL program has given it a text to type.
  bool OpensMenuBar(int32_t index, uint16_t modifiers) const;

  // Installs the menu bar of a window kind (the front end's menuBarOfKind)
  // on the active shell window when it belongs to `shell` (any shell when
  // null); nothing in runtime mode.  The bar is drawn in the window, so it
  // is redrawn with it whatever `redraw` says.
  void SwitchMenuBar(int kind, bool redraw, APLShell* shell);
  // Brings the items of the active form's menu bar up to date from the
  // command status of the target chain.
  void UpdateMenus() override;

  void DoQuit() override;
  // Documents the desktop hands the application (files dropped on a
  // window, the workspace named on the command line): an open request.
  void OpenDocuments(const std::vector<std::string>& files) override;
  // A request to open or print documents (document_request): each path
  // joins the document list unless it is there already, byte for byte; the
  // print flag says whether the request was not to open.  Then, for a
  // request that held documents: an open request opens the last of them
  // (OpenWorkspaceDocument), a print request hands it to PrintDocument.  In
  // runtime mode nothing is opened or printed: the first task's System
  // object gets "onOpen", and the APL program reads the list ("file",
  // "action").
  void OpenOrPrintDocuments(const std::vector<std::string>& files, int request);
  // A workspace document to open.  Before start-up has made the first
  // shell, the first that arrives waits for it (start-up loads it); after
  // it: nothing when it is not a readable workspace file; with the safety
  // setting on and work in a workspace, the user is asked first; then the
  // session loads it.
  void OpenWorkspaceDocument(const std::string& path);
  // Printing a document the desktop hands over does nothing.
  void PrintDocument(const std::string& /*path*/) {}

  // Every document the desktop has handed over, in arrival order, since
  // the APL program last took them; arrival only adds.  The print flag:
  // the last request was not to open.
  const std::vector<std::string>& DocumentList() const { return documentList_; }
  bool PrintRequested() const { return printRequested_; }
  // The APL program has read the list (the System object's "file"): it
  // starts again empty.
  void ForgetDocumentList() { documentList_.clear(); }

  FrontEnd& GetFrontEnd() const { return frontEnd_; }

  // A quit asked for while a modal dialog runs waits for the dialog: the
  // loop carries it out once no modal dialog is left.
  void QuitWhenModalEnds() { quitWhenModalEnds_ = true; }

  // Three ticks: the time an idle step gives the tasks, and the sleep while
  // every task waits.
  static constexpr uint32_t kSliceMs = 50;
  // One tick: the time the tasks get at a time while a loop follows the
  // user, whose menu or drag answers the mouse between two of them.
  static constexpr uint32_t kTrackingSliceMs = 16;
  // The early event rounds before start-up.
  static constexpr int kEarlyRounds = 100;

 private:
  FrontEnd& frontEnd_;
  uint32_t sleepMs_ = kSliceMs;
  std::vector<std::string> documentList_;
  bool printRequested_ = false;
  bool quitWhenModalEnds_ = false;
  // The text each key held down typed in a program's window, by key code,
  // when the APL keyboard gave it in place of the layout's.
  std::map<uint8_t, std::string> programKeyTexts_;
  // The save of the active workspace at a hangup.
  std::unique_ptr<HangupSave> hangupSave_;
  // The screen object (the global Screen): the screen's size and the cursor
  // set over every window, for whatever reads them from the start.
  std::unique_ptr<TScreen> screen_;
};

// The application object that serves `frontEnd` (the running CZELK), or
// null when there is none.
CZELK* ApplicationServingFrontEnd(FrontEnd& frontEnd);

// The Quit command (menu, the desktop, the session window's close box):
// while a modal dialog runs, the dialog comes forward and the quit waits
// for it to end; in runtime mode or while the first task is busy, "onQuitMenu" for the APL
// program; when it cannot be raised (no windowing objects), or otherwise,
// every task is asked to end its session (after the safety question when a
// workspace has contents), a busy task by an attention as well.
void QuitCommand(FrontEnd& frontEnd);
// Asks every task to end its session, without a question: a computing one
// is interrupted and ends at its next input wait.
void EndEverySession(FrontEnd& frontEnd);

// The application's message box: the component library's box (TMessageBox)
// shown modally, with the flags and answers msgbox names.  Return and Enter
// press its default button, Escape and Command-period its cancel button
// (none in a box of Yes and No or of OK alone); a box that ends without an
// answer (its close box) answers kAnswerNone.  The front end shows its
// boxes through it, and the application object, while it exists, routes
// the text controls' boxes (SetMessageBoxHook) to the front end's.
int ShowApplicationMessageBox(const std::string& text, const std::string& caption, int flags);

}  // namespace zelk
