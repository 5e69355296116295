// Native-file conversions over a million elements, each beside a plain C++
// loop doing the same work: integers written as reversed 16-bit units,
// singles read and widened to doubles, bits read into boolean words, and
// code points turned into internal characters (⎕UCS, 16-bit character
// files).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/unicode_map.h"
#include "interpreter/engine/header.h"
#include "interpreter/files/native_conversion.h"

namespace zelk {
namespace {

constexpr uint64_t kCount = 1 << 20;

std::vector<int32_t> SmallIntegers() {
  std::vector<int32_t> values(kCount);
  for (uint64_t i = 0; i < kCount; ++i) values[i] = int32_t(i % 60000) - 30000;
  return values;
}

void BM_WriteIntegersAs16BitsReversed(benchmark::State& state) {
  const std::vector<int32_t> values = SmallIntegers();
  std::vector<uint8_t> out(2 * kCount);
  const NativeConversion& c = *FindNativeConversion(-163);
  for (auto _ : state) {
    uint64_t next = 0;
    ConvertNativeData(c, etype::kInteger, reinterpret_cast<const uint8_t*>(values.data()), kCount,
                      next, out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}
BENCHMARK(BM_WriteIntegersAs16BitsReversed);

void BM_PlainWriteIntegersAs16BitsReversed(benchmark::State& state) {
  const std::vector<int32_t> values = SmallIntegers();
  std::vector<uint8_t> out(2 * kCount);
  for (auto _ : state) {
    for (uint64_t i = 0; i < kCount; ++i) {
      const uint16_t h = uint16_t(values[i]);
      out[2 * i] = uint8_t(h >> 8);
      out[2 * i + 1] = uint8_t(h);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}
BENCHMARK(BM_PlainWriteIntegersAs16BitsReversed);

std::vector<uint8_t> SinglesOnFile() {
  std::vector<uint8_t> bytes(8 * kCount);
  for (uint64_t i = 0; i < kCount; ++i) {
    const float f = float(i) * 0.25f;
    std::memcpy(&bytes[4 * i], &f, 4);
  }
  return bytes;
}

void BM_ReadSingles(benchmark::State& state) {
  const std::vector<uint8_t> file = SinglesOnFile();
  std::vector<uint8_t> data(8 * kCount);
  const NativeConversion& c = *FindNativeConversion(6);
  for (auto _ : state) {
    std::memcpy(data.data(), file.data(), 4 * kCount);
    UnpackNativeData(c, data.data(), kCount);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}
BENCHMARK(BM_ReadSingles);

void BM_PlainReadSingles(benchmark::State& state) {
  const std::vector<uint8_t> file = SinglesOnFile();
  std::vector<uint8_t> data(8 * kCount);
  for (auto _ : state) {
    std::memcpy(data.data(), file.data(), 4 * kCount);
    bool finite = true;
    for (uint64_t i = 0; i < kCount; ++i) {
      float f;
      std::memcpy(&f, &data[4 * i], 4);
      finite &= f - f == 0;
    }
    for (uint64_t i = kCount; i-- > 0;) {
      float f;
      std::memcpy(&f, &data[4 * i], 4);
      const double d = f;
      std::memcpy(&data[8 * i], &d, 8);
    }
    benchmark::DoNotOptimize(finite);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}
BENCHMARK(BM_PlainReadSingles);

void BM_ReadBits(benchmark::State& state) {
  std::vector<uint8_t> file(kCount / 8);
  for (uint64_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 37);
  std::vector<uint8_t> data(kCount / 8);
  const NativeConversion& c = *FindNativeConversion(1);
  for (auto _ : state) {
    std::memcpy(data.data(), file.data(), file.size());
    UnpackNativeData(c, data.data(), kCount);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}
BENCHMARK(BM_ReadBits);

void BM_PlainReadBits(benchmark::State& state) {
  std::vector<uint8_t> file(kCount / 8);
  for (uint64_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 37);
  std::vector<uint8_t> data(kCount / 8);
  for (auto _ : state) {
    std::memcpy(data.data(), file.data(), file.size());
    for (uint64_t w = 0; w < kCount / 32; ++w) {
      uint32_t word;
      std::memcpy(&word, &data[4 * w], 4);
      word = __builtin_bswap32(word);
      std::memcpy(&data[4 * w], &word, 4);
    }
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}
BENCHMARK(BM_PlainReadBits);

void BM_CodePointsToCharacters(benchmark::State& state) {
  std::vector<uint8_t> bytes(2 * kCount);
  for (uint64_t i = 0; i < kCount; ++i) {
    const uint16_t u = uint16_t(i % 3 == 0 ? 0x2374 : 0x41 + i % 26);
    std::memcpy(&bytes[2 * i], &u, 2);
  }
  std::vector<uint8_t> out(kCount);
  const NativeConversion& c = *FindNativeConversion(5);
  for (auto _ : state) {
    UnpackNativeCharacters(c, bytes.data(), out.data(), kCount);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}
BENCHMARK(BM_CodePointsToCharacters);

void BM_PlainCodePointsToCharacters(benchmark::State& state) {
  std::vector<uint8_t> bytes(2 * kCount);
  for (uint64_t i = 0; i < kCount; ++i) {
    const uint16_t u = uint16_t(i % 3 == 0 ? 0x2374 : 0x41 + i % 26);
    std::memcpy(&bytes[2 * i], &u, 2);
  }
  // The same lookup as a table built here: the plain loop's best case.
  std::vector<uint8_t> table(0x10000);
  for (uint32_t u = 0; u < 0x10000; ++u) table[u] = UnicodeToInternalChar(u);
  std::vector<uint8_t> out(kCount);
  for (auto _ : state) {
    for (uint64_t i = 0; i < kCount; ++i) {
      uint16_t u;
      std::memcpy(&u, &bytes[2 * i], 2);
      out[i] = table[u];
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}
BENCHMARK(BM_PlainCodePointsToCharacters);

}  // namespace
}  // namespace zelk
