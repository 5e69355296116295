// The engine's entry points for tied files: one engine call each, for the ⎕F
// functions.  Each fills in the call, locates the tied file (user 1000's file
// 1), computes the caller's access, tests its own permission bit and then
// grants every bit to the operation it runs.  Each answers 0, or the APL error
// code the call failed with; the file's update lock (a shared tie) is taken
// for the length of the call and given back on every path.
//
// Component numbers are those the program sees; the entry applies the file's
// component-number base.  Result areas are the caller's, with their room in
// bytes.
#pragma once

#include <cstdint>

#include "interpreter/files/file_engine.h"

namespace zelk {

// Who calls, on which tie, with which passnumber.
struct TiedCall {
  uint32_t user = 0;  // the task's user number
  int32_t tie = 0;
  int32_t passnumber = 0;
};

// Creates the file (which must not exist), ties it exclusively and lays out
// a new component file with its file 1.  A failure unties and deletes the
// file it made.
int FileEngineCreate(FileEngine& engine, uint32_t user, const uint8_t* name, uint32_t length,
                     int32_t tie);
// Ties a component file exclusively or shared and checks that the caller may
// use it (any permission for a shared tie, bit 0x2 for an exclusive one).  A
// failure after the tie is made unties it again.
int FileEngineTie(FileEngine& engine, uint32_t user, const uint8_t* name, uint32_t length,
                  int32_t tie, bool shared, int32_t passnumber);

// The longest name a duplicate may take (its temporary name is one longer).
constexpr uint32_t kLongestDuplicateName = 510;
// Copies a tied file into a new file of that name, which must not exist;
// the source needs permission 0x4000.  A failure leaves neither the copy nor
// a tie of it.  `buffer` carries blocks across (at least 256 bytes).
int FileEngineDuplicate(FileEngine& engine, const TiedCall& call, const uint8_t* name,
                        uint32_t length, uint8_t* buffer, uint64_t bufferBytes);

// Appends (component 0), replaces (a number up to one past the last, which
// appends) or inserts (-j: before j).  For an append `lastVisible` receives
// the number of the last component before it; the new one is one more.
int FileEngineWriteTied(FileEngine& engine, const TiedCall& call, int32_t component,
                        const uint8_t* object, uint32_t length, int32_t& lastVisible);
// Copies component's data blocks (0: the last) into the area.
int FileEngineReadTied(FileEngine& engine, const TiedCall& call, int32_t component, uint8_t* area,
                       uint64_t room, ComponentRead& read);
// Drops the first `count` components (count > 0) or the last -count; all or
// none when the file has fewer.
int FileEngineDrop(FileEngine& engine, const TiedCall& call, int32_t count);
// Deletes one component; the later ones move down one number.
int FileEngineDelete(FileEngine& engine, const TiedCall& call, int32_t component);
// Sets the file's size limit in bytes.
int FileEngineResize(FileEngine& engine, const TiedCall& call, uint32_t limit);
// Stores an access matrix object (see FileEngine::StoreAccessMatrix).
int FileEngineStoreAccess(FileEngine& engine, const TiedCall& call, const uint8_t* matrix,
                          uint32_t available);
// Writes the access matrix in object form into the area (0 x 3 when none is
// stored).
int FileEngineReadAccess(FileEngine& engine, const TiedCall& call, uint8_t* area, uint64_t room);
// Sixteen words of file information; no permission bit is asked.
int FileEngineFileInfo(FileEngine& engine, const TiedCall& call, uint32_t requiredBits,
                       uint8_t* area, uint64_t room);
// {length word, data bytes} of a component.
int FileEngineComponentSize(FileEngine& engine, const TiedCall& call, int32_t component,
                            uint8_t* area, uint64_t room);
// Nine header words of a component.
int FileEngineComponentInfo(FileEngine& engine, const TiedCall& call, int32_t component,
                            uint32_t requiredBits, uint8_t* area, uint64_t room);

}  // namespace zelk
