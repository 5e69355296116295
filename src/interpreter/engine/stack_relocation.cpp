// A saved stack moved to the top of a workspace of another size.  The walk
// follows the layout the integrity check reads: the chain of state-indicator
// frames from the newest, each level's entries between one frame and the
// next (the locals' entries below a function's frame, the mark below an
// input level's), and among a level's entries the resume frames of the
// operators that wait in it and the links to them.
#include "interpreter/engine/stack_relocation.h"

#include <cstring>

#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace {

// Thrown where the stack is not laid out as a saved stack is.
struct NotASavedStack {};

void Require(bool condition) {
  if (!condition) throw NotASavedStack{};
}

class StackMove {
 public:
  StackMove(Workspace& image, uint32_t oldPointer, uint32_t oldEnd)
      : image_(image),
        vocabulary_(image.vocabulary()),
        oldPointer_(oldPointer),
        oldEnd_(oldEnd),
        delta_(int64_t(image.size()) - int64_t(oldEnd)) {}

  void Run() {
    const uint32_t length = oldEnd_ - oldPointer_;
    const uint32_t heapTop = image_.u32(hdr::kHeapTop);
    const uint32_t newPointer = image_.size() - length;
    Require(heapTop <= newPointer);
    std::memmove(image_.at(newPointer, length), image_.at(heapTop, length), length);
    image_.setU32(hdr::kStackPointer, newPointer);
    image_.setU32(hdr::kWorkspaceSize, image_.size());
    Require(InOldStack(image_.u32(hdr::kSiHead)));
    Follow(hdr::kSiHead);
    Follow(hdr::kRunningBinding);
    MoveLevels(newPointer);
    MoveBackPointers(heapTop);
  }

 private:
  bool InOldStack(uint32_t offset) const { return offset >= oldPointer_ && offset < oldEnd_; }
  uint32_t Moved(uint32_t offset) const { return uint32_t(int64_t(offset) + delta_); }

  // The word at `word` follows the stack when it names a place on it.
  void Follow(int64_t word) {
    const uint32_t value = image_.u32(word);
    if (InOldStack(value)) image_.setU32(word, Moved(value));
  }

  // The frames from the newest: each one's link (to the next older frame,
  // 0 in the stack's bottom word), saved stack pointer and binding; and the
  // entries of the level each one opened.
  void MoveLevels(uint32_t stackPointer) {
    const uint64_t end = image_.size();
    int64_t segmentTop = stackPointer;
    uint8_t openedKind = image_.u8(hdr::kLevelKind) & symrec::kKindMask;
    uint32_t link = image_.u32(hdr::kSiHead);
    for (;;) {
      Require(link >= segmentTop && uint64_t(link) + 4 <= end);
      const uint32_t older = image_.u32(link);
      if (older == 0) {
        Require(uint64_t(link) + 4 == end);
        MoveLevelEntries(segmentTop, link);  // immediate execution's
        return;
      }
      Require(InOldStack(older) && Moved(older) > link);
      image_.setU32(link, Moved(older));
      const int64_t frame = int64_t(link) - siframe::kBodyBytes;
      Require(frame >= segmentTop);
      Follow(frame + siframe::kStackPointer);
      Follow(frame + siframe::kBinding);
      MoveLevelEntries(segmentTop, LevelEntriesEnd(frame, openedKind, segmentTop));
      openedKind = image_.u8(frame + siframe::kLevelKind) & symrec::kKindMask;
      segmentTop = int64_t(link) + 4;
      link = Moved(older);
    }
  }

  // Where the entries of the level a frame opened end: at the mark below an
  // input level's frame, or at the lowest of the entries below a function's
  // that keep its locals' outer bindings and its control structures.
  int64_t LevelEntriesEnd(int64_t frame, uint8_t openedKind, int64_t segmentTop) const {
    int64_t lowest;
    if (openedKind == levelkind::kEvaluatedInput) {
      lowest = frame - levelkind::kEvaluatedInputMarkBytes;
    } else {
      Require(IsDefinedFunctionKind(openedKind));
      const int64_t count = int64_t(image_.u16(frame + siframe::kEntryCount)) + 1;
      lowest = frame - count * localentry::kBytes;
    }
    Require(lowest >= segmentTop);
    return lowest;
  }

