// Task start-up: the host block, the fixed system-variable records and the
// clear workspace.
#include "interpreter/engine/workspace_startup.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include "interpreter/engine/error_undo.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/work_buffers.h"

namespace zelk {

namespace {

// Bytes 0 to 17,691 of a clear workspace start as zero: the header, the
// fixed records, 1,026 user records and the first back-pointer word.
constexpr int64_t kClearedBytes = 17692;
constexpr uint32_t kClearHeapTop = 17692;
constexpr uint16_t kClearUserRecords = 1026;
constexpr uint16_t kClearRecordsPerBucket = 38;
constexpr uint32_t kClearSeed = 16807;
constexpr uint16_t kClearPollCountdown = 50;
constexpr uint8_t kSilentClear = 2;
// The prompt replacement a new task starts with: a blank.
constexpr uint16_t kStartPromptReplacement = ' ';

// What heap-checking mode fills a clear workspace's free space with, so that
// a routine reading free space it has not written shows at once.
constexpr uint8_t kFreeSpaceFill = 0xA5;

// ⎕CT = 1E-13 as an extended value.
constexpr uint16_t kClearToleranceExponent = 0x3FD3;
constexpr uint32_t kClearToleranceHigh = 0xE12E1342;
constexpr uint32_t kClearToleranceLow = 0x4BB40E10;

// The short name as stored: length byte, "clear ws", three blanks.  Lower-case
// ASCII reads as capitals in the internal character set.
constexpr char kClearName[] = "clear ws";

// The values of ⎕LX ⎕IO ⎕PP ⎕PW ⎕RL ⎕CT ⎕HT ⎕FC ⎕PR ⎕CS, in record order.
constexpr uint32_t kFixedRecordValues[sysvar::kNamedCount] = {0, 1, 10, 80, 0, 0, 0, 0, 0, 0};

void WriteFixedRecords(Workspace& ws) {
  for (uint16_t i = 0; i < sysvar::kNamedCount; ++i) {
    const int64_t record = sysvar::RecordOffset(i);
    ws.setU32(record + symrec::kNameWord, sysvar::FixedRecordNameWord(i));
    ws.setU32(record + symrec::kValue, kFixedRecordValues[i]);
    ws.setU8(record + symrec::kKind, symkind::kFixedSystemVariable);
    ws.setU8(record + symrec::kNameLength, 3);
  }
}

// The free space between the heap top and the stack's first word holds
// nothing a clear workspace needs: its pages go back to the system, and in
// heap-checking mode it is filled with a pattern that no reader may mistake
// for zero.
void ReleaseFreeSpace(Workspace& ws) {
  const uint32_t end = ws.size() - 4;
  ws.DiscardPages(kClearHeapTop, end);
  if (ws.heapCheck)
    std::memset(ws.at(kClearHeapTop, end - kClearHeapTop), kFreeSpaceFill, end - kClearHeapTop);
}

}  // namespace

void StoreAddressSlots(Workspace& ws) {
  ws.setU32(hdr::kExecRecoveryPoint, uint32_t(host::kExecJumpBuffer));
  ws.setU32(hdr::kReadRecoveryPoint, uint32_t(host::kReadJumpBuffer));
  SetScratchBufferPointers(ws);
}

uint32_t MillisecondsSinceMidnight(std::tm& local) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  localtime_r(&t, &local);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  return uint32_t(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + ms);
}

namespace {

// Whether fixed system variable `index` holds what a clear workspace of a
// new session gives it: the value of its record (kFixedRecordValues), or
// for those kept elsewhere or as objects, the value that reads the same.
bool SystemVariableAsCleared(const Workspace& ws, uint16_t index) {
  const int64_t value = sysvar::RecordOffset(index) + symrec::kValue;
  switch (index) {
    case sysvar::kLatentExpression: {
      const uint32_t text = ws.u32(value);
      return text == 0 || ElementCount(ws, text) == 0;
    }
    case sysvar::kFormatControl: {
      const uint32_t text = ws.u32(value);
      if (text == 0) return true;
      const int64_t data = text + obj::kShape + ws.u16(text + obj::kRankBytes);
      return ElementCount(ws, text) == sysvar::kMaxFormatControl &&
             std::memcmp(ws.at(data, sysvar::kMaxFormatControl), sysvar::kDefaultFormatControl,
                         sysvar::kMaxFormatControl) == 0;
    }
    case sysvar::kPrintWidth:
      // The session's width, which every load and clear takes.
      return ws.u16(value) == ws.u16(host::kPrintWidth);
    case sysvar::kTabStops:
      return true;  // the session's, in the host block
    case sysvar::kPromptReplacement:
      return ws.u16(value) == kStartPromptReplacement;
    case sysvar::kRandomLink:
      return ws.u32(hdr::kRandomSeed) == kClearSeed;
    case sysvar::kComparisonTolerance: {
      // As read: 1E¯13 assigned is the double nearest the clear value.
      const ExtendedValue clear{kClearToleranceExponent, kClearToleranceHigh, kClearToleranceLow};
      double held = 0, cleared = 0;
      return ExtendedToDoubleChecked(ReadExtended(ws, hdr::kComparisonTolerance), &held) == ext::kDone &&
             ExtendedToDoubleChecked(clear, &cleared) == ext::kDone && held == cleared;
    }
    default:
      return ws.u16(value) == kFixedRecordValues[index];
  }
}

}  // namespace

bool HoldsClearSystemVariables(const Workspace& ws) {
  for (uint16_t index = 0; index < sysvar::kNamedCount; ++index)
    if (!SystemVariableAsCleared(ws, index)) return false;
  return true;
}

