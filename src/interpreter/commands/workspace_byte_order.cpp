// Whole-workspace byte-order conversion: the header words, every symbol
// record, the heap chain's object heads, and the arrays that variables and
// the system variables hold, each converted and checked by the stored-array
// walker, the chains of line objects that defined functions and operators
// hold, walked record by record and token by token, and the objects of
// groups and shared names.  A workspace with a state indicator is refused.
#include "interpreter/commands/workspace_byte_order.h"

#include <cstring>
#include <unordered_set>

#include "interpreter/commands/line_record_walk.h"
#include "interpreter/commands/name_groups.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/shared_variables.h"
#include "interpreter/engine/system_variables.h"

namespace zelk {

namespace {

constexpr char kInvalid[] = "ws invalid";
constexpr char kWithStateIndicator[] =
    "cannot load ws saved under different byte order with \"si";

// The 32-bit and 16-bit header fields that persist.
constexpr int64_t kHeaderWords[] = {
    hdr::kLibraryNumber, hdr::kErrorNumber,  hdr::kPropertyWord, hdr::kReservedPersisted,
    hdr::kWorkspaceSize, hdr::kSaveTime,     hdr::kSaveDate,     hdr::kPersistenceScratch,
    hdr::kSiHead,        hdr::kRunningBinding, hdr::kCurrentLine, hdr::kStackPointer,
    hdr::kLineNumber,    hdr::kTokenCounter, hdr::kReadPosition, hdr::kErrorTrap,
    hdr::kNextLine,      hdr::kComparisonTolerance + 2, hdr::kComparisonTolerance + 6,
    hdr::kRandomSeed,    hdr::kHeapTop,      hdr::kLowestHole,   hdr::kHoleBytes,
    hdr::kDefNextLine,   hdr::kDefIncrement, hdr::kNameAllocation, hdr::kTokenizeStart,
    hdr::kErrorMessage,  hdr::kScratchTop,   hdr::kSaveStackPointer, hdr::kCapturePointer,
    hdr::kResultRegister + 2,
};
constexpr int64_t kHeaderHalves[] = {
    hdr::kErrorClass, hdr::kErrorSubcode,  hdr::kNestingBudget, hdr::kErrorTokenCount,
    hdr::kRunningSymbol, hdr::kExecFlags,  hdr::kComparisonTolerance, hdr::kErrorCode,
    hdr::kErrorLine,  hdr::kDefinitionState, hdr::kAttentionMode, hdr::kUserRecordCount,
    hdr::kRecordsPerBucket,
};

// The fixed records whose value is a 16-bit number: ⎕IO ⎕PP ⎕PW ⎕PR ⎕CS.
bool HoldsHalfValue(int64_t record) {
  for (int64_t value : {sysvalue::kIndexOrigin, sysvalue::kPrintPrecision, sysvalue::kPrintWidth,
                        sysvalue::kPromptReplacement, sysvalue::kCharacterSet})
    if (value == record + symrec::kValue) return true;
  return false;
}

uint32_t Word(const uint8_t* image, int64_t at) {
  uint32_t w;
  std::memcpy(&w, image + at, 4);
  return w;
}

uint16_t Half(const uint8_t* image, int64_t at) {
  uint16_t h;
  std::memcpy(&h, image + at, 2);
  return h;
}

class ImageConversion {
 public:
  ImageConversion(uint8_t* image, uint32_t length) : image_(image), length_(length) {}

