// Requests the system functions make of host services that the interpreter
// task is not attached to yet: the writing side of the host-call channel
// (through which ⎕WI names its object).  Until the host serves it, it
// answers NONCE ERROR.  Like every host
// service they never raise: they answer 0 or an APL error code.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

namespace hostreq {
constexpr uint16_t kNotServed = 24;          // NONCE ERROR
constexpr uint32_t kChannelLibrary = 1000;   // the library number of the host-call channel
constexpr uint32_t kWindowFamily = 21;       // the windowing interface's family
constexpr uint32_t kCurrentObjectName = 1;   // its sub-function: the object a request names
}  // namespace hostreq

// Hands a value to a family of the host-call channel.
uint16_t HostCallWrite(Workspace& ws, uint32_t family, uint32_t subFunction,
                       uint32_t valueObject);

}  // namespace zelk
