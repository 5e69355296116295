// Find's kernel: for each word of places the places of the pattern's first
// element, narrowed by the places of each next element one further on until
// none is left.  The places of one element in 32 positions are one compare
// of a vector against the element, its outcomes gathered as a mask: bit j
// for position j, reversed into the answer's order (the first place in bit
// 31) when the word is stored.
#include "interpreter/structural/find_kernels.h"

#include <cstring>

#if ZELK_CPU_LEVELS
#include <immintrin.h>
#endif

namespace zelk {

namespace {

inline void StoreAnswerWord(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

// Bit j to bit 31 − j.
inline uint32_t ReverseBits(uint32_t x) {
  x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
  x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
  x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
  return __builtin_bswap32(x);
}

// --- the places of one element among the 32 from `at`, bit j for at[j] ----------------

template <typename T>
inline uint32_t PlacesByElements(const uint8_t* at, T value) {
  uint32_t mask = 0;
  for (int j = 0; j < 32; ++j) {
    T x;
    std::memcpy(&x, at + sizeof(T) * j, sizeof(T));
    mask |= uint32_t(x == value) << j;
  }
  return mask;
}

#if ZELK_CPU_LEVELS

inline uint32_t IntegerPlacesSse2(const uint8_t* at, int32_t value) {
  const __m128i v = _mm_set1_epi32(value);
  uint32_t mask = 0;
  for (int q = 0; q < 8; ++q) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * q));
    mask |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(x, v)))) << (4 * q);
  }
  return mask;
}

inline uint32_t CharacterPlacesSse2(const uint8_t* at, uint8_t value) {
  const __m128i v = _mm_set1_epi8(char(value));
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
  return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(low, v))) |
         uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(high, v))) << 16;
}

ZELK_TARGET_V3 inline uint32_t IntegerPlacesAvx2(const uint8_t* at, int32_t value) {
  const __m256i v = _mm256_set1_epi32(value);
  uint32_t mask = 0;
  for (int q = 0; q < 4; ++q) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * q));
    mask |= uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(x, v)))) << (8 * q);
  }
  return mask;
}

ZELK_TARGET_V3 inline uint32_t CharacterPlacesAvx2(const uint8_t* at, uint8_t value) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(char(value)))));
}

ZELK_TARGET_V4 inline uint32_t IntegerPlacesAvx512(const uint8_t* at, int32_t value) {
  const __m512i v = _mm512_set1_epi32(value);
  const __m512i low = _mm512_loadu_si512(at);
  const __m512i high = _mm512_loadu_si512(at + 64);
  return uint32_t(_mm512_cmpeq_epi32_mask(low, v)) |
         uint32_t(_mm512_cmpeq_epi32_mask(high, v)) << 16;
}

ZELK_TARGET_V4 inline uint32_t CharacterPlacesAvx512(const uint8_t* at, uint8_t value) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return _mm256_cmpeq_epi8_mask(x, _mm256_set1_epi8(char(value)));
}

ZELK_TARGET_V4 inline uint64_t CharacterPlacesAvx512x64(const uint8_t* at, uint8_t value) {
  const __m512i x = _mm512_loadu_si512(at);
  return _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(char(value)));
}

#endif

template <CpuLevel L, typename T>
ZELK_ALWAYS_INLINE uint32_t PlacesOf(const uint8_t* at, T value) {
#if ZELK_CPU_LEVELS
  if constexpr (sizeof(T) == 4) {
    if constexpr (L == CpuLevel::kV4) return IntegerPlacesAvx512(at, value);
    else if constexpr (L == CpuLevel::kV3) return IntegerPlacesAvx2(at, value);
    else return IntegerPlacesSse2(at, value);
  } else {
    if constexpr (L == CpuLevel::kV4) return CharacterPlacesAvx512(at, value);
    else if constexpr (L == CpuLevel::kV3) return CharacterPlacesAvx2(at, value);
    else return CharacterPlacesSse2(at, value);
  }
#else
  return PlacesByElements(at, value);
#endif
}

