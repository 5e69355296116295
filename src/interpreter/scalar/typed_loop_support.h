// What the typed loops of the scalar functions share: readers of the three
// numeric element kinds (a packed bit, a 32-bit integer, a double) through a
// cursor and an element step, writers of integer, double and packed boolean
// results, and the slicing that lets a tight loop tick the attention
// countdown once per 65536 elements.
//
// Every pointer here is inside a run the driver checked once for the whole
// call (TypedLoopCall); the data may be unaligned, so loads go through memcpy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "interpreter/engine/element_types.h"
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/double_math.h"

namespace zelk::typed {

using ::zelk::LoadWord;
using ::zelk::StoreWord;
inline int32_t LoadInt(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StoreInt(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
inline double LoadDouble(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void StoreDouble(uint8_t* p, double v) { std::memcpy(p, &v, 8); }

// Runs of doubles between the image and a block by vector moves: the
// compiler's own copy of a short run of unknown length is a string
// instruction, several times slower here.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) inline void CopyOut(
    uint8_t* out, const double* y, int n) {
  for (int i = 0; i < n; ++i) StoreDouble(out + 8 * i, y[i]);
}
__attribute__((optimize("no-tree-loop-distribute-patterns"))) inline void CopyIn(
    double* y, const uint8_t* in, int n) {
  for (int i = 0; i < n; ++i) y[i] = LoadDouble(in + 8 * i);
}

inline uint32_t SymbolOf(const TypedLoopCall& call) { return (call.symbolTimesFour / 4) & 0x7F; }

// --- readers -----------------------------------------------------------------
// Each reads the next element and moves its cursor on; a single element (step
// 0) is read again at every position.  A reader keeps its own copy of the
// cursor (a byte pointer stored in memory would be reloaded after every store
// of a result byte); the loops copy it back into the call when they end.

struct IntegerReader {
  const uint8_t* cursor;
  uint32_t step;
  int32_t Next() {
    const int32_t v = LoadInt(cursor);
    cursor += step;
    return v;
  }
  double NextDouble() { return double(Next()); }
  // The next n elements as doubles.
  void Fill(double* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = NextDouble();
  }
};

struct DoubleReader {
  const uint8_t* cursor;
  uint32_t step;
  double Next() {
    const double v = LoadDouble(cursor);
    cursor += step;
    return v;
  }
  double NextDouble() { return Next(); }
  void Fill(double* out, int n) {
    if (step == 8) {
      CopyIn(out, cursor, n);
      cursor += 8 * size_t(n);
      return;
    }
    for (int i = 0; i < n; ++i) out[i] = Next();
  }
};

// Packed booleans, from bit 31 of each word down.  A single boolean keeps its
// position at 31 for ever.  A word is loaded only when its first bit is
// wanted, so the reader never touches the word after the last element.
struct BitReader {
  const uint8_t* cursor;
  bool single;
  int position = 31;
  uint32_t word = 0;
  BitReader(const uint8_t* c, uint32_t step) : cursor(c), single(step == 0) {
    if (single) word = LoadWord(cursor);
  }
  int32_t Next() {
    if (single) return int32_t(word >> 31);
    if (position == 31) word = LoadWord(cursor);
    const int32_t bit = int32_t((word >> position) & 1);
    if (position == 0) {
      position = 31;
      cursor += 4;
    } else {
      --position;
    }
    return bit;
  }
  double NextDouble() { return double(Next()); }
  void Fill(double* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = NextDouble();
  }
};

// Element i of a run, by element kind, for loops that walk by index.
struct IntegerAt {
  const uint8_t* data;
  int32_t operator()(int64_t i) const { return LoadInt(data + 4 * i); }
};
struct BitAt {
  const uint8_t* data;
  int32_t operator()(int64_t i) const { return int32_t(BooleanAt(data, uint64_t(i))); }
};
struct DoubleAt {
  const uint8_t* data;
  double operator()(int64_t i) const { return LoadDouble(data + 8 * i); }
};
template <typename Element>
struct AsDouble {
  Element at;
  double operator()(int64_t i) const { return double(at(i)); }
};

// --- writers -----------------------------------------------------------------

// Packs result bits from bit 31 down; Finish stores a partial last word with
// the bits after the last element zero.
struct BitWriter {
  uint8_t* cursor;
  uint32_t word = 0;
  int filled = 0;
  explicit BitWriter(uint8_t* c) : cursor(c) {}
  void Put(uint32_t bit) {
    word = word << 1 | bit;
    if (++filled == 32) {
      StoreWord(cursor, word);
      cursor += 4;
      word = 0;
      filled = 0;
    }
  }
  // The first k bits of `bits` (1 ≤ k ≤ 32, from bit 31 down).
  void PutBits(uint32_t bits, int k) {
    const int room = 32 - filled;
    if (k < room) {
      word = (word << k) | (bits >> (32 - k));
      filled += k;
      return;
    }
    StoreWord(cursor, room == 32 ? bits : (word << room) | (bits >> (32 - room)));
    cursor += 4;
    const int rest = k - room;
    word = rest == 0 ? 0 : (bits << room) >> (32 - rest);
    filled = rest;
  }
  void Finish() {
    if (filled == 0) return;
    StoreWord(cursor, word << (32 - filled));
    word = 0;
    filled = 0;
  }
};

// --- attention slices ----------------------------------------------------------

// Runs body(n) over successive slices of at most 65536 elements and ticks the
// attention countdown as the scalar loops' rule asks (once for each element
// whose count still to do, itself included, is one more than a multiple of
// 65536).  body answers 0 to go on, anything else to stop with that answer.
template <typename Body>
int RunInSlices(Workspace& ws, int64_t count, Body body) {
  int64_t remaining = count;
  while (remaining > 0) {
    const int64_t n = std::min<int64_t>(remaining, kElementsPerPollTick);
    const int status = body(n);
    if (status != 0) return status;
    TickForElementsDone(ws, remaining, remaining - n);
    remaining -= n;
  }
  return 0;
}

// --- blocks of the mathematical functions ---------------------------------------

// Runs a block function of double_math.h over the elements kMathBlock at a
// time into the call's double result: `block`(left, right, out, n, undecided)
// as there, `single`(left, right) the element loop's double for an element
// the block left undecided (raising its error where it has one).  A monadic
// function reads its argument as the right one; its left buffer stays unset.
template <typename Left, typename Right, typename Block, typename Single>
int RunMathBlocks(Workspace& ws, TypedLoopCall& call, Left* left, Right& right, Block block,
                  Single single) {
  uint8_t* out = call.result;
  const int status = RunInSlices(ws, call.count, [&](int64_t n) {
    for (int64_t done = 0; done < n; done += kMathBlock) {
      const int m = int(std::min<int64_t>(kMathBlock, n - done));
      double a[kMathBlock], b[kMathBlock], y[kMathBlock];
      uint16_t undecided[kMathBlock];
      if constexpr (!std::is_same_v<Left, void>) left->Fill(a, m);
      right.Fill(b, m);
      const int count = block(a, b, y, m, undecided);
      for (int i = 0; i < count; ++i) {
        const int k = undecided[i];
        if constexpr (std::is_same_v<Left, void>)
          y[k] = single(0.0, b[k]);
        else
          y[k] = single(a[k], b[k]);
      }
      CopyOut(out, y, m);
      out += 8 * m;
    }
    return 0;
  });
  call.result = out;
  if constexpr (!std::is_same_v<Left, void>) call.left = left->cursor;
  call.right = right.cursor;
  return status;
}

}  // namespace zelk::typed
