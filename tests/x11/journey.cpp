// The user-journey harness: the application's process, its probe, and the
// user's input through xdotool.
#include "x11/journey.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/os/key_codes.h"
#include "platform/os/window.h"

// Last: Xlib's macros (None) must not meet gtest's headers.
#include <X11/Xlib.h>

extern char** environ;

namespace zelk::journey {

namespace {

uint64_t Now() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The xdotool name of the key that types a character on a US layout.
std::string KeyNameOfCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return std::string(1, c);
  switch (c) {
    case ' ': return "space";
    case '-': return "minus";
    case '=': return "equal";
    case '[': return "bracketleft";
    case ']': return "bracketright";
    case ';': return "semicolon";
    case '\'': return "apostrophe";
    case '`': return "grave";
    case '\\': return "backslash";
    case ',': return "comma";
    case '.': return "period";
    case '/': return "slash";
    default: return "";
  }
}

std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  return fields;
}

// The file-name part of the running test's name.
std::string TestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "-" + info->name() : "journey";
  for (char& c : name)
    if (c == '/') c = '-';
  return name + (WindowManagerRuns() ? "-wm" : "-nowm");
}

}  // namespace

bool WindowManagerRuns() {
  const char* wm = std::getenv("ZELK_X11_WM");
  return wm && *wm;
}

void FocusNowhere() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  XSetInputFocus(display, None, RevertToNone, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
}

namespace {

// The window's ancestor that is a child of the root: itself, or the frame
// a window manager put round it; 0 when the server does not know it.
::Window TopLevelOf(Display* display, ::Window window) {
  for (;;) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Whether the root names a window manager's check window that names itself.
bool WindowManagerNamed() {
  std::string out;
  if (RunTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 5000, &out) != 0) return false;
  const size_t at = out.find("window id # ");
  if (at == std::string::npos) return false;
  const std::string id = out.substr(at + 12, out.find_first_of(" \n", at + 12) - at - 12);
  std::string check;
  return RunTool({"xprop", "-id", id, "_NET_SUPPORTING_WM_CHECK"}, 5000, &check) == 0 &&
         check.find("window id # " + id) != std::string::npos;
}

}  // namespace

bool StackedAbove(unsigned long upper, unsigned long lower) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  const ::Window top = TopLevelOf(display, upper), bottom = TopLevelOf(display, lower);
  bool above = false;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (top != 0 && bottom != 0 && top != bottom &&
      XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    // The root's children from the bottom of the stack to its top.
    int topAt = -1, bottomAt = -1;
    for (unsigned int i = 0; i < count; ++i) {
      if (children[i] == top) topAt = int(i);
      if (children[i] == bottom) bottomAt = int(i);
    }
    above = topAt >= 0 && bottomAt >= 0 && topAt > bottomAt;
  }
  if (children) XFree(children);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return above;
}

bool FramedByWindowManager(unsigned long handle) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  const ::Window top = TopLevelOf(display, handle);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return top != 0 && top != handle;
}

bool ManagedByWindowManager(unsigned long handle) {
  std::string out;
  if (RunTool({"xprop", "-root", "_NET_CLIENT_LIST"}, 5000, &out) != 0) return false;
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", handle);
  for (size_t at = out.find(id); at != std::string::npos; at = out.find(id, at + 1)) {
    const size_t end = at + std::strlen(id);
    if (end == out.size() || out[end] == ',' || out[end] == '\n') return true;
  }
  return false;
}

StartedWindowManager::StartedWindowManager() {
  std::string program = "openbox", flag = "--sm-disable";
  std::vector<char*> argv{program.data(), flag.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid_, "openbox", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ < 0) return;
  const uint64_t end = Now() + 10000;
  while (!(running_ = WindowManagerNamed()) && Now() < end) Pause(30);
}

namespace {

// Asks a process the journey started to end, and ends it for good if it
// has not gone within five seconds.
void EndByPid(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  const uint64_t end = Now() + 5000;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (Now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    Pause(20);
  }
}

}  // namespace

void StartedWindowManager::Stop() {
  if (pid_ < 0) return;
  EndByPid(pid_);
  pid_ = -1;
  running_ = false;
}

void StartedWindowManager::Hang() {
  if (pid_ >= 0) kill(pid_, SIGSTOP);
}

