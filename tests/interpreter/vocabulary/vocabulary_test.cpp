// The vocabulary's own consistency: the check that the build runs on the
// rows of all modules finds each kind of fault a module's rows can make, and
// every glyph row names the symbol code its glyph is typed as.
#include "interpreter/vocabulary/vocabulary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/executor.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

int Ignored(Workspace&) { return 0; }
int AlsoIgnored(Workspace&, const CommandArguments&) { return 0; }
void NoPrimitive(Workspace&, uint32_t, uint32_t, uint32_t, uint32_t) {}

// The real modules and one more.
VocabularyCheck CheckWith(const ModuleRows& extra) {
  std::vector<ModuleRows> modules(InterpreterModules().begin(), InterpreterModules().end());
  modules.push_back(extra);
  return CheckVocabulary(modules);
}

constexpr SymbolRow kPlusAgain[] = {{"+", 45, syn::kPrimitive}};
constexpr SymbolRow kCodeTooLarge[] = {{"?", 128, syn::kPrimitive}};
constexpr SymbolRow kUnknownForm[] = {
    {"(free)", 53, syn::kPrimitive, prop::kHasDyadic, handler::kNoForm, 0x1099}};
constexpr HandlerRow kReshapeAgain[] = {{handler::kReshape, NoPrimitive}};
constexpr HandlerRow kStrandAsPrimitive[] = {{handler::kStrand, NoPrimitive}};
constexpr HandlerRow kNoModule[] = {{0x0301, NoPrimitive}};
constexpr ActionRow kAssignmentAgain[] = {{handler::kAssignment, Ignored}};
constexpr SeamRow kLeftBracketAgain[] = {{Seam::kLeftBracket, Ignored}};
constexpr ResumeRow kSelectiveCode[] = {{kSelectiveAssignmentResumeCode, Ignored}};
constexpr ResumeRow kOddCode[] = {{6, Ignored}};
constexpr ResumeRow kTwice[] = {{8, Ignored}, {8, Ignored}};
constexpr uint32_t kNo = handler::kNonce;
constexpr SystemNameRow kPlaceTaken[] = {{5, {ch::kQuad, 'X'}, 0, kNo, kNo, kNo}};
constexpr SystemNameRow kPlaceAfterGap[] = {{140, {ch::kQuad, 'X'}, 0, kNo, kNo, kNo}};
constexpr SystemNameRow kFormWithoutRoutine[] = {
    {131, {ch::kQuad, 'X'}, 1, kNo, 0x0D99, handler::kValence}};
constexpr CommandRow kOffAgain[] = {{{ch::kCapitalA + 'O' - 'A', ch::kCapitalA + 'F' - 'A',
                                      ch::kCapitalA + 'F' - 'A', ch::kBlank},
                                     0, AlsoIgnored, nullptr, nullptr}};
constexpr ScalarApplication kSecondApplication[] = {{}};

TEST(VocabularyCheck, TheAssembledRowsPass) {
  const VocabularyCheck check = CheckVocabulary(InterpreterModules());
  EXPECT_TRUE(check.ok()) << int(check.fault) << " at " << check.at;
}

