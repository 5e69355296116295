// The workspace integrity check: whether a workspace image is sound enough
// to adopt.  It judges a saved image (the bytes from the base up to the heap
// top, then the APL stack) or a task's live workspace by the same tests, and
// reads only: every offset it follows is checked against the image before it
// is read, nested items are walked without recursion, and the work is linear
// in the image's size.
//
// The heap verifier of heap-checking mode (VerifyHeap, heap.h) is its heap
// stage on the live workspace.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace zelk {

class Workspace;
struct Vocabulary;

// The tests, by the number the check answers for the first one that fails.
enum class IntegrityTest : uint8_t {
  kPassed = 0,
  kNameTooLong = 1,        // a name longer than 30 characters
  kShortNameLength = 2,    // an inline name's length differs from its record's
  kNameObjectSize = 3,     // a name object whose size does not fit its name
  kShortNameTail = 4,      // an inline name with a character after its last
  kNameStart = 5,          // a first character that is neither a letter nor ⎕
  kNameCharacter = 6,      // a later character not a letter, digit, _ or ¯
  kKind = 7,               // a kind byte above 15, or a fixed system variable's
  kValueOwnerKind = 8,     // a value that is no object owned as a symbol's value
  kValueBackPointer = 9,   // a value object owned by another record
  kHeapChain = 10,         // the object chain does not run exactly to the heap top
  kOwnerKind = 11,         // an owner kind other than 0, 2, 4 and 8
  kOwnerSlot = 12,         // an owner slot that does not hold its object, or lies
                           // where no owner of its kind can be
  kHoles = 14,             // the free objects disagree with the hole registers
  kExtent = 15,            // the image's length, heap top, stack pointer,
                           // stack-area end or symbol-table size
  kStateIndicator = 16,    // the chain of state-indicator frames or a frame's words
  kStackEntry = 17,        // a stack entry or the result register
  kSystemVariable = 18,    // a fixed system-variable record or value
  kSystemName = 19,        // a ⎕ name's record that names no system name of ours
  kArrayHeader = 20,       // an array's type, rank or size against its shape and type
  kArrayItems = 21,        // a nested array's item words or embedded items
  kArrayValue = 22,        // a floating-point element that is infinite or NaN
  kNotAnObject = 23,       // a register or word that should name a live object does not
  kReferences = 24,        // a record counting fewer references than the image holds
  kHeaderState = 25,       // a register naming no symbol, or (in a saved image) a
                           // statement, definition, execute or capture in progress
  kValueSort = 26,         // an object not of the sort its owner holds: an array
                           // for a variable or value entry, a function's lines for
                           // a function or operator, a derived function's object
  kLine = 27,              // a tokenized line's records, constants or name tokens
  kStopped = 28,           // not a fault: the caller's stop ended the check first
};

struct IntegrityCheck {
  IntegrityTest test = IntegrityTest::kPassed;
  int64_t at = 0;  // workspace offset of the field or object found wanting
  bool passed() const { return test == IntegrityTest::kPassed; }
};

// A saved image as a workspace file holds it: the workspace from its base up
// to the heap top, followed by the stack (its bytes from the stack pointer up
// to the stack-area end).  `vocabulary` is the loading task's: the codes of ⎕
// names are places in its table.  A workspace is saved between lines, so the
// image must also be at rest: no statement running, no function being
// defined, no execute waiting, no output being captured, no result being
// built in the scratch area.
// `stop`, when given, is asked now and then as the check works through a
// large image (every few million elements and objects): true ends it with
// kStopped (a load the session's ending stops).
IntegrityCheck CheckWorkspaceImage(std::span<const uint8_t> image, const Vocabulary& vocabulary,
                                   const std::function<bool()>& stop = {});

// The same tests on a task's workspace in place, which may be in the middle
// of a line (heap-checking mode runs it after every statement): the at-rest
// tests are left out.
IntegrityCheck CheckWorkspaceIntegrity(const Workspace& ws, const std::function<bool()>& stop = {});

// The tests of a saved image, at-rest tests included, on a task's workspace
// in place: whether a save of it now would load.
IntegrityCheck CheckWorkspaceToSave(const Workspace& ws);

// A short description of a test, for reports and failed tests.
std::string_view IntegrityTestText(IntegrityTest test);
// "text at offset".
std::string DescribeIntegrityCheck(const IntegrityCheck& check);

}  // namespace zelk
