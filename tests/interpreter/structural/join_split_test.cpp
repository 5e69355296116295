// Joining and splitting where the session cannot show the answer: the element
// types and prototypes of the results, boolean compress against a plain
// model, 16-byte cells, catenate inside a selective assignment, axes given
// as a list of one value, and attentions during long loops.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/line_test_base.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/scalar/scalar_values.h"
#include "interpreter/structural/catenate.h"
#include "interpreter/structural/enclose.h"
#include "interpreter/structural/partition.h"
#include "interpreter/structural/replicate.h"
#include "support/property_words.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using test::Value;

// --- typed lines -------------------------------------------------------------------

class JoinSplitLineTest : public test::LineTestBase {
 protected:
  // The value a user name holds, rendered with its element type.
  std::string Rendered(const std::string& name) {
    const uint32_t value = ValueOf(name);
    if (value == 0) return "no value";
    EXPECT_TRUE(test::UnusedBitsClear(*ws_, value)) << name;
    // Lower-case letters have internal codes above 127; the rest of the text
    // is plain ASCII.
    std::string shown;
    for (char c : test::Render(*ws_, value))
      shown += uint8_t(c) < 0x80 ? std::string(1, c) : InternalToUtf8(std::string_view(&c, 1));
    return shown;
  }

  // What a reduction over X shows: the error's name, or the value it gives
  // rendered with its types.
  std::string Outcome(const std::string& reduction) {
    Run("F←'none'");
    const std::string shown = Run("F←" + reduction);
    return shown.empty() ? Rendered("F") : shown.substr(0, shown.find('\n'));
  }

  struct JoinCase {
    const char* array;
    const char* reduction;  // applied to X
    const char* expected;   // "" where only the agreement is checked
  };

  // Each case's reduction, one pass, against the same reduction over the
  // defined function `called` written in place of its first `glyphBytes`.
  void ExpectJoinsAsCalls(std::span<const JoinCase> cases, const std::string& called,
                          size_t glyphBytes) {
    for (const JoinCase& c : cases) {
      SCOPED_TRACE(std::string(c.array) + " " + c.reduction);
      Run(std::string("X←") + c.array);
      const std::string joined = Outcome(c.reduction);
      const std::string byCalls = Outcome(std::string(c.reduction).replace(0, glyphBytes, called));
      if (*c.expected != 0) {
        EXPECT_EQ(joined, c.expected);
      }
      EXPECT_EQ(joined, byCalls);
    }
  }

  // 150 rounds of a matrix of random simple items: `itemsOf` gives the round's
  // items (its first 16 numbers, its last 5 characters); a round is mostly
  // of numbers, or of characters, or now and then of both.
  void ExpectRandomJoinsAsCalls(uint32_t seed,
                                const std::function<std::vector<std::string>(std::mt19937&)>& itemsOf,
                                std::initializer_list<const char*> reductions,
                                const std::string& called, size_t glyphBytes) {
    std::mt19937 random(seed);
    for (int round = 0; round < 150; ++round) {
      const std::vector<std::string> items = itemsOf(random);
      const bool text = round % 4 == 1;
      const int rows = 1 + int(random() % 2), columns = 2 + int(random() % 4);
      std::string array = std::to_string(rows) + " " + std::to_string(columns) + "⍴";
      for (int k = 0; k < rows * columns; ++k) {
        const size_t pick = round % 8 == 0 ? random() % items.size()
                            : text         ? 16 + random() % 5
                                           : random() % 16;
        array += std::string(k ? " " : "") + items[pick];
      }
      for (const char* reduction : reductions) {
        SCOPED_TRACE(array + " " + reduction);
        Run("X←" + array);
        EXPECT_EQ(Outcome(reduction), Outcome(std::string(reduction).replace(0, glyphBytes, called)));
      }
    }
  }
};

// The element type a result gets, and the prototype an empty nested result
// keeps: B I F C N for boolean, integer, float, character and nested.
TEST_F(JoinSplitLineTest, ResultTypesAndPrototypes) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      // Catenate widens to the larger type; characters with numbers nest.
      {"X←1 2,2.5", "F[3]:1 2 2.5"},
      {"X←1 0,5", "I[3]:1 0 5"},
      {"X←1,0.5", "F[2]:1 0.5"},
      {"X←(2 2⍴1 0),2.5", "F[2 3]:1 0 2.5 1 0 2.5"},
      {"X←1 0 1,[0.5]7 8 9", "I[2 3]:1 0 1 7 8 9"},
      {"X←'ab',1", "N[3]:(C:a) (C:b) (B:1)"},
      {"X←'a',(1 2)(3)", "N[3]:(C:a) (I[2]:1 2) (I:3)"},
      // An empty side's type is dropped; two empty sides give the right's.
      {"X←(0⍴0.5),1 2 3", "I[3]:1 2 3"},
      {"X←1 2 3,0⍴'a'", "I[3]:1 2 3"},
      {"X←(0⍴0.5),''", "C[0]:"},
      {"X←(⍳0),0⍴⊂1 2", "N[0]:proto(B[2]:0 0)"},
      {"X←(0 2⍴'a'),[1]0 2⍴(1 2)(3 4 5)", "N[0 2]:proto(B[2]:0 0)"},
      {"X←(0 3⍴0),⊂1 2", "N[0 4]:proto(B[2]:0 0)"},
      // Replicate and expand keep the right argument's type, unless the
      // items left are all simple scalars.
      {"X←1 0 1/1.5 2 3", "F[2]:1.5 3"},
      {"X←2.0 0 1/1 2 3", "I[3]:1 1 3"},
      {"X←0 1 1/(1 2) 3 4", "I[2]:3 4"},
      {"X←1 0 1\\'ab'", "C[3]:a b"},
      {"X←0/(1 2)(3 4 5)", "N[0]:proto(B[2]:0 0)"},
      {"X←1 ¯1/(1 2)(3 4 5)", "N[2]:(I[2]:1 2) (B[3]:0 0 0)"},
      // Enclose, partition and enlist.
      {"X←⊂1 2", "N:(I[2]:1 2)"},
      {"X←⊂[2]0 3⍴0", "N[0]:proto(I[3]:0 0 0)"},
      {"X←⊂[2]0 2⍴(1 2)(3 4 5)", "N[0]:proto(N[2]:(B[2]:0 0) (B[2]:0 0))"},
      {"X←0⊂'abc'", "N[0]:proto(C: )"},
      {"X←0⊂(1 2)(3 4)", "N[0]:proto(B[2]:0 0)"},
      {"X←1 1 2⊂1 0 1", "N[2]:(B[2]:1 0) (B[1]:1)"},
      {"X←∊(1 0)(1 1)", "B[4]:1 0 1 1"},
      {"X←∊(1 0)(2.5)", "F[3]:1 0 2.5"},
      {"X←∊'a' (1 (2.5 3))", "N[4]:(C:a) (B:1) (F:2.5) (F:3)"},
      {"X←∊(⍳0)(0⍴'')", "B[0]:"},
  };
  for (const Case& c : cases) {
    Run("X←0");
    Run(c.line);
    EXPECT_EQ(Rendered("X"), c.expected) << c.line;
  }
}

