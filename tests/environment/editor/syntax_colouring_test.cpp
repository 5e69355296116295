// Syntax colouring of function lines: kinds by header role, names-only
// passes, and what counts as a single renaming.
#include "environment/editor/syntax_colouring.h"

#include <gtest/gtest.h>

#include "environment/editor_text_support.h"
#include "host/settings/settings.h"

namespace zelk {
namespace {

using editor_test::Host;
using namespace token_kind;

ColouringNames NamesOf(const char* header, std::vector<std::string> body) {
  ColouringNames names;
  EXPECT_EQ(ParseEditorHeader(Host(header), names.header), 0);
  body.insert(body.begin(), Host(header));
  names.labels = CollectLabelList(body);
  return names;
}

std::vector<int> KindsOf(const std::vector<ColourSpan>& spans) {
  std::vector<int> kinds;
  for (const ColourSpan& s : spans) kinds.push_back(s.kind);
  return kinds;
}

TEST(SyntaxColouringTest, TokensTakeTheirRoles) {
  ColouringNames names = NamesOf("R←A (LO OP RO) B;T", {"L1:T←1"});
  NameClassLookup lookup = [](std::string_view name) { return name == "G" ? 3 : -1; };
  names.lookup = &lookup;
  std::vector<ColourSpan> spans;
  ASSERT_TRUE(ColourLineSpans(Host("R←A LO B T L1 OP G Q ⍝ x"), false, "", "", names, spans));
  EXPECT_EQ(KindsOf(spans), (std::vector<int>{kResult, kPrimitive, kArgument, kBlanks, kArgument, kBlanks,
                                              kArgument, kBlanks, kLocal, kBlanks, kLabel, kBlanks, kFunction,
                                              kBlanks, kGlobal, kBlanks, kUndefined, kBlanks, kComment}));
  // The spans cover the line without gaps.
  EXPECT_EQ(spans.front().start, 0);
  for (size_t i = 1; i < spans.size(); ++i) EXPECT_EQ(spans[i].start, spans[i - 1].end);
}

TEST(SyntaxColouringTest, NamesOnlyPasses) {
  ColouringNames names = NamesOf("R←F X;Y", {});
  std::vector<ColourSpan> spans;
  // Only names: strings, primitives and the comment are passed over.
  ASSERT_TRUE(ColourLineSpans(Host("Y←'Y',X ⍝ Y"), true, "", "", names, spans));
  EXPECT_EQ(KindsOf(spans), (std::vector<int>{kLocal, kArgument}));
  EXPECT_EQ(spans[0], (ColourSpan{0, 1, kLocal}));
  // With a renamed pair, lines holding neither name are left alone.
  EXPECT_FALSE(ColourLineSpans(Host("X←1"), true, "Z", "Y", names, spans));
  ASSERT_TRUE(ColourLineSpans(Host("X←Y+Z"), true, "Z", "Y", names, spans));
  EXPECT_EQ(KindsOf(spans), (std::vector<int>{kLocal, kUndefined}));
  EXPECT_EQ(spans[0].start, 2);
}

TEST(SyntaxColouringTest, Renamings) {
  EditorHeader a, b;
  ASSERT_EQ(ParseEditorHeader("R F X;A;B", a), 0);
  ASSERT_EQ(ParseEditorHeader("R F X;A;C", b), 0);
  RenamedPair pair = HeaderRenaming(a, b);
  EXPECT_TRUE(pair.single);
  EXPECT_EQ(pair.before, "B");
  EXPECT_EQ(pair.after, "C");
  ASSERT_EQ(ParseEditorHeader("R F Y;A;B", b), 0);
  pair = HeaderRenaming(a, b);
  EXPECT_TRUE(pair.single);
  EXPECT_EQ(pair.before, "X");
  EXPECT_EQ(pair.after, "Y");
  ASSERT_EQ(ParseEditorHeader("R F Y;A;C", b), 0);
  EXPECT_FALSE(HeaderRenaming(a, b).single);
  EXPECT_FALSE(HeaderRenaming(a, a).single);
  ASSERT_EQ(ParseEditorHeader("R F X;A;B;C", b), 0);
  EXPECT_FALSE(HeaderRenaming(a, b).single);

  EXPECT_TRUE(LabelRenaming("\rL1\rL2\r", "\rL1\rL3\r").single);
  EXPECT_FALSE(LabelRenaming("\rL1\rL2\r", "\rL1\r").single);
}

TEST(SyntaxColouringTest, ColourSettings) {
  SettingsBlock s;
  s.syntax_label_color = 0x123456;
  s.syntax_unknown_color = 7;
  EXPECT_EQ(SyntaxColourOfKind(kLabel, s), 0x123456);
  EXPECT_EQ(SyntaxColourOfKind(kBlanks, s), 7);
  EXPECT_EQ(SyntaxColourOfKind(99, s), 7);
}

}  // namespace
}  // namespace zelk
