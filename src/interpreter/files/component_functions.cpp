// The ⎕F system functions: argument checks, one call on the engine or the
// tie table each, and their results.
#include "interpreter/files/component_functions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/array_values.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/files/component_task.h"
#include "interpreter/files/file_arguments.h"
#include "interpreter/files/tied_file_entries.h"

namespace zelk {

using namespace compfile;

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

// Free space a result made by the engine leaves to the stack.
constexpr uint64_t kResultMargin = 100;
// Copying a file needs a buffer of at least this much free space.
constexpr uint64_t kSmallestCopyBuffer = 2048;
// Result words the engine writes for file and component information.
constexpr int kInformationWords = 16;
constexpr uint32_t kInformationRoom = 512;
// The size limit that stands for none.
constexpr uint32_t kNoSizeLimit = kNoLimit;
// Bytes of a directory and file table that ⎕FSIZE does not count as free.
constexpr int64_t kFixedBlocksBytes = 1536;
// The required bits ⎕FSIZE, ⎕FRDFI, ⎕FRDCI and ⎕FCSIZE hand the engine.
constexpr uint32_t kFileInformationBits = 0x10002;
constexpr uint32_t kComponentInformationBits = 0x20002;
// A folder named by ⎕FLIB must be shorter than this.
constexpr uint64_t kLongestFolderName = 255;

uint32_t LeftArgument(const Workspace& ws) { return DescribedObject(ws, kLeft); }
uint32_t RightArgument(const Workspace& ws) { return DescribedObject(ws, kRight); }
uint8_t TypeOf(const Workspace& ws, uint32_t array) { return ws.u8(array + obj::kType); }
bool IsCharacter(const Workspace& ws, uint32_t array) {
  return TypeOf(ws, array) == etype::kCharacter;
}

uint32_t DataOffset(const Workspace& ws, uint32_t array) {
  return array + obj::kShape + ws.u16(array + obj::kRankBytes);
}

void RefuseMoreThan(Workspace& ws, const FileNumbers& numbers, uint64_t most) {
  if (numbers.count > most) RaiseLengthError(ws);
}

// A file name: characters (DOMAIN ERROR), a scalar or vector (RANK ERROR),
// not empty (DOMAIN ERROR).
std::vector<uint8_t> FileName(Workspace& ws, uint32_t array) {
  if (!IsCharacter(ws, array)) RaiseDomainError(ws);
  if (ArrayRank(ws, array) > 1) RaiseRankError(ws);
  const uint64_t n = ElementCount(ws, array);
  if (n == 0) RaiseDomainError(ws);
  const uint8_t* text = ws.at(DataOffset(ws, array), int64_t(n));
  return std::vector<uint8_t>(text, text + n);
}

// A single number given where a tie (or a library) stands alone: a scalar
// or vector (RANK ERROR) of one element (LENGTH ERROR).
int32_t SingleNumber(Workspace& ws, uint32_t array) {
  if (TypeOf(ws, array) == etype::kNested) RaiseDomainError(ws);
  if (ArrayRank(ws, array) > 1) RaiseRankError(ws);
  if (ElementCount(ws, array) != 1) RaiseLengthError(ws);
  return FileIntegerItem(ws, array, 0);
}

TiedCall CallOn(Workspace& ws, int32_t tie, int32_t passnumber) {
  return TiedCall{HostUserNumber(ws), tie, passnumber};
}

void Check(Workspace& ws, TaskComponentFiles& files, int code) {
  if (code != 0) RaiseComponentFileError(ws, files, code);
}

// --- results -------------------------------------------------------------------
//
// A function that changes a file, a tie or a hold makes its result before
// the change: a workspace without room for the result refuses the call with
// WS FULL while nothing is done yet, never after a change that the program,
// seeing the error, would take for not done (and do again).

// The result of a function with nothing to answer: a 0 x 0 boolean matrix,
// which shows as nothing.
void EmptyResult(Workspace& ws) {
  const uint32_t shape = AllocateArray(ws, 0, 8, etype::kBoolean);
  ws.setU32(shape, 0);
  ws.setU32(shape + 4, 0);
}

void IntegerScalarResult(Workspace& ws, int32_t v) {
  ws.setI32(AllocateArray(ws, 1, 0, etype::kInteger), v);
}

// An integer scalar result made now and given its value once the change is
// done: the offset of its element, which stays put as long as nothing else
// is allocated.
uint32_t IntegerScalarFirst(Workspace& ws) { return AllocateArray(ws, 1, 0, etype::kInteger); }

void CharacterMatrixResult(Workspace& ws, const std::vector<std::string>& rows) {
  size_t columns = 0;
  for (const std::string& row : rows) columns = std::max(columns, row.size());
  const uint64_t cells = uint64_t(rows.size()) * columns;
  if (cells > 0x7FFFFFFF) RaiseWsFull(ws);
  const uint32_t shape = AllocateArray(ws, int64_t(cells), 8, etype::kCharacter);
  ws.setU32(shape, uint32_t(rows.size()));
  ws.setU32(shape + 4, uint32_t(columns));
  if (cells == 0) return;
  uint8_t* matrix = ws.at(shape + 8, int64_t(cells));
  std::memset(matrix, ch::kBlank, cells);
  for (size_t r = 0; r < rows.size(); ++r)
    std::memcpy(matrix + r * columns, rows[r].data(), rows[r].size());
}

// --- ties --------------------------------------------------------------------------

// ⎕FCREATE, ⎕FTIE and ⎕FSTIE once their arguments are read: tie 0 lets the
// table choose and answers the number chosen.
template <typename Tie>
void TieWithChoice(Workspace& ws, TaskComponentFiles& files, int32_t tie, Tie&& tieFile) {
  if (tie < 0) RaiseDomainError(ws);
  const int32_t chosen = tie == 0 ? files.ties().NextFreeTieNumber() : tie;
  if (tie == 0) {
    IntegerScalarResult(ws, chosen);
  } else {
    EmptyResult(ws);
  }
  Check(ws, files, tieFile(chosen));
}

void TieFile(Workspace& ws, TaskComponentFiles& files, bool shared) {
  const std::vector<uint8_t> name = FileName(ws, LeftArgument(ws));
  const FileNumbers numbers = ReadFileNumbers(ws, RightArgument(ws), 2);
  TieWithChoice(ws, files, numbers[0], [&](int32_t chosen) {
    return FileEngineTie(files.engine(), HostUserNumber(ws), name.data(), uint32_t(name.size()),
                         chosen, shared, numbers[1]);
  });
}

// ⎕FAPPEND, ⎕FREPLACE and ⎕FWRITE once their arguments are read: the left
// argument's array written as `component` (0 appends, a one's complement
// inserts).  For an append the answer is the number of the last component
// before it.
int32_t WriteLeftArray(Workspace& ws, TaskComponentFiles& files, int32_t tie, int32_t component,
                       int32_t passnumber) {
  const uint32_t left = LeftArgument(ws);
  const uint32_t size = ws.u32(left + obj::kSize);
  int32_t last = 0;
  Check(ws, files,
        FileEngineWriteTied(files.engine(), CallOn(ws, tie, passnumber), component,
                            ws.at(left, size), size, last));
  return last;
}

// --- information -----------------------------------------------------------------

// The engine's words of file information for ⍵ tie [passnumber].
std::vector<uint32_t> FileInformation(Workspace& ws, TaskComponentFiles& files) {
  const FileNumbers numbers = ReadFileNumbers(ws, RightArgument(ws));
  RefuseMoreThan(ws, numbers, 2);
  if (numbers[0] < 1) RaiseDomainError(ws);
  uint32_t words[kInformationRoom / 4] = {};
  Check(ws, files,
        FileEngineFileInfo(files.engine(), CallOn(ws, numbers[0], numbers[1]),
                           kFileInformationBits, reinterpret_cast<uint8_t*>(words),
                           kInformationRoom));
  return std::vector<uint32_t>(words, words + kInformationWords);
}

// ⍵ tie component [passnumber] of the component queries.
FileNumbers ComponentArguments(Workspace& ws) {
  const FileNumbers numbers = ReadFileNumbers(ws, RightArgument(ws));
  RefuseMoreThan(ws, numbers, 3);
  if (numbers[0] < 1 || numbers[1] < 1) RaiseDomainError(ws);
  return numbers;
}

}  // namespace

