// ZELK's window application: the session of the first interpreter task in a
// window of its own, with the environment around it.  The settings come
// from their defaults and the preference file; a workspace named on the
// command line is opened as a document is (loaded at start-up, no banner).
// Needs a display; the terminal front end (zelk) runs without one.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "app/application.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "environment/assembly/environment.h"
#include "host/files/hangup_signals.h"
#include "host/resources/resource_store.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"
#include "platform/os/window_system.h"
#include "wi/net/qwi_browser.h"

namespace {

// The application while its run goes on, and the exit status once it is over.
zelk::CZELK* running_application = nullptr;
int run_status = 0;

// The display was lost (the window system calls this on the main thread,
// from inside the window library, and is never returned to): during the
// run, the ending a lost display is, as a hangup's (every session and every
// editor's text saved, the watchdog started by the note), and the run's end
// as below; after the run, the end it was coming to.
void EndAtLostDisplay() {
  if (zelk::CZELK* application = running_application) {
    running_application = nullptr;
    application->RunToTheEndAfterTheDisplayWent();
  }
  zelk::QwiStopWebAdapter();
  if (const int signal = zelk::hangup::PendingSignal()) zelk::hangup::EndBySignal(signal);
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(run_status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "Usage:  %s [WORKSPACE]\n", argv[0]);
    return 1;
  }
  zelk::FrontEnd frontEnd;
  frontEnd.application = zelk::RunningApplication();
  std::string error;
  auto resources = zelk::ResourceStore::Load(frontEnd.application.resourceFile, &error);
  if (!resources) {
    std::fprintf(stderr, "ZELK: cannot read the resource file %s: %s\n",
                 frontEnd.application.resourceFile.c_str(), error.c_str());
    return 1;
  }
  zelk::ResourceStore::SetApplication(std::move(*resources));
  if (!zelk::os::StartWindowSystem()) {
    std::fprintf(stderr, "ZELK: no display can be opened (%s); zelk runs ZELK on the terminal\n",
                 zelk::os::WindowSystemError().c_str());
    return 1;
  }
  // The helper that shows the Browser object's pages starts meanwhile.
  zelk::QwiStartWebAdapterAhead();
  frontEnd.messageBox = zelk::ShowApplicationMessageBox;
  zelk::InstallEnvironment(frontEnd);
  // A hangup saves the active workspace as CONTINUE and ends the program;
  // so does Ctrl-C in the terminal the program was started from (its own
  // interrupt is a key of its windows).
  zelk::hangup::CatchSignals(true);
  zelk::os::SetDisplayLostEnding(EndAtLostDisplay);
  int status = 0;
  {
    zelk::CZELK application(frontEnd);
    // The workspace named on the command line arrives as a document handed
    // over at launch does: an event the early rounds of start-up take.
    if (argc == 2) {
      zelk::os::Event open;
      open.kind = zelk::os::EventKind::OpenDocuments;
      open.when = zelk::os::Ticks();
      open.files = {argv[1]};
      zelk::os::PostEvent(std::move(open));
    }
    running_application = &application;
    status = application.Run();
    running_application = nullptr;
    run_status = status;
    // The help object takes its search dialog and result pages with it
    // while the window system still runs.
    frontEnd.helpViewer.reset();
    delete frontEnd.mainForm;
  }
  zelk::os::StopWindowSystem();
  zelk::QwiStopWebAdapter();
  if (const int signal = zelk::hangup::PendingSignal()) zelk::hangup::EndBySignal(signal);
  return status;
}
