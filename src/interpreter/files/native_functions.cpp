// The ⎕N system functions: argument checks, one call on the tie table each,
// and their results.
#include "interpreter/files/native_functions.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/array_values.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/files/native_conversion.h"
#include "interpreter/files/native_ties.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

// Positions and sizes reach past the integers as floats; every whole double
// up to 2^53 is taken exactly.
constexpr double kLargestWholeDouble = 9007199254740992.0;
constexpr double kIntegerLimit = 2147483648.0;

constexpr int32_t kLargestMode = 6;
constexpr int32_t kLargestLockKind = 2;
// Free space the converted pieces of a write may use: all of it above the
// heap top but this margin, and no less than the smallest piece.
constexpr int64_t kWriteMargin = 256;
constexpr int64_t kSmallestWriteBuffer = 1000;
// The position of a write that appends.
constexpr int64_t kAppendPosition = -2;

uint32_t LeftArgument(const Workspace& ws) { return DescribedObject(ws, kLeft); }
uint32_t RightArgument(const Workspace& ws) { return DescribedObject(ws, kRight); }

uint32_t DataOffset(const Workspace& ws, uint32_t array) {
  return array + obj::kShape + ws.u16(array + obj::kRankBytes);
}

bool IsNumericType(uint8_t type) {
  return type == etype::kBoolean || type == etype::kInteger || type == etype::kFloat ||
         type == etype::kIndexVector;
}

// Element i of a numeric array as a whole number: DOMAIN ERROR when it is
// not one.  Below 2^31 a float counts within the integral tolerance, beyond
// it only when it is whole.
int64_t WholeNumber(Workspace& ws, uint32_t array, uint8_t type, uint64_t i) {
  if (type != etype::kFloat) return IntegerElement(ws, array, i);
  const double v = FloatElement(ws, array, i);
  if (std::fabs(v) < kIntegerLimit) return FloatToInteger(ws, v);
  if (std::fabs(v) <= kLargestWholeDouble && v == std::floor(v)) return int64_t(v);
  RaiseDomainError(ws);
}

// The items of a simple numeric argument of rank 0 or 1 with `least` to
// `most` items, as whole numbers.
std::vector<int64_t> NumericItems(Workspace& ws, uint32_t array, uint64_t least, uint64_t most) {
  const uint8_t type = ws.u8(array + obj::kType);
  if (!IsNumericType(type)) RaiseDomainError(ws);
  if (ArrayRank(ws, array) > 1) RaiseRankError(ws);
  const uint64_t n = ElementCount(ws, array);
  if (n < least || n > most) RaiseLengthError(ws);
  std::vector<int64_t> items(n);
  for (uint64_t i = 0; i < n; ++i) items[i] = WholeNumber(ws, array, type, i);
  return items;
}

// A tie number: nonzero (unless the system is to choose), within the
// integers.
int32_t TieNumber(Workspace& ws, int64_t v, bool zeroChooses = false) {
  if (v < INT32_MIN || v > INT32_MAX || (v == 0 && !zeroChooses)) RaiseDomainError(ws);
  return int32_t(v);
}

int32_t TieArgument(Workspace& ws, uint32_t array) {
  return TieNumber(ws, NumericItems(ws, array, 1, 1)[0]);
}

