// Array images assembled outside the workspace and then placed in the heap
// in one allocation.  Rebuilding a nested array whose parts change size and
// type is easiest while nothing in the workspace can move: the builder reads
// the workspace, allocates nothing there, and the finished image is copied
// into one new object at the end.
//
// An image is laid out as every array object is (obj:: in header.h): a head
// word, the size word, type, a zero byte, 4 × rank, the
// shape, the data padded to a word; nested data is the item-word table and
// then the items, each a whole image whose head word is 0 unless the caller
// writes something else there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

class ImageBuilder {
 public:
  // An image never grows past the workspace's size (WS FULL).
  explicit ImageBuilder(Workspace& ws);

  size_t size() const { return bytes_.size(); }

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

  uint32_t Word(size_t at) const;
  void SetWord(size_t at, uint32_t value);
  // Drops everything from `at` on.
  void Truncate(size_t at) { bytes_.resize(at); booleans_ = 0; }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  void Grow(size_t n);

  Workspace& ws_;
  std::vector<uint8_t> bytes_;
  uint32_t booleans_ = 0;  // booleans written into the current word
};

// Places the finished image (begun at 0) in the heap, owned by a new top
// stack entry; returns the object's offset.  WS FULL when it does not fit.
uint32_t PushImage(Workspace& ws, const ImageBuilder& image);

}  // namespace zelk
