// The old workspace layout turned into the current one.  The image is read
// and written big-endian throughout (that is how old images were written);
// every count, offset and size is checked against the image before it is
// followed.
#include "interpreter/commands/workspace_old_layout.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "interpreter/commands/line_record_walk.h"
#include "interpreter/engine/command_entry.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/system_variables.h"

namespace zelk {

namespace {

constexpr uint32_t kOldSizeMask = 0x00FFFFFF;  // an old object's size: its word's low 24 bits
constexpr uint32_t kClearedAtHeapTop = 16;     // the stack's bottom word and what follows it
constexpr int64_t kKeptHeaderBytes = hdr::kLock + kWorkspaceKeyBytes;  // format, names, lock

uint32_t Big32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint16_t Big16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void PutBig32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
void PutBig16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

// Whether the value word of fixed or user record `index` of kind `kind`
// names an object: not for undefined names nor system names, and among the
// fixed system variables only for ⎕LX and ⎕FC when they are set.
bool HoldsObject(uint64_t index, uint8_t kind, uint32_t value) {
  switch (kind) {
    case symkind::kUndefined:
    case symkind::kSystemNiladic:
    case symkind::kSystemFunction:
      return false;
    case symkind::kFixedSystemVariable:
      return (index == sysvar::kLatentExpression || index == sysvar::kFormatControl) && value != 0;
    default:
      return true;
  }
}

class OldImageConversion {
 public:
  OldImageConversion(uint8_t* image, uint32_t capacity, uint32_t length)
      : image_(image), capacity_(capacity), length_(length) {}

  bool Run(uint32_t& length) {
    if (length_ < oldlayout::kRecords || length_ > capacity_) return false;
    users_ = Big16(image_ + hdr::kUserRecordCount);
    records_ = symrec::kFixedRecordCount + uint64_t(users_);
    oldHeapStart_ = oldlayout::kRecords + oldlayout::kRecordBytes * records_;
    oldHeapTop_ = Big32(image_ + oldlayout::kHeapTop);
    const uint64_t stackEnd = Big32(image_ + oldlayout::kStackEnd);
    const uint64_t stackPointer = Big32(image_ + oldlayout::kStackPointer);
    // Nothing suspended: the stack is its bottom word, right after the heap.
    if (oldHeapTop_ < oldHeapStart_ + 4 || oldHeapTop_ % 4 != 0 || stackEnd < stackPointer ||
        stackEnd - stackPointer != 4 || oldHeapTop_ + 4 != length_)
      return false;
    const uint64_t newHeapStart = hdr::kUserRecords + symrec::kRecordBytes * uint64_t(users_);
    newHeapTop_ = oldHeapTop_ - oldHeapStart_ + newHeapStart;
    if (newHeapTop_ + kClearedAtHeapTop > capacity_) return false;
    delta_ = int64_t(newHeapStart) - int64_t(oldHeapStart_);
    if (!WalkHeap()) return false;

    // The old header and records are kept aside; the heap moves as one
    // block, and the records and header are laid out anew below it.
    const std::vector<uint8_t> old(image_, image_ + oldHeapStart_);
    std::memmove(image_ + newHeapStart, image_ + oldHeapStart_, oldHeapTop_ - oldHeapStart_);
    std::memset(image_ + newHeapTop_, 0, kClearedAtHeapTop);
    for (uint64_t k = 0; k < objects_.size(); ++k) {
      uint8_t* size = image_ + objects_[k] + delta_ + obj::kSize;
      PutBig32(size, Big32(size) & kOldSizeMask);
    }
    if (!LayOutRecords(old.data())) return false;
    if (!LayOutHeader(old.data())) return false;
    length = uint32_t(newHeapTop_ + 4);
    return true;
  }

 private:
  // The objects from the end of the old records up to the old heap top.
  bool WalkHeap() {
    for (uint64_t at = oldHeapStart_ + 4; at != oldHeapTop_;) {
      if (at + obj::kHeaderBytes > oldHeapTop_) return false;
      const uint32_t size = Big32(image_ + at + obj::kSize) & kOldSizeMask;
      if (size < obj::kHeaderBytes || size % 4 != 0 || at + size + 4 > oldHeapTop_) return false;
      objects_.push_back(at);
      at += uint64_t(size) + 4;
    }
    relinked_.assign(objects_.size(), false);
    return true;
  }

  int64_t ObjectIndex(uint32_t offset) const {
    const auto found = std::lower_bound(objects_.begin(), objects_.end(), uint64_t(offset));
    return found != objects_.end() && *found == offset ? found - objects_.begin() : -1;
  }