void StartedWindowManager::Kill() {
  if (pid_ < 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  running_ = false;
}

OwnDisplay::OwnDisplay(const std::string& screen) {
  if (const char* display = std::getenv("DISPLAY")) suite_display_ = display;
  int pipe_fds[2] = {-1, -1};
  if (pipe(pipe_fds) != 0) return;
  // The server writes its display number to descriptor 3.
  std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The read end first: it may be descriptor 3 itself.
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  std::string number;
  const uint64_t end = Now() + 10000;
  while (pid_ > 0 && Now() < end && number.find('\n') == std::string::npos) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (read(pipe_fds[0], &c, 1) != 1) break;
    number += c;
  }
  close(pipe_fds[0]);
  if (number.empty() || number.find('\n') == std::string::npos) return;
  number.erase(number.find('\n'));
  setenv("DISPLAY", (":" + number).c_str(), 1);
  running_ = true;
}

OwnDisplay::~OwnDisplay() {
  if (suite_display_) setenv("DISPLAY", suite_display_->c_str(), 1);
  else unsetenv("DISPLAY");
  if (pid_ <= 0) return;
  EndByPid(pid_);
}

int RunTool(const std::vector<std::string>& args, int timeout_ms, std::string* output) {
  int pipe_fds[2] = {-1, -1};
  if (output && pipe(pipe_fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  }
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) close(pipe_fds[1]);
  if (spawned != 0) {
    if (output) close(pipe_fds[0]);
    return -1;
  }
  if (output) fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  const uint64_t end = Now() + uint64_t(timeout_ms);
  int status = 0;
  bool done = false;
  while (!done) {
    if (output) {
      char buffer[4096];
      ssize_t n;
      while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) output->append(buffer, size_t(n));
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      done = true;
      break;
    }
    if (Now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      if (output) close(pipe_fds[0]);
      return -1;
    }
    Pause(2);
  }
  if (output) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) output->append(buffer, size_t(n));
    close(pipe_fds[0]);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ScreenPixel(os::Point global) {
  std::string out;
  const std::string crop = "1x1+" + std::to_string(global.h) + "+" + std::to_string(global.v);
  if (RunTool({"import", "-window", "root", "-crop", crop, "-depth", "8", "txt:-"}, 10000, &out) != 0) return -1;
  // The first line is a comment ("# ImageMagick pixel enumeration"); the
  // pixel's line follows.
  const size_t line = out.find('\n');
  const size_t hash = line == std::string::npos ? line : out.find('#', line);
  if (hash == std::string::npos || hash + 7 > out.size()) return -1;
  const std::string hex = out.substr(hash + 1, 6);
  if (hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) return -1;
  return int(std::stoul(hex, nullptr, 16));
}

std::vector<int> ScreenPixels(const os::Rect& global) {
  std::string out;
  const std::string crop = std::to_string(global.Width()) + "x" + std::to_string(global.Height()) + "+" +
                           std::to_string(global.left) + "+" + std::to_string(global.top);
  if (RunTool({"import", "-window", "root", "-crop", crop, "-depth", "8", "txt:-"}, 10000, &out) != 0) return {};
  // After the comment line, one line a pixel: "x,y: (r,g,b)  #RRGGBB  ...".
  std::vector<int> pixels(size_t(global.Width()) * size_t(global.Height()), -1);
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    int x = 0, y = 0;
    const size_t hash = line.find('#');
    if (line.empty() || line[0] == '#' || hash == std::string::npos || std::sscanf(line.c_str(), "%d,%d:", &x, &y) != 2)
      continue;
    if (x < 0 || y < 0 || x >= global.Width() || y >= global.Height()) continue;
    pixels[size_t(y) * size_t(global.Width()) + size_t(x)] = int(std::stoul(line.substr(hash + 1, 6), nullptr, 16));
  }
  if (std::count(pixels.begin(), pixels.end(), -1) != 0) return {};
  return pixels;
}

