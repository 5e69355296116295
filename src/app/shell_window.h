// TAPLShellWindow: the base of every window that belongs to an interpreter
// task (session, editors, watch, debugger, display, chart).  It knows its
// shell, its task and its kind, answers session messages, and offers the
// operations the task's steps call on a task's windows: the session's output
// and caret line, the type-ahead keys, a watch window's expression and
// output.  What a kind of window does not have is a neutral default.
//
// Every shell window also has a title of at most 50 characters (its caption
// and its entry in the Window menu), a modified flag (a star before the
// caption and a check mark in the Window menu), a position kept per workspace and object in the desktop INI
// file, and the commands of the Window menu (window_menu.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/model/form.h"

namespace zelk {

class APLShell;
class APLTask;
class FrontEnd;
class TMenuItem;

// The commands every shell window answers.
namespace window_command {
inline constexpr CommandT kCloseWindow = 13100;
inline constexpr CommandT kCloseEditDebug = 13101;
inline constexpr CommandT kTile = 13102;
inline constexpr CommandT kCascade = 13103;
inline constexpr CommandT kNextWindow = 13104;
inline constexpr CommandT kWindow0 = 13105;  // ... kWindow0 + 9: the listed windows
inline constexpr CommandT kMoreWindows = 13115;
inline constexpr CommandT kZoom = 13120;
inline constexpr CommandT kCollapse = 13121;
inline constexpr CommandT kBringAllToFront = 13122;
inline constexpr CommandT kHelpContents = 13200;
inline constexpr CommandT kHelpSearch = 13201;
}  // namespace window_command

// The menu set a window kind shows: 1 the editors (kinds 2 and 4), 2 watch
// and display windows (8 and 32), 3 the debugger (16), 4 chart windows
// (64), 0 every other kind.
int MenuSetOfWindowKind(int kind);

class TAPLShellWindow : public TForm {
 public:
  // An empty form of that kind; or a form from a view resource.
  explicit TAPLShellWindow(int kind);
  TAPLShellWindow(TComponent* owner, int16_t view_id, int kind);
  // Leaves its shell's window list.
  ~TAPLShellWindow() override;

  int WindowKind() const { return kind_; }
  // Explorer windows change kind with what they show; an editor learns
  // whether it holds a function or a variable when it opens.
  void SetWindowKind(int kind) { kind_ = kind; }
  APLShell* shell = nullptr;
  APLTask* task = nullptr;

  // --- title and modified flag ---
  static constexpr size_t kTitleLength = 50;
  // The title is the text up to its first NUL, at most 50 characters; the
  // caption shows it.
  void SetTitle(std::string_view text);
  // The title that names a file by its path (the form the user knows, with
  // "/" between folders): the whole path when it fits the title's length,
  // else its end after an ellipsis, from a folder's start where one falls
  // in it, so that the file's name shows whole.
  static std::string PathTitle(std::string_view path);
  const std::string& GetTitle() const { return title_; }
  bool IsModified() const { return modified_; }
  // Sets the flag, which the caption shows ("*" before the title); an
  // unchanged flag does nothing.
  void SetModified(bool modified);
  static constexpr char kModifiedMark[] = "*";
  // How often the modified state changed (tests).
  int modifiedChanges = 0;

  // The task's session is about to end (its session window closes, or the
  // program quits): a window with unsaved work asks the user, as closing
  // it alone would, and answers whether the session may end.
  virtual bool MaySessionEnd() { return true; }

  // --- work not in the workspace, at a hangup ---
  // A hangup ends every session without asking the user: a window holding
  // work that is not in the workspace (an editor's text not yet fixed)
  // gives it up without a box.  The name of the object the work is for and
  // its text, both UTF-8 (LF line ends); none when the window holds no
  // such work.
  struct HeldWork {
    std::string name;
    std::vector<uint8_t> utf8Text;
  };
  virtual std::optional<HeldWork> WorkNotInWorkspace() { return std::nullopt; }
  // Puts that work into the workspace without a box, now that its task waits
  // for input; the reason it could not (UTF-8), or empty when it is there
  // now.
  virtual std::string FixWorkWithoutAsking() { return "nothing to fix"; }

