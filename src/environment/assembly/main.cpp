// ZELK's window application: the session of the first interpreter task in a
// window of its own, with the environment around it.  The settings come
// from their defaults and the preference file; a workspace named on the
// command line is opened as a document is (loaded at start-up, no banner).
// Needs a display; the terminal front end (zelk) runs without one.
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
    status = application.Run();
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