  // A level's own entries [from, to): the links to the resume frames of the
  // operators that wait in the level follow their frames, and each frame
  // the owner slots its resume row names.  A frame's top word holds its
  // resume code, a link the offset of a frame deeper in the level: no code
  // is the offset of a place on the stack, which lies above the heap.
  void MoveLevelEntries(int64_t from, int64_t to) {
    Require(from <= to && (to - from) % entry::kBytes == 0);
    for (int64_t e = from; e < to;) {
      if (image_.u8(e + entry::kTag) != syn::kFrameWord) {
        e += entry::kBytes;
        continue;
      }
      const uint32_t value = image_.u32(e + entry::kValue);
      if (value <= kLastResumeCode) {
        e = MoveResumeFrame(e, value, to);
        continue;
      }
      Require(InOldStack(value));
      const uint32_t frame = Moved(value);
      Require(frame > e && frame < to && (frame - e) % entry::kBytes == 0 &&
              image_.u8(frame + entry::kTag) == syn::kFrameWord &&
              image_.u32(frame + entry::kValue) <= kLastResumeCode);
      image_.setU32(e + entry::kValue, frame);
      e += entry::kBytes;
    }
  }

  // The resume frame whose top word (resume code `code`) is at `top`: its
  // owner slots follow the stack.  Returns the offset after its words.
  int64_t MoveResumeFrame(int64_t top, uint32_t code, int64_t levelEnd) {
    uint32_t words = 0;
    uint32_t ownerSlots = 0;
    if (code == resumecode::kSelectiveAssignment) {
      words = resumeframe::kSelectionEntries;
    } else if (code % 4 == 0 && vocabulary_.resumes[code / 4] != nullptr) {
      words = resumeframe::kEntries;
      ownerSlots = vocabulary_.resumeOwnerSlotWords[code / 4];
    }
    Require(words != 0 && top + int64_t(words) * entry::kBytes <= levelEnd);
    for (uint32_t k = 0; k < words; ++k) {
      const int64_t word = top + int64_t(k) * entry::kBytes;
      Require(image_.u8(word + entry::kTag) == syn::kFrameWord);
      if (ownerSlots & (1u << k)) Follow(word + entry::kValue);
    }
    return top + int64_t(words) * entry::kBytes;
  }

  // Every live object whose owner lies on the stack (a stack entry, a
  // localised name's entry, a frame's word) is owned from its new place.
  // The heap lies below every stack offset, so an object owned by another
  // object, a record or a header word keeps its back pointer.
  void MoveBackPointers(uint32_t heapTop) {
    for (uint64_t at = FirstHeapObject(image_); at < heapTop;) {
      const uint32_t size = image_.u32(int64_t(at) + obj::kSize);
      Require(size >= obj::kHeaderBytes);
      const uint8_t tag = image_.u8(int64_t(at) + obj::kTag);
      if (!(tag & obj::kFree) && (tag & obj::kOwnerKindMask) != obj::kOwnerObject)
        Follow(int64_t(at) + obj::kBackPointer);
      at += uint64_t(size) + 4;
    }
  }

  Workspace& image_;
  const Vocabulary& vocabulary_;
  uint32_t oldPointer_;
  uint32_t oldEnd_;
  int64_t delta_;
};

}  // namespace

bool PlaceSavedStack(Workspace& image) {
  const uint32_t stackPointer = image.u32(hdr::kStackPointer);
  const uint32_t stackEnd = image.u32(hdr::kWorkspaceSize);
  if (stackEnd < stackPointer || stackEnd - stackPointer < 4 || stackEnd % 4 != 0) return false;
  if (stackEnd == image.size()) {
    // Saved at this size: the stack goes back where it was.
    const uint32_t length = stackEnd - stackPointer;
    std::memmove(image.at(stackPointer, length), image.at(image.u32(hdr::kHeapTop), length), length);
    return true;
  }
  try {
    StackMove(image, stackPointer, stackEnd).Run();
  } catch (const NotASavedStack&) {
    return false;
  }
  return true;
}

}  // namespace zelk
