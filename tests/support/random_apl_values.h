// Random APL values written as the expressions that make them: empty,
// one-element, scalar and nested arrays, prototypes of empty ones,
// floating-point numbers at the ends of their range, characters that need
// quoting.  Tests of text forms of values build their cases with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zelk::test {

class ValueMaker {
 public:
  explicit ValueMaker(uint32_t seed) : random_(seed) {}

  // An expression for a random value; `simple` tells whether it is simple.
  std::string Make(int depth, bool* simple) {
    const int kind = depth >= 3 ? int(Pick(2)) : int(Pick(3));
    *simple = kind != 2;
    std::vector<uint32_t> shape(Pick(3) == 0 ? 0 : Pick(4));
    uint32_t count = 1;
    for (auto& n : shape) {
      n = Pick(4);
      count *= n;
    }
    std::vector<std::string> dims;
    for (uint32_t n : shape) dims.push_back(std::to_string(n));
    const std::string reshape = shape.empty() ? "" : Joined(dims) + "⍴";
    if (kind == 0) {
      std::vector<std::string> elements;
      for (uint32_t i = 0; i < std::max(count, 1u); ++i)
        elements.emplace_back(kNumbers[Pick(std::size(kNumbers))]);
      return "(" + reshape + Joined(elements) + ")";
    }
    if (kind == 1) {
      std::string text = "'";
      for (uint32_t i = 0; i < std::max(count, 1u); ++i) {
        const std::string c = kCharacters[Pick(std::size(kCharacters))];
        text += c == "'" ? "''" : c;
      }
      return "(" + reshape + text + "')";
    }
    std::vector<std::string> items;
    bool itemSimple = false;
    for (uint32_t i = 0; i < std::max(count, 1u); ++i) items.push_back(Make(depth + 1, &itemSimple));
    if (count <= 1) return "(" + reshape + "⊂" + items[0] + ")";
    return "(" + reshape + Joined(items) + ")";
  }

 private:
  uint32_t Pick(size_t n) { return uint32_t(random_() % n); }

  static std::string Joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) {
      if (!out.empty()) out.push_back(' ');
      out.append(w);
    }
    return out;
  }

  static constexpr const char* kNumbers[] = {
      "0",          "1",           "¯1",         "7",
      "2147483647", "¯2147483647", "2147483648", "0.5",
      "¯0.1",       "1E300",       "(÷3)",       "(○1)",
      "(*1)",       "1E¯5",        "123456789012", "1.7976931348623157E308",
      "2.2250738585072014E¯308", "(2*0.5)", "(-÷7)"};
  static constexpr const char* kCharacters[] = {"a", "B", " ", "'", "⍴", "⍝", "0", "⎕", "⋄"};
  std::mt19937 random_;
};

}  // namespace zelk::test