TEST(VocabularyCheck, FindsEachFaultOfOneModulesRows) {
  using F = VocabularyFault;
  struct Case {
    const char* name;
    ModuleRows rows;
    F fault;
    uint32_t at;
  } cases[] = {
      {"a second row for +", {.name = "x", .symbols = kPlusAgain}, F::kSymbolClaimedTwice, 45},
      {"a symbol code beyond 127", {.name = "x", .symbols = kCodeTooLarge},
       F::kSymbolCodeOutOfRange, 128},
      {"a form no handler row has", {.name = "x", .symbols = kUnknownForm},
       F::kHandlerWithoutEntry, 0x1099},
      {"a second routine for reshape", {.name = "x", .handlers = kReshapeAgain},
       F::kHandlerClaimedTwice, handler::kReshape},
      {"an action's code taken by a primitive", {.name = "x", .handlers = kStrandAsPrimitive},
       F::kHandlerClaimedTwice, handler::kStrand},
      {"a code outside the modules", {.name = "x", .handlers = kNoModule},
       F::kHandlerOutsideModules, 0x0301},
      {"a second assignment action", {.name = "x", .actions = kAssignmentAgain},
       F::kHandlerClaimedTwice, handler::kAssignment},
      {"a seam filled twice", {.name = "x", .seams = kLeftBracketAgain}, F::kSeamClaimedTwice,
       uint32_t(Seam::kLeftBracket)},
      {"resume code 44", {.name = "x", .resumes = kSelectiveCode}, F::kResumeCodeInvalid, 44},
      {"resume code 6", {.name = "x", .resumes = kOddCode}, F::kResumeCodeInvalid, 6},
      {"one resume code twice", {.name = "x", .resumes = kTwice}, F::kResumeClaimedTwice, 8},
      {"a system name's place taken", {.name = "x", .systemNames = kPlaceTaken},
       F::kSystemNameClaimedTwice, 5},
      {"a gap among the places", {.name = "x", .systemNames = kPlaceAfterGap},
       F::kSystemNameMissing, 131},
      {"a system function's form no handler row has",
       {.name = "x", .systemNames = kFormWithoutRoutine}, F::kSystemNameWithoutEntry, 0x0D99},
      {"a second )OFF", {.name = "x", .commands = kOffAgain}, F::kCommandClaimedTwice,
       uint32_t(kOffAgain[0].word[0]) << 24 | uint32_t(kOffAgain[0].word[1]) << 16 |
           uint32_t(kOffAgain[0].word[2]) << 8 | kOffAgain[0].word[3]},
      {"a second scalar application", {.name = "x", .scalarApplication = kSecondApplication},
       F::kScalarApplicationTwice, 0},
  };
  for (const Case& c : cases) {
    const VocabularyCheck check = CheckWith(c.rows);
    EXPECT_EQ(int(check.fault), int(c.fault)) << c.name;
    EXPECT_EQ(check.at, c.at) << c.name;
  }
}

TEST(VocabularyCheck, EveryCodeOfTheReductionTableNeedsAnEntry) {
  // Without the engine's rows the executor's own actions have no entry.
  std::vector<ModuleRows> modules;
  for (const ModuleRows& m : InterpreterModules())
    if (std::string(m.name) != "engine") modules.push_back(m);
  const VocabularyCheck check = CheckVocabulary(modules);
  EXPECT_EQ(int(check.fault), int(VocabularyFault::kActionWithoutEntry));
}

// The parse step calls the routine the assembled table holds for the two top
// classes: it must be the routine of the action row whose code the reduction
// table names, for every pair the table covers.
TEST(VocabularyRows, EachReductionRunsItsActionRow) {
  const Vocabulary& v = InterpreterVocabulary();
  int pairs = 0;
  for (uint8_t top = 0; top < syn::kCount; ++top)
    for (uint8_t second = 0; second < kReductionSecondClasses; ++second) {
      const uint16_t code = ReductionAction(top, second);
      ActionHandler rowRoutine = nullptr;
      int rows = 0;
      for (const ModuleRows& m : InterpreterModules())
        for (const ActionRow& r : m.actions)
          if (r.code == code) {
            rowRoutine = r.run;
            ++rows;
          }
      ASSERT_EQ(rows, 1) << "classes " << int(top) << " " << int(second);
      EXPECT_EQ(v.reductions[top][second], rowRoutine)
          << "classes " << int(top) << " " << int(second);
      ++pairs;
    }
  EXPECT_EQ(pairs, syn::kCount * kReductionSecondClasses);
}

// A glyph row's code is the internal code its glyph is typed as (the
// extended glyphs ≡ … ⌷ less 64), so a row cannot name another symbol.
TEST(VocabularyRows, EveryGlyphNamesItsOwnSymbolCode) {
  int glyphs = 0;
  for (const ModuleRows& m : InterpreterModules()) {
    for (const SymbolRow& r : m.symbols) {
      const std::string glyph = r.glyph;
      if (glyph.empty() || glyph[0] == '(' || glyph[0] == ':') continue;
      const std::string internal = Utf8LineToInternal(glyph);
      ASSERT_EQ(internal.size(), 1u) << glyph;
      uint8_t code = uint8_t(internal[0]);
      if (code >= ch::kFirstExtendedGlyph && code <= ch::kLastExtendedGlyph)
        code = uint8_t(code - ch::kExtendedGlyphFold);
      EXPECT_EQ(code, r.code) << glyph << " in " << m.name;
      ++glyphs;
    }
  }
  EXPECT_GT(glyphs, 60);
}

}  // namespace
}  // namespace zelk