  // The word at `slot` (current layout) names an old object owned, through
  // an owner of `kind`, by the old place `oldOwner`: the word names the
  // object where it now lies, and the object names its new owner.
  bool Relink(int64_t slot, uint8_t kind, uint64_t oldOwner, uint64_t newOwner) {
    const uint32_t oldObject = Big32(image_ + slot);
    const int64_t index = ObjectIndex(oldObject);
    if (index < 0 || relinked_[size_t(index)]) return false;
    uint8_t* object = image_ + oldObject + delta_;
    if ((object[obj::kTag] & obj::kFree) || (object[obj::kTag] & obj::kOwnerKindMask) != kind ||
        Big32(object + obj::kBackPointer) != oldOwner)
      return false;
    relinked_[size_t(index)] = true;
    PutBig32(image_ + slot, uint32_t(oldObject + delta_));
    PutBig32(object + obj::kBackPointer, uint32_t(newOwner));
    return true;
  }

  // Each old record in use becomes a 16-byte one: name word, value word,
  // kind and name length as they were, a global variable's reference to its
  // own name, the last word 0.  A free record is all 0, as here.
  bool LayOutRecords(const uint8_t* old) {
    for (uint64_t k = 0; k < records_; ++k) {
      const uint64_t from = oldlayout::kRecords + oldlayout::kRecordBytes * k;
      const int64_t record = hdr::kFixedRecords + symrec::kRecordBytes * int64_t(k);
      uint8_t* to = image_ + record;
      std::memset(to, 0, symrec::kRecordBytes);
      const uint8_t length = old[from + symrec::kNameLength];
      if (length == 0) continue;  // a free record is all 0
      std::memcpy(to, old + from, size_t(oldlayout::kRecordBytes));
      const uint8_t kind = to[symrec::kKind] & symrec::kKindMask;
      if (length > symrec::kShortNameLength &&
          !Relink(record + symrec::kNameWord, obj::kOwnerHeader, from, uint64_t(record)))
        return false;
      if (HoldsObject(k, kind, Big32(to + symrec::kValue)) &&
          !Relink(record + symrec::kValue, obj::kOwnerSymbol, from, uint64_t(record)))
        return false;
      // A variable's value, or a shared name's share, holds one reference.
      if (kind == symkind::kVariable || kind == symkind::kSystemClassVariable)
        PutBig16(to + symrec::kReferences, 1);
    }
    // With every record in place, the definitions, whose name tokens each
    // count a reference to their record.
    for (int64_t record = hdr::kUserRecords; record < RecordsEnd(); record += symrec::kRecordBytes) {
      const uint8_t* to = image_ + record;
      if (to[symrec::kNameLength] != 0 &&
          IsDefinedFunctionKind(to[symrec::kKind] & symrec::kKindMask) &&
          !ConvertDefinition(Big32(to + symrec::kValue)))
        return false;
    }
    return true;
  }

  int64_t RecordsEnd() const {
    return hdr::kFixedRecords + symrec::kRecordBytes * int64_t(records_);
  }

  // A definition whose header object lies (moved) at `object`: each line
  // object, owned by the object before it through its next-line word, is
  // relinked as it moved with the heap, and every object's name tokens are
  // renumbered.
  bool ConvertDefinition(uint32_t object) {
    for (;;) {
      if (!ConvertOldNameTokens(image_ + object)) return false;
      const int64_t next = int64_t(object) + fnobj::kNextLine;
      if (Big32(image_ + next) == 0) return true;
      if (!Relink(next, obj::kOwnerObject, uint64_t(int64_t(object) - delta_), object)) return false;
      object = Big32(image_ + next);
    }
  }

  // An old name token (its label's, and each in its records) held its
  // record's byte offset from the first record, ten bytes a record; now it
  // holds twice the record's index.
  bool ConvertOldNameTokens(uint8_t* bytes) {
    struct OldFields {
      OldImageConversion& conversion;
      static uint16_t Half(const uint8_t* p) { return Big16(p); }
      static uint32_t Word(const uint8_t* p) { return Big32(p); }
      bool Name(uint8_t* p) const {
        const uint16_t token = Big16(p);
        if (token % oldlayout::kRecordBytes != 0) return false;
        PutBig16(p, uint16_t(token / (oldlayout::kRecordBytes / 2)));
        return conversion.CountReference(Big16(p));
      }
    } fields{*this};
    const uint64_t size = Big32(bytes + obj::kSize);
    if (size < uint64_t(line::kFirstRecord) + 2) return false;
    if (Big16(bytes + line::kLabel) != 0 && !fields.Name(bytes + line::kLabel)) return false;
    return WalkLineRecords(bytes, size, fields) != 0;
  }

