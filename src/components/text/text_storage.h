// The text engine's storage: a gap buffer (SplitVector) for the text, its
// per-character styles and the per-line and per-paragraph tables, and a
// Partitioning, an ascending table of positions (line starts, paragraph
// starts, line tops) whose entries after an edit are shifted lazily.
//
// Both keep the cost of an edit independent of the text's length: an
// insertion or deletion moves the gap from the last edit to this one, and a
// change of length shifts the positions that follow by a pending step that
// is applied only as far as later lookups reach.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace zelk {

template <typename T>
class SplitVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  SplitVector() = default;
  SplitVector(const SplitVector&) = delete;
  SplitVector& operator=(const SplitVector&) = delete;

  int32_t Length() const { return capacity_ - gapLength_; }
  int32_t Capacity() const { return capacity_; }

  T operator[](int32_t i) const { return i < part1Length_ ? body_[i] : body_[i + gapLength_]; }
  void Set(int32_t i, T value) {
    if (i < part1Length_) {
      body_[i] = value;
    } else {
      body_[i + gapLength_] = value;
    }
  }

  // Makes room for a length of at least `length` without a later
  // allocation: grows to length + extra.  Throws std::bad_alloc and leaves
  // the contents as they were when memory is short.
  void Reserve(int32_t length, int32_t extra) {
    if (length <= capacity_) return;
    int64_t capacity = int64_t(length) + std::max(extra, 0);
    if (capacity > INT32_MAX) capacity = length;
    // Left uninitialised: only the parts in use are ever read.
    std::unique_ptr<T[]> grown(new T[size_t(capacity)]);
    int32_t part2 = Length() - part1Length_;
    std::copy_n(body_.get(), part1Length_, grown.get());
    std::copy_n(body_.get() + part1Length_ + gapLength_, part2, grown.get() + capacity - part2);
    gapLength_ = int32_t(capacity) - Length();
    capacity_ = int32_t(capacity);
    body_ = std::move(grown);
  }

  // Inserts n copies of value, or n values from an array, at position p.
  void InsertValue(int32_t p, int32_t n, T value) {
    if (n <= 0) return;
    Room(n);
    GapTo(p);
    std::fill_n(body_.get() + part1Length_, n, value);
    part1Length_ += n;
    gapLength_ -= n;
  }
  void InsertArray(int32_t p, const T* values, int32_t n) {
    if (n <= 0) return;
    Room(n);
    GapTo(p);
    std::copy_n(values, n, body_.get() + part1Length_);
    part1Length_ += n;
    gapLength_ -= n;
  }
  void Insert(int32_t p, T value) { InsertValue(p, 1, value); }

  void Delete(int32_t p, int32_t n) {
    if (n <= 0) return;
    if (p == 0 && n == Length()) {
      part1Length_ = 0;
      gapLength_ = capacity_;
      return;
    }
    GapTo(p);
    gapLength_ += n;
  }
  void Clear() { Delete(0, Length()); }

  // Gives back the room a large deletion left: when the capacity is more
  // than four times what is held (and more than kKeptRoom elements), the
  // contents move into a buffer of half as much again as they need.  Never
  // fails: when memory is short the old buffer stays.
  static constexpr int32_t kKeptRoom = 16384;
  bool ReleaseSpareRoom() {
    const int32_t length = Length();
    if (capacity_ <= kKeptRoom || capacity_ / 4 <= length) return false;
    const int32_t capacity = std::max(length + length / 2, 64);
    std::unique_ptr<T[]> smaller(new (std::nothrow) T[size_t(capacity)]);
    if (!smaller) return false;
    const int32_t part2 = length - part1Length_;
    std::copy_n(body_.get(), part1Length_, smaller.get());
    std::copy_n(body_.get() + part1Length_ + gapLength_, part2, smaller.get() + capacity - part2);
    gapLength_ = capacity - length;
    capacity_ = capacity;
    body_ = std::move(smaller);
    return true;
  }

  // The n elements from p as one contiguous run (the gap moves out of the
  // way when it lies inside them).
  const T* RangePointer(int32_t p, int32_t n) {
    if (p < part1Length_ && p + n > part1Length_) GapTo(p);
    return p < part1Length_ ? body_.get() + p : body_.get() + p + gapLength_;
  }
  // The whole content as one run, with room for one more element after it.
  T* BufferPointer() {
    Room(1);
    GapTo(Length());
    return body_.get();
  }
  // The first position in [from, to) holding value, or `to`.
  int32_t Find(int32_t from, int32_t to, T value) const {
    auto scan = [&](int32_t a, int32_t b, int32_t shift) -> int32_t {
      const T* base = body_.get() + shift;
      if constexpr (sizeof(T) == 1) {
        const void* hit = a < b ? std::memchr(base + a, int(value), size_t(b - a)) : nullptr;
        return hit ? int32_t(static_cast<const T*>(hit) - base) : b;
      } else {
        for (int32_t i = a; i < b; ++i) {
          if (base[i] == value) return i;
        }
        return b;
      }
    };
    int32_t mid = std::clamp(part1Length_, from, std::max(from, to));
    int32_t hit = scan(from, mid, 0);
    if (hit < mid) return hit;
    return scan(mid, to, gapLength_);
  }
  void CopyOut(int32_t p, int32_t n, T* out) const {
    int32_t first = std::clamp(part1Length_ - p, 0, n);
    std::copy_n(body_.get() + p, first, out);
    std::copy_n(body_.get() + p + first + gapLength_, n - first, out + first);
  }

 private:
  void Room(int32_t n) {
    if (gapLength_ < n) Reserve(Length() + n, std::max(Length() / 2, 64));
  }
  void GapTo(int32_t p) {
    if (p == part1Length_) return;
    T* data = body_.get();
    if (p < part1Length_) {
      std::memmove(data + p + gapLength_, data + p, sizeof(T) * size_t(part1Length_ - p));
    } else {
      std::memmove(data + part1Length_, data + part1Length_ + gapLength_, sizeof(T) * size_t(p - part1Length_));
    }
    part1Length_ = p;
  }

  std::unique_ptr<T[]> body_;
  int32_t capacity_ = 0;
  int32_t part1Length_ = 0;
  int32_t gapLength_ = 0;
};

