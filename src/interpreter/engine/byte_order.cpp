// Byte-order conversion of words, blocks of words and stored array objects.
#include "interpreter/engine/byte_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "interpreter/engine/element_types.h"
#include "interpreter/engine/header.h"

namespace zelk {

namespace {

uint16_t LoadHalf(const uint8_t* p) {
  uint16_t h;
  std::memcpy(&h, p, 2);
  return h;
}

// Ranks beyond this are refused by every primitive; the shape buffers hold
// no more.
constexpr uint32_t kLargestRank = 63;
// Element counts fit the 32-bit count words of the descriptors.
constexpr uint64_t kLargestCount = 0x7FFFFFFF;

// The type word of an overlay package: an empty integer vector.
constexpr uint8_t kPackageRankBytes = 4;

struct Pending {
  uint32_t offset;  // of the object, from the outermost object
  uint32_t limit;   // end of the bytes it may occupy
};

// Reads (and, from the other order, first converts in place) the words of
// one object's head.
class ObjectWords {
 public:
  ObjectWords(uint8_t* object, bool foreign) : object_(object), foreign_(foreign) {}
  uint32_t Word(int64_t at) const {
    const uint32_t w = LoadWord(object_ + at);
    return foreign_ ? __builtin_bswap32(w) : w;
  }
  uint16_t Half(int64_t at) const {
    const uint16_t h = LoadHalf(object_ + at);
    return foreign_ ? __builtin_bswap16(h) : h;
  }
  void ConvertWord(int64_t at) const {
    if (foreign_) SwapWord32(object_ + at);
  }
  void ConvertHalf(int64_t at) const {
    if (foreign_) SwapWord16(object_ + at);
  }

 private:
  uint8_t* object_;
  bool foreign_;
};

// Takes the header and data of one object; nested items and an empty
// array's prototype go on the stack.
ArrayConversion TakeOne(uint8_t* base, Pending at, bool foreign, std::vector<Pending>& pending) {
  if (at.offset % 4 != 0 || uint64_t(at.offset) + 12 > at.limit) return ArrayConversion::kMalformed;
  uint8_t* object = base + at.offset;
  const ObjectWords words(object, foreign);
  const uint32_t size = words.Word(obj::kSize);
  const uint16_t shapeBytes = words.Half(obj::kRankBytes);
  const uint8_t type = object[obj::kType];
  if (shapeBytes % 4 != 0 || shapeBytes / 4 > kLargestRank || size % 4 != 0 ||
      size < 12u + shapeBytes || size > at.limit - at.offset || !IsStoredElementType(type))
    return ArrayConversion::kMalformed;
  words.ConvertWord(obj::kSize);
  words.ConvertHalf(obj::kRankBytes);
  const uint32_t rank = shapeBytes / 4;
  uint64_t count = 1;
  for (uint32_t i = 0; i < rank; ++i) {
    words.ConvertWord(obj::kShape + 4 * i);
    // Every item fits the count words too, even where a later 0 empties the
    // array: the primitives take a shape item as a count of its own.
    const uint32_t item = LoadWord(object + obj::kShape + 4 * i);
    if (item > kLargestCount) return ArrayConversion::kMalformed;
    count *= item;
    if (count > kLargestCount) count = kLargestCount + 1;  // bounded: refused below
  }
  if (count > kLargestCount) return ArrayConversion::kMalformed;
  const uint32_t dataStart = 12 + shapeBytes;
  const uint32_t dataBytes = size - dataStart;
  uint8_t* data = object + dataStart;
  if (foreign && type == etype::kInteger && shapeBytes == kPackageRankBytes && count == 0 &&
      size > 16)
    return ArrayConversion::kUnsupported;
  if (type != etype::kNested && ElementDataBytes(type, count) > dataBytes)
    return ArrayConversion::kMalformed;
  switch (type) {
    case etype::kCharacter:
      return ArrayConversion::kDone;
    case etype::kBoolean: {
      const uint64_t wordCount = (count + 31) / 32;
      if (foreign)
        for (uint64_t i = 0; i < wordCount; ++i) SwapWord32(data + 4 * i);
      // Bits past the last element are zero: counts and reductions take
      // whole words.
      if (count % 32 != 0) {
        uint8_t* last = data + 4 * (wordCount - 1);
        StoreWord(last, LoadWord(last) & ~(~uint32_t(0) >> (count % 32)));
      }
      return ArrayConversion::kDone;
    }
    case etype::kFloat:
      for (uint64_t i = 0; i < count; ++i) {
        uint8_t* element = data + 8 * i;
        if (foreign) std::reverse(element, element + 8);
        double v;
        std::memcpy(&v, element, 8);
        // No computation makes an infinity or a NaN.
        if (!std::isfinite(v)) return ArrayConversion::kMalformed;
      }
      return ArrayConversion::kDone;
    case etype::kNested: {
      if (count == 0) {
        // An empty array carries its prototype inline, right after the shape.
        if (dataBytes >= 12) pending.push_back(Pending{at.offset + dataStart, at.offset + size});
        return ArrayConversion::kDone;
      }
      if (count * 4 > dataBytes) return ArrayConversion::kMalformed;
      const uint32_t tableEnd = dataStart + uint32_t(count) * 4;
      if (foreign)
        for (uint64_t i = 0; i < count; ++i) SwapWord32(data + 4 * i);
      // Items may repeat an offset (taken once) but never overlap one
      // another or the table: each is taken exactly once, so the work is
      // bounded by the object's bytes.  They lie in table order as a rule;
      // any other order is sorted first.
      auto takeItems = [&](auto next, uint64_t n) {
        uint32_t floor = tableEnd, previous = 0;
        for (uint64_t i = 0; i < n; ++i) {
          const uint32_t item = next(i);
          if (i > 0 && item == previous) continue;
          if (item < floor || item % 4 != 0 || uint64_t(item) + 12 > size) return false;
          const uint32_t itemSize = ObjectWords(object + item, foreign).Word(obj::kSize);
          if (itemSize < 12 || itemSize > size - item) return false;
          floor = item + itemSize;
          previous = item;
          pending.push_back(Pending{at.offset + item, at.offset + item + itemSize});
        }
        return true;
      };
      const size_t pendingBefore = pending.size();
      if (takeItems([data](uint64_t i) { return LoadWord(data + 4 * i); }, count))
        return ArrayConversion::kDone;
      pending.resize(pendingBefore);
      std::vector<uint32_t> items(count);
      for (uint64_t i = 0; i < count; ++i) items[i] = LoadWord(data + 4 * i);
      std::sort(items.begin(), items.end());
      if (!takeItems([&items](uint64_t i) { return items[i]; }, count))
        return ArrayConversion::kMalformed;
      return ArrayConversion::kDone;
    }
    default:  // integers and 16-byte cells: whole words
      if (foreign)
        for (uint64_t i = 0; i < ElementDataBytes(type, count); i += 4) SwapWord32(data + i);
      return ArrayConversion::kDone;
  }
}

}  // namespace

uint8_t* SwapWord32(uint8_t* p) {
  std::swap(p[0], p[3]);
  std::swap(p[1], p[2]);
  return p + 4;
}

uint8_t* SwapWord16(uint8_t* p) {
  std::swap(p[0], p[1]);
  return p + 2;
}

void BigEndianWords(uint32_t* words, size_t count) {
  if constexpr (!kNativeIsBigEndian) {
    // Two words at a time: reversing eight bytes reverses each word and
    // swaps the pair, which the rotation puts back.
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
      uint64_t pair;
      std::memcpy(&pair, words + i, 8);
      pair = __builtin_bswap64(pair);
      pair = pair >> 32 | pair << 32;
      std::memcpy(words + i, &pair, 8);
    }
    if (i < count) words[i] = __builtin_bswap32(words[i]);
  }
}

