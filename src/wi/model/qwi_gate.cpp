// The interface objects' questions to the client's gate.
#include "wi/model/qwi_gate.h"

#include "app/client_gate.h"
#include "interpreter/engine/task_services.h"

namespace zelk {

// The refusal travels as the code the interpreter raises in the client's
// words.
static_assert(qwi_error::kRefused == TaskServices::kRefusedElsewhere);

int QwiConfinePath(QwiTaskSite* task, std::string& path) {
  ClientGate* gate = task != nullptr ? task->Gate() : nullptr;
  if (gate == nullptr) return qwi_error::kOk;
  std::string confined = gate->ConfinedPath(path);
  if (confined.empty()) return qwi_error::kRefused;
  path = std::move(confined);
  return qwi_error::kOk;
}

bool QwiMayStartLocalTask(QwiTaskSite* task, const std::string& question) {
  ClientGate* gate = task != nullptr ? task->Gate() : nullptr;
  return gate == nullptr || gate->Allows(ServerReach::kChildTasks, question);
}

}  // namespace zelk
