// ZELK on the terminal: one interpreter task whose session is standard input
// and output.  The settings come from their defaults, the preference file and
// the command line (-stdin reads standard input plainly, without the line
// editor; -noecho does not show piped input lines; -wssize gives the
// workspace size in KB; -id the account number; a last argument names a
// workspace loaded at start-up); the preference file is written back when
// the session ends.  ZELK_HEAPCHECK=1 turns on the
// heap-checking mode; ZELK_CLOCK=YYYY-MM-DDTHH:MM:SS[.mmm] stops the task's
// clock at that moment, so that tests can compare time stamps.
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <memory>
#include <new>
#include <string>

#include "host/exchange/host_text.h"
#include "host/exchange/startup_text.h"
#include "host/files/hangup_signals.h"
#include "host/files/host_folders.h"
#include "host/foreign/shared_names.h"
#include "host/settings/command_line.h"
#include "host/settings/preference_file.h"
#include "host/settings/settings.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/workspace_sizes.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/hostcalls/foreign_code.h"
#include "interpreter/vocabulary/task_files.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "terminal/terminal_task.h"

namespace {

constexpr uint32_t kKilobyte = 1024;

// The workspace size the settings ask for, in bytes, or 0 (with the reason
// and where the size was given on standard error) when it cannot be given.
// Kilobytes times 1024 in 64 bits: no size wraps round to a small one.
int64_t WorkspaceBytes(const zelk::Settings& settings) {
  const int32_t kilobytes = settings.block.wssize;
  const std::string refusal = zelk::WorkspaceSettingRefusal(kilobytes);
  if (refusal.empty()) return int64_t(kilobytes) * kKilobyte;
  std::fprintf(stderr, "%s\n", refusal.c_str());
  const std::string& origin = zelk::SettingOrigin(settings, "wssize");
  if (!origin.empty()) std::fprintf(stderr, "Given by %s\n", origin.c_str());
  return 0;
}

std::string Banner(uint32_t workspaceBytes) {
  return "ZELK for Macintosh\n" + zelk::SizeAndVersionLine(workspaceBytes, ZELK_VERSION) + "\n";
}

// The line editor shows wide characters through the locale: make it UTF-8.
void UseUtf8Locale() {
  if (std::setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

int main(int argc, char** argv) {
  zelk::Settings settings(zelk::HostFoldersFromEnvironment());
  zelk::LoadDefaultSettings(settings);
  settings.block.c256 = true;
  if (zelk::ParseCommandLine(settings, argc, argv) == zelk::CommandLineResult::kUsage) {
    std::fputs(zelk::UsageText(argc > 0 ? argv[0] : "").c_str(), stderr);
    return 1;
  }
  zelk::ClampSettings(settings);
  for (const std::string& warning : settings.warnings)
    std::fprintf(stderr, "%s\n", warning.c_str());
  settings.block.default_apl = 0;
  zelk::KeepStartupSettings(settings);
  // What the writes of a killed process left goes.
  zelk::RemoveStaleTemporariesAtStart(settings);
  const int64_t workspaceBytes = WorkspaceBytes(settings);
  if (workspaceBytes == 0) return 1;

  zelk::TerminalOptions options;
  options.inputIsTerminal = isatty(STDIN_FILENO);
  options.lineEditing = options.inputIsTerminal && !settings.block.stdin_mode;
  options.echo = !settings.block.noecho;
  options.bell = isatty(STDOUT_FILENO);
  if (settings.startupLoadPending) options.startupWorkspace = settings.block.loadws;
  options.settings = &settings;
  if (options.lineEditing) UseUtf8Locale();
  if (const char* clock = std::getenv("ZELK_CLOCK")) {
    zelk::ClockReading reading;
    if (!zelk::ParseFixedClock(clock, reading)) {
      std::fprintf(stderr, "ZELK_CLOCK: expected YYYY-MM-DDTHH:MM:SS or YYYY-MM-DDTHH:MM:SS.mmm\n");
      return 1;
    }
    options.fixedClock = reading;
  }

  // The shared names of processor 800, which every task of the process
  // shares; it outlives them.
  zelk::SharedNameList sharedNames;
  // The block is asked for before anything starts: a size the system cannot
  // give is refused with a message, not a failure in mid-session.
  std::unique_ptr<zelk::Workspace> block;
  try {
    block = std::make_unique<zelk::Workspace>(size_t(workspaceBytes) + zelk::host::kBlockBytes,
                                              zelk::InterpreterVocabulary());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Could not get enough memory for a %lld KB workspace. Program aborted\n",
                 static_cast<long long>(workspaceBytes / kKilobyte));
    return 1;
  }

  int exitCode = 0;
  try {
    zelk::Workspace& ws = *block;
    const char* heapCheck = std::getenv("ZELK_HEAPCHECK");
    ws.heapCheck = heapCheck != nullptr && std::strcmp(heapCheck, "1") == 0;
    zelk::TerminalTask task(ws, options);
    ws.services = &task;
    zelk::InstallTaskFiles(ws, settings);
    zelk::InstallForeignCode(ws, sharedNames,
                             zelk::PathInAppFolder(settings.folders, "processors", ""),
                             settings.translationPair);
    task.CatchInterruptSignal();
    // A hangup saves the workspace as CONTINUE and ends the session.
    zelk::hangup::CatchSignals();
    // A write past the host's file-size limit fails with its error (FILE
    // I/O ERROR, a refused save) instead of ending the session unsaved.
    signal(SIGXFSZ, SIG_IGN);
    // A workspace about to be loaded speaks for itself: no banner.
    if (options.startupWorkspace.empty()) task.WriteHostText(Banner(ws.size()));
    zelk::TaskStartSettings start = zelk::TaskStartSettingsFrom(settings.block);
    start.translationPair = settings.translationPair;
    exitCode = zelk::RunInterpreterTask(ws, start);
    if (exitCode == zelk::kRefusedMemorySavedExit || exitCode == zelk::kRefusedMemoryUnsavedExit) {
      // Memory the system refused that no statement could answer: the
      // session ended, as a hangup ends it, once its workspace was saved.
      std::fflush(stdout);
      const std::string told =
          exitCode == zelk::kRefusedMemorySavedExit
              ? "the workspace was saved as " + zelk::WorkspaceFilesOf(ws).lastWorkspacePath
              : "the workspace could not be saved";
      std::fprintf(stderr, "ZELK: the system refused memory the session needed: %s - session ended\n",
                   told.c_str());
    }
    zelk::CloseForeignCode(ws);
    ws.services = nullptr;
    if (const int signal = zelk::hangup::PendingSignal()) {
      std::fflush(stdout);
      const std::string name = zelk::hangup::SignalName(signal);
      const std::string library = zelk::LibraryFolder(settings, 0);
      const std::string folder = !task.HangupSavedFolder().empty() ? task.HangupSavedFolder()
                                 : task.HangupFolder().empty()      ? library
                                                                    : task.HangupFolder();
      // Why the library did not take it, when it did not, and why each
      // folder tried after it did not (the last of them, when the save
      // was not made).
      const auto& others = task.HangupFoldersRefused();
      std::string refused;
      if (!task.HangupLibraryFailure().empty()) {
        refused = " (the library " + library + " did not take it: " + task.HangupLibraryFailure();
        if (task.HangupSaved())
          for (const auto& other : others) refused += ", nor " + other.folder + ": " + other.why;
        refused += ")";
      }
      std::string told;
      if (task.HangupNothingToSave()) {
        told = "the workspace held nothing to save";
      } else if (task.HangupSaved()) {
        told = "the workspace was saved as " + task.HangupName() + " in " + folder + refused;
      } else {
        told = "the workspace could not be saved as CONTINUE" + refused;
        for (const auto& other : others) told += ", nor in " + other.folder + ": " + other.why;
      }
      std::fprintf(stderr, "ZELK: %s: %s\n", name.c_str(), zelk::MessageTextAsUtf8(told).c_str());
      zelk::hangup::NoteSavesDone();
    }
  } catch (...) {
    // Nothing may end the program abruptly: report and leave.
    std::fflush(stdout);
    std::fprintf(stderr, "ZELK: internal failure - session ended\n");
    return 2;
  }
  // Settings the session changed are kept; a file that cannot take them
  // says why.
  std::string failure;
  if (!zelk::WritePreferenceFile(settings, &failure) && !failure.empty())
    std::fprintf(stderr, "Could not write %s: %s\n", settings.preferenceFilePath.c_str(), failure.c_str());
  if (const int signal = zelk::hangup::PendingSignal()) zelk::hangup::EndBySignal(signal);
  return exitCode;
}
