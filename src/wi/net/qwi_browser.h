// The Browser object: a web page in a form.  The page is shown by the
// web-view helper program (zelk-webview, on WebKitGTK), never inside ZELK:
// each browser's control holds a child X window of its form into which the
// helper's view is embedded, and every question about the page (its title,
// text, source, address, selection) and every command (load, stop, back,
// forward, reload, print) travels to the helper.  A finished navigation is
// onReady, a failed one onError, each for the browser that owns the view.
//
// The main thread never waits for the helper: commands are only sent, and
// what the main thread needs back (the view made, a selection for the Copy
// command) it takes when it comes.  A program's questions are asked on the
// program's own thread, which waits for the answer in slices (an interrupt
// ends the wait); a question the page does not answer in time, or whose
// answer would not fit, is an APL error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "components/model/win_control.h"
#include "platform/framework/commander.h"
#include "platform/framework/pane.h"
#include "platform/os/geometry.h"
#include "wi/forms/qwi_visible.h"

namespace zelk {

namespace qwi_browser {
inline constexpr int kClass = 53;
inline constexpr int kText = 0;
inline constexpr int kCaption = 8;
inline constexpr int kContents = 121;
inline constexpr int kStatus = 169;
inline constexpr int kUrl = 256;
inline constexpr int kOffline = 257;
inline constexpr int kCopy = 266;
inline constexpr int kStop = 279;
inline constexpr int kPrint = 283;
inline constexpr int kLoad = 325;
inline constexpr int kRefresh = 326;
inline constexpr int kForward = 350;
inline constexpr int kBack = 351;
inline constexpr int kOnError = 41;
inline constexpr int kOnReady = 42;
// The longest URL "load" takes.
inline constexpr uint32_t kLongestUrl = 999;
}  // namespace qwi_browser

class QwiBrowser;

// What the child X window that holds a browser's page (its embedder) was
// last told: where it stands in the form and whether it shows.  Update
// answers what to tell it now for the control's frame and visibility:
// only what changed, or, once the helper's view has just been put in it
// (anew), both, whatever was told before, since the control may have been
// shown or hidden while the view was being made.
class EmbedderState {
 public:
  struct Told {
    bool place = false;  // put it at the frame
    bool show = false;
    bool hide = false;
  };
  EmbedderState() = default;
  // Made at `frame`, shown.
  explicit EmbedderState(const os::Rect& frame) : placed_(frame), shown_(true) {}
  Told Update(const os::Rect& frame, bool visible, bool anew = false);

 private:
  os::Rect placed_{};
  bool shown_ = false;
};

// The browser's control: a pane whose place in the window the embedded
// view follows.
class MWebBrowser : public LPane, public LCommander, public TWinControl {
 public:
  explicit MWebBrowser(TComponent* owner);
  ~MWebBrowser() override;

  void DrawSelf(gfx::Port& port) override;
  // The browser becomes the target (a click in the page).
  void SetFocus() override;
  // Copy copies the page's selection; it is enabled while the page says
  // there is one.
  bool ObeyCommand(CommandT command, void* parameter) override;
  void FindCommandStatus(CommandT command, CommandStatus& status) override;
  // The page is asked for its selection, which replaces the clipboard's
  // contents when it comes (an empty selection empties it).
  void CopySelection();
  void SelectionChanged(bool some) { hasSelection_ = some; }

  // Has the helper make the view (starting the helper when it does not
  // run, or runs no longer), without waiting for it: false with the reason
  // when it cannot be asked.
  bool MakeView(std::string& why);
  // The helper's answer to the making of the view, when it has come: the
  // view is put into the pane.  False when the helper made none.
  bool TakeMadeView();
  // Puts the embedded view where the pane is now, shown when the pane is
  // (anew: told both, as when the view has just been put in).
  void UpdateWebViewFrame(bool anew = false);
  // The helper that held the view ended.
  void ViewLost() {
    generation_ = 0;
    hasSelection_ = false;
  }
  bool HasView() const;
  // A key the page did not take goes on to the form (its shortcuts).
  void ForwardKey(int64_t keyAndModifiers);
  uint32_t ViewNumber() const { return view_; }

  QwiBrowser* Owner = nullptr;
  uint8_t Offline = 0;
  // The web data the view keeps its pages' cookies, caches and storage in:
  // empty for the user's, which the browsers of his own sessions share;
  // a server session's browsers have data of their own (QwiWebDataOf).
  std::string webData;

 private:
  uint32_t view_ = 0;
  uint64_t generation_ = 0;  // the helper the view lives in
  uint32_t making_ = 0;      // the request that makes the view, until answered
  unsigned long embedder_ = 0;
  EmbedderState embedderState_;
  bool hasSelection_ = false;
};

class QwiBrowser final : public QwiVisctrl {
 public:
  QwiBrowser(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  ~QwiBrowser() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  // The members that ask the page are read on the program's thread.
  bool ReadOnTaskThread(int member) const override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

  MWebBrowser* Browser() const;

 private:
  // The members that ask the page (on the program's thread).
  int AskPage(int member, uint8_t* result, int64_t room);
  int Load(QwiArg argument);
};

// Starts the web-view service for the first Browser: 1 when it runs, 0 when
// it cannot (no X11 display, the helper missing or failing), after telling
// the task why: the reason goes with the program's error.
int QwiInitWebAdapter(QwiTaskSite* task);
// Starts the web-view helper ahead of the first Browser, so that its pages
// come without waiting for WebKit to start: on an X11 display with the
// helper program present, and silently not otherwise (the first Browser
// then answers NONCE ERROR).
void QwiStartWebAdapterAhead();
// Ends the helper and removes its folder: the program's last step, by
// whatever way it ends (a hangup's too, which ends by the signal and runs
// no destructors).
void QwiStopWebAdapter();

// The web data of a task's browsers: empty (the user's) for a task of this
// machine; for a server session a name of its own, the same for all its
// browsers, so that nothing a page of the user's left (a login) reaches
// the session's pages, nor the other way round.  Main thread.
std::string QwiWebDataOf(QwiTaskSite* task);
// The task ends: the web data of its browsers ends with it (once their
// views are gone).  Main thread.
void QwiEndWebData(QwiTaskSite* task);
// Whether a URL may be loaded: http, https, file and about addresses.
bool QwiBrowserUrlAllowed(std::string_view url);
// The factory's maker for the class.
QwiObj* QwiMakeBrowser(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