// Boolean words across word boundaries keep every bit and clear the rest.
TEST_F(JoinSplitLineTest, BooleansJoinAtAnyBitOffset) {
  for (int left : {0, 1, 31, 32, 33, 63}) {
    for (int right : {1, 5, 32, 40}) {
      Run("X←(" + std::to_string(left) + "⍴1 1 0),(" + std::to_string(right) + "⍴0 1)");
      std::string bits;
      for (int i = 0; i < left; ++i) bits += (i % 3 == 2 ? "0" : "1") + std::string(" ");
      for (int i = 0; i < right; ++i) bits += (i % 2 ? "1" : "0") + std::string(" ");
      bits.pop_back();
      EXPECT_EQ(Rendered("X"), "B[" + std::to_string(left + right) + "]:" + bits)
          << left << " " << right;
    }
  }
}

// ,/ joins scalars and vectors in one pass: the result must be what the
// calls of , give, item types included, which a defined function that
// catenates shows.
TEST_F(JoinSplitLineTest, CatenateReductionJoinsAsTheCallsWould) {
  Type({"∇R←A CAT B", "R←A,B", "∇"});
  struct Case {
    const char* array;
    const char* reduction;  // applied to X
    const char* expected;   // "" where only the agreement is checked
  };
  const Case cases[] = {
      {"(1 2)(3 4 5)", ",/X", "N:(I[5]:1 2 3 4 5)"},
      {"1 0 1", ",/X", "N:(B[3]:1 0 1)"},
      {"'abc'", ",/X", "N:(C[3]:abc)"},
      {"2 3⍴⍳6", ",/X", "N[2]:(I[3]:1 2 3) (I[3]:4 5 6)"},
      {"2 3⍴1.5 2", ",⌿X", "N[3]:(F[2]:1.5 2) (F[2]:2 1.5) (F[2]:1.5 2)"},
      {"(1 0)(2)(0.5)", ",/X", "N:(F[4]:1 0 2 0.5)"},
      {"(1 0)(1)", ",/X", "N:(B[3]:1 0 1)"},
      {"(0⍴0.5)(1 2)", ",/X", "N:(I[2]:1 2)"},
      {"(1 2)(0⍴0.5)", ",/X", "N:(I[2]:1 2)"},
      {"'ab' '' 'c'", ",/X", "N:(C[3]:abc)"},
      {"(1 2)('')(3)", ",/X", "N:(I[3]:1 2 3)"},
      {"(⍳0)(0⍴'')", ",/X", "N:(C[0]:)"},
      {"(0⍴'')(⍳0)", ",/X", "N:(I[0]:)"},
      {"(0⍴0.5)(0⍴0.5)", ",/X", "N:(F[0]:)"},
      {"2 2⍴(1 2)(3)(4.5)(6 7)", ",/X", "N[2]:(I[3]:1 2 3) (F[3]:4.5 6 7)"},
      {"2 2⍴(1 2)(3)(4.5)(6 7)", ",⌿X", "N[2]:(F[3]:1 2 4.5) (I[3]:3 6 7)"},
      {"2 2 2⍴'ab' 'c' 'd' 'ef'", ",/[2]X", ""},
      {"2 2 2⍴(1 0)(1)(2)(3 4)", ",/[1]X", ""},
      // Nested items give their items; a simple one joining them gives
      // scalars of the type it was joined in so far.
      {"('ab' 'cd')('e' 'fg')", ",/X", "N:(N[4]:(C[2]:ab) (C[2]:cd) (C:e) (C[2]:fg))"},
      {"'ab' 1", ",/X", "N:(N[3]:(C:a) (C:b) (B:1))"},
      {"(1 2)((3 4)(5))", ",/X", "N:(N[4]:(I:1) (I:2) (I[2]:3 4) (I:5))"},
      {"((3 4)(5))(1 0)(2.5)", ",/X", "N:(N[5]:(I[2]:3 4) (I:5) (F:1) (F:0) (F:2.5))"},
      {"(1 0)(⊂'ab')(2.5)", ",/X", "N:(N[4]:(B:1) (B:0) (C[2]:ab) (F:2.5))"},
      {"(0⍴⊂1 2)('a' 'b')", ",/X", "N:(C[2]:ab)"},
      {"(0⍴⊂1 2)(0⍴⊂'a')", ",/X", ""},
      {"(1.5 0)(⊂'a')", ",/X", "N:(N[3]:(F:1.5) (F:0) (C:a))"},
      // Where a call makes something else, the calls do it.
      {"(1 2)(2 2⍴3)", ",/X", "N:(I[2 3]:1 3 3 2 3 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.array) + " " + c.reduction);
    Run(std::string("X←") + c.array);
    Run(std::string("F←") + c.reduction);
    Run(std::string("C←") + std::string(c.reduction).replace(0, 1, "CAT"));
    if (*c.expected != 0) {
      EXPECT_EQ(Rendered("F"), c.expected);
    }
    EXPECT_EQ(Rendered("F"), Rendered("C"));
  }
  // , with an axis of its own is not plain ,.
  Run("F←,[1]/(1 2)(3 4)");
  EXPECT_EQ(Rendered("F"), "N:(I[4]:1 2 3 4)");

  // Random items of every type, empty or not, along both axes of a matrix.
  std::mt19937 random(4451);
  const char* items[] = {"1 0 1", "(,1)", "0", "(⍳0)", "7", "(¯3 2147483647)", "(0⍴5)",
                         "2.5", "(1.5 ¯2)", "(0⍴0.5)", "'x'", "(,'y')", "'ab'", "''",
                         "'ab' 'c'", "⊂1 2", "1 (2 3)", "0⍴⊂'ab'", "(⊂'a') 2.5"};
  for (int round = 0; round < 100; ++round) {
    const int rows = 1 + int(random() % 3), columns = 2 + int(random() % 4);
    const bool text = random() % 3 == 0;
    std::string array = std::to_string(rows) + " " + std::to_string(columns) + "⍴";
    for (int k = 0; k < rows * columns; ++k) {
      // Mostly one kind, or nested items among them.
      const size_t pick = text ? 10 + random() % (round % 2 ? 9 : 4)
                               : random() % (round % 5 == 0 ? std::size(items) : 10);
      array += std::string(k ? " " : "") + "(" + items[pick] + ")";
    }
    for (const char* reduction : {",/X", ",⌿X"}) {
      SCOPED_TRACE(array + " " + reduction);
      Run("X←" + array);
      Run(std::string("F←") + reduction);
      Run(std::string("C←") + std::string(reduction).replace(0, 1, "CAT"));
      EXPECT_EQ(Rendered("F"), Rendered("C"));
    }
  }
}

// ⍪/ stacks simple scalars, vectors and matrices in one pass: shapes,
// types, scalars spread over a row, empty sides and errors must be what the
// calls of ⍪ give, which a defined function that catenates shows.
TEST_F(JoinSplitLineTest, FirstAxisCatenateReductionStacksAsTheCallsWould) {
  Type({"∇R←A STK B", "R←A⍪B", "∇"});
  const JoinCase cases[] = {
      {"(7 8 9)(0)(2 3⍴⍳6)", "⍪/X", "N:(I[4 3]:7 8 9 0 0 0 1 2 3 4 5 6)"},
      {"(1 2)(3 4)", "⍪/X", "N:(I[4]:1 2 3 4)"},
      {"1 2 3", "⍪/X", "N:(I[3]:1 2 3)"},
      {"1 0 1", "⍪⌿X", "N:(B[3]:1 0 1)"},
      {"5 (2 2⍴1 0)", "⍪/X", "N:(I[3 2]:5 5 1 0 1 0)"},
      {"(2 2⍴1 0) 5", "⍪/X", "N:(I[3 2]:1 0 1 0 5 5)"},
      {"(1 2) 3", "⍪/X", "N:(I[3]:1 2 3)"},
      {"3 4 (2 2⍴0)", "⍪/X", "N:(I[4 2]:3 3 4 4 0 0 0 0)"},
      {"(3 4) (2 2⍴0)", "⍪/X", "N:(I[3 2]:3 4 0 0 0 0)"},
      {"(1.5 2)(3)(2 2⍴1 0)", "⍪/X", "N:(F[4 2]:1.5 2 3 3 1 0 1 0)"},
      {"'cd' 'e' (2 2⍴'ab')", "⍪/X", "N:(C[4 2]:cdeeabab)"},
      {"(2 2⍴'ab')'cd' 'e'", "⍪/X", "LENGTH ERROR"},
      // Empty sides: their types drop out, an empty result keeps the right's.
      {"(0 3⍴0.5)(1 2 3)", "⍪/X", "N:(I[1 3]:1 2 3)"},
      {"(1 2 3)(0 3⍴0.5)", "⍪/X", "N:(I[1 3]:1 2 3)"},
      {"(0 3⍴'a') 5", "⍪/X", "N:(I[1 3]:5 5 5)"},
      {"(2 0⍴0)(0 0⍴'')", "⍪/X", "N:(B[2 0]:)"},
      {"(2 0⍴0)(1 0⍴'')", "⍪/X", "N:(C[3 0]:)"},
      {"(⍳0)(2 0⍴0.5)", "⍪/X", "N:(F[3 0]:)"},
      {"5 (0 0⍴0.5)", "⍪/X", "N:(I[1 0]:)"},
      {"(1 2)(0 2⍴'')", "⍪/X", "N:(I[1 2]:1 2)"},
      {"(0⍴0.5)(1 2)(0 2⍴'')", "⍪/X", "LENGTH ERROR"},
      {"(2 0⍴1) 7 (0 0⍴2.5)", "⍪/X", ""},
      // Along either axis of a matrix of items.
      {"2 2⍴(1 2)(3)(2 2⍴4.5)(6 7)", "⍪/X", "N[2]:(I[3]:1 2 3) (F[3 2]:4.5 4.5 4.5 4.5 6 7)"},
      {"2 2⍴(1 2)(3)(2 2⍴4.5)(6 7)", "⍪⌿X", "N[2]:(F[3 2]:1 2 4.5 4.5 4.5 4.5) (I[3]:3 6 7)"},
      // What the calls refuse or nest, they still do.
      {"(2 3⍴0)(1 2)", "⍪/X", "LENGTH ERROR"},
      {"(2 3⍴⍳6)(7 8 9)(0)", "⍪/X", "LENGTH ERROR"},
      {"(2 3⍴0)(2 2⍴0)", "⍪/X", "LENGTH ERROR"},
      {"(1 2)(1 2 3)(2 2⍴0)", "⍪/X", "LENGTH ERROR"},
      {"(2 2 2⍴0)(1 2)", "⍪/X", "RANK ERROR"},
      {"(2 2 2⍴0)(2 2⍴1)", "⍪/X", "N:(B[3 2 2]:0 0 0 0 0 0 0 0 1 1 1 1)"},
      {"'ab' (1 2)", "⍪/X", ""},
      {"(⊂1 2)(3 4)", "⍪/X", ""},
      {"(0 2⍴⊂1 2)(2 2⍴3)", "⍪/X", ""},
  };
  ExpectJoinsAsCalls(cases, "STK", std::string_view("⍪").size());

  // Random items of every simple type and rank, mostly of one width.
  const auto itemsOfOneWidth = [](std::mt19937& random) {
    const std::string w = std::to_string(2 + random() % 2);
    return std::vector<std::string>{
        "(2 " + w + "⍴1 0)", "(" + w + "⍴¯7 2147483647)", "(1 " + w + "⍴2.5 ¯0.5)",
        "(0 " + w + "⍴0)", "(0 " + w + "⍴0.5)", "(" + w + " " + w + "⍴0 1 1)", "1", "0",
        "¯4", "1.5", "(⍳0)", "(0⍴0.5)", "(,1)", "(2 2⍴3)", "(1 3⍴1.5)", "(2 0⍴0)",
        "'a'", "(" + w + "⍴'xyz')", "(2 " + w + "⍴'pq')", "''", "(0 " + w + "⍴'')"};
  };
  ExpectRandomJoinsAsCalls(2213, itemsOfOneWidth, {"⍪/X", "⍪⌿X"}, "STK",
                           std::string_view("⍪").size());
}

// ,/ of items among which a matrix stands joins along the last axis in one
// pass: a scalar spread down a column, a vector as one column, the items
// after the last matrix joined into one column first; shapes, types, empty
// sides and errors must be what the calls of , give.
TEST_F(JoinSplitLineTest, CatenateReductionJoinsMatricesAsTheCallsWould) {
  Type({"∇R←A CAT B", "R←A,B", "∇"});
  const JoinCase cases[] = {
      {"(2 2⍴⍳4)(2 1⍴5 6)", ",/X", "N:(I[2 3]:1 2 5 3 4 6)"},
      {"(7 8)(0)(2 3⍴⍳6)", ",/X", "N:(I[2 5]:7 0 1 2 3 8 0 4 5 6)"},
      {"(2 3⍴⍳6)(7 8)(0)", ",/X", "LENGTH ERROR"},
      {"(2 3⍴⍳6)(7)(8)", ",/X", "N:(I[2 4]:1 2 3 7 4 5 6 8)"},
      {"(2 3⍴⍳6)(7)", ",/X", "N:(I[2 4]:1 2 3 7 4 5 6 7)"},
      {"5 (2 2⍴1 0)", ",/X", "N:(I[2 3]:5 1 0 5 1 0)"},
      {"(2 2⍴1 0) 5 6", ",/X", "N:(I[2 3]:1 0 5 1 0 6)"},
      {"(1 2)(3 4)(2 2⍴0)", ",/X", "N:(I[2 4]:1 3 0 0 2 4 0 0)"},
      {"(2 2⍴0)(1)(2 3)(4)", ",/X", "LENGTH ERROR"},
      {"(2 2⍴0)(1 2)(3 4)", ",/X", ""},
      {"(1.5 2)(3)(2 2⍴1 0)", ",/X", "N:(F[2 4]:1.5 3 1 0 2 3 1 0)"},
      {"'cd' 'e' (2 2⍴'ab')", ",/X", "N:(C[2 4]:ceabdeab)"},
      {"(2 2⍴'ab') 'c' 'd'", ",/X", "N:(C[2 3]:abcabd)"},
      {"(2 2⍴¯0.0 1)(2 1⍴1 0)", ",/X", ""},
      // Empty sides: their types drop out, an empty result keeps the right's.
      {"(3 0⍴0.5)(1 2 3)", ",/X", "N:(I[3 1]:1 2 3)"},
      {"(1 2 3)(3 0⍴0.5)", ",/X", ""},
      {"(3 0⍴'a') 5", ",/X", ""},
      {"(0 2⍴0)(0 0⍴'')", ",/X", ""},
      {"(0 2⍴0)(0 1⍴'')", ",/X", ""},
      {"(⍳0)(0 2⍴0.5)", ",/X", ""},
      {"5 (0 0⍴0.5)", ",/X", ""},
      {"(2 1⍴1 2)(2 0⍴'')", ",/X", ""},
      {"(0 2⍴1) 7 (0 0⍴2.5)", ",/X", ""},
      // Along either axis of a matrix of items.
      {"2 2⍴(1 2)(3)(2 2⍴4.5)(6 7)", ",/X", ""},
      {"2 2⍴(2 1⍴1 2)(3)(2 2⍴4.5)(6 7)", ",⌿X", ""},
      // What the calls refuse or nest, they still do.
      {"(2 3⍴0)(1 2 3)", ",/X", "LENGTH ERROR"},
      {"(2 3⍴0)(3 2⍴0)", ",/X", "LENGTH ERROR"},
      {"(2 2⍴0)(1 2)(1 2)", ",/X", "LENGTH ERROR"},
      {"(2 2 2⍴0)(2 2⍴1)", ",/X", ""},
      {"(2 2⍴0)(2 2 2⍴1)", ",/X", ""},
      {"(2 2⍴'ab')(1 2)", ",/X", ""},
      {"(2 2⍴⊂1 2)(3 4)", ",/X", ""},
  };
  ExpectJoinsAsCalls(cases, "CAT", std::string_view(",").size());

  // Random items of every simple type and rank, mostly of one height.
  const auto itemsOfOneHeight = [](std::mt19937& random) {
    const std::string h = std::to_string(1 + random() % 3);
    return std::vector<std::string>{
        "(" + h + " 2⍴1 0)", "(" + h + "⍴¯7 2147483647)", "(" + h + " 1⍴2.5 ¯0.0)",
        "(" + h + " 0⍴0)", "(" + h + " 0⍴0.5)", "(" + h + " " + h + "⍴0 1 1)", "1", "0",
        "¯4", "1.5", "(⍳0)", "(0⍴0.5)", "(,1)", "(2 2⍴3)", "(3 1⍴1.5)", "(0 2⍴0)",
        "'a'", "(" + h + "⍴'xyz')", "(" + h + " 2⍴'pq')", "''", "(" + h + " 0⍴'')"};
  };
  ExpectRandomJoinsAsCalls(3307, itemsOfOneHeight, {",/X", ",⌿X"}, "CAT",
                           std::string_view(",").size());
}

// --- handlers over values built directly ---------------------------------------------

constexpr uint8_t kCommaCode = 44, kSlashCode = 47, kSlashFirstCode = 27, kBackslashCode = 63;
constexpr uint8_t kEncloseCode = 90, kEpsilonCode = 69;

// How a primitive is called: its handler, its symbol, and an
// axis as the bracket action records it (axis byte ⌊a⌋, fraction byte).
struct Call {
  PrimitiveHandler run;
  uint8_t symbolClass;
  uint8_t code;
  uint8_t axisByte = 0;
  uint8_t fraction = 0;
};

const Call kCatenateCall{Catenate, syn::kPrimitive, kCommaCode};
const Call kReplicateCall{Replicate, syn::kSlash, kSlashCode};
const Call kReplicateFirstCall{Replicate, syn::kSlash, kSlashFirstCode};
const Call kExpandCall{Expand, syn::kSlash, kBackslashCode};
const Call kPartitionCall{Partition, syn::kPrimitive, kEncloseCode};
const Call kEncloseCall{Enclose, syn::kPrimitive, kEncloseCode};
const Call kEnlistCall{Enlist, syn::kPrimitive, kEpsilonCode};

class JoinSplitTest : public ::testing::Test {
 protected:
  void SetUp() override { ws_ = test::MakeClearWorkspace(4 << 20); }
  Workspace& ws() { return *ws_; }

  uint32_t Top() { return ws().u32(hdr::kStackPointer); }

  uint32_t FunctionEntry(const Call& call) {
    const uint32_t value =
        uint32_t(2 * call.code + 1) | uint32_t(call.axisByte) << 16 | uint32_t(call.fraction) << 24;
    return PushStackEntry(ws(), StackEntry{call.symbolClass, 0, value});
  }

  // Applies a call as the dispatcher does: the right argument third on the
  // stack, the function second, the left argument (or the empty entry) on
  // top, both descriptors loaded.  Returns the error code (0 for none); the
  // result is the top entry's value.
  int Apply(const Call& call, uint32_t leftSlot, uint32_t rightSlot, uint32_t function = 0,
            uint32_t extraFlags = 0) {
    const uint32_t right = PushStackEntry(ws(), ReadStackEntry(ws(), rightSlot));
    WriteStackEntry(ws(), rightSlot, StackEntry{});
    if (function == 0) function = FunctionEntry(call);
    uint32_t left = 0;
    if (leftSlot != 0) {
      left = PushStackEntry(ws(), ReadStackEntry(ws(), leftSlot));
      WriteStackEntry(ws(), leftSlot, StackEntry{});
    } else {
      PushEmptyEntry(ws());
    }
    const uint32_t property = test::PropertyOf(call.code) | extraFlags;
    ws().setU32(hdr::kPropertyWord, property);
    if (left != 0)
      LoadArgument(ws(), prop::kNumericRight | prop::kNumericLeft, hdr::kLeftDescriptor, left);
    LoadArgument(ws(), prop::kNumericRight, hdr::kRightDescriptor, right);
    const uint32_t leftObject = left ? ws().u32(left + entry::kValue) : 0;
    return test::RaisedCode(ws(), [&] {
      call.run(ws(), leftObject, ws().u32(right + entry::kValue), function, property);
    });
  }
  uint32_t Push(const Value& v) { return test::PushValue(ws(), v) - entry::kValue; }
  uint32_t Result() { return ws().u32(Top() + entry::kValue); }
  std::string Dyadic(const Call& call, const Value& left, const Value& right) {
    const int code = Apply(call, Push(left), Push(right));
    if (code != 0) return "error " + std::to_string(code);
    EXPECT_EQ(VerifyHeap(ws()), "");
    return test::Render(ws(), Result());
  }

  // A vector (or n×1 matrix and so on) of 16-byte cells whose bytes count
  // up from `seed`; returns its stack slot.
  uint32_t Cells(std::vector<uint32_t> shape, uint8_t seed) {
    uint64_t n = 1;
    for (uint32_t s : shape) n *= s;
    const uint32_t at = AllocateArray(ws(), int64_t(n), 4 * uint32_t(shape.size()), etype::kCell16);
    for (size_t k = 0; k < shape.size(); ++k) ws().setU32(at + 4 * k, shape[k]);
    for (uint64_t b = 0; b < 16 * n; ++b)
      ws().setU8(at + 4 * shape.size() + b, uint8_t(seed + b));
    return Top();
  }
  // The cells of an array as the index of each cell's first byte counted
  // from the seed (every cell's bytes are consecutive).
  std::vector<int> CellIndices(uint32_t object, uint8_t seed) {
    std::vector<int> out;
    if (ws().u8(object + obj::kType) != etype::kCell16) return {-1};
    const int64_t data = object + obj::kShape + ws().u16(object + obj::kRankBytes);
    for (uint64_t i = 0; i < ElementCount(ws(), object); ++i) {
      const uint8_t first = ws().u8(data + 16 * int64_t(i));
      for (int b = 1; b < 16; ++b)
        if (ws().u8(data + 16 * int64_t(i) + b) != uint8_t(first + b)) return {-2};
      out.push_back(uint8_t(first - seed) / 16);
    }
    return out;
  }

  std::unique_ptr<Workspace> ws_;
};

// A plain model of compress: keep the positions whose bit is set, along the
// last axis (rows of a matrix) or the first (whole rows).
Value ModelCompress(const std::vector<int>& bits, const Value& r, bool firstAxis) {
  const uint32_t rows = r.shape.size() == 2 ? r.shape[0] : 1;
  const uint32_t columns = r.shape.back();
  Value out = r;
  out.ints.clear();
  out.floats.clear();
  out.chars.clear();
  out.items.clear();
  auto take = [&](uint64_t i) {
    if (!r.ints.empty()) out.ints.push_back(r.ints[i]);
    if (!r.floats.empty()) out.floats.push_back(r.floats[i]);
    if (!r.chars.empty()) out.chars.push_back(r.chars[i]);
    if (!r.items.empty()) out.items.push_back(r.items[i]);
  };
  uint32_t kept = 0;
  for (int b : bits) kept += uint32_t(b);
  if (firstAxis) {
    for (uint32_t i = 0; i < rows; ++i)
      if (bits[i])
        for (uint32_t j = 0; j < columns; ++j) take(uint64_t(i) * columns + j);
    out.shape = {kept, columns};
  } else {
    for (uint32_t i = 0; i < rows; ++i)
      for (uint32_t j = 0; j < columns; ++j)
        if (bits[j]) take(uint64_t(i) * columns + j);
    out.shape = r.shape.size() == 2 ? std::vector<uint32_t>{rows, kept} : std::vector<uint32_t>{kept};
  }
  // An empty nested result keeps the prototype of the first item (a
  // one-element vector here: a boolean zero).
  if (r.type == etype::kNested && test::CountOf(out) == 0) out.items = {test::Bools({0})};
  return out;
}

// Boolean compress takes whole words of the left argument at a time (zero
// words skipped, full words copied, others element by element without a
// branch); every length, density, element type and axis must give what the
// plain model gives.
TEST_F(JoinSplitTest, BooleanCompressAgreesWithAPlainModel) {
  std::mt19937 random(2025);
  const uint32_t lengths[] = {1, 2, 31, 32, 33, 63, 64, 65, 100, 257};
  const int densities[] = {0, 10, 50, 90, 100};
  const uint8_t types[] = {etype::kBoolean, etype::kInteger, etype::kFloat, etype::kCharacter,
                           etype::kNested};
  for (uint32_t n : lengths) {
    for (int density : densities) {
      std::vector<int> bits(n);
      for (int& b : bits) b = int(random() % 100) < density;
      for (uint8_t type : types) {
        for (int shapeKind = 0; shapeKind < 3; ++shapeKind) {
          // A vector, a matrix compressed along its rows, and one compressed
          // along its columns (the first axis).
          const bool firstAxis = shapeKind == 2;
          const std::vector<uint32_t> shape = shapeKind == 0   ? std::vector<uint32_t>{n}
                                              : shapeKind == 1 ? std::vector<uint32_t>{3, n}
                                                               : std::vector<uint32_t>{n, 3};
          Value r;
          r.type = type;
          r.shape = shape;
          const uint64_t count = uint64_t(n) * (shapeKind == 0 ? 1 : 3);
          for (uint64_t i = 0; i < count; ++i) {
            switch (type) {
              case etype::kBoolean: r.ints.push_back(int32_t(random() % 2)); break;
              case etype::kInteger: r.ints.push_back(int32_t(random())); break;
              case etype::kFloat: r.floats.push_back(double(random()) / 7); break;
              case etype::kCharacter: r.chars.push_back(char('a' + random() % 26)); break;
              default: r.items.push_back(test::Ints({int32_t(i)})); break;
            }
          }
          SCOPED_TRACE("length " + std::to_string(n) + " density " + std::to_string(density) +
                       " type " + std::to_string(type) + " shape kind " + std::to_string(shapeKind));
          ws_ = test::MakeClearWorkspace(4 << 20);
          const std::string got =
              Dyadic(firstAxis ? kReplicateFirstCall : kReplicateCall, test::Bools(bits), r);
          EXPECT_TRUE(test::UnusedBitsClear(ws(), Result()));
          const uint32_t expected = test::PushValue(ws(), ModelCompress(bits, r, firstAxis));
          EXPECT_EQ(got, test::Render(ws(), ws().u32(expected)));
        }
      }
    }
  }
}

// Arrays of 16-byte cells are moved whole wherever no conversion and no fill
// is needed, and are refused with NONCE ERROR where one would be.
TEST_F(JoinSplitTest, SixteenByteCellsMoveWholeOrAreRefused) {
  constexpr uint8_t kSeed = 3;
  struct Case {
    const char* name;
    Call call;
    std::vector<int32_t> left;  // integers; empty for a monadic call
    std::vector<uint32_t> shape;
    std::vector<int> expected;  // cell indices, or {-1} for NONCE ERROR
  };
  const std::vector<Case> cases = {
      {"replicate", kReplicateCall, {2, 0, 1}, {3}, {0, 0, 2}},
      {"replicate with a fill", kReplicateCall, {1, -1}, {2}, {-1}},
      {"replicate a single cell", kReplicateCall, {1, 2}, {1}, {0, 0, 0}},
      {"expand without fills", kExpandCall, {1, 1}, {2}, {0, 1}},
      {"expand with a fill", kExpandCall, {1, 0, 1}, {2}, {-1}},
      {"replicate rows", kReplicateFirstCall, {0, 1}, {2, 2}, {2, 3}},
      {"enlist", kEnlistCall, {}, {2, 2}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    ws_ = test::MakeClearWorkspace(4 << 20);
    const uint32_t right = Cells(c.shape, kSeed);
    const uint32_t left = c.left.empty() ? 0 : Push(test::Ints(c.left));
    const int code = Apply(c.call, left, right);
    if (c.expected == std::vector<int>{-1}) {
      EXPECT_EQ(code, errc::kNonce) << c.name;
      continue;
    }
    ASSERT_EQ(code, 0) << c.name;
    EXPECT_EQ(CellIndices(Result(), kSeed), c.expected) << c.name;
  }
}

TEST_F(JoinSplitTest, CellsJoinWithCellsOnly) {
  constexpr uint8_t kSeed = 7;
  // Two cell vectors, and a cell scalar extended along a cell matrix.
  ASSERT_EQ(Apply(kCatenateCall, Cells({2}, kSeed), Cells({3}, kSeed)), 0);
  EXPECT_EQ(CellIndices(Result(), kSeed), (std::vector<int>{0, 1, 0, 1, 2}));
  ASSERT_EQ(Apply(kCatenateCall, Cells({2, 2}, kSeed), Cells({}, kSeed)), 0);
  EXPECT_EQ(CellIndices(Result(), kSeed), (std::vector<int>{0, 1, 0, 2, 3, 0}));
  EXPECT_EQ(Apply(kCatenateCall, Cells({2}, kSeed), Push(test::Ints({1, 2}))), errc::kNonce);
  EXPECT_EQ(Apply(kCatenateCall, Push(test::Chars("ab")), Cells({2}, kSeed)), errc::kNonce);
  // An empty side drops out whatever its type.
  ASSERT_EQ(Apply(kCatenateCall, Push(test::Ints({})), Cells({2}, kSeed)), 0);
  EXPECT_EQ(CellIndices(Result(), kSeed), (std::vector<int>{0, 1}));
}

TEST_F(JoinSplitTest, CellsSplitIntoItemsWhole) {
  constexpr uint8_t kSeed = 11;
  auto itemCells = [&](uint32_t nested, uint64_t i) {
    return CellIndices(nested + ws().u32(nested + obj::kShape + ws().u16(nested + obj::kRankBytes) +
                                         4 * int64_t(i)),
                       kSeed);
  };
  ASSERT_EQ(Apply(kEncloseCall, 0, Cells({3}, kSeed)), 0);
  EXPECT_EQ(itemCells(Result(), 0), (std::vector<int>{0, 1, 2}));
  Call alongFirst = kEncloseCall;
  alongFirst.axisByte = 1;
  ASSERT_EQ(Apply(alongFirst, 0, Cells({2, 2}, kSeed)), 0);
  EXPECT_EQ(itemCells(Result(), 0), (std::vector<int>{0, 2}));
  EXPECT_EQ(itemCells(Result(), 1), (std::vector<int>{1, 3}));
  ASSERT_EQ(Apply(kPartitionCall, Push(test::Ints({1, 1, 2})), Cells({3}, kSeed)), 0);
  EXPECT_EQ(itemCells(Result(), 0), (std::vector<int>{0, 1}));
  EXPECT_EQ(itemCells(Result(), 1), (std::vector<int>{2}));
  // Enlisting cells with other elements would need a conversion.
  ASSERT_EQ(Apply(kEncloseCall, 0, Cells({2}, kSeed)), 0);
  const uint32_t enclosedCells = Top();
  ASSERT_EQ(Apply(kCatenateCall, enclosedCells, Push(test::Ints({1, 2}))), 0);
  EXPECT_EQ(Apply(kEnlistCall, 0, Top()), errc::kNonce);
}

// Long loops tick the attention countdown once per 65536 elements they
// write, so that an attention can stop them.
TEST_F(JoinSplitTest, LongLoopsTickTheAttentionCountdown) {
  std::vector<int32_t> values(200000);
  for (size_t i = 0; i < values.size(); ++i) values[i] = int32_t(i);
  std::vector<int32_t> alternate(200000);
  for (size_t i = 0; i < alternate.size(); ++i) alternate[i] = int32_t(i % 2);
  const Value half(test::Ints(std::vector<int32_t>(values.begin(), values.begin() + 100000)));
  Call alongFirst = kEncloseCall;
  alongFirst.axisByte = 1;
  struct Case {
    const char* name;
    Call call;
    Value left;  // no shape and no elements: a monadic call
    Value right;
    uint16_t ticks;
  };
  const std::vector<Case> cases = {
      {"replicate", kReplicateCall, test::Int(2), half, 3},
      {"compress", kReplicateCall, test::Bools(std::vector<int32_t>(200000, 1)), test::Ints(values), 3},
      {"expand", kExpandCall, test::Ints(alternate), half, 3},
      {"catenate", kCatenateCall, test::Reshaped(test::Ints(values), {100000, 2}), test::Int(0), 4},
      // Partition also polls once before it starts.
      {"partition", kPartitionCall, test::Ints(std::vector<int32_t>(200000, 1)), test::Ints(values), 4},
      {"enclose", alongFirst, Value{}, test::Reshaped(test::Ints(values), {2, 100000}), 4},
  };
  for (const Case& c : cases) {
    ws_ = test::MakeClearWorkspace(16 << 20);
    const bool monadic = c.left.ints.empty();
    const uint32_t left = monadic ? 0 : Push(c.left);
    const uint32_t right = Push(c.right);
    ws().setU16(hdr::kPollCountdown, 10);
    ASSERT_EQ(Apply(c.call, left, right), 0) << c.name;
    EXPECT_EQ(ws().u16(hdr::kPollCountdown), 10 - c.ticks) << c.name;
  }
}

// Inside a selective assignment catenate refuses the marked target as its
// right argument, though it may take part otherwise.
TEST_F(JoinSplitTest, CatenateRefusesTheSelectiveTargetOnItsRight) {
  ws().setU8(hdr::kSelectionFlags, selection::kInProgress);
  const uint32_t marked = Push(test::Ints({1, 2}));
  ws().setU8(marked + entry::kAux, derived::kSelectiveMark);
  EXPECT_EQ(Apply(kCatenateCall, Push(test::Ints({3})), marked), errc::kDomain);
  const uint32_t markedLeft = Push(test::Ints({1, 2}));
  ws().setU8(markedLeft + entry::kAux, derived::kSelectiveMark);
  EXPECT_EQ(Apply(kCatenateCall, markedLeft, Push(test::Ints({3}))), 0);
  ws().setU8(hdr::kSelectionFlags, 0);
  const uint32_t outside = Push(test::Ints({1, 2}));
  ws().setU8(outside + entry::kAux, derived::kSelectiveMark);
  EXPECT_EQ(Apply(kCatenateCall, Push(test::Ints({3})), outside), 0);
}

// An axis may come as a list on a derived function: one value serves as the
// axis, any other count is an AXIS ERROR.
TEST_F(JoinSplitTest, AnAxisListOfOneValue) {
  struct Case {
    const char* name;
    Call call;
    std::vector<uint32_t> axes;  // 1-based
    const char* expected;
  };
  const Value matrix = test::Reshaped(test::Ints({1, 2, 3, 4}), {2, 2});
  const std::vector<Case> cases = {
      {"catenate along the first axis", kCatenateCall, {1}, "I[4 2]:1 2 3 4 1 2 3 4"},
      {"catenate along the last axis", kCatenateCall, {2}, "I[2 4]:1 2 1 2 3 4 3 4"},
      {"catenate with two axes", kCatenateCall, {1, 2}, "AXIS ERROR"},
      {"catenate with none", kCatenateCall, {}, "AXIS ERROR"},
      {"replicate along the first axis", kReplicateCall, {1}, "I[1 2]:3 4"},
      {"replicate with two axes", kReplicateCall, {1, 2}, "AXIS ERROR"},
      {"expand along the first axis", kExpandCall, {1}, "I[4 2]:0 0 1 2 0 0 3 4"},
      {"partition along the first axis", kPartitionCall, {1}, "N[1 2]:(I[1]:3) (I[1]:4)"},
  };
  for (const Case& c : cases) {
    ws_ = test::MakeClearWorkspace(4 << 20);
    const bool catenate = c.call.run == Catenate;
    const bool expand = c.call.run == Expand;
    const uint32_t left = Push(catenate ? matrix : expand ? test::Ints({0, 1, 0, 1}) : test::Ints({0, 1}));
    const uint32_t right = Push(matrix);
    // The derived function: its first operand entry at 18, the list after
    // its 42 fixed bytes, the list's offset at 34.
    const uint32_t count = uint32_t(c.axes.size());
    const uint32_t derivedObject = AllocateRawObject(ws(), 34 + 4 + 4 * count);
    std::memset(ws().at(derivedObject + 8, 34), 0, 34);
    const uint32_t operand = derivedObject + 18;
    WriteStackEntry(ws(), operand,
                    StackEntry{c.call.symbolClass, 0, uint32_t(2 * c.call.code + 1)});
    ws().setU32(derivedObject + 34, 42);
    ws().setU32(derivedObject + 42, count);
    for (uint32_t i = 0; i < count; ++i) ws().setU32(derivedObject + 46 + 4 * i, c.axes[i]);
    const int code = Apply(c.call, left, right, operand, prop::kAsOperand);
    EXPECT_EQ(code == 0 ? test::Render(ws(), Result()) : code == errc::kAxis ? "AXIS ERROR" : "?",
              c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace zelk