// Element i of an argument as a 32-bit integer: DOMAIN ERROR for anything
// but a whole number in range (within the fixed integral tolerance).
int32_t FileIntegerItem(Workspace& ws, uint32_t array, uint64_t i) {
  switch (TypeOf(ws, array)) {
    case etype::kBoolean:
    case etype::kInteger:
    case etype::kIndexVector:
      return IntegerElement(ws, array, i);
    case etype::kFloat:
      return FloatToInteger(ws, FloatElement(ws, array, i));
    default:
      RaiseDomainError(ws);
  }
}

// A component number that may be a fraction: a whole number as it is,
// anything between two whole numbers an insertion before the higher one,
// coded as its one's complement (3.5 inserts before 4: -4).  Negative
// numbers and numbers past the integers are DOMAIN ERRORs.
int32_t ComponentOrInsertion(Workspace& ws, uint32_t array, uint64_t i) {
  if (TypeOf(ws, array) != etype::kFloat) {
    const int32_t k = FileIntegerItem(ws, array, i);
    if (k < 0) RaiseDomainError(ws);
    return k;
  }
  const double v = FloatElement(ws, array, i);
  if (v < 0) RaiseDomainError(ws);
  int32_t k;
  if (ExtendedToInteger(DoubleToExtendedValue(v), &k) == ext::kDone) return k;
  const double floor = std::floor(v);
  if (floor > double(INT32_MAX)) RaiseDomainError(ws);
  return -int32_t(floor) - 1;
}