// A file name: a character scalar or a non-empty character vector.
std::string NameArgument(Workspace& ws, uint32_t array) {
  if (ws.u8(array + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
  if (ArrayRank(ws, array) > 1) RaiseRankError(ws);
  const uint64_t n = ElementCount(ws, array);
  if (n == 0) RaiseDomainError(ws);
  const uint8_t* text = ws.at(DataOffset(ws, array), int64_t(n));
  return std::string(text, text + n);
}

// A name (characters) or a tie (numbers): the name, or the tie with an
// empty name.
struct NameOrTie {
  std::string name;
  int32_t tie = 0;
};
NameOrTie NameOrTieArgument(Workspace& ws, uint32_t array) {
  if (ws.u8(array + obj::kType) == etype::kCharacter) return {NameArgument(ws, array), 0};
  return {std::string(), TieArgument(ws, array)};
}

const uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

const NativeConversion& ConversionArgument(Workspace& ws, int64_t code) {
  const NativeConversion* c = FindNativeConversion(code);
  if (c == nullptr) RaiseDomainError(ws);
  return *c;
}

void Check(Workspace& ws, NativeTieTable& ties, int code) {
  if (code != 0) RaiseNativeFailure(ws, ties, code);
}

// --- results -------------------------------------------------------------------
//
// A function that changes a file or a tie makes its result before the
// change: a workspace without room for the result refuses the call with
// WS FULL while nothing is done yet, never after a change that the program,
// seeing the error, would take for not done (and do again).

// The result of a function with nothing to answer: 0 0⍴''.
void EmptyResult(Workspace& ws) {
  const uint32_t shape = AllocateArray(ws, 0, 8, etype::kCharacter);
  ws.setU32(shape, 0);
  ws.setU32(shape + 4, 0);
}

// A number as an integer scalar, or a float beyond the integers.
void NumberResult(Workspace& ws, int64_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX) {
    ws.setI32(AllocateArray(ws, 1, 0, etype::kInteger), int32_t(v));
  } else {
    ws.setF64(AllocateArray(ws, 1, 0, etype::kFloat), double(v));
  }
}

void CharacterVectorResult(Workspace& ws, const std::string& text) {
  const uint32_t shape = AllocateArray(ws, int64_t(text.size()), 4, etype::kCharacter);
  ws.setU32(shape, uint32_t(text.size()));
  if (!text.empty()) std::memcpy(ws.at(shape + 4, int64_t(text.size())), text.data(), text.size());
}

// An empty vector of an element type.
void EmptyVectorResult(Workspace& ws, uint8_t type) {
  ws.setU32(AllocateArray(ws, 0, 4, type), 0);
}

// --- ties ------------------------------------------------------------------------

// ⎕NTIE and ⎕NCREATE once their arguments are read: tie 0 lets the table
// choose and answers the number chosen.
template <typename Tie>
void TieWithChoice(Workspace& ws, NativeTieTable& ties, int32_t tie, Tie&& tieFile) {
  const int32_t chosen = tie == 0 ? ties.NextFreeTieNumber() : tie;
  if (tie == 0) {
    NumberResult(ws, chosen);
  } else {
    EmptyResult(ws);
  }
  Check(ws, ties, tieFile(chosen));
}

// --- reading and writing ------------------------------------------------------------

// Writes ⍺ under a conversion at a position (-1 current, -2 the end).
void WriteNative(Workspace& ws, NativeTieTable& ties, int32_t tie, const NativeConversion& c,
                 int64_t position) {
  const uint8_t type = ws.u8(LeftArgument(ws) + obj::kType);
  if (type != etype::kBoolean && type != etype::kInteger && type != etype::kFloat &&
      type != etype::kCharacter)
    RaiseDomainError(ws);
  EmptyResult(ws);
  // The result's allocation may have moved ⍺; nothing below allocates, so
  // the pointers taken now stay good.
  const uint32_t data = LeftArgument(ws);
  const uint64_t n = ElementCount(ws, data);
  if (n == 0) return;
  const uint64_t dataBytes = ElementDataBytes(type, n);
  const uint8_t* source = ws.at(DataOffset(ws, data), int64_t(dataBytes));
  if (!CheckNativeSource(c, type, source, n)) RaiseDomainError(ws);
  // Converted data goes a piece at a time through the free space above the
  // heap top, which must be there before the file is touched.
  const bool asItStands = WritesDataAsItStands(c, type);
  const int64_t top = ws.u32(hdr::kHeapTop);
  const int64_t room = int64_t(ws.u32(hdr::kStackPointer)) - top - kWriteMargin;
  if (!asItStands && room < kSmallestWriteBuffer) RaiseWsFull(ws);
  // A write that fails part way (a full disc, the file-size limit) takes
  // back what it did: the file keeps its length, bytes and position.
  NativeTieTable::WriteMark mark;
  Check(ws, ties, ties.BeginWrite(tie, position == kAppendPosition ? -2 : position, mark));
  const auto written = [&](int code) {
    if (code != 0) ties.UndoWrite(mark);
    Check(ws, ties, code);
  };
  if (asItStands) {
    written(ties.WriteBytes(tie, -1, source, dataBytes, &mark));
    return;
  }
  uint8_t* buffer = ws.at(top, room);
  for (uint64_t next = 0; next < n;) {
    const uint64_t bytes = ConvertNativeData(c, type, source, n, next, buffer, uint64_t(room));
    written(ties.WriteData(tie, -1, buffer, bytes, c.code == 4, &mark));
  }
}

}  // namespace

