// The integrity check's stages over a view of the image: its extent, the
// heap chain, the symbol records, every object's owner (and the arrays among
// the objects), the holes, the fixed system variables, the header's
// registers, the state indicator and the stack.  The first test that fails
// ends the check.
#include "interpreter/engine/workspace_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/line_markers.h"
#include "interpreter/engine/quad_input.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace {

using T = IntegrityTest;

// Thrown at the first failed test and turned into the answer at the top.
struct Refusal {
  IntegrityCheck check;
};

[[noreturn]] void Refuse(T test, int64_t at) { throw Refusal{{test, at}}; }

void Require(bool condition, T test, int64_t at) {
  if (!condition) Refuse(test, at);
}

constexpr uint32_t kMaxRank = 63;
constexpr uint64_t kLargestCount = 0xFFFFFFFF;   // element counts are 32-bit
constexpr uint8_t kNameCharacterMask = 0x7F;     // judged without the underscore bit
constexpr int32_t kDamagedLine = -1;             // the line number of a damaged level

// The readable parts of an image, by workspace offset: the bytes from the
// base up to the heap top, and the stack from the stack pointer up to the
// stack-area end, each wherever its bytes lie.  Nothing else can be read.
class ImageView {
 public:
  ImageView(const uint8_t* low, uint64_t heapTop, const uint8_t* stack, uint64_t stackPointer,
            uint64_t stackEnd)
      : low_(low), heapTop_(heapTop), stack_(stack), stackPointer_(stackPointer),
        stackEnd_(stackEnd) {}

  // The bytes at [offset, offset + length), or null when the image has no
  // such range.
  const uint8_t* Bytes(int64_t offset, uint64_t length) const {
    if (offset < 0) return nullptr;
    const uint64_t from = uint64_t(offset);
    if (from + length <= heapTop_) return low_ + from;
    if (from >= stackPointer_ && from + length <= stackEnd_) return stack_ + (from - stackPointer_);
    return nullptr;
  }
  bool Holds(int64_t offset, uint64_t length) const { return Bytes(offset, length) != nullptr; }

  uint64_t heapTop() const { return heapTop_; }
  uint64_t stackPointer() const { return stackPointer_; }
  uint64_t stackEnd() const { return stackEnd_; }

 private:
  const uint8_t* low_;
  uint64_t heapTop_;
  const uint8_t* stack_;
  uint64_t stackPointer_;
  uint64_t stackEnd_;
};

uint16_t LoadHalf(const uint8_t* p) {
  uint16_t h;
  std::memcpy(&h, p, 2);
  return h;
}

bool IsNameStart(uint8_t code) {
  const uint8_t c = code & kNameCharacterMask;
  return (c >= ch::kCapitalA && c <= ch::kDelta) || c == ch::kQuad;
}

bool IsNameCharacter(uint8_t code) {
  const uint8_t c = code & kNameCharacterMask;
  return (c >= ch::kCapitalA && c <= ch::kDelta) || (c >= ch::kDigitZero && c <= ch::kDigitNine) ||
         c == ch::kUnderscore || c == ch::kHighMinus;
}

constexpr uint16_t kNoSymbol = 0xFFFF;  // header 332 when no function runs

// Execution flags of work that never outlasts its statement.
constexpr uint16_t kCapturingOrFixing =
    exec::kFormattingCapture | exec::kCaptureOverflow | tokflag::kFixingText;

// Symbol kinds whose value word is no object's offset.
bool KindHoldsNoObject(uint8_t kind) {
  return kind == symkind::kUndefined || kind == symkind::kSystemFunction ||
         kind == symkind::kSystemNiladic;
}

// The sorts of object an owner can hold, as far as the check tells them
// apart.  A lazy index vector is an array that only the :For loop reads, from
// the stack: no name or item ever holds one.
enum class Sort { kUnknown, kArray, kStackArray, kFunction, kDerived };

// By a symbol's kind: variables, labels, and ⎕LX and ⎕FC among the fixed
// system variables hold arrays; defined functions and operators the object
// of their lines, which holds name references; a derived function assigned
// to a name its derived-function object.
Sort SortOfKind(uint8_t kind) {
  switch (kind) {
    case symkind::kVariable:
    case symkind::kLabel:
    case symkind::kFixedSystemVariable:
      return Sort::kArray;
    case symkind::kNiladicFunction:
    case symkind::kMonadicFunction:
    case symkind::kDyadicFunction:
    case symkind::kMonadicOperatorMonadic:
    case symkind::kMonadicOperatorDyadic:
    case symkind::kDyadicOperatorMonadic:
    case symkind::kDyadicOperatorDyadic:
      return Sort::kFunction;
    case symkind::kClass21Function:
      return Sort::kDerived;
    default:
      return Sort::kUnknown;
  }
}

class IntegrityChecker {
 public:
  IntegrityChecker(const ImageView& image, const Vocabulary* vocabulary, const std::function<bool()>* stop)
      : image_(image), vocabulary_(vocabulary), stop_(stop) {}

  // The heap alone: its extent, the chain, every object's owner, the holes.
  void CheckHeap() {
    CheckExtent();
    WalkHeap();
    CheckOwners(false);
    CheckHoles();
  }

  void CheckAll(bool atRest) {
    CheckExtent();
    WalkHeap();
    CheckRecords();
    CheckOwners(true);
    CheckHoles();
    CheckFixedRecords();
    CheckRegisters();
    CheckStateIndicator();
    CheckReferences();
    if (atRest) CheckAtRest();
  }

 private:
  // --- the caller's stop ---------------------------------------------------

  // Counts work done (elements, objects) and asks the stop once in every
  // kWorkPerStopLook of it.
  void Worked(uint64_t units) {
    if (stop_ == nullptr || !*stop_) return;
    work_ += units;
    if (work_ < kWorkPerStopLook) return;
    work_ = 0;
    if ((*stop_)()) Refuse(T::kStopped, 0);
  }
  static constexpr uint64_t kWorkPerStopLook = uint64_t(1) << 22;

  // --- reading -------------------------------------------------------------

  template <typename V>
  V Read(int64_t offset, T blame) const {
    const uint8_t* p = image_.Bytes(offset, sizeof(V));
    if (p == nullptr) Refuse(blame, offset);
    V value;
    std::memcpy(&value, p, sizeof value);
    return value;
  }
  uint8_t U8(int64_t offset, T blame) const { return Read<uint8_t>(offset, blame); }
  uint16_t U16(int64_t offset, T blame) const { return Read<uint16_t>(offset, blame); }
  uint32_t U32(int64_t offset, T blame) const { return Read<uint32_t>(offset, blame); }
  const uint8_t* BytesAt(int64_t offset, uint64_t length, T blame) const {
    const uint8_t* p = image_.Bytes(offset, length);
    if (p == nullptr) Refuse(blame, offset);
    return p;
  }

  // --- objects -------------------------------------------------------------

  // Whether an offset is the start of an object of the chain, and of a live one.
  bool IsObjectStart(int64_t offset) const {
    return offset >= 0 && std::binary_search(objects_.begin(), objects_.end(), uint64_t(offset));
  }
  bool IsLiveObject(int64_t offset) const {
    return IsObjectStart(offset) && !(U8(offset + obj::kTag, T::kHeapChain) & obj::kFree);
  }
  uint32_t SizeOf(int64_t object) const { return U32(object + obj::kSize, T::kHeapChain); }
  uint8_t OwnerKindOf(int64_t object) const {
    return U8(object + obj::kTag, T::kHeapChain) & obj::kOwnerKindMask;
  }
  uint32_t BackPointerOf(int64_t object) const {
    return U32(object + obj::kBackPointer, T::kHeapChain);
  }
  // The object whose bytes (its back-pointer word included) hold `offset`,
  // or -1 when none does.
  int64_t ObjectHolding(int64_t offset) const {
    auto after = std::upper_bound(objects_.begin(), objects_.end(), uint64_t(offset) + 4);
    if (after == objects_.begin()) return -1;
    const uint64_t object = *(after - 1);
    return uint64_t(offset) < object + SizeOf(int64_t(object)) ? int64_t(object) : -1;
  }

  // The word at `slot` names a live object whose owner is that word, through
  // an owner of the given kind whose back pointer is `back`.
  void RequireOwnedBy(int64_t slot, uint8_t kind, int64_t back, T notAnObject) const {
    const uint32_t object = U32(slot, notAnObject);
    Require(IsLiveObject(object), notAnObject, slot);
    Require(OwnerKindOf(object) == kind && BackPointerOf(object) == back, T::kOwnerSlot, object);
  }

