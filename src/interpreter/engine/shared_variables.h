// Shared variables as the interpreter task sees them: reading, writing and
// retracting the value of a variable shared with a processor.  Processor 3
// and the processors above 99 are served through the front end; until a
// front end serves any, every processor answers as one that nobody serves.
#pragma once

#include <cstdint>
#include <vector>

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

// Writes the variable's current value as a heap object image at
// `destination` within `room` bytes.  Returns 0, or an APL error code.
uint16_t ReadSharedVariable(Workspace& ws, uint32_t processor, uint32_t variable,
                            int64_t destination, uint32_t room);

// Hands a new value (the object at `value`) to the variable's processor.
// Returns 0, or an APL error code.
uint16_t WriteSharedVariable(Workspace& ws, uint32_t processor, uint32_t handle, uint32_t value);

// Ends the share; 1 from processors that nobody serves.
int RetractSharedVariable(Workspace& ws, uint32_t processor, uint32_t variable);

// Offers the name of `record` to a processor, with the value object
// `value` (0: none).  Stores the share's handle; returns the degree of
// coupling: 1, and the handle 0x80000000, from a processor nobody serves.
int32_t OfferSharedVariable(Workspace& ws, uint32_t processor, int64_t record, uint32_t value,
                            uint32_t* handle);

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
int32_t SharedVariableCoupling(uint32_t processor);

// A processor's access control (⎕SVC): 15 for a served one, else 0.
int32_t SharedVariableControl(uint32_t processor);

// The processors with offers pending (⎕SVQ of an empty vector): the front
// end's processor.
std::vector<int32_t> SharedVariableQuery();

}  // namespace zelk
