// Byte-order conversion of words, blocks of words and stored array objects.
#include "interpreter/engine/byte_order.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "interpreter/engine/header.h"

namespace zelk {

namespace {

uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

uint16_t LoadHalf(const uint8_t* p) {
  uint16_t h;
  std::memcpy(&h, p, 2);
  return h;
}

// The object's length word as it will read once converted.
uint32_t ForeignLength(const uint8_t* object) {
  return __builtin_bswap32(LoadWord(object + obj::kSize));
}

// The type word of an overlay package: an empty integer vector.
constexpr uint8_t kPackageRankBytes = 4;

struct Pending {
  uint32_t offset;  // of the object, from the outermost object
  uint32_t limit;   // end of the bytes it may occupy
};

// Converts the header and data of one object; nested items go on the stack.
ArrayConversion ConvertOne(uint8_t* base, Pending at, std::vector<Pending>& pending) {
  for (;;) {
    if (uint64_t(at.offset) + 12 > at.limit) return ArrayConversion::kMalformed;
    uint8_t* object = base + at.offset;
    const uint32_t size = ForeignLength(object);
    const uint16_t shapeBytes = __builtin_bswap16(LoadHalf(object + obj::kRankBytes));
    if (shapeBytes % 4 != 0 || size < 12u + shapeBytes || size > at.limit - at.offset)
      return ArrayConversion::kMalformed;
    SwapWord32(object + obj::kSize);
    SwapWord16(object + obj::kRankBytes);
    const uint32_t rank = shapeBytes / 4;
    uint64_t count = 1;
    for (uint32_t i = 0; i < rank; ++i) {
      uint8_t* word = object + obj::kShape + 4 * i;
      SwapWord32(word);
      count *= LoadWord(word);
      if (count > size) count = uint64_t(size) + 1;  // more elements than bytes: bounded below
    }
    const uint8_t type = object[obj::kType];
    const uint32_t dataStart = 12 + shapeBytes;
    const uint32_t dataBytes = size - dataStart;
    uint8_t* data = object + dataStart;
    if (type == etype::kInteger && shapeBytes == kPackageRankBytes && count == 0 && size > 16)
      return ArrayConversion::kUnsupported;
    switch (type) {
      case etype::kCharacter:
        return ArrayConversion::kDone;
      case etype::kNested: {
        if (count == 0) {
          // An empty array carries its prototype inline, right after the shape.
          if (dataBytes < 12) return ArrayConversion::kDone;
          at = Pending{at.offset + dataStart, at.offset + size};
          continue;
        }
        if (count * 4 > dataBytes) return ArrayConversion::kMalformed;
        const uint32_t tableEnd = dataStart + uint32_t(count) * 4;
        std::vector<uint32_t> items(count);
        for (uint64_t i = 0; i < count; ++i) {
          SwapWord32(data + 4 * i);
          items[i] = LoadWord(data + 4 * i);
        }
        // Items may repeat an offset (converted once) but never overlap one
        // another or the table: each is converted exactly once, so the work
        // is bounded by the object's bytes.
        std::sort(items.begin(), items.end());
        items.erase(std::unique(items.begin(), items.end()), items.end());
        uint32_t floor = tableEnd;
        for (const uint32_t item : items) {
          if (item < floor || uint64_t(item) + 12 > size) return ArrayConversion::kMalformed;
          const uint32_t itemSize = ForeignLength(object + item);
          if (itemSize < 12 || itemSize > size - item) return ArrayConversion::kMalformed;
          floor = item + itemSize;
          pending.push_back(Pending{at.offset + item, at.offset + item + itemSize});
        }
        return ArrayConversion::kDone;
      }
      case etype::kFloat: {
        if (count * 8 > dataBytes) return ArrayConversion::kMalformed;
        for (uint64_t i = 0; i < count; ++i) {
          uint8_t* element = data + 8 * i;
          std::reverse(element, element + 8);
        }
        return ArrayConversion::kDone;
      }
      default:
        for (uint32_t i = 0; i + 4 <= dataBytes; i += 4) SwapWord32(data + i);
        return ArrayConversion::kDone;
    }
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

ArrayConversion ConvertForeignArray(uint8_t* object, uint32_t available) {
  std::vector<Pending> pending{Pending{0, available}};
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    const ArrayConversion result = ConvertOne(object, next, pending);
    if (result != ArrayConversion::kDone) return result;
  }
  return ArrayConversion::kDone;
}

}  // namespace zelk
