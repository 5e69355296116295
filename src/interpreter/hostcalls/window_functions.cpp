// The windowing interface's system functions over the host-call channel.
//
// ⎕WE lives on the APL stack as a resume frame (resume code 52) above its
// own call while it waits: an event with a callback pushes a link and a call
// of ⍎ on the callback's text above the frame and lets the executor run it;
// when the text has run, the resume drops its value and the wait goes on.
#include "interpreter/hostcalls/window_functions.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "base/charset.h"
#include "host/exchange/host_text.h"
#include "interpreter/commands/host_commands.h"
#include "interpreter/engine/array_values.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/execute.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/hostcalls/host_channel.h"
#include "interpreter/hostcalls/host_functions.h"
#include "interpreter/structural/image_builder.h"
#include "interpreter/structural/resume_frames.h"
#include "interpreter/sysfn/result_arrays.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

// The wait values a ⎕WE frame keeps in its count word.
constexpr int32_t kWhileShown = -2;
constexpr int32_t kWithoutLimit = -1;
constexpr int32_t kNoWait = 0;

// The frame's initial word: the offset of the word that holds the offset
// of ⎕WE's right argument (its entry owns it while the frame lives).
constexpr uint32_t kRightHolderAt = resumeframe::kInitial;
// The frame's progress word: ⎕WE's system-name code, the current one again
// once a callback has run.
constexpr uint32_t kOwnCodeAt = resumeframe::kProgress;

// Free space a read wants before its channel call, and what discarding the
// queued events wants besides the channel's margin.
constexpr int64_t kReadRoom = 1001;
constexpr int64_t kDiscardRoom = 1600 + 100;

HostCallRequest Request(int32_t family, int32_t subFunction, int32_t a2 = 0, int32_t a3 = 0) {
  HostCallRequest request;
  request.family = family;
  request.subFunction = subFunction;
  request.a2 = a2;
  request.a3 = a3;
  return request;
}

// A failure code of a windowing request as its error: the four errors an
// argument can cause under their own classes, the client's refusal of what
// a server session asked in its words, any other by its number; with the
// reason the object gave, when it gave one.
[[noreturn]] void RaiseWindowingCode(Workspace& ws, int code) {
  // Taken whatever the code: a reason is never left for a later error.
  const std::string reason = ws.services ? ws.services->TakeWindowingFailure() : std::string();
  // A box, dialog or question taken away before its answer (an interrupt,
  // an ending): an interrupt, which a trap of interrupts takes.
  if (code == errc::kInterrupt) RaiseInterruptedElsewhere(ws);
  if (!reason.empty() && code > 0) RaiseErrorWithReason(ws, uint16_t(code), HostTextToInternal(reason));
  switch (code) {
    case int(TaskServices::kRefusedElsewhere):
      RaiseRefusedByClient(ws);
    case errc::kWsFull:
      RaiseWsFull(ws);
    case errc::kDomain:
      RaiseDomainError(ws);
    case errc::kRank:
      RaiseRankError(ws);
    case errc::kLength:
      RaiseLengthError(ws);
    default:
      RaiseErrorByCode(ws, uint16_t(code));
  }
}

void Write(Workspace& ws, const HostCallRequest& request, uint32_t value) {
  if (const int code = TryHostChannelWrite(ws, request, value); code != 0)
    RaiseWindowingCode(ws, code);
}

void Read(Workspace& ws, const HostCallRequest& request) {
  if (const int code = TryHostChannelRead(ws, request); code != 0) RaiseWindowingCode(ws, code);
}

// The reads of the event paths: any failure is a DOMAIN ERROR.
void ReadEventAnswer(Workspace& ws, const HostCallRequest& request) {
  if (TryHostChannelRead(ws, request) != 0) RaiseDomainError(ws);
}

int64_t FreeAboveHeap(const Workspace& ws) {
  return int64_t(ws.u32(hdr::kStackPointer)) - int64_t(ws.u32(hdr::kHeapTop));
}

// Closes every hole when fewer than `bytes` lie free above the heap top.
void MakeRoomAboveHeap(Workspace& ws, int64_t bytes) {
  if (FreeAboveHeap(ws) < bytes) ForceCompaction(ws);
}

// --- ⎕WI ---------------------------------------------------------------------------

// What the first item of a request names, compared with its characters'
// case bits cleared.
enum class RequestKind : uint8_t { kOther, kSet, kNew };

