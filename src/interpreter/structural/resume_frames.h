// Resume frames and called operands: how an operator has its operand (a
// defined or derived function, a non-scalar primitive, or a scalar one on
// nested items) applied through the executor, once per item, without calling
// the executor itself.
//
// The operator pushes a resume frame (its state, resumeframe:: in header.h)
// above its own call, then for each call a resume link and the call's
// entries, and returns state 0 (dyadic) or 1 (monadic).  When the call
// completes, the executor finds the link beneath the result and runs the
// continuation the frame's resume code names.  The continuation moves the
// result onto the link's slot, so that after k calls the k item results lie
// above the frame, the first at F−6; it pushes the next call, or finishes:
// the operator's result goes to F+96, the stack top is set there and state 2
// completes the operator's own call as any other.
//
// Frames are stack entries and never move; the objects they name do, so
// every routine here finds an argument again through its owner slot.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The value word of the frame entry at F + `at` (resumeframe::).
uint32_t FrameValue(const Workspace& ws, uint32_t frame, uint32_t at);
void SetFrameValue(Workspace& ws, uint32_t frame, uint32_t at, uint32_t value);

// Pushes a frame with the resume code, the count, the initial value (twice)
// and the state of the left and right argument descriptors; returns F, the
// offset of its top entry.  WS FULL when the stack meets the heap.
uint32_t PushResumeFrame(Workspace& ws, uint8_t code, uint32_t count, uint32_t initial);

// Pushes a resume link to the frame at F.
void PushResumeLink(Workspace& ws, uint32_t frame);

// Pushes an entry through which the executor applies the operand of the
// function at F+108, and gives the offset of the pushed entry's auxiliary
// byte.  Returns 1 when the pushed entry carries the operator's own flags
// there, which the caller clears so that the call applies the operand alone
// (a primitive's own entry, a primitive operand, or a copy of a derived
// function that the operator only flagged: an inner product, a defined
// operator's function or one with an axis list), 0 when it is the operand's
// own (a copied defined or derived function).
int PushOperandForCall(Workspace& ws, uint32_t frame, uint32_t& auxByte);
// PushOperandForCall with the operator's own flags cleared.
void PushOperandAlone(Workspace& ws, uint32_t frame, uint8_t operatorFlags);

// Whether the derived object stands for a function of its own rather than
// an operator around its first operand: an inner product, the function of a
// defined operator, or a function given an axis list.
bool IsSelfStandingDerived(const Workspace& ws, uint32_t object);

// The calls an operator makes of its operand.  The dispatch of each call
// counts a token that is not in the line, so the operator adds one before
// the call (returning the state that makes it: dyadic or monadic) and takes
// it back when the call returns: an error inside the call then shows its
// caret at the operator.
int CallOperand(Workspace& ws, bool dyadic);
void ReturnedFromOperand(Workspace& ws);

// Push the next item of the right (left) argument as a new value owned by a
// new entry, and advance the cursor saved in the frame: a nested argument's
// item is copied, a simple argument's element becomes a scalar of its type.
// A single-element argument gives its element every time.
void PushNextRightItem(Workspace& ws, uint32_t frame);
void PushNextLeftItem(Workspace& ws, uint32_t frame);
// Pushes element n of the right argument the same way, by index.
void PushRightElementAt(Workspace& ws, uint32_t frame, uint64_t n);
// What a prototype holds for characters: blanks, or zeros (the structure an
// identity element is spread over, which + must be able to add to).
enum class PrototypeFill : uint8_t { kBlanks, kZeros };

// Push the prototype of the right (left) argument's items: for a nested
// argument the prototype of its first item (or of its stored prototype when
// empty), a blank for characters, else a boolean 0.
void PushRightPrototypeItem(Workspace& ws, uint32_t frame,
                            PrototypeFill fill = PrototypeFill::kBlanks);
void PushLeftPrototypeItem(Workspace& ws, uint32_t frame);

// The called function's result (top) moves onto the slot of the link
// beneath it; a result that names a value gets an object of its own first.
// Returns the frame the link names.
uint32_t PopCallResult(Workspace& ws);

// The element type of the result assembled from the item results above the
// frame: nested when an item has rank 1 or more, is nested, or characters
// and numbers mix; else the largest of boolean, integer and float, or
// character.  Returns 0 when an item result is the no-value result: then the
// item results are released and the no-value result put in place of the
// frame, ready for state 2.  `itemBytes` receives the items' total size.
uint8_t ItemResultType(Workspace& ws, uint32_t frame, uint64_t count, uint32_t& itemBytes);

// Moves the `count` item results above the frame into the result just
// allocated on top of the stack (nested items whole, simple ones converted
// to its element type), releases them, and puts the result in place of the
// frame (at F+96, the new stack top).
void AssembleItemResults(Workspace& ws, uint8_t type, uint32_t frame, uint64_t count);

// The item-result type, the allocation of a result of the given shape and
// AssembleItemResults: the end of every called operator.  Returns state 2.
int AssembleWithShape(Workspace& ws, uint32_t frame, uint64_t count, const uint32_t* shape,
                      uint32_t rank);

// The left argument's shape followed by the right one's, of the arguments
// whose owner slots the frame saved (the outer product's result shape);
// returns the rank.  `shape` holds twice the rank limit.
uint32_t FrameArgumentShapes(const Workspace& ws, uint32_t frame, uint32_t* shape);

// Finishes an operator whose `count` (F+6) item results all lie above the
// frame: the result has the shape of the argument whose owner slot F+90
// names.  Returns state 2.
int FinishItemResults(Workspace& ws, uint32_t frame);

// Turns the array at `array` (a heap or embedded object) into its own
// prototype in place: every simple value becomes 0 of its type, every
// character a blank (or, with kZeros, a boolean 0), through every level of
// nesting.  SYSTEM LIMIT past the nesting budget (the caller sets it).
void PrototypeInPlace(Workspace& ws, uint32_t array, PrototypeFill fill = PrototypeFill::kBlanks);

}  // namespace zelk
