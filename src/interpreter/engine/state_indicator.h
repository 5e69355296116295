// The state indicator's frames: a frame on the APL stack saves the state of
// the level that opens a new one (a called function, an execute or an
// evaluated-input level) and gives it back when that level ends.  The chain
// of frames is headed by header word 324 and is saved with the workspace.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

// Byte offsets within a frame body (the link word follows the body).
namespace siframe {
constexpr int64_t kEntryCount = 0;       // u16
constexpr int64_t kErrorMessage = 4;     // u32, the saved message object's owner slot
constexpr int64_t kErrorClass = 8;       // u16, 0xFFFF when the error state was not saved
constexpr int64_t kErrorSubcode = 10;    // u16
constexpr int64_t kTabStops = 12;        // 22 bytes while ⎕HT is localised
constexpr int64_t kTolerance = 34;       // ⎕CT (u16, u32, u32) while localised
constexpr int64_t kBinding = 44;         // u32, header 328
constexpr int64_t kSymbol = 48;          // u16, header 332
constexpr int64_t kExecFlags = 50;       // u16, header 334
constexpr int64_t kLine = 52;            // u32, header 336: the line object's owner slot
constexpr int64_t kRegister = 58;        // tag, aux, u32 value: header 342 to 347
constexpr int64_t kStackPointer = 64;    // u32, header 348
constexpr int64_t kLineNumber = 68;      // u32, header 352; -1 marks the frame damaged
constexpr int64_t kErrorTokenCount = 72; // u16, header 286
constexpr int64_t kTokenCounter = 74;    // u16, header 356
constexpr int64_t kReadPosition = 76;    // u32, header 360 less the line's offset; bit 31 output flag 0x08
constexpr int64_t kLevelKind = 80;       // u32, header 364
constexpr int64_t kErrorTrap = 84;       // u32, header 368
constexpr int64_t kBodyBytes = 88;       // the link word is at body + 88
constexpr uint16_t kNotSaved = 0xFFFF;
constexpr uint32_t kReadPositionFlag = 0x80000000;
}  // namespace siframe

// The kind of level a frame opens (header 364 AND 127): a defined function's
// or operator's own symbol kind, or an evaluated-input level, which keeps one
// empty entry of all ones below its frame.
namespace levelkind {
constexpr uint8_t kEvaluatedInput = 3;
constexpr uint32_t kEvaluatedInputMarkBytes = 12;
}  // namespace levelkind

// Makes room (compacting; WS FULL when the free space stays too small),
// links a new frame that saves the current state, and clears the header's
// current line, result register and error token position; a trap word moves
// into the frame (the new level's errors surface in its caller).  Returns
// the offset of the frame body.
uint32_t PushSiFrame(Workspace& ws, uint32_t room, uint32_t frameBytes, uint16_t entryCount);

// Restores the state saved in the newest frame and unlinks it, without
// touching its entries.  Returns the frame body's offset.
uint32_t PopSiFrame(Workspace& ws);

// Whether the running code is a line the user typed at a level that waits
// for him: the session level, a suspended function's level (its trap word
// and flags stay in the header for when it is resumed), or evaluated
// input's.  An execute runs within the level that called it, and so is
// typed only as far as that level is.  A typed line is no line of the
// suspended function: it runs under no trap and hands no error to a caller.
bool TypedLineRunning(const Workspace& ws);

// Whether the running code is a typed line or runs inside an execute, ⎕EA,
// ⎕EC it started, at any depth (not inside a function one of them called):
// a ⎕ERX line set on that road names no line of a waiting function, as at
// the session level, where no function is there to go on.
bool TypedRoadRunning(const Workspace& ws);

// The trap word that governs the running code: the header's, or none for a
// typed line.
uint32_t RunningTrap(const Workspace& ws);

// Whether an error of the running code surfaces in its caller's level
// (execution flag 0x0008: a function called under a trap, a locked
// function, or one called from either), which a typed line never does.
bool ErrorsGoToCaller(const Workspace& ws);

// --- what the front end holds for a level -----------------------------------
//
// A front end may hold something for the level running now (a window a
// program made modal there holds the user until it is closed).  The hold
// goes with the level: when the level completes (a defined function
// returns, an execute or an evaluated input gives its answer) it passes to
// the caller's level; when the level goes any other way (the state
// indicator cleared or cut back by )RESET, )SIC, a branch with nothing, a
// trap or an error leaving it, a cleared or loaded workspace) it is
// released, and the front end, taking the released holds, lets go of what
// it held for them.

// Holds the running level for the front end, under the number `hold`; a
// hold already under that number moves to it.
void HoldCurrentLevel(Workspace& ws, uint64_t hold);
// Forgets, without releasing them, the holds whose numbers are not among
// `wanted` (the front end no longer keeps anything for them).
void KeepLevelHolds(Workspace& ws, const std::vector<uint64_t>& wanted);
// The running level completes: its holds pass to its caller's level.
// Called before its frame is popped.
void HandLevelHoldsToCaller(Workspace& ws);
// Releases every hold (the workspace is cleared or replaced).
void ReleaseAllLevelHolds(Workspace& ws);
// The holds released since the last call, in the order released.
std::vector<uint64_t> TakeReleasedLevelHolds(Workspace& ws);

}  // namespace zelk