RequestKind KindOfRequest(const Workspace& ws, uint32_t item) {
  if (ws.u8(item + obj::kType) != etype::kCharacter || ArrayRank(ws, item) > 1)
    return RequestKind::kOther;
  const uint64_t n = ElementCount(ws, item);
  const uint8_t* data = ws.at(item + obj::kShape + 4 * int64_t(ArrayRank(ws, item)), n);
  std::string folded(n, ' ');
  // Capitals are the internal codes of the small ASCII letters.
  for (uint64_t k = 0; k < n; ++k) folded[k] = char(data[k] & ~ch::kSmallBit);
  if (folded == "set") return RequestKind::kSet;
  if (folded == "new" || folded == "create") return RequestKind::kNew;
  return RequestKind::kOther;
}

// A property pair: a nested vector of at least two items.
bool IsPair(const Workspace& ws, uint32_t item) {
  return ws.u8(item + obj::kType) == etype::kNested && ArrayRank(ws, item) == 1 &&
         ElementCount(ws, item) >= 2;
}

// The items after the first of the request R (n items), packed for the
// front end: 'set' as name, value, name, value ...; 'new' and 'create' the
// class first, then the pairs; any other request its items as they are.  A
// pair of more than two items gives its items after the name as one nested
// value.  The packed vector is a new object on the stack top.
uint32_t PackRequest(Workspace& ws, RequestKind kind, uint64_t n) {
  const uint64_t firstPair = kind == RequestKind::kSet ? 1 : kind == RequestKind::kNew ? 2 : n;
  {
    const uint32_t request = DescribedObject(ws, kRight);
    // What the member is given, refused as an object refuses it: with why.
    for (uint64_t i = firstPair; i < n; ++i)
      if (!IsPair(ws, NestedItem(ws, request, i)))
        RaiseErrorWithReason(ws, errc::kDomain,
                             HostTextToInternal("Item " + std::to_string(i + 1) +
                                                " is no pair of a member's name and its value."));
  }
  const uint32_t entries =
      uint32_t(kind == RequestKind::kOther ? n - 1 : 2 * (n - 1) - (firstPair - 1));
  return BuildImage(ws, [&](ImageBuilder& out) {
    const uint32_t request = DescribedObject(ws, kRight);
    const size_t start = out.Begin(0, etype::kNested, &entries, 1);
    const size_t words = out.ReserveItemWords(entries);
    uint64_t k = 0;
    const auto copy = [&](uint32_t item) {
      out.MarkItem(start, words, k++);
      out.CopyObject(item, 0);
    };
    for (uint64_t i = 1; i < firstPair && i < n; ++i) copy(NestedItem(ws, request, i));
    for (uint64_t i = firstPair; i < n; ++i) {
      const uint32_t pair = NestedItem(ws, request, i);
      const uint64_t m = ElementCount(ws, pair);
      copy(NestedItem(ws, pair, 0));
      if (m == 2) {
        copy(NestedItem(ws, pair, 1));
        continue;
      }
      out.MarkItem(start, words, k++);
      const uint32_t values = uint32_t(m - 1);
      const size_t inner = out.Begin(0, etype::kNested, &values, 1);
      const size_t innerWords = out.ReserveItemWords(values);
      for (uint64_t j = 1; j < m; ++j) {
        out.MarkItem(inner, innerWords, j - 1);
        out.CopyObject(NestedItem(ws, pair, j), 0);
      }
      out.End(inner);
    }
    out.End(start);
  });
}

void RunWindowingRequest(Workspace& ws) {
  const uint8_t type = ws.u8(kRight + desc::kType);
  if (type == etype::kCharacter) {
    Write(ws, Request(wichannel::kRequestFamily, wichannel::kSetMemberName),
          DescribedObject(ws, kRight));
    Read(ws, Request(wichannel::kRequestFamily, wichannel::kReadMember));
    return;
  }
  if (type != etype::kNested) RaiseDomainError(ws);
  const uint32_t request = DescribedObject(ws, kRight);
  if (ArrayRank(ws, request) > 1) RaiseRankError(ws);
  const uint64_t n = ElementCount(ws, request);
  if (n < 2) RaiseLengthError(ws);
  const uint32_t name = NestedItem(ws, request, 0);
  Write(ws, Request(wichannel::kRequestFamily, wichannel::kSetMemberName, int32_t(n)), name);
  const RequestKind kind = KindOfRequest(ws, NestedItem(ws, DescribedObject(ws, kRight), 0));
  if (n == 2 && kind != RequestKind::kSet) {
    Write(ws, Request(wichannel::kRequestFamily, wichannel::kAssignMember, 1),
          NestedItem(ws, DescribedObject(ws, kRight), 1));
  } else {
    const uint32_t packed = PackRequest(ws, kind, n);
    const int32_t count =
        kind == RequestKind::kSet ? int32_t(n - 1) : int32_t(ElementCount(ws, packed));
    Write(ws, Request(wichannel::kRequestFamily, wichannel::kAssignMember, count), packed);
    const StackEntry made = PopStackEntry(ws);
    ReleaseObject(ws, made.value);
  }
  Read(ws, Request(wichannel::kRequestFamily, wichannel::kReadAnswer));
}

