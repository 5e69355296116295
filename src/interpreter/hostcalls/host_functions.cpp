// ⎕HOST, ⎕LIB, ⎕DL, ⎕TR and ⎕HC.
#include "interpreter/hostcalls/host_functions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "host/files/workspace_files.h"
#include "host/files/workspace_paths.h"
#include "host/system/shell_runner.h"
#include "interpreter/commands/host_commands.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/sysfn/argument_checks.h"
#include "interpreter/sysfn/host_results.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

constexpr uint32_t kDefaultHostTimeLimit = 20;  // seconds
// Free space ⎕HOST leaves to the stack below its output.
constexpr int64_t kHostMargin = 256;
constexpr uint32_t kCharacterVectorHeader = 16;  // tag, length, type and shape words

// Runs R's command and makes its output the result.
void RunHostCommand(Workspace& ws, uint32_t timeLimit) {
  const uint32_t length = CharacterVectorLength(ws, kRight);
  CompactWorkspace(ws);
  // The command leaves the workspace before the output is written there.
  const uint8_t* text = ws.at(ArgumentData(ws, kRight), length);
  const std::vector<uint8_t> command(text, text + length);
  // A command that cannot go whole to the shell runs nothing in its place.
  std::string shellText, why;
  if (!ShellCommandText(command.data(), length, shellText, &why))
    RaiseErrorWithReason(ws, xarray::kDomain, HostTextToInternal(why));
  // The entry that will own the output is pushed first: nothing may move
  // the heap top between the command writing there and the adoption.
  const uint32_t slot = PushEmptyEntry(ws);
  const uint32_t top = ws.u32(hdr::kHeapTop);
  const int64_t room =
      int64_t(ws.u32(hdr::kStackPointer)) - top - kHostMargin - kCharacterVectorHeader;
  if (room <= 0) RaiseWsFull(ws);
  const uint32_t usable = uint32_t(std::min<int64_t>(room, std::numeric_limits<int32_t>::max()));
  uint8_t* output = ws.at(top + kCharacterVectorHeader, usable);
  int64_t answer;
  if (command.empty()) {
    static constexpr char kNoCommand[] = "macos";
    answer = sizeof kNoCommand - 1;
    if (answer > int64_t(usable)) RaiseWsFull(ws);
    std::memcpy(output, kNoCommand, size_t(answer));
  } else if (ws.services != nullptr && ws.services->HostCallsElsewhere()) {
    answer = ws.services->RunShellCommandElsewhere(command.data(), uint32_t(command.size()), output,
                                                   usable, timeLimit);
    if (answer == TaskServices::kRefusedElsewhere) RaiseRefusedByClient(ws);
    if (answer == TaskServices::kInterruptedElsewhere) RaiseInterruptedElsewhere(ws);
  } else {
    answer = HostRunShellCommand(ws.services, command.data(), uint32_t(command.size()), output,
                                 usable, timeLimit);
  }
  // Output that does not fit, and a command too long to run, are WS FULL.
  if (answer == shellrun::kNoRoom || answer == shellrun::kTooLong) RaiseWsFull(ws);
  if (answer < 0 || answer > int64_t(usable)) RaiseDomainError(ws);
  const uint32_t n = uint32_t(answer);
  uint8_t* header = ws.at(top, kCharacterVectorHeader);
  const uint32_t words[4] = {0, kCharacterVectorHeader + (n + 3) / 4 * 4,
                             xarray::kCharacterVectorType, n};
  std::memcpy(header, words, sizeof words);
  AdoptHostResult(ws, slot);
}

// Free space the listing of ⎕LIB leaves to the stack, and the least room
// it lists into.
constexpr int64_t kListingMargin = 100;
constexpr int64_t kSmallestListingRoom = 512;
constexpr uint32_t kLongestFolderName = 255;

// The host folder ⎕LIB's right argument names: characters are a folder's
// name ("." when empty), a number is a library's.  0, or the error code.
int LibraryListingFolder(Workspace& ws, std::string& folder) {
  const uint32_t array = DescribedObject(ws, kRight);
  const uint32_t size = ws.u32(array + obj::kSize);
  const uint8_t* bytes = ws.at(array, size);
  if (ws.u8(kRight + desc::kType) == etype::kCharacter) {
    uint8_t name[kLongestFolderName + 1];
    if (const int code = XArrayGetRawString(bytes, size, name, kLongestFolderName); code != 0)
      return code;
    const uint32_t length = ws.u32(kRight + desc::kCount);
    return InternalToHostText(name, length, folder) ? 0 : xarray::kDomain;
  }
  int32_t library = 0;
  if (const int code = XArrayGetInt(bytes, size, library); code != 0) return code;
  if (library < 0) return xarray::kDomain;
  folder = LibraryToPath(library, WorkspaceFilesOf(ws).Folders());
  return 0;
}

