// The gap buffer, the lazily shifted partitions and the per-character
// styles, against plain vectors under random edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "components/text/text_storage.h"

namespace zelk {
namespace {

TEST(SplitVector, FollowsAPlainVectorThroughRandomEdits) {
  std::mt19937 random(7);
  SplitVector<uint8_t> split;
  std::vector<uint8_t> plain;
  for (int step = 0; step < 3000; ++step) {
    int32_t length = int32_t(plain.size());
    int32_t at = int32_t(random() % (length + 1));
    switch (random() % 4) {
      case 0: {
        std::vector<uint8_t> values(random() % 20, uint8_t(random()));
        split.InsertArray(at, values.data(), int32_t(values.size()));
        plain.insert(plain.begin() + at, values.begin(), values.end());
        break;
      }
      case 1: {
        int32_t n = int32_t(random() % (length - at + 1));
        split.Delete(at, n);
        plain.erase(plain.begin() + at, plain.begin() + at + n);
        break;
      }
      case 2: {
        int32_t n = int32_t(random() % (length - at + 1));
        const uint8_t* run = split.RangePointer(at, n);
        ASSERT_TRUE(std::equal(run, run + n, plain.begin() + at));
        break;
      }
      default: {
        uint8_t value = uint8_t(random() % 4);
        int32_t to = at + int32_t(random() % (length - at + 1));
        auto hit = std::find(plain.begin() + at, plain.begin() + to, value);
        ASSERT_EQ(split.Find(at, to, value), int32_t(hit - plain.begin()));
      }
    }
    ASSERT_EQ(split.Length(), int32_t(plain.size()));
  }
  std::vector<uint8_t> out(plain.size());
  split.CopyOut(0, int32_t(out.size()), out.data());
  EXPECT_EQ(out, plain);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), split.BufferPointer()));
}

// A large deletion's room is given back, the contents (on both sides of
// the gap) kept; a small table, or one that holds a quarter of its room or
// more, keeps its buffer.
TEST(SplitVector, GivesBackTheRoomALargeDeletionLeft) {
  SplitVector<int32_t> split;
  std::vector<int32_t> values(200000);
  for (size_t i = 0; i < values.size(); ++i) values[i] = int32_t(i);
  split.InsertArray(0, values.data(), int32_t(values.size()));
  split.Delete(1000, 140000);  // the gap now lies at 1000
  EXPECT_FALSE(split.ReleaseSpareRoom()) << "a quarter of the room is still used";
  split.Delete(500, 55000);
  const int32_t before = split.Capacity();
  ASSERT_TRUE(split.ReleaseSpareRoom());
  EXPECT_LE(split.Capacity(), split.Length() * 2);
  EXPECT_LT(split.Capacity(), before / 10);
  std::vector<int32_t> kept(values.begin(), values.begin() + 500);
  kept.insert(kept.end(), values.begin() + 195500, values.end());
  ASSERT_EQ(split.Length(), int32_t(kept.size()));
  std::vector<int32_t> out(kept.size());
  split.CopyOut(0, int32_t(out.size()), out.data());
  EXPECT_EQ(out, kept);
  // Edits go on as before.
  split.Insert(3, -1);
  EXPECT_EQ(split[3], -1);
  EXPECT_EQ(split[4], 3);
  SplitVector<uint8_t> small;
  const uint8_t bytes[100] = {};
  small.InsertArray(0, bytes, 100);
  small.Delete(0, 99);
  EXPECT_FALSE(small.ReleaseSpareRoom());
}