  // --- out of service ---
  bool IsShuttingDown() const { return shuttingDown_; }
  // Takes the window out of service: its panes are deactivated, closing it
  // later runs no close handler, and it keeps no position.
  virtual void Shutdown();

  // --- the position in the desktop INI file ---
  // Section "<workspace name>:<key>", keys top, left, width and height.
  void SaveWindowPosition(const std::string& key);
  // Read back when the save_window_positions setting is on: the size is
  // kept at least the window's minimum and at most the work area, and a
  // window that would start outside the work area (or within 50 pixels of
  // its bottom or right edge) starts at its top or left edge.
  void RestoreWindowPosition(const std::string& key);

  // A session message (apl_shell.h lists them).  The base closes (1), sets
  // the frame (2, argument 2 a pointer to {top, left, bottom, right}),
  // collapses (3), expands (4 zoomed, 5 unzoomed), and enables (203, 302)
  // or disables (301) the window.
  virtual void HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2);

  // The close handler: the window leaves its shell and is freed.
  virtual void FormClose(TObject* sender, int32_t& action);

  // The Window-menu commands (window_command).  About, Quit and
  // Preferences (1, 10, 27) are the first shell's session window's: any
  // other window hands them to it.
  bool ObeyCommand(CommandT command, void* parameter) override;
  void FindCommandStatus(CommandT command, CommandStatus& status) override;

  // Before its menus show: the Window menu lists the open windows (one
  // line each, the rest of its window lines hidden; "More Windows..." only
  // past ten).
  void NotifyMenu() override;
  // Becoming active, the window has the application install the menu bar
  // of its kind (CZELK::SwitchMenuBar) and bring its items up to date.  The
  // first time, the window also widens to its usable width.
  void Activate() override;
  // The first showing places the window among those open (NewWindowFrame:
  // never exactly over another, on the work area); windows out of service
  // (the preference samples) stand where they are put.
  void Show() override;
  // The narrowest the window opens: every title of its menu bar shows and
  // its title fits the title bar (at most the work area's width).
  int32_t UsableWidth() const;
  // Shows the menu bar `make` gives for a kind, unless the window already
  // shows that kind's menu set or has a bar of its own (the session
  // window's).  The first bar makes the window taller by its height, as
  // the session window's does, unless the window took its size from a
  // saved position (saved with the bar in it): the frame then keeps it.
  void ShowKindMenuBar(int kind, const std::function<TMainMenu*(TComponent* owner, int kind)>& make);
  // The window shows no menu bar from now on, its kind's included: the menu
  // it has goes, and activation installs none.  Called before the window
  // first shows (no bar has taken room in it yet), so its client height
  // stays as it is.
  void RemoveMenuBar();
  // The bar ShowKindMenuBar installed (null: none) and its menu set.
  TMainMenu* KindMenuBar() const { return kindMenuBar_.get(); }
  int KindMenuSet() const { return kindMenuSet_; }
  // The items the program's menus put in the window's bar (the front end's
  // showProgramMenus makes them; each leaves the bar as it goes), and the
  // hidden-menus word they were shown with.
  std::vector<std::unique_ptr<TMenuItem>> programMenuItems;
  uint32_t programHiddenMenus = 0;
  void DropProgramMenuItems();

  // --- output ---
  // Appends output text (host characters, CR ending lines).  While the
  // overtype flag is set the text replaces the caret line's characters from
  // the caret on instead.
  virtual void AppendText(std::string_view text) {}
  // A note for the user (screen text), on a line of its own at the end of
  // the session, as the environment's own messages are: before the prompt
  // of a task that waits.  Windows without a session text ignore it.
  virtual void AppendNote(std::string_view screenText) {}
  bool overtype = false;
  // Error messages and ordinary output may look different.
  virtual void SetErrorOutput(bool error) {}
  // A session control code (the output's line feed, backspace and bell,
  // ⎕CC and the processors' session control): 1 clears the text, 2 puts
  // the caret at its start, 3 at its line's start; 4 to 7 move the cursor
  // up, down, left and right; 10 and 11 erase to the end of the line and of
  // the text; 16 selects the line and keeps the cursor; 17 inserts a line
  // above; 18 deletes the character at the caret, 19 inserts a blank there;
  // 35 beeps; 101 to 108 set the output colour.  Others do nothing.  0
  // done, else an APL error code.
  virtual int SessionControl(int code) { return 0; }
  // Places the cursor at a column (at most 254) of a line (-1: the caret's
  // line), adding empty lines at the end and blanks at the line's end as
  // needed.
  virtual void SetSessionCursor(int32_t column, int32_t line) {}
  // The width of the window's text in characters.
  virtual int32_t TextWidthInCharacters() const { return 80; }
  // The whole text of a session (host characters, CR between lines), and
  // the whole text replaced: false for a window that keeps none.
  virtual std::string WholeText() const { return {}; }
  virtual bool ReplaceWholeText(std::string_view /*hostText*/) { return false; }

