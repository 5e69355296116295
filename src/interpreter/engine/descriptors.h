// Argument and result descriptors: the cursors through which primitives and
// scalar functions walk their arguments and fill their result, with scalar
// extension built in (a single element has stride 0 and is seen again at
// every step); the loading and storing of single elements through the
// descriptors' value slots; the choice of a scalar function's result type and
// shape; and the conversion of single values to integers.
//
// The left, right and result descriptors sit in the header (512, 556, 600;
// layout in header.h `desc::`).  A descriptor never keeps an object's offset:
// it keeps the offset of the word that holds it (a stack entry's value word, a
// symbol's value word, or one of the holder words 464, 468 and 616) and
// re-reads it at every access, so compaction may move the object in between.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The object a descriptor covers, read afresh through its holder word:
// compaction may have moved it since the descriptor was set up.
uint32_t DescribedObject(const Workspace& ws, int64_t descriptor);

// Type masks for SetUpArgumentDescriptor: a character array is refused with
// DOMAIN ERROR when the mask shares a bit with the low half of the property
// word (0x100 the right argument must be numeric, 0x200 the left).
namespace argmask {
constexpr uint16_t kNone = 0;
constexpr uint16_t kRight = 0x100;
constexpr uint16_t kLeft = 0x300;
}  // namespace argmask

// Answers of StoreResultElement.
namespace store {
constexpr int kMore = 0;      // elements remain
constexpr int kLast = 4;      // the last element was stored
constexpr int kOverflow = 8;  // an integer result cannot hold the value; nothing stored
}  // namespace store

// Sets up `descriptor` over the array whose offset the word at `holder` holds.
// DOMAIN ERROR for a nonempty character array refused by `typeMask`.
void SetUpArgumentDescriptor(Workspace& ws, uint16_t typeMask, int64_t descriptor,
                             uint32_t holder);
// For a nested argument, sets the descriptor up over the item at its cursor:
// the item's offset goes into the word at `holder` (464 or 468 as a rule),
// which becomes the descriptor's holder, and is returned.  A simple argument
// serves as its own item (stride 0, flags 0x84) and `passThrough` is returned.
uint32_t SetUpItemDescriptor(Workspace& ws, uint16_t typeMask, int64_t descriptor,
                             uint32_t holder, uint32_t passThrough);

// Steps past the current element without loading it.
void AdvanceArgumentCursor(Workspace& ws, int64_t descriptor);
// Clears the result value slot, then loads the next element into the
// descriptor's value slot (as an ExtendedValue; a character as its code in the
// slot's first byte; a nested item as its offset within the nested array in
// the slot's first four bytes) and steps.
void NextElementAsExtended(Workspace& ws, int64_t descriptor);
// Loads element `index` (from 0) the same way without moving the cursor.
void ElementAtIndex(Workspace& ws, uint32_t index, int64_t descriptor);
// Readies element `index` for the next single load.
void PositionCursor(Workspace& ws, uint32_t index, int64_t descriptor);
// The next element as an integer: integers as they are, booleans as 0 or 1,
// doubles when integral within the fixed tolerance; DOMAIN ERROR otherwise.
int32_t NextElementAsInteger(Workspace& ws, int64_t descriptor);

// Stores the result value slot as the next element of the result (converted
// to the result's type) and counts it off: store::kMore, kLast, or kOverflow
// when an integer result cannot hold the value.
int StoreResultElement(Workspace& ws);
// StoreResultElement; on overflow it also marks the property word float
// (0x10), releases and pops the partial result owned by the top stack entry
// and rewinds both argument descriptors, so that the caller can compute the
// whole result again with a double result.  The property word after the call
// goes to *propertyWord.
int StoreResultOrRetry(Workspace& ws, uint32_t* propertyWord);

// Makes each element of a simple argument a scalar item of the nested result
// being built through the result descriptor.
void StoreElementsAsItems(Workspace& ws, int64_t descriptor);
// Copies every item of the nested array at `source` whole to `destination`,
// writing each copy's offset from `base` into successive words from `table`.
// Returns the offset just past the copies.
uint32_t CopyNestedItems(Workspace& ws, uint32_t table, uint32_t destination, uint32_t source,
                         uint32_t base);

// The element type of a scalar function's result from the property byte and
// the left and right descriptors' types.  *extra receives (left type OR right
// type) - 7 when the types decide.
uint8_t ScalarResultType(Workspace& ws, int* extra, uint8_t propertyByte);

struct ScalarResult {
  uint8_t type;
  int extra;
  uint32_t object;  // offset of the new array
  uint32_t data;    // offset of its first element
};
// Allocates the result of a scalar function shaped like the argument of
// `descriptor` (a scalar for one that serves as its own item), owned by a new
// top stack entry, and copies the argument's shape into it.
ScalarResult AllocateScalarResult(Workspace& ws, uint8_t propertyByte, int64_t descriptor);

struct ConformedShapes {
  int64_t descriptor;   // the descriptor whose shape the result takes
  uint32_t leftShape;   // offsets of the two arguments' shape words
  uint32_t rightShape;
};
// Chooses the shape source of a dyadic scalar function; RANK ERROR and LENGTH
// ERROR when neither argument is a single element and the shapes differ.
ConformedShapes ConformShapes(Workspace& ws);

// ⎕CT as a double.
double GetComparisonTolerance(Workspace& ws);
// The integer a double equals within the fixed integral tolerance; DOMAIN
// ERROR when it is not integral or does not fit in 32 bits.
int32_t FloatToInteger(Workspace& ws, double value);
// The integer an element at `first` of the given type stands for: integers,
// booleans (the first bit), index vectors (their first element) and doubles
// as FloatToInteger takes them; DOMAIN ERROR for any other type.
int32_t ValueToInteger(Workspace& ws, uint8_t type, int64_t first);
// The integer of a single value (a scalar or an array whose shape words are
// all 1): LENGTH ERROR for any other shape, then as ValueToInteger.
int32_t SingleValueToInteger(Workspace& ws, uint32_t object);
// A single value as a flag: returns 1 for 0 and 0 for a positive value, which
// goes to *value; DOMAIN ERROR for a negative value.
int BooleanArgument(Workspace& ws, int32_t* value, uint32_t holder);
// The right descriptor's argument as two integers: RANK ERROR unless it is a
// vector, LENGTH ERROR unless it has two elements.  Returns the first, the
// second goes to *second and the argument's offset to *rightObject.
int32_t TwoElementArgument(Workspace& ws, int32_t* second, uint32_t* rightObject);

}  // namespace zelk