size_t CountScreenPixels(const os::Rect& global, const std::function<bool(int rgb)>& counted) {
  std::string out;
  const std::string crop = std::to_string(global.Width()) + "x" + std::to_string(global.Height()) + "+" +
                           std::to_string(global.left) + "+" + std::to_string(global.top);
  if (RunTool({"import", "-window", "root", "-crop", crop, "-depth", "8", "txt:-"}, 10000, &out) != 0) return 0;
  // After the first line (a comment), one line per pixel: "x,y: (...)  #RRGGBB ...".
  size_t n = 0;
  for (size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 1)) {
    const size_t hash = out.find('#', at);
    if (hash == std::string::npos || hash + 7 > out.size()) break;
    const std::string hex = out.substr(hash + 1, 6);
    if (hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) continue;
    if (counted(int(std::stoul(hex, nullptr, 16)))) ++n;
  }
  return n;
}

// Types text as the keyboard's layout gives it.  Each character no key has
// is first given a key of its own that stays mapped (some of the last key
// codes, rare media keys): xdotool would otherwise map a key for the moment
// and map it back at once, and a program that reads the new map only after
// the change back sees a key with no character when the machine is busy.
void TypeFromLayout(const std::string& utf8) {
  std::vector<char32_t> extra;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = utf8[i];
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < utf8.size(); ++k) c = c << 6 | (utf8[i + k] & 0x3F);
    if (c >= 0x80 && std::find(extra.begin(), extra.end(), c) == extra.end()) extra.push_back(c);
    i += length;
  }
  ASSERT_LE(extra.size(), 12u) << "more characters than spare keys";
  std::vector<std::string> map{"xmodmap"};
  int keycode = 255;
  for (char32_t c : extra) {
    char keysym[16];
    std::snprintf(keysym, sizeof keysym, "U%04X", unsigned(c));
    map.push_back("-e");
    map.push_back("keycode " + std::to_string(keycode--) + " = " + keysym + " " + keysym);
  }
  if (!extra.empty()) ASSERT_EQ(RunTool(map), 0) << "xmodmap could not map the keys";
  RunTool({"xdotool", "type", "--delay", "40", utf8});
}

App::App(const std::string& preferences, bool waitForSession) : homePath_(home_.path()) {
  Start(preferences, waitForSession, {});
}

App::App(const std::string& home, const std::vector<std::string>& environment) : homePath_(home) {
  Start({}, true, environment);
}

void App::Start(const std::string& preferences, bool waitForSession, const std::vector<std::string>& environment) {
  const std::string config = homePath_ + "/config", data = homePath_ + "/data";
  if (!preferences.empty()) test::WriteWholeFile(config + "/ZELK/ZELK Preferences", preferences);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  probe_ = pair[0];
  // The child's end loses its close-on-exec mark in the child only.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
  const std::string errors = home_ / "stderr.txt";
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The application works in the journey's own home: a random choice in a
  // file dialog then reaches only the journey's files.
  posix_spawn_file_actions_addchdir_np(&actions, homePath_.c_str());
  std::vector<std::string> env = {"HOME=" + homePath_, "XDG_CONFIG_HOME=" + config, "XDG_DATA_HOME=" + data,
                                  "ZELK_JOURNEY_PROBE_FD=3"};
  env.insert(env.end(), environment.begin(), environment.end());
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0 || entry.rfind("ZELK_JOURNEY", 0) == 0)
      continue;
    env.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = ZELK_JOURNEY_APP;
  std::vector<char*> argv{program.data(), nullptr};
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (spawned != 0) {
    pid_ = -1;
    return;
  }
  if (!waitForSession) {
    started_ = true;
    return;
  }
  // The splash goes after start-up; the session is then the active window.
  started_ = WaitFor(
      [&] {
        const std::string active = ActiveTitle();
        return active.rfind("ZELK Session", 0) == 0 && FocusTitle() == active;
      },
      15000);
}

App::~App() { End(); }

