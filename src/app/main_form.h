// TMainForm: the start-up form.  Its construction is the whole start-up:
// the settings, the first task with its shell and session window, the
// session start (workspace size, banner, INI files), the first session
// messages, the splash, and the task's first turn.  Afterwards it shows as
// the splash for 1.5 s (never in runtime mode), then hides and shows the
// session window; its labels carry the fonts the dialogs, the session and
// the editors use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "components/graphics/fonts.h"
#include "components/model/form.h"
#include "platform/framework/pane.h"

namespace zelk {

class FrontEnd;
class TTimer;

// The start-up form's view resource and its label panes.
inline constexpr int16_t kMainFormView = 1000;
inline constexpr PaneIDT kDialogFontLabel = 5001;
inline constexpr PaneIDT kSessionFontLabel = 5002;
inline constexpr PaneIDT kEditorFontLabel = 5005;
inline constexpr PaneIDT kTitleLabel = 5007;

// A label that carries a font: the pane, the component name (pstring), then
// pstring caption, pstring font name, s16 size, u16 face bits, s32 colour
// (0xRRGGBB).  Its class id is 'ZFNT'.
class TFontLabel : public LPane, public TControl {
 public:
  explicit TFontLabel(LStream& stream);
  void DrawSelf(gfx::Port& port) override;
  std::string caption;
  int32_t colour = 0;
};

// Registers the classes the application's own view resources name.
void RegisterApplicationClasses();

class TMainForm : public TForm {
 public:
  // Builds the form from view resource 1000 and runs the start-up.
  explicit TMainForm(FrontEnd& frontEnd);
  ~TMainForm() override;

  TFont* GetDialogFont();
  TFont* GetEditorFont();
  // The session font, its size set to the text_font_size setting first.
  TFont* GetSessionFont();

  // The splash timer's handler: once the first shell has its task, the
  // splash hides and the session window shows.
  void SplashTimerFired(TObject* sender);

  TTimer* SplashTimer() const { return splashTimer_; }
  static constexpr int32_t kSplashMs = 1500;

 private:
  void StartUp();
  // The session start of the first shell, with the stored workspace size
  // in KB (0: the wssize setting).
  void StartSession(int64_t storedKilobytes);

  FrontEnd& frontEnd_;
  TFontLabel* dialogFontLabel_ = nullptr;
  TFontLabel* sessionFontLabel_ = nullptr;
  TTimer* splashTimer_ = nullptr;
  // The timer's closure calls into this plain object, which calls the form:
  // the form's own TObject lies deep among its bases.
  struct SplashHandler : TObject {
    TMainForm* form = nullptr;
    void Fired(TObject* sender) { form->SplashTimerFired(sender); }
  } splashHandler_;
  TFontLabel* editorFontLabel_ = nullptr;
  TFontLabel* titleLabel_ = nullptr;
};

class APLShell;
class APLTask;
class APLTaskLocal;
class TAPLShellWindow;

// A further session beside the first: a local task with its shell and
// session window, the window cascaded 16 pixels below and right of `from`
// (when given), the workspace of the wssize setting, the thread started.
// `parent` is the task that asks for it (a child task started from APL),
// whose library table the new task takes.  Each failure shows its message,
// discards what was made and answers null.  Main thread only.
APLShell* OpenFurtherSession(FrontEnd& frontEnd, TAPLShellWindow* from = nullptr,
                             APLTaskLocal* parent = nullptr);

// A session of a remote task: its interpreter runs in the interpreter
// server at host:port (an empty host: "localhost"; a port of 0: 1134),
// reached with the key in this user's configuration folder.  A server that
// cannot be reached, or refuses the key, is told in a message box and
// answers null.  Main thread only.
inline constexpr int kDefaultServerPort = 1134;
APLShell* OpenRemoteSession(FrontEnd& frontEnd, const std::string& host, int port,
                            TAPLShellWindow* from = nullptr);

// A child task started by an APL program: local, or remote when a host is
// named; with its own shell, System object and, unless it is a background
// task, its own session window placed at the geometry given (pixels).
struct ChildSessionRequest {
  std::string host;  // empty: a local child
  int port = kDefaultServerPort;
  bool background = false;
  double workspaceBytes = 0;  // what the child asks for
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool show = true;
  APLTaskLocal* parent = nullptr;  // a local child takes its library table
  // Runs once everything is made, before the child's thread starts.
  std::function<void(APLTask&)> beforeStart;
};
// The child's shell, its thread started, and the workspace size it got;
// null, with nothing left made and no message shown, when the task, the
// connection, the shell, the System object or the window cannot be made,
// or the workspace is below 100 KB.  Main thread only.
APLShell* OpenChildSession(FrontEnd& frontEnd, const ChildSessionRequest& request, double& workspaceBytes);

// The banner's first two lines, then the size and version line.
std::string BannerText(uint64_t workspaceBytes, const char* version);

}  // namespace zelk
