// Whole-workspace byte-order conversion: the header words, every symbol
// record, the heap chain's object heads, and the arrays that variables and
// the system variables hold, each converted and checked by the stored-array
// walker.  Definitions hold tokenized lines whose constants and name tokens
// would have to be walked statement by statement; a workspace holding any
// is refused, as is one with a state indicator.
#include "interpreter/commands/workspace_byte_order.h"

#include <cstring>
#include <unordered_set>

#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/header.h"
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
        default:
          return kInvalid;  // a definition, a group, a shared or derived name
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
    if (!objects_.contains(object) || !converted_.insert(object).second) return false;
    const uint32_t size = Word(image_, int64_t(object) + obj::kSize);
    SwapWord32(image_ + object + obj::kSize);
    return ConvertForeignArray(image_ + object, size) == ArrayConversion::kDone;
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
