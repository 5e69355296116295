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

#include "interpreter/sysfn/transfer_form.h"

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

// The transfer-file layout: simple variables in the letter form, A before
// a nested variable's expression, F and the name before a function's.
TEST(TransferFormText, TheTransferFileLayoutMarksEachKindOfObject) {
  test::KeptSession kept;
  kept.Run({"V←1 2 3", "N←1 (2 3)", "C←2 2⍴'ABCD'", "⎕FX 'R←F' 'R←''it''''s'''"});
  auto text = [&](int form, const char* name, bool fileMode) {
    const std::string internal = Utf8LineToInternal(name);
    const std::vector<uint8_t> out =
        TransferText(*kept.ws, form, std::vector<uint8_t>(internal.begin(), internal.end()),
                     fileMode);
    return InternalToUtf8(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
  };
  const struct {
    int form;
    const char* name;
    bool fileMode;
    const char* expected;
  } cases[] = {
      {2, "V", true, "NV 1 3 1 2 3"},
      {2, "C", true, "CC 2 2 2 ABCD"},
      {2, "N", true, "AN←(1) (2 3)"},
      {2, "F", true, "FF ⎕FX 'R←F' 'R←''it''''s'''"},
      {2, "V", false, "V←1 2 3"},
      {2, "N", false, "N←(1) (2 3)"},
      {2, "F", false, "⎕FX 'R←F' 'R←''it''''s'''"},
      {1, "N", true, ""},
      {1, "F", true, "FF 2 2 9 R←F      R←'it''s'"},
      {2, "NEVER", true, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text(c.form, c.name, c.fileMode), c.expected) << c.form << " " << c.name;
}

}  // namespace
}  // namespace zelk
