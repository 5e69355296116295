// A saved stack moved to the top of a workspace of another size.  The walk
// follows the layout the integrity check reads: the chain of state-indicator
// frames from the newest, each level's entries between one frame and the
// next (the locals' entries below a function's frame, the mark below an
// input level's), and among a level's entries the resume frames of the
// operators that wait in it and the links to them.
#include "interpreter/engine/stack_relocation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/engine/work_buffers.h"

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
    for (const Frame& f : frames_) CheckFrameWords(f);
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
      links_.push_back({frame, uint32_t(e)});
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
      const resumeframe::WordKind* kinds = vocabulary_.resumeWords[code / 4];
      Require(kinds != nullptr);
      frames_.push_back({uint32_t(top), kinds});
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
      if (!(tag & obj::kFree)) {
        objects_.push_back(uint32_t(at));
        if ((tag & obj::kOwnerKindMask) != obj::kOwnerObject) Follow(int64_t(at) + obj::kBackPointer);
      }
      at += uint64_t(size) + 4;
    }
  }

  // Every word of a resume frame as its row declares it, once the stack
  // and the back pointers are in place: a resumption reads the arrays the
  // holders hold by the cursors and counts, and trusts them.
  struct Frame {
    uint32_t top;
    const resumeframe::WordKind* kinds;
  };

  uint32_t Word(const Frame& f, uint32_t k) const {
    return image_.u32(int64_t(f.top) + int64_t(k) * entry::kBytes + entry::kValue);
  }

  // The array a holder word holds: a live object owned from that word,
  // with the shape of an array of a rank the engine allows.  0 for none.
  uint32_t HeldArray(uint32_t holder) const {
    if (holder == 0) return 0;
    Require(uint64_t(holder) + 4 <= image_.size());
    const uint32_t object = image_.u32(holder);
    Require(std::binary_search(objects_.begin(), objects_.end(), object));
    Require(OwnerSlotOf(image_, object) == int64_t(holder));
    const uint32_t rank = ArrayRank(image_, object);
    Require(rank <= scratchbuf::kWords &&
            image_.u32(int64_t(object) + obj::kSize) >= uint64_t(obj::kShape) + 4 * uint64_t(rank));
    return object;
  }

  void CheckFrameWords(const Frame& f) {
    using resumeframe::WordKind;
    const auto wordAt = [](uint32_t at) { return at / uint32_t(entry::kBytes); };
    uint32_t arrays[2] = {0, 0};  // right, left
    for (const uint32_t side : {0u, 1u}) {
      const uint32_t at = wordAt(side == 0 ? resumeframe::kRightOwner : resumeframe::kLeftOwner);
      const WordKind kind = f.kinds[at];
      if (kind != WordKind::kHolder && kind != WordKind::kHolderOrNone) continue;
      arrays[side] = HeldArray(Word(f, at));
      Require(kind == WordKind::kHolderOrNone || arrays[side] != 0);
    }
    const uint32_t count = Word(f, wordAt(resumeframe::kCount));
    for (uint32_t k = 0; k < resumeframe::kEntries; ++k) {
      const uint32_t value = Word(f, k);
      switch (f.kinds[k]) {
        case WordKind::kCode:
          Require(value == Word(f, 0) && k == 0);
          break;
        case WordKind::kHolder:
          Require(HeldArray(value) != 0);
          break;
        case WordKind::kHolderOrNone:
          HeldArray(value);
          break;
        case WordKind::kRightOffset:
        case WordKind::kLeftOffset: {
          const uint32_t array = arrays[f.kinds[k] == WordKind::kLeftOffset];
          if (array != 0) Require(value <= image_.u32(int64_t(array) + obj::kSize));
          break;
        }
        case WordKind::kStep:
          Require(value <= 8);
          break;
        case WordKind::kBitsLeft:
          Require((value & 0xFFFF) <= 32);
          break;
        case WordKind::kItemsOfInitial: {
          const uint32_t array = HeldArray(Word(f, wordAt(resumeframe::kInitial)));
          Require(array != 0 && ElementCount(image_, array) == value);
          break;
        }
        case WordKind::kItemsOfBoth:
          Require(arrays[0] != 0 && arrays[1] != 0 &&
                  ElementCount(image_, arrays[0]) * ElementCount(image_, arrays[1]) == value);
          break;
        case WordKind::kDone: {
          // The item results of the calls made lie above the frame, the
          // link of the call that waits just above them.
          Require(value < count || (value == count && count == 0));
          for (const auto& [frame, link] : links_)
            if (frame == f.top) Require(uint64_t(link) + uint64_t(value + 1) * entry::kBytes == f.top);
          break;
        }
        case WordKind::kAnyBits:
        case WordKind::kOwnCounter:
        case WordKind::kUnread:
          break;
      }
    }
  }

  Workspace& image_;
  const Vocabulary& vocabulary_;
  std::vector<Frame> frames_;
  std::vector<std::pair<uint32_t, uint32_t>> links_;  // (frame, link)
  std::vector<uint32_t> objects_;  // the live objects, in heap order
  uint32_t oldPointer_;
  uint32_t oldEnd_;
  int64_t delta_;
};

}  // namespace

bool PlaceSavedStack(Workspace& image) {
  const uint32_t stackPointer = image.u32(hdr::kStackPointer);
  const uint32_t stackEnd = image.u32(hdr::kWorkspaceSize);
  if (stackEnd < stackPointer || stackEnd - stackPointer < 4 || stackEnd % 4 != 0) return false;
  // Saved at this size the stack goes back where it was: the same walk,
  // moving by nothing, checks it.
  try {
    StackMove(image, stackPointer, stackEnd).Run();
  } catch (const NotASavedStack&) {
    return false;
  }
  return true;
}

}  // namespace zelk