bool App::Running() {
  if (pid_ < 0 || ended_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    ended_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

int App::End() {
  if (pid_ < 0) return -1;
  if (Running()) {
    // A first SIGTERM asks the program to save its workspace and end; a
    // second one ends it at once.
    kill(pid_, SIGTERM);
    for (int i = 0; i < 5 && Running(); ++i) Pause(10);
    if (Running()) kill(pid_, SIGTERM);
    for (int i = 0; i < 200 && Running(); ++i) Pause(10);
    if (Running()) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      ended_ = true;
      status_ = 128 + SIGKILL;
    }
  }
  if (probe_ >= 0) close(probe_);
  probe_ = -1;
  return status_;
}

std::string App::Errors() const { return test::ReadWholeFile(home_ / "stderr.txt"); }

std::string App::Ask(const std::string& question, int timeout_ms) {
  if (probe_ < 0 || !Running()) return "";
  const std::string line = question + "\n";
  // A program that has ended must not end the tests with SIGPIPE.
  if (send(probe_, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) return "";
  std::string got;
  const uint64_t end = Now() + uint64_t(timeout_ms);
  size_t length = std::string::npos, start = 0;
  while (Now() < end) {
    pollfd p{probe_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) {
      if (!Running()) return "";
      continue;
    }
    char buffer[65536];
    const ssize_t n = read(probe_, buffer, sizeof buffer);
    if (n <= 0) return "";
    got.append(buffer, size_t(n));
    if (length == std::string::npos) {
      const size_t newline = got.find('\n');
      if (newline == std::string::npos) continue;
      length = std::stoul(got.substr(0, newline));
      start = newline + 1;
    }
    if (got.size() >= start + length) return got.substr(start, length);
  }
  // A late answer must not be taken for the next question's: the
  // connection is given up.
  close(probe_);
  probe_ = -1;
  return "";
}

std::vector<WindowRow> App::Windows() {
  std::vector<WindowRow> rows;
  for (const std::string& line : Fields(Ask("windows"), '\n')) {
    const std::vector<std::string> f = Fields(line, '\t');
    if (f.size() < 7) continue;
    WindowRow row;
    row.title = f[0];
    row.kind = std::atoi(f[1].c_str());
    row.visible = f[2] == "1";
    row.active = f[3] == "1";
    row.modal = f[4] == "1";
    std::istringstream bounds(f[5]);
    bounds >> row.bounds.left >> row.bounds.top >> row.bounds.right >> row.bounds.bottom;
    row.handle = std::stoul(f[6]);
    rows.push_back(row);
  }
  return rows;
}

std::optional<WindowRow> App::FindWindow(const std::string& title, bool exact) {
  for (const WindowRow& row : Windows())
    if (row.visible && (exact ? row.title == title : row.title.rfind(title, 0) == 0)) return row;
  return std::nullopt;
}

std::string App::ActiveTitle() {
  for (const WindowRow& row : Windows())
    if (row.visible && row.active) return row.title;
  return "";
}

std::string App::FocusTitle() { return Ask("focus"); }

std::string App::SessionText() { return Ask("session"); }

std::string App::SessionTextOf(int session) { return Ask("session-of " + std::to_string(session)); }

bool App::WaitForSessionTextOf(int session, const std::string& part, int timeout_ms) {
  return WaitFor([&] { return SessionTextOf(session).find(part) != std::string::npos; }, timeout_ms);
}

int64_t App::ActiveChanges() { return std::atoll(Ask("changes").c_str()); }

int64_t App::XErrors() { return std::atoll(Ask("xerrors").c_str()); }

bool App::WaitFor(const std::function<bool()>& condition, int timeout_ms) {
  const uint64_t end = Now() + uint64_t(timeout_ms);
  for (;;) {
    if (condition()) return true;
    if (Now() > end || !Running()) return false;
    Pause(30);
  }
}

bool App::WaitForWindow(const std::string& title, int timeout_ms, bool exact) {
  return WaitFor([&] { return FindWindow(title, exact).has_value(); }, timeout_ms);
}

bool App::WaitForNoWindow(const std::string& title, int timeout_ms, bool exact) {
  return WaitFor([&] { return !FindWindow(title, exact).has_value(); }, timeout_ms);
}

bool App::WaitForActive(const std::string& title, int timeout_ms) {
  return WaitFor(
      [&] {
        const std::string active = ActiveTitle();
        return active.rfind(title, 0) == 0 && FocusTitle() == active;
      },
      timeout_ms);
}

bool App::WaitForSessionText(const std::string& part, int timeout_ms) {
  return WaitFor([&] { return SessionText().find(part) != std::string::npos; }, timeout_ms);
}

bool App::StaysActive(const std::string& title, int ms) {
  const int64_t changes = ActiveChanges();
  const uint64_t end = Now() + uint64_t(ms);
  while (Now() < end) {
    const std::string active = ActiveTitle();
    if (active.rfind(title, 0) != 0 || FocusTitle() != active) return false;
    Pause(50);
  }
  return ActiveChanges() == changes;
}

void App::Type(const std::string& utf8) {
  const std::vector<std::string> keys = Fields(Ask("keys " + utf8), '\n');
  std::vector<std::string> args{"xdotool", "key", "--delay", "15"};
  for (const std::string& key : keys) {
    const std::vector<std::string> f = Fields(key, ' ');
    if (f.size() != 2) {
      ADD_FAILURE() << "no key types a character of " << utf8;
      continue;
    }
    const int code = std::atoi(f[0].c_str()), mods = std::atoi(f[1].c_str());
    const std::string name = KeyNameOfCharacter(char(os::UsCharacterOfKey(uint8_t(code), false)));
    if (name.empty()) {
      ADD_FAILURE() << "no key name for key code " << code;
      continue;
    }
    args.push_back(std::string(mods & 2 ? "alt+" : "") + (mods & 1 ? "shift+" : "") + name);
  }
  if (args.size() > 4) RunTool(args);
}

void App::TypeLine(const std::string& utf8) {
  Type(utf8);
  Key("Return");
}

void App::Key(const std::string& keys) {
  std::vector<std::string> args{"xdotool", "key", "--delay", "30"};
  for (const std::string& key : Fields(keys, ' '))
    if (!key.empty()) args.push_back(key);
  RunTool(args);
}

void App::Click(os::Point global, int button) {
  RunTool({"xdotool", "mousemove", std::to_string(global.h), std::to_string(global.v), "click",
           std::to_string(button)});
}

bool App::ClickIn(const std::string& title, os::Point local, int button) {
  const std::optional<WindowRow> window = FindWindow(title);
  if (!window) return false;
  Click({window->bounds.left + local.h, window->bounds.top + local.v}, button);
  return true;
}

void App::Drag(os::Point from, os::Point to) {
  RunTool({"xdotool", "mousemove", std::to_string(from.h), std::to_string(from.v), "mousedown", "1", "mousemove",
           std::to_string((from.h + to.h) / 2), std::to_string((from.v + to.v) / 2), "mousemove",
           std::to_string(to.h), std::to_string(to.v), "mouseup", "1"});
}

namespace {

// The desktop's close request (WM_DELETE_WINDOW) to a window.
bool SendCloseRequest(unsigned long handle) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = handle;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, handle, False, NoEventMask, &event) != 0;
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}

std::optional<os::Point> PointOf(const std::string& answer) {
  std::istringstream in(answer);
  os::Point p;
  if (!(in >> p.h >> p.v)) return std::nullopt;
  return p;
}

}  // namespace

