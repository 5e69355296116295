// The local task: its workspace block, the session on its thread, the
// reading of lines (watch expressions first, the start-up load) and the
// output operations that fill the shell's line buffer.
#include "app/apl_task_local.h"

#include <cctype>

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "app/apl_shell.h"
#include "app/front_end.h"
#include "app/reports.h"
#include "app/shell_window.h"
#include "base/charset.h"
#include "base/error_codes.h"
#include "base/unicode_map.h"
#include "components/dialogs/printer.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "host/exchange/startup_text.h"
#include "host/files/host_folders.h"
#include "host/system/standalone_app.h"
#include "interpreter/commands/workspace_commands.h"
#include "interpreter/commands/workspace_image.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/workspace_sizes.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/hostcalls/foreign_code.h"
#include "interpreter/vocabulary/task_files.h"
#include "interpreter/vocabulary/vocabulary.h"

namespace zelk {
namespace {

constexpr uint8_t kBell = 135;
constexpr uint8_t kHostBackspace = 8;
constexpr uint8_t kFirstShownHost = 32;
constexpr uint8_t kHostReturn = '\r';
constexpr uint8_t kHostBlank = ' ';
// Execution flags of input that is not an ordinary session line (a quad or
// quote-quad read), and of definition mode.
constexpr uint16_t kNotSessionInput = 0x6000;

std::string Quoted(const std::string& name) {
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

APLTaskLocal::APLTaskLocal(FrontEnd& frontEnd) : APLTask(frontEnd, task_kind::kLocal) {}

// The thread ends before the workspace it may be using goes.
APLTaskLocal::~APLTaskLocal() { Terminate(); }

TAPLShellWindow* APLTaskLocal::SessionWindow() const {
  return shell ? shell->sessionWindow : nullptr;
}

// --- the workspace block ------------------------------------------------------------

bool APLTaskLocal::TryAllocate(uint64_t bytes, std::unique_ptr<Workspace>& block) {
  if (allocationLimit != 0 && bytes + kBlockOverhead > allocationLimit) return false;
  try {
    block = std::make_unique<Workspace>(size_t(bytes) + host::kBlockBytes, InterpreterVocabulary());
    return true;
  } catch (const std::exception&) {
    // Too large for the system or for 32-bit offsets: a smaller one is tried.
    return false;
  }
}

void APLTaskLocal::SetWorkspaceSize(double bytes) {
  if (blockSize_ != 0) return;
  const uint64_t made = StepDownWorkspace(WorkspaceBytesAsked(bytes, kLargestWorkspace),
                                          [&](uint64_t n) { return TryAllocate(n, workspace_); });
  if (made != 0) blockSize_ = made + kBlockOverhead;
}

double APLTaskLocal::GetWorkspaceSize() {
  return blockSize_ == 0 ? 0.0 : double(blockSize_ - kBlockOverhead);
}

std::unique_ptr<Workspace> APLTaskLocal::ResizeWorkspace(uint64_t bytes) {
  // The new block is had before the old one goes; when none can be had the
  // old block and its account stay.
  std::unique_ptr<Workspace> block;
  const uint64_t made = StepDownResize(bytes, [&](uint64_t n) { return TryAllocate(n, block); });
  if (made == 0) return nullptr;
  // Allocated and recorded alike: the account less the overhead is the
  // size the workspace has.
  blockSize_ = made + kBlockOverhead;
  return block;
}

std::unique_ptr<Workspace> APLTaskLocal::MakeWorkspaceBlock(size_t blockBytes,
                                                            const Vocabulary& /*vocabulary*/) {
  const uint64_t bytes = blockBytes > size_t(host::kBlockBytes) ? blockBytes - host::kBlockBytes : 0;
  return ResizeWorkspace(bytes);
}

void APLTaskLocal::WorkspaceResized(uint32_t bytes) {
  PutString(WorkspaceSizeText(bytes) + "\r\n");
}

// --- the window side ------------------------------------------------------------------

bool APLTaskLocal::WorkspaceHasContents() { return workspace_ && WorkspaceHoldsWork(*workspace_); }

std::string APLTaskLocal::GetWorkspaceName() {
  if (!workspace_) return {};
  const Workspace& ws = *workspace_;
  // The name without its folders, its ".aws" ending (any case) taken off a
  // name of six characters or more, in the screen set of the windows'
  // titles: the host set and beside it ⍬ and the line-drawing characters,
  // which the host set has no code for (a ⍬ ended the titles).
  const uint8_t length = ws.u8(hdr::kWorkspaceName);
  std::string name;
  for (uint8_t i = 0; i < length; ++i) {
    const uint8_t c = ws.u8(hdr::kWorkspaceName + 1 + i);
    if (c == ch::kSlash || c == ch::kColon || c == ch::kBackslash) {
      name.clear();
      continue;
    }
    name += char(InternalToScreenChar(c, GetFrontEnd().settings.translationPair));
  }
  return WithoutWorkspaceEnding(std::move(name));
}

uint16_t APLTaskLocal::GetState() { return workspace_ ? workspace_->u16(hdr::kExecFlags) : 0; }

int APLTaskLocal::GetPrintWidth() { return workspace_ ? PrintWidth(*workspace_) : 80; }

void APLTaskLocal::SetPrintWidth(int width) {
  if (!workspace_) return;
  const uint16_t w = uint16_t(std::clamp(width, int(sysvar::kMinPrintWidth), int(sysvar::kMaxPrintWidth)));
  workspace_->setU16(sysvalue::kPrintWidth, w);
  SetHostPrintWidth(*workspace_, w);
}

int APLTaskLocal::GetIndexOrigin() { return workspace_ ? IndexOrigin(*workspace_) : 0; }

std::string APLTaskLocal::GetTimeFormat() {
  if (!workspace_) return {};
  // The high byte holds the first digit; the low byte the second in bits
  // 0-6 and the third in bit 7.
  const uint16_t code = TimeFormatCode(*workspace_, hdr::kTimeFormat);
  char text[8];
  std::snprintf(text, sizeof text, "%d%d%d", (code >> 8) % 10, (code & 0x7F) % 10, (code >> 7) & 1);
  return text;
}

int APLTaskLocal::SaveAsExecutable(const std::string& destination) {
  if (!workspace_) return errc::kFileIo;
  // An application runs its latent expression whenever it starts: one a
  // server session left in the workspace is never built into one.
  if (!WorkspaceFilesOf(*workspace_).madeByServer.empty()) return errc::kUnauthorizedFileAccess;
  if (!ReadyWorkspaceImage(*workspace_)) return errc::kFileIo;
  const auto pieces = WorkspaceImagePieces(*workspace_);
  const uint32_t kilobytes = workspace_->size() / 1024;
  return PackageStandaloneApp(destination, GetFrontEnd().application, kilobytes, pieces);
}

// --- the session ------------------------------------------------------------------------

void APLTaskLocal::Run() {
  try {
    APLTask::Run();
  } catch (const tasks::TaskUnwind&) {
    throw;
  } catch (const OutOfMemoryReport&) {
    EndSession();
  } catch (const std::exception& e) {
    GetFrontEnd().Log(std::string("the interpreter task stopped: ") + e.what());
    EndSession();
  }
}

void APLTaskLocal::BeginSession(const std::string& startupName) {
  waitingForInput = false;
  if (!workspace_) {
    EndSession();
    return;
  }
  FrontEnd& frontEnd = GetFrontEnd();
  Workspace& ws = *workspace_;
  const bool runtimeStart = frontEnd.runtimeMode && startsTheApplication;
  try {
    if (runtimeStart) {
      workspaceFileCalls_ =
          std::make_unique<BundledWorkspaceFileCalls>(BundledWorkspacePath(frontEnd.application.bundle));
      InstallTaskFiles(ws, frontEnd.settings, *workspaceFileCalls_);
    } else {
      InstallTaskFiles(ws, frontEnd.settings);
    }
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(frontEnd, "Could not get memory for native file structures", severity::kThrow);
  }
  // The processors: the process's shared names and the processors folder.
  InstallForeignCode(ws, frontEnd.sharedNames,
                     PathInAppFolder(frontEnd.settings.folders, "processors", ""),
                     frontEnd.settings.translationPair);
  // The stored workspace of a standalone application, or the one named.
  startupWorkspace = runtimeStart ? BundledWorkspacePath(frontEnd.application.bundle) : startupName;
  CallInMainThread(&APLTask::SessionStartedInMainThread);
  TaskStartSettings start = TaskStartSettingsFrom(frontEnd.settings.block);
  start.taskId = identification;
  // A workspace loaded at start-up speaks for itself: the clear workspace
  // it replaces says nothing.
  start.silentFirstClear = !startupWorkspace.empty();
  // The task that opened this one lends its library table, while it lives.
  const auto& tasks = frontEnd.Tasks();
  if (parentTask && std::find(tasks.begin(), tasks.end(), parentTask) != tasks.end())
    start.parent = parentTask->GetWorkspace();
  ws.services = this;
  try {
    const int code = RunInterpreterTask(ws, start);
    // Memory the system refused that no statement could answer: the
    // session ended, as a hangup ends it, once its workspace was saved.
    if (code == kRefusedMemorySavedExit || code == kRefusedMemoryUnsavedExit)
      frontEnd.Log(std::string("the system refused memory session ") + std::to_string(identification) +
                   " needed: " +
                   (code == kRefusedMemorySavedExit
                        ? "its workspace was saved as " + WorkspaceFilesOf(ws).lastWorkspacePath
                        : std::string("its workspace could not be saved")) +
                   " - the session ended");
  } catch (...) {
    CloseForeignCode(ws);
    ws.services = nullptr;
    throw;
  }
  // The processors are closed while the workspace is still there to hand
  // them.
  CloseForeignCode(ws);
  ws.services = nullptr;
  EndSession();
}

void APLTaskLocal::EndSession() {
  if (sessionEnded) return;
  sessionEnded = true;
  EndOutputCapture();
  if (GetFrontEnd().sessionPrinting.stop) GetFrontEnd().sessionPrinting.stop(this);
  // The step takes the task off the task list; its thread then ends.
  if (OnOwnThread())
    CallInMainThread(&APLTask::TeardownInMainThread);
  else
    TeardownInMainThread();
}

// --- reading lines and keys ---------------------------------------------------------------

bool APLTaskLocal::ReadLine(std::string& line) {
  line.clear();
  resumeMode = 0;
  const uint16_t state = GetState();
  // Watch windows: the first one's expression, then every other one's that
  // has one, then the typed line.
  if (shell && shell->firstWatchWindow && !(state & kBusyStateBits)) {
    if (std::optional<std::string> expression = shell->NextWatchExpression()) {
      line = std::move(*expression);
      return true;
    }
  }
  if (shell) shell->SetOutputWindow(nullptr);

  // A standalone application's session ends when its workspace asks for an
  // ordinary line after the stored workspace was loaded.
  if (runtimeLoadSubmitted_ && !(state & kNotSessionInput)) throw zelk::EndSession{};
  if (!startupWorkspace.empty() && workspace_) {
    const std::string name = std::move(startupWorkspace);
    startupWorkspace.clear();
    const std::string quoted = Quoted(name);
    if (!WorkspaceFileOpens(*workspace_, HostTextToInternal(quoted))) {
      failedStartupWorkspace_ = name;
      OnMain([this] { StartupLoadFailedInMainThread(); });
    }
    // Submitted as a menu's command is: the line itself is not shown, and
    // what the load answers starts where the prompt stood.
    inputLine = HostTextToInternal(")SLOAD " + quoted);
    answerLinePending = true;
    wakeUpPending = true;
    runtimeLoadSubmitted_ = GetFrontEnd().runtimeMode;
  }

  ApplyPendingMountTable();
  LetGoOfLeftLevels(true);
  waitingForInput = true;
  CallInMainThread(&APLTask::BeforeInputInMainThread);
  if (sessionEndingRequested) throw zelk::EndSession{};
  // What the program printed through its printer objects is one job that
  // ends when the task waits for the next line: the document goes to its
  // destination now.  Session printing goes on across lines.
  if (sessionPrinting == 0 && windowing && Printer().Printing()) windowing->EndPrinterJobs();
  WaitForWakeUp();
  waitingForInput = false;
  firstInput = false;
  if (sessionEndingRequested) throw zelk::EndSession{};
  const bool interrupted = interruptClearsOnPoll && interruptPending;
  // An interrupted wait takes no line: one pending stays for the next.
  // A line the task has no memory to take is taken all the same, and none
  // of it runs: the read is WS FULL of the line, or of the ⍞ or ⎕ that
  // asked for it.
  bool refused = false;
  if (!interrupted) {
    try {
      line = inputLine;
      lastInputLine = line;
    } catch (const std::bad_alloc&) {
      refused = true;
    } catch (const std::length_error&) {
      refused = true;
    }
    TakeSubmittedLine();
  } else {
    lastInputLine.clear();
  }
  if (refused) {
    line.clear();
    line.shrink_to_fit();
    lastInputLine.clear();
    lastInputLine.shrink_to_fit();
  }
  CallInMainThread(&APLTask::AfterInputInMainThread);
  if (refused) throw std::bad_alloc();
  if (interrupted) {
    interruptPending = false;
    return false;
  }
  return true;
}

bool APLTaskLocal::HoldRunningLevel(uint64_t hold, const std::vector<uint64_t>& kept) {
  if (!workspace_ || !OnOwnThread()) return false;
  // Only what a window still keeps stays held: a program that makes
  // windows modal again and again holds no more than it has windows.
  std::vector<uint64_t> wanted = kept;
  wanted.push_back(hold);
  KeepLevelHolds(*workspace_, wanted);
  HoldCurrentLevel(*workspace_, hold);
  return true;
}

void APLTaskLocal::LetGoOfLeftLevels(bool atInputWait) {
  if (!workspace_ || !OnOwnThread()) return;
  std::vector<uint64_t> released = TakeReleasedLevelHolds(*workspace_);
  ReleaseLevelHoldsOnMain(released, atInputWait);
}

void APLTaskLocal::StartupLoadFailedInMainThread() {
  ShowStartupError(GetFrontEnd(),
                   "Cannot load " + failedStartupWorkspace_ + " - not a valid workspace file");
  throw AbortRun{};
}

int APLTaskLocal::ReadKey() {
  TAPLShellWindow* session = SessionWindow();
  if (!session) return 3;
  Flush();
  for (;;) {
    if (sessionEndingRequested) throw zelk::EndSession{};
    if (interruptPending) return 3;
    session = SessionWindow();
    if (!session) return 3;
    const int key = session->TakeTypeAheadKey();
    if (key >= 0) return ScreenToInternalChar(uint8_t(key), GetFrontEnd().settings.translationPair);
    Sleep(kLongestPause);
  }
}

std::string APLTaskLocal::GetCurrentLine() {
  TAPLShellWindow* session = SessionWindow();
  if (!session) return {};
  Flush();
  session = SessionWindow();
  if (!session) return {};
  std::string line = session->CaretLine();
  if (line.size() > APLShell::kCurrentLineChars) line.resize(APLShell::kCurrentLineChars);
  line = ScreenToInternalString(line, GetFrontEnd().settings.translationPair);
  shell->currentLine = line;
  return line;
}

// --- output ----------------------------------------------------------------------------

uint8_t APLTaskLocal::PutChar(uint8_t c) {
  TAPLShellWindow* session = SessionWindow();
  if (!session || !workspace_) return 0;
  Workspace& ws = *workspace_;
  // The session windows show every character of the interpreter (the
  // screen set).
  const uint8_t h = InternalToScreenChar(c, GetFrontEnd().settings.translationPair);
  session->SetErrorOutput((GetState() & exec::kMessageShown) != 0);
  if ((c & 0x7F) == ch::kLineFeed) {
    Flush();
    PrintSessionCopy("\n");
    if (!screenOutputSuppressed) SessionControl(session_code::kNextLine);
    return c;
  }
  if (InternalCharToUnicode(c) == kHostBackspace) {
    Flush();
    PrintSessionCopy("\b");
    if (!screenOutputSuppressed) SessionControl(session_code::kLeft);
    return c;
  }
  if (c == kBell) {
    Flush();
    SessionControl(session_code::kBeep);
    return c;
  }
  if (c == ch::kNewline) {
    while (!shell->output.empty() && uint8_t(shell->output.back()) == kHostBlank) shell->output.pop_back();
    if (shell->output.size() >= APLShell::kOutputBufferBytes) Flush();
    KeepSessionColumn(ws, c);
    shell->output += char(kHostReturn);
    return c;
  }
  const bool shown = h >= kFirstShownHost || kInternalCharacterSet[c] >= kFirstShownHost;
  const uint8_t out = shown ? h : kHostBlank;
  // A full buffer is shown when something that is not a blank follows it:
  // blanks at its end may still be trimmed by the line end.
  if (shell->output.size() >= APLShell::kOutputBufferBytes && out != kHostBlank) Flush();
  KeepSessionColumn(ws, c);
  shell->output += char(out);
  return c;
}

void APLTaskLocal::PutText(std::string_view text) {
  TAPLShellWindow* session = SessionWindow();
  if (!session) return;
  Flush();
  const int32_t printing = sessionPrinting;
  sessionPrinting = 0;
  // The buffer is written at the session cursor, typing over what is there.
  auto flushOvertyping = [&] {
    if (TAPLShellWindow* s = SessionWindow()) s->overtype = true;
    Flush();
    if (TAPLShellWindow* s = SessionWindow()) s->overtype = false;
  };
  for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
    const uint8_t c = uint8_t(text[i]) & 0x7F;
    uint8_t out;
    if (c == ch::kNewline) {
      // A lone carriage return is dropped.
      if (i + 1 >= text.size() || (uint8_t(text[i + 1]) & 0x7F) != ch::kLineFeed) continue;
      out = kHostReturn;
    } else if (c == ch::kLineFeed) {
      out = '\n';
    } else {
      out = InternalToScreenChar(c, GetFrontEnd().settings.translationPair);
    }
    if (!shell) break;
    if (shell->output.size() >= APLShell::kOutputBufferBytes) flushOvertyping();
    if (!shell) break;
    shell->output += char(out);
  }
  flushOvertyping();
  sessionPrinting = printing;
}

void APLTaskLocal::PutString(std::string_view text) {
  if (interruptClearsOnPoll && interruptPending) return;
  if (!shell || !workspace_) return;
  Workspace& ws = *workspace_;
  const bool toCapture = capturing_ && !(GetState() & exec::kMessageShown);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (toCapture) {
        CaptureByte(ch::kNewline);
        continue;
      }
      ws.setU16(hdr::kOutputColumn, 0);
      shell->output += char(kHostReturn);
    } else {
      if (toCapture) {
        CaptureByte(ScreenToInternalChar(uint8_t(c), GetFrontEnd().settings.translationPair));
        continue;
      }
      ws.setU16(hdr::kOutputColumn, uint16_t(ws.u16(hdr::kOutputColumn) + 1));
      shell->output += c;
    }
    if (shell->output.size() >= APLShell::kOutputBufferBytes) Flush();
    if (!shell) return;
  }
}

void APLTaskLocal::Flush() {
  if (!shell) return;
  if (!shell->sessionWindow) {
    shell->output.clear();
    return;
  }
  if (shell->output.empty()) return;
  if (OnOwnThread())
    CallInMainThread(&APLTask::FlushOutputInMainThread, tasks::StepKind::kOutput);
  else
    FlushOutputInMainThread();
}

void APLTaskLocal::ServiceTick() {
  // Blanks at the end of what is buffered may still be trimmed by the line
  // end: a tick keeps them back until something follows them, so the
  // session never shows a line's trailing blanks that the line end drops.
  const size_t end = shell ? shell->output.find_last_not_of(char(kHostBlank)) : std::string::npos;
  if (end == std::string::npos) {
    if (OnOwnThread()) Yield();
    return;
  }
  std::string held = shell->output.substr(end + 1);
  shell->output.resize(end + 1);
  Flush();
  held += shell->output;
  shell->output = std::move(held);
}

}  // namespace zelk
