// Random arguments for the tests that run one computation by two paths (a
// typed loop and the element loop): values where the paths could part, and
// the closeness of two doubles computed by different roundings.
#pragma once

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>

#include "interpreter/engine/header.h"
#include "interpreter/scalar/scalar_values.h"

namespace zelk::test {

// Within a few units in the last place (for subnormals, of the smallest).
inline bool Close(double a, double b) {
  if (a == b) return true;
  const double unit = std::fmax(std::numeric_limits<double>::epsilon() *
                                    std::fmax(std::fabs(a), std::fabs(b)),
                                std::numeric_limits<double>::denorm_min());
  return std::fabs(a - b) <= 4 * unit;
}

// Random arguments with the values where paths part: integers at the 32-bit
// limits and at the products that just overflow, doubles a few tolerances
// away from integers, both zeros and the booleans.
class ArgumentMaker {
 public:
  explicit ArgumentMaker(uint32_t seed) : random_(seed) {}

  Value Make(uint8_t type, int n, bool logical) {
    Value v;
    v.type = type;
    v.shape = {uint32_t(n)};
    for (int i = 0; i < n; ++i) {
      switch (type) {
        case etype::kBoolean: v.ints.push_back(int32_t(random_() % 2)); break;
        case etype::kInteger: v.ints.push_back(logical ? int32_t(random_() % 2) : Integer()); break;
        default: v.floats.push_back(logical ? double(random_() % 2) : Double()); break;
      }
    }
    return v;
  }

 private:
  int32_t Integer() {
    static constexpr int32_t kEdges[] = {0, 1, -1, 2, 3, -3, 12, 13, 31, 46340, 46341, 65536,
                                         -65536, 2147483647, -2147483647 - 1, 2147483646,
                                         -2147483647, 1000000, 7, -7};
    switch (random_() % 3) {
      case 0: return kEdges[random_() % std::size(kEdges)];
      case 1: return int32_t(random_() % 17) - 8;
      default: return int32_t(random_());
    }
  }
  double Double() {
    static constexpr double kEdges[] = {0.0, 1.0, -1.0, 0.5, -2.5, 1E308, -1E308, 1E-308,
                                        2147483647.5, 2147483648.0, 3E9, 1E10, 6.02E23};
    switch (random_() % 4) {
      case 0: return kEdges[random_() % std::size(kEdges)];
      case 1: return double(int(random_() % 17) - 8) / 2;
      case 2: {
        // Integers nudged by a few multiples of 1E-14: inside and outside ⎕CT.
        const double base = double(int(random_() % 9) - 4);
        return base + base * double(int(random_() % 41) - 20) * 1E-14;
      }
      default: return std::ldexp(double(int32_t(random_())) / 2147483648.0, int(random_() % 80) - 40);
    }
  }

  std::mt19937 random_;
};

}  // namespace zelk::test