// The characters' style indexes.  While every character has the same
// index none is stored, so a text in one style costs no memory for its
// styles; the first character given another index spreads the table into a
// SplitVector, and it folds back when the text is emptied or filled with one
// index.
class CharStyleBuffer {
 public:
  int32_t Length() const { return uniform_ ? length_ : each_.Length(); }
  bool Uniform() const { return uniform_; }
  uint16_t operator[](int32_t i) const { return uniform_ ? value_ : each_[i]; }

  // Throws std::bad_alloc (changing nothing) when the table must spread
  // and memory is short; Spread() beforehand makes it safe.
  void Set(int32_t i, uint16_t value) {
    if (uniform_) {
      if (value == value_) return;
      Spread(0);
    }
    each_.Set(i, value);
  }
  // Every character to one index.
  void Fill(uint16_t value) {
    length_ = Length();
    value_ = value;
    if (!uniform_) {
      each_.Delete(0, each_.Length());
      uniform_ = true;
    }
  }
  // Room for `length` indexes, and when n characters of index `value` are
  // to go in among others, the table spread beforehand, so that the
  // insertion cannot fail.  Throws std::bad_alloc, changing nothing.
  void Reserve(int32_t length, int32_t extra, uint16_t value) {
    if (uniform_ && (value == value_ || length_ == 0)) return;
    if (uniform_) Spread(std::max(length - length_, 0) + std::max(extra, 0));
    each_.Reserve(length, extra);
  }
  void InsertValue(int32_t p, int32_t n, uint16_t value) {
    if (n <= 0) return;
    if (uniform_ && length_ == 0) value_ = value;
    if (uniform_ && value == value_) {
      length_ += n;
      return;
    }
    if (uniform_) Spread(n);
    each_.InsertValue(p, n, value);
  }
  void Delete(int32_t p, int32_t n) {
    if (n <= 0) return;
    if (uniform_) {
      length_ -= n;
      return;
    }
    each_.Delete(p, n);
    if (each_.Length() == 0) {
      uniform_ = true;
      length_ = 0;
    }
  }
  bool ReleaseSpareRoom() { return each_.ReleaseSpareRoom(); }
  int64_t CapacityBytes() const { return int64_t(each_.Capacity()) * int64_t(sizeof(uint16_t)); }
  // The table stored index by index, with room for `extra` more.
  void Spread(int32_t extra) {
    if (!uniform_) return;
    each_.Reserve(length_ + std::max(extra, 0), length_ / 2);
    each_.InsertValue(0, length_, value_);
    uniform_ = false;
  }

 private:
  SplitVector<uint16_t> each_;
  bool uniform_ = true;
  uint16_t value_ = 0;
  int32_t length_ = 0;
};

