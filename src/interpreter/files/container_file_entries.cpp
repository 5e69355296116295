// Entry points of the engine for container files.
#include "interpreter/files/container_file_entries.h"

#include <cstring>

namespace zelk {

using namespace compfile;

namespace {

EngineCall ContainerEngineCall(const ContainerCall& call, bool update, bool mayCreate) {
  EngineCall engineCall;
  engineCall.taskUser = call.taskUser;
  engineCall.mode = call.library;
  engineCall.path = call.path;
  engineCall.openForUpdate = update;
  engineCall.mayCreate = mayCreate;
  engineCall.fileNumber = call.file;
  engineCall.fileUser = call.user;
  engineCall.passnumber = call.passnumber;
  return engineCall;
}

// Finds the file (40 when it is not there), computes the caller's access and
// checks the passnumber.
void OpenContained(FileEngine& engine, bool withFreeQueue) {
  if (!engine.LocateFileEntry(withFreeQueue)) engine.Fail(code::kNotInSystem);
  engine.ComputeFileAccess();
  engine.CheckFilePassnumber();
}

// The same, entering the file in the task's own table when it is missing.
void OpenOrCreateContained(FileEngine& engine) {
  if (engine.LocateFileEntry(true)) {
    engine.ComputeFileAccess();
    engine.CheckFilePassnumber();
  } else {
    engine.CreateFileEntry(1);
  }
}

template <typename Body>
int Reading(FileEngine& engine, const ContainerCall& call, Body&& body) {
  return engine.Run(ContainerEngineCall(call, false, false), body);
}
template <typename Body>
int Updating(FileEngine& engine, const ContainerCall& call, bool mayCreate, Body&& body) {
  return engine.Run(ContainerEngineCall(call, true, mayCreate), body);
}

}  // namespace

int ContainerRead(FileEngine& engine, const ContainerCall& call, int32_t component, uint8_t* area,
                  uint64_t room, ComponentRead& read) {
  return Reading(engine, call, [&] {
    OpenContained(engine, false);
    read = engine.ReadComponent(engine.InternalComponentNumber(component), area, room);
  });
}

int ContainerWrite(FileEngine& engine, const ContainerCall& call, int32_t component,
                   const uint8_t* object, uint32_t length) {
  return Updating(engine, call, true, [&] {
    OpenOrCreateContained(engine);
    engine.WriteComponent(engine.InternalComponentNumber(component), object, length);
  });
}

int ContainerDeleteComponent(FileEngine& engine, const ContainerCall& call, int32_t component,
                             int32_t& answer) {
  return Updating(engine, call, false, [&] {
    OpenContained(engine, true);
    answer = engine.DeleteComponent(engine.InternalComponentNumber(component), false) ? 1 : 0;
  });
}

int ContainerEraseFile(FileEngine& engine, const ContainerCall& call, int32_t& answer) {
  return Updating(engine, call, false, [&] {
    OpenContained(engine, true);
    answer = engine.EraseContainedFile() ? 1 : 0;
  });
}

int ContainerSetSizeLimit(FileEngine& engine, const ContainerCall& call, uint32_t limit,
                          int32_t& answer) {
  return Updating(engine, call, true, [&] {
    if (call.file == 0) {
      engine.LocateUserFileTable(false);
      answer = int32_t(engine.SetNewFileLimit(limit));
      return;
    }
    OpenOrCreateContained(engine);
    if (!engine.Permits(perm::kComponentInfo)) engine.Fail(code::kUnauthorized);
    answer = int32_t(engine.SetFileSizeLimit(limit));
  });
}

int ContainerStoreAccess(FileEngine& engine, const ContainerCall& call, const uint8_t* matrix,
                         uint32_t available) {
  return Updating(engine, call, true, [&] {
    OpenOrCreateContained(engine);
    engine.StoreAccessMatrix(matrix, available);
  });
}

int ContainerReadAccess(FileEngine& engine, const ContainerCall& call, uint8_t* area,
                        uint64_t room) {
  return Reading(engine, call, [&] {
    OpenContained(engine, false);
    engine.ReadAccessMatrix(area, room);
  });
}

int ContainerFileQuery(FileEngine& engine, const ContainerCall& call, uint32_t requiredBits,
                       bool holdCheck, uint32_t words[16]) {
  return Reading(engine, call, [&] {
    OpenContained(engine, false);
    uint8_t area[512] = {};
    engine.ReadFileInformation(requiredBits, holdCheck, area, sizeof area);
    std::memcpy(words, area, 16 * 4);
  });
}

int ContainerComponentQuery(FileEngine& engine, const ContainerCall& call, int32_t component,
                            uint32_t requiredBits, bool holdCheck, uint32_t words[64]) {
  return Reading(engine, call, [&] {
    OpenContained(engine, false);
    uint8_t area[kBlockBytes] = {};
    engine.ReadComponentInformation(engine.InternalComponentNumber(component), requiredBits,
                                    holdCheck, area, sizeof area);
    std::memcpy(words, area, sizeof area);
  });
}

int ContainerHoldFile(FileEngine& engine, const ContainerCall& call, uint32_t holdType,
                      int32_t& answer) {
  return Updating(engine, call, false, [&] {
    OpenContained(engine, false);
    answer = engine.HoldFile(holdType) ? 1 : 0;
  });
}

int ContainerHoldComponent(FileEngine& engine, const ContainerCall& call, int32_t component,
                           uint32_t holdType, int32_t& answer) {
  return Updating(engine, call, false, [&] {
    OpenContained(engine, false);
    answer = engine.HoldComponent(engine.InternalComponentNumber(component), holdType) ? 1 : 0;
  });
}

int ContainerListFiles(FileEngine& engine, const ContainerCall& call, uint8_t* area,
                       uint64_t room, uint32_t& count) {
  return Reading(engine, call, [&] {
    engine.LocateUserFileTable(false);
    count = engine.ListFileNumbers(area, room);
  });
}

int ContainerUserInformation(FileEngine& engine, const ContainerCall& call, uint32_t words[8]) {
  return Reading(engine, call, [&] {
    engine.LocateUserFileTable(true);
    engine.ReadUserInformation(words);
  });
}

int ContainerRenumber(FileEngine& engine, const ContainerCall& call, uint32_t newNumber,
                      int32_t newPassnumber, bool replacing, int32_t& answer) {
  return Updating(engine, call, false, [&] {
    answer = 0;
    const bool sameNumber = newNumber == call.file;
    engine.LocateUserFileTable(true);
    // The file the new number names, if any.
    if (engine.FindFile(newNumber) && !sameNumber) {
      if (!replacing) engine.Fail(code::kFileInExistence);
      // The file replaced must be opened with its own passnumber.
      engine.SetCallPassnumber(newPassnumber);
      engine.ComputeFileAccess();
      engine.CheckFilePassnumber();
      if (!engine.EraseContainedFile()) return;
    }
    engine.SetCallPassnumber(call.passnumber);
    if (!engine.FindFile(call.file)) engine.Fail(code::kNotInSystem);
    engine.ComputeFileAccess();
    engine.CheckFilePassnumber();
    // Replacing keeps the file's passnumber; renumbering gives it the new one.
    answer = engine.RenumberFile(newNumber, replacing && !sameNumber ? call.passnumber
                                                                     : newPassnumber) ? 1 : 0;
  });
}

}  // namespace zelk
