// Packed integer comparisons and boolean word kernels.
#include "interpreter/scalar/boolean_kernels.h"

#include <algorithm>
#include <cstring>

#include "interpreter/scalar/attention_poll.h"

namespace zelk {

namespace {

inline int32_t LoadInt(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void StoreWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// Packs `compare(left, right)` for each pair, a word at a time, in slices of
// at most 65536 elements with an attention tick between them.
template <typename Compare>
int RunComparison(uint8_t*& out, const uint8_t*& left, const uint8_t*& right, bool leftIsArray,
                  bool rightIsArray, int64_t count, Workspace& ws, Compare compare) {
  const int64_t leftStep = leftIsArray ? 4 : 0;
  const int64_t rightStep = rightIsArray ? 4 : 0;
  uint8_t* o = out;
  const uint8_t* l = left;
  const uint8_t* r = right;
  int64_t remaining = count;
  while (remaining > 0) {
    // Whole words first; a slice ends on a word boundary so words never split.
    const int64_t slice = std::min<int64_t>(remaining, kElementsPerPollTick);
    int64_t done = 0;
    while (done < slice) {
      const int n = int(std::min<int64_t>(32, slice - done));
      uint32_t word = 0;
      for (int k = 0; k < n; ++k) {
        word = (word << 1) | uint32_t(compare(LoadInt(l), LoadInt(r)));
        l += leftStep;
        r += rightStep;
      }
      done += n;
      if (n == 32) {
        StoreWord(o, word);
        o += 4;
      } else {
        // Only the run's last word is partial: left-justify it, zeros below.
        StoreWord(o, word << (32 - n));
      }
    }
    TickForElementsDone(ws, remaining, remaining - slice);
    remaining -= slice;
  }
  out = o;
  left = l;
  right = r;
  return 0;
}

}  // namespace

int IntegerEqualLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                     bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws) {
  return RunComparison(out, left, right, leftIsArray, rightIsArray, count, ws,
                       [](int32_t a, int32_t b) { return a == b; });
}
int IntegerNotEqualLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                        bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws) {
  return RunComparison(out, left, right, leftIsArray, rightIsArray, count, ws,
                       [](int32_t a, int32_t b) { return a != b; });
}
int IntegerLessEqualLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                         bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws) {
  return RunComparison(out, left, right, leftIsArray, rightIsArray, count, ws,
                       [](int32_t a, int32_t b) { return a <= b; });
}
int IntegerGreaterEqualLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                            bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws) {
  return IntegerLessEqualLoop(out, right, left, rightIsArray, leftIsArray, count, ws);
}
int IntegerLessLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                    bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws) {
  return RunComparison(out, left, right, leftIsArray, rightIsArray, count, ws,
                       [](int32_t a, int32_t b) { return a < b; });
}
int IntegerGreaterLoop(uint8_t*& out, const uint8_t*& left, const uint8_t*& right,
                       bool leftIsArray, bool rightIsArray, int64_t count, Workspace& ws) {
  return IntegerLessLoop(out, right, left, rightIsArray, leftIsArray, count, ws);
}

void BooleanWordOr(uint32_t& a, uint32_t b) { a = a | b; }
void BooleanWordAnd(uint32_t& a, uint32_t b) { a = a & b; }
void BooleanWordNand(uint32_t& a, uint32_t b) { a = ~(a & b); }
void BooleanWordNor(uint32_t& a, uint32_t b) { a = ~(a | b); }
void BooleanWordEqual(uint32_t& a, uint32_t b) { a = ~(a ^ b); }
void BooleanWordNotEqual(uint32_t& a, uint32_t b) { a = a ^ b; }
void BooleanWordGreaterEqual(uint32_t& a, uint32_t b) { a = a | ~b; }
void BooleanWordLess(uint32_t& a, uint32_t b) { a = ~a & b; }
void BooleanWordGreater(uint32_t& a, uint32_t b) { a = a & ~b; }
void BooleanWordLessEqual(uint32_t& a, uint32_t b) { a = ~a | b; }

}  // namespace zelk