// The places of one element among the 64 from `at`, bit j for at[j]: two
// words of places in one step, so that the widest compares of a level
// take as many elements as they hold.
template <CpuLevel L, typename T>
ZELK_ALWAYS_INLINE uint64_t PlacesOf64(const uint8_t* at, T value) {
#if ZELK_CPU_LEVELS
  if constexpr (sizeof(T) == 1 && L == CpuLevel::kV4) {
    return CharacterPlacesAvx512x64(at, value);
  }
#endif
  return uint64_t(PlacesOf<L, T>(at, value)) | uint64_t(PlacesOf<L, T>(at + 32 * sizeof(T), value)) << 32;
}

template <typename T>
struct FindWordsKernel {
  template <CpuLevel L>
  ZELK_ALWAYS_INLINE static FoundWords Run(const uint8_t* data, const T* pattern, uint64_t length,
                                           uint64_t first, uint64_t words, int64_t budget,
                                           uint8_t* bits) {
    int64_t compared = 0;
    uint64_t w = first;
    const uint64_t end = first + words;
    // Characters two words at a time (64 compared by one AVX-512 compare);
    // integers take a word's 32 in two such compares already.
    for (; sizeof(T) == 1 && w + 2 <= end && compared < budget; w += 2) {
      const uint8_t* at = data + sizeof(T) * 32 * w;
      uint64_t places = PlacesOf64<L, T>(at, pattern[0]);
      uint64_t k = 1;
      for (; places != 0 && k < length; ++k)
        places &= PlacesOf64<L, T>(at + sizeof(T) * k, pattern[k]);
      StoreAnswerWord(bits + 4 * w, ReverseBits(uint32_t(places)));
      StoreAnswerWord(bits + 4 * (w + 1), ReverseBits(uint32_t(places >> 32)));
      compared += int64_t(64 * k);
    }
    for (; w < end && compared < budget; ++w) {
      const uint8_t* at = data + sizeof(T) * 32 * w;
      uint32_t places = PlacesOf<L, T>(at, pattern[0]);
      uint64_t k = 1;
      for (; places != 0 && k < length; ++k)
        places &= PlacesOf<L, T>(at + sizeof(T) * k, pattern[k]);
      StoreAnswerWord(bits + 4 * w, ReverseBits(places));
      compared += int64_t(32 * k);
    }
    return {w - first, compared};
  }
};

template <typename T>
struct NarrowPlacesKernel {
  template <CpuLevel L>
  ZELK_ALWAYS_INLINE static uint32_t Run(const uint8_t* data, const T* pattern, uint64_t from,
                                         uint64_t count, uint64_t w, uint32_t places,
                                         int64_t& compared) {
    const uint8_t* at = data + sizeof(T) * 32 * w;
    uint64_t k = from;
    for (; places != 0 && k < from + count; ++k)
      places &= PlacesOf<L, T>(at + sizeof(T) * k, pattern[k]);
    compared += int64_t(32 * (k - from));
    return places;
  }
};

}  // namespace

FoundWords FindIntegerWords(const uint8_t* data, const int32_t* pattern, uint64_t length,
                            uint64_t first, uint64_t words, int64_t budget, uint8_t* bits,
                            CpuLevel level) {
  return RunAtLevel<FindWordsKernel<int32_t>>(level, data, pattern, length, first, words, budget,
                                              bits);
}

FoundWords FindCharacterWords(const uint8_t* data, const uint8_t* pattern, uint64_t length,
                              uint64_t first, uint64_t words, int64_t budget, uint8_t* bits,
                              CpuLevel level) {
  return RunAtLevel<FindWordsKernel<uint8_t>>(level, data, pattern, length, first, words, budget,
                                              bits);
}

uint32_t NarrowIntegerPlaces(const uint8_t* data, const int32_t* pattern, uint64_t from,
                             uint64_t count, uint64_t w, uint32_t places, int64_t& compared,
                             CpuLevel level) {
  return RunAtLevel<NarrowPlacesKernel<int32_t>>(level, data, pattern, from, count, w, places,
                                                 compared);
}

uint32_t NarrowCharacterPlaces(const uint8_t* data, const uint8_t* pattern, uint64_t from,
                               uint64_t count, uint64_t w, uint32_t places, int64_t& compared,
                               CpuLevel level) {
  return RunAtLevel<NarrowPlacesKernel<uint8_t>>(level, data, pattern, from, count, w, places,
                                                 compared);
}

void StoreFoundPlaces(uint8_t* bits, uint64_t w, uint32_t places) {
  StoreAnswerWord(bits + 4 * w, ReverseBits(places));
}

}  // namespace zelk