[[noreturn]] void RaiseNativeFailure(Workspace& ws, NativeTieTable& ties, int code) {
  // The system had no memory for the file's work: memory refused, not a
  // fault of the file.
  if (code == errc::kWsFull || (code == errc::kFileIo && ties.errorNumber() == ENOMEM)) RaiseWsFull(ws);
  if (code == errc::kFileIo && RunningTrap(ws) == 0) {
    // The failure's own text on a line of its own, written as a system
    // message so that it reaches the session even while output is captured.
    const std::string text = ties.ErrorText();
    const bool shown = (ws.u16(hdr::kExecFlags) & exec::kMessageShown) != 0;
    ws.orU16(hdr::kExecFlags, exec::kMessageShown);
    EndOutputLine(ws);
    HostPutText(ws, Bytes(text), uint32_t(text.size()));
    HostPutChar(ws, ch::kNewline);
    if (!shown) ws.clearU16(hdr::kExecFlags, exec::kMessageShown);
  }
  RaiseErrorByCode(ws, uint16_t(code));
}

void QuadNtie(Workspace& ws, NativeTieTable& ties) {
  const std::vector<int64_t> items = NumericItems(ws, RightArgument(ws), 1, 3);
  const int32_t tie = TieNumber(ws, items[0], true);
  const int64_t mode = items.size() > 1 ? items[1] : nativeaccess::kReadWrite;
  const int64_t flag = items.size() > 2 ? items[2] : 0;
  if (mode < 0 || mode > kLargestMode || flag < 0 || flag > 1) RaiseDomainError(ws);
  const std::string name = NameArgument(ws, LeftArgument(ws));
  TieWithChoice(ws, ties, tie, [&](int32_t chosen) {
    return ties.TieFile(Bytes(name), name.size(), chosen, int32_t(mode), int32_t(flag));
  });
}

void QuadNcreate(Workspace& ws, NativeTieTable& ties) {
  const std::vector<int64_t> items = NumericItems(ws, RightArgument(ws), 1, 2);
  const int32_t tie = TieNumber(ws, items[0], true);
  const int64_t permissions = items.size() > 1 ? items[1] : NativeTieTable::kDefaultPermissions;
  const std::string name = NameArgument(ws, LeftArgument(ws));
  TieWithChoice(ws, ties, tie, [&](int32_t chosen) {
    return ties.CreateTie(Bytes(name), name.size(), chosen, uint32_t(permissions) & 07777);
  });
}

void QuadNuntie(Workspace& ws, NativeTieTable& ties) {
  const std::vector<int64_t> items = NumericItems(ws, RightArgument(ws), 0, UINT64_MAX);
  std::vector<int32_t> tieList;
  for (int64_t v : items) tieList.push_back(TieNumber(ws, v));
  EmptyResult(ws);
  for (int32_t tie : tieList) Check(ws, ties, ties.Untie(tie));
}

void QuadNeraseMonadic(Workspace& ws, NativeTieTable& ties) {
  const std::string name = NameArgument(ws, RightArgument(ws));
  EmptyResult(ws);
  Check(ws, ties, ties.Erase(Bytes(name), name.size(), 0));
}

void QuadNeraseDyadic(Workspace& ws, NativeTieTable& ties) {
  const int32_t tie = TieArgument(ws, RightArgument(ws));
  const std::string name = NameArgument(ws, LeftArgument(ws));
  EmptyResult(ws);
  Check(ws, ties, ties.Erase(Bytes(name), name.size(), tie));
}

void QuadNrename(Workspace& ws, NativeTieTable& ties) {
  const NameOrTie old = NameOrTieArgument(ws, RightArgument(ws));
  const std::string name = NameArgument(ws, LeftArgument(ws));
  EmptyResult(ws);
  Check(ws, ties, ties.Rename(Bytes(old.name), old.name.size(), Bytes(name), name.size(), old.tie));
}

void QuadNsize(Workspace& ws, NativeTieTable& ties) {
  const int32_t tie = TieArgument(ws, RightArgument(ws));
  int64_t size = 0;
  Check(ws, ties, ties.FileSize(tie, size));
  NumberResult(ws, size);
}

void QuadNresize(Workspace& ws, NativeTieTable& ties) {
  const int32_t tie = TieArgument(ws, RightArgument(ws));
  const int64_t length = NumericItems(ws, LeftArgument(ws), 1, 1)[0];
  if (length < 0) RaiseDomainError(ws);
  EmptyResult(ws);
  Check(ws, ties, ties.Resize(tie, length));
}