  // --- input ---
  // The text of the line that holds the caret (host characters).
  virtual std::string CaretLine() const { return {}; }
  // The caret's column within its line and the caret's line.
  virtual void CaretInfo(int32_t& column, int32_t& line) const {
    column = 0;
    line = 0;
  }
  // The next key typed ahead while the interpreter ran (host character),
  // or -1 when none is waiting.
  virtual int TakeTypeAheadKey() { return -1; }
  // All keys typed ahead, in internal characters and followed by a NUL,
  // when they fit in `size` bytes: 0 and their count (the type-ahead then
  // empty); else 4, the keys kept.  A window that keeps none has none.
  virtual int ReadTypeahead(char* /*buffer*/, size_t /*size*/, size_t& count) {
    count = 0;
    return 0;
  }
  // The task waits for a typed line: a line typed ahead is submitted now.
  virtual void InputAwaited() {}
  // The line a start-up load or a type-ahead submitted, shown as typed.
  virtual void ShowSubmittedLine(std::string_view hostText) {}
  // A function key's text (host characters), typed at the caret as if
  // keyed: in a session window a CR submits the line as Return does.
  // False for a window that takes no typing.
  virtual bool TypeFunctionKeyText(std::string_view hostText) { return false; }
  // A line typed on the user's behalf (internal characters: a menu's or
  // the debugger's command), submitted as the session window submits it;
  // false for a window that submits no lines, or a line the task refused
  // (the caller then hands the line to the task itself, which refuses it
  // again).
  virtual bool SubmitText(const std::string& internalLine) { return false; }
  // The command SubmitText gave is not shown: the answer to it starts on a
  // fresh line.
  virtual void StartAnswerLine() {}

  // --- editors and watch windows ---
  virtual std::string ShownName() const { return {}; }
  virtual bool HasPendingExpression() const { return false; }
  virtual std::string PendingExpression() { return {}; }
  virtual void ResetOutput() {}
  virtual void AppendOutput(std::string_view text) {}
  // The task pauses while its program runs (⎕DL) and its workspace holds
  // still until this returns: a window that shows a value of it (a watch
  // window on a name) may show the value as it is now.  It may run while a
  // menu is held open: it changes what the window shows and nothing more
  // (it closes, moves and resizes no window).
  virtual void FollowWhileRunning() {}

 protected:
  // The front end of the window's task (or the current one).
  FrontEnd* OwningFrontEnd() const;

 private:
  // The close handler's closure calls into this plain object.
  struct CloseHandler : TObject {
    TAPLShellWindow* window = nullptr;
    void Closing(TObject* sender, int32_t& action) { window->FormClose(sender, action); }
  } closeHandler_;
  void InitShellWindow();
  void ShowCaption();

  // The session window of the first shell when it is not this window.
  TAPLShellWindow* ApplicationCommandWindow() const;

  // Widens the window to its usable width, keeping it on the work area.
  void WidenToUsableWidth();

  int kind_;
  bool placed_ = false;
  os::Rect placedFrame_;  // where the first showing put the window
  bool widened_ = false;
  std::unique_ptr<TMainMenu> kindMenuBar_;
  int kindMenuSet_ = -1;
  bool withoutMenuBar_ = false;
  bool sizeFromSavedPosition_ = false;
  std::string title_;
  bool modified_ = false;
  bool shuttingDown_ = false;
};

}  // namespace zelk
