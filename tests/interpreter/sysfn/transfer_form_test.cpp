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
#include "support/random_apl_values.h"

namespace zelk {
namespace {

// The last line a session printed before its final prompt.
std::string LastOutputLine(const std::string& transcript) {
  std::string t = transcript;
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
  const size_t at = t.rfind('\n');
  return at == std::string::npos ? t : t.substr(at + 1);
}

TEST(TransferFormRoundTrip, RandomValuesAreRebuiltByTheirText) {
  test::ValueMaker maker(20261213);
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
