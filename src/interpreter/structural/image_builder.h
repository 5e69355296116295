// Array images assembled in the free space above the heap top and then made
// a heap object where they lie.  Rebuilding a nested array whose parts change
// size and type is easiest while nothing in the workspace can move: the
// builder reads the workspace and allocates nothing while it writes, and the
// finished image becomes one new object, owned by a stack entry pushed
// before the build began.
//
// An image is laid out as every array object is (obj:: in header.h): a head
// word, the size word, type, a zero byte, 4 × rank, the shape, the data
// padded to a word; nested data is the item-word table and then the items,
// each a whole image whose head word is 0 unless the caller writes
// something else there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interpreter/scalar/attention_poll.h"

namespace zelk {

class Workspace;

class ImageBuilder {
 public:
  // Pushes the stack entry that will own the image and starts it at the
  // heap top.
  explicit ImageBuilder(Workspace& ws);

  size_t size() const { return size_; }

  // Begins an image at the end: head word, type, rank and shape (the size
  // word is written by End).  Returns where it starts.
  size_t Begin(uint32_t head, uint8_t type, const uint32_t* shape, uint32_t rank);
  // The same with the shape of the array `like` in the workspace.
  size_t BeginLike(uint32_t head, uint8_t type, uint32_t like);
  // Room for n item words after the shape, all 0; returns where they start.
  size_t ReserveItemWords(uint64_t n);
  // Item word k of the image begun at `start`, whose table is at `words`:
  // the next item starts here.
  void MarkItem(size_t start, size_t words, uint64_t k);
  // Pads to a whole word and writes the size word of the image at `start`.
  void End(size_t start);

  // The whole image of the workspace object at `object`, with `head` as its
  // head word.
  void CopyObject(uint32_t object, uint32_t head);

  // Simple data of the image being built: one element at a time (a boolean
  // as a bit, first element in the top bit of its word), or raw bytes.
  void AppendBoolean(uint32_t bit);
  void AppendInteger(int32_t value);
  void AppendFloat(double value);
  void AppendCharacter(uint8_t value);
  void AppendBytes(const uint8_t* data, size_t n);
  // n more bytes at the end, to be written through the pointer before
  // anything else is appended.
  uint8_t* Extend(size_t n);

  uint8_t Byte(size_t at) const;
  uint16_t Half(size_t at) const;
  uint32_t Word(size_t at) const;
  void SetWord(size_t at, uint32_t value);
  // The bytes from `at` on, for reading n of them.
  const uint8_t* At(size_t at, size_t n) const;
  // Drops everything from `at` on.
  void Truncate(size_t at);

  // Makes the finished image (begun at 0) a heap object owned by the entry
  // pushed at the start; returns its offset.
  uint32_t Place();

  // Thrown when the free space is used up; Build catches it.
  struct NoRoom {};

 private:
  int64_t Grow(size_t n);
  // Clears n bytes at `at`, or copies them there from `from`, a tick's worth
  // of words at a time, each slice reported to the ticker as done: a big
  // image answers an attention while its room is cleared or filled.
  void Fill(int64_t at, const uint8_t* from, size_t n);

  Workspace& ws_;
  AttentionTicker ticker_;
  uint32_t slot_;
  int64_t base_;
  size_t size_ = 0;
  size_t limit_;
  uint32_t booleans_ = 0;  // booleans written into the current word
};

// Runs `write` (which writes one image into the builder it is given, reading
// every offset afresh from its holder) and places the image.  When the free
// space is too small, every hole is closed and `write` runs once more; WS
// FULL when that cannot help.  Returns the new object, owned by a new top
// stack entry.
template <typename Write>
uint32_t BuildImage(Workspace& ws, Write write);

// Drops the entry of a builder that ran out of room; then WS FULL when
// `retried` or when there are no holes, else every hole is closed.
void MakeRoomForImage(Workspace& ws, bool retried);

template <typename Write>
uint32_t BuildImage(Workspace& ws, Write write) {
  for (bool retried = false;; retried = true) {
    try {
      ImageBuilder out(ws);
      write(out);
      return out.Place();
    } catch (const ImageBuilder::NoRoom&) {
      MakeRoomForImage(ws, retried);
    }
  }
}

}  // namespace zelk