TEST(Partitioning, FollowsPlainPositionsThroughInsertsRemovalsAndShifts) {
  std::mt19937 random(11);
  Partitioning parts;
  std::vector<int32_t> plain{0};
  parts.InsertPartition(1, 1000);
  plain.push_back(1000);
  for (int step = 0; step < 4000; ++step) {
    int32_t n = int32_t(plain.size()) - 1;
    switch (random() % 5) {
      case 3: {  // several new boundaries between two neighbours, at once
        int32_t p = 1 + int32_t(random() % n);
        int32_t room = plain[size_t(p)] - plain[size_t(p - 1)] - 1;
        if (room < 1) break;
        int32_t count = 1 + int32_t(random() % std::min(room, 5));
        std::vector<int32_t> positions;
        for (int32_t i = 1; i <= count; ++i) positions.push_back(plain[size_t(p - 1)] + i);
        parts.InsertPartitions(p, positions.data(), count);
        plain.insert(plain.begin() + p, positions.begin(), positions.end());
        break;
      }
      case 4: {  // several removed at once
        if (n < 2) break;
        int32_t p = 1 + int32_t(random() % (n - 1));
        int32_t count = 1 + int32_t(random() % std::min(n - p, 4));
        parts.RemovePartitions(p, count);
        plain.erase(plain.begin() + p, plain.begin() + p + count);
        break;
      }
      case 0: {  // a new boundary between two neighbours
        int32_t p = 1 + int32_t(random() % n);
        if (plain[size_t(p)] - plain[size_t(p - 1)] < 2) break;
        int32_t pos = plain[size_t(p - 1)] + 1;
        parts.InsertPartition(p, pos);
        plain.insert(plain.begin() + p, pos);
        break;
      }
      case 1: {
        if (n < 2) break;
        int32_t p = 1 + int32_t(random() % (n - 1));
        parts.RemovePartition(p);
        plain.erase(plain.begin() + p);
        break;
      }
      default: {
        int32_t p = int32_t(random() % n);
        int32_t delta = int32_t(random() % 50) + 1;
        parts.ShiftAfter(p, delta);
        for (size_t i = size_t(p) + 1; i < plain.size(); ++i) plain[i] += delta;
      }
    }
    ASSERT_EQ(parts.Partitions(), int32_t(plain.size()) - 1);
    int32_t probe = int32_t(random() % (plain.back() + 2));
    int32_t expected = int32_t(std::upper_bound(plain.begin(), plain.end() - 1, probe) - plain.begin()) - 1;
    if (probe >= plain.back()) expected = int32_t(plain.size()) - 2;
    ASSERT_EQ(parts.PartitionFromPosition(probe), std::max(expected, 0)) << "step " << step;
  }
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(parts.PositionFromPartition(int32_t(i)), plain[i]);
}

// The per-character styles stored only once they differ: the same values as
// a plain vector through inserts of the held and of other values, settings,
// deletions and fills, and folded back to one value when emptied or filled.
TEST(CharStyleBuffer, FollowsAPlainVectorAndStoresNothingForOneStyle) {
  std::mt19937 random(5);
  CharStyleBuffer styles;
  std::vector<uint16_t> plain;
  styles.InsertValue(0, 100000, 3);
  plain.assign(100000, 3);
  EXPECT_TRUE(styles.Uniform());
  for (int step = 0; step < 3000; ++step) {
    int32_t length = int32_t(plain.size());
    int32_t at = int32_t(random() % (length + 1));
    uint16_t value = random() % 3 == 0 ? uint16_t(random() % 4) : plain.empty() ? 0 : plain[0];
    switch (random() % 6) {
      case 0:
      case 1: {
        int32_t n = int32_t(random() % 20);
        styles.Reserve(length + n + 1, 100, value);
        bool wasUniform = styles.Uniform();
        styles.InsertValue(at, n, value);
        plain.insert(plain.begin() + at, size_t(n), value);
        // Spread by the reservation, where it can fail, never by the
        // insertion.
        ASSERT_EQ(styles.Uniform(), wasUniform);
        break;
      }
      case 2: {
        int32_t n = int32_t(random() % (length - at + 1));
        if (random() % 50 == 0) at = 0, n = length;
        styles.Delete(at, n);
        plain.erase(plain.begin() + at, plain.begin() + at + n);
        if (plain.empty()) {
          ASSERT_TRUE(styles.Uniform());
        }
        break;
      }
      case 3:
      case 4:
        if (at < length) {
          styles.Set(at, value);
          plain[size_t(at)] = value;
        }
        break;
      default:
        if (random() % 20 == 0) {
          styles.Fill(value);
          std::fill(plain.begin(), plain.end(), value);
          ASSERT_TRUE(styles.Uniform());
        }
    }
    ASSERT_EQ(styles.Length(), int32_t(plain.size()));
    if (!plain.empty()) {
      int32_t probe = int32_t(random() % plain.size());
      ASSERT_EQ(styles[probe], plain[size_t(probe)]) << "step " << step;
    }
  }
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(styles[int32_t(i)], plain[i]);
}

}  // namespace
}  // namespace zelk
