#include "app/reports.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/apl_shell.h"
#include "app/front_end.h"
#include "components/base/mem_ini_file.h"
#include "host/settings/preference_file.h"
#include "platform/framework/application.h"
#include "platform/tasks/task.h"

namespace zelk {
namespace {

constexpr int kExitStatus = -1;

int ShowReport(FrontEnd& frontEnd, const std::string& text) {
  const std::string message = "Out of memory - " + text;
  tasks::Task* task = tasks::Task::Current();
  if (!task) return frontEnd.MessageBox(message, kErrorCaption, msgbox::kError);
  // Windows are the main thread's: the box is a step there.
  int answer = 0;
  task->OnMain([&] { answer = frontEnd.MessageBox(message, kErrorCaption, msgbox::kError); });
  return answer;
}

// Writes one INI file and forgets it; a failure is reported.
void WriteIniFile(FrontEnd& frontEnd, std::unique_ptr<TMemIniFile>& file) {
  if (!file) return;
  const std::string name = file->GetFileName().c_str();
  int error = 0;
  try {
    error = file->UpdateFile();
  } catch (...) {
    error = EIO;
  }
  file.reset();
  if (error == 0) return;
  frontEnd.TellFailure("Could not write " + name + ": " + std::strerror(error), kWarningCaption);
}

}  // namespace

int ReportOutOfMemory(FrontEnd& frontEnd, const std::string& text, int severity) {
  if (frontEnd.Shells().empty()) frontEnd.ExitProcess(kExitStatus);
  const int answer = ShowReport(frontEnd, text);
  if (severity == severity::kFatal) frontEnd.ExitProcess(kExitStatus);
  if (severity == severity::kThrow) throw OutOfMemoryReport{text};
  return answer;
}

void ShowStartupError(FrontEnd& frontEnd, const std::string& text) {
  frontEnd.MessageBox(text, kErrorCaption, msgbox::kError);
  if (LApplication* app = LApplication::Current()) app->ProcessMessages();
}

void LastTaskEnded(FrontEnd& frontEnd) {
  std::string failure;
  if (!WritePreferenceFile(frontEnd.settings, &failure) && !frontEnd.runtimeMode &&
      !frontEnd.settings.preferenceFilePath.empty()) {
    frontEnd.TellFailure("Could not write " + frontEnd.settings.preferenceFilePath + ": " + failure,
                         kWarningCaption);
  }
  WriteIniFile(frontEnd, frontEnd.desktopIni);
  WriteIniFile(frontEnd, frontEnd.otherIni);
}

}  // namespace zelk