  bool IsSymbolRecord(int64_t offset) const {
    return offset >= hdr::kFixedRecords && offset < recordsEnd_ &&
           (offset - hdr::kFixedRecords) % symrec::kRecordBytes == 0;
  }
  bool InStack(int64_t offset, uint64_t length) const {
    return offset >= int64_t(stackPointer_) && uint64_t(offset) + length <= stackEnd_;
  }

  // --- the stages ----------------------------------------------------------

  // The registers that divide the image: the symbol table's size, the heap
  // top, the stack pointer and the stack-area end.
  void CheckExtent() {
    const uint32_t records = U16(hdr::kUserRecordCount, T::kExtent);
    recordsEnd_ = hdr::kUserRecords + symrec::kRecordBytes * int64_t(records);
    firstObject_ = recordsEnd_ + 4;
    heapTop_ = U32(hdr::kHeapTop, T::kExtent);
    Require(heapTop_ == image_.heapTop() && uint64_t(firstObject_) <= heapTop_ && heapTop_ % 4 == 0,
            T::kExtent, hdr::kHeapTop);
    Require(U16(hdr::kRecordsPerBucket, T::kExtent) == records / symrec::kBucketCount, T::kExtent,
            hdr::kRecordsPerBucket);
    references_.assign(size_t(symrec::kFixedRecordCount) + records, 0);
    stackPointer_ = U32(hdr::kStackPointer, T::kExtent);
    stackEnd_ = U32(hdr::kWorkspaceSize, T::kExtent);
    Require(stackPointer_ == image_.stackPointer() && stackEnd_ == image_.stackEnd() &&
                heapTop_ <= stackPointer_ && stackPointer_ + 4 <= stackEnd_ && stackEnd_ % 4 == 0,
            T::kExtent, hdr::kStackPointer);
  }

  // Objects from the end of the symbol records, each followed by the next
  // one's back-pointer word, exactly up to the heap top.
  void WalkHeap() {
    objects_.clear();
    freeBytes_ = 0;
    firstFree_ = 0;
    uint64_t at = firstObject_;
    while (at != heapTop_) {
      Require(at + obj::kHeaderBytes <= heapTop_, T::kHeapChain, int64_t(at));
      const uint32_t size = SizeOf(int64_t(at));
      Require(size >= obj::kHeaderBytes && size % 4 == 0 && at + size + 4 <= heapTop_, T::kHeapChain,
              int64_t(at));
      objects_.push_back(at);
      Worked(64);
      const uint8_t tag = U8(int64_t(at) + obj::kTag, T::kHeapChain);
      if (tag & obj::kFree) {
        freeBytes_ += int64_t(size) + 4;
        if (firstFree_ == 0) firstFree_ = at;
      } else {
        const uint8_t kind = tag & obj::kOwnerKindMask;
        Require(kind == obj::kOwnerHeader || kind == obj::kOwnerStack ||
                    kind == obj::kOwnerSymbol || kind == obj::kOwnerObject,
                T::kOwnerKind, int64_t(at));
      }
      at += uint64_t(size) + 4;
    }
  }

  // Names, kinds and values of the user symbol records.
  void CheckRecords() {
    std::array<uint8_t, symrec::kMaxNameLength> name{};
    for (int64_t record = hdr::kUserRecords; record < recordsEnd_; record += symrec::kRecordBytes) {
      const uint8_t length = U8(record + symrec::kNameLength, T::kExtent);
      if (length == 0) continue;
      Require(length <= symrec::kMaxNameLength, T::kNameTooLong, record);
      ReadName(record, length, name.data());
      Require(IsNameStart(name[0]), T::kNameStart, record);
      for (int k = 1; k < length; ++k) Require(IsNameCharacter(name[k]), T::kNameCharacter, record);
      const uint8_t kind = U8(record + symrec::kKind, T::kExtent) & symrec::kKindMask;
      // Only the sixteen fixed records are fixed system variables: the
      // executor reads any name of that kind as one of them.
      Require(kind < symkind::kCount && kind != symkind::kFixedSystemVariable, T::kKind, record);
      if (!KindHoldsNoObject(kind)) {
        const uint32_t value = U32(record + symrec::kValue, T::kExtent);
        Require(IsLiveObject(value) && OwnerKindOf(value) == obj::kOwnerSymbol, T::kValueOwnerKind,
                record);
        Require(BackPointerOf(value) == record, T::kValueBackPointer, record);
      }
      if (kind == symkind::kSystemFunction || kind == symkind::kSystemNiladic)
        CheckSystemName(record, kind, U32(record + symrec::kValue, T::kExtent), name.data(),
                        length);
    }
  }