// ⎕LIB in either valence: the left argument has no part in the listing.
void ListLibrary(Workspace& ws) {
  CompactWorkspace(ws);
  // The entry that will own the listing is pushed first: nothing may move
  // the heap top between the listing written there and its adoption.
  const uint32_t slot = PushEmptyEntry(ws);
  const uint32_t top = ws.u32(hdr::kHeapTop);
  const int64_t room = int64_t(ws.u32(hdr::kStackPointer)) - top - kListingMargin;
  if (room < 0) RaiseWsFull(ws);
  std::string folder;
  int code = LibraryListingFolder(ws, folder);
  if (code == 0 && room < kSmallestListingRoom) code = xarray::kWsFull;
  if (code == 0) code = WorkspaceFilesOf(ws).calls().FolderMatrix(folder, ws.at(top, room), room);
  if (code != 0) RaiseErrorByCode(ws, uint16_t(code));
  AdoptHostResult(ws, slot);
}

}  // namespace

void QuadLibMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) { ListLibrary(ws); }

void QuadLibDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) { ListLibrary(ws); }

void QuadHostMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  RunHostCommand(ws, kDefaultHostTimeLimit);
}

void QuadHostDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const int32_t limit =
      SingleIntegerInRange(ws, kLeft, 0, std::numeric_limits<int32_t>::max());
  RunHostCommand(ws, uint32_t(limit));
}

int64_t DelayMilliseconds(const ExtendedValue& seconds) {
  if (seconds.negative() && !seconds.isZero()) return -1;
  // R×1000 is exact in the extended value; rounded to the nearest double it
  // is the time a decimal R means (0.3, held a little below, asks for 300
  // milliseconds, not 299.99...).  Rounded up from there: the wait is
  // never shorter than asked.
  ExtendedValue product;
  double milliseconds = 0;
  if (ExtendedProduct(seconds, IntegerToExtended(1000), &product) != ext::kDone ||
      ExtendedToDoubleChecked(product, &milliseconds) != ext::kDone)
    return -1;
  milliseconds = std::ceil(milliseconds);
  if (!(milliseconds <= double(std::numeric_limits<int32_t>::max()))) return -1;
  return int64_t(milliseconds);
}

void QuadDl(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  RequireSingleNumber(ws, kRight);
  NextElementAsExtended(ws, kRight);
  const int64_t milliseconds = DelayMilliseconds(ReadExtended(ws, kRight + desc::kValueSlot));
  if (milliseconds < 0) RaiseDomainError(ws);
  const bool pendingBefore = ws.u16(hdr::kExecFlags) & exec::kAttentionPending;
  const uint32_t waited = HostDelay(ws, uint32_t(milliseconds));
  InterruptIfAttentionArrived(ws, pendingBefore);
  ws.setF64(AllocateArray(ws, 1, 0, etype::kFloat), double(waited) / 1000.0);
}

void InterruptIfAttentionArrived(Workspace& ws, bool pendingBefore) {
  if (pendingBefore || !(ws.u16(hdr::kExecFlags) & exec::kAttentionPending)) return;
  ws.clearU16(hdr::kExecFlags, exec::kAttentionPending);
  ws.setU16(host::kAttentionCount, 0);
  HandleInterrupt(ws);
}

void QuadTr(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  if (ws.u8(kLeft + desc::kType) == etype::kCharacter) RaiseDomainError(ws);
  // Only characters are translated: the bytes of numbers are no text, and a
  // packed boolean holds fewer bytes than elements.
  if (ws.u8(kRight + desc::kType) != etype::kCharacter) RaiseDomainError(ws);
  if (!(ws.u8(kLeft + desc::kShapeFlags) & desc::kSingle)) RaiseLengthError(ws);
  const int32_t direction = NextElementAsInteger(ws, kLeft);
  const uint32_t right = DescribedObject(ws, kRight);
  const uint64_t count = ElementCount(ws, right);
  const uint32_t rankBytes = ws.u16(right + obj::kRankBytes);
  const uint32_t shape = AllocateArray(ws, int64_t(count), rankBytes, etype::kCharacter);
  // The allocation may have moved R: read it again from its descriptor.
  const uint32_t source = DescribedObject(ws, kRight);
  if (rankBytes != 0)
    std::memcpy(ws.at(shape, rankBytes), ws.at(source + obj::kShape, rankBytes), rankBytes);
  // The direction is the translation's own check, so an empty R, which is
  // never translated, takes any.
  if (count == 0) return;
  // A tick's worth of characters at a time: an attention stops a long text.
  const uint8_t* from = ws.at(source + obj::kShape + rankBytes, int64_t(count));
  uint8_t* to = ws.at(shape + rankBytes, int64_t(count));
  AttentionTicker ticker(ws);
  ForEachTickedSlice(ticker, count, [&](uint64_t begin, uint64_t end) {
    if (TranslateBuffer(from + begin, to + begin, int64_t(end - begin), direction, ws.translationPair) != 0)
      RaiseDomainError(ws);
  });
}

void QuadHc(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  RequireSingleNumber(ws, kRight);
  const int32_t code = NextElementAsInteger(ws, kRight);
  const int32_t status = ws.services ? ws.services->SessionPrintControl(code)
                                     : TaskServices::kPrintNoTask;
  ws.setI32(AllocateArray(ws, 1, 0, etype::kInteger), status);
}

}  // namespace zelk
