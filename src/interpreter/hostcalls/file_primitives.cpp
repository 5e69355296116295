// ⍇ ⍈ ⍗ ⍐ on container files and the host-call channel.
#include "interpreter/hostcalls/file_primitives.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/exchange/host_text.h"
#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/stack.h"
#include "interpreter/files/component_functions.h"
#include "interpreter/files/component_task.h"
#include "interpreter/files/container_file_entries.h"
#include "interpreter/files/file_arguments.h"
#include "interpreter/hostcalls/host_channel.h"

namespace zelk {

using namespace compfile;

namespace {

constexpr int32_t kChannelLibrary = 1000;
constexpr uint8_t kShyResult = 1;

// The queries of dyadic ⍇ and the permission each asks.
namespace query {
constexpr int32_t kComponentCount = 1;
constexpr int32_t kFileInformation = 2;
constexpr int32_t kComponentInformation = 3;
constexpr int32_t kFileList = 5;
constexpr int32_t kFileHolds = 6;
constexpr int32_t kComponentHolds = 7;
constexpr uint32_t kCountBits = 0x8002;
constexpr uint32_t kFileBits = 0x10002;
constexpr uint32_t kComponentBits = 0x20002;
constexpr uint32_t kHoldBits = 0x4000;
}  // namespace query

// Renumbering modes of dyadic ⍇: keep the number free, or replace a file.
constexpr int32_t kRenumber = 0;
constexpr int32_t kRenumberReplacing = 64;

constexpr int32_t kLastHoldType = 2;

// The library an axis gives, as written.
int32_t LibraryOf(Workspace& ws, uint32_t function, uint32_t property) {
  const uint16_t recorded = RecordedAxis(ws, function);
  if (recorded == 0 && CallHasAxis(ws, function, property)) RaiseDomainError(ws);
  return recorded;
}

// The forms that do not reach the channel refuse its library: it would
// otherwise name the engine's mode of tied files.
int32_t ContainerLibraryOf(Workspace& ws, uint32_t function, uint32_t property) {
  const int32_t library = LibraryOf(ws, function, property);
  if (library == kChannelLibrary) RaiseDomainError(ws);
  return library;
}

FileNumbers RightNumbers(Workspace& ws, uint32_t right) {
  return ReadFileNumbers(ws, right, 0, ComponentOrInsertion);
}

HostCallRequest ChannelRequest(const FileNumbers& n) {
  return HostCallRequest{n[0], n[1], n[2], n[3]};
}

[[noreturn]] void Fail(Workspace& ws, int code) {
  RaiseComponentFileError(ws, ComponentFilesOf(ws), code);
}
void Check(Workspace& ws, int code) {
  if (code != 0) Fail(ws, code);
}

// The container of a library: the file the apl_file setting names, in the
// library's folder.
std::string ContainerPath(Workspace& ws, int32_t library) {
  std::string folder;
  if (!ComponentFilesOf(ws).ties().host().FolderPath(library, nullptr, 0, folder))
    Fail(ws, code::kIoError);
  // The name is held in internal characters: on the disc it is their
  // UTF-8, as every path the program names.
  const int64_t name = AplFileName(ws);
  const uint8_t length = ws.u8(name);
  std::string hostName;
  if (!InternalToHostText(std::string_view(reinterpret_cast<const char*>(ws.at(name + 1, length)), length),
                          HostTextUse::kPath, hostName))
    Fail(ws, code::kIoError);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + hostName;
}

// A call on file `file` of user `user` (0: the task's): only the task's own
// file table may be named.
ContainerCall CallOn(Workspace& ws, int32_t library, int32_t file, int32_t user,
                     int32_t passnumber) {
  ContainerCall call;
  call.taskUser = HostUserNumber(ws);
  call.library = library;
  call.file = uint32_t(file);
  call.user = user == 0 ? call.taskUser : uint32_t(user);
  if (call.user != call.taskUser) Fail(ws, code::kUnauthorized);
  call.passnumber = passnumber;
  call.path = ContainerPath(ws, library);
  return call;
}

// A form that changes a file, a hold or a size limit makes its result
// before the change: a workspace without room for the result refuses the
// call with WS FULL while nothing is done yet, never after a change that the
// program, seeing the error, would take for not done (and do again).  A
// scalar result is made first and given its answer afterwards: the offset
// of its element stays put as long as nothing else is allocated.

uint32_t IntegerScalarFirst(Workspace& ws) { return AllocateArray(ws, 1, 0, etype::kInteger); }
uint32_t BooleanScalarFirst(Workspace& ws) { return AllocateArray(ws, 1, 0, etype::kBoolean); }

void IntegerScalarResult(Workspace& ws, int32_t v) { ws.setI32(IntegerScalarFirst(ws), v); }

void SetBooleanScalar(Workspace& ws, uint32_t at, bool v) {
  ws.setU32(at, v ? 0x80000000u : 0);
}

// The argument the call was given on the left, where it lies now.
uint32_t LeftNow(const Workspace& ws) { return DescribedObject(ws, hdr::kLeftDescriptor); }

// An empty boolean vector that is not displayed.
void ShyEmptyResult(Workspace& ws) {
  ws.setU32(AllocateArray(ws, 0, 4, etype::kBoolean), 0);
  ws.setU8(ws.u32(hdr::kStackPointer) + entry::kAux, kShyResult);
}

void WordsResult(Workspace& ws, const uint32_t* words, uint32_t count) {
  NumbersResult(ws, std::vector<int64_t>(words, words + count), {count});
}

// The access matrix a left argument gives: not characters, a vector of 2 or
// a matrix of 2 columns, as an integer matrix object of its rows.
std::vector<uint32_t> AccessMatrixOf(Workspace& ws, uint32_t left) {
  if (ws.u8(left + obj::kType) == etype::kCharacter) RaiseDomainError(ws);
  const uint32_t rank = ArrayRank(ws, left);
  const uint64_t n = ElementCount(ws, left);
  if (!(rank == 1 && n == 2) && !(rank == 2 && ws.u32(left + obj::kShape + 4) == 2))
    RaiseDomainError(ws);
  const uint64_t rows = n / 2;
  if (rows > kBlockBytes) RaiseDomainError(ws);  // no block holds it
  std::vector<uint32_t> matrix(5 + 2 * rows);
  matrix[amat::kLength] = uint32_t(4 * matrix.size());
  matrix[amat::kTypeWord] = amat::kIntegerMatrixType;
  matrix[amat::kRows] = uint32_t(rows);
  matrix[amat::kColumns] = 2;
  for (uint64_t i = 0; i < 2 * rows; ++i)
    matrix[amat::kFirstRow + i] = uint32_t(FileIntegerItem(ws, left, i));
  return matrix;
}

// The 3 hold words of a file (query 6) or a component (query 7).
void HoldState(Workspace& ws, const ContainerCall& call, int32_t component, uint32_t out[3]) {
  TaskComponentFiles& files = ComponentFilesOf(ws);
  if (component == 0) {
    uint32_t w[16];
    Check(ws, ContainerFileQuery(files.engine(), call, query::kHoldBits, false, w));
    std::copy_n(w + 9, 3, out);
  } else {
    uint32_t w[64];
    Check(ws, ContainerComponentQuery(files.engine(), call, component, query::kHoldBits, false, w));
    std::copy_n(w + 6, 3, out);
  }
}

void AnswerQuery(Workspace& ws, int32_t library, int32_t k, const FileNumbers& n) {
  TaskComponentFiles& files = ComponentFilesOf(ws);
  FileEngine& engine = files.engine();
  const bool takesFile = k != query::kFileList && !(k == query::kFileInformation && n[0] == 0);
  switch (k) {
    case query::kComponentCount: case query::kFileInformation: case query::kComponentInformation:
    case query::kFileList: case query::kFileHolds: case query::kComponentHolds:
      break;
    default:
      RaiseNonceError(ws);
  }
  if (takesFile && n[0] == 0) RaiseDomainError(ws);
  const ContainerCall call = CallOn(ws, library, n[0], n[2], n[3]);
  uint32_t w[64] = {};
  switch (k) {
    case query::kComponentCount:
      Check(ws, ContainerFileQuery(engine, call, query::kCountBits, true, w));
      IntegerScalarResult(ws, int32_t(w[3]));
      return;
    case query::kFileInformation:
      if (n[0] == 0) {
        Check(ws, ContainerUserInformation(engine, call, w));
        WordsResult(ws, w, 8);
      } else {
        Check(ws, ContainerFileQuery(engine, call, query::kFileBits, true, w));
        WordsResult(ws, w, 9);
      }
      return;
    case query::kComponentInformation:
      Check(ws, ContainerComponentQuery(engine, call, n[1], query::kComponentBits, true, w));
      WordsResult(ws, w, 6);
      return;
    case query::kFileList: {
      const FreeSpace free = TakeFreeSpace(ws);
      uint32_t count = 0;
      Check(ws, ContainerListFiles(engine, call, ws.at(free.top, int64_t(free.room)), free.room,
                                   count));
      std::vector<int32_t> numbers(count);
      if (count != 0) std::memcpy(numbers.data(), ws.at(free.top, 4 * int64_t(count)), 4 * count);
      std::sort(numbers.begin(), numbers.end());
      NumbersResult(ws, std::vector<int64_t>(numbers.begin(), numbers.end()), {count});
      return;
    }
    default:
      HoldState(ws, call, k == query::kFileHolds ? 0 : n[1], w);
      WordsResult(ws, w, 3);
      return;
  }
}

void Renumber(Workspace& ws, int32_t library, const FileNumbers& left, const FileNumbers& n) {
  if (left.count != n.count) RaiseLengthError(ws);
  if (left[0] == 0 || n[1] != 0) RaiseDomainError(ws);
  if (left[1] != kRenumber && left[1] != kRenumberReplacing) RaiseDomainError(ws);
  if (n[0] == 0) RaiseDomainError(ws);
  const ContainerCall call = CallOn(ws, library, n[0], n[2], n[3]);
  // The left repeats whose file is renumbered.
  const uint32_t confirmed = left[2] == 0 ? call.taskUser : uint32_t(left[2]);
  if (confirmed != call.user) Fail(ws, code::kUnauthorized);
  const uint32_t result = BooleanScalarFirst(ws);
  int32_t answer = 0;
  Check(ws, ContainerRenumber(ComponentFilesOf(ws).engine(), call, uint32_t(left[0]), left[3],
                              left[1] == kRenumberReplacing, answer));
  SetBooleanScalar(ws, result, answer != 0);
}

}  // namespace

void FilePrimitiveRead(Workspace& ws, uint32_t, uint32_t right, uint32_t function,
                       uint32_t property) {
  const int32_t library = LibraryOf(ws, function, property);
  const FileNumbers n = RightNumbers(ws, right);
  if (library == kChannelLibrary) {
    HostChannelRead(ws, ChannelRequest(n));
    return;
  }
  if (n[0] == 0 || (n[0] < 0 && n[1] != 0)) RaiseDomainError(ws);
  TaskComponentFiles& files = ComponentFilesOf(ws);
  if (n[0] < 0) {
    const ContainerCall call = CallOn(ws, library, -n[0], n[2], n[3]);
    ArrayFromEngine(ws, [&](uint8_t* area, uint64_t room) {
      Check(ws, ContainerReadAccess(files.engine(), call, area, room));
      uint32_t length;
      std::memcpy(&length, area + obj::kSize, 4);
      return length;
    });
    return;
  }
  const ContainerCall call = CallOn(ws, library, n[0], n[2], n[3]);
  ArrayFromEngine(ws, [&](uint8_t* area, uint64_t room) {
    ComponentRead read;
    Check(ws, ContainerRead(files.engine(), call, n[1], area, room, read));
    return TakeComponentArray(ws, files, area, read);
  });
}

void FilePrimitiveWrite(Workspace& ws, uint32_t left, uint32_t right, uint32_t function,
                        uint32_t property) {
  const int32_t library = LibraryOf(ws, function, property);
  if (ws.u8(right + obj::kType) == etype::kCharacter) RaiseDomainError(ws);
  const FileNumbers n = RightNumbers(ws, right);
  if (library == kChannelLibrary) {
    ShyEmptyResult(ws);
    HostChannelWrite(ws, ChannelRequest(n), LeftNow(ws));
    return;
  }
  if (n[0] == 0) RaiseDomainError(ws);
  TaskComponentFiles& files = ComponentFilesOf(ws);
  if (n[0] < 0) {
    const std::vector<uint32_t> matrix = AccessMatrixOf(ws, left);
    const ContainerCall call = CallOn(ws, library, -n[0], n[2], n[3]);
    ShyEmptyResult(ws);
    Check(ws, ContainerStoreAccess(files.engine(), call,
                                   reinterpret_cast<const uint8_t*>(matrix.data()),
                                   uint32_t(4 * matrix.size())));
  } else {
    const ContainerCall call = CallOn(ws, library, n[0], n[2], n[3]);
    ShyEmptyResult(ws);
    const uint32_t value = LeftNow(ws);
    const uint32_t size = ws.u32(value + obj::kSize);
    Check(ws, ContainerWrite(files.engine(), call, n[1], ws.at(value, size), size));
  }
}

void FilePrimitiveDeleteComponent(Workspace& ws, uint32_t, uint32_t right, uint32_t function,
                                  uint32_t property) {
  const int32_t library = ContainerLibraryOf(ws, function, property);
  const FileNumbers n = RightNumbers(ws, right);
  if (n[0] <= 0) RaiseDomainError(ws);
  const ContainerCall call = CallOn(ws, library, n[0], n[2], n[3]);
  const uint32_t result = BooleanScalarFirst(ws);
  int32_t answer = 0;
  Check(ws, ContainerDeleteComponent(ComponentFilesOf(ws).engine(), call, n[1], answer));
  SetBooleanScalar(ws, result, answer != 0);
}

void FilePrimitiveEraseFile(Workspace& ws, uint32_t left, uint32_t right, uint32_t function,
                            uint32_t property) {
  const int32_t library = ContainerLibraryOf(ws, function, property);
  if (ArrayRank(ws, left) != 0) RaiseLengthError(ws);
  const FileNumbers n = RightNumbers(ws, right);
  if (n[0] <= 0 || n[1] != 0) RaiseDomainError(ws);
  // The left repeats the user whose file is erased, as a confirmation.
  const int32_t confirmed = FileIntegerItem(ws, left, 0);
  const uint32_t user = n[2] == 0 ? HostUserNumber(ws) : uint32_t(n[2]);
  if (uint32_t(confirmed) != user) RaiseDomainError(ws);
  const ContainerCall call = CallOn(ws, library, n[0], n[2], n[3]);
  const uint32_t result = BooleanScalarFirst(ws);
  int32_t answer = 0;
  Check(ws, ContainerEraseFile(ComponentFilesOf(ws).engine(), call, answer));
  SetBooleanScalar(ws, result, answer != 0);
}

void FilePrimitiveSetSizeLimit(Workspace& ws, uint32_t, uint32_t right, uint32_t function,
                               uint32_t property) {
  const int32_t library = ContainerLibraryOf(ws, function, property);
  const FileNumbers n = RightNumbers(ws, right);
  if (n[0] < 0 || n[1] < 0) RaiseDomainError(ws);
  const ContainerCall call = CallOn(ws, library, n[0], n[2], n[3]);
  const uint32_t result = IntegerScalarFirst(ws);
  int32_t answer = 0;
  Check(ws, ContainerSetSizeLimit(ComponentFilesOf(ws).engine(), call, uint32_t(n[1]), answer));
  ws.setI32(result, answer);
}

void FilePrimitiveHold(Workspace& ws, uint32_t left, uint32_t right, uint32_t function,
                       uint32_t property) {
  const int32_t library = ContainerLibraryOf(ws, function, property);
  const FileNumbers n = RightNumbers(ws, right);
  if (n[0] <= 0 || n[1] < 0) RaiseDomainError(ws);
  const bool reportBefore = ArrayRank(ws, left) != 0;
  const FileNumbers h = ReadFileNumbers(ws, left);
  if (h[0] < 0 || h[0] > kLastHoldType || (reportBefore && h[1] != 0)) RaiseDomainError(ws);
  const ContainerCall call = CallOn(ws, library, n[0], n[2], n[3]);
  // The state before the hold is known before it is changed: with it asked
  // for, the result is whole before the change.
  uint32_t result = 0;
  if (reportBefore) {
    uint32_t before[3] = {};
    HoldState(ws, call, n[1], before);
    WordsResult(ws, before, 3);
  } else {
    result = BooleanScalarFirst(ws);
  }
  FileEngine& engine = ComponentFilesOf(ws).engine();
  int32_t answer = 0;
  Check(ws, n[1] == 0 ? ContainerHoldFile(engine, call, uint32_t(h[0]), answer)
                      : ContainerHoldComponent(engine, call, n[1], uint32_t(h[0]), answer));
  if (!reportBefore) SetBooleanScalar(ws, result, answer != 0);
}

void FilePrimitiveQuery(Workspace& ws, uint32_t left, uint32_t right, uint32_t function,
                        uint32_t property) {
  const int32_t library = ContainerLibraryOf(ws, function, property);
  const FileNumbers n = RightNumbers(ws, right);
  const FileNumbers l = ReadFileNumbers(ws, left);
  if (n[0] < 0 || n[1] < 0 || l[0] < 0 || l[1] < 0) RaiseDomainError(ws);
  if (ArrayRank(ws, left) == 0) {
    AnswerQuery(ws, library, l[0], n);
  } else {
    Renumber(ws, library, l, n);
  }
}

}  // namespace zelk
