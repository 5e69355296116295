// The inner product's loops for +.× on numbers, any pair with integer
// kernels, the logical functions on booleans, ^.= on characters and >.> on
// integers.
#include "interpreter/scalar/inner_product_loops.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/scalar/boolean_blocks.h"
#include "interpreter/scalar/boolean_kernels.h"
#include "interpreter/scalar/double_kernels.h"
#include "interpreter/scalar/integer_kernels.h"
#include "interpreter/scalar/reduction_loops.h"
#include "interpreter/scalar/typed_loop_support.h"

namespace zelk {

namespace {

using typed::LoadDouble;
using typed::LoadInt;
using typed::StoreDouble;
using typed::StoreInt;

// Element i of a run of one numeric type, as the loops read it.
struct BitElements {
  const uint8_t* data;
  int32_t operator()(int64_t i) const { return int32_t(BooleanAt(data, uint64_t(i))); }
};
struct IntegerElements {
  const uint8_t* data;
  int32_t operator()(int64_t i) const { return LoadInt(data + 4 * i); }
};
struct DoubleElements {
  const uint8_t* data;
  double operator()(int64_t i) const { return LoadDouble(data + 8 * i); }
};

template <typename Body>
void WithNumbers(uint8_t type, const uint8_t* data, Body body) {
  switch (type) {
    case etype::kBoolean: body(BitElements{data}); return;
    case etype::kInteger: body(IntegerElements{data}); return;
    default: body(DoubleElements{data}); return;
  }
}

// Where L[i;k] and R[k;0] lie, with an inner length of 1 repeated.
int64_t LeftIndex(const InnerProductCall& c, int64_t i, int64_t k) {
  return i * c.leftLength + (c.leftLength == 1 ? 0 : k);
}
int64_t RightRow(const InnerProductCall& c, int64_t k) {
  return (c.rightLength == 1 ? 0 : k) * c.columns;
}

template <typename Left, typename Right>
void DoubleRows(Workspace& ws, const InnerProductCall& c, Left left, Right right) {
  AttentionTicker ticker(ws);
  std::vector<double> acc(size_t(c.columns));
  double* a = acc.data();
  const int64_t p = c.columns;
  for (int64_t i = 0; i < c.rows; ++i) {
    const int64_t last = c.inner - 1;
    double x = double(left(LeftIndex(c, i, last)));
    int64_t base = RightRow(c, last);
    for (int64_t j = 0; j < p; ++j) a[j] = x * double(right(base + j));
    for (int64_t k = last - 1; k >= 0; --k) {
      x = double(left(LeftIndex(c, i, k)));
      base = RightRow(c, k);
      for (int64_t j = 0; j < p; ++j) a[j] = x * double(right(base + j)) + a[j];
    }
    // A product or a sum out of range leaves an infinity or a NaN behind.
    for (int64_t j = 0; j < p; ++j)
      if (!IsFiniteDouble(a[j])) RaiseDomainError(ws);
    uint8_t* out = c.result + 8 * i * p;
    for (int64_t j = 0; j < p; ++j) StoreDouble(out + 8 * j, a[j] + 0.0);
    ticker.Done(c.inner * p);
  }
}

template <typename Left, typename Right>
bool IntegerSumRows(Workspace& ws, const InnerProductCall& c, Left left, Right right) {
  AttentionTicker ticker(ws);
  std::vector<int64_t> acc(size_t(c.columns));
  int64_t* a = acc.data();
  const int64_t p = c.columns;
  auto outside = [](int64_t v) { return v != int64_t(int32_t(v)); };
  for (int64_t i = 0; i < c.rows; ++i) {
    const int64_t last = c.inner - 1;
    bool overflow = false;
    int64_t x = left(LeftIndex(c, i, last));
    int64_t base = RightRow(c, last);
    for (int64_t j = 0; j < p; ++j) {
      a[j] = x * right(base + j);
      overflow |= outside(a[j]);
    }
    for (int64_t k = last - 1; k >= 0; --k) {
      x = left(LeftIndex(c, i, k));
      base = RightRow(c, k);
      for (int64_t j = 0; j < p; ++j) {
        const int64_t product = x * right(base + j);
        // Once a value has left the 32-bit range the row is given up; until
        // then the sum cannot leave the 64-bit one, and after it wraps.
        a[j] = int64_t(uint64_t(a[j]) + uint64_t(product));
        overflow |= outside(product) | outside(a[j]);
      }
    }
    if (overflow) return false;
    uint8_t* out = c.result + 4 * i * p;
    for (int64_t j = 0; j < p; ++j) StoreInt(out + 4 * j, int32_t(a[j]));
    ticker.Done(c.inner * p);
  }
  return true;
}

// Packs one boolean per result element, row after row.
template <typename Element>
void PackedRows(Workspace& ws, const InnerProductCall& c, Element element) {
  AttentionTicker ticker(ws);
  typed::BitWriter out(c.result);
  for (int64_t i = 0; i < c.rows; ++i) {
    for (int64_t j = 0; j < c.columns; ++j) out.Put(element(i, j));
    ticker.Done(c.inner * c.columns);
  }
  out.Finish();
}

}  // namespace

void InnerProductDoubleLoop(Workspace& ws, const InnerProductCall& call) {
  WithNumbers(call.leftType, call.left, [&](auto left) {
    WithNumbers(call.rightType, call.right,
                [&](auto right) { DoubleRows(ws, call, left, right); });
  });
}

bool InnerProductIntegerSumLoop(Workspace& ws, const InnerProductCall& call) {
  bool fits = true;
  WithNumbers(call.leftType, call.left, [&](auto left) {
    WithNumbers(call.rightType, call.right, [&](auto right) {
      if constexpr (!std::is_same_v<decltype(left), DoubleElements> &&
                    !std::is_same_v<decltype(right), DoubleElements>)
        fits = IntegerSumRows(ws, call, left, right);
    });
  });
  return fits;
}

bool InnerProductIntegerLoop(Workspace& ws, const InnerProductCall& call) {
  AttentionTicker ticker(ws);
  auto element = [](uint8_t type, const uint8_t* data, int64_t i) {
    return type == etype::kBoolean ? int32_t(BooleanAt(data, uint64_t(i))) : LoadInt(data + 4 * i);
  };
  for (int64_t i = 0; i < call.rows; ++i) {
    for (int64_t j = 0; j < call.columns; ++j) {
      int32_t acc = 0;
      for (int64_t k = call.inner - 1; k >= 0; --k) {
        int32_t t = element(call.rightType, call.right, RightRow(call, k) + j);
        if (IntegerReductionStep(ws, call.gTimesFour,
                                 element(call.leftType, call.left, LeftIndex(call, i, k)), t) != 0)
          return false;
        if (k == call.inner - 1) acc = t;
        else if (IntegerReductionStep(ws, call.fTimesFour, t, acc) != 0) return false;
      }
      StoreInt(call.result + 4 * (i * call.columns + j), acc);
    }
    ticker.Done(call.inner * call.columns);
  }
  return true;
}

void InnerProductMatchLoop(Workspace& ws, const InnerProductCall& call) {
  PackedRows(ws, call, [&](int64_t i, int64_t j) {
    for (int64_t k = call.inner - 1; k >= 0; --k)
      if (call.left[LeftIndex(call, i, k)] != call.right[RightRow(call, k) + j]) return 0u;
    return 1u;
  });
}

bool InnerProductBooleanLoop(Workspace& ws, const InnerProductCall& call) {
  const BooleanFormula f = BooleanFormulaOf(call.fTimesFour / 4);
  const BooleanFormula g = BooleanFormulaOf(call.gTimesFour / 4);
  if (f == nullptr || g == nullptr || call.leftType != etype::kBoolean ||
      call.rightType != etype::kBoolean)
    return false;
  AttentionTicker ticker(ws);
  for (int64_t i = 0; i < call.rows; ++i)
    for (int64_t j = 0; j < call.columns; j += 32) {
      const int take = int(std::min<int64_t>(32, call.columns - j));
      // L[i;k] g R[k;j…j+31], L[i;k] spread over the word.
      auto term = [&](int64_t k) {
        const uint32_t left = BooleanAt(call.left, uint64_t(LeftIndex(call, i, k))) ? 0xFFFFFFFFu : 0;
        return g(left, LoadBitsAt(call.right, uint64_t(RightRow(call, k) + j), take));
      };
      uint32_t acc = term(call.inner - 1);
      for (int64_t k = call.inner - 2; k >= 0; --k) acc = f(term(k), acc);
      StoreBitsAt(call.result, uint64_t(i * call.columns + j), acc, take);
      ticker.Done(call.inner * take);
    }
  ClearBitsAfterLast(call.result, call.rows * call.columns);
  return true;
}

void InnerProductGreaterLoop(Workspace& ws, const InnerProductCall& call) {
  const IntegerElements left{call.left}, right{call.right};
  PackedRows(ws, call, [&](int64_t i, int64_t j) {
    // The last step is L[i;0] > acc, 0 unless L[i;0] > R[0;j] holds.
    if (!(left(LeftIndex(call, i, 0)) > right(RightRow(call, 0) + j))) return 0u;
    uint32_t acc = 0;
    for (int64_t k = call.inner - 1; k >= 0; --k)
      acc = uint32_t(left(LeftIndex(call, i, k)) > right(RightRow(call, k) + j)) > acc;
    return acc;
  });
}

}  // namespace zelk
