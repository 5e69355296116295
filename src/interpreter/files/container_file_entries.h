// The engine's entry points for container files: the one component file of
// a library folder that holds numbered files for any number of users, which
// the file-access primitives reach by library number.  Each call opens the
// container by path for its length and closes it at its end, finds the file
// in the given user's file table and checks the file's passnumber itself.
// Only the entries that write may create the container (a task of user
// 1000) or a missing file (in the task's own table).  Each answers 0 or the
// APL error code the call failed with; answers (1 done, 0 held and the
// like) come back in `answer`.
#pragma once

#include <cstdint>
#include <string>

#include "interpreter/files/file_engine.h"

namespace zelk {

// Who calls, on which file of which container.
struct ContainerCall {
  uint32_t taskUser = 0;
  int32_t library = 0;
  std::string path;     // the container's host path
  uint32_t file = 0;    // the file's number, positive
  uint32_t user = 0;    // whose file table
  int32_t passnumber = 0;
};

// Component `component` (0: the last) into the area.
int ContainerRead(FileEngine& engine, const ContainerCall& call, int32_t component, uint8_t* area,
                  uint64_t room, ComponentRead& read);
// Writes the object as component `component` (0 appends, a number replaces,
// -k inserts before k), creating the file when missing.
int ContainerWrite(FileEngine& engine, const ContainerCall& call, int32_t component,
                   const uint8_t* object, uint32_t length);
// Deletes a component (0: the last): answer 1, or 0 when held.
int ContainerDeleteComponent(FileEngine& engine, const ContainerCall& call, int32_t component,
                             int32_t& answer);
// Erases the file: answer 1, or 0 when held.
int ContainerEraseFile(FileEngine& engine, const ContainerCall& call, int32_t& answer);
// Sets the file's size limit (creating the file), or for file 0 the limit
// of the user's new files; answer the previous limit.
int ContainerSetSizeLimit(FileEngine& engine, const ContainerCall& call, uint32_t limit,
                          int32_t& answer);
// Stores an access matrix object (see FileEngine::StoreAccessMatrix),
// creating the file when missing.
int ContainerStoreAccess(FileEngine& engine, const ContainerCall& call, const uint8_t* matrix,
                         uint32_t available);
// The access matrix in object form into the area.
int ContainerReadAccess(FileEngine& engine, const ContainerCall& call, uint8_t* area,
                        uint64_t room);
// Twelve words of file information, or nine of a component's; a full hold
// by another user fails them when `holdCheck`.
int ContainerFileQuery(FileEngine& engine, const ContainerCall& call, uint32_t requiredBits,
                       bool holdCheck, uint32_t words[16]);
int ContainerComponentQuery(FileEngine& engine, const ContainerCall& call, int32_t component,
                            uint32_t requiredBits, bool holdCheck, uint32_t words[64]);
// Holds the file (hold type 0 releases): answer 1, or 0 when another holds
// it or it has held components.
int ContainerHoldFile(FileEngine& engine, const ContainerCall& call, uint32_t holdType,
                      int32_t& answer);
int ContainerHoldComponent(FileEngine& engine, const ContainerCall& call, int32_t component,
                           uint32_t holdType, int32_t& answer);
// The user's file numbers in table order.
int ContainerListFiles(FileEngine& engine, const ContainerCall& call, uint8_t* area,
                       uint64_t room, uint32_t& count);
// Eight words of the user's information.
int ContainerUserInformation(FileEngine& engine, const ContainerCall& call, uint32_t words[8]);
// Renumbers the file to `newNumber` with the passnumber `newPassnumber`;
// when `replacing`, a file already numbered so is erased first (opened with
// `newPassnumber`) and the file keeps its passnumber.  Answer 1, or 0 when
// a file is held.
int ContainerRenumber(FileEngine& engine, const ContainerCall& call, uint32_t newNumber,
                      int32_t newPassnumber, bool replacing, int32_t& answer);

}  // namespace zelk