bool ArrayLooksForeign(const uint8_t* object) {
  const uint16_t shapeBytes = LoadHalf(object + obj::kRankBytes);
  const uint32_t probe = shapeBytes != 0 ? shapeBytes : LoadWord(object + obj::kSize);
  // Read in this machine's order, a value written in the other order has
  // its low-order byte zero.
  const uint8_t lowByte = uint8_t(probe);
  return lowByte == 0;
}

ArrayConversion TakeStoredArray(uint8_t* object, uint32_t available, bool foreign) {
  std::vector<Pending> pending{Pending{0, available}};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    const ArrayConversion result = TakeOne(object, next, foreign, pending);
    if (result != ArrayConversion::kDone) return result;
  }
  return ArrayConversion::kDone;
}

ArrayConversion TakeExchangeArray(uint8_t* object, uint32_t available) {
  const ArrayConversion taken = TakeStoredArray(object, available, false);
  if (taken != ArrayConversion::kDone) return taken;
  // The array is known to be whole: its items are walked again for what
  // crosses the boundary.  Repeated offsets are walked again; the work stays
  // bounded by the item words.
  std::vector<uint32_t> pending{0};
  while (!pending.empty()) {
    const uint32_t at = pending.back();
    pending.pop_back();
    uint8_t* item = object + at;
    const uint8_t type = item[obj::kType];
    if (item[obj::kZero] != 0 ||
        (type != etype::kBoolean && type != etype::kInteger && type != etype::kFloat &&
         type != etype::kCharacter && type != etype::kNested))
      return ArrayConversion::kMalformed;
    // An item's tag word is nobody's; the outermost one's is the adopter's.
    if (at != 0) StoreWord(item, 0);
    if (type != etype::kNested) continue;
    const uint32_t rank = LoadHalf(item + obj::kRankBytes) / 4;
    uint64_t count = 1;
    for (uint32_t i = 0; i < rank; ++i) count *= LoadWord(item + obj::kShape + 4 * i);
    const uint32_t dataStart = 12 + 4 * rank;
    const uint8_t* data = item + dataStart;
    if (count == 0) {
      if (LoadWord(item + obj::kSize) - dataStart >= 12) pending.push_back(at + dataStart);
      continue;
    }
    for (uint64_t i = 0; i < count; ++i) pending.push_back(at + LoadWord(data + 4 * i));
  }
  return ArrayConversion::kDone;
}

ArrayConversion ConvertForeignArray(uint8_t* object, uint32_t available) {
  return TakeStoredArray(object, available, true);
}

}  // namespace zelk
