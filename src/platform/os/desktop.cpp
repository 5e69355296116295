// Screen, bell and the web-address opener.
#include "platform/os/desktop.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "platform/os/window_system.h"
#include "platform/os/x11_adjunct.h"

extern char** environ;

namespace zelk::os {

namespace {
uint64_t beeps = 0;
std::string url_opener = "xdg-open";
// The screen assumed when no display is open: what the offscreen driver has.
constexpr Rect kDefaultScreen{0, 0, 768, 1024};
}  // namespace

Rect ScreenBounds() {
  SDL_Rect r;
  if (StartWindowSystem() && SDL_GetDisplayBounds(0, &r) == 0) {
    return RectFromSize(r.x, r.y, r.w, r.h);
  }
  return kDefaultScreen;
}

Rect AllScreensBounds() {
  if (!StartWindowSystem()) return kDefaultScreen;
  Rect all;
  for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0) all = all.Union(RectFromSize(r.x, r.y, r.w, r.h));
  }
  return all.IsEmpty() ? kDefaultScreen : all;
}

Rect WorkArea() {
  SDL_Rect r;
  if (StartWindowSystem() && SDL_GetDisplayUsableBounds(0, &r) == 0) {
    return RectFromSize(r.x, r.y, r.w, r.h);
  }
  return ScreenBounds();
}

void Beep() {
  ++beeps;
  X11Bell();
}

uint64_t BeepCount() { return beeps; }

bool OpenUrl(const std::string& url) {
  if (url.empty() || url[0] == '-') return false;
  for (char c : url) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  std::string program = url_opener;
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // The opener is reaped in the background so it leaves no zombie.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

void SetUrlOpener(const std::string& program) { url_opener = program; }

}  // namespace zelk::os
