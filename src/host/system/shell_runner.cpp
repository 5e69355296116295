// The shell-command runner over posix_spawn, a pipe and poll.
#include "host/system/shell_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/charset.h"
#include "base/task_console.h"
#include "host/exchange/host_text.h"

extern char** environ;

namespace zelk {

namespace {

constexpr size_t kChunkBytes = 511;
constexpr int kWaitMilliseconds = 10;  // between looks at the child
// At most this many chunks are read between two looks at the child, the
// interrupt and the clock: a command that writes faster than its output is
// taken would otherwise keep the reader from ever looking (`yes`).
constexpr int kChunksBetweenLooks = 256;
// What a pipe can hold at the most (Linux lets an unprivileged process grow
// one to 1 MiB): read after the command has ended, that much is all that was
// there; whatever it left running in the background writes no further.
constexpr size_t kLargestPipeBytes = size_t(1) << 20;
constexpr uint8_t kDownArrow = 85;     // ↓ and ↑ before a command are skipped
constexpr uint8_t kUpArrow = 89;

// Both ends of a pipe, closed when it goes.
struct Pipe {
  int read = -1;
  int write = -1;
  bool Open() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    read = ends[0];
    write = ends[1];
    return true;
  }
  static void Close(int& end) {
    if (end >= 0) close(end);
    end = -1;
  }
  ~Pipe() {
    Close(read);
    Close(write);
  }
};

// Starts "shell -c command" in a new process group, standard input from
// `input`, standard output and error to `output`.  Returns its id, or -1.
pid_t StartShell(const std::string& command, int input, int output) {
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == 0) shell = "bash";
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
  // A group of its own, so that a kill reaches whatever the command starts;
  // default signal handling and no blocked signals, whatever this process has.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string shellName(shell);
  std::string option("-c");
  std::string text(command);
  char* arguments[] = {shellName.data(), option.data(), text.data(), nullptr};
  pid_t child = -1;
  if (posix_spawnp(&child, shell, &actions, &attributes, arguments, environ) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return child;
}

// Collects the command's output: UTF-8 in, internal characters out, a
// sequence cut between two reads kept for the next.
class Output {
 public:
  Output(TaskConsole* task, uint8_t* buffer, uint32_t room) : task_(task), buffer_(buffer), room_(room) {}

  // Takes one chunk of bytes; the end of the output when `last`.
  void Take(const char* bytes, size_t n, bool last) {
    // Output past the buffer's room is dropped unread: the answer is no room.
    if (Overflowed()) return;
    pending_.append(bytes, n);
    size_t complete = pending_.size();
    if (!last) complete = CompleteLength(pending_);
    std::string internal = HostTextToInternal(std::string_view(pending_).substr(0, complete));
    pending_.erase(0, complete);
    for (char& c : internal)
      if (uint8_t(c) == ch::kLineFeed) c = char(ch::kNewline);
    if (internal.empty()) return;
    if (room_ == 0) {
      if (task_) task_->WriteSessionOutput(reinterpret_cast<const uint8_t*>(internal.data()),
                                           uint32_t(internal.size()));
      return;
    }
    if (count_ < 0) return;
    if (uint64_t(count_) + internal.size() >= room_) {
      count_ = shellrun::kNoRoom;
      return;
    }
    std::memcpy(buffer_ + count_, internal.data(), internal.size());
    count_ += int64_t(internal.size());
  }

  bool Overflowed() const { return count_ < 0; }

  int64_t Answer() const {
    if (room_ == 0) return 0;
    if (count_ > 0 && buffer_[count_ - 1] == ch::kNewline) return count_ - 1;
    return count_;
  }

 private:
  // The length of the text without a UTF-8 sequence cut off at its end.
  static size_t CompleteLength(const std::string& text) {
    const size_t n = text.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
      const uint8_t b = uint8_t(text[n - back]);
      if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      const size_t needed = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      return needed > back ? n - back : n;
    }
    return n;
  }