void QuadNlock(Workspace& ws, NativeTieTable& ties) {
  const uint32_t right = RightArgument(ws);
  if (!IsNumericType(ws.u8(right + obj::kType))) RaiseDomainError(ws);
  if (ArrayRank(ws, right) != 1) RaiseRankError(ws);
  const std::vector<int64_t> items = NumericItems(ws, right, 2, 5);
  const int32_t tie = TieNumber(ws, items[0]);
  if (items[1] < 0 || items[1] > kLargestLockKind || (items.size() > 2 && items[2] == 0))
    RaiseDomainError(ws);
  int32_t arguments[4] = {0, 0, 0, 0};
  for (size_t i = 1; i < items.size() && i <= 4; ++i) arguments[i - 1] = int32_t(std::clamp<int64_t>(items[i], INT32_MIN, INT32_MAX));
  Check(ws, ties, ties.Lock(tie, arguments));
  EmptyResult(ws);
}

void QuadNtypeMonadic(Workspace& ws, NativeTieTable& ties) {
  const NameOrTie file = NameOrTieArgument(ws, RightArgument(ws));
  uint8_t type[4];
  uint8_t creator[4];
  Check(ws, ties, ties.GetType(Bytes(file.name), file.name.size(), file.tie, type, creator));
  NestedBuilder pair(ws, 2, 2 * CharacterVectorItemBytes(4));
  pair.AppendCharacters(type, 4);
  pair.AppendCharacters(creator, 4);
  pair.Finish();
}

