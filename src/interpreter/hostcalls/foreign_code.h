// The foreign code one task reaches: its auxiliary processors and shared
// names (the shared variables of processors 3, 800 and above 99, and the
// ties of host-call family 20), and its external functions (⎕NA).
//
// A front end gives a task its processors when it starts it
// (InstallForeignCode): the process's shared-name list, which every task of
// the process is given, and the processors folder.  A task given none
// serves no processor: its shares answer as unserved and family 20 as
// NONCE ERROR.  External functions need nothing installed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/calls/host_call_channel.h"
#include "host/foreign/auxiliary_processors.h"
#include "host/foreign/external_calls.h"
#include "host/foreign/processor_callbacks.h"
#include "interpreter/engine/shared_variables.h"

namespace zelk {

class Workspace;

namespace hostcall {
constexpr int32_t kProcessorFamily = 20;
}  // namespace hostcall

// What foreign code (a processor, an SQL plug-in) reaches of a task
// through the callback table while the task calls it: the workspace's
// session, its attention poll and its translation pair.  Nothing leaves
// through the foreign code's frames: an attention is counted (and acted on
// once the call has returned), errors are swallowed.
class TaskCallbacks : public ForeignCallTask {
 public:
  explicit TaskCallbacks(Workspace& ws) : ws_(ws) {}

  void* WorkspaceBase() override;
  int TranslationPair() override;
  // 1 while an attention is pending: one counted now, or before the call.
  int32_t PollInterpreter() override;
  int32_t ReadTaskKey() override;
  void WriteSessionChar(uint8_t c) override;
  int32_t SendSessionControl(int32_t code) override;
  int32_t SetSessionCursor(int32_t column, int32_t line) override;

 protected:
  Workspace& ws_;
};

class TaskForeignCode final : public SharedVariableHost, public TaskCallbacks {
 public:
  TaskForeignCode(Workspace& ws, SharedNameList& names, std::string processorsFolder, int pair);

  // --- the shares of the processors served ------------------------------------------
  int32_t OfferShare(Workspace& ws, uint32_t processor, const uint8_t* name, uint32_t length,
                     uint32_t& handle) override;
  uint16_t ReadShare(Workspace& ws, uint32_t processor, uint32_t handle, int64_t destination,
                     uint32_t room) override;
  uint16_t WriteShare(Workspace& ws, uint32_t processor, uint32_t handle, uint32_t value) override;
  int RetractShare(Workspace& ws, uint32_t processor, uint32_t handle) override;
  // A cleared or loaded workspace closes what its programs opened.
  void BeforeWorkspaceReplaced() override;

  // The pair the processors were given.
  int TranslationPair() override { return pair_; }

  // The processors, told first whether the task's user sits at another
  // machine (TaskProcessors::LoadsNoCode): every road to them goes here.
  TaskProcessors& ProcessorsFor(Workspace& ws);

  TaskProcessors processors;

 private:
  int pair_;
};

// A task's external functions: the libraries its calls loaded and the
// declarations they read.
class TaskExternalFunctions final : public TaskState {
 public:
  explicit TaskExternalFunctions(int pair) : pair(pair) {}
  ExternalLibraries libraries;
  ExternalPlans plans;
  int pair;
};

// Gives the task its processors; `names` outlives the task.  The
// translation pair is the one character conversions use.
void InstallForeignCode(Workspace& ws, SharedNameList& names, std::string processorsFolder,
                        int pair);
// Closes the task's processors at the end of its session, while its
// workspace is still there to hand them.
void CloseForeignCode(Workspace& ws);

// The task's processors, or null when it was given none.
TaskForeignCode* ForeignCodeOf(Workspace& ws);
// The task's external functions, made when first needed.
TaskExternalFunctions& ExternalFunctionsOf(Workspace& ws);

// Host-call family 20: the read (its array made the stack top) and the write
// of the array object `value`.
int ProcessorChannelRead(Workspace& ws, const HostCallRequest& request, uint8_t* destination,
                         int64_t room);
int ProcessorChannelWrite(Workspace& ws, const HostCallRequest& request, uint32_t value);

// The seam of a call of a function ⎕NA declared: the stack holds (from the
// top) the left argument or the empty entry, the function's entry and the
// right argument (empty for a niladic function); the call's result is
// pushed.
int CallExternalFunctionSeam(Workspace& ws);

}  // namespace zelk
