// Starting and stopping SDL's video on the main thread.
#include "platform/os/window_system.h"

#include <SDL.h>

#include <thread>

#include "platform/os/window.h"
#include "platform/os/x11_adjunct.h"
#include "platform/os/x11_link.h"

namespace zelk::os {

namespace {
enum class State { NotStarted, Started, Failed, Lost };
State state = State::NotStarted;
std::string error_text;
std::thread::id main_thread;
}  // namespace

bool StartWindowSystem() {
  if (state == State::Started) return true;
  if (state == State::Failed || state == State::Lost) return false;
  main_thread = std::this_thread::get_id();
  // Normal priority: SDL_VIDEODRIVER in the environment still wins.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The backing store is copied to the window's own framebuffer: a GPU
  // renderer behind it would only add start-up time (loading GL) and a copy.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error_text = SDL_GetError();
    state = State::Failed;
    return false;
  }
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  // The system's own messages: a window destroyed from outside is seen
  // among them.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_StartTextInput();
  state = State::Started;
  X11InstallErrorHandler();
  return true;
}

void StopWindowSystem() {
  X11ForgetDisplay();
  // SDL's video would close the broken connection with calls to it: the
  // process ends soon after, and the system takes what is left.
  if (state == State::Lost) return;
  if (state == State::Started) SDL_Quit();
  state = State::NotStarted;
}

bool WindowSystemStarted() { return state == State::Started; }

bool WindowSystemLost() { return state == State::Lost; }

void LoseWindowSystem() {
  if (state != State::Started) return;
  state = State::Lost;
  X11NoteConnectionLost();
  X11ForgetAdjunct();
  Window::ForgetSystemWindows();
}

bool OnWindowSystemThread() { return std::this_thread::get_id() == main_thread; }

std::string WindowSystemError() { return error_text; }

std::string VideoDriver() {
  if (state != State::Started) return {};
  const char* name = SDL_GetCurrentVideoDriver();
  return name ? name : "";
}

}  // namespace zelk::os
