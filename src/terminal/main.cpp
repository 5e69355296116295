// ZELK on the terminal: one interpreter task whose session is standard input
// and output.  Options: -stdin (read standard input plainly, without the line
// editor), -stdout (session output to standard output, as it always is here),
// -noecho (do not show piped input lines), -wssize KB (the size of the task's
// memory block in kilobytes).  ZELK_HEAPCHECK=1 turns on the heap-checking
// mode.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <memory>
#include <new>
#include <string>

#include "interpreter/commands/workspace_startup.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "terminal/terminal_task.h"

namespace {

constexpr size_t kBlockBytes = size_t(16) << 20;
// The smallest and largest -wssize in KB: below 100 KB no workspace fits, and
// 32-bit offsets keep the block below 2 GB.
constexpr long kSmallestSizeKb = 100;
constexpr long kLargestSizeKb = 2097088;
constexpr uint32_t kKilobyte = 1024;
constexpr uint32_t kLargestKilobyteSize = 1023;    // up to here the size is in KB
constexpr uint32_t kLargestFractionSize = 102399;  // up to here in MB with a fraction

struct CommandLine {
  bool plainInput = false;
  bool echo = true;
  bool valid = true;
  long sizeKb = long(kBlockBytes / 1024);
};

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-stdin") == 0)
      line.plainInput = true;
    else if (std::strcmp(argv[i], "-stdout") == 0)
      continue;
    else if (std::strcmp(argv[i], "-noecho") == 0)
      line.echo = false;
    else if (std::strcmp(argv[i], "-wssize") == 0 && i + 1 < argc)
      line.sizeKb = std::strtol(argv[++i], nullptr, 10);  // as atoi, but clamped
    else
      line.valid = false;
  }
  return line;
}

// The version of the build as three numbers.
void VersionNumbers(int numbers[3]) {
  numbers[0] = numbers[1] = numbers[2] = 0;
  std::sscanf(ZELK_VERSION, "%d.%d.%d", &numbers[0], &numbers[1], &numbers[2]);
}

std::string Banner(uint32_t workspaceBytes) {
  const uint32_t kb = workspaceBytes / kKilobyte;
  int v[3];
  VersionNumbers(v);
  char size[96];
  if (kb <= kLargestKilobyteSize)
    std::snprintf(size, sizeof size, "WS Size = %uKB, Version = %d.%d.%d", kb, v[0], v[1], v[2]);
  else if (kb <= kLargestFractionSize)
    std::snprintf(size, sizeof size, "WS Size = %1.1fMB, Version = %d.%d.%d", kb / 1024.0, v[0],
                  v[1], v[2]);
  else
    std::snprintf(size, sizeof size, "WS Size = %uMB, Version = %d.%d.%d", kb >> 10, v[0], v[1],
                  v[2]);
  return std::string("ZELK for Macintosh\n") + size + "\n";
}

// The line editor shows wide characters through the locale: make it UTF-8.
void UseUtf8Locale() {
  if (std::setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine commandLine = ParseCommandLine(argc, argv);
  if (!commandLine.valid) {
    std::fprintf(stderr, "Usage:  %s [-options ...]\n", argv[0]);
    return 1;
  }
  if (commandLine.sizeKb < kSmallestSizeKb) {
    std::fprintf(stderr, "Invalid WS size (less than %ld KB). Program aborted\n", kSmallestSizeKb);
    return 1;
  }
  if (commandLine.sizeKb > kLargestSizeKb) {
    std::fprintf(stderr, "Invalid WS size (more than %ld KB). Program aborted\n", kLargestSizeKb);
    return 1;
  }
  const size_t blockBytes = size_t(commandLine.sizeKb) * 1024;

  zelk::TerminalOptions options;
  options.inputIsTerminal = isatty(STDIN_FILENO);
  options.lineEditing = options.inputIsTerminal && !commandLine.plainInput;
  options.echo = commandLine.echo;
  options.bell = isatty(STDOUT_FILENO);
  if (options.lineEditing) UseUtf8Locale();

  // The block is asked for before anything starts: a size the system cannot
  // give is refused with a message, not a failure in mid-session.
  std::unique_ptr<zelk::Workspace> block;
  try {
    block = std::make_unique<zelk::Workspace>(blockBytes);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Could not get enough memory for a %zu KB workspace. Program aborted\n",
                 blockBytes / 1024);
    return 1;
  }

  int exitCode = 0;
  try {
    zelk::Workspace& ws = *block;
    const char* heapCheck = std::getenv("ZELK_HEAPCHECK");
    ws.heapCheck = heapCheck != nullptr && std::strcmp(heapCheck, "1") == 0;
    zelk::TerminalTask task(ws, options);
    ws.services = &task;
    task.CatchInterruptSignal();
    task.WriteHostText(Banner(ws.size()));
    exitCode = zelk::RunInterpreterTask(ws, zelk::TaskStartSettings{});
    ws.services = nullptr;
  } catch (...) {
    // Nothing may end the program abruptly: report and leave.
    std::fflush(stdout);
    std::fprintf(stderr, "ZELK: internal failure - session ended\n");
    return 2;
  }
  return exitCode;
}
