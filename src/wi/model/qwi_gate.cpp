// The interface objects' questions to the client's gate.
#include "wi/model/qwi_gate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/client_gate.h"
#include "interpreter/engine/task_services.h"

namespace zelk {

// The refusal travels as the code the interpreter raises in the client's
// words.
static_assert(qwi_error::kRefused == TaskServices::kRefusedElsewhere);

namespace {

ClientGate* GateOf(QwiTaskSite* task) { return task != nullptr ? task->Gate() : nullptr; }

}  // namespace

int QwiConfinePath(QwiTaskSite* task, std::string& path) {
  ClientGate* gate = GateOf(task);
  if (gate == nullptr) return qwi_error::kOk;
  std::string confined = gate->ConfinedPath(path);
  if (confined.empty()) return qwi_error::kRefused;
  path = std::move(confined);
  return qwi_error::kOk;
}

std::string QwiTextAsNamed(QwiTaskSite* task, std::string text, const std::string& real, const std::string& named) {
  if (GateOf(task) == nullptr || real.empty() || real == named) return text;
  for (size_t at = text.find(real); at != std::string::npos; at = text.find(real, at + named.size()))
    text.replace(at, real.size(), named);
  return text;
}

QwiWrittenFiles::QwiWrittenFiles(QwiTaskSite* task) : task_(task) {}

QwiWrittenFiles::~QwiWrittenFiles() = default;

int QwiWrittenFiles::Confine(std::string& path, FileChange change) {
  if (int code = QwiConfinePath(task_, path); code != qwi_error::kOk) return code;
  ClientGate* gate = GateOf(task_);
  if (gate == nullptr) return qwi_error::kOk;
  if (!gate->MayChange(path, change)) return qwi_error::kRefused;
  if (!watch_) {
    watch_ = gate->WatchWrites();
    scope_ = std::make_unique<WholeFileWatchScope>(watch_);
  }
  watch_->AddPath(path);
  return qwi_error::kOk;
}

int QwiWrittenFiles::ConfineFolder(std::string& folder) {
  if (int code = QwiConfinePath(task_, folder); code != qwi_error::kOk) return code;
  ClientGate* gate = GateOf(task_);
  if (gate == nullptr) return qwi_error::kOk;
  if (!watch_) {
    watch_ = gate->WatchWrites();
    scope_ = std::make_unique<WholeFileWatchScope>(watch_);
  }
  watch_->AddFolder(folder);
  return qwi_error::kOk;
}

bool QwiMayMakeFile(QwiTaskSite* task, const std::string& path) {
  ClientGate* gate = GateOf(task);
  return gate == nullptr || gate->MayMakeNew(path);
}

bool QwiMayStartLocalTask(QwiTaskSite* task, const GateQuestion& question) {
  ClientGate* gate = GateOf(task);
  return gate == nullptr || gate->Allows(ServerReach::kChildTasks, question);
}

int QwiMayUseClipboard(QwiTaskSite* task, ClipboardUse use) {
  ClientGate* gate = GateOf(task);
  if (gate == nullptr) return qwi_error::kOk;
  const GateQuestion question{use == ClipboardUse::kRead
                                  ? "asks to read the clipboard of this computer, which holds what you last "
                                    "copied in any program."
                                  : "asks to replace what the clipboard of this computer holds.",
                              {}, "Allow it?"};
  return gate->Allows(ServerReach::kClipboard, question) ? qwi_error::kOk : qwi_error::kRefused;
}

bool QwiMayReachNetwork(QwiTaskSite* task, const GateQuestion& question) {
  ClientGate* gate = GateOf(task);
  return gate == nullptr || gate->Allows(ServerReach::kNetwork, question);
}

bool QwiIsServerSession(QwiTaskSite* task) { return GateOf(task) != nullptr; }

std::string QwiPrintFolder(QwiTaskSite* task) {
  ClientGate* gate = GateOf(task);
  return gate == nullptr ? std::string() : gate->PrintFolder();
}

std::shared_ptr<WholeFileWatch> QwiPrintWatch(QwiTaskSite* task) {
  ClientGate* gate = GateOf(task);
  return gate == nullptr ? nullptr : gate->WatchWrites();
}

TPrintSpecification& QwiPrintRecord(QwiTaskSite* task) {
  ClientGate* gate = GateOf(task);
  return gate == nullptr ? AppPrintSpec() : gate->PrintRecord();
}

}  // namespace zelk
