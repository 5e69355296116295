// State that a module above the engine keeps for one task beside its image:
// what holds machine resources (the file ties with their open descriptors
// and locks) and so cannot live in the workspace.  The module makes it when
// the task first needs it; it goes with the task's Workspace.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelk {

class TaskState {
 public:
  virtual ~TaskState() = default;
  // The task is about to ask for a line of session input (not one read for
  // ⍞ or for evaluated input inside a running line).
  virtual void BeforeSessionInput() {}
  // The task's workspace is about to be cleared, or replaced by one that was
  // loaded: what its programs opened (the files they tied) goes with it.
  virtual void BeforeWorkspaceReplaced() {}
  // The user himself has assigned ⎕LX: by a line he typed in immediate
  // execution, with no function on the state indicator and no execute
  // under way (a ⎕LX a program sets is not his choice).
  virtual void LatentExpressionSetByUser() {}
};

// One slot per module that keeps such state.
enum class TaskStateSlot : uint8_t {
  kNativeFiles,
  kComponentFiles,
  kWorkspaceFiles,
  kHostCalls,
  kSqlConnections,
  kProcessors,  // a SharedVariableHost (shared_variables.h)
  kExternalFunctions,
  kCount,
};
constexpr size_t kTaskStateSlots = size_t(TaskStateSlot::kCount);

}  // namespace zelk
