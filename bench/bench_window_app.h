// The window application as the benchmarks run it: the program's own front
// end over a home folder of its own, on the offscreen window system, turned
// round by round from the benchmark's thread.  A benchmark either starts it
// at once (the task waiting for its first line, the session window shown)
// or makes it only and times the start itself.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/application.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/plain_session_window.h"
#include "bench_windows.h"
#include "host/exchange/char_translation.h"
#include "host/system/standalone_app.h"
#include "platform/gfx/font_catalog.h"
#include "support/temporary_folder.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/tasks/qwi_factory.h"
#include "wi/tasks/qwi_task_port.h"

namespace zelk {

// The window system and the window application's resources, once for the
// whole benchmark program.
inline void StartBenchWindowApplication() {
  static const bool started = [] {
    StartBenchWindowSystem();
    UseWindowApplicationResources();
    return true;
  }();
  (void)started;
}

class BenchWindowApp {
 public:
  enum class Start {
    Later,            // made only: the benchmark calls app->Start() itself
    WaitingForInput,  // started, with the interface objects, at its first read
  };

  explicit BenchWindowApp(Start start = Start::WaitingForInput) {
    StartBenchWindowApplication();
    frontEnd.settings = Settings(home.Folders());
    frontEnd.application = ApplicationFilesOf(ZELK_WINDOW_BINARY);
    frontEnd.messageBox = [](const std::string&, const std::string&, int) { return 1; };
    frontEnd.exitProcess = [](int) { std::abort(); };
    frontEnd.log = [](const std::string&) {};
    if (start == Start::WaitingForInput) InstallWindowingObjects(frontEnd);
    app = std::make_unique<CZELK>(frontEnd);
    if (start == Start::Later) return;
    if (!app->Start()) std::abort();
    RunUntil([&] { return AwaitingInput() && Session()->IsVisible(); });
  }
  ~BenchWindowApp() {
    app->Finish();
    delete frontEnd.mainForm;
    frontEnd.mainForm = nullptr;
    app.reset();
  }
  BenchWindowApp(const BenchWindowApp&) = delete;
  BenchWindowApp& operator=(const BenchWindowApp&) = delete;

  TAPLPlainSession* Session() const {
    APLShell* shell = frontEnd.FirstShell();
    return shell ? dynamic_cast<TAPLPlainSession*>(shell->sessionWindow) : nullptr;
  }
  bool AwaitingInput() const {
    APLShell* shell = frontEnd.FirstShell();
    return shell && shell->task && shell->task->IsWaitingForInput() && !shell->task->wakeUpPending;
  }
  template <typename Done>
  void RunUntil(Done done) {
    while (!done()) {
      if (!app->Running()) std::abort();
      app->RunOneRound();
    }
  }
  // Types a line and turns the loop until the task asks for the next.
  void Line(const std::string& line) {
    APLTask& task = *frontEnd.FirstShell()->task;
    const int waits = task.inputWaits;
    Session()->TypeText(gfx::FontCatalog::Shared().HostTextOf(line));
    Session()->SubmitInput();
    RunUntil([&] { return task.inputWaits > waits && AwaitingInput(); });
  }
  // The session's last output line (above the prompt).
  std::string LastOutput() const {
    const auto& lines = Session()->Lines();
    return lines.size() < 2 ? std::string() : lines[lines.size() - 2];
  }
  // The interface object named first.rest in the first task, or null.
  QwiObj* Find(const std::string& first, const std::string& rest) {
    auto* port = dynamic_cast<QwiTaskPort*>(frontEnd.FirstShell()->task->windowing.get());
    if (port == nullptr) return nullptr;
    return QwiFindObjectIn(&port->System(), HostToInternalString(first), HostToInternalString(rest));
  }

  test::TemporaryFolder home;
  FrontEnd frontEnd;
  std::unique_ptr<CZELK> app;
};

}  // namespace zelk
