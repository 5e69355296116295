// Small operations on array objects shared by the executor's own actions:
// reading and converting elements, nested items, building a nested vector
// item by item, and turning an index vector (type 19) into the integer
// vector it stands for before it leaves the code that made it.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The offset of item i of a nested array.
uint32_t NestedItem(const Workspace& ws, uint32_t nested, uint64_t i);

// Element i of a simple numeric array as an integer (booleans, integers,
// index vectors) or as a double (any numeric type).
int32_t IntegerElement(const Workspace& ws, uint32_t array, uint64_t i);
double FloatElement(const Workspace& ws, uint32_t array, uint64_t i);

// Bytes of element i of a simple array made a scalar item, by element type.
uint32_t ScalarItemBytes(uint8_t type);
// Bytes of a whole value stored as an item (an index vector as integers).
uint32_t ValueItemBytes(const Workspace& ws, uint32_t value);

// Writes n elements of `source` from element `from` into `target` (a simple
// array of the same or a wider type) from element `at`.
void CopyElementsAs(Workspace& ws, uint32_t source, uint64_t from, uint64_t n, uint32_t target,
                    uint64_t at);

// Writes a scalar array object (header, type, element i of `source`) at
// `destination`, which has ScalarItemBytes of room.  The object's tag is 0.
void WriteScalarObject(Workspace& ws, uint32_t source, uint64_t i, uint32_t destination);

// Bytes of a character vector of n characters stored as an item.
uint32_t CharacterVectorItemBytes(uint32_t n);

// Bytes of an integer scalar or vector of n integers stored as an item.
uint32_t IntegerItemBytes(uint32_t n, bool vector);

// Builds a nested vector of `count` items with `itemBytes` of room for them;
// its owning entry is pushed on the stack.  Append nothing that allocates.
class NestedBuilder {
 public:
  NestedBuilder(Workspace& ws, uint64_t count, uint32_t itemBytes);
  // A whole value as the next item (an index vector as integers).
  void AppendValue(uint32_t value);
  // An existing item (a complete object) copied as the next item.
  void AppendCopy(uint32_t item);
  // Element i of a simple array as a scalar item.
  void AppendScalar(uint32_t source, uint64_t i);
  // A character vector of the given internal characters as the next item
  // (CharacterVectorItemBytes of room).
  void AppendCharacters(const uint8_t* text, uint32_t length);
  // Integers as the next item: a scalar (count 1, not `vector`) or a vector
  // (IntegerItemBytes of room).
  void AppendIntegers(const int32_t* values, uint32_t count, bool vector);
  void Finish();
  uint32_t object() const { return object_; }

 private:
  uint32_t NextItemPlace(uint32_t bytes);
  Workspace& ws_;
  uint32_t object_;
  uint64_t count_;
  uint64_t index_ = 0;
  uint32_t dataAt_;  // relative offset of the next item
  uint32_t end_;
};

// When the entry at `slot` owns an index vector, replaces it by the integer
// vector it stands for.
void MaterializeIndexVector(Workspace& ws, uint32_t slot);

}  // namespace zelk