  TaskConsole* task_;
  uint8_t* buffer_;
  uint32_t room_;
  int64_t count_ = 0;
  std::string pending_;
};

// Reads one chunk of what the pipe holds now; false at its end or when it
// is empty.
bool ReadChunk(int from, Output& out) {
  char chunk[kChunkBytes];
  const ssize_t n = read(from, chunk, sizeof chunk);
  if (n > 0) {
    out.Take(chunk, size_t(n), false);
    return true;
  }
  return false;
}

}  // namespace

bool ShellCommandText(const uint8_t* command, uint32_t length, std::string& utf8, std::string* why) {
  if (length != 0 && (command[0] == kDownArrow || command[0] == kUpArrow)) {
    ++command;
    --length;
  }
  return InternalToHostText(std::string_view(reinterpret_cast<const char*>(command), length),
                            HostTextUse::kCommand, utf8, why);
}

int64_t HostRunShellCommand(TaskConsole* task, const uint8_t* command, uint32_t length,
                            uint8_t* buffer, uint32_t room, uint32_t timeLimitSeconds) {
  if (task) task->FlushTaskOutput();
  const uint32_t skipped = length != 0 && (command[0] == kDownArrow || command[0] == kUpArrow) ? 1 : 0;
  // A longer command is refused whole: a cut one could do something else.
  if (length - skipped > shellrun::kLongestCommand) return shellrun::kTooLong;
  // So is one that cannot go whole: a NUL would end it, another character
  // would run in place of one the shell cannot be given.
  std::string text;
  if (!ShellCommandText(command, length, text, nullptr)) return shellrun::kNotWhole;

  Pipe input;
  Pipe output;
  if (!input.Open() || !output.Open()) {
    static constexpr char kMessage[] = "cannot create pipe\n";
    if (task) {
      const std::string internal = HostTextToInternal(kMessage);
      task->WriteSessionOutput(reinterpret_cast<const uint8_t*>(internal.data()), uint32_t(internal.size()));
    }
    return shellrun::kFailed;
  }
  const pid_t child = StartShell(text, input.read, output.write);
  if (child < 0) return shellrun::kFailed;
  // The child holds its own ends; nothing is ever written to its input.
  Pipe::Close(input.read);
  Pipe::Close(input.write);
  Pipe::Close(output.write);
  fcntl(output.read, F_SETFL, fcntl(output.read, F_GETFL) | O_NONBLOCK);

  Output out(task, buffer, room);
  using Clock = std::chrono::steady_clock;
  const auto limit = std::chrono::milliseconds(int64_t(timeLimitSeconds) * 1000);
  auto lastOutput = Clock::now();
  bool killed = false;
  auto killGroup = [&] {
    if (!killed) kill(-child, SIGKILL);
    killed = true;
  };
  for (;;) {
    pollfd ready{output.read, POLLIN, 0};
    poll(&ready, 1, kWaitMilliseconds);
    for (int chunks = 0; chunks < kChunksBetweenLooks && !out.Overflowed(); ++chunks) {
      if (!ReadChunk(output.read, out)) break;
      lastOutput = Clock::now();
    }
    if (out.Overflowed()) killGroup();
    if (task && task->GetTaskInterruptClearing() && task->PollInterpreter() != 0) killGroup();
    if (Clock::now() - lastOutput > limit) killGroup();
    int status = 0;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child || (ended < 0 && errno != EINTR)) break;
  }
  // What the shell wrote before it ended; whatever it left running keeps the
  // pipe open, so only what is there now is read.
  for (size_t read = 0; read < kLargestPipeBytes && !out.Overflowed(); read += kChunkBytes)
    if (!ReadChunk(output.read, out)) break;
  out.Take(nullptr, 0, true);
  if (task && room == 0) task->FlushTaskOutput();
  return out.Answer();
}

}  // namespace zelk
