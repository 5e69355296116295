// Bit runs between packed boolean words: copies and fills at any bit offset
// of source and target, checked against a bit-by-bit model, with the bits
// around the run left as they were.
#include "interpreter/scalar/boolean_blocks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zelk {
namespace {

int BitAt(const std::vector<uint8_t>& words, uint64_t i) {
  return int(BooleanAt(words.data(), i));
}
void SetBitAt(std::vector<uint8_t>& words, uint64_t i, int bit) {
  uint8_t* at = words.data() + 4 * (i / 32);
  const uint32_t mask = 0x80000000u >> (i % 32);
  typed::StoreWord(at, bit ? typed::LoadWord(at) | mask : typed::LoadWord(at) & ~mask);
}

std::vector<uint8_t> RandomWords(std::mt19937& random, size_t words) {
  std::vector<uint8_t> bytes(4 * words);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

TEST(BitRuns, CopiesAndFillsMatchABitByBitModel) {
  std::mt19937 random(25);
  const uint64_t offsets[] = {0, 1, 5, 31, 32, 33, 63, 64, 95};
  const uint64_t lengths[] = {0, 1, 2, 31, 32, 33, 64, 65, 100, 200};
  for (uint64_t from : offsets) {
    for (uint64_t to : offsets) {
      for (uint64_t n : lengths) {
        SCOPED_TRACE("from " + std::to_string(from) + " to " + std::to_string(to) + " n " +
                     std::to_string(n));
        const std::vector<uint8_t> source = RandomWords(random, 12);
        const std::vector<uint8_t> before = RandomWords(random, 12);
        std::vector<uint8_t> copied = before;
        std::vector<uint8_t> model = before;
        CopyBits(copied.data(), to, source.data(), from, n);
        for (uint64_t i = 0; i < n; ++i) SetBitAt(model, to + i, BitAt(source, from + i));
        EXPECT_EQ(copied, model);
        for (int one = 0; one < 2; ++one) {
          std::vector<uint8_t> filled = before;
          std::vector<uint8_t> fillModel = before;
          FillBits(filled.data(), to, n, one != 0);
          for (uint64_t i = 0; i < n; ++i) SetBitAt(fillModel, to + i, one);
          EXPECT_EQ(filled, fillModel) << "fill with " << one;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zelk