void QuadNtypeDyadic(Workspace& ws, NativeTieTable& ties) {
  const NameOrTie file = NameOrTieArgument(ws, RightArgument(ws));
  // ⍺: the type, or a pair of type and creator, each characters of rank 0
  // or 1.
  const uint32_t left = LeftArgument(ws);
  std::string codes[2];
  uint64_t given = 1;
  if (ws.u8(left + obj::kType) == etype::kNested) {
    if (ArrayRank(ws, left) > 1) RaiseRankError(ws);
    given = ElementCount(ws, left);
    if (given != 2) RaiseLengthError(ws);
    for (uint64_t i = 0; i < 2; ++i) {
      const uint32_t item = NestedItem(ws, left, i);
      if (ws.u8(item + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
      if (ArrayRank(ws, item) > 1) RaiseRankError(ws);
      const uint64_t n = ElementCount(ws, item);
      const uint8_t* text = ws.at(DataOffset(ws, item), int64_t(n));
      codes[i].assign(text, text + n);
    }
  } else {
    if (ws.u8(left + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
    if (ArrayRank(ws, left) > 1) RaiseRankError(ws);
    const uint64_t n = ElementCount(ws, left);
    const uint8_t* text = ws.at(DataOffset(ws, left), int64_t(n));
    codes[0].assign(text, text + n);
  }
  EmptyResult(ws);
  Check(ws, ties,
        ties.SetType(Bytes(file.name), file.name.size(), file.tie, Bytes(codes[0]),
                     codes[0].size(), Bytes(codes[1]), codes[1].size()));
}

void ListNativeTieNames(Workspace& ws, NativeTieTable& ties) {
  const std::vector<std::string> paths = ties.TiePaths();
  size_t columns = 0;
  for (const std::string& path : paths) columns = std::max(columns, path.size());
  const uint64_t cells = uint64_t(paths.size()) * columns;
  if (cells > 0x7FFFFFFF) RaiseWsFull(ws);
  const uint32_t shape = AllocateArray(ws, int64_t(cells), 8, etype::kCharacter);
  ws.setU32(shape, uint32_t(paths.size()));
  ws.setU32(shape + 4, uint32_t(columns));
  if (cells == 0) return;
  uint8_t* matrix = ws.at(shape + 8, int64_t(cells));
  std::memset(matrix, ch::kBlank, cells);
  for (size_t r = 0; r < paths.size(); ++r)
    std::memcpy(matrix + r * columns, paths[r].data(), paths[r].size());
}

void ListNativeTieNumbers(Workspace& ws, NativeTieTable& ties) {
  const std::vector<int32_t> numbers = ties.TieNumbers();
  const uint32_t shape = AllocateArray(ws, int64_t(numbers.size()), 4, etype::kInteger);
  ws.setU32(shape, uint32_t(numbers.size()));
  for (size_t i = 0; i < numbers.size(); ++i) ws.setI32(shape + 4 + 4 * int64_t(i), numbers[i]);
}

void GetNativeErrorText(Workspace& ws, NativeTieTable& ties) {
  CharacterVectorResult(ws, ties.ErrorText());
}

void QuadNread(Workspace& ws, NativeTieTable& ties) {
  const std::vector<int64_t> items = NumericItems(ws, RightArgument(ws), 1, 4);
  const int32_t tie = TieNumber(ws, items[0]);
  const NativeConversion& c = ConversionArgument(ws, items.size() > 1 ? items[1] : 0);
  int64_t count = items.size() > 2 ? items[2] : -1;  // -1: the rest of the file
  const int64_t position = items.size() > 3 ? items[3] : -1;  // -1: where the file stands
  if (count < -1 || position < -1) RaiseDomainError(ws);
  if (count == 0) {
    EmptyVectorResult(ws, c.type);
    return;
  }
  if (c.code == 11 && count > 0) count *= 8;  // a count of bytes
  const int64_t bytes = count < 0 ? -1 : int64_t(NativeByteCount(c, uint64_t(count)));
  const uint32_t unitBytes = c.bits < 8 ? 1 : c.bits / 8;
  NativeTieTable::ReadPlan plan;
  Check(ws, ties, ties.PlanRead(tie, bytes, unitBytes, position, plan));
  const uint64_t elements = count >= 0 ? uint64_t(count) : plan.bytes * 8 / c.bits;
  if (elements > 0x7FFFFFFF || plan.bytes >= ws.size()) RaiseWsFull(ws);

  const uint32_t shape = AllocateArray(ws, int64_t(elements), 4, c.type);
  ws.setU32(shape, uint32_t(elements));
  if (c.type == etype::kCharacter && c.bits == 16) {
    // Two bytes make one character: they are read into a buffer of their
    // own, owned by an entry above the result's for as long as it lives.
    const uint32_t slot = PushEmptyEntry(ws);
    const uint32_t buffer = AllocateRawObject(ws, uint32_t(plan.bytes));
    WriteStackEntry(ws, slot, StackEntry{uint8_t(entry::kOwns | 1), 0, buffer});
    SetOwner(ws, buffer, obj::kOwnerStack, slot);
    uint8_t* in = ws.at(buffer + obj::kHeaderBytes, int64_t(plan.bytes));
    const int code = ties.ReadPlanned(plan, in, false);
    if (code == 0) {
      // The buffer's allocation may have moved the result, just below it.
      const uint32_t result = ReadStackEntry(ws, slot + uint32_t(entry::kBytes)).value;
      UnpackNativeCharacters(c, in, ws.at(result + obj::kShape + 4, int64_t(elements)), elements);
    }
    PopStackEntry(ws);
    ReleaseObject(ws, buffer);
    Check(ws, ties, code);
    return;
  }
  uint8_t* data = ws.at(shape + 4, int64_t(ElementDataBytes(c.type, elements)));
  Check(ws, ties, ties.ReadPlanned(plan, data, c.code == 4));
  if (!UnpackNativeData(c, data, elements)) {
    // Bytes that are no number: the file stays where it was.
    ties.UndoRead(plan);
    RaiseDomainError(ws);
  }
}

void QuadNwrite(Workspace& ws, NativeTieTable& ties) {
  const std::vector<int64_t> items = NumericItems(ws, RightArgument(ws), 1, 3);
  const int32_t tie = TieNumber(ws, items[0]);
  const NativeConversion& c = ConversionArgument(ws, items.size() > 1 ? items[1] : 0);
  WriteNative(ws, ties, tie, c, items.size() > 2 ? items[2] : -1);
}

void QuadNreplace(Workspace& ws, NativeTieTable& ties) {
  const std::vector<int64_t> items = NumericItems(ws, RightArgument(ws), 1, 2);
  const int32_t tie = TieNumber(ws, items[0]);
  WriteNative(ws, ties, tie, DefaultNativeConversion(), items.size() > 1 ? items[1] : -1);
}

void QuadNappend(Workspace& ws, NativeTieTable& ties) {
  const int32_t tie = TieArgument(ws, RightArgument(ws));
  WriteNative(ws, ties, tie, DefaultNativeConversion(), kAppendPosition);
}

}  // namespace zelk