  const char* Run() {
    if (length_ < uint32_t(hdr::kUserRecords)) return kInvalid;
    SwapHeaderWords(image_);
    const uint64_t heapTop = Word(image_, hdr::kHeapTop);
    const uint64_t stackPointer = Word(image_, hdr::kStackPointer);
    const uint64_t stackEnd = Word(image_, hdr::kWorkspaceSize);
    if (heapTop > length_ || stackPointer > stackEnd ||
        heapTop + (stackEnd - stackPointer) != length_)
      return kInvalid;
    // Only the stack's bottom word: no level is suspended.
    if (stackEnd - stackPointer != 4) return kWithStateIndicator;
    SwapWord32(image_ + heapTop);
    heapTop_ = heapTop;

    uint16_t count;
    std::memcpy(&count, image_ + hdr::kUserRecordCount, 2);
    recordsEnd_ = hdr::kUserRecords + symrec::kRecordBytes * int64_t(count);
    if (uint64_t(recordsEnd_) + 4 > heapTop_) return kInvalid;
    for (int64_t record = hdr::kFixedRecords; record < recordsEnd_; record += symrec::kRecordBytes)
      SwapRecordWords(image_, record);
    if (!WalkChain()) return kInvalid;

    constexpr uint16_t kLatentExpression = 0, kFormatCharacters = 7;
    for (uint16_t fixed : {kLatentExpression, kFormatCharacters})
      if (!ConvertArrayAt(sysvar::RecordOffset(fixed) + symrec::kValue)) return kInvalid;
    if (!ConvertArrayAt(hdr::kErrorMessage)) return kInvalid;
    for (int64_t record = hdr::kUserRecords; record < recordsEnd_; record += symrec::kRecordBytes) {
      if (image_[record + symrec::kNameLength] == 0) continue;
      switch (image_[record + symrec::kKind] & symrec::kKindMask) {
        case symkind::kUndefined:
        case symkind::kFixedSystemVariable:
        case symkind::kSystemNiladic:
        case symkind::kSystemFunction:
          break;
        case symkind::kVariable:
          if (!ConvertArrayAt(record + symrec::kValue)) return kInvalid;
          break;
        case symkind::kNiladicFunction:
        case symkind::kMonadicFunction:
        case symkind::kDyadicFunction:
        case symkind::kMonadicOperatorMonadic:
        case symkind::kMonadicOperatorDyadic:
        case symkind::kDyadicOperatorMonadic:
        case symkind::kDyadicOperatorDyadic:
          if (!SwapDefinitionChain(record + symrec::kValue)) return kInvalid;
          break;
        case symkind::kGroup:
          if (!SwapGroupAt(record + symrec::kValue)) return kInvalid;
          break;
        case symkind::kSystemClassVariable:
          if (!SwapShareAt(record + symrec::kValue)) return kInvalid;
          break;
        default:
          return kInvalid;  // a derived function held by a name
      }
    }
    return nullptr;
  }

 private:
  // Each object's back pointer, line word and size, up to the heap top.
  bool WalkChain() {
    uint64_t at = uint64_t(recordsEnd_) + 4;
    while (at != heapTop_) {
      if (at + obj::kHeaderBytes > heapTop_) return false;
      SwapWord32(image_ + at + obj::kBackPointer);
      SwapWord16(image_ + at + obj::kLineWord);
      SwapWord32(image_ + at + obj::kSize);
      const uint32_t size = Word(image_, int64_t(at + obj::kSize));
      if (size < obj::kHeaderBytes || size % 4 != 0 || at + size + 4 > heapTop_) return false;
      objects_.insert(at);
      at += uint64_t(size) + 4;
    }
    return true;
  }

  // The array whose offset the (converted) word at `slot` holds, if any: its
  // size goes back to the other order for the walker, which converts and
  // checks the whole object.
  bool ConvertArrayAt(int64_t slot) {
    const uint32_t object = Word(image_, slot);
    if (object == 0) return true;
    if (!TakeObject(object)) return false;
    const uint32_t size = Word(image_, int64_t(object) + obj::kSize);
    SwapWord32(image_ + object + obj::kSize);
    return ConvertForeignArray(image_ + object, size) == ArrayConversion::kDone;
  }

  // A group's value object: its text length word; the member names are
  // characters, the same in either order.
  bool SwapGroupAt(int64_t slot) {
    const uint32_t object = Word(image_, slot);
    if (object == 0 || !TakeObject(object)) return false;
    const uint64_t size = Word(image_, int64_t(object) + obj::kSize);
    if (size < uint64_t(groupobj::kText)) return false;
    SwapWord32(image_ + object + groupobj::kTextLength);
    return groupobj::kText + uint64_t(Word(image_, int64_t(object) + groupobj::kTextLength)) <=
           size;
  }

