// Entry points of the engine for tied files.
#include "interpreter/files/tied_file_entries.h"

#include <cstring>
#include <vector>

#include "base/charset.h"

namespace zelk {

using namespace compfile;

namespace {

EngineCall TiedEngineCall(uint32_t user, int32_t tie, int32_t passnumber) {
  EngineCall call;
  call.taskUser = user;
  call.mode = kTiedMode;
  call.tie = tie;
  call.fileNumber = kTiedFileNumber;
  call.fileUser = kTiedFileUser;
  call.passnumber = passnumber;
  return call;
}

// Whether the caller owns the file whose directory was read.
bool CallerOwnsFile(const FileEngine& engine, uint32_t user) {
  return engine.DirectoryWord(rdir::kOwner) == user;
}

// Locates file 1, computes the caller's access and tests one bit; then every
// bit is granted to the operation.
void OpenTied(FileEngine& engine, bool withFreeQueue, uint32_t bit, bool grant = true) {
  if (!engine.LocateFileEntry(withFreeQueue)) engine.Fail(code::kNotInSystem);
  engine.ComputeFileAccess();
  if (!engine.Permits(bit)) engine.Fail(code::kUnauthorized);
  if (grant) engine.GrantEveryBit();
}

// The same for reading or storing the access matrix, which the owner may
// always do whatever the matrix gives him: a matrix that leaves the owner
// nothing (an empty one, as a file without a stored matrix reads) would
// otherwise lock him out of his file for good, with no way to give himself
// his rights back.
void OpenTiedForAccessMatrix(FileEngine& engine, uint32_t user, bool withFreeQueue, uint32_t bit) {
  if (!engine.LocateFileEntry(withFreeQueue)) engine.Fail(code::kNotInSystem);
  engine.ComputeFileAccess();
  if (!CallerOwnsFile(engine, user) && !engine.Permits(bit)) engine.Fail(code::kUnauthorized);
  engine.GrantEveryBit();
}

void StoreWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

}  // namespace

int FileEngineCreate(FileEngine& engine, uint32_t user, const uint8_t* name, uint32_t length,
                     int32_t tie) {
  ComponentTieTable& ties = engine.ties();
  return engine.Run(TiedEngineCall(user, tie, 0), [&] {
    if (ties.CreateTieComponentFile(name, length, tie) != 0) engine.Fail(code::kIoError);
    try {
      engine.WriteNewFileBlocks();
      engine.LocateFileEntry(true);  // loads the new file's buffers; file 1 is not there yet
      engine.CreateFileEntry(1);
    } catch (const FileEngineFailure&) {
      // A half-made file is neither left tied nor left on disk.
      ComponentTieTable::LastFailure failure = ties.SaveLastFailure();
      ties.EraseComponentFile(name, length, tie);
      ties.RestoreLastFailure(std::move(failure));
      throw;
    }
  });
}

int FileEngineTie(FileEngine& engine, uint32_t user, const uint8_t* name, uint32_t length,
                  int32_t tie, bool shared, int32_t passnumber) {
  ComponentTieTable& ties = engine.ties();
  return engine.Run(TiedEngineCall(user, tie, passnumber), [&] {
    const int tied = ties.TieComponentFile(name, length, tie, shared, passnumber);
    if (tied != 0) engine.Fail(tied);
    try {
      // A component file always holds file 1.
      if (!engine.LocateFileEntry(false)) engine.Fail(code::kDataDamaged);
      engine.ComputeFileAccess();
      // The owner may always tie his file shared, to store an access matrix
      // that gives him his rights back.
      const bool ownerSharing = shared && CallerOwnsFile(engine, user);
      if ((engine.permission() == 0 && !ownerSharing) ||
          (!shared && !engine.Permits(perm::kTieExclusive)))
        engine.Fail(code::kUnauthorized);
    } catch (const FileEngineFailure&) {
      ComponentTieTable::LastFailure failure = ties.SaveLastFailure();
      ties.UntieComponentFile(tie);
      ties.RestoreLastFailure(std::move(failure));
      throw;
    }
  });
}

int FileEngineDuplicate(FileEngine& engine, const TiedCall& call, const uint8_t* name,
                        uint32_t length, uint8_t* buffer, uint64_t bufferBytes) {
  if (length == 0 || length > kLongestDuplicateName) return code::kDomain;
  // The copy is made under the name followed by "T".
  std::vector<uint8_t> temporary(name, name + length);
  temporary.push_back(uint8_t(ch::kCapitalA + ('T' - 'A')));
  return engine.Run(TiedEngineCall(call.user, call.tie, call.passnumber), [&] {
    OpenTied(engine, false, perm::kDuplicate);
    engine.DuplicateFile(temporary.data(), uint32_t(temporary.size()), name, length, buffer,
                         bufferBytes);
  });
}

int FileEngineWriteTied(FileEngine& engine, const TiedCall& call, int32_t component,
                        const uint8_t* object, uint32_t length, int32_t& lastVisible) {
  EngineCall engineCall = TiedEngineCall(call.user, call.tie, call.passnumber);
  engineCall.openForUpdate = true;
  return engine.Run(engineCall, [&] {
    OpenTied(engine, true, component == 0 ? perm::kAppend : perm::kReplace);
    if (component == 0)
      lastVisible = int32_t(engine.ComponentCount() + engine.DirectoryWord(rdir::kBase));
    engine.WriteComponent(engine.InternalComponentNumber(component), object, length);
  });
}

int FileEngineReadTied(FileEngine& engine, const TiedCall& call, int32_t component, uint8_t* area,
                       uint64_t room, ComponentRead& read) {
  return engine.Run(TiedEngineCall(call.user, call.tie, call.passnumber), [&] {
    OpenTied(engine, false, perm::kRead);
    read = engine.ReadComponent(engine.InternalComponentNumber(component), area, room);
  });
}

int FileEngineDrop(FileEngine& engine, const TiedCall& call, int32_t count) {
  EngineCall engineCall = TiedEngineCall(call.user, call.tie, call.passnumber);
  engineCall.openForUpdate = true;
  return engine.Run(engineCall, [&] {
    if (count == 0) return;
    if (!engine.LocateFileEntry(true)) engine.Fail(code::kNotInSystem);
    const int64_t n = count > 0 ? int64_t(count) : -int64_t(count);
    for (int64_t i = 1; i <= n; ++i) {
      engine.ComputeFileAccess();
      if (!engine.Permits(perm::kDropDelete)) engine.Fail(code::kUnauthorized);
      engine.GrantEveryBit();
      const uint32_t holder = engine.DirectoryWord(rdir::kHolder);
      if ((holder != 0 && holder != call.user) || engine.DirectoryWord(rdir::kHeldCount) != 0)
        engine.Fail(code::kHeld);
      // Only the first step can find too few: nothing is dropped then.
      if (int64_t(engine.ComponentCount()) < n - i + 1) engine.Fail(code::kComponentNotInFile);
      if (!engine.DeleteComponent(count > 0 ? 1 : 0, count > 0)) engine.Fail(code::kHeld);
    }
  });
}

int FileEngineDelete(FileEngine& engine, const TiedCall& call, int32_t component) {
  EngineCall engineCall = TiedEngineCall(call.user, call.tie, call.passnumber);
  engineCall.openForUpdate = true;
  return engine.Run(engineCall, [&] {
    OpenTied(engine, true, perm::kDropDelete);
    if (!engine.DeleteComponent(engine.InternalComponentNumber(component), false))
      engine.Fail(code::kHeld);
  });
}

int FileEngineResize(FileEngine& engine, const TiedCall& call, uint32_t limit) {
  EngineCall engineCall = TiedEngineCall(call.user, call.tie, call.passnumber);
  engineCall.openForUpdate = true;
  return engine.Run(engineCall, [&] {
    OpenTied(engine, true, perm::kResize);
    engine.SetFileSizeLimit(limit);
  });
}

int FileEngineStoreAccess(FileEngine& engine, const TiedCall& call, const uint8_t* matrix,
                          uint32_t available) {
  EngineCall engineCall = TiedEngineCall(call.user, call.tie, call.passnumber);
  engineCall.openForUpdate = true;
  return engine.Run(engineCall, [&] {
    OpenTiedForAccessMatrix(engine, call.user, true, perm::kStoreAccess);
    engine.StoreAccessMatrix(matrix, available);
  });
}

int FileEngineReadAccess(FileEngine& engine, const TiedCall& call, uint8_t* area, uint64_t room) {
  return engine.Run(TiedEngineCall(call.user, call.tie, call.passnumber), [&] {
    OpenTiedForAccessMatrix(engine, call.user, false, perm::kReadAccess);
    if (engine.DirectoryWord(rdir::kAccessMatrix) != 0) {
      engine.ReadAccessMatrix(area, room);
      return;
    }
    // No matrix stored: an empty integer matrix of three columns.
    if (room < 20) engine.Fail(code::kWsFull);
    StoreWord(area, 0);
    StoreWord(area + 4, 20);
    StoreWord(area + 8, amat::kIntegerMatrixType);
    StoreWord(area + 12, 0);
    StoreWord(area + 16, 3);
  });
}

int FileEngineFileInfo(FileEngine& engine, const TiedCall& call, uint32_t requiredBits,
                       uint8_t* area, uint64_t room) {
  return engine.Run(TiedEngineCall(call.user, call.tie, call.passnumber), [&] {
    OpenTied(engine, false, 0);
    engine.ReadFileInformation(requiredBits, false, area, room);
  });
}

int FileEngineComponentSize(FileEngine& engine, const TiedCall& call, int32_t component,
                            uint8_t* area, uint64_t room) {
  return engine.Run(TiedEngineCall(call.user, call.tie, call.passnumber), [&] {
    OpenTied(engine, false, perm::kComponentInfo, false);
    engine.ReadComponentSize(engine.InternalComponentNumber(component), area, room);
  });
}

int FileEngineComponentInfo(FileEngine& engine, const TiedCall& call, int32_t component,
                            uint32_t requiredBits, uint8_t* area, uint64_t room) {
  return engine.Run(TiedEngineCall(call.user, call.tie, call.passnumber), [&] {
    OpenTied(engine, false, perm::kComponentInfo);
    engine.ReadComponentInformation(engine.InternalComponentNumber(component), requiredBits, false,
                                    area, room);
  });
}

}  // namespace zelk