// Partitions of a range: entry 0 is 0, the entries ascend, and entry
// Partitions() is the end of the range.  Entries after stepPartition_ still
// lack stepLength_, which the lookups add.
class Partitioning {
 public:
  Partitioning() { body_.Insert(0, 0); }

  int32_t Partitions() const { return body_.Length() - 1; }
  int32_t PositionFromPartition(int32_t p) const {
    int32_t pos = body_[p];
    return p > stepPartition_ ? pos + stepLength_ : pos;
  }
  // The partition holding pos: the last whose start is at or before it,
  // and the last partition for a position at or past the end.
  int32_t PartitionFromPosition(int32_t pos) const {
    int32_t n = Partitions();
    if (n < 1) return 0;
    if (pos >= PositionFromPartition(n)) return n - 1;
    int32_t lower = 0, upper = n;
    while (lower < upper) {
      int32_t middle = (upper + lower + 1) / 2;
      if (pos < PositionFromPartition(middle)) {
        upper = middle - 1;
      } else {
        lower = middle;
      }
    }
    return lower;
  }
  // The first partition whose start is at or after pos (Partitions() when
  // none is).
  int32_t FirstPartitionAtOrAfter(int32_t pos) const {
    int32_t lower = 0, upper = Partitions();
    while (lower < upper) {
      int32_t middle = (lower + upper) / 2;
      if (PositionFromPartition(middle) < pos) {
        lower = middle + 1;
      } else {
        upper = middle;
      }
    }
    return lower;
  }

  // Adds delta to every entry after partition p.
  void ShiftAfter(int32_t p, int32_t delta) {
    if (delta == 0 || p >= Partitions()) return;
    if (stepLength_ != 0) {
      if (p >= stepPartition_) {
        ApplyStep(p);
      } else if (p >= stepPartition_ - Partitions() / 10) {
        BackStep(p);
      } else {
        ApplyStep(Partitions());
        stepPartition_ = p;
      }
    } else {
      stepPartition_ = p;
    }
    stepLength_ += delta;
  }
  // A new entry at index p (1 to Partitions()), the old entry p and those
  // after it moving up one index.
  void InsertPartition(int32_t p, int32_t pos) {
    if (stepPartition_ < p) ApplyStep(p);
    body_.Insert(p, pos);
    ++stepPartition_;
  }
  // New entries at p .. p + n - 1 (ascending, between their neighbours).
  void InsertPartitions(int32_t p, const int32_t* positions, int32_t n) {
    if (n <= 0) return;
    if (stepPartition_ < p) ApplyStep(p);
    body_.InsertArray(p, positions, n);
    stepPartition_ += n;
  }
  // Removes entry p (1 to Partitions() - 1), or n entries from p.
  void RemovePartition(int32_t p) { RemovePartitions(p, 1); }
  void RemovePartitions(int32_t p, int32_t n) {
    if (n <= 0) return;
    if (stepPartition_ < p + n - 1) ApplyStep(p + n - 1);
    stepPartition_ -= n;
    body_.Delete(p, n);
  }
  void SetPosition(int32_t p, int32_t pos) {
    if (stepPartition_ < p) ApplyStep(p);
    body_.Set(p, pos);
  }
  // Room for n more entries without allocating.
  void Reserve(int32_t n, int32_t extra) { body_.Reserve(body_.Length() + n, extra); }
  bool ReleaseSpareRoom() { return body_.ReleaseSpareRoom(); }
  int64_t CapacityBytes() const { return int64_t(body_.Capacity()) * int64_t(sizeof(int32_t)); }
  // Back to one empty partition... or none: entry 0 only.
  void Clear() {
    body_.Clear();
    body_.Insert(0, 0);
    stepPartition_ = 0;
    stepLength_ = 0;
  }

 private:
  void ApplyStep(int32_t upTo) {
    upTo = std::min(upTo, Partitions());
    if (stepLength_ != 0) {
      for (int32_t i = stepPartition_ + 1; i <= upTo; ++i) body_.Set(i, body_[i] + stepLength_);
    }
    stepPartition_ = upTo;
    if (stepPartition_ >= Partitions()) {
      stepPartition_ = Partitions();
      stepLength_ = 0;
    }
  }
  void BackStep(int32_t p) {
    if (stepLength_ != 0) {
      for (int32_t i = p + 1; i <= stepPartition_; ++i) body_.Set(i, body_[i] - stepLength_);
    }
    stepPartition_ = p;
  }

  SplitVector<int32_t> body_;
  int32_t stepPartition_ = 0;
  int32_t stepLength_ = 0;
};

}  // namespace zelk
