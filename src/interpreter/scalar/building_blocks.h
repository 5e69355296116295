// Building blocks of the mixed functions that the other primitives, the scalar
// functions, indexing and the system functions share (the next element as an
// integer is NextElementAsInteger of the descriptors): value-slot moves, the axis of a call, results shaped from the shape
// buffer, prototypes, and the finishing of nested results, including turning
// a nested array of simple scalars into a simple array.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The nesting budget (header 284) a primitive that walks items starts from.
constexpr int16_t kFreshNestingBudget = 100;
// Spends one unit of the nesting budget on entering an item, SYSTEM LIMIT
// when none is left; gives it back when the item is done.
void TakeBudgetUnit(Workspace& ws);
void GiveBudgetUnit(Workspace& ws);

// The rank of what a descriptor stands for: a simple argument used as its
// own item is a scalar.
uint32_t DescribedRank(const Workspace& ws, int64_t descriptor);
// Allocates the result, of `type`, with the count and shape of what the
// descriptor covers and copies the shape.  Returns the result object.
uint32_t AllocateShapedLike(Workspace& ws, int64_t descriptor, uint8_t type);

// The right value slot copied to the result value slot (the identity kernel).
void CopyRightValueToResult(Workspace& ws);

// Scans the left argument: the sum of the magnitudes of its elements (in 64
// bits, which never overflow), the number of positive elements and of zeros.
// DOMAIN ERROR for an element that is no integer.  Rewinds the left
// descriptor.
uint64_t SumLeftMagnitudes(Workspace& ws, uint32_t& positives, uint32_t& zeros);

// The 0-based axis of a primitive call over the right argument, and that
// axis's length.  The axis comes from the function's stack entry (axis and
// fraction bytes) or, with property bit 0x40000, from the axis list of the
// derived function it names; without one the first axis when the property
// word has 0x8000, else the last.  A scalar right argument gives axis 0 with
// length 1.  AXIS ERROR for a fractional axis, a list of more than one, or an
// axis at or beyond the rank.
uint32_t CallAxisAndLength(Workspace& ws, uint32_t& length, uint32_t propertyWord,
                           uint32_t functionEntry);
// The same for an axis given as a number, 1-based, 0 for the default.
uint32_t AxisAndLength(Workspace& ws, uint32_t axis, uint32_t& length);

// Allocates a result of the given type whose shape is in the shape buffer
// (its first word the shape length in bytes, then the shape words); a nested
// result goes into nested-build mode.  Returns the shape length in bytes.
uint32_t AllocateFromShapeBuffer(Workspace& ws, uint8_t type);

// The element type of a simple array able to hold all the items named by
// `count` item words at `itemWords` (each masked to 31 bits, relative to the
// object at `base`): the largest numeric type, or character when all are
// characters; 15 when an item is not a simple scalar or characters mix with
// numbers; 0 for no items.
uint8_t CommonScalarItemType(Workspace& ws, uint32_t count, int64_t itemWords, uint32_t base);

// Replaces the nested array `nested`, whose items are all simple scalars, by a
// simple array of `type` with the same shape.  Item words are relative to the
// object that `baseHolder` holds (0: the nested array itself); a word with the
// top bit set gives a fill element.  Outside nested-build mode the nested
// array is owned by the stack top entry, which then owns the new array; in
// nested-build mode the nested array must be the last object built and the new
// array takes its place.  Returns the new array's offset.
uint32_t BuildSimpleFromScalarItems(Workspace& ws, uint8_t type, uint32_t nested,
                                    int64_t baseHolder);

// The prototype an empty nested array stores at the start of its item area:
// its offset, or 0 when fewer bytes than the smallest array image (12) follow
// the item table.  An empty nested array that stores none has the default
// prototype, the empty integer vector: every routine that needs the
// prototype of such an array takes that one.
uint32_t StoredPrototype(const Workspace& ws, uint32_t emptyNested);
// Bytes of the default prototype's image.
constexpr uint32_t kDefaultPrototypeBytes = 16;

// Writes a 16-byte untagged array image at `destination`: its type, and one
// word after the header, the only shape word of an empty vector (rankBytes
// 4) or the data of a scalar (rankBytes 0).  Returns the offset after it.
constexpr uint32_t kOneWordImageBytes = 16;
int64_t WriteOneWordImage(Workspace& ws, int64_t destination, uint8_t type, uint16_t rankBytes,
                          uint32_t word);
// Writes the default prototype's image (untagged, as an item) at
// `destination`; returns the offset just after it.
int64_t WriteDefaultPrototype(Workspace& ws, int64_t destination);

// Writes the prototype of the array at `source` at `destination`, within
// `room` bytes; returns the offset just after it.  WS FULL when it does not
// fit; SYSTEM LIMIT when the nesting budget runs out.
int64_t WritePrototype(Workspace& ws, int64_t destination, uint32_t source, int64_t room);

// The free bytes FinishNestedResult keeps beyond the items it copies.
constexpr uint64_t kFinishNestedSlack = 1000;

// Copies into the result under construction the items (or prototypes) its
// item words name in the source, or turns it into a simple array when all
// those are simple scalars; fixes its size and the heap or scratch top.
void FinishNestedResult(Workspace& ws, int64_t sourceHolder);
void FinishNestedFromRight(Workspace& ws);
void FinishNestedFromLeft(Workspace& ws);

}  // namespace zelk
