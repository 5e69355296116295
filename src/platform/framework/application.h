// The application: the top commander and the event dispatcher.  It takes
// events from the window system and hands each to the window and part it
// belongs to, keys to the target, idle time to the idlers, and after every
// event draws what was invalidated and presents it.  ProcessMessages serves
// modal runs: it handles what is pending and, when nothing is, waits for an
// event (or a timer) with a time-out instead of spinning.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/framework/commander.h"
#include "platform/os/event.h"

namespace zelk {

class LWindow;

class LApplication : public LCommander {
 public:
  LApplication();
  ~LApplication() override;

  // The one application (the last one made), or null.
  static LApplication* Current() { return current_; }

  // Runs the event loop until Quit.
  void Run();
  void Quit() { running_ = false; }
  bool IsRunning() const { return running_; }

  // Takes one event, waiting at most timeout_ms, and dispatches it; with no
  // event, gives the idlers their time.  Answers whether an event came.
  bool ProcessNextEvent(uint32_t timeout_ms);
  // Handles pending events (at most 100); when none is pending, first waits
  // up to ModalWaitTime for one.
  virtual void ProcessMessages();
  static constexpr uint32_t kModalWait = 50;
  // How long a modal run waits for an event before the idlers get their
  // time: kModalWait, or less when an idler has work due sooner.
  virtual uint32_t ModalWaitTime() const { return kModalWait; }
  // Dispatches one event.
  virtual void DispatchEvent(const os::Event& event);
  // Told every event ProcessNextEvent takes, before it is dispatched (the
  // help tags of the component library go at a click or a key).
  static void (*event_observer)(const os::Event& event);
  // Draws and presents every window with something to show.
  void UpdateWindows();

  // Hooks of the dispatch.
  virtual void HandleMouseDown(const os::Event& event);
  virtual void HandleKeyEvent(const os::Event& event);
  virtual void HandleKeyUp(const os::Event& event) {}
  virtual void HandleMouseMoved(const os::Event& event);
  virtual void HandleMouseUp(const os::Event& event);
  virtual void HandleWheel(const os::Event& event);
  // Files dropped on a window or handed to the application.
  virtual void OpenDocuments(const std::vector<std::string>& files) {}
  // The desktop asks to quit.
  virtual void DoQuit() { Quit(); }
  // A click in a window other than the front modal window: refused with a
  // beep by default.
  virtual bool AllowClickIn(LWindow* window) const;
  // The cursor for the mouse over nothing of ours.
  virtual void AdjustCursor(const os::Event& event);
  // Menu updates before a menu is used (none here).
  virtual void UpdateMenus() {}

  // The window system activated a window: it becomes the active one, unless
  // a modal window is in front, which is brought forward instead.
  virtual void ActivateFromSystem(LWindow& window);

  // The modal window in front: the window of the innermost modal run that
  // is shown, else a shown window marked modal; null when none.  While it
  // runs, no other window (floating ones aside) takes a click or becomes
  // the active window.
  static LWindow* FrontModalWindow();
  // The modal window comes to the front and takes the keys; one the window
  // manager minimised, or that went off the screen, comes back first.
  static void BringModalForward(LWindow* modal);

  // A modal run of a window, for the length of the object's life (runs
  // nest: the last one begun is the innermost).  For the run the window is
  // marked modal for the window in front as it begins, the one it was
  // asked from: a window manager keeps it above that one, whenever a
  // manager runs.
  class ModalRun {
   public:
    explicit ModalRun(LWindow* window);
    ~ModalRun();
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;
    // Whether the run was ended from outside (EndModalRunsOf): its loop
    // leaves at its next turn, as if cancelled.
    bool Ended() const;

   private:
    size_t place_;
  };
  // Whom a modal run begun now is for (the application tells: the task
  // whose step shows the window), kept with the run; null for nobody.
  static std::function<const void*()> modal_run_owner;
  // Ends every modal run going on for `owner`.
  static void EndModalRunsOf(const void* owner);
  // A window is going: it leaves the modal runs.
  static void ForgetModalWindow(LWindow* window);
  // A window asked to come to the front while a modal window holds the
  // application comes up behind it, and to the front once the run ends
  // (the last one asked for).
  static void SelectWhenModalRunEnds(LWindow* window);
  // How many modal runs are going on now.
  static size_t ModalDepth();

 private:
  static LApplication* current_;
  bool running_ = false;
};

}  // namespace zelk