// The common reading of a tie argument: characters are a DOMAIN ERROR;
// more than `refusedAbove` elements (when given) a LENGTH ERROR; then a
// nested argument a DOMAIN ERROR, one that is no scalar must be a vector
// (RANK ERROR) of 1 to 4 elements (LENGTH ERROR), each a whole number
// (DOMAIN ERROR; the second read by `second` when given).
FileNumbers ReadFileNumbers(Workspace& ws, uint32_t array, uint64_t refusedAbove,
                            int32_t (*second)(Workspace&, uint32_t, uint64_t)) {
  if (IsCharacter(ws, array)) RaiseDomainError(ws);
  const uint64_t n = ElementCount(ws, array);
  if (refusedAbove != 0 && n > refusedAbove) RaiseLengthError(ws);
  if (TypeOf(ws, array) == etype::kNested) RaiseDomainError(ws);
  if (ArrayRank(ws, array) > 1) RaiseRankError(ws);
  if (n == 0 || n > 4) RaiseLengthError(ws);
  FileNumbers numbers;
  numbers.count = n;
  for (uint64_t i = 0; i < n; ++i)
    numbers.item[i] = i == 1 ? second(ws, array, i) : FileIntegerItem(ws, array, i);
  return numbers;
}

// Numbers of a shape as integers, or as floats when one lies beyond them.
void NumbersResult(Workspace& ws, const std::vector<int64_t>& values,
                   const std::vector<uint32_t>& shape) {
  const bool integers = std::all_of(values.begin(), values.end(), [](int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
  });
  const uint32_t at = AllocateArray(ws, int64_t(values.size()), uint32_t(4 * shape.size()),
                                    integers ? etype::kInteger : etype::kFloat);
  for (size_t i = 0; i < shape.size(); ++i) ws.setU32(at + 4 * int64_t(i), shape[i]);
  const int64_t data = at + 4 * int64_t(shape.size());
  for (size_t i = 0; i < values.size(); ++i) {
    if (integers) {
      ws.setI32(data + 4 * int64_t(i), int32_t(values[i]));
    } else {
      ws.setF64(data + 8 * int64_t(i), double(values[i]));
    }
  }
}

