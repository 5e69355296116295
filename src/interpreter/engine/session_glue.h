// Session glue: the plain functions through which the interpreter reaches its
// task and session — the attention poll, character and text output, reading
// lines and keys with the keying-time account, the prompt state, terminal
// control for ⎕CC, the clock, ⎕AI, delays, and the accessors of the host
// block's fields.
#pragma once

#include <cstdint>
#include <string>

#include "base/clock_reading.h"
#include "base/task_console.h"
#include "interpreter/engine/header.h"

namespace zelk {

class Workspace;

// Prompt states (host block): nothing pending, the next read places the
// cursor at the recorded column, the session prompt has been shown.
namespace prompt {
constexpr uint16_t kNone = 0;
constexpr uint16_t kPlaceCursor = 1;
constexpr uint16_t kShown = 2;
}  // namespace prompt

// Results of the line readers.
constexpr int kLineRead = 4;
constexpr int kReadInterrupted = 0;

// --- attentions ---------------------------------------------------------------

// Asks the task for a pending attention and counts it (unless attentions are
// held off, mode 0).  A counted attention becomes INTERRUPT (does not
// return), except that the first one while a line runs only marks it, to be
// acted on at the first poll after the line ends (in immediate execution,
// where its statement ends: ActOnMarkedAttention).  Returns the task's answer.
int PollHostInterrupt(Workspace& ws);
// Asks and counts the same from inside a long loop of a primitive, and acts
// on any attention counted, the first one of a line too: the primitive has
// changed nothing that its INTERRUPT would leave half done, and waiting for
// the line's end would keep the user waiting for all of its work.
int PollHostInterruptInLongLoop(Workspace& ws);
// An attention that only marked the running line (counted, not yet acted
// on) becomes INTERRUPT now (does not return); nothing happens when there is
// none or a message is being written.
void ActOnMarkedAttention(Workspace& ws);
// Asks and counts the same, but never acts on an attention: for foreign code
// that polls, through whose frames no error may leave.  The next
// PollHostInterrupt acts on it.
int CountHostAttention(Workspace& ws);
// For a wait on something another process holds (a tie, a lock, a hold):
// asks and counts as CountHostAttention does, and answers whether an
// attention is counted (or, where attentions are taken, the task holds
// one it has not reported), which stops the wait.  Its caller leaves the wait
// and acts on it (ActOnMarkedAttention) once nothing is left half done.
bool WaitOnOthersStops(Workspace& ws);
// Stores the attention mode; mode 0 holds attentions off and forgets a
// pending one.  The task is told whether polling clears its flag.
void SetInterruptMode(Workspace& ws, int16_t mode);

// Whether the INTERRUPT an attention raises now is beyond the traps: it was
// raised by a second attention pressed while the first was still pending,
// or within a second of the last INTERRUPT a trap took.  Asked once per
// INTERRUPT: the marks the poll left for it are cleared.
bool AttentionEscapesTraps(Workspace& ws);
// Whether the session is ending (TaskServices::SessionEnding): every
// INTERRUPT then escapes every trap, as the ending's own.
bool SessionEnding(const Workspace& ws);
// A trap has taken an attention's INTERRUPT: when is kept.
void NoteTrappedAttention(Workspace& ws);

// --- output -------------------------------------------------------------------

// The host sink: polls, then one character to the session.  0 is dropped, and
// a line end is dropped while a prompt is pending.  A character of a system
// message the session is refused memory for is left out with the rest of
// its line (HostPutText).  Returns the character.
uint8_t HostPutChar(Workspace& ws, uint8_t c);
// Polls, then the bytes to the session.  A system message (an error's
// report, a command's message) is written as far as the session has memory
// for it: the rest of a line the session is refused memory for is left out.
void HostPutText(Workspace& ws, const uint8_t* text, uint32_t length);
// The typed line shown again in an error's report, as the task showed it
// (TaskServices::EchoTypedLine), as far as the session has memory for it.
// False when the caller is to write the line's characters itself.
bool HostEchoTypedLine(Workspace& ws, const uint8_t* text, uint32_t length);
// Writes the text from first to last inclusive through the task at the
// session's cursor (⎕CC).
void HostWriteText(Workspace& ws, const uint8_t* first, const uint8_t* last);

// The discard sink: the character is dropped; the output column becomes 0 for
// a line end and grows by one for codes 16 and above.
void DiscardOutputChar(Workspace& ws, uint8_t c);
void TrackOutputColumn(Workspace& ws, uint8_t c);
// The column rule of a task that shows a character on the session: 0 after a
// line end, one more after anything else.
void KeepSessionColumn(Workspace& ws, uint8_t c);
// A line read from the session leaves the output at column 0.
void StartSessionColumn(Workspace& ws);
// Whether a system message is being written: a task that captures output
// lets it through to the session.
bool SystemMessageShowing(const Workspace& ws);

// --- prompt state and input ---------------------------------------------------

// The next line read starts with the cursor at that column.
void SetPromptColumn(Workspace& ws, uint32_t column);
void SetEditCursor(Workspace& ws, uint32_t column);
// The session prompt has been shown: a line end written next is dropped.
void MarkSessionPrompt(Workspace& ws);

// Reads one session line (internal characters) through the task and adds the
// wait to the keying time.  kLineRead, or kReadInterrupted.
int ReadSessionLine(Workspace& ws, std::string& line);
// Whether the line the task reads now is one of immediate execution, not a
// ⎕ or ⍞ answer nor a line of a function being defined: a system command
// given now runs as one typed at the prompt.
bool ReadsImmediateExecution(const Workspace& ws);
// Whether it is a line of a function being defined (the ∇ editor), not a ⎕
// or ⍞ answer: a line ∇ given now closes the definition, keeping the lines
// typed so far.
bool ReadsDefinitionLine(const Workspace& ws);
// What the line the task reads now is: every kind of line a session reads.
enum class LineReadKind { kImmediateExecution, kDefinition, kEvaluatedInput, kCharacterInput };
LineReadKind LineBeingRead(const Workspace& ws);

// Reads a line for ⍞ input: the text already on the session line is the
// prompt; leading characters the user left equal to it are replaced by the
// prompt replacement (none when it is -1).  At most `room` characters.
int ReadLineWithPrompt(Workspace& ws, std::string& line, uint32_t room);
// The same into a buffer: length is the room in and the count out.  Returns
// 0 when the read was interrupted, else nonzero.
int ReadCharacterInput(Workspace& ws, uint32_t& length, uint8_t* buffer);

// Waits for one key; the wait is added to the keying time.
int ReadSessionKey(Workspace& ws);

// One ⎕CC terminal-control request.  results[0] holds the code on entry and
// the answer on return (0, or an APL error code); results[1..3] receive data.
void SessionTerminalControl(Workspace& ws, int32_t results[4], const int32_t* arguments,
                            int argumentCount);

// --- task notices -------------------------------------------------------------

void HostWorkspaceRenamed(Workspace& ws);
int NotifyDebuggerLine(Workspace& ws, uint32_t function, uint32_t line, uint32_t third,
                       uint32_t fourth);
void RequestEndSession(Workspace& ws);
// The editor request of ⎕EDIT and the EDIT command: the name, cut to 31
// characters (none for a new, unnamed object), and the edit mode go to the
// task's editor, told whether the request comes from a suspension
// (immediate execution).  Returns the task's answer: 0, or an APL error
// code (24 NONCE ERROR from a task without an editor).
int EditRequest(Workspace& ws, const uint8_t* name, uint32_t length, int mode);
int HostUserLoad(Workspace& ws);

// --- clock, account and delay --------------------------------------------------

// The task's clock: the host's local time, one reading for time and date,
// or the fixed reading of a task started with one.
ClockReading ReadClock(Workspace& ws);
// The host's local time, whatever the task.
ClockReading ReadHostClock();
// A date packed as the stored formats hold it (a workspace's save date,
// definition, component and package stamps): month x 10000 + day x 100 +
// the year's last two digits.
uint32_t PackDate(const ClockReading& reading);
// A stored time and packed date read back: two-digit years 0 to 90 are 2000
// to 2090, 91 to 99 are 1991 to 1999.
ClockReading UnpackClock(uint32_t milliseconds, uint32_t packedDate);
// The packed date of a component-file stamp; stores the packed time
// hours x 10000 + minutes x 100 + seconds.  From the task's clock, or from
// the host's where no task is at hand.
uint32_t ReadTaskFileTimestamp(Workspace& ws, uint32_t& fileTime);
uint32_t ReadFileTimestamp(uint32_t& fileTime);
// ⎕AI: user number, processor ms, connect ms, keying ms, 600, processor ms,
// connect ms.
void FillAccountInfo(Workspace& ws, uint32_t info[7]);
// Waits up to milliseconds, polling for attentions; answers the time waited.
uint32_t HostDelay(Workspace& ws, uint32_t milliseconds);
// Seven words: four zeros, the interpreter version 600, two zeros.
void GetInterpreterVersion(uint32_t record[7]);
constexpr uint32_t kInterpreterVersion = 600;

// --- host-block accessors --------------------------------------------------------

int64_t HostTabStops(Workspace& ws);  // offset of the 36-byte tab-stop field
void SetHostPrintWidth(Workspace& ws, uint16_t width);
void SetHostPromptReplacement(Workspace& ws, uint16_t character);
// The time-format code (date style in the low byte, the clock in the low
// seven bits of the high byte, the date first when its top bit is set) is
// stored high byte first, at the host block's [6] and the header's 474.
void SetHostTimeFormat(Workspace& ws, uint16_t code);
void StoreTimeFormatCode(Workspace& ws, int64_t field, uint16_t code);
uint16_t TimeFormatCode(const Workspace& ws, int64_t field);
uint32_t HostTerminalType(Workspace& ws);
uint32_t HostSessionId(Workspace& ws);
uint32_t HostUserNumber(Workspace& ws);
int64_t AplFileName(Workspace& ws);  // offset of the length-prefixed name
// The library mount table: ten entries of 255 characters, blank-padded.
constexpr int MountRowWidth() { return int(host::kLibraryRowBytes); }
constexpr uint32_t kMountTableBytes = 10 * uint32_t(host::kLibraryRowBytes);
// Copies count bytes (when not 0) over the start of the library table, then
// the whole table to destination; returns the address after the copy.  A
// count above the table's bytes is refused: nothing is copied either way and
// the answer is null.
uint8_t* ExchangeMountTable(Workspace& ws, uint32_t count, const uint8_t* source,
                            uint8_t* destination);
// The front end's entry to the same table, with the workspace first.  It
// refuses what ExchangeMountTable refuses, and an entry the count ends in
// part-way is blank-padded to its end, so that a new, shorter entry never
// runs on into the tail of the one it replaced.
uint8_t* CopyMountTable(Workspace& ws, uint32_t count, const uint8_t* source,
                        uint8_t* destination);

}  // namespace zelk