  // A shared name's object: the processor and the handle of its share (the
  // value is the processor's, not the workspace's).
  bool SwapShareAt(int64_t slot) {
    const uint32_t object = Word(image_, slot);
    if (object == 0 || !TakeObject(object)) return false;
    if (Word(image_, int64_t(object) + obj::kSize) < uint64_t(shareobj::kHandle) + 4) return false;
    SwapWord32(image_ + object + shareobj::kProcessor);
    SwapWord32(image_ + object + shareobj::kHandle);
    return true;
  }

  // The object a converted owner word names, taken once: a heap object that
  // no other word has led to.
  bool TakeObject(uint32_t object) {
    return objects_.contains(object) && converted_.insert(object).second;
  }

  // A definition: its header object and every line object chained to it
  // through the next-line words.  A chain that leaves the heap's objects or
  // comes back to one already taken is refused.
  bool SwapDefinitionChain(int64_t slot) {
    bool header = true;
    for (uint32_t object = Word(image_, slot); object != 0; header = false) {
      if (!TakeObject(object) || !SwapDefinitionObject(object, header)) return false;
      object = Word(image_, int64_t(object) + fnobj::kNextLine);
    }
    return true;
  }

  // One object of a definition (its head already turned by the heap walk):
  // the next-line word; the header's signature and local count, or a stored
  // line's number; the label; then the records' lengths and constant
  // counts; and the header's time stamp after its records.  Name tokens and
  // the numbers of constants are stored most significant byte first and
  // stay as they are.
  bool SwapDefinitionObject(uint32_t object, bool header) {
    uint8_t* const bytes = image_ + object;
    const uint64_t size = Word(bytes, obj::kSize);
    if (size < uint64_t(line::kFirstRecord) + 2) return false;
    SwapWord32(bytes + fnobj::kNextLine);
    if (header) {
      SwapWord16(bytes + fnobj::kSignature);
      SwapWord16(bytes + fnobj::kLocalCount);
    } else {
      SwapWord32(bytes + fnobj::kLineNumber);
    }
    SwapWord16(bytes + line::kLabel);
    struct TurnedFields {
      static uint16_t Half(uint8_t* p) {
        SwapWord16(p);
        uint16_t h;
        std::memcpy(&h, p, 2);
        return h;
      }
      static uint32_t Word(uint8_t* p) { return LoadWord(SwapWord32(p) - 4); }
      static bool Name(uint8_t*) { return true; }  // stored most significant byte first
    } fields;
    const uint64_t end = WalkLineRecords(bytes, size, fields);
    if (end == 0) return false;
    if (header) {
      // Where the engine looks for the stamp: after the first record and
      // the end word, at a whole word.
      const uint64_t stamp = (uint64_t(Half(bytes, line::kFirstRecord)) + 23) & ~uint64_t(3);
      if (stamp >= end + 2 && stamp + fnobj::kStampBytes <= size) {
        SwapWord32(bytes + stamp);
        SwapWord32(bytes + stamp + 4);
      }
    }
    return true;
  }

  uint8_t* image_;
  uint32_t length_;
  uint64_t heapTop_ = 0;
  int64_t recordsEnd_ = 0;
  std::unordered_set<uint64_t> objects_;
  std::unordered_set<uint64_t> converted_;
};

}  // namespace

void SwapHeaderWords(uint8_t* image) {
  for (int64_t at : kHeaderWords) SwapWord32(image + at);
  for (int64_t at : kHeaderHalves) SwapWord16(image + at);
}

void SwapRecordWords(uint8_t* image, int64_t record) {
  SwapWord32(image + record + symrec::kNameWord);
  if (record < hdr::kUserRecords && HoldsHalfValue(record))
    SwapWord16(image + record + symrec::kValue);
  else
    SwapWord32(image + record + symrec::kValue);
  SwapWord16(image + record + symrec::kReferences);
  SwapWord32(image + record + symrec::kLastWord);
}

const char* SwapWorkspaceImage(uint8_t* image, uint32_t length) {
  return ImageConversion(image, length).Run();
}

}  // namespace zelk