  // A record's name characters: inline in the name word, or in the name
  // object it names.
  void ReadName(int64_t record, uint8_t length, uint8_t* name) const {
    const uint32_t word = U32(record + symrec::kNameWord, T::kExtent);
    if (length <= symrec::kShortNameLength) {
      Require(word >> 24 == length, T::kShortNameLength, record);
      const uint8_t inline_[3] = {uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
      for (int k = length; k < symrec::kShortNameLength; ++k)
        Require(inline_[k] == 0, T::kShortNameTail, record);
      std::memcpy(name, inline_, length);
      return;
    }
    RequireOwnedBy(record + symrec::kNameWord, obj::kOwnerHeader, record, T::kNotAnObject);
    Require(SizeOf(word) == nameobj::SizeFor(length), T::kNameObjectSize, word);
    std::memcpy(name, BytesAt(int64_t(word) + nameobj::kCharacters, length, T::kNameObjectSize), length);
  }

  // A ⎕ name's value is 4 × its place in the system-name table, its kind
  // says whether it takes arguments, and it is spelt as that place's name.
  void CheckSystemName(int64_t record, uint8_t kind, uint32_t value, const uint8_t* name,
                       uint8_t length) const {
    const uint32_t place = value / 4;
    Require(vocabulary_ != nullptr && value % 4 == 0 &&
                place < uint32_t(vocabulary_->systemNameCount) && length <= kSystemNameBytes,
            T::kSystemName, record);
    const SystemNameRow& row = vocabulary_->systemNames[place];
    const bool takesArguments = (row.flags & quadflag::kFunction) != 0;
    Require(takesArguments == (kind == symkind::kSystemFunction), T::kSystemName, record);
    Require(std::memcmp(row.name.data(), name, length) == 0 &&
                (length == kSystemNameBytes || row.name[length] == 0),
            T::kSystemName, record);
  }

  // Every live object's owner slot lies where an owner of its kind can be and
  // holds the object; a function's dependent object is owned by it; and each
  // object is of the sort its owner holds, arrays (the values of variables
  // and stack entries, the error message) and derived functions sound.
  void CheckOwners(bool withSorts) {
    constantMarkers_.clear();
    for (const uint64_t at64 : objects_) {
      const int64_t at = int64_t(at64);
      const uint8_t tag = U8(at + obj::kTag, T::kHeapChain);
      if (tag & obj::kFree) continue;
      const uint8_t kind = tag & obj::kOwnerKindMask;
      const uint32_t back = BackPointerOf(at);
      const int64_t slot = OwnerSlot(at, kind, back);
      Require(U32(slot, T::kOwnerSlot) == uint32_t(at), T::kOwnerSlot, at);
      const bool holdsNames = U8(at + obj::kFlags, T::kHeapChain) & obj::kHoldsNames;
      if (holdsNames) CheckDependent(at);
      if (withSorts) {
        // A function's next line holds names as every line does: else its
        // tokens would go unchecked while the executor still runs them.
        Require(kind != obj::kOwnerObject || holdsNames, T::kOwnerSlot, at);
        const Sort sort = SortHeldBy(kind, back);
        CheckSort(at, sort);
        if (sort == Sort::kFunction) CheckFunctionHeader(at, back);
        if (holdsNames) CheckLine(at, SizeOf(at));
      }
    }
  }

  // The owner slot of the object at `at`, refused when it lies where no owner
  // of the object's kind can be.
  int64_t OwnerSlot(int64_t at, uint8_t kind, uint32_t back) const {
    switch (kind) {
      case obj::kOwnerStack:
        // A stack entry that owns its object, or the result register.
        Require(back == hdr::kResultRegister || InStack(back, entry::kBytes), T::kOwnerSlot, at);
        Require(U8(back + entry::kTag, T::kOwnerSlot) & entry::kOwns, T::kOwnerSlot, at);
        // Of a class whose entries own objects: a value (a left argument's
        // too), a defined or derived function, an operator bound to its
        // operand, an index list.
        if (back != hdr::kResultRegister) {
          const uint8_t ownerClass = U8(back + entry::kTag, T::kOwnerSlot) & entry::kClassMask;
          Require(ownerClass == syn::kValue || ownerClass == syn::kDefinedFunction ||
                      ownerClass == syn::kLeftArgument || ownerClass == syn::kMonadicOperator ||
                      ownerClass == syn::kBracketList,
                  T::kOwnerSlot, at);
        }
        return int64_t(back) + entry::kValue;
      case obj::kOwnerSymbol:
        // A symbol record in use whose kind holds an object, or a localised
        // name's entry on the stack (laid out as a record is).
        if (IsSymbolRecord(back)) {
          const uint8_t recordKind = U8(back + symrec::kKind, T::kOwnerSlot) & symrec::kKindMask;
          Require(U8(back + symrec::kNameLength, T::kOwnerSlot) != 0 && !KindHoldsNoObject(recordKind),
                  T::kOwnerSlot, at);
        } else {
          // A localised name's entry that keeps a binding (an empty one
          // gives nothing back) of a kind that holds an object: the binding
          // goes back to the record as it is.
          Require(InStack(back, symrec::kKind + 1), T::kOwnerSlot, at);
          const uint8_t entryKind = U8(back + localentry::kKind, T::kOwnerSlot);
          const uint8_t savedKind = U8(back + localentry::kSavedKind, T::kOwnerSlot) & symrec::kKindMask;
          Require((entryKind == localentry::kName0 || entryKind == localentry::kLabel) &&
                      !KindHoldsNoObject(savedKind),
                  T::kOwnerSlot, at);
        }
        return int64_t(back) + symrec::kValue;
      case obj::kOwnerObject:
        // The next line of a function, owned by the one before, which holds
        // name references: compaction re-aims only such an owner's object.
        Require(back != uint32_t(at) && IsLiveObject(back) && SizeOf(back) >= obj::kDependent + 4 &&
                    (U8(back + obj::kFlags, T::kOwnerSlot) & obj::kHoldsNames),
                T::kOwnerSlot, at);
        return int64_t(back) + obj::kDependent;
      default:
        RequireSoundWordOwner(at, back);
        return back;
    }
  }

  // A word that owns an object directly: a header word, the name word of a
  // record with a long name, a word on the stack, or a word inside another
  // live object.
  void RequireSoundWordOwner(int64_t at, int64_t slot) const {
    Require(image_.Holds(slot, 4), T::kOwnerSlot, at);
    if (slot < hdr::kFixedRecords || InStack(slot, 4)) return;
    if (slot < recordsEnd_) {
      Require(IsSymbolRecord(slot) &&
                  U8(slot + symrec::kNameLength, T::kOwnerSlot) > symrec::kShortNameLength,
              T::kOwnerSlot, at);
      return;
    }
    const int64_t holder = ObjectHolding(slot);
    Require(holder >= 0 && holder != at && !(U8(holder + obj::kTag, T::kOwnerSlot) & obj::kFree),
            T::kOwnerSlot, at);
  }

  // A function or line that holds name references names its dependent object,
  // which its own back pointer names in turn.
  void CheckDependent(int64_t at) const {
    Require(SizeOf(at) >= obj::kDependent + 4, T::kOwnerSlot, at);
    const uint32_t dependent = U32(at + obj::kDependent, T::kOwnerSlot);
    if (dependent == 0) return;
    Require(dependent != uint32_t(at) && IsLiveObject(dependent) &&
                BackPointerOf(dependent) == uint32_t(at),
            T::kOwnerSlot, at);
  }

  // The sort of object an owner of this kind holds: by the kind of a symbol
  // record or localised name's entry, by the class of a stack entry, and an
  // array for the error message's word.
  Sort SortHeldBy(uint8_t kind, uint32_t back) const {
    switch (kind) {
      case obj::kOwnerSymbol:
        return SortOfKind(U8(back + symrec::kKind, T::kOwnerSlot) & symrec::kKindMask);
      case obj::kOwnerStack: {
        const uint8_t syntacticClass = U8(back + entry::kTag, T::kOwnerSlot) & entry::kClassMask;
        if (syntacticClass == syn::kValue) return Sort::kStackArray;
        return syntacticClass == syn::kDefinedFunction ? Sort::kDerived : Sort::kUnknown;
      }
      case obj::kOwnerHeader:
        return back == hdr::kErrorMessage ? Sort::kArray : Sort::kUnknown;
      default:
        return Sort::kUnknown;
    }
  }

  void CheckSort(int64_t at, Sort sort) {
    if (sort == Sort::kUnknown) return;
    const bool holdsNames = U8(at + obj::kFlags, T::kHeapChain) & obj::kHoldsNames;
    Require(holdsNames == (sort == Sort::kFunction), T::kValueSort, at);
    if (sort == Sort::kArray || sort == Sort::kStackArray)
      CheckArray(at, SizeOf(at), sort == Sort::kStackArray);
    if (sort == Sort::kDerived) CheckDerivedFunction(at, SizeOf(at));
  }

  // A defined function or operator held by a record (or a localised name's
  // entry, `owner`): its header line reads as a header, which gives the
  // kind its name has (an external function's aside) and is that name's.
  void CheckFunctionHeader(int64_t at, uint32_t owner) const {
    const uint32_t size = SizeOf(at);
    FunctionHeader header;
    Require(ReadFunctionHeader(BytesAt(at, size, T::kValueSort), size, &header), T::kValueSort, at);
    const uint8_t kind = U8(owner + symrec::kKind, T::kValueSort) & symrec::kKindMask;
    const uint16_t name = IsSymbolRecord(owner) ? uint16_t(TokenOfRecord(owner))
                                                : U16(owner + localentry::kName, T::kValueSort);
    // A declared external function's header is its name alone; its kind
    // says whether its declaration takes an argument.
    const bool external = (U8(at + line::kFlagsByte, T::kValueSort) & fnobj::kExternal) != 0;
    const uint8_t headerKind = SymbolKindOfHeader(header);
    const bool kindMatches =
        kind == headerKind ||
        (external && headerKind == symkind::kNiladicFunction && kind == symkind::kMonadicFunction);
    Require(kindMatches && header.function == name, T::kValueSort, at);
    // The deepest control-structure nesting, which sizes the frame a call
    // pushes: never below 0.
    Require(int16_t(U16(at + line::kNestingLevel, T::kValueSort)) >= 0, T::kValueSort, at);
  }

  // A derived function's object: its fixed part, an axis list inside it, and
  // operands copied into it that lie inside it too.
  void CheckDerivedFunction(int64_t at, uint32_t size) const {
    Require(size >= derivedobj::kFixedBytes && U8(at + obj::kType, T::kValueSort) == 0,
            T::kValueSort, at);
    const uint32_t list = U32(at + derivedobj::kAxisList, T::kValueSort);
    if (list != 0) {
      Require(list >= derivedobj::kFixedBytes && uint64_t(list) + 4 <= size, T::kValueSort, at);
      const uint64_t count = U32(at + list, T::kValueSort);
      Require(uint64_t(list) + 4 + 4 * count <= size, T::kValueSort, at);
    }
    for (const int64_t field : {derivedobj::kFirstOperand, derivedobj::kSecondOperand}) {
      if (U8(at + field + entry::kTag, T::kValueSort) != derivedobj::kCopiedOperandTag) continue;
      const uint32_t copy = U32(at + field + entry::kValue, T::kValueSort);
      Require(copy >= derivedobj::kFixedBytes && uint64_t(copy) + obj::kShape <= size,
              T::kValueSort, at);
      const uint32_t copySize = U32(at + copy + obj::kSize, T::kValueSort);
      Require(copySize >= obj::kHeaderBytes && copySize <= size - copy, T::kValueSort, at);
    }
  }

  // The free objects add up to the hole total, and the lowest hole is the
  // first of them (or, with none, names no place inside an object).
  void CheckHoles() const {
    Require(int64_t(Read<int32_t>(hdr::kHoleBytes, T::kHoles)) == freeBytes_, T::kHoles,
            hdr::kHoleBytes);
    const uint32_t lowest = U32(hdr::kLowestHole, T::kHoles);
    if (freeBytes_ != 0)
      Require(lowest == firstFree_, T::kHoles, hdr::kLowestHole);
    else
      Require(lowest == 0 || lowest == heapTop_ || IsObjectStart(lowest), T::kHoles,
              hdr::kLowestHole);
  }

  // --- tokenized lines ---------------------------------------------------------

  // A name token: twice the index of a record in use (the fixed records
  // included).
  bool IsNameToken(uint16_t token) const {
    const int64_t record = RecordOfToken(token);
    return token % 2 == 0 && record + symrec::kRecordBytes <= recordsEnd_ &&
           U8(record + symrec::kNameLength, T::kLine) != 0;
  }

  // A line object (a line typed, a function's header or one of its lines):
  // one record or more from its first, each a length (all u16, or all 0xFFFF and a u32,
  // as the first), the statement's start marker and its tokens, up to the
  // two zero bytes that end them; and its label.  The executor steps over
  // the tokens from a record's end as checked here.
  void CheckLine(int64_t at, uint32_t size) {
    Require(size >= line::kFirstRecord + 2, T::kLine, at);
    const uint8_t* bytes = BytesAt(at, size, T::kLine);
    // A label is a name of the workspace's own, never a system variable's,
    // and holds a reference to it as the line's tokens do.
    const uint16_t label = LoadHalf(bytes + line::kLabel);
    if (label != 0) {
      Require(label >= token::kFirstUserName && IsNameToken(label), T::kLine, at);
      ++references_[label / 2];
    }
    const bool longForm = LoadHalf(bytes + line::kFirstRecord) == line::kLongRecord;
    const uint64_t headerBytes = longForm ? line::kLongFirstToken - 1 : line::kShortFirstToken - 1;
    uint64_t record = line::kFirstRecord;
    for (;;) {
      Require(record + 2 <= size, T::kLine, at);
      uint64_t length = LoadHalf(bytes + record);
      // The end of the records; every line has one at least, which the
      // executor starts reading at its end.
      if (length == 0) {
        Require(record > line::kFirstRecord, T::kLine, at);
        return;
      }
      if (longForm) {
        Require(length == line::kLongRecord && record + headerBytes <= size, T::kLine, at);
        length = LoadWord(bytes + record + 2);
      } else {
        Require(length != line::kLongRecord, T::kLine, at);
      }
      Require(length > headerBytes && record + length + 2 <= size &&
                  bytes[record + headerBytes] == token::kLineStart,
              T::kLine, at);
      CheckTokens(bytes, at, record + headerBytes + 1, record + length);
      record += length;
    }
  }

  // Steps over a statement's tokens from its end to its first: a symbol (an
  // odd byte other than the start marker), a name token (two bytes, the
  // second even), or a constant (its data, its count, then its marker);
  // numbers in constants are finite.
  void CheckTokens(const uint8_t* bytes, int64_t at, uint64_t first, uint64_t end) {
    uint64_t p = end;
    while (p > first) {
      const uint8_t last = bytes[p - 1];
      if (!(last & 1)) {
        const uint16_t token = uint16_t(bytes[p - 2] << 8 | last);
        Require(p >= first + 2 && IsNameToken(token), T::kLine, at);
        ++references_[token / 2];
        p -= 2;
        continue;
      }
      if (!marker::IsConstant(last)) {
        // A symbol; the start marker only ever opens the statement, where
        // the executor's reading of it stops.
        Require(last != token::kLineStart, T::kLine, at);
        --p;
        continue;
      }
      const uint64_t marker = p - 1;
      Require(marker >= first + 2, T::kLine, at);
      uint64_t countField = marker - 2;
      uint64_t count = LoadHalf(bytes + countField);
      if (count == marker::kLongCount) {
        Require(marker >= first + 6, T::kLine, at);
        countField = marker - 6;
        count = LoadWord(bytes + countField);
      }
      const bool numbers = last == marker::kBoolean || last == marker::kInteger ||
                           last == marker::kFloat;
      uint64_t dataBytes = count;
      if (last == marker::kBoolean) dataBytes = ElementDataBytes(etype::kBoolean, count);
      if (last == marker::kInteger) dataBytes = 4 * count;
      if (last == marker::kFloat) dataBytes = 8 * count;
      // A number constant has one element at least, but for ⍬: integers of
      // none.
      Require((!numbers || count != 0 || last == marker::kInteger) &&
                  dataBytes <= countField - first,
              T::kLine, at);
      constantMarkers_.push_back(uint64_t(at) + marker);
      p = countField - dataBytes;
      if (last == marker::kFloat) {
        // Stored most significant byte first.
        for (uint64_t i = 0; i < count; ++i) {
          uint64_t bits = 0;
          for (int b = 0; b < 8; ++b) bits = bits << 8 | bytes[p + 8 * i + b];
          double v;
          std::memcpy(&v, &bits, 8);
          Require(std::isfinite(v), T::kLine, at);
        }
      }
    }
  }

  // --- arrays ----------------------------------------------------------------

  struct PendingArray {
    const uint8_t* bytes;  // the array image, from its tag byte
    int64_t at;            // its workspace offset, for the report
    uint32_t size;         // the bytes it may occupy
    bool outermost;        // the value itself, not one of its items
  };

  // An array and every item embedded in it, without recursion and at any
  // depth (enclosing builds arrays as deep as the workspace holds, and what
  // a workspace holds can be saved and loaded again): each image's
  // type, rank and shape must fit its size; a nested array's item words name
  // items inside its item area that never overlap one another (two words may
  // name the same item), and an empty one may carry its prototype.  The
  // object lies in the image whole, so its bytes are read in place.
  void CheckArray(int64_t object, uint32_t size, bool mayBeIndexVector) {
    pending_.clear();
    pending_.push_back({BytesAt(object, size, T::kArrayHeader), object, size, true});
    while (!pending_.empty()) {
      const PendingArray next = pending_.back();
      pending_.pop_back();
      CheckArrayImage(next, mayBeIndexVector && next.outermost);
    }
  }

  void CheckArrayImage(const PendingArray& a, bool mayBeIndexVector) {
    Require(a.size >= obj::kShape, T::kArrayHeader, a.at);
    const uint8_t type = a.bytes[obj::kType];
    const uint32_t rankBytes = LoadHalf(a.bytes + obj::kRankBytes);
    Require((IsStoredElementType(type) || (mayBeIndexVector && type == etype::kIndexVector)) &&
                rankBytes % 4 == 0 && rankBytes / 4 <= kMaxRank && obj::kShape + rankBytes <= a.size,
            T::kArrayHeader, a.at);
    // Every extent is a nonnegative 32-bit integer; an extent of 0 anywhere
    // empties the array, however large the product of the extents before it
    // (30284 1560281256 0⍴0 is a sound empty array).
    bool empty = false;
    for (uint32_t word = obj::kShape; word < obj::kShape + rankBytes; word += 4) {
      const uint32_t extent = LoadWord(a.bytes + word);
      Require(extent <= obj::kLargestExtent, T::kArrayHeader, a.at);
      if (extent == 0) empty = true;
    }
    uint64_t count = empty ? 0 : 1;
    for (uint32_t word = obj::kShape; !empty && word < obj::kShape + rankBytes; word += 4) {
      count *= LoadWord(a.bytes + word);
      Require(count <= kLargestCount, T::kArrayHeader, a.at);
    }
    const uint32_t dataStart = uint32_t(obj::kShape) + rankBytes;
    uint64_t dataBytes = ElementDataBytes(type, count);
    if (type == etype::kIndexVector) {
      Require(rankBytes == 4, T::kArrayHeader, a.at);
      dataBytes = 4;
    }
    Require(dataStart + dataBytes <= a.size, T::kArrayHeader, a.at);
    Worked(count);
    if (type == etype::kFloat) CheckFloats(a, dataStart, count);
    if (type != etype::kNested) return;
    if (count == 0) {
      // The prototype, when the item area has room for one.
      if (a.size - dataStart >= obj::kShape) TakeItem(a, dataStart, dataStart);
      return;
    }
    const uint8_t* table = a.bytes + dataStart;
    uint64_t floor = dataStart + 4 * count;
    // Items lie in the order of their words as a rule: then one pass checks
    // them; otherwise they are checked in the order of their offsets.
    const size_t queuedBefore = pending_.size();
    uint32_t previous = 0;
    uint64_t k = 0;
    for (; k < count; ++k) {
      const uint32_t item = LoadWord(table + 4 * k);
      if (k > 0 && item == previous) continue;  // the same item again
      if (k > 0 && item < previous) break;
      floor = TakeItem(a, item, floor);
      previous = item;
    }
    if (k == count) return;
    words_.resize(count);
    std::memcpy(words_.data(), table, 4 * count);
    std::sort(words_.begin(), words_.end());
    words_.erase(std::unique(words_.begin(), words_.end()), words_.end());
    pending_.resize(queuedBefore);
    floor = dataStart + 4 * count;
    for (const uint32_t item : words_) floor = TakeItem(a, item, floor);
  }

  // The item `offset` bytes into the array image `a`, which must lie at or
  // after `floor` and inside the image: a simple one is checked at once, a
  // nested one queued.  Returns the offset after it.  Items keep the heap's
  // word alignment: copying one moves its size.
  uint64_t TakeItem(const PendingArray& a, uint64_t offset, uint64_t floor) {
    Require(offset >= floor && offset % 4 == 0 && offset + obj::kShape <= a.size, T::kArrayItems,
            a.at);
    const uint8_t* item = a.bytes + offset;
    const uint32_t itemSize = LoadWord(item + obj::kSize);
    Require(itemSize >= obj::kShape && itemSize % 4 == 0 && itemSize <= a.size - offset,
            T::kArrayItems, a.at);
    const PendingArray taken{item, a.at + int64_t(offset), itemSize, false};
    if (item[obj::kType] == etype::kNested)
      pending_.push_back(taken);
    else
      CheckArrayImage(taken, false);
    return offset + itemSize;
  }

  // No stored number is infinite or NaN: no primitive makes one.
  static void CheckFloats(const PendingArray& a, uint32_t dataStart, uint64_t count) {
    const uint8_t* data = a.bytes + dataStart;
    for (uint64_t i = 0; i < count; ++i) {
      double v;
      std::memcpy(&v, data + 8 * i, 8);
      Require(std::isfinite(v), T::kArrayValue, a.at + dataStart + int64_t(8 * i));
    }
  }

  // --- the header --------------------------------------------------------------

  // The fixed records hold the ten system variables by name, the six others
  // are free, and each value lies within what its assignment allows.
  void CheckFixedRecords() const {
    for (uint16_t i = 0; i < symrec::kFixedRecordCount; ++i) {
      const int64_t record = sysvar::RecordOffset(i);
      const uint8_t length = U8(record + symrec::kNameLength, T::kSystemVariable);
      if (i >= sysvar::kNamedCount) {
        Require(length == 0, T::kSystemVariable, record);
        continue;
      }
      // A fixed record keeps its kind while a function localises it (the
      // local entry saves its value): never marked localised, or the next
      // function to localise it would shadow it as a user name.
      Require(U32(record + symrec::kNameWord, T::kSystemVariable) == sysvar::FixedRecordNameWord(i) &&
                  length == 3 &&
                  U8(record + symrec::kKind, T::kSystemVariable) == symkind::kFixedSystemVariable,
              T::kSystemVariable, record);
    }
    for (const uint16_t i : {sysvar::kLatentExpression, sysvar::kFormatControl}) {
      const int64_t record = sysvar::RecordOffset(i);
      if (U32(record + symrec::kValue, T::kSystemVariable) != 0)
        RequireOwnedBy(record + symrec::kValue, obj::kOwnerSymbol, record, T::kSystemVariable);
    }
    const uint32_t format = U32(sysvar::RecordOffset(sysvar::kFormatControl) + symrec::kValue,
                                T::kSystemVariable);
    if (format != 0) {
      const uint16_t rankBytes = U16(format + obj::kRankBytes, T::kSystemVariable);
      Require(U8(format + obj::kType, T::kSystemVariable) == etype::kCharacter && rankBytes <= 4 &&
                  (rankBytes == 0 ||
                   U32(format + obj::kShape, T::kSystemVariable) <= sysvar::kMaxFormatControl),
              T::kSystemVariable, format);
    }
    for (const uint16_t i : {sysvar::kIndexOrigin, sysvar::kPrintPrecision, sysvar::kPrintWidth,
                             sysvar::kPromptReplacement, sysvar::kCharacterSet}) {
      const int64_t value = sysvar::RecordOffset(i) + symrec::kValue;
      Require(FixedValueFits(i, U32(value, T::kSystemVariable)), T::kSystemVariable, value);
    }
    Require(SeedFits(U32(hdr::kRandomSeed, T::kSystemVariable)), T::kSystemVariable,
            hdr::kRandomSeed);
    CheckTolerance(hdr::kComparisonTolerance, T::kSystemVariable);
  }

  // Whether a fixed record's value word (or a localised one's saved copy)
  // holds what an assignment to the variable could have stored: ⎕IO ⎕PP ⎕PW
  // ⎕PR ⎕CS keep their number in the word's low half.
  static bool FixedValueFits(uint16_t index, uint32_t word) {
    const uint16_t value = uint16_t(word);
    switch (index) {
      case sysvar::kIndexOrigin: return value <= 1;
      case sysvar::kPrintPrecision: return value >= 1 && value <= sysvar::kMaxPrintPrecision;
      case sysvar::kPrintWidth:
        return int16_t(value) >= int16_t(sysvar::kMinPrintWidth) &&
               int16_t(value) <= int16_t(sysvar::kMaxPrintWidth);
      case sysvar::kPromptReplacement:
        return value == sysvar::kNoPromptReplacement || value <= 0xFF;
      case sysvar::kCharacterSet: return value <= sysvar::kMaxCharacterSet;
      default: return true;
    }
  }
  static bool SeedFits(uint32_t seed) { return seed >= 1 && seed <= uint32_t(sysvar::kMaxRandomLink); }

  // ⎕CT (in the header, or saved in a frame): zero, or a normalised positive
  // extended value below 1.
  void CheckTolerance(int64_t at, T blame) const {
    const uint16_t signExponent = U16(at, blame);
    const uint32_t high = U32(at + 2, blame);
    const uint32_t low = U32(at + 6, blame);
    constexpr uint16_t kExponentOfOne = 16383;
    const bool zero = signExponent == 0 && high == 0 && low == 0;
    const bool belowOne = signExponent != 0 && signExponent < kExponentOfOne && (high >> 31) != 0;
    Require(zero || belowOne, blame, at);
  }

  // The header's words that own objects: the result register, the current
  // line and the one being built (with the read position inside the current
  // one), and the last error's message.
  void CheckRegisters() const {
    if (OwnsAnObject(hdr::kResultRegister))
      RequireOwnedBy(hdr::kResultRegister + entry::kValue, obj::kOwnerStack, hdr::kResultRegister,
                     T::kStackEntry);
    CheckRunningName(hdr::kRunningSymbol, hdr::kRunningBinding);
    CheckLineWord(hdr::kCurrentLine, hdr::kReadPosition);
    CheckLineWord(hdr::kNextLine, -1);
    if (U32(hdr::kErrorMessage, T::kNotAnObject) != 0)
      RequireOwnedBy(hdr::kErrorMessage, obj::kOwnerHeader, hdr::kErrorMessage, T::kNotAnObject);
  }

  // A word owning a line object (or 0), and the read position into it.
  void CheckLineWord(int64_t slot, int64_t readPosition) const {
    const uint32_t line = U32(slot, T::kNotAnObject);
    if (line == 0) return;
    RequireOwnedBy(slot, obj::kOwnerHeader, slot, T::kNotAnObject);
    if (readPosition < 0) return;
    const uint32_t read = U32(readPosition, T::kStateIndicator) & ~siframe::kReadPositionFlag;
    Require(read >= line && uint64_t(read) <= uint64_t(line) + SizeOf(line), T::kStateIndicator,
            readPosition);
  }

  // The running function's name and binding: a name token naming a record in
  // use (0 at immediate execution, 0xFFFF for none), and a symbol record or
  // a localised name's entry on the stack (or 0).
  void CheckRunningName(int64_t symbolField, int64_t bindingField) const {
    const uint16_t token = U16(symbolField, T::kHeaderState);
    if (token != 0 && token != kNoSymbol) {
      const int64_t record = RecordOfToken(token);
      Require(token % 2 == 0 && record + symrec::kRecordBytes <= recordsEnd_ &&
                  U8(record + symrec::kNameLength, T::kHeaderState) != 0,
              T::kHeaderState, symbolField);
    }
    const uint32_t binding = U32(bindingField, T::kHeaderState);
    Require(binding == 0 || IsSymbolRecord(binding) || InStack(binding, symrec::kKind + 1),
            T::kHeaderState, bindingField);
  }

  // A saved workspace was saved between lines: nothing the header records
  // may be in the middle of a statement, a definition, an execute, a
  // capture of output or a result built in the scratch area, each of which
  // would send the next line after offsets that mean nothing any more.
  void CheckAtRest() const {
    constexpr uint16_t kBusy = exec::kLineExecuting | exec::kDefinitionMode |
                               exec::kExecuteInProgress | kCapturingOrFixing |
                               quadio::kCharacterInput;
    // At a prompt: immediate execution, whatever is suspended.
    const uint16_t flags = U16(hdr::kExecFlags, T::kHeaderState);
    Require(!(flags & kBusy) && (flags & exec::kImmediate), T::kHeaderState, hdr::kExecFlags);
    // The session level runs no nested input or execute: those run in a
    // level of their own, so once the last level ended, the end of the
    // session level's next line would look for a frame there is none of.
    Require(!(U16(sessionFlags_, T::kStateIndicator) & (exec::kNestedInput | exec::kExecuteInProgress)),
            T::kStateIndicator, sessionFlags_);
    Require(!(U8(hdr::kStatusFlags, T::kHeaderState) & status::kExecuteWaiting), T::kHeaderState,
            hdr::kStatusFlags);
    Require(!(U8(hdr::kOutputFlags, T::kHeaderState) &
              (outflag::kCaptureOnly | outflag::kCaptureOverflow)),
            T::kHeaderState, hdr::kOutputFlags);
    Require(!(U8(hdr::kModeFlags, T::kHeaderState) &
              (mode::kScratchAllocation | mode::kSquadSelection)),
            T::kHeaderState, hdr::kModeFlags);
  }

  // --- the state indicator and the stack ----------------------------------------

  // The chain of frames from the newest up to the stack's bottom word, which
  // holds 0: each link lies higher on the stack than the last, its frame
  // between them.
  void CheckStateIndicator() {
    std::sort(constantMarkers_.begin(), constantMarkers_.end());
    int64_t link = U32(hdr::kSiHead, T::kStateIndicator);
    int64_t younger = -1;
    // The kind of the level a frame opened: the header's for the newest, and
    // the one the next younger frame saved for each older one.
    uint8_t openedKind = U8(hdr::kLevelKind, T::kStateIndicator) & symrec::kKindMask;
    uint16_t openedSymbol = U16(hdr::kRunningSymbol, T::kStateIndicator);
    int64_t openedBinding = hdr::kRunningBinding;  // where the opened level's binding is kept
    int32_t openedLine = int32_t(U32(hdr::kLineNumber, T::kStateIndicator));
    // Where the opened level's kind, execution flags and trap word are kept.
    LevelFields opened{hdr::kLevelKind, hdr::kExecFlags, hdr::kErrorTrap};
    int64_t segmentTop = int64_t(stackPointer_);
    for (;;) {
      Require(InStack(link, 4), T::kStateIndicator, younger < 0 ? hdr::kSiHead : younger);
      const uint32_t older = U32(link, T::kStateIndicator);
      if (older == 0) {
        Require(uint64_t(link) + 4 == stackEnd_, T::kStateIndicator, link);
        // The session level runs under no execute's trap.
        Require(TrapFlags(opened) == 0, T::kStateIndicator, opened.trap);
        CheckStackEntries(segmentTop, link);  // immediate execution's entries
        // Where the session level's flags are kept: the header's, or those
        // the oldest frame saved and gives back when the last level ends.
        sessionFlags_ =
            younger < 0 ? hdr::kExecFlags : younger - siframe::kBodyBytes + siframe::kExecFlags;
        // A level the oldest frame saved outside immediate execution runs a
        // defined function (the test of the frame refuses it already; this
        // names its binding too).
        if (younger >= 0 && !(U16(sessionFlags_, T::kStateIndicator) & exec::kImmediate))
          CheckFunctionLevel(openedBinding, openedSymbol, openedLine);
        return;
      }
      const int64_t frame = link - siframe::kBodyBytes;
      Require(InStack(frame, siframe::kBodyBytes) && (younger < 0 || frame >= younger + 4) &&
                  older > link,
              T::kStateIndicator, link);
      CheckFrame(frame, link);
      const LevelFields caller{frame + siframe::kLevelKind, frame + siframe::kExecFlags,
                               frame + siframe::kErrorTrap};
      CheckTrapFlags(opened, caller);
      opened = caller;
      // The entries of the level the frame opened, from the stack top or the
      // younger frame's link, down to what lies below its frame.
      CheckStackEntries(segmentTop, CheckLevelEntries(frame, younger, openedKind));
      if (IsDefinedFunctionKind(openedKind))
        CheckFunctionLevel(openedBinding, openedSymbol, openedLine);
      // The names the opened level localised stay shadowed for every older
      // level; the entry of the oldest level that localised a name keeps
      // what the name held before.
      for (const auto& [record, entry] : levelLocals_) outerEntries_[record] = entry;
      levelLocals_.clear();
      segmentTop = link + 4;
      // A defined function's level holds a reference to its name.
      if (IsDefinedFunctionKind(openedKind) && openedSymbol != 0 && openedSymbol != kNoSymbol)
        ++references_[openedSymbol / 2];
      openedKind = U8(frame + siframe::kLevelKind, T::kStateIndicator) & symrec::kKindMask;
      openedSymbol = U16(frame + siframe::kSymbol, T::kStateIndicator);
      openedBinding = frame + siframe::kBinding;
      openedLine = int32_t(U32(frame + siframe::kLineNumber, T::kStateIndicator));
      younger = link;
      link = older;
    }
  }

  // The fields of one level's state: in the header for the running level, in
  // the frame above it for each level that waits.
  struct LevelFields {
    int64_t kind;   // the level kind, the execute kind in the byte after it
    int64_t flags;  // the execution flags
    int64_t trap;   // the trap word, whose top byte holds the trap flags
  };

  uint8_t TrapFlags(const LevelFields& level) const {
    return uint8_t(U32(level.trap, T::kStateIndicator) >> 24);
  }

  // The trap flags a level runs with: ⎕EA's and ⎕EC's own levels arm theirs,
  // an execute within them carries its caller's, and any other level has
  // none (a call or an input level starts without its caller's trap).  An
  // error or a branch under flags no level armed would look for an execute
  // level there is none of.
  void CheckTrapFlags(const LevelFields& level, const LevelFields& caller) const {
    const bool executeLevel =
        (U8(level.kind, T::kStateIndicator) & symrec::kKindMask) == levelkind::kEvaluatedInput &&
        (U16(level.flags, T::kStateIndicator) & exec::kExecuteInProgress);
    const uint8_t executeKind =
        executeLevel ? U8(level.kind + (hdr::kExecuteKind - hdr::kLevelKind), T::kStateIndicator) : 0;
    uint8_t expected = 0;
    if (executeKind == nestedkind::kExecuteAlternate)
      expected = trapflag::kAlternate;
    else if (executeKind == nestedkind::kExecuteControlled)
      expected = trapflag::kControlled;
    else if (executeKind == nestedkind::kExecute)
      expected = TrapFlags(caller);
    Require(TrapFlags(level) == expected, T::kStateIndicator, level.trap);
  }

  // A level that runs a defined function: its binding (a symbol record, or
  // the entry of a function that localises its own name) holds the function,
  // whose lines the level goes on with, under the level's running name.  A
  // younger level may have localised that name (a local, a label or an
  // operand of the same name): the function is then kept by the entry of
  // the oldest of them, and comes back to the record when that level ends.
  // A damaged level (line number -1, never resumed) may have lost its
  // function: erasing or copying over a suspended function leaves its name
  // without a value, or with whatever value it is given after.
  void CheckFunctionLevel(int64_t bindingField, uint16_t symbol, int32_t line) const {
    const uint32_t binding = U32(bindingField, T::kStateIndicator);
    Require(binding != 0, T::kStateIndicator, bindingField);
    const auto shadowed = outerEntries_.find(binding);
    const int64_t held = shadowed == outerEntries_.end() ? int64_t(binding) : shadowed->second;
    const uint8_t kind = U8(held + symrec::kKind, T::kStateIndicator) & symrec::kKindMask;
    const uint32_t function = U32(held + symrec::kValue, T::kStateIndicator);
    if (line == kDamagedLine) return;
    const uint16_t name = IsSymbolRecord(binding)
                              ? uint16_t(TokenOfRecord(binding))
                              : U16(binding + localentry::kName, T::kStateIndicator);
    Require(IsDefinedFunctionKind(kind) && IsLiveObject(function) &&
                (U8(function + obj::kFlags, T::kStateIndicator) & obj::kHoldsNames) && name == symbol,
            T::kStateIndicator, bindingField);
  }

  // Below the frame of a defined function's call lie the entries that keep
  // the outer bindings of the names it localises (laid out as symbol records
  // are), one for each control structure, and empty ones.  Every name they
  // give back goes to a record in use, every object to its owner again, and
  // every saved system variable into its record as an assignment would.  An
  // evaluated-input level keeps one empty entry; a level is of one kind or
  // the other, as the executor ends it.  Returns the lowest of them, where
  // the level's own stack entries end.
  int64_t CheckLevelEntries(int64_t frame, int64_t younger, uint8_t openedKind) {
    if (openedKind == levelkind::kEvaluatedInput) {
      const int64_t mark = frame - levelkind::kEvaluatedInputMarkBytes;
      Require(InStack(mark, levelkind::kEvaluatedInputMarkBytes) && (younger < 0 || mark >= younger + 4),
              T::kStateIndicator, frame);
      return mark;
    }
    Require(IsDefinedFunctionKind(openedKind), T::kStateIndicator, frame);
    const uint64_t count = uint64_t(U16(frame + siframe::kEntryCount, T::kStateIndicator)) + 1;
    const int64_t lowest = frame - int64_t(count * localentry::kBytes);
    Require(InStack(lowest, count * localentry::kBytes) && (younger < 0 || lowest >= younger + 4),
            T::kStateIndicator, frame);
    for (int64_t e = lowest; e < frame; e += localentry::kBytes) CheckLocalEntry(e, frame);
    return lowest;
  }

  void CheckLocalEntry(int64_t e, int64_t frame) {
    const uint8_t entryKind = U8(e + localentry::kKind, T::kStackEntry);
    const int64_t valueWord = e + localentry::kValue;
    const uint32_t value = U32(valueWord, T::kStackEntry);
    switch (entryKind) {
      case localentry::kEmpty:
        return;
      case localentry::kControlSlot:
        if (value != 0) {
          Require(IsLiveObject(value), T::kStackEntry, e);
          Require(OwnerSlot(value, OwnerKindOf(value), BackPointerOf(value)) == valueWord,
                  T::kOwnerSlot, value);
        }
        return;
      case localentry::kName0:
      case localentry::kLabel:
      case localentry::kRandomLink:
      case localentry::kTolerance:
      case localentry::kTabStops:
        break;
      default:
        Refuse(T::kStackEntry, e);
    }
    const uint16_t token = U16(e + localentry::kName, T::kStackEntry);
    const int64_t record = RecordOfToken(token);
    Require(token % 2 == 0 && record + symrec::kRecordBytes <= recordsEnd_ &&
                U8(record + symrec::kNameLength, T::kStackEntry) != 0,
            T::kStackEntry, e);
    const uint8_t saved = U8(e + localentry::kSavedKind, T::kStackEntry);
    const uint8_t savedKind = saved & symrec::kKindMask;
    if (!(saved & symrec::kLocalised) && savedKind == symkind::kFixedSystemVariable) {
      const uint16_t index = token / 2;
      Require(index < sysvar::kNamedCount, T::kStackEntry, e);
      switch (entryKind) {
        case localentry::kRandomLink:
          Require(SeedFits(value), T::kStackEntry, e);
          return;
        case localentry::kTolerance:
          CheckTolerance(frame + siframe::kTolerance, T::kStackEntry);
          return;
        case localentry::kTabStops:
          return;
        default:
          break;
      }
      if (index == sysvar::kLatentExpression || index == sysvar::kFormatControl) {
        if (value != 0) RequireOwnedBy(valueWord, obj::kOwnerSymbol, e, T::kStackEntry);
        return;
      }
      Require(FixedValueFits(index, value), T::kStackEntry, e);
      return;
    }
    // Only a fixed record keeps the fixed kind when shadowed; any other
    // binding goes back whole: an object, or a system name's code.
    Require((entryKind == localentry::kName0 || entryKind == localentry::kLabel) &&
                savedKind < symkind::kCount && savedKind != symkind::kFixedSystemVariable &&
                record >= hdr::kUserRecords,
            T::kStackEntry, e);
    if (!KindHoldsNoObject(savedKind)) RequireOwnedBy(valueWord, obj::kOwnerSymbol, e, T::kStackEntry);
    if (savedKind == symkind::kSystemFunction || savedKind == symkind::kSystemNiladic) {
      std::array<uint8_t, symrec::kMaxNameLength> name{};
      const uint8_t length = U8(record + symrec::kNameLength, T::kStackEntry);
      ReadName(record, length, name.data());
      CheckSystemName(record, savedKind, value, name.data(), length);
    }
    // An outer binding that was not itself local holds a reference.
    if (!(saved & symrec::kLocalised)) ++references_[token / 2];
    levelLocals_.emplace_back(record, e);
  }

  // Every user record counts at least the references the image holds to it:
  // one for each name token and label of a line, each localised name's entry that
  // keeps a global binding, each running level of a function, and a global
  // variable's value or a global name's share (an offer keeps the value's
  // reference, or adds one).  With fewer, giving them back would free the record
  // while something still names it.  A count that reached its limit has
  // stopped counting.
  void CheckReferences() const {
    for (int64_t record = hdr::kUserRecords; record < recordsEnd_; record += symrec::kRecordBytes) {
      if (U8(record + symrec::kNameLength, T::kReferences) == 0) continue;
      const uint8_t kind = U8(record + symrec::kKind, T::kReferences);
      uint64_t held = references_[TokenOfRecord(record) / 2];
      // A global variable or shared name: no localised bit.
      if (kind == symkind::kVariable || kind == symkind::kSystemClassVariable) ++held;
      const uint16_t count = U16(record + symrec::kReferences, T::kReferences);
      Require(count == symrec::kMaxReferences || count >= held, T::kReferences, record);
    }
  }

  // A frame's saved running name, its saved stack pointer and the objects it
  // owns: the saved error message, the suspended line (and the read position
  // in it) and the result register's value.
  void CheckFrame(int64_t frame, int64_t link) {
    CheckRunningName(frame + siframe::kSymbol, frame + siframe::kBinding);
    // The level goes on with these flags: it was not capturing output (the
    // capture's place is no frame's), fixing a definition's text nor taking
    // lines of a definition (no level calls a function from there).
    Require(!(U16(frame + siframe::kExecFlags, T::kStateIndicator) &
              (kCapturingOrFixing | exec::kDefinitionMode)),
            T::kStateIndicator, frame + siframe::kExecFlags);
    // A level saved outside immediate execution runs a defined function (its
    // binding is checked as the level the next older frame opened, once the
    // names the younger levels localised are known).
    if (!(U16(frame + siframe::kExecFlags, T::kStateIndicator) & exec::kImmediate)) {
      const uint8_t kind = U8(frame + siframe::kLevelKind, T::kStateIndicator) & symrec::kKindMask;
      Require(IsDefinedFunctionKind(kind), T::kStateIndicator, frame + siframe::kLevelKind);
    }
    // The stack pointer the level had when the frame was pushed, just under
    // which the link was laid.
    Require(U32(frame + siframe::kStackPointer, T::kStateIndicator) == uint64_t(link) + 4,
            T::kStateIndicator, frame + siframe::kStackPointer);
    const int64_t message = frame + siframe::kErrorMessage;
    if (U32(message, T::kStateIndicator) != 0) {
      RequireOwnedBy(message, obj::kOwnerHeader, message, T::kStateIndicator);
      const uint32_t object = U32(message, T::kStateIndicator);
      CheckArray(object, SizeOf(object), false);
    }
    const int64_t line = frame + siframe::kLine;
    const uint32_t lineObject = U32(line, T::kStateIndicator);
    // The frame keeps the read position relative to the line.
    const uint32_t read =
        U32(frame + siframe::kReadPosition, T::kStateIndicator) & ~siframe::kReadPositionFlag;
    if (lineObject != 0) {
      RequireOwnedBy(line, obj::kOwnerHeader, line, T::kStateIndicator);
      Require(read <= SizeOf(lineObject), T::kStateIndicator, frame + siframe::kReadPosition);
    }
    const int64_t saved = frame + siframe::kRegister;
    if (OwnsAnObject(saved))
      RequireOwnedBy(saved + entry::kValue, obj::kOwnerStack, saved, T::kStateIndicator);
    // A constant the level had read as its lookahead is loaded from its line
    // when the level goes on: the read position is that constant's marker.
    const uint8_t lookahead = U8(saved + entry::kTag, T::kStateIndicator);
    CheckBranchToken(saved, T::kStateIndicator);
    if (!(lookahead & entry::kOwns) && (lookahead & entry::kClassMask) == syn::kConstant)
      Require(lineObject != 0 && std::binary_search(constantMarkers_.begin(), constantMarkers_.end(),
                                                    uint64_t(lineObject) + read),
              T::kStateIndicator, saved);
  }

  // A level's own stack, [from, to): whole entries, each of a syntactic class
  // or a resume frame's word, and an entry that owns an object owns it
  // indeed.  A level that holds entries holds its statement's mark beneath
  // them, which its line pushed first: ending the statement or unwinding the
  // level pops entries down to that mark, and without it would go on into
  // the older level's entries and frame.
  void CheckStackEntries(int64_t from, int64_t to) const {
    Require(from <= to && (to - from) % entry::kBytes == 0, T::kStackEntry, from);
    if (from < to) {
      const int64_t bottom = to - entry::kBytes;
      Require(U8(bottom + entry::kTag, T::kStackEntry) == entry::kLineStartTag &&
                  U8(bottom + entry::kValue, T::kStackEntry) == 0,
              T::kStackEntry, bottom);
    }
    for (int64_t e = from; e < to; e += entry::kBytes) {
      const uint8_t tag = U8(e + entry::kTag, T::kStackEntry);
      const uint8_t syntacticClass = tag & entry::kClassMask;
      Require(syntacticClass < syn::kCount || syntacticClass == syn::kFrameWord, T::kStackEntry, e);
      CheckBranchToken(e, T::kStackEntry);
      if (OwnsAnObject(e)) RequireOwnedBy(e + entry::kValue, obj::kOwnerStack, e, T::kStackEntry);
    }
  }

  // An entry of the branch class (a stack entry, a level's saved
  // lookahead) is the token → or a control keyword was read from, which
  // picks the keyword's handler when its statement ends: its token is a
  // symbol the vocabulary gives that class.
  void CheckBranchToken(int64_t e, T blame) const {
    const uint8_t tag = U8(e + entry::kTag, blame);
    if ((tag & entry::kClassMask) != syn::kBranch) return;
    const uint8_t token = U8(e + entry::kValue, blame);
    Require(!(tag & entry::kOwns) && (token & 1) &&
                vocabulary_->classBySymbol[token >> 1] == syn::kBranch,
            blame, e);
  }

  // Whether the stack entry at `e` owns an object: its owning bit is set,
  // unless it is a value entry of value 0, a result without value (of a
  // function that gives none) that owns nothing.
  bool OwnsAnObject(int64_t e) const {
    const uint8_t tag = U8(e + entry::kTag, T::kStackEntry);
    if (!(tag & entry::kOwns)) return false;
    return (tag & entry::kClassMask) != syn::kValue || U32(e + entry::kValue, T::kStackEntry) != 0;
  }

  const ImageView& image_;
  const Vocabulary* vocabulary_;
  int64_t recordsEnd_ = 0;
  int64_t firstObject_ = 0;
  uint64_t heapTop_ = 0;
  uint64_t stackPointer_ = 0;
  uint64_t stackEnd_ = 0;
  std::vector<uint64_t> objects_;  // every object of the chain, in order
  int64_t freeBytes_ = 0;
  uint64_t firstFree_ = 0;
  std::vector<PendingArray> pending_;
  std::vector<uint32_t> words_;
  std::vector<uint32_t> references_;  // by record index: the references found
  // While the state indicator is walked, newest level first: the entries
  // of the level at hand that localise a name (record, entry), and for each
  // name the levels passed so far localised, the entry that keeps its
  // binding from before them.
  std::vector<std::pair<int64_t, int64_t>> levelLocals_;
  std::unordered_map<int64_t, int64_t> outerEntries_;
  int64_t sessionFlags_ = hdr::kExecFlags;  // where the session level keeps its flags
  std::vector<uint64_t> constantMarkers_;   // where the lines' constants have their markers
  const std::function<bool()>* stop_ = nullptr;
  uint64_t work_ = 0;
};

enum class Stages { kHeap, kAll, kAllAtRest };

IntegrityCheck RunChecker(const ImageView& view, const Vocabulary* vocabulary, Stages stages,
                          const std::function<bool()>* stop = nullptr) {
  IntegrityChecker checker(view, vocabulary, stop);
  try {
    if (stages == Stages::kHeap)
      checker.CheckHeap();
    else
      checker.CheckAll(stages == Stages::kAllAtRest);
  } catch (const Refusal& refusal) {
    return refusal.check;
  }
  return {};
}

// The live workspace: the heap part at the base, the stack in place.
IntegrityCheck CheckLiveWorkspace(const Workspace& ws, Stages stages, const std::function<bool()>* stop = nullptr) {
  const uint64_t heapTop = ws.u32(hdr::kHeapTop);
  const uint64_t stackPointer = ws.u32(hdr::kStackPointer);
  const uint64_t stackEnd = ws.u32(hdr::kWorkspaceSize);
  if (heapTop > stackPointer || stackPointer > stackEnd || stackEnd > ws.size())
    return {T::kExtent, hdr::kStackPointer};
  const ImageView view(ws.base(), heapTop, ws.base() + stackPointer, stackPointer, stackEnd);
  return RunChecker(view, &ws.vocabulary(), stages, stop);
}

}  // namespace

