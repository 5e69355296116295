// What the component-file functions and the file-access primitives share:
// the reading of their file numbers, the free space an engine result is
// written into, and the making of numeric and engine-written results.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/engine/stack.h"

namespace zelk {

class TaskComponentFiles;
class Workspace;
struct ComponentRead;

// Element i of an argument as a 32-bit integer: DOMAIN ERROR for anything
// but a whole number in range (within the fixed integral tolerance).
int32_t FileIntegerItem(Workspace& ws, uint32_t array, uint64_t i);

// A component number that may be a fraction: a whole number as it is,
// anything between two whole numbers an insertion before the higher one,
// coded as its one's complement (3.5 inserts before 4: -4).  Negative
// numbers and numbers past the integers are DOMAIN ERRORs.
int32_t ComponentOrInsertion(Workspace& ws, uint32_t array, uint64_t i);

// Up to four numbers given to a file function; missing ones are 0.
struct FileNumbers {
  int32_t item[4] = {};
  uint64_t count = 0;
  int32_t operator[](int i) const { return item[i]; }
};

// The common reading of file numbers: characters are a DOMAIN ERROR; more
// than `refusedAbove` elements (when given) a LENGTH ERROR; then a nested
// argument a DOMAIN ERROR, one that is no scalar must be a vector (RANK
// ERROR) of 1 to 4 elements (LENGTH ERROR), each a whole number (DOMAIN
// ERROR; the second read by `second`).
FileNumbers ReadFileNumbers(Workspace& ws, uint32_t array, uint64_t refusedAbove = 0,
                            int32_t (*second)(Workspace&, uint32_t, uint64_t) = FileIntegerItem);

// Numbers of a shape as integers, or as floats when one lies beyond them.
void NumbersResult(Workspace& ws, const std::vector<int64_t>& values,
                   const std::vector<uint32_t>& shape);

// The free space above the heap top (compacted first), less the margin the
// stack keeps, for the engine to write a result or carry blocks in; WS FULL
// when there is none.
struct FreeSpace {
  uint32_t top;
  uint64_t room;
};
FreeSpace TakeFreeSpace(Workspace& ws);

// Makes the array object the engine wrote at the heap top (tag word first,
// `size` bytes) the value of the stack entry at `slot`.
void AdoptArrayAtHeapTop(Workspace& ws, uint32_t slot, uint32_t size);

// A component the engine read into the area, made an array this workspace
// can hold (converted from the other byte order when stored so): DATA
// DAMAGED for one no array can be.  Answers the array's size.
uint32_t TakeComponentArray(Workspace& ws, TaskComponentFiles& files, uint8_t* area,
                            const ComponentRead& read);

// An engine call that writes an array at the heap top, made that array's
// entry on the stack top.  The entry is pushed first: pushing may compact,
// which must not happen under a result not yet owned.  `call` is given the
// area and its room and answers the array's size.
template <typename Call>
void ArrayFromEngine(Workspace& ws, Call&& call) {
  const uint32_t slot = PushEmptyEntry(ws);
  const FreeSpace free = TakeFreeSpace(ws);
  uint8_t* area = ws.at(free.top, int64_t(free.room));
  const uint32_t size = call(area, free.room);
  AdoptArrayAtHeapTop(ws, slot, size);
}

}  // namespace zelk
