// The hot kernels at every instruction-set level this processor runs give
// the same answers bit for bit as a plain element-by-element reference: the
// integer and double vector blocks, the integer comparisons, the whole-vector
// reductions and find.  The data lie on odd 4-byte boundaries, and the
// lengths straddle every vector width.
#include "interpreter/scalar/cpu_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "interpreter/scalar/boolean_kernels.h"
#include "interpreter/scalar/double_kernels.h"
#include "interpreter/scalar/integer_kernels.h"
#include "interpreter/scalar/vector_reductions.h"
#include "interpreter/structural/find_kernels.h"

namespace zelk {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kLengths[] = {0, 1, 3, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 200, 1031};

std::vector<CpuLevel> RunningLevels() {
  std::vector<CpuLevel> levels;
  for (CpuLevel level : kEveryCpuLevel)
    if (CpuLevelRuns(level)) levels.push_back(level);
  return levels;
}

std::string At(CpuLevel level, int64_t n) {
  return std::string(" at ") + CpuLevelName(level) + ", n=" + std::to_string(n);
}

// Values laid out 4 bytes past an 8-byte boundary, as the image may place them.
template <typename T>
class Loose {
 public:
  explicit Loose(const std::vector<T>& values) : bytes_(4 + sizeof(T) * values.size() + 64) {
    if (!values.empty()) std::memcpy(data(), values.data(), sizeof(T) * values.size());
  }
  explicit Loose(size_t n) : bytes_(4 + sizeof(T) * n + 64) {}
  uint8_t* data() { return bytes_.data() + 4; }
  T operator[](size_t i) const {
    T v;
    std::memcpy(&v, bytes_.data() + 4 + sizeof(T) * i, sizeof v);
    return v;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Integers drawn from the edges and from small and large ranges.
std::vector<int32_t> Integers(std::mt19937& random, int64_t n, int32_t spread) {
  const int32_t edges[] = {0, 1, -1, kMax, kMin, kMax - 1, kMin + 1, 46340, -46341, 65536};
  std::uniform_int_distribution<int32_t> value(-spread, spread);
  std::vector<int32_t> v{};
  v.resize(size_t(n));
  for (auto& x : v) x = random() % 5 == 0 ? edges[random() % std::size(edges)] : value(random);
  return v;
}

TEST(CpuLevels, LevelNamedIsTakenOnlyWhereItRuns) {
  const CpuLevel highest = RunningLevels().back();
  EXPECT_EQ(CpuLevelNamed(nullptr, highest), highest);
  EXPECT_EQ(CpuLevelNamed("", highest), highest);
  EXPECT_EQ(CpuLevelNamed("avx9", CpuLevel::kBaseline), CpuLevel::kBaseline);
  EXPECT_EQ(CpuLevelNamed("baseline", highest), CpuLevel::kBaseline);
  for (CpuLevel level : kEveryCpuLevel)
    EXPECT_EQ(CpuLevelNamed(CpuLevelName(level), CpuLevel::kBaseline),
              CpuLevelRuns(level) ? level : highest);
  EXPECT_TRUE(CpuLevelRuns(ActiveCpuLevel()));
}

// --- integer vector blocks --------------------------------------------------------------

int64_t IntegerReference(IntegerBlockOp op, int64_t a, int64_t b) {
  switch (op) {
    case IntegerBlockOp::kAdd: return a + b;
    case IntegerBlockOp::kSubtract: return a - b;
    case IntegerBlockOp::kTimes: return a * b;
    case IntegerBlockOp::kMaximum: return std::max(a, b);
    case IntegerBlockOp::kMinimum: return std::min(a, b);
  }
  return 0;
}

TEST(CpuLevels, IntegerBlocksAgreeWithTheElementsAtEveryLevel) {
  const IntegerBlockOp ops[] = {IntegerBlockOp::kAdd, IntegerBlockOp::kSubtract,
                                IntegerBlockOp::kTimes, IntegerBlockOp::kMaximum,
                                IntegerBlockOp::kMinimum};
  std::mt19937 random(7);
  for (IntegerBlockOp op : ops)
    for (int64_t n : kLengths)
      for (int32_t spread : {1000, 40000, kMax})
        for (int shape = 0; shape < 3; ++shape) {  // both arrays; a single left; a single right
          const bool leftIsArray = shape != 1, rightIsArray = shape != 2;
          Loose<int32_t> left(Integers(random, leftIsArray ? n : 1, spread));
          Loose<int32_t> right(Integers(random, rightIsArray ? n : 1, spread));
          bool fits = true;
          std::vector<int32_t> expected(static_cast<size_t>(n));
          for (int64_t i = 0; i < n; ++i) {
            const int64_t z = IntegerReference(op, left[size_t(leftIsArray ? i : 0)],
                                               right[size_t(rightIsArray ? i : 0)]);
            fits = fits && z >= kMin && z <= kMax;
            expected[size_t(i)] = int32_t(z);
          }
          for (CpuLevel level : RunningLevels()) {
            Loose<int32_t> out{static_cast<size_t>(n)};
            const bool answer = IntegerBlock(op, out.data(), left.data(), right.data(),
                                             leftIsArray, rightIsArray, uint32_t(n), level);
            ASSERT_EQ(answer, fits) << int(op) << At(level, n) << " shape " << shape;
            if (!fits) continue;
            for (int64_t i = 0; i < n; ++i)
              ASSERT_EQ(out[size_t(i)], expected[size_t(i)]) << int(op) << At(level, n);
          }
        }
}

// --- double vector blocks ---------------------------------------------------------------

TEST(CpuLevels, DoubleBlocksAgreeWithTheElementsAtEveryLevel) {
  const DoubleBlockOp ops[] = {DoubleBlockOp::kAdd,     DoubleBlockOp::kSubtract,
                               DoubleBlockOp::kTimes,   DoubleBlockOp::kDivide,
                               DoubleBlockOp::kMaximum, DoubleBlockOp::kMinimum};
  const double edges[] = {0.0, -0.0, 1.0, -1.0, 1e308, -1e308, 5e-324, 0.1, 3.0, 1.5e-310};
  std::mt19937 random(11);
  std::uniform_real_distribution<double> value(-1e6, 1e6);
  auto draw = [&](int64_t n, bool edgy) {
    std::vector<double> v{};
    v.resize(size_t(n));
    for (auto& x : v) x = edgy && random() % 4 == 0 ? edges[random() % std::size(edges)] : value(random);
    return v;
  };
  for (DoubleBlockOp op : ops)
    for (int64_t n : kLengths)
      for (bool edgy : {false, true})
        for (int shape = 0; shape < 3; ++shape) {
          const bool leftIsArray = shape != 1, rightIsArray = shape != 2;
          Loose<double> left(draw(leftIsArray ? n : 1, edgy));
          Loose<double> right(draw(rightIsArray ? n : 1, edgy));
          bool finite = true;
          std::vector<double> expected(static_cast<size_t>(n));
          for (int64_t i = 0; i < n; ++i) {
            const double a = left[size_t(leftIsArray ? i : 0)];
            const double b = right[size_t(rightIsArray ? i : 0)];
            double z = 0;
            switch (op) {
              case DoubleBlockOp::kAdd: z = a + b + 0.0; break;
              case DoubleBlockOp::kSubtract: z = a - b + 0.0; break;
              case DoubleBlockOp::kTimes: z = a * b + 0.0; break;
              case DoubleBlockOp::kDivide: z = a / b + 0.0; break;
              case DoubleBlockOp::kMaximum: z = a > b ? a : b; break;
              case DoubleBlockOp::kMinimum: z = a < b ? a : b; break;
            }
            finite = finite && std::isfinite(z);
            expected[size_t(i)] = z;
          }
          for (CpuLevel level : RunningLevels()) {
            Loose<double> out{static_cast<size_t>(n)};
            const bool answer = DoubleBlock(op, out.data(), left.data(), right.data(),
                                            leftIsArray, rightIsArray, n, level);
            ASSERT_EQ(answer, finite) << int(op) << At(level, n);
            if (!finite) continue;
            for (int64_t i = 0; i < n; ++i)
              ASSERT_EQ(std::bit_cast<uint64_t>(out[size_t(i)]),
                        std::bit_cast<uint64_t>(expected[size_t(i)]))
                  << int(op) << At(level, n) << " element " << i;
          }
        }
}

// --- integer comparisons ----------------------------------------------------------------

TEST(CpuLevels, IntegerComparisonsPackTheSameWordsAtEveryLevel) {
  const IntegerCompareOp ops[] = {IntegerCompareOp::kEqual, IntegerCompareOp::kNotEqual,
                                  IntegerCompareOp::kLess, IntegerCompareOp::kLessEqual};
  std::mt19937 random(13);
  for (IntegerCompareOp op : ops)
    for (int64_t words : {0, 1, 2, 5, 33})
      for (int shape = 0; shape < 4; ++shape) {
        const bool leftIsArray = (shape & 1) == 0, rightIsArray = (shape & 2) == 0;
        const int64_t n = 32 * words;
        Loose<int32_t> left(Integers(random, leftIsArray ? n : 1, 3));
        Loose<int32_t> right(Integers(random, rightIsArray ? n : 1, 3));
        std::vector<uint32_t> expected(static_cast<size_t>(words));
        for (int64_t i = 0; i < n; ++i) {
          const int32_t a = left[size_t(leftIsArray ? i : 0)];
          const int32_t b = right[size_t(rightIsArray ? i : 0)];
          const bool outcome = op == IntegerCompareOp::kEqual      ? a == b
                               : op == IntegerCompareOp::kNotEqual ? a != b
                               : op == IntegerCompareOp::kLess     ? a < b
                                                                   : a <= b;
          if (outcome) expected[size_t(i / 32)] |= 0x80000000u >> (i % 32);
        }
        for (CpuLevel level : RunningLevels()) {
          Loose<uint32_t> out{static_cast<size_t>(words)};
          CompareIntegerWords(op, out.data(), left.data(), right.data(), leftIsArray,
                              rightIsArray, words, level);
          for (int64_t w = 0; w < words; ++w)
            ASSERT_EQ(out[size_t(w)], expected[size_t(w)]) << int(op) << At(level, n);
        }
      }
}

// --- whole-vector reductions ------------------------------------------------------------

TEST(CpuLevels, IntegerReductionsAgreeWithTheElementsAtEveryLevel) {
  std::mt19937 random(17);
  for (int64_t n : kLengths) {
    if (n == 0) continue;
    for (int32_t spread : {5, 1 << 20, kMax}) {
      const std::vector<int32_t> values = Integers(random, n, spread);
      Loose<int32_t> data(values);
      int64_t positive = 0, negative = 0;
      int32_t largest = kMin, smallest = kMax;
      for (int32_t x : values) {
        (x > 0 ? positive : negative) += x;
        largest = std::max(largest, x);
        smallest = std::min(smallest, x);
      }
      for (CpuLevel level : RunningLevels()) {
        const SignedSums signs = SumIntegersBySign(data.data(), n, level);
        EXPECT_EQ(signs.positive, positive) << At(level, n);
        EXPECT_EQ(signs.negative, negative) << At(level, n);
        EXPECT_EQ(LargestInteger(data.data(), n, level), largest) << At(level, n);
        EXPECT_EQ(SmallestInteger(data.data(), n, level), smallest) << At(level, n);
      }
    }
  }
}

TEST(CpuLevels, DoubleExtremesAgreeWithTheRightToLeftFoldAtEveryLevel) {
  std::mt19937 random(19);
  std::uniform_real_distribution<double> value(-1e3, 1e3);
  for (int64_t n : kLengths) {
    if (n == 0) continue;
    for (bool ties : {false, true}) {
      std::vector<double> values(static_cast<size_t>(n));
      // With ties, few distinct values (zeros of both signs among them).
      for (auto& x : values) x = ties ? double(int(random() % 5) - 2) * (random() % 2 ? 1 : -1) * 0.5 : value(random);
      Loose<double> data(values);
      double largest = values.back(), smallest = values.back();
      for (int64_t i = n - 2; i >= 0; --i) {
        const double x = values[size_t(i)];
        largest = x > largest ? x : largest;
        smallest = x < smallest ? x : smallest;
      }
      for (CpuLevel level : RunningLevels()) {
        // Equal but for the sign of a zero, which the caller makes +0.
        EXPECT_EQ(LargestDouble(data.data(), n, level) + 0.0, largest + 0.0) << At(level, n);
        EXPECT_EQ(SmallestDouble(data.data(), n, level) + 0.0, smallest + 0.0) << At(level, n);
        EXPECT_EQ(std::bit_cast<uint64_t>(LargestDouble(data.data(), n, level) + 0.0),
                  std::bit_cast<uint64_t>(largest + 0.0));
      }
    }
  }
}

TEST(CpuLevels, FloatSumKeepsTheFoldsOrder) {
  // Summed left to right or in lanes these differ; right to left they give
  // exactly the fold's double.
  const std::vector<double> values = {1.0, 1e16, -1e16, 3.0, 0.1, 0.2, 1e-300, 7.5};
  Loose<double> data(values);
  double expected = 0.25;
  for (size_t i = values.size(); i-- > 0;) expected = values[i] + expected;
  EXPECT_EQ(std::bit_cast<uint64_t>(SumDoublesRightToLeft(data.data(), int64_t(values.size()), 0.25)),
            std::bit_cast<uint64_t>(expected));
}

// --- find ---------------------------------------------------------------------------------

template <typename T>
std::vector<uint32_t> FindReference(const std::vector<T>& data, const std::vector<T>& pattern,
                                    uint64_t words) {
  std::vector<uint32_t> answer(words);
  for (uint64_t place = 0; place < 32 * words; ++place) {
    bool here = place + pattern.size() <= data.size();
    for (size_t k = 0; here && k < pattern.size(); ++k) here = data[place + k] == pattern[k];
    if (here) answer[place / 32] |= 0x80000000u >> (place % 32);
  }
  return answer;
}

template <typename T, typename Kernel, typename Narrow>
void CheckFind(Kernel kernel, Narrow narrow, std::mt19937& random, int alphabet) {
  for (int64_t n : {32, 33, 64, 100, 1000})
    for (size_t length : {1, 2, 3, 7}) {
      std::vector<T> values(static_cast<size_t>(n));
      for (auto& x : values) x = T(random() % alphabet);
      std::vector<T> pattern(values.begin() + 3, values.begin() + 3 + long(length));
      const uint64_t words = (uint64_t(n) - length + 1) / 32;
      const std::vector<uint32_t> expected = FindReference(values, pattern, words);
      Loose<T> data(values);
      for (CpuLevel level : RunningLevels()) {
        // Two calls for the words, as the caller slices them; then calls of
        // the least budget, each of which does the words of one step.
        Loose<uint32_t> bits{size_t(words)};
        const uint64_t half = words / 2;
        kernel(data.data(), pattern.data(), length, 0, half, INT64_MAX, bits.data(), level);
        kernel(data.data(), pattern.data(), length, half, words - half, INT64_MAX, bits.data(), level);
        Loose<uint32_t> stepped{size_t(words)};
        for (uint64_t w = 0; w < words;) {
          const FoundWords done = kernel(data.data(), pattern.data(), length, w, words - w, 1,
                                         stepped.data(), level);
          ASSERT_GT(done.words, 0u);
          ASSERT_GT(done.compared, 0);
          w += done.words;
        }
        // Each word narrowed a slice of two pattern elements at a time, as
        // a long pattern is.
        Loose<uint32_t> narrowed{size_t(words)};
        for (uint64_t w = 0; w < words; ++w) {
          uint32_t places = ~0u;
          int64_t compared = 0;
          for (uint64_t from = 0; from < length; from += 2)
            places = narrow(data.data(), pattern.data(), from, std::min<uint64_t>(2, length - from), w,
                            places, compared, level);
          StoreFoundPlaces(narrowed.data(), w, places);
        }
        for (uint64_t w = 0; w < words; ++w) {
          ASSERT_EQ(bits[w], expected[w]) << At(level, n) << " length " << length << " word " << w;
          ASSERT_EQ(stepped[w], expected[w]) << At(level, n) << " length " << length << " word " << w;
          ASSERT_EQ(narrowed[w], expected[w]) << At(level, n) << " length " << length << " word " << w;
        }
      }
    }
}

TEST(CpuLevels, FindMarksTheSamePlacesAtEveryLevel) {
  std::mt19937 random(23);
  CheckFind<int32_t>(FindIntegerWords, NarrowIntegerPlaces, random, 3);
  CheckFind<uint8_t>(FindCharacterWords, NarrowCharacterPlaces, random, 2);
  CheckFind<uint8_t>(FindCharacterWords, NarrowCharacterPlaces, random, 256);
}

}  // namespace
}  // namespace zelk
