// The transfer form rebuilds what it wrote: for random values V, running
// the text of 2 ⎕TF 'V' (and, for a simple V, fixing the text of 1 ⎕TF 'V'
// after V is erased) gives a value that matches V.  The values are built by
// APL expressions, so that they are what programs make: empty, one-element,
// scalar and nested arrays, prototypes of empty ones, floating-point
// numbers at the ends of their range.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "interpreter/engine/scripted_session.h"

namespace zelk {
namespace {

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
    std::string dims;
    for (uint32_t n : shape) dims += (dims.empty() ? "" : " ") + std::to_string(n);
    const std::string reshape = shape.empty() ? "" : dims + "⍴";
    if (kind == 0) {
      std::string elements;
      for (uint32_t i = 0; i < std::max(count, 1u); ++i)
        elements += (i ? " " : "") + std::string(kNumbers[Pick(std::size(kNumbers))]);
      return "(" + reshape + elements + ")";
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
    std::string strand;
    for (const auto& item : items) strand += (strand.empty() ? "" : " ") + item;
    return "(" + reshape + strand + ")";
  }

 private:
  uint32_t Pick(size_t n) { return uint32_t(random_() % n); }

  static constexpr const char* kNumbers[] = {
      "0",          "1",           "¯1",         "7",
      "2147483647", "¯2147483647", "2147483648", "0.5",
      "¯0.1",       "1E300",       "(÷3)",       "(○1)",
      "(*1)",       "1E¯5",        "123456789012", "1.7976931348623157E308",
      "2.2250738585072014E¯308", "(2*0.5)", "(-÷7)"};
  static constexpr const char* kCharacters[] = {"a", "B", " ", "'", "⍴", "⍝", "0", "⎕", "⋄"};
  std::mt19937 random_;
};

// The last line a session printed before its final prompt.
std::string LastOutputLine(const std::string& transcript) {
  std::string t = transcript;
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
  const size_t at = t.rfind('\n');
  return at == std::string::npos ? t : t.substr(at + 1);
}

TEST(TransferFormRoundTrip, RandomValuesAreRebuiltByTheirText) {
  ValueMaker maker(20261213);
  for (int trial = 0; trial < 300; ++trial) {
    bool simple = false;
    const std::string value = maker.Make(0, &simple);
    std::vector<std::string> lines = {"V←" + value, "K←V", "⍎2 ⎕TF 'V'", "K≡V"};
    if (simple) {
      for (const char* line : {"T←1 ⎕TF 'V'", "⎕EX 'V'", "1 ⎕TF T", "K≡V"}) lines.push_back(line);
    }
    const std::string transcript = test::RunScriptedSession(lines);
    EXPECT_EQ(LastOutputLine(transcript), "1") << value << "\n" << transcript;
    if (simple) {
      // Both checks answered 1.
      EXPECT_NE(transcript.find("K≡V\n1\n"), std::string::npos) << value << "\n" << transcript;
    }
  }
}

}  // namespace
}  // namespace zelk
