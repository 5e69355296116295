// The storm: random keys, clicks, drags and menu openings for a while (a
// fixed seed, so a failure can be run again), then the session must still
// answer 2+2 and the program must still run.  ZELK_STORM_SECONDS sets the
// length (45 s by default).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/window.h"
#include "x11/journey.h"

namespace zelk::journey {
namespace {

// Keys that edit, move, answer dialogs and run lines, and Command keys
// that open dialogs; none that quits, closes a window or starts a session.
const std::vector<std::string> kStormKeys = {
    "a", "b", "c", "x", "y", "z", "1", "2", "3", "0", "space", "plus", "minus", "comma", "period",
    "alt+i", "alt+r", "alt+x", "shift+a", "BackSpace", "Delete", "Return", "Return", "Escape", "Tab",
    "Left", "Right", "Up", "Down", "Home", "End", "Prior", "Next", "shift+Left", "shift+End",
    "ctrl+a", "ctrl+c", "ctrl+v", "ctrl+x", "ctrl+z", "ctrl+o", "ctrl+comma", "ctrl+End"};

int StormSeconds() {
  const char* text = std::getenv("ZELK_STORM_SECONDS");
  const int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 45;
}

uint64_t Now() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Brings the application back to its session: dialogs cancelled, menus
// closed, the session clicked.
void Calm(App& app) {
  for (int round = 0; round < 25; ++round) {
    bool modal = false, popup = false;
    std::string modalTitle;
    for (const WindowRow& row : app.Windows()) {
      if (!row.visible) continue;
      if (row.modal) {
        modal = true;
        if (modalTitle.empty()) modalTitle = row.title;
      }
      if (row.kind == int(os::WindowKind::Popup)) popup = true;
    }
    if (!modal && !popup) return;
    if (popup || round % 3 != 2) {
      app.Key("Escape");
    } else if (!app.ClickControl(modalTitle, "Cancel") && !app.ClickControl(modalTitle, "OK")) {
      app.Key("Return");
    }
    app.WaitFor([&] { return false; }, 150);
  }
}

TEST(StormJourney, RandomInputThenTwoPlusTwo) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  std::mt19937 random(20240607);
  auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(random)); };
  const std::vector<std::string> titles = Lines(app.Ask("titles"));
  ASSERT_FALSE(titles.empty());
  const uint64_t end = Now() + uint64_t(StormSeconds()) * 1000;
  int batches = 0;
  while (Now() < end && app.Running()) {
    ++batches;
    // Where to click: the content of a shown window of ours.
    std::vector<WindowRow> targets;
    for (const WindowRow& row : app.Windows())
      if (row.visible && row.bounds.Width() > 20 && row.bounds.Height() > 20) targets.push_back(row);
    if (targets.empty()) {
      app.WaitFor([] { return false; }, 100);
      continue;
    }
    auto somewhere = [&]() {
      const WindowRow& w = targets[pick(targets.size())];
      return os::Point{w.bounds.left + 4 + int32_t(pick(size_t(w.bounds.Width() - 8))),
                       w.bounds.top + 4 + int32_t(pick(size_t(w.bounds.Height() - 8)))};
    };
    const size_t kind = pick(20);
    if (kind < 2) {
      // A menu title of the active window, then a click in a window (the
      // menu closes, or its line is chosen) or Escape.
      app.OpenMenu(titles[pick(titles.size())]);
      if (pick(3) == 0) {
        app.Key("Escape");
      } else {
        app.Click(somewhere());
      }
      continue;
    }
    std::vector<std::string> args{"xdotool"};
    for (int step = 0; step < 8; ++step) {
      const size_t what = pick(20);
      if (what < 13) {
        args.insert(args.end(), {"key", "--delay", "8", kStormKeys[pick(kStormKeys.size())]});
      } else if (what < 17) {
        const os::Point p = somewhere();
        args.insert(args.end(), {"mousemove", std::to_string(p.h), std::to_string(p.v), "click",
                                 pick(8) == 0 ? "3" : "1"});
      } else {
        const os::Point from = somewhere(), to = somewhere();
        args.insert(args.end(), {"mousemove", std::to_string(from.h), std::to_string(from.v), "mousedown", "1",
                                 "mousemove", std::to_string(to.h), std::to_string(to.v), "mouseup", "1"});
      }
    }
    RunTool(args, 5000);
  }
  ASSERT_TRUE(app.Running()) << "after " << batches << " batches: " << app.Errors();
  app.Screenshot("after-storm");
  Calm(app);
  ASSERT_TRUE(app.ClickIn("ZELK Session", {400, 300}));
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  // Whatever the storm left on the input line is run first.
  app.Key("End Return");
  app.TypeLine("2+2");
  const std::string answer = "      2+2\n4\n      ";
  EXPECT_TRUE(app.WaitFor(
      [&] {
        const std::string text = app.SessionText();
        return text.size() >= answer.size() && text.compare(text.size() - answer.size(), answer.size(), answer) == 0;
      },
      10000))
      << app.SessionText();
  EXPECT_TRUE(app.Running()) << app.Errors();
  app.Screenshot("calm");
}

}  // namespace
}  // namespace zelk::journey