  // A name token's reference to its record, which must be one of the
  // image's (a count at its limit stops counting, as the engine's does).
  bool CountReference(uint16_t token) {
    const int64_t record = hdr::kFixedRecords + symrec::kRecordBytes * int64_t(token / 2);
    if (record >= RecordsEnd()) return false;
    uint8_t* count = image_ + record + symrec::kReferences;
    if (record >= hdr::kUserRecords && Big16(count) != symrec::kMaxReferences)
      PutBig16(count, uint16_t(Big16(count) + 1));
    return true;
  }

  // The current header: the fields the old one holds moved to their
  // places, what it does not hold as a clear workspace has it (0), and the
  // registers that name heap objects or records renewed.
  bool LayOutHeader(const uint8_t* old) {
    std::memset(image_ + kKeptHeaderBytes, 0, size_t(hdr::kUserRecordCount - kKeptHeaderBytes));
    for (const OldHeaderField& f : kOldHeaderFields)
      std::memcpy(image_ + f.current, old + f.old, size_t(f.width));
    PutBig16(image_ + hdr::kRecordsPerBucket, uint16_t(users_ / symrec::kBucketCount));
    PutBig32(image_ + hdr::kHeapTop, uint32_t(newHeapTop_));

    const uint32_t hole = Big32(image_ + hdr::kLowestHole);
    if (hole != 0) {
      if (hole != oldHeapTop_ && ObjectIndex(hole) < 0) return false;
      PutBig32(image_ + hdr::kLowestHole, uint32_t(hole + delta_));
    }
    const uint32_t line = Big32(image_ + hdr::kCurrentLine);
    for (const int64_t word : kHeaderObjectWords) {
      if (Big32(image_ + word) == 0) continue;
      int64_t oldWord = 0;
      for (const OldHeaderField& f : kOldHeaderFields)
        if (f.current == word) oldWord = f.old;
      if (!Relink(word, obj::kOwnerHeader, uint64_t(oldWord), uint64_t(word))) return false;
    }
    // The read position lies in the current line and moves with it.
    const uint32_t read = Big32(image_ + hdr::kReadPosition);
    const uint32_t position = read & ~siframe::kReadPositionFlag;
    if (line != 0 && position >= line)
      PutBig32(image_ + hdr::kReadPosition,
               uint32_t(position + delta_) | (read & siframe::kReadPositionFlag));
    // The running name's binding, when it is a record, is that record.
    const uint32_t binding = Big32(image_ + hdr::kRunningBinding);
    if (binding >= oldlayout::kRecords && binding < oldHeapStart_ &&
        (binding - oldlayout::kRecords) % oldlayout::kRecordBytes == 0)
      PutBig32(image_ + hdr::kRunningBinding,
               uint32_t(hdr::kFixedRecords + symrec::kRecordBytes * ((binding - oldlayout::kRecords) /
                                                                    oldlayout::kRecordBytes)));
    return true;
  }

  uint8_t* image_;
  uint64_t capacity_;
  uint64_t length_;
  uint16_t users_ = 0;
  uint64_t records_ = 0;
  uint64_t oldHeapStart_ = 0;
  uint64_t oldHeapTop_ = 0;
  uint64_t newHeapTop_ = 0;
  int64_t delta_ = 0;
  std::vector<uint64_t> objects_;
  std::vector<bool> relinked_;
};

}  // namespace

bool IsOldFormatImage(const uint8_t* image, uint32_t length) {
  if (length < uint32_t(oldlayout::kRecords)) return false;
  if (image[oldlayout::kMarkByte] != oldlayout::kMark ||
      (image[oldlayout::kKindByte] & symrec::kKindMask) != oldlayout::kKindMark)
    return false;
  const uint32_t ioName = sysvar::FixedRecordNameWord(sysvar::kIndexOrigin);
  const uint32_t word = Big32(image + sysvar::RecordOffset(sysvar::kIndexOrigin));
  return word != ioName && word != __builtin_bswap32(ioName);
}

uint16_t OldStateIndicatorDepth(const uint8_t* image) {
  return Big16(image + oldlayout::kStateIndicatorDepth);
}

bool ConvertOldFormatWorkspace(uint8_t* image, uint32_t capacity, uint32_t& length) {
  return OldImageConversion(image, capacity, length).Run(length);
}

}  // namespace zelk
