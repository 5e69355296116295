// The start-up sequence, the session start of the first shell and the
// splash.
#include "app/main_form.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/apl_keyboard.h"
#include "app/apl_shell.h"
#include "app/apl_task_local.h"
#include "app/apl_task_remote.h"
#include "app/application.h"
#include "app/front_end.h"
#include "app/plain_session_window.h"
#include "app/reports.h"
#include "app/shell_window.h"
#include "components/base/mem_ini_file.h"
#include "components/model/timer_screen_mouse.h"
#include "host/exchange/startup_text.h"
#include "host/resources/stream.h"
#include "host/settings/command_line.h"
#include "host/system/standalone_app.h"
#include "interpreter/engine/workspace_sizes.h"
#include "platform/framework/view_reader.h"
#include "platform/os/desktop.h"

#ifndef ZELK_VERSION
#define ZELK_VERSION "0.0.0"
#endif

namespace zelk {
namespace {

constexpr char kProgramName[] = "ZELK";
constexpr char kFontLabelClass[] = "ZFNT";
// Attempts at the first task before the program gives up.
constexpr int kTaskAttempts = 3;
constexpr int64_t kSmallestWorkspaceKilobytes = 100;
// A further session window lies this far below and right of the one it came from.
constexpr int32_t kCascadeStep = 16;
constexpr char kUnknownError[] = "An unknown application error has occurred - quitting APL";

gfx::Rect LocalRect(const LPane& pane) {
  const os::Rect r = pane.CalcLocalFrameRect();
  return {r.top, r.left, r.bottom, r.right};
}

TFontLabel* FindLabel(TForm& form, PaneIDT id) {
  auto* label = dynamic_cast<TFontLabel*>(form.FindPaneByID(id));
  if (!label) throw LException(OSType("nilP"));
  return label;
}

// A warning of the settings as a box shows it: the line that gave the
// value ("Given by ...") apart from what is wrong with it.
std::string BoxText(const std::string& warning) {
  std::string text;
  for (char c : warning) text += c == '\n' ? std::string("\r\r") : std::string(1, c);
  return text;
}

// The default place of each kind of window the preference file keeps.
struct WindowDefaults {
  const char* window;
  std::array<int32_t SettingsBlock::*, 4> fields;  // left, top, width, height
};
constexpr WindowDefaults kWindowDefaults[] = {
    {"session window", {&SettingsBlock::session_win_default_x, &SettingsBlock::session_win_default_y,
                        &SettingsBlock::session_win_default_w, &SettingsBlock::session_win_default_h}},
    {"editor window", {&SettingsBlock::edit_win_default_x, &SettingsBlock::edit_win_default_y,
                       &SettingsBlock::edit_win_default_w, &SettingsBlock::edit_win_default_h}},
    {"debugger window", {&SettingsBlock::debug_win_default_x, &SettingsBlock::debug_win_default_y,
                         &SettingsBlock::debug_win_default_w, &SettingsBlock::debug_win_default_h}},
    {"watch window", {&SettingsBlock::watch_win_default_x, &SettingsBlock::watch_win_default_y,
                      &SettingsBlock::watch_win_default_w, &SettingsBlock::watch_win_default_h}},
};

// The settings of a window's default place that lie beyond the screens: a
// size larger than they are (or below 0), a position at which the window
// would show nothing of itself on them.  A window is never made so: its
// four settings go back to their defaults (the window's own placement) and
// each of the damaged ones is told with the line that gave it.
std::vector<std::string> MendWindowDefaults(Settings& settings, const os::Rect& screens) {
  std::vector<std::string> warnings;
  SettingsBlock& block = settings.block;
  for (const WindowDefaults& window : kWindowDefaults) {
    const auto [x, y, w, h] = window.fields;
    std::vector<int32_t SettingsBlock::*> damaged;
    const int64_t width = std::max<int64_t>(block.*w, 1), height = std::max<int64_t>(block.*h, 1);
    if (block.*x >= screens.right || block.*x + width <= screens.left) damaged.push_back(x);
    if (block.*y >= screens.bottom || block.*y + height <= screens.top) damaged.push_back(y);
    if (block.*w < 0 || block.*w > screens.Width()) damaged.push_back(w);
    if (block.*h < 0 || block.*h > screens.Height()) damaged.push_back(h);
    if (damaged.empty()) continue;
    std::string text = std::string("The ") + window.window +
                       "'s place in the preference file lies beyond the screen: the default is used\r";
    for (int32_t SettingsBlock::*field : damaged) {
      for (const SettingRow& row : SettingsTable) {
        if (row.number != field) continue;
        const std::string& origin = SettingOrigin(settings, row.name);
        text += "\rGiven by " + (origin.empty() ? std::string(row.name) : origin);
      }
    }
    warnings.push_back(text);
    for (int32_t SettingsBlock::*field : window.fields) block.*field = settings.defaults.*field;
  }
  return warnings;
}

}  // namespace

// --- the font labels ---------------------------------------------------------------

TFontLabel::TFontLabel(LStream& stream) : LPane(stream), TControl(stream, this) {
  caption = stream.ReadPString();
  const std::string fontName = stream.ReadPString();
  const int16_t size = stream.ReadS16();
  const uint16_t face = stream.ReadU16();
  colour = stream.ReadS32();
  GetFont()->SetName(fontName);
  if (size > 0) GetFont()->SetSize(size);
  GetFont()->SetStyle(face);
}

void TFontLabel::DrawSelf(gfx::Port& port) {
  const ControlFontStyleRec* traits = GetFont()->TextTraits();
  port.TextFont(traits->font);
  port.TextSize(traits->size);
  port.TextFace(traits->style);
  port.RGBForeColor({uint16_t(((colour >> 16) & 0xFF) * 257), uint16_t(((colour >> 8) & 0xFF) * 257),
                     uint16_t((colour & 0xFF) * 257)});
  const gfx::Rect r = LocalRect(*this);
  const int32_t width = port.StringWidth(caption);
  port.MoveTo(r.left + (r.right - r.left - width) / 2, r.top + port.GetFontInfo().ascent);
  port.DrawString(caption);
}

void RegisterApplicationClasses() {
  if (URegistrar::IsRegistered(OSType(kFontLabelClass))) return;
  URegistrar::RegisterClass(OSType(kFontLabelClass),
                            [](LStream& stream) -> LPane* { return new TFontLabel(stream); });
}

// --- the banner ------------------------------------------------------------------------

std::string BannerText(uint64_t workspaceBytes, const char* version) {
  return std::string("ZELK for Macintosh\r") + "An APL system by the ZELK developers\r" +
         SizeAndVersionLine(workspaceBytes, version) + "\r";
}

// --- the start-up form --------------------------------------------------------------------

TMainForm::TMainForm(FrontEnd& frontEnd) : TForm(nullptr, kMainFormView), frontEnd_(frontEnd) {
  dialogFontLabel_ = FindLabel(*this, kDialogFontLabel);
  sessionFontLabel_ = FindLabel(*this, kSessionFontLabel);
  editorFontLabel_ = FindLabel(*this, kEditorFontLabel);
  titleLabel_ = FindLabel(*this, kTitleLabel);
  for (TFontLabel* label : {dialogFontLabel_, sessionFontLabel_, editorFontLabel_, titleLabel_})
    label->Parent.Set(this);
  sessionFontLabel_->caption = std::string("Version ") + ZELK_VERSION;
  splashTimer_ = new TTimer(this);
  // It runs once start-up has ended: a message box during start-up runs
  // the loop, and the splash must not give way to the session under it.
  splashTimer_->Enabled.Set(false);
  splashTimer_->Parent.Set(this);
  splashHandler_.form = this;
  splashTimer_->OnTimer.Set(&splashHandler_, &SplashHandler::Fired);
  try {
    StartUp();
  } catch (...) {
    // A form whose start-up failed is no main form (and its destructor
    // does not run).
    if (frontEnd_.mainForm == this) frontEnd_.mainForm = nullptr;
    delete splashTimer_;
    throw;
  }
}

TMainForm::~TMainForm() {
  if (frontEnd_.mainForm == this) frontEnd_.mainForm = nullptr;
  delete splashTimer_;
}

TFont* TMainForm::GetDialogFont() { return dialogFontLabel_->GetFont(); }
TFont* TMainForm::GetEditorFont() { return editorFontLabel_->GetFont(); }
TFont* TMainForm::GetSessionFont() {
  sessionFontLabel_->GetFont()->SetHeight(frontEnd_.settings.block.text_font_size);
  return sessionFontLabel_->GetFont();
}

void TMainForm::StartUp() {
  frontEnd_.mainForm = this;

  // Settings: the defaults, the preference file (not in runtime mode), then
  // the lines given to the front end; the parser sees only the program's name.
  const int64_t stored = FindBundledWorkspace(frontEnd_.application.bundle);
  frontEnd_.runtimeMode = stored != 0;
  const int64_t storedKilobytes = stored > 0 ? stored : 0;
  Settings& settings = frontEnd_.settings;
  LoadDefaultSettings(settings);
  settings.runtimeMode = frontEnd_.runtimeMode;
  settings.block.c256 = true;
  const char* const argv[] = {kProgramName, nullptr};
  ParseCommandLine(settings, 1, argv);
  for (const std::string& line : frontEnd_.settingLines)
    ApplySettingString(settings, line, kProgramName, "the start-up setting \"" + line + "\"");
  ClampSettings(settings);
  // What the settings held that start-up passed over (a preference file it
  // could not read, a charset no translation has, a value out of range)
  // is told, as the terminal front end tells it.
  for (const std::string& warning : settings.warnings)
    frontEnd_.MessageBox(BoxText(warning), kWarningCaption, msgbox::kError);
  // What the writes of a killed process left goes.
  RemoveStaleTemporariesAtStart(settings);
  settings.block.default_apl = 0;
  // A workspace document opened at launch is loaded like a loadws one.
  if (frontEnd_.DocumentArrived() && !frontEnd_.runtimeMode) {
    settings.block.loadws = frontEnd_.PendingDocument();
    frontEnd_.ClearPendingDocument();
    ClampSettings(settings);
  }
  // A window's place beyond the screen is mended before any window is made.
  for (const std::string& warning : MendWindowDefaults(settings, os::AllScreensBounds()))
    frontEnd_.MessageBox(warning, kWarningCaption, msgbox::kError);
  KeepStartupSettings(settings);

  // The first task: a few attempts, then the program gives up.
  APLTaskLocal* task = nullptr;
  for (int attempt = 0; attempt < kTaskAttempts && !task; ++attempt) {
    try {
      if (frontEnd_.makers.failingTaskAttempts > 0) {
        --frontEnd_.makers.failingTaskAttempts;
        throw std::bad_alloc();
      }
      task = static_cast<APLTaskLocal*>(&frontEnd_.AddTask(std::make_unique<APLTaskLocal>(frontEnd_)));
    } catch (const std::exception&) {
      task = nullptr;
    }
  }
  if (!task) {
    ShowStartupError(frontEnd_, "Cannot create initial APL task");
    throw AbortRun{};
  }
  task->startsTheApplication = true;

  if (frontEnd_.makers.failShell)
    ReportOutOfMemory(frontEnd_, "Cannot create APL shell", severity::kFatal);
  APLShell& shell = frontEnd_.AddShell(std::make_unique<APLShell>(frontEnd_, *task));

  auto make = [&](const auto& maker, const char* failure, auto&&... arguments) {
    if (!maker) return;
    try {
      maker(arguments...);
    } catch (...) {
      ReportOutOfMemory(frontEnd_, failure, severity::kFatal);
    }
  };
  make(frontEnd_.makers.systemObject, "Cannot create system object", *task);
  make(frontEnd_.makers.helpObject, "Cannot create help object");
  make(frontEnd_.makers.findDialog, "Cannot create find dialog", static_cast<TForm*>(this));

  TAPLShellWindow* session = nullptr;
  try {
    session = frontEnd_.makers.sessionWindow ? frontEnd_.makers.sessionWindow(this)
                                             : new TAPLPlainSession(frontEnd_, this);
  } catch (...) {
    session = nullptr;
  }
  if (!session) ReportOutOfMemory(frontEnd_, "Cannot create APL session window", severity::kFatal);
  shell.sessionWindow = session;
  shell.AddWindow(session);

  StartSession(storedKilobytes);

  for (int message : {session_message::kKeyboardMode, session_message::kTextFont,
                      session_message::kSyntaxColours, session_message::kSessionColours,
                      session_message::kApplyDefaults})
    shell.BroadcastToWindows(window_kind::kAny, message);

  if (frontEnd_.runtimeMode) {
    splashTimer_->Enabled.Set(false);
  } else {
    splashTimer_->Interval = kSplashMs;
    splashTimer_->Enabled.Set(true);
    Show();
  }

  try {
    task->Resume();
    if (auto* app = dynamic_cast<CZELK*>(LApplication::Current())) app->StartIdling();
  } catch (...) {
    if (TAPLShellWindow* window = shell.sessionWindow) window->Hide();
    frontEnd_.MessageBox(kUnknownError, kErrorCaption, msgbox::kError);
    frontEnd_.quitRequested = true;
  }
}

void TMainForm::StartSession(int64_t storedKilobytes) {
  if (frontEnd_.makers.failPrintingLock) {
    ShowStartupError(frontEnd_, "Cannot create lock to control printing");
    throw AbortRun{};
  }
  for (std::string& text : frontEnd_.functionKeys) text.clear();
  LoadKeymaps(frontEnd_);

  APLShell& shell = *frontEnd_.FirstShell();
  APLTask& task = *shell.task;
  // A size the setting gives beyond either end is refused, where it was
  // given, so that it can be mended there: one beyond the largest is not
  // taken as the largest.
  auto refuse = [&](std::string text) {
    if (const std::string& origin = SettingOrigin(frontEnd_.settings, "wssize"); !origin.empty())
      text += "\r\rGiven by " + origin;
    ShowStartupError(frontEnd_, text);
    throw AbortRun{};
  };
  if (storedKilobytes <= 0) {
    if (std::string refusal = WorkspaceSettingRefusal(frontEnd_.settings.block.wssize); !refusal.empty())
      refuse(std::move(refusal));
  }
  const int64_t kilobytesAsked =
      storedKilobytes > 0 ? storedKilobytes : std::max<int64_t>(frontEnd_.settings.block.wssize, 0);
  task.SetWorkspaceSize(double(kilobytesAsked) * 1024.0);
  const int64_t kilobytes = int64_t(task.GetWorkspaceSize() * (1.0 / 1024.0));
  if (kilobytes < kSmallestWorkspaceKilobytes)
    refuse("Invalid WS size (less than " + std::to_string(kSmallestWorkspaceKilobytes) + " KB). Program aborted");

  // A workspace about to be loaded speaks for itself: no banner.
  const bool noBanner = frontEnd_.runtimeMode || frontEnd_.settings.startupLoadPending;
  if (!noBanner && shell.sessionWindow)
    shell.sessionWindow->AppendText(BannerText(uint64_t(kilobytes) * 1024, ZELK_VERSION));

  // The INI files; one that cannot be made stays absent.
  try {
    if (!frontEnd_.desktopIni)
      frontEnd_.desktopIni = std::make_unique<TMemIniFile>(AnsiString(frontEnd_.settings.desktopIniPath.c_str()),
                                                           IniText::kScreen);
  } catch (...) {
    frontEnd_.desktopIni.reset();
  }
  try {
    if (!frontEnd_.otherIni)
      frontEnd_.otherIni = std::make_unique<TMemIniFile>(AnsiString(frontEnd_.settings.otherIniPath.c_str()));
  } catch (...) {
    frontEnd_.otherIni.reset();
  }
}

namespace {

// The shell and session window of a task just added to the task list, its
// thread started; a local task's workspace is made first.
// Takes back what the opening of a session made when a later step fails:
// the shell's windows, the shell, and the task, which never ran.
// A new shell's session window, taken among its windows and brought up to
// the settings (keyboard, fonts, colours, window defaults).
void AdoptSessionWindow(APLShell& shell, TAPLShellWindow* session) {
  shell.sessionWindow = session;
  shell.AddWindow(session);
  for (int message : {session_message::kKeyboardMode, session_message::kTextFont,
                      session_message::kSyntaxColours, session_message::kSessionColours,
                      session_message::kApplyDefaults})
    shell.BroadcastToWindows(window_kind::kAny, message);
}

void DiscardUnstartedSession(FrontEnd& frontEnd, APLShell* shell, APLTask* task) {
  if (shell) {
    while (TAPLShellWindow* window = shell->FirstWindow(window_kind::kAny)) {
      shell->RemoveWindow(window);
      delete window;
    }
    frontEnd.DeleteShell(shell);
  }
  frontEnd.UnlinkTask(task);
  frontEnd.ReapEndedTasks();
}

APLShell* OpenSessionOf(FrontEnd& frontEnd, APLTask* task, TAPLShellWindow* from) {
  APLShell* shell = nullptr;
  // What was made goes again when a later step fails: the task never ran.
  auto discard = [&](const char* message) -> APLShell* {
    DiscardUnstartedSession(frontEnd, shell, task);
    frontEnd.MessageBox(message, kErrorCaption, msgbox::kError);
    return nullptr;
  };
  constexpr char kOutOfMemory[] = "Cannot create new APL task - out of memory";
  try {
    shell = &frontEnd.AddShell(std::make_unique<APLShell>(frontEnd, *task));
  } catch (const std::exception&) {
    return discard(kOutOfMemory);
  }
  try {
    if (frontEnd.makers.systemObject) frontEnd.makers.systemObject(*task);
  } catch (...) {
    return discard(kOutOfMemory);
  }
  TAPLShellWindow* session = nullptr;
  try {
    session = frontEnd.makers.sessionWindow ? frontEnd.makers.sessionWindow(frontEnd.mainForm)
                                            : new TAPLPlainSession(frontEnd, frontEnd.mainForm);
  } catch (...) {
    session = nullptr;
  }
  if (!session) return discard("Cannot create new session window - out of memory");
  AdoptSessionWindow(*shell, session);
  if (from) {
    // 16 pixels below and right of the window it came from, which counts
    // as standing at the work area's edge when it lies outside it or within
    // 16 pixels of its far side.  Where another window stands there
    // already (a session opened from the same one before), showing the
    // window cascades it further.
    const os::Rect area = os::WorkArea();
    const int32_t top = from->GetTop(), left = from->GetLeft();
    session->SetTop((top >= area.top && top <= area.bottom - kCascadeStep ? top : area.top) + kCascadeStep);
    session->SetLeft((left >= area.left && left <= area.right - kCascadeStep ? left : area.left) + kCascadeStep);
  }
  // A remote task asks its server for the size while it connects (the
  // server holds it within its own limit); until then it answers the size
  // it will ask for.
  task->SetWorkspaceSize(double(std::max<int64_t>(frontEnd.settings.block.wssize, 0)) * 1024.0);
  if (int64_t(task->GetWorkspaceSize() * (1.0 / 1024.0)) < kSmallestWorkspaceKilobytes)
    return discard("Could not get enough memory for new APL task");
  session->Show();
  session->Select();
  task->Resume();
  return shell;
}

}  // namespace

APLShell* OpenFurtherSession(FrontEnd& frontEnd, TAPLShellWindow* from, APLTaskLocal* parent) {
  frontEnd.settings.block.default_apl = 0;
  APLTaskLocal* task = nullptr;
  try {
    task = static_cast<APLTaskLocal*>(&frontEnd.AddTask(std::make_unique<APLTaskLocal>(frontEnd)));
  } catch (const std::exception&) {
    frontEnd.MessageBox("Cannot create new APL task", kErrorCaption, msgbox::kError);
    return nullptr;
  }
  task->parentTask = parent;
  return OpenSessionOf(frontEnd, task, from);
}

APLShell* OpenRemoteSession(FrontEnd& frontEnd, const std::string& host, int port, TAPLShellWindow* from) {
  frontEnd.settings.block.default_apl = 0;
  const std::string server = host.empty() ? std::string("localhost") : host;
  const int serverPort = port > 0 ? port : kDefaultServerPort;
  APLTask* task = nullptr;
  try {
    auto remote = std::make_unique<APLTaskRemote>(frontEnd, server, serverPort);
    // Without a usable key nothing is made.
    if (!remote->KeyProblem().empty()) {
      frontEnd.MessageBox(remote->KeyProblem(), kErrorCaption, msgbox::kError);
      return nullptr;
    }
    task = &frontEnd.AddTask(std::move(remote));
  } catch (const std::exception&) {
    frontEnd.MessageBox("Cannot create new APL task", kErrorCaption, msgbox::kError);
    return nullptr;
  }
  return OpenSessionOf(frontEnd, task, from);
}

APLShell* OpenChildSession(FrontEnd& frontEnd, const ChildSessionRequest& request, double& workspaceBytes) {
  workspaceBytes = 0;
  APLTask* task = nullptr;
  try {
    if (request.host.empty()) {
      auto local = std::make_unique<APLTaskLocal>(frontEnd);
      local->parentTask = request.parent;
      task = &frontEnd.AddTask(std::move(local));
    } else {
      // The link is made on the child's own thread: a server that cannot be
      // reached ends the child, and its object hears onClose.
      auto remote = std::make_unique<APLTaskRemote>(frontEnd, request.host, request.port);
      remote->refusalInBox = false;
      task = &frontEnd.AddTask(std::move(remote));
    }
  } catch (const std::exception& e) {
    frontEnd.Log(std::string("a child task could not be started: ") + e.what());
    return nullptr;
  }
  // A handle no other task has: the child's events carry it.
  uint32_t id = 0;
  for (APLTask* other : frontEnd.Tasks()) id = std::max(id, other->identification);
  task->identification = id + 1;
  APLShell* shell = nullptr;
  // What was made goes again when a later step fails: the task never ran.
  auto discard = [&]() -> APLShell* {
    DiscardUnstartedSession(frontEnd, shell, task);
    workspaceBytes = 0;
    return nullptr;
  };
  try {
    shell = &frontEnd.AddShell(std::make_unique<APLShell>(frontEnd, *task));
    if (frontEnd.makers.systemObject) frontEnd.makers.systemObject(*task);
  } catch (...) {
    return discard();
  }
  TAPLShellWindow* session = nullptr;
  if (!request.background) {
    try {
      session = frontEnd.makers.sessionWindow ? frontEnd.makers.sessionWindow(frontEnd.mainForm)
                                              : new TAPLPlainSession(frontEnd, frontEnd.mainForm);
    } catch (...) {
      session = nullptr;
    }
    if (!session) return discard();
    AdoptSessionWindow(*shell, session);
    session->MoveWindowTo(request.left, request.top);
    if (request.width > 0 && request.height > 0) session->ResizeWindowTo(request.width, request.height);
  }
  const double asked = request.workspaceBytes != 0
                           ? request.workspaceBytes
                           : double(std::max<int64_t>(frontEnd.settings.block.wssize, 0)) * 1024.0;
  try {
    task->SetWorkspaceSize(asked);
    workspaceBytes = task->GetWorkspaceSize();
  } catch (const std::exception&) {
    workspaceBytes = 0;
  }
  if (workspaceBytes < double(kSmallestWorkspaceKilobytes * 1024)) return discard();
  if (request.beforeStart) request.beforeStart(*task);
  if (session && request.show) session->Show();
  task->Resume();
  return shell;
}

void TMainForm::SplashTimerFired(TObject* /*sender*/) {
  APLShell* shell = frontEnd_.FirstShell();
  if (!shell || !shell->task) return;
  splashTimer_->Enabled.Set(false);
  // A program's window that came up in front while the splash showed (a
  // form the latent expression opened) stays there with the keyboard: the
  // session comes up behind it.
  LWindow* front = nullptr;
  for (LWindow* window : LWindow::AllWindows()) {
    if (window == this || window == shell->sessionWindow || !window->IsVisible()) continue;
    if (auto* form = dynamic_cast<TForm*>(window); form && form->HostWindowNumber != 0) front = form;
    break;
  }
  Hide();
  if (TAPLShellWindow* session = shell->sessionWindow) {
    if (front != nullptr) {
      session->ShowBehind(front);
    } else {
      session->Show();
      session->Select();
    }
  }
}

}  // namespace zelk
