// What the window benchmarks share: the window system on the offscreen
// driver, started once for the whole benchmark program; one framework
// application object; and the window application's own resources.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/resources/resource_store.h"
#include "host/system/standalone_app.h"
#include "platform/framework/application.h"
#include "platform/os/window_system.h"

namespace zelk {

// Starts the window system on the offscreen driver once; aborts when it
// cannot, since no window benchmark means anything without it.
inline void StartBenchWindowSystem() {
  static const bool started = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (os::WindowSystemStarted() || os::StartWindowSystem()) return true;
    std::fprintf(stderr, "%s\n", os::WindowSystemError().c_str());
    return false;
  }();
  if (!started) std::abort();
}

// One framework application for the benchmarks that run windows' idle steps.
inline LApplication& BenchApplication() {
  static LApplication* app = (StartBenchWindowSystem(), new LApplication());
  return *app;
}

// Makes the window application's resource file the application's resources
// (the views, menus and keymaps zelk-window runs with).
inline void UseWindowApplicationResources() {
  std::string error;
  auto store = ResourceStore::Load(ApplicationFilesOf(ZELK_WINDOW_BINARY).resourceFile, &error);
  if (!store) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  ResourceStore::SetApplication(std::move(*store));
}

}  // namespace zelk
