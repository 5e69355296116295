// Web addresses to the browser through xdg-open, by argument vector.
#include "environment/help/home_page.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "app/front_end.h"
#include "host/settings/settings.h"
#include "platform/os/event_loop.h"

extern char** environ;

namespace zelk {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// ASCII only, whatever the C library's locale.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The characters an address holds as they stand: the unreserved ones and
// the delimiters of its parts.
bool KeptInAddress(unsigned char c) {
  if (IsUnreserved(c)) return true;
  switch (c) {
    case ':': case '/': case '?': case '#': case '[': case ']': case '@': case '!': case '$':
    case '&': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}

void AppendEscape(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

bool StartsEscape(std::string_view text, size_t i) {
  return i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
         std::isxdigit(static_cast<unsigned char>(text[i + 2]));
}

bool HasPrefixIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string PercentEncodeAddress(std::string_view address) {
  std::string out;
  for (size_t i = 0; i < address.size(); ++i) {
    const auto c = static_cast<unsigned char>(address[i]);
    if (KeptInAddress(c) || (c == '%' && StartsEscape(address, i))) {
      out += static_cast<char>(c);
    } else {
      AppendEscape(out, c);
    }
  }
  return out;
}

std::string PercentEncodePath(std::string_view path) {
  std::string out;
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c) || c == '/') {
      out += ch;
    } else {
      AppendEscape(out, c);
    }
  }
  return out;
}

std::string FileAddress(std::string_view absolutePath) { return "file://" + PercentEncodePath(absolutePath); }

bool IsOpenableAddress(std::string_view address) {
  return HasPrefixIgnoringCase(address, "http://") || HasPrefixIgnoringCase(address, "https://") ||
         HasPrefixIgnoringCase(address, "file:///");
}

std::string HomePageAddress(const SettingsBlock& settings, const std::string& helpFolder) {
  std::string address;
  if (!settings.home_page.empty()) {
    address = PercentEncodeAddress(settings.home_page);
  } else if (!helpFolder.empty() && helpFolder.front() == '/') {
    address = FileAddress(helpFolder + (helpFolder.back() == '/' ? "" : "/") + "ch.htm");
  }
  return IsOpenableAddress(address) ? address : std::string();
}

int OpenAddressInBrowser(const std::string& address, const ProgramStarter& start, const BrowserFailure& failed) {
  if (!IsOpenableAddress(address)) return EINVAL;
  const std::vector<std::string> arguments{"xdg-open", address};
  if (start) return start(arguments);
  return StartWatchedProgram(arguments, [failed](int waitStatus) {
    const std::string reason = OpenerEndFailure(waitStatus);
    if (!reason.empty() && failed) failed(reason);
  });
}

void OpenHomePage(FrontEnd& frontEnd, const std::string& helpFolder, const ProgramStarter& start) {
  constexpr int kErrorBox = 65;  // OK, the stop icon
  const std::string address = HomePageAddress(frontEnd.settings.block, helpFolder);
  if (address.empty()) {
    frontEnd.MessageBox("The home page address is not one ZELK opens (http, https or file addresses only).",
                        "ZELK Error", kErrorBox);
    return;
  }
  const std::string cannot = "Could not open the home page " + address + ":\r\n";
  // Told later, from the main loop: the front end of that moment reports it.
  const BrowserFailure failed = [cannot](const std::string& reason) {
    if (FrontEnd* current = FrontEnd::Current()) current->MessageBox(cannot + reason, "ZELK Error", kErrorBox);
  };
  if (const int error = OpenAddressInBrowser(address, start, failed); error != 0)
    frontEnd.MessageBox(cannot + OpenerStartFailure(error), "ZELK Error", kErrorBox);
}

std::string OpenerStartFailure(int error) {
  return "the browser could not be started (xdg-open: " + std::string(std::strerror(error)) + ")";
}

std::string OpenerEndFailure(int waitStatus) {
  if (WIFEXITED(waitStatus)) {
    const int status = WEXITSTATUS(waitStatus);
    if (status == 0) return {};
    return "no browser could show it (xdg-open ended with status " + std::to_string(status) + ")";
  }
  if (WIFSIGNALED(waitStatus))
    return "no browser could show it (xdg-open was ended by signal " + std::to_string(WTERMSIG(waitStatus)) + ")";
  return {};
}

namespace {

// Starts the program with its standard streams on /dev/null: its pid, or
// -1 with the error number in `error`.
pid_t SpawnQuietly(const std::vector<std::string>& arguments, int& error) {
  error = 0;
  if (arguments.empty()) {
    error = EINVAL;
    return -1;
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// What the collecting thread leaves for the main loop.
struct ProgramEnd {
  std::atomic<bool> ended{false};
  int waitStatus = 0;  // written before `ended` is set
};

// The program may run long after it was asked for: its end is collected by
// a thread of its own, so it never stays a zombie.
void CollectEnd(pid_t pid, std::shared_ptr<ProgramEnd> end) {
  std::thread([pid, end] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (end) {
      end->waitStatus = status;
      end->ended.store(true, std::memory_order_release);
      os::Wake();
    }
  }).detach();
}

}  // namespace

int StartWatchedProgram(const std::vector<std::string>& arguments, ProgramEnded ended, uint32_t watchMs) {
  int error = 0;
  const pid_t pid = SpawnQuietly(arguments, error);
  if (pid < 0) return error;
  auto end = std::make_shared<ProgramEnd>();
  CollectEnd(pid, end);
  // The main loop looks for the end a few times a second, while the watch
  // lasts (real time: the program runs whatever clock the loop keeps); the
  // timer goes before `ended` runs (which may show a box).
  constexpr uint32_t kLookEveryMs = 50;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(watchMs);
  auto timer = std::make_shared<uint64_t>(0);
  *timer = os::AddTimer(kLookEveryMs, kLookEveryMs, [end, timer, until, ended = std::move(ended)] {
    const bool over = end->ended.load(std::memory_order_acquire);
    if (!over && std::chrono::steady_clock::now() < until) return;
    os::CancelTimer(*timer);
    if (over && ended) ended(end->waitStatus);
  });
  return 0;
}

}  // namespace zelk