// The free space above the heap top, less the margin the stack keeps, for
// the engine to write a result or carry blocks in; WS FULL when there is
// none.
FreeSpace TakeFreeSpace(Workspace& ws) {
  CompactWorkspace(ws);
  const uint64_t top = ws.u32(hdr::kHeapTop);
  const uint64_t stack = ws.u32(hdr::kStackPointer);
  if (stack < top + kResultMargin) RaiseWsFull(ws);
  return FreeSpace{uint32_t(top), stack - top - kResultMargin};
}

// Makes the array object the engine wrote at the heap top (tag word first,
// `size` bytes) the value of the stack entry at `slot`.
void AdoptArrayAtHeapTop(Workspace& ws, uint32_t slot, uint32_t size) {
  const uint32_t top = ws.u32(hdr::kHeapTop);
  ws.setU8(top + obj::kTag, 0);
  ws.setU8(top + obj::kFlags, 0);
  ws.setU16(top + obj::kLineWord, 0);
  ws.setU32(hdr::kHeapTop, top + size + 4);
  WriteStackEntry(ws, slot, StackEntry{uint8_t(entry::kOwns | syn::kValue), 0, top});
  SetOwner(ws, top, obj::kOwnerStack, slot);
}

uint32_t TakeComponentArray(Workspace& ws, TaskComponentFiles& files, uint8_t* area,
                            const ComponentRead& read) {
  // The array comes into the workspace only once it is known to be one
  // this workspace can hold, whatever order it was stored in.
  switch (TakeStoredArray(area, read.objectLength, read.foreignOrder)) {
    case ArrayConversion::kDone: break;
    case ArrayConversion::kMalformed: RaiseComponentFileError(ws, files, code::kDataDamaged);
    case ArrayConversion::kUnsupported: RaiseNonceError(ws);
  }
  return read.objectLength;
}