IntegrityCheck CheckWorkspaceImage(std::span<const uint8_t> image, const Vocabulary& vocabulary,
                                   const std::function<bool()>& stop) {
  if (image.size() < size_t(hdr::kUserRecords)) return {T::kExtent, 0};
  const uint64_t heapTop = LoadWord(image.data() + hdr::kHeapTop);
  const uint64_t stackPointer = LoadWord(image.data() + hdr::kStackPointer);
  const uint64_t stackEnd = LoadWord(image.data() + hdr::kWorkspaceSize);
  // The stack follows the heap top, as long as it is.
  if (heapTop > image.size() || stackPointer > stackEnd ||
      heapTop + (stackEnd - stackPointer) != image.size())
    return {T::kExtent, hdr::kHeapTop};
  const ImageView view(image.data(), heapTop, image.data() + heapTop, stackPointer, stackEnd);
  return RunChecker(view, &vocabulary, Stages::kAllAtRest, &stop);
}

IntegrityCheck CheckWorkspaceIntegrity(const Workspace& ws, const std::function<bool()>& stop) {
  return CheckLiveWorkspace(ws, Stages::kAll, &stop);
}

IntegrityCheck CheckWorkspaceToSave(const Workspace& ws) {
  return CheckLiveWorkspace(ws, Stages::kAllAtRest);
}