bool App::CloseBox(const std::string& title) {
  const std::optional<WindowRow> window = FindWindow(title);
  return window && SendCloseRequest(window->handle);
}

bool App::ClickControl(const std::string& title, const std::string& caption) {
  const std::optional<os::Point> at = PointOf(Ask("control " + title + "\t" + caption));
  if (!at) return false;
  Click(*at);
  return true;
}

bool App::OpenMenu(const std::string& menu) {
  // Right after a menu closes the active window may still be settling, and
  // with it the bar the probe reads: ask again for a moment.
  std::optional<os::Point> title;
  WaitFor([&] { return (title = PointOf(Ask("menu " + menu))).has_value(); }, 3000);
  if (!title) return false;
  Click(*title);
  return true;
}

bool App::ChooseMenu(const std::string& menu, const std::string& item) {
  if (!OpenMenu(menu)) return false;
  std::optional<os::Point> line;
  WaitFor([&] { return (line = PointOf(Ask("item " + item))).has_value(); }, 3000);
  if (!line) {
    Key("Escape");
    return false;
  }
  Click(*line);
  return true;
}

std::string App::Screenshot(const std::string& name) {
  const std::string folder = ZELK_JOURNEY_SHOTS;
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + TestName() + "-" + name + ".png";
  RunTool({"import", "-window", "root", path});
  return path;
}