// --- ⎕WE ---------------------------------------------------------------------------

// The wait value of ⎕WE's right argument.
int32_t WaitValueOf(Workspace& ws) {
  const uint32_t right = DescribedObject(ws, kRight);
  if (ws.u8(right + obj::kType) == etype::kCharacter) return kWhileShown;
  if (ElementCount(ws, right) != 1) RaiseRankError(ws);
  const double seconds = FloatElement(ws, right, 0);
  if (seconds < 0) return kWithoutLimit;
  const double milliseconds = std::floor(seconds * 1000.0);
  if (!(milliseconds <= double(INT32_MAX))) RaiseDomainError(ws);
  return int32_t(milliseconds);
}

// The connect time of ⎕AI, in milliseconds.  It counts within a day, so a
// wait adds up the time between readings, each taken across midnight.
constexpr uint32_t kMillisecondsPerDay = 86'400'000;

uint32_t ConnectTime(Workspace& ws) {
  uint32_t info[7] = {};
  FillAccountInfo(ws, info);
  return info[2] % kMillisecondsPerDay;
}

// The milliseconds since the reading `last`, which becomes the reading now.
uint32_t MillisecondsSinceReading(Workspace& ws, uint32_t& last) {
  const uint32_t now = ConnectTime(ws);
  const uint32_t since = (now + kMillisecondsPerDay - last) % kMillisecondsPerDay;
  last = now;
  return since;
}

// The frame goes; the value on the stack top (an event vector, or an empty
// vector when the wait ended) takes its place as ⎕WE's result.  Returns
// state 2, which completes ⎕WE's own call.
int FinishEventWait(Workspace& ws, uint32_t frame) {
  const uint32_t place = frame + resumeframe::kInitialAgain;
  const StackEntry result = PopStackEntry(ws);
  MoveEntryTo(ws, place, result);
  ws.setU32(hdr::kStackPointer, place);
  return xstate::kCompleteApplication;
}

int EndEventWait(Workspace& ws, uint32_t frame) {
  PushIntegers(ws, {});
  return FinishEventWait(ws, frame);
}

// The callback text on the stack top runs as ⍎ would run it, above a link
// to the frame; when it has run, the frame's resume goes on waiting.
int RunCallback(Workspace& ws, uint32_t frame) {
  const StackEntry text = PopStackEntry(ws);
  PushResumeLink(ws, frame);
  MoveEntryTo(ws, PushEmptyEntry(ws), text);
  const uint32_t execute =
      PushStackEntry(ws, StackEntry{syn::kPrimitive, 0, uint32_t(symcode::kExecute) << 1 | 1});
  PushEmptyEntry(ws);
  ws.setU32(hdr::kSymbolCode, 4u * symcode::kExecute);
  ExecuteMonadic(ws, 0, text.value, execute, 0);
  // Either the text waits to run (the completion begins its line) or it
  // answered at once (the completion folds the call and resumes the frame).
  return xstate::kCompleteApplication;
}

// Whether the object ⎕WE was given is still there and shown.
bool WaitedObjectShown(Workspace& ws, uint32_t frame) {
  const uint32_t name = ws.u32(FrameValue(ws, frame, kRightHolderAt));
  Write(ws, Request(wichannel::kRequestFamily, wichannel::kSetObjectName, 0, kWhileShown), name);
  ReadEventAnswer(ws, Request(wichannel::kRequestFamily, wichannel::kObjectVisible));
  const StackEntry answer = PopStackEntry(ws);
  const bool shown = ElementCount(ws, answer.value) == 1 &&
                     ws.u8(answer.value + obj::kType) != etype::kCharacter &&
                     ws.u8(answer.value + obj::kType) != etype::kNested &&
                     IntegerElement(ws, answer.value, 0) == 1;
  ReleaseObject(ws, answer.value);
  return shown;
}