[[noreturn]] void RaiseComponentFileError(Workspace& ws, TaskComponentFiles& files, int code) {
  if (code == code::kInterrupt) {
    // A wait for another process's tie, lock or hold that an attention or
    // the session's ending stopped: the attention the wait counted
    // becomes INTERRUPT, as a long loop's does.
    ActOnMarkedAttention(ws);
    RaiseInterrupt(ws, ws.u16(hdr::kExecFlags));
  }
  // The system had no memory for the file's work: memory refused, not a
  // fault of the file.
  if (code == code::kWsFull || (code == code::kIoError && files.ties().lastOsError() == ENOMEM)) RaiseWsFull(ws);
  if (code == code::kDomain) RaiseDomainError(ws);
  if (code == code::kIoError && RunningTrap(ws) == 0) {
    // The failure's own text on a line of its own, written as a system
    // message so that it reaches the session even while output is captured.
    const std::string text = files.ties().ComponentFileErrorText();
    const bool shown = (ws.u16(hdr::kExecFlags) & exec::kMessageShown) != 0;
    ws.orU16(hdr::kExecFlags, exec::kMessageShown);
    EndOutputLine(ws);
    HostPutText(ws, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
    HostPutChar(ws, ch::kNewline);
    if (!shown) ws.clearU16(hdr::kExecFlags, exec::kMessageShown);
  }
  const uint16_t subcode = uint16_t((code - code::kUnauthorized) / 4 + 1);
  RaiseClassified(ws, 6, subcode, uint16_t(code));
}

int64_t FileTimeToSeconds(uint32_t date, uint32_t time) {
  // Days from 1 January 2000 to the stored day, by the civil calendar; the
  // two-digit year reads as the clock reads stored years.
  const int64_t yy = date % 100;
  const int64_t year = yy <= 90 ? 2000 + yy : 1900 + yy;
  const int64_t month = std::clamp<int64_t>(date / 10000, 1, 12);
  const int64_t day = (date / 100) % 100;
  auto daysFromCivil = [](int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra;
  };
  const int64_t days = daysFromCivil(year, month, day) - daysFromCivil(2000, 1, 1);
  const int64_t hours = time / 10000, minutes = (time / 100) % 100, seconds = time % 100;
  return 86400 * days + 3600 * hours + 60 * minutes + seconds;
}

void QuadFcreate(Workspace& ws, TaskComponentFiles& files) {
  const std::vector<uint8_t> name = FileName(ws, LeftArgument(ws));
  const FileNumbers numbers = ReadFileNumbers(ws, RightArgument(ws), 1);
  TieWithChoice(ws, files, numbers[0], [&](int32_t chosen) {
    return FileEngineCreate(files.engine(), HostUserNumber(ws), name.data(),
                            uint32_t(name.size()), chosen);
  });
}

void QuadFtie(Workspace& ws, TaskComponentFiles& files) { TieFile(ws, files, false); }
void QuadFstie(Workspace& ws, TaskComponentFiles& files) { TieFile(ws, files, true); }

void QuadFuntie(Workspace& ws, TaskComponentFiles& files) {
  const uint32_t right = RightArgument(ws);
  if (IsCharacter(ws, right)) RaiseDomainError(ws);
  if (ArrayRank(ws, right) > 1) RaiseRankError(ws);
  const uint64_t n = ElementCount(ws, right);
  std::vector<int32_t> ties(n);
  for (uint64_t i = 0; i < n; ++i) ties[i] = FileIntegerItem(ws, right, i);
  EmptyResult(ws);
  // A tie that is not tied, or a close that fails, is no error.
  for (const int32_t tie : ties) files.ties().UntieComponentFile(tie);
}

void QuadFeraseMonadic(Workspace& ws, TaskComponentFiles& files) {
  const std::vector<uint8_t> name = FileName(ws, RightArgument(ws));
  EmptyResult(ws);
  Check(ws, files, files.ties().EraseComponentFile(name.data(), uint32_t(name.size()), 0));
}

void QuadFeraseDyadic(Workspace& ws, TaskComponentFiles& files) {
  const uint32_t right = RightArgument(ws);
  if (IsCharacter(ws, right)) RaiseDomainError(ws);
  const int32_t tie = SingleNumber(ws, right);
  if (tie == 0) RaiseDomainError(ws);
  const std::vector<uint8_t> name = FileName(ws, LeftArgument(ws));
  EmptyResult(ws);
  Check(ws, files, files.ties().EraseComponentFile(name.data(), uint32_t(name.size()), tie));
}

void QuadFrename(Workspace& ws, TaskComponentFiles& files) {
  const std::vector<uint8_t> name = FileName(ws, LeftArgument(ws));
  const uint32_t right = RightArgument(ws);
  std::vector<uint8_t> old;
  int32_t tie = 0;
  if (IsCharacter(ws, right)) {
    old = FileName(ws, right);
  } else {
    tie = SingleNumber(ws, right);
    if (tie == 0) RaiseDomainError(ws);
  }
  EmptyResult(ws);
  Check(ws, files,
        files.ties().RenameComponentFile(old.empty() ? nullptr : old.data(), uint32_t(old.size()),
                                         name.data(), uint32_t(name.size()), tie));
}

void QuadFdup(Workspace& ws, TaskComponentFiles& files) {
  const FileNumbers numbers = ReadFileNumbers(ws, RightArgument(ws), 3);
  if (numbers[0] < 0) RaiseDomainError(ws);
  EmptyResult(ws);
  const FreeSpace free = TakeFreeSpace(ws);
  if (free.room < kSmallestCopyBuffer) RaiseWsFull(ws);
  const std::vector<uint8_t> name = FileName(ws, LeftArgument(ws));
  // Nothing allocates from here on: the free space is the copy's buffer.
  Check(ws, files,
        FileEngineDuplicate(files.engine(), CallOn(ws, numbers[0], numbers[1]), name.data(),
                            uint32_t(name.size()), ws.at(free.top, int64_t(free.room)),
                            free.room));
}

void QuadFappend(Workspace& ws, TaskComponentFiles& files) {
  const FileNumbers numbers = ReadFileNumbers(ws, RightArgument(ws));
  RefuseMoreThan(ws, numbers, 2);
  if (numbers[0] < 0) RaiseDomainError(ws);
  const uint32_t answer = IntegerScalarFirst(ws);
  const int32_t last = WriteLeftArray(ws, files, numbers[0], 0, numbers[1]);
  ws.setI32(answer, last + 1);
}

void QuadFreplace(Workspace& ws, TaskComponentFiles& files) {
  const FileNumbers numbers = ReadFileNumbers(ws, RightArgument(ws));
  if (numbers[0] < 1 || numbers[1] < 1) RaiseDomainError(ws);
  RefuseMoreThan(ws, numbers, 3);
  EmptyResult(ws);
  WriteLeftArray(ws, files, numbers[0], numbers[1], numbers[2]);
}

void QuadFwrite(Workspace& ws, TaskComponentFiles& files) {
  const FileNumbers numbers = ReadFileNumbers(ws, RightArgument(ws), 0, ComponentOrInsertion);
  RefuseMoreThan(ws, numbers, 3);
  if (numbers[0] < 0) RaiseDomainError(ws);
  EmptyResult(ws);
  WriteLeftArray(ws, files, numbers[0], numbers[1], numbers[2]);
}

void QuadFread(Workspace& ws, TaskComponentFiles& files) {
  const FileNumbers numbers = ComponentArguments(ws);
  ArrayFromEngine(ws, [&](uint8_t* area, uint64_t room) {
    ComponentRead read;
    Check(ws, files,
          FileEngineReadTied(files.engine(), CallOn(ws, numbers[0], numbers[2]), numbers[1], area,
                             room, read));
    return TakeComponentArray(ws, files, area, read);
  });
}

void QuadFdrop(Workspace& ws, TaskComponentFiles& files) {
  const FileNumbers numbers = ReadFileNumbers(ws, RightArgument(ws));
  RefuseMoreThan(ws, numbers, 3);
  if (numbers[0] < 1) RaiseDomainError(ws);
  EmptyResult(ws);
  Check(ws, files,
        FileEngineDrop(files.engine(), CallOn(ws, numbers[0], numbers[2]), numbers[1]));
}

void QuadFdelete(Workspace& ws, TaskComponentFiles& files) {
  const FileNumbers numbers = ReadFileNumbers(ws, RightArgument(ws));
  RefuseMoreThan(ws, numbers, 3);
  if (numbers[0] < 1 || numbers[1] < 1) RaiseDomainError(ws);
  EmptyResult(ws);
  Check(ws, files,
        FileEngineDelete(files.engine(), CallOn(ws, numbers[0], numbers[2]), numbers[1]));
}

void QuadFsize(Workspace& ws, TaskComponentFiles& files) {
  const std::vector<uint32_t> w = FileInformation(ws, files);
  const int64_t first = int64_t(w[12]) + 1;
  const int64_t fileBytes = w[13];
  const int64_t free = fileBytes - (int64_t(w[2]) + kFixedBlocksBytes);
  NumbersResult(ws,
                {first, first + w[3], fileBytes, w[1] == kNoSizeLimit ? 0 : int64_t(w[1]),
                 std::max<int64_t>(free, 0)},
                {5});
}

void QuadFrdfi(Workspace& ws, TaskComponentFiles& files) {
  const std::vector<uint32_t> w = FileInformation(ws, files);
  NumbersResult(ws,
                {w[14], FileTimeToSeconds(w[4], w[5]), -1, -1, -1, -1, w[15],
                 FileTimeToSeconds(w[6], w[7])},
                {4, 2});
}

void QuadFresize(Workspace& ws, TaskComponentFiles& files) {
  const FileNumbers numbers = ReadFileNumbers(ws, RightArgument(ws));
  RefuseMoreThan(ws, numbers, 2);
  if (numbers[0] < 1) RaiseDomainError(ws);
  const uint32_t left = LeftArgument(ws);
  const FileNumbers limit = ReadFileNumbers(ws, left);
  if (ArrayRank(ws, left) != 0 || limit[0] < 0) RaiseDomainError(ws);
  EmptyResult(ws);
  Check(ws, files,
        FileEngineResize(files.engine(), CallOn(ws, numbers[0], numbers[1]),
                         limit[0] == 0 ? kNoSizeLimit : uint32_t(limit[0])));
}

void QuadFrdci(Workspace& ws, TaskComponentFiles& files) {
  const FileNumbers numbers = ComponentArguments(ws);
  uint32_t w[kInformationRoom / 4] = {};
  Check(ws, files,
        FileEngineComponentInfo(files.engine(), CallOn(ws, numbers[0], numbers[2]), numbers[1],
                                kComponentInformationBits, reinterpret_cast<uint8_t*>(w),
                                kInformationRoom));
  NumbersResult(ws, {w[5], w[2], FileTimeToSeconds(w[3], w[4])}, {3});
}

void QuadFcsize(Workspace& ws, TaskComponentFiles& files) {
  const FileNumbers numbers = ComponentArguments(ws);
  uint32_t w[kInformationRoom / 4] = {};
  Check(ws, files,
        FileEngineComponentSize(files.engine(), CallOn(ws, numbers[0], numbers[2]), numbers[1],
                                reinterpret_cast<uint8_t*>(w), kInformationRoom));
  NumbersResult(ws, {w[0], w[1]}, {2});
}

void QuadFrdac(Workspace& ws, TaskComponentFiles& files) {
  const FileNumbers numbers = ReadFileNumbers(ws, RightArgument(ws));
  RefuseMoreThan(ws, numbers, 2);
  if (numbers[0] < 1) RaiseDomainError(ws);
  ArrayFromEngine(ws, [&](uint8_t* area, uint64_t room) {
    Check(ws, files,
          FileEngineReadAccess(files.engine(), CallOn(ws, numbers[0], numbers[1]), area, room));
    uint32_t length;
    std::memcpy(&length, area + obj::kSize, 4);
    return length;
  });
}

void QuadFstac(Workspace& ws, TaskComponentFiles& files) {
  const FileNumbers numbers = ReadFileNumbers(ws, RightArgument(ws));
  RefuseMoreThan(ws, numbers, 2);
  if (numbers[0] < 1) RaiseDomainError(ws);
  const uint32_t left = LeftArgument(ws);
  const uint32_t rank = ArrayRank(ws, left);
  if (rank != 1 && rank != 2) RaiseDomainError(ws);
  if (ws.u32(left + obj::kShape + 4 * (rank - 1)) != 3) RaiseDomainError(ws);
  // The matrix the engine stores, made outside the workspace: nothing of it
  // stays behind, whichever way the call ends.
  const uint64_t rows = ElementCount(ws, left) / 3;
  if (rows > kBlockBytes) RaiseDomainError(ws);  // no block holds it
  std::vector<uint32_t> matrix(5 + 3 * rows);
  matrix[amat::kLength] = uint32_t(4 * matrix.size());
  matrix[amat::kTypeWord] = amat::kIntegerMatrixType;
  matrix[amat::kRows] = uint32_t(rows);
  matrix[amat::kColumns] = 3;
  for (uint64_t i = 0; i < 3 * rows; ++i)
    matrix[amat::kFirstRow + i] = uint32_t(FileIntegerItem(ws, left, i));
  EmptyResult(ws);
  Check(ws, files,
        FileEngineStoreAccess(files.engine(), CallOn(ws, numbers[0], numbers[1]),
                              reinterpret_cast<const uint8_t*>(matrix.data()),
                              uint32_t(4 * matrix.size())));
}

void QuadFhold(Workspace& ws, TaskComponentFiles& files) {
  const uint32_t right = RightArgument(ws);
  if (IsCharacter(ws, right)) RaiseDomainError(ws);
  // The ties and passnumbers are taken out of the workspace: nothing of
  // them stays behind, whichever way the call ends.
  const uint64_t n = ElementCount(ws, right);
  std::vector<int32_t> values(n);
  for (uint64_t i = 0; i < n; ++i) values[i] = FileIntegerItem(ws, right, i);
  const uint32_t rank = ArrayRank(ws, right);
  if (rank > 2) RaiseRankError(ws);
  const int32_t* passnumbers = nullptr;
  uint64_t count = n;
  if (rank == 2) {
    if (ws.u32(right + obj::kShape) != 2) RaiseLengthError(ws);
    count = n / 2;
    passnumbers = values.data() + count;
  }
  EmptyResult(ws);
  const int code = files.ties().HoldTies(values.data(), passnumbers, int(count));
  Check(ws, files, code);
}

void QuadFlib(Workspace& ws, TaskComponentFiles& files) {
  const uint32_t right = RightArgument(ws);
  int64_t library = 0;
  std::vector<uint8_t> folder;
  if (IsCharacter(ws, right)) {
    if (ArrayRank(ws, right) > 1) RaiseRankError(ws);
    const uint64_t n = ElementCount(ws, right);
    if (n > kLongestFolderName) RaiseLengthError(ws);
    if (n > 0) {
      const uint8_t* text = ws.at(DataOffset(ws, right), int64_t(n));
      folder.assign(text, text + n);
      library = -1;
    }
  } else {
    library = SingleNumber(ws, right);
    if (library < 0) RaiseDomainError(ws);
  }
  std::vector<std::string> names;
  Check(ws, files,
        files.ties().ListComponentFolder(library, folder.data(), uint32_t(folder.size()), names));
  CharacterMatrixResult(ws, names);
}

void QuadFnames(Workspace& ws, TaskComponentFiles& files) {
  uint32_t rows = 0, columns = 0;
  files.ties().ListTiedFileNames(rows, columns, nullptr, 0);
  std::vector<uint8_t> names(uint64_t(rows) * columns);
  files.ties().ListTiedFileNames(rows, columns, names.data(), names.size());
  std::vector<std::string> lines(rows);
  for (uint32_t r = 0; r < rows; ++r)
    lines[r].assign(reinterpret_cast<const char*>(names.data()) + uint64_t(r) * columns, columns);
  CharacterMatrixResult(ws, lines);
}

void QuadFnums(Workspace& ws, TaskComponentFiles& files) {
  std::vector<int32_t> ties(ComponentTieTable::kRows);
  uint32_t count = 0;
  files.ties().ListTieNumbers(count, ties.data(), 4 * uint64_t(ties.size()) + 1);
  std::vector<int64_t> values(ties.begin(), ties.begin() + count);
  NumbersResult(ws, values, {count});
}

void QuadFerror(Workspace& ws, TaskComponentFiles& files) {
  const std::string text = files.ties().ComponentFileErrorText();
  const uint32_t shape = AllocateArray(ws, int64_t(text.size()), 4, etype::kCharacter);
  ws.setU32(shape, uint32_t(text.size()));
  if (!text.empty()) std::memcpy(ws.at(shape + 4, int64_t(text.size())), text.data(), text.size());
}

}  // namespace zelk
