// The shared names of processor 800: one list for all the interpreter tasks
// of a process, through which they share variables by name.  A name lives
// while some task has offered it and not yet retracted it; its value is a
// copy of the exchange array last assigned to it, by any of them.  The
// tasks are threads, so the list is guarded by a lock of its own.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

class SharedNameList {
 public:
  struct Node;
  using Handle = Node*;

  // The node of a name (internal characters, compared exactly), made when
  // no task has it yet; one more user either way.  Null when memory runs
  // out.
  Handle Register(std::string_view name);
  // One user less; the node and its value go with the last.  A null handle
  // does nothing.
  void Release(Handle node);
  // Keeps a copy of the exchange array at `array` (its length word gives its
  // size, which must lie within `available`): 0, or 68 when there is no
  // node, the array is not whole or memory runs out.
  int SetValue(Handle node, const uint8_t* array, uint64_t available);
  // Writes the value at `destination`: 0, 68 without a node, 28 (VALUE
  // ERROR) before any assignment, 4 (WS FULL) when the room is not greater
  // than its length.
  int Reference(Handle node, uint8_t* destination, int64_t room);

  // The names held, newest first, and a name's users (0 when none holds it).
  std::vector<std::string> Names();
  uint32_t Users(std::string_view name);

 private:
  std::mutex mutex_;
  std::list<Node> nodes_;  // newest first; a node never moves
};

struct SharedNameList::Node {
  std::string name;
  uint32_t users = 0;
  bool hasValue = false;
  std::vector<uint8_t> value;
};

}  // namespace zelk