// The event loop of the ⎕WE whose frame is at `frame`.  Returns state 2.
int WaitForWindowEvents(Workspace& ws, uint32_t frame) {
  CompactWorkspace(ws);
  const int32_t wait = int32_t(FrameValue(ws, frame, resumeframe::kCount));
  // The time waited, summed from reading to reading of the connect time.
  uint32_t lastReading = ConnectTime(ws);
  uint64_t waited = 0;
  for (;;) {
    // An attention ends the wait and interrupts at once.
    const bool pendingBefore = ws.u16(hdr::kExecFlags) & exec::kAttentionPending;
    PollHostInterrupt(ws);
    InterruptIfAttentionArrived(ws, pendingBefore);
    ReadEventAnswer(ws, Request(wichannel::kEventFamily, wichannel::kWaitForEvent, wait));
    const uint32_t answer = ws.u32(StackPointer(ws) + entry::kValue);
    const uint8_t type = ws.u8(answer + obj::kType);
    const uint32_t rank = ArrayRank(ws, answer);
    if (type == etype::kCharacter && rank <= 1) return RunCallback(ws, frame);
    if (wait == kWhileShown && !WaitedObjectShown(ws, frame)) {
      ReleaseObject(ws, PopStackEntry(ws).value);
      return EndEventWait(ws, frame);
    }
    if (type != etype::kInteger || rank != 1) RaiseNonceError(ws);
    if (ElementCount(ws, answer) != 0) return FinishEventWait(ws, frame);
    ReleaseObject(ws, PopStackEntry(ws).value);
    if (wait > 0) waited += MillisecondsSinceReading(ws, lastReading);
    if (wait == kNoWait || (wait > 0 && waited >= uint64_t(wait)))
      return EndEventWait(ws, frame);
  }
}

// Pushes ⎕WE's frame above its call and starts the event loop.
void StartEventWait(Workspace& ws) {
  const int32_t wait = WaitValueOf(ws);
  // The right argument's entry owns its value for as long as the frame
  // lives: a callback may change the variable that held it.
  const uint32_t rightEntry = StackEntryOffset(ws, 2);
  MaterializeStackValue(ws, rightEntry);
  const uint32_t frame = PushResumeFrame(ws, resumecode::kEventWait, uint32_t(wait),
                                         rightEntry + uint32_t(entry::kValue));
  SetFrameValue(ws, frame, kOwnCodeAt, ws.u32(hdr::kSymbolCode));
  WaitForWindowEvents(ws, frame);
}

}  // namespace

void QuadWiMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  RunWindowingRequest(ws);
}

void QuadWiDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  CompactWorkspace(ws);
  Write(ws, Request(wichannel::kRequestFamily, wichannel::kSetObjectName),
        DescribedObject(ws, kLeft));
  RunWindowingRequest(ws);
}

void QuadWeMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  StartEventWait(ws);
}

void QuadWeDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const uint32_t left = DescribedObject(ws, kLeft);
  if (ws.u8(left + obj::kType) == etype::kCharacter) RaiseDomainError(ws);
  if (ElementCount(ws, left) != 1) RaiseLengthError(ws);
  if (FloatElement(ws, left, 0) != 0) {
    CompactWorkspace(ws);
    MakeRoomAboveHeap(ws, kDiscardRoom);
    if (FreeAboveHeap(ws) < kDiscardRoom) RaiseWsFull(ws);
    ReadEventAnswer(ws, Request(wichannel::kEventFamily, wichannel::kTakeQueuedEvents));
    ReleaseObject(ws, PopStackEntry(ws).value);
  }
  StartEventWait(ws);
}

int QuadWeResume(Workspace& ws) {
  // The completion of the callback's ⍎ counted a token its call did not.
  AddToTokenCounter(ws, -1);
  const StackEntry value = PopStackEntry(ws);
  if ((value.tag & entry::kOwns) && value.value != 0) ReleaseObject(ws, value.value);
  const StackEntry link = PopStackEntry(ws);
  ws.setU32(hdr::kSymbolCode, FrameValue(ws, link.value, kOwnCodeAt));
  return WaitForWindowEvents(ws, link.value);
}

void QuadEv(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  MakeRoomAboveHeap(ws, kReadRoom);
  ReadEventAnswer(ws, Request(wichannel::kEventFamily, wichannel::kCurrentEvent));
}

void QuadWself(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  MakeRoomAboveHeap(ws, kReadRoom);
  ReadEventAnswer(ws, Request(wichannel::kRequestFamily, wichannel::kEventObjectName));
}

void QuadWarg(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  MakeRoomAboveHeap(ws, kReadRoom);
  ReadEventAnswer(ws, Request(wichannel::kEventFamily, wichannel::kEventArguments));
}

}  // namespace zelk
