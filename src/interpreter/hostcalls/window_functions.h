// The windowing interface's system functions.  ⎕WI reads and sets members
// of the interface objects the front end keeps for the task and calls their
// methods; ⎕WE waits for interface events and runs their callbacks; ⎕EV,
// ⎕WSELF and ⎕WARG tell the current event, its object and its arguments.
// Every request crosses the host-call channel: family 21 for the objects,
// family 15 for the event service.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// ⎕WI R: a character R reads that member of the current object; a nested
// vector R of two or more items calls the member or method named by its
// first item with the rest ('set' and 'new' or 'create' pack their
// property pairs into one vector first) and answers the front end's answer.
// L ⎕WI R: L names the object first (a dotted name: object.rest).
void QuadWiMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadWiDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

// ⎕WE R: handles interface events, running each event's callback, until an
// event without one arrives (its 9-item vector is the result) or the wait
// ends (an empty vector): R an object name waits while that object is shown,
// a negative number without limit, 0 not at all, a positive number at most
// that many seconds.  L ⎕WE R: a nonzero L discards the queued events first.
void QuadWeMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadWeDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

// A callback ⎕WE ran has ended: its value goes and the wait goes on.  The
// resume of the event wait's frame.
int QuadWeResume(Workspace& ws);

// ⎕EV: the current event (9 integers); ⎕WSELF: the dotted name of its
// object; ⎕WARG: its arguments.
void QuadEv(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadWself(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadWarg(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