namespace {

// A point of `area` (global) on the screen that the window `over` (its
// content, with room for its frame) does not cover: the middle, else a
// point nearer an edge or a corner; nothing when it covers them all.
std::optional<os::Point> UncoveredPoint(const os::Rect& area, const std::optional<WindowRow>& over) {
  const os::Rect screen = os::RectFromSize(0, 0, 1280, 800);
  os::Rect cover;
  if (over) cover = {over->bounds.top - 30, over->bounds.left - 8, over->bounds.bottom + 8, over->bounds.right + 8};
  const int32_t h[] = {(area.left + area.right) / 2, area.left + 10, area.right - 10};
  const int32_t v[] = {(area.top + area.bottom) / 2, area.top + 6, area.bottom - 6};
  for (const int32_t y : v)
    for (const int32_t x : h) {
      const os::Point p{x, y};
      if (screen.Contains(p) && area.Contains(p) && !(over && cover.Contains(p))) return p;
    }
  return std::nullopt;
}

}  // namespace

std::vector<RoadBack> RoadsBack() {
  if (!WindowManagerRuns())
    return {{"click-inside", [](App& app, const WindowRow& to, const std::optional<WindowRow>& over) {
               const std::optional<os::Point> at = UncoveredPoint(to.bounds, over);
               if (at) app.Click(*at);
               return at.has_value();
             }}};
  return {
      {"activation",
       [](App&, const WindowRow& to, const std::optional<WindowRow>&) {
         return RunTool({"xdotool", "windowactivate", std::to_string(to.handle)}) == 0;
       }},
      {"title-bar",
       [](App& app, const WindowRow& to, const std::optional<WindowRow>& over) {
         // The bar above the content, clear of its icon and its buttons
         // (the window's own bounds: xdotool's geometry of a framed window
         // counts the frame's offset twice, and a point taken from it falls
         // on the menu bar), pressed and let go as a hand does; then the
         // pointer goes into the window's text, where he is about to type.
         const os::Rect bar{to.bounds.top - 14, to.bounds.left + 30, to.bounds.top - 4, to.bounds.right - 70};
         const std::optional<os::Point> at = UncoveredPoint(bar, over);
         if (!at) return false;
         if (RunTool({"xdotool", "mousemove", std::to_string(at->h), std::to_string(at->v), "sleep", "0.2",
                      "mousedown", "1", "sleep", "0.15", "mouseup", "1", "sleep", "0.3"}) != 0)
           return false;
         const os::Rect text{to.bounds.top + 40, to.bounds.left + 20, to.bounds.bottom - 20, to.bounds.right - 30};
         if (const std::optional<os::Point> in = UncoveredPoint(text, over))
           RunTool({"xdotool", "mousemove", std::to_string(in->h), std::to_string(in->v)});
         return true;
       }},
      {"alt-tab",
       [](App& app, const WindowRow& to, const std::optional<WindowRow>&) {
         // Alt held, Tab as many times as the window stands behind the one
         // he is in, in the order he was in them (the window manager's
         // order of focus, which the program's order of its windows
         // follows): once for the window he was in just before.
         std::vector<std::string> keys{"xdotool", "keydown", "alt", "key", "--delay", "60"};
         bool found = false;
         for (const WindowRow& row : app.Windows()) {
           if (!row.visible || row.kind >= int(os::WindowKind::Popup)) continue;
           if ((found = row.handle == to.handle)) break;
           keys.push_back("Tab");
         }
         if (!found) return false;
         if (keys.size() == 6) return true;  // he is in it
         keys.insert(keys.end(), {"keyup", "alt"});
         return RunTool(keys) == 0;
       }},
  };
}

OtherProgramsClipboard::OtherProgramsClipboard(const std::string& text) {
  std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string flag = "--clipboard-write", value = text, seconds = "900";
  std::vector<char*> argv{program.data(), flag.data(), value.data(), seconds.data(), nullptr};
  if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
}

OtherProgramsClipboard::~OtherProgramsClipboard() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

std::string SessionTitle(int number, bool onTheServer) {
  return std::string(onTheServer ? "ZELK64 [127.0.0.1] Session " : "ZELK Session ") + std::to_string(number);
}

bool IsSessionTitle(const std::string& title) {
  return title.rfind("ZELK Session ", 0) == 0 || title.rfind("ZELK64 [127.0.0.1] Session ", 0) == 0;
}

bool Answers(App& app, const std::string& line, const std::string& answer) {
  app.TypeLine(line);
  return app.WaitForSessionText("      " + line + "\n" + answer + (answer.empty() ? "      " : "\n"));
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace zelk::journey
