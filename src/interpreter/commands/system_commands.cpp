// The session settings, TIME and the workspace's name.
#include "interpreter/commands/system_commands.h"

#include <cstring>

#include "base/charset.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/time_stamp.h"
#include "interpreter/engine/work_buffers.h"
#include "interpreter/engine/workspace_startup.h"

namespace zelk {

namespace {

constexpr int32_t kLargestSymbolCount = 32022;
constexpr uint32_t kHeapAfterRecords = 1276;   // the heap starts 4 bytes after the records
constexpr uint32_t kRoomAboveRecords = 1322;   // the least a resized table leaves below the stack
constexpr int32_t kTabColumns = 160;
constexpr int64_t kTabStopWords = 4;           // the stop bits start at byte 4 of the area
constexpr int kShortNameCharacters = 11;

// ASCII small letters are the internal codes that show as capitals.
void Write(Workspace& ws, const char* ascii) {
  OutputChars(ws, reinterpret_cast<const uint8_t*>(ascii), uint32_t(std::strlen(ascii)));
}

void WriteNumber(Workspace& ws, int32_t n) {
  IntegerToText(ws, n);
  OutputNumberBuffer(ws);
}

void PrintIsNumber(Workspace& ws, int32_t n) {
  Write(ws, "is ");
  WriteNumber(ws, n);
  OutputChar(ws, ch::kNewline);
}

void PrintWasNumber(Workspace& ws, int32_t n) {
  Write(ws, "was ");
  WriteNumber(ws, n);
  OutputChar(ws, ch::kNewline);
}

// One of the four plain settings: a 16-bit value in a fixed record.
int SetSetting(Workspace& ws, const CommandArguments& a, int64_t field, int32_t low, int32_t high) {
  if (a.number < low || a.number > high) return RefuseCommand(ws);
  const int32_t old = ws.i16(field);
  ws.setU16(field, uint16_t(a.number));
  PrintWasNumber(ws, old);
  return command::kRan;
}

int32_t CountUsedSymbols(const Workspace& ws) {
  const uint32_t count = ws.u16(hdr::kUserRecordCount);
  int32_t used = 0;
  for (uint32_t k = 0; k < count; ++k)
    if (ws.u8(hdr::kUserRecords + symrec::kRecordBytes * k + symrec::kNameLength) != 0) ++used;
  return used;
}

void PrintStops(Workspace& ws) {
  const int64_t area = HostTabStops(ws);
  if (ws.u8(area) == 0) {
    Write(ws, "not set");
  } else {
    for (int32_t k = 1; k <= kTabColumns; ++k)
      if (ws.u32(area + kTabStopWords + 4 * ((k - 1) / 32)) & (1u << ((k - 1) % 32))) {
        WriteNumber(ws, k);
        OutputChar(ws, ch::kBlank);
      }
  }
  OutputChar(ws, ch::kNewline);
}

void AddStop(Workspace& ws, int32_t k) {
  if (k < 1 || k > kTabColumns) return;
  const int64_t area = HostTabStops(ws);
  const int64_t word = area + kTabStopWords + 4 * ((k - 1) / 32);
  ws.setU32(word, ws.u32(word) | (1u << ((k - 1) % 32)));
  ws.setU8(area, 1);
}

// The library number (when not 0), a blank and the full name.
void WriteWorkspaceName(Workspace& ws) {
  const int32_t library = ws.i32(hdr::kLibraryNumber);
  if (library != 0) {
    WriteNumber(ws, library);
    OutputChar(ws, ch::kBlank);
  }
  OutputChars(ws, ws.at(hdr::kWorkspaceName + 1, 255), ws.u8(hdr::kWorkspaceName));
}

}  // namespace

int ReportOrigin(Workspace& ws, const CommandArguments&) {
  PrintIsNumber(ws, ws.i16(sysvalue::kIndexOrigin));
  return command::kRan;
}
int SetOrigin(Workspace& ws, const CommandArguments& a) {
  return SetSetting(ws, a, sysvalue::kIndexOrigin, 0, 1);
}
int ReportDigits(Workspace& ws, const CommandArguments&) {
  PrintIsNumber(ws, ws.i16(sysvalue::kPrintPrecision));
  return command::kRan;
}
int SetDigits(Workspace& ws, const CommandArguments& a) {
  return SetSetting(ws, a, sysvalue::kPrintPrecision, 1, 15);
}
int ReportWidth(Workspace& ws, const CommandArguments&) {
  PrintIsNumber(ws, ws.i16(sysvalue::kPrintWidth));
  return command::kRan;
}
int SetWidth(Workspace& ws, const CommandArguments& a) {
  if (a.number >= 40 && a.number <= 390) SetHostPrintWidth(ws, uint16_t(a.number));
  return SetSetting(ws, a, sysvalue::kPrintWidth, 40, 390);
}
int ReportCharacterSet(Workspace& ws, const CommandArguments&) {
  PrintIsNumber(ws, ws.i16(sysvalue::kCharacterSet));
  return command::kRan;
}
int SetCharacterSet(Workspace& ws, const CommandArguments& a) {
  return SetSetting(ws, a, sysvalue::kCharacterSet, 0, 7);
}

int ReportSymbolCount(Workspace& ws, const CommandArguments&) {
  Write(ws, "is ");
  WriteNumber(ws, ws.u16(hdr::kUserRecordCount));
  Write(ws, ", used ");
  WriteNumber(ws, CountUsedSymbols(ws));
  OutputChar(ws, ch::kNewline);
  return command::kRan;
}

int SetSymbolTableSize(Workspace& ws, const CommandArguments& a) {
  if (a.number < 1 || a.number > kLargestSymbolCount) return RefuseCommand(ws);
  if (ws.u16(hdr::kExecFlags) & exec::kNestedInput) return RefuseCommand(ws);
  if (CountUsedSymbols(ws) != 0) return RefuseCommand(ws);
  const uint32_t old = ws.u16(hdr::kUserRecordCount);
  // The records end where the heap begins: the table can only move that
  // boundary while the heap holds no object.
  ForceCompaction(ws);
  if (ws.u32(hdr::kHeapTop) != kHeapAfterRecords + symrec::kRecordBytes * old) return RefuseCommand(ws);
  const uint32_t bucket = uint32_t(a.number - 1) / symrec::kBucketCount + 1;
  const uint32_t count = bucket * symrec::kBucketCount;
  if (count > old) {
    if (uint64_t(symrec::kRecordBytes) * count + kRoomAboveRecords >= ws.u32(hdr::kStackPointer))
      return RefuseCommand(ws);
    std::memset(ws.at(hdr::kUserRecords + symrec::kRecordBytes * old,
                      symrec::kRecordBytes * (count - old)),
                0, size_t(symrec::kRecordBytes * (count - old)));
  }
  if (count != old) {
    ws.setU16(hdr::kUserRecordCount, uint16_t(count));
    ws.setU16(hdr::kRecordsPerBucket, uint16_t(bucket));
    ws.setU32(hdr::kHeapTop, kHeapAfterRecords + uint32_t(symrec::kRecordBytes) * count);
  }
  PrintWasNumber(ws, int32_t(old));
  SetCompactionThreshold(ws);
  SetScratchBufferPointers(ws);
  return command::kRan;
}

int ReportTabStops(Workspace& ws, const CommandArguments&) {
  Write(ws, "are ");
  PrintStops(ws);
  return command::kRan;
}

int SetTabStops(Workspace& ws, const CommandArguments& a) {
  SetInterruptMode(ws, 0);
  Write(ws, "were ");
  PrintStops(ws);
  SetInterruptMode(ws, int16_t(ws.u16(hdr::kAttentionMode)));
  if (a.numbers.size() == 1) {
    const int32_t k = a.numbers[0];
    if (k >= 1 && k <= kTabColumns)
      for (int32_t column = k; column <= kTabColumns; column += k) AddStop(ws, column);
  } else {
    for (int32_t k : a.numbers) AddStop(ws, k);
  }
  return command::kRan;
}

void StampAndPrintTime(Workspace& ws) {
  PrintTimeStamp(ws, StampWorkspaceTime(ws));
  OutputChar(ws, ch::kNewline);
}

int PrintTime(Workspace& ws, const CommandArguments&) {
  StampAndPrintTime(ws);
  return command::kRan;
}

int ReportWorkspaceId(Workspace& ws, const CommandArguments&) {
  WriteWorkspaceName(ws);
  OutputChar(ws, ch::kNewline);
  return command::kRan;
}

int SetWorkspaceIdCommand(Workspace& ws, const CommandArguments& a) {
  if (!(a.flags & cmdflag::kSilent)) {
    Write(ws, "was ");
    WriteWorkspaceName(ws);
    OutputChar(ws, ch::kNewline);
  }
  SetWorkspaceId(ws, a);
  return command::kRan;
}

void SetWorkspaceId(Workspace& ws, const CommandArguments& a) {
  ws.setI32(hdr::kLibraryNumber, a.library);
  const size_t length = a.path.size();
  ws.setU8(hdr::kWorkspaceName, uint8_t(length));
  if (length != 0) std::memcpy(ws.at(hdr::kWorkspaceName + 1, length), a.path.data(), length);
  SetWorkspaceNames(ws);
  std::memcpy(ws.at(hdr::kLock, kWorkspaceKeyBytes), a.key.data(), kWorkspaceKeyBytes);
  if (!(a.flags & cmdflag::kSilent)) HostWorkspaceRenamed(ws);
}

void SetWorkspaceNames(Workspace& ws) {
  const uint32_t length = ws.u8(hdr::kWorkspaceName);
  uint32_t start = length;
  while (start > 0) {
    const uint8_t c = ws.u8(hdr::kWorkspaceName + start);
    if (c == ch::kColon || c == ch::kBackslash || c == ch::kSlash) break;
    --start;
  }
  // Characters start + 1 to length follow the last separator (or are all).
  uint32_t n = length - start;
  if (n > uint32_t(kShortNameCharacters)) n = kShortNameCharacters;
  ws.setU8(hdr::kShortName, uint8_t(n));
  for (int i = 0; i < kShortNameCharacters; ++i)
    ws.setU8(hdr::kShortName + 1 + i,
             uint32_t(i) < n ? ws.u8(hdr::kWorkspaceName + 1 + start + uint32_t(i)) : ch::kBlank);
}

}  // namespace zelk
