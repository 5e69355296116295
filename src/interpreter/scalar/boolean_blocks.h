// Loops over packed booleans a block of words at a time.  The word formula is
// a template argument, so each loop is compiled for one formula and the
// compiler inlines and vectorises it; the attention countdown is ticked once
// per block, never per word.
//
// Booleans are packed 32 to a word, the first element in bit 31.  The word
// loops here run over whole words: a loop that writes the last word of a
// result clears the bits after the last element with ClearBitsAfterLast.
// Pointers may be unaligned (loads and stores go through memcpy).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/boolean_kernels.h"
#include "interpreter/scalar/typed_loop_support.h"

namespace zelk {

// One block is the elements of one attention tick.
constexpr int64_t kWordsPerBlock = kElementsPerPollTick / 32;

// Words holding `count` booleans.
constexpr int64_t BooleanWordCount(int64_t count) { return count <= 0 ? 0 : (count + 31) / 32; }

// Runs body(firstWord, words) over the words of a run of `count` booleans, at
// most kWordsPerBlock words at a time, and ticks the attention countdown after
// each block as the scalar loops' rule asks (once per 65536 elements, the
// last partial block included).
template <typename Body>
void ForEachWordBlock(Workspace& ws, int64_t count, Body&& body) {
  const int64_t words = BooleanWordCount(count);
  for (int64_t first = 0; first < words; first += kWordsPerBlock) {
    const int64_t n = std::min(kWordsPerBlock, words - first);
    body(first, n);
    const int64_t before = count - 32 * first;
    TickForElementsDone(ws, before, std::max<int64_t>(0, before - 32 * n));
  }
}

// out[i] = Op::Apply(left[i], right[i]) for `words` words.
template <typename Op>
inline void CombineWords(uint8_t* out, const uint8_t* left, const uint8_t* right,
                         int64_t words) {
  for (int64_t i = 0; i < words; ++i)
    typed::StoreWord(out + 4 * i,
                     Op::Apply(typed::LoadWord(left + 4 * i), typed::LoadWord(right + 4 * i)));
}

// out[i] = map(in[i]) for `words` words.
template <typename Map>
inline void MapWords(uint8_t* out, const uint8_t* in, int64_t words, Map map) {
  for (int64_t i = 0; i < words; ++i) typed::StoreWord(out + 4 * i, map(typed::LoadWord(in + 4 * i)));
}

// The same word in each of `words` words.
inline void FillWords(uint8_t* out, uint32_t word, int64_t words) {
  for (int64_t i = 0; i < words; ++i) typed::StoreWord(out + 4 * i, word);
}

// Clears the bits after element `count` in the last word of the run at `data`.
inline void ClearBitsAfterLast(uint8_t* data, int64_t count) {
  if (count <= 0 || count % 32 == 0) return;
  uint8_t* last = data + 4 * (count / 32);
  typed::StoreWord(last, KeepFirstBits(typed::LoadWord(last), count % 32));
}

// The `bits` bits (1 to 32) of a packed run from bit `position` on, the first
// in bit 31 and the bits below the last zero.  Only the words those bits lie
// in are read.
inline uint32_t LoadBitsAt(const uint8_t* data, uint64_t position, int bits) {
  const uint8_t* at = data + 4 * (position / 32);
  const int shift = int(position % 32);
  uint32_t word = typed::LoadWord(at) << shift;
  if (shift != 0 && shift + bits > 32) word |= typed::LoadWord(at + 4) >> (32 - shift);
  return KeepFirstBits(word, bits);
}

// The number of ones among the `n` bits from bit `start` of the packed run at
// `data`: whole words by their population count, the partial words at the
// two ends through LoadBitsAt.  Only the words those bits lie in are read.
inline uint64_t CountOnes(const uint8_t* data, uint64_t start, uint64_t n) {
  uint64_t ones = 0;
  if (start % 32 != 0 && n > 0) {
    const int take = int(std::min<uint64_t>(32 - start % 32, n));
    ones += uint64_t(std::popcount(LoadBitsAt(data, start, take)));
    start += uint64_t(take);
    n -= uint64_t(take);
  }
  const uint8_t* word = data + 4 * (start / 32);
  const uint64_t words = n / 32;
  for (uint64_t k = 0; k < words; ++k) ones += uint64_t(std::popcount(typed::LoadWord(word + 4 * k)));
  if (n % 32 != 0) ones += uint64_t(std::popcount(LoadBitsAt(data, start + 32 * words, int(n % 32))));
  return ones;
}

// Copies `n` bits from bit `fromBit` of the packed run at `from` to bit
// `toBit` of the packed run at `to`, a word of the target at a time; the
// target's bits outside the copied range stay as they are.  Only the words
// the copied bits lie in are read or written.
inline void CopyBits(uint8_t* to, uint64_t toBit, const uint8_t* from, uint64_t fromBit,
                     uint64_t n) {
  while (n > 0) {
    uint8_t* word = to + 4 * (toBit / 32);
    const int offset = int(toBit % 32);
    const int take = int(std::min<uint64_t>(uint64_t(32 - offset), n));
    const uint32_t bits = LoadBitsAt(from, fromBit, take) >> offset;
    const uint32_t mask = KeepFirstBits(0xFFFFFFFFu, take) >> offset;
    typed::StoreWord(word, (typed::LoadWord(word) & ~mask) | bits);
    toBit += uint64_t(take);
    fromBit += uint64_t(take);
    n -= uint64_t(take);
  }
}

// Writes the first `take` bits (1 to 32) of `bits` at bit `position` of the
// packed run at `data`; the other bits stay as they are.
inline void StoreBitsAt(uint8_t* data, uint64_t position, uint32_t bits, int take) {
  bits = KeepFirstBits(bits, take);
  const uint32_t mask = KeepFirstBits(0xFFFFFFFFu, take);
  uint8_t* word = data + 4 * (position / 32);
  const int offset = int(position % 32);
  typed::StoreWord(word, (typed::LoadWord(word) & ~(mask >> offset)) | (bits >> offset));
  if (offset + take > 32) {
    // The rest lies at the top of the next word.
    const int shift = 32 - offset;
    typed::StoreWord(word + 4, (typed::LoadWord(word + 4) & ~(mask << shift)) | (bits << shift));
  }
}

// Sets (`one`) or clears `n` bits from bit `toBit` of the packed run at `to`;
// the other bits stay as they are.
inline void FillBits(uint8_t* to, uint64_t toBit, uint64_t n, bool one) {
  while (n > 0) {
    uint8_t* word = to + 4 * (toBit / 32);
    const int offset = int(toBit % 32);
    const int take = int(std::min<uint64_t>(uint64_t(32 - offset), n));
    const uint32_t mask = KeepFirstBits(0xFFFFFFFFu, take) >> offset;
    const uint32_t old = typed::LoadWord(word);
    typed::StoreWord(word, one ? (old | mask) : (old & ~mask));
    toBit += uint64_t(take);
    n -= uint64_t(take);
  }
}

}  // namespace zelk