void LayOutTask(Workspace& ws, const TaskStartSettings& settings) {
  std::memset(ws.at(host::kStart, host::kBlockBytes), 0, host::kBlockBytes);
  ws.setU32(host::kWorkspaceSize, ws.size());
  ws.setU32(host::kTaskId, settings.taskId);
  ws.translationPair = settings.translationPair;
  ws.setU16(host::kAttentionCount, 0);
  if (settings.silentFirstClear) ws.setU8(host::kStartFlags, kSilentClear);
  ws.setU16(host::kPromptReplacement, kStartPromptReplacement);
  ws.setU32(host::kSessionStartTime, ReadClock(ws).milliseconds);

  uint8_t* table = ws.at(host::kLibraryTable, 10 * host::kLibraryRowBytes);
  if (settings.parent != nullptr) {
    std::memcpy(table, settings.parent->at(host::kLibraryTable, 10 * host::kLibraryRowBytes),
                10 * host::kLibraryRowBytes);
  } else {
    std::memset(table, ' ', 10 * host::kLibraryRowBytes);
    for (int row = 0; row < 10; ++row) {
      const std::string& folder = settings.libraries[row];
      size_t n = folder.find('\0');
      if (n == std::string::npos) n = folder.size();
      if (n > size_t(host::kLibraryRowBytes)) n = host::kLibraryRowBytes;
      std::memcpy(table + row * host::kLibraryRowBytes, folder.data(), n);
    }
  }

  const size_t nameLength = std::min<size_t>(settings.aplFile.size(), 120);
  ws.setU8(host::kAplFileName, uint8_t(nameLength));
  std::memcpy(ws.at(host::kAplFileName + 1, int64_t(nameLength)), settings.aplFile.data(),
              nameLength);

  ws.setU32(host::kExtension, host::kExtensionWorkspace);
  const int width = settings.printWidth;
  ws.setU16(host::kPrintWidth, uint16_t(width < 40 || width > 390 ? 80 : width));
  SetHostTimeFormat(ws, settings.timeFormatCode);
  ws.setU32(host::kUserNumber, settings.userNumber);
  ws.setU32(host::kTerminalType, settings.terminalType);
}

void ReleaseWorkspaceTaskState(Workspace& ws) {
  ReleaseAllLevelHolds(ws);
  // Nothing is put back into a workspace cleared or replaced.
  DisarmErrorUndos(ws);
  ws.putBackFailed = false;
  ws.workspaceReplaced = true;
  for (size_t slot = 0; slot < kTaskStateSlots; ++slot)
    if (const std::unique_ptr<TaskState>& state = ws.taskState(TaskStateSlot(slot)))
      state->BeforeWorkspaceReplaced();
}

void BuildClearWorkspace(Workspace& ws) {
  if (ws.services) ws.services->ResetHostServices();
  ReleaseWorkspaceTaskState(ws);
  SetInterruptMode(ws, 0);  // also forgets a pending attention

  std::memset(ws.at(0, kClearedBytes), 0, kClearedBytes);
  ReleaseFreeSpace(ws);
  ws.setU8(hdr::kShortName, 8);
  std::memcpy(ws.at(hdr::kShortName + 1, 11), "clear ws   ", 11);
  ws.orU16(hdr::kExecFlags, exec::kImmediate);
  ws.setU32(hdr::kRandomSeed, kClearSeed);
  ws.setU16(hdr::kComparisonTolerance, kClearToleranceExponent);
  ws.setU32(hdr::kComparisonTolerance + 2, kClearToleranceHigh);
  ws.setU32(hdr::kComparisonTolerance + 6, kClearToleranceLow);
  ws.setU16(hdr::kAttentionMode, 1);
  ws.setU16(hdr::kPollCountdown, kClearPollCountdown);
  ws.setU16(hdr::kPollReload, kClearPollCountdown);
  ws.setU16(hdr::kUserRecordCount, kClearUserRecords);
  ws.setU16(hdr::kRecordsPerBucket, kClearRecordsPerBucket);
  WriteFixedRecords(ws);

  ws.setU16(host::kAttentionCount, 0);
  ws.setU32(host::kExtension, host::kExtensionWorkspace);
  StoreAddressSlots(ws);

  const uint32_t size = ws.size();
  ws.setU32(size - 4, 0);
  ws.setU32(hdr::kWorkspaceSize, size);
  ws.setU32(hdr::kStackPointer, size - 4);
  ws.setU32(hdr::kSiHead, size - 4);
  ws.setU32(hdr::kHeapTop, kClearHeapTop);
  ws.setU8(hdr::kStepFlags, 0);
  SetCompactionThreshold(ws);

  ws.setU16(sysvalue::kPrintWidth, ws.u16(host::kPrintWidth));
  ws.setU16(hdr::kTimeFormat, ws.u16(host::kTimeFormat));
  ws.setU16(sysvalue::kPromptReplacement, ws.u16(host::kPromptReplacement));
  ws.setU8(hdr::kWorkspaceName, ws.u8(hdr::kShortName));
  std::memcpy(ws.at(hdr::kWorkspaceName + 1, 8), ws.at(hdr::kShortName + 1, 8), 8);
}

void ClearWorkspace(Workspace& ws) {
  BuildClearWorkspace(ws);
  if (ws.u8(host::kStartFlags) == kSilentClear) {
    ws.setU8(host::kStartFlags, 0);
    SetInterruptMode(ws, 1);
    throw RestartInterpreterLoop{};
  }
  if (ws.services) {
    ws.services->PollInterpreter();
    ws.services->WriteSessionOutput(reinterpret_cast<const uint8_t*>(kClearName),
                                    sizeof kClearName - 1);
    ws.services->NotifyWorkspaceRenamed();
  }
  SetInterruptMode(ws, 1);
  throw RestartInterpreterLoop{{}, true};
}

}  // namespace zelk