std::string VerifyHeap(const Workspace& ws) {
  const IntegrityCheck check = CheckLiveWorkspace(ws, Stages::kHeap);
  return check.passed() ? std::string() : DescribeIntegrityCheck(check);
}

std::string_view IntegrityTestText(IntegrityTest test) {
  switch (test) {
    case T::kPassed: return "passed";
    case T::kNameTooLong: return "name longer than 30 characters";
    case T::kShortNameLength: return "inline name length differs from the record's";
    case T::kNameObjectSize: return "name object size does not fit the name";
    case T::kShortNameTail: return "inline name has a character after its last";
    case T::kNameStart: return "name starts with neither a letter nor a quad";
    case T::kNameCharacter: return "name holds a character no name may hold";
    case T::kKind: return "symbol kind above 15";
    case T::kValueOwnerKind: return "value is no object owned as a symbol's value";
    case T::kValueBackPointer: return "value object owned by another record";
    case T::kHeapChain: return "object chain does not run exactly to the heap top";
    case T::kOwnerKind: return "unknown owner kind";
    case T::kOwnerSlot: return "owner slot does not hold its object";
    case T::kHoles: return "free objects disagree with the hole registers";
    case T::kExtent: return "heap top, stack or symbol table does not fit the image";
    case T::kStateIndicator: return "state indicator damaged";
    case T::kStackEntry: return "stack entry damaged";
    case T::kSystemVariable: return "system variable damaged";
    case T::kSystemName: return "system name unknown";
    case T::kArrayHeader: return "array header does not fit its size";
    case T::kArrayItems: return "nested array items damaged";
    case T::kArrayValue: return "number infinite or not a number";
    case T::kNotAnObject: return "word names no live object";
    case T::kReferences: return "variable's name counts no reference";
    case T::kHeaderState: return "header records no state a saved workspace can be in";
    case T::kValueSort: return "object not of the sort its owner holds";
    case T::kLine: return "tokenized line damaged";
    case T::kStopped: return "stopped before its end";
  }
  return "unknown test";
}

std::string DescribeIntegrityCheck(const IntegrityCheck& check) {
  return std::string(IntegrityTestText(check.test)) + " at " + std::to_string(check.at);
}

}  // namespace zelk
