// The storm: random keys, clicks, drags and menu openings for a while (a
// fixed seed, so a failure can be run again), then the session must still
// answer 2+2 and the program must still run.  ZELK_STORM_SECONDS sets the
// length (45 s by default).  And a storm of sizes given the session from
// outside, after which it must show itself whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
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

// Where an X window's content lies on the screen as the server has it.
std::optional<os::Rect> ServerContent(unsigned long handle) {
  std::string out;
  if (RunTool({"xwininfo", "-id", std::to_string(handle)}, 5000, &out) != 0) return std::nullopt;
  const size_t x = out.find("Absolute upper-left X: "), y = out.find("Absolute upper-left Y: ");
  const size_t width = out.find("Width: "), height = out.find("Height: ");
  if (x == std::string::npos || y == std::string::npos || width == std::string::npos || height == std::string::npos)
    return std::nullopt;
  const int left = std::atoi(out.c_str() + x + 23), top = std::atoi(out.c_str() + y + 23);
  return os::Rect{top, left, top + std::atoi(out.c_str() + height + 8), left + std::atoi(out.c_str() + width + 7)};
}

std::string Text(const os::Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.Width()) + "x" +
         std::to_string(r.Height());
}

// How many pixels of what the screen shows of the window differ from the
// program's own picture of it (its backing store), compared where the
// window lies on the screen; -1 when either cannot be had.
int ScreenDiffersFromStore(App& app, const WindowRow& window, const std::string& name) {
  const std::string shot = app.Screenshot(name);
  const std::string store = shot.substr(0, shot.size() - 4) + "-store.png";
  os::Point origin;
  if (std::sscanf(app.Ask("store " + window.title + "\t" + store).c_str(), "%d %d", &origin.h, &origin.v) != 2)
    return -1;
  // The part of the window on the screen (the store holds it).
  const os::Rect shown = window.bounds.Intersect({0, 0, 800, 1280});
  if (shown.IsEmpty()) return 0;
  const std::string part = std::to_string(shown.Width()) + "x" + std::to_string(shown.Height());
  const std::string onScreen = part + "+" + std::to_string(shown.left) + "+" + std::to_string(shown.top);
  const std::string inStore = part + "+" + std::to_string(shown.left - window.bounds.left - origin.h) + "+" +
                              std::to_string(shown.top - window.bounds.top - origin.v);
  std::string out;
  // compare writes the count on standard error; through a shell to read it.
  RunTool({"sh", "-c",
           "compare -metric AE \\( '" + shot + "' -crop " + onScreen + " +repage \\) \\( '" + store + "' -crop " +
               inStore + " +repage -alpha off \\) null: 2>&1"},
          10000, &out);
  return out.empty() ? -1 : std::atoi(out.c_str());
}

// The session resized from outside, one size after another from one pixel
// to far beyond the screen and then in a storm: once the sizes settle, the
// window shows what drawing it anew shows, its status strip once, at its
// foot.
TEST(StormJourney, ResizesFromOutsideLeaveTheWindowWhole) {
  App app;
  ASSERT_TRUE(app.Started()) << app.Errors();
  app.TypeLine("30 4⍴'LINE'");
  ASSERT_TRUE(app.WaitForSessionText("LINE\n      "));
  const std::optional<WindowRow> session = app.FindWindow("ZELK Session");
  ASSERT_TRUE(session);
  const std::string title = session->title;
  const unsigned long handle = session->handle;
  std::mt19937 random(20240611);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  using Size = std::pair<int, int>;
  std::vector<std::vector<Size>> rounds;
  for (const Size& size : std::vector<Size>{{1, 1}, {8000, 8000}, {300, 200}, {780, 540}, {1, 700}, {1280, 10},
                                             {2000, 300}, {500, 8000}, {640, 480}})
    rounds.push_back({size});
  for (int storm = 0; storm < 3; ++storm) {
    std::vector<Size> sizes;
    for (int step = 0; step < 24; ++step) sizes.emplace_back(pick(1, 1400), pick(1, 900));
    sizes.emplace_back(pick(400, 900), pick(300, 600));
    rounds.push_back(sizes);
  }
  for (size_t round = 0; round < rounds.size(); ++round) {
    const Size last = rounds[round].back();
    SCOPED_TRACE(std::to_string(rounds[round].size()) + " sizes, the last " + std::to_string(last.first) + "x" +
                 std::to_string(last.second));
    std::vector<std::string> args{"xdotool"};
    for (const auto& [w, h] : rounds[round])
      args.insert(args.end(), {"windowsize", std::to_string(handle), std::to_string(w), std::to_string(h)});
    RunTool(args, 20000);
    // Settled: the program has the place and size the server has.
    std::optional<WindowRow> shown;
    std::optional<os::Rect> server;
    ASSERT_TRUE(app.WaitFor([&] {
      server = ServerContent(handle);
      shown = app.FindWindow(title, true);
      return server && shown && shown->bounds == *server;
    }, 10000)) << "the server has " << (server ? Text(*server) : "none") << ", the program "
               << (shown ? Text(shown->bounds) : "none");
    app.WaitFor([] { return false; }, 300);
    shown = app.FindWindow(title, true);
    ASSERT_TRUE(shown);
    // The keyboard strip's label at the foot of the window, inside it.
    os::Rect label;
    ASSERT_EQ(std::sscanf(app.Ask("controlrect " + title + "\tKB: Std APL").c_str(), "%d %d %d %d", &label.left,
                          &label.top, &label.right, &label.bottom),
              4);
    EXPECT_EQ(label.bottom, shown->bounds.bottom - 1) << "the strip's label at " << Text(label) << " in "
                                                      << Text(shown->bounds);
    EXPECT_GE(label.top, shown->bounds.top);
    EXPECT_EQ(app.Ask("fresh " + title), "0") << "the store differs from a fresh drawing";
    // The caret may blink between the two pictures: one line's height of
    // pixels apart at most.
    const int differing = ScreenDiffersFromStore(app, *shown, "round-" + std::to_string(round));
    EXPECT_GE(differing, 0);
    EXPECT_LE(differing, 20) << "the screen differs from the store";
  }
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
