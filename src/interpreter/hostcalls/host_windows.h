// Host-call family 5: the program's numbered windows.  Windows 10 to 99 are
// interface objects of class Window (or Document, with a text area) named
// "{wn" and the number, made by the same "new" request a program makes and
// then set up by the front end; the front end keeps them and the number of
// the current window, which drawing addresses.
#pragma once

#include <cstdint>

#include "host/calls/host_call_channel.h"

namespace zelk {

class Workspace;

// The read form: the result at `destination` within `room` bytes.
int HostCallWindowRead(Workspace& ws, const HostCallRequest& request, uint8_t* destination,
                       int64_t room);
// The write form, with the array object `value`.
int HostCallWindowWrite(Workspace& ws, const HostCallRequest& request, uint32_t value);

}  // namespace zelk
