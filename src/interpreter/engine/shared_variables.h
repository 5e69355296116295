// Shared variables as the interpreter task sees them: offering, reading,
// writing and retracting the value of a variable shared with a processor.
// Processor 3, processor 800 and the processors above 99 are served by the
// host, once the task has been given its processors; every other processor
// answers as one that nobody serves.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/engine/task_state.h"

namespace zelk {

class Workspace;

namespace shared {
constexpr int kFrontEndProcessor = 3;
constexpr int kLastLocalProcessor = 99;
constexpr uint16_t kNotServed = 28;  // VALUE ERROR
}  // namespace shared

// The object a shared name's record holds: after the object's header, the
// processor it is shared with and the handle of the share.  The value itself
// is the processor's.
namespace shareobj {
constexpr uint32_t kDataBytes = 8;
constexpr int64_t kProcessor = 8;  // u32
constexpr int64_t kHandle = 12;    // u32
}  // namespace shareobj

// The host's side of the shares of served processors: the task state in
// the slot TaskStateSlot::kProcessors.  Each answers as the functions below
// do.
class SharedVariableHost : public TaskState {
 public:
  virtual int32_t OfferShare(Workspace& ws, uint32_t processor, const uint8_t* name,
                             uint32_t length, uint32_t& handle) = 0;
  virtual uint16_t ReadShare(Workspace& ws, uint32_t processor, uint32_t handle,
                             int64_t destination, uint32_t room) = 0;
  virtual uint16_t WriteShare(Workspace& ws, uint32_t processor, uint32_t handle,
                              uint32_t value) = 0;
  virtual int RetractShare(Workspace& ws, uint32_t processor, uint32_t handle) = 0;
};

// Writes the variable's current value as a heap object image at
// `destination` within `room` bytes.  Returns 0, or an APL error code.
uint16_t ReadSharedVariable(Workspace& ws, uint32_t processor, uint32_t variable,
                            int64_t destination, uint32_t room);

// Hands a new value (the object at `value`) to the variable's processor.
// Returns 0, or an APL error code.
uint16_t WriteSharedVariable(Workspace& ws, uint32_t processor, uint32_t handle, uint32_t value);

// Ends the share; 1 from processors that nobody serves, 2 from the others.
int RetractSharedVariable(Workspace& ws, uint32_t processor, uint32_t variable);

// Offers a name (internal characters) to a processor; a variable offered
// with a value loses it, which the processors do not take.  Stores the
// share's handle; returns the degree of coupling (2, or 0 when the offer
// failed): 1, and the handle 0x80000000, from a processor nobody serves.
int32_t OfferSharedVariable(Workspace& ws, uint32_t processor, const uint8_t* name,
                            uint32_t length, uint32_t* handle);

// Ends the share held by `binding` (a symbol record of kind 7, or a saved
// outer value of the name of `record` in a state-indicator frame): the
// binding keeps no value, its share object is released and the name's
// reference goes with the value.  With `retract` the processor is told and
// its answer returned; a share read back from a saved workspace has no
// partner left to tell, and answers 1.
int EndShare(Workspace& ws, int64_t binding, int64_t record, bool retract);

// Ends every share of a workspace image just read back, the saved outer
// values of suspended functions included: the shared names it holds lost
// their partners when it was saved.
void ForgetSharedVariables(Workspace& ws);

// The degree of coupling of a processor's shares: 2 for a served one, else 1.
int32_t SharedVariableCoupling(Workspace& ws, uint32_t processor);

// A processor's access control (⎕SVC): 15 for a served one, else 0.
int32_t SharedVariableControl(Workspace& ws, uint32_t processor);

// The processors with offers pending (⎕SVQ of an empty vector): processor 3.
std::vector<int32_t> SharedVariableQuery();

}  // namespace zelk
