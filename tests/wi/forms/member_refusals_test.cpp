// A member that refuses what it is given says why: every property of every
// class a form holds is given values of the wrong shape and type, and each
// error it answers must carry its reason ("DOMAIN ERROR: ...", never the
// bare name of the error).
#include <gtest/gtest.h>

#include <string>

#include "wi/forms/forms_test_support.h"

namespace zelk::testing {
namespace {

class MemberRefusals : public FormSessionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FormSessionTest::SetUp());
    ASSERT_TRUE(Type("⎕PW←250 ⋄ 'F' ⎕WI 'New' 'Form' ('where' 40 40 300 400)"));
    // TRY: the first line of the message of the error that setting member
    // N of O to V gives ('' when it is taken).  SWEEP: each property of O
    // whose error says no more than its name, with what it said (its name
    // left alone: the object would be another).
    ASSERT_TRUE(Type("⎕FX 'R←O TRY N' 'R←'''' ⋄ X←⎕ERX 3' 'O ⎕WI N V ⋄ →0' 'R←⎕EM[1;]'"));
    ASSERT_TRUE(Type("⎕FX 'R←SWEEP O;P;E' 'R←⍬ ⋄ P←(~(O ⎕WI ''properties'')∊⊂''name'')/O ⎕WI ''properties''' 'L:→(0=⍴P)/0 ⋄ E←O TRY ↑P' "
                     "'→((∧/'' ''=E)∨∨/'':''=E)/N ⋄ R←R,⊂(↑P),'' '',E' 'N:P←1↓P ⋄ →L'"));
  }
};

TEST_F(MemberRefusals, EveryPropertyOfEveryClassSaysWhyItRefuses) {
  int swept = 0;
  for (const MadeClass& kind : MadeClasses()) {
    if (!kind.inForm) continue;
    const std::string& name = kind.name;
    SCOPED_TRACE(name);
    const size_t mark = h.SessionText().size();
    ASSERT_TRUE(Type("'F.X' ⎕WI 'New' '" + name + "' ⋄ ⍴'F.X' ⎕WI 'properties'"));
    if (h.SessionText().find("ERROR", mark) != std::string::npos) continue;  // not made here
    ++swept;
    // A value of the wrong rank, and one of the wrong depth and type.
    for (const char* value : {"2 2 2⍴1", "⊂⊂'x'"}) {
      ASSERT_TRUE(Type(std::string("V←") + value + " ⋄ B←SWEEP 'F.X'"));
      const size_t before = h.SessionText().size();
      ASSERT_TRUE(Type("⍴B"));
      const std::string count = h.SessionText().substr(before);
      if (count.find("\n0\n") == std::string::npos) {
        ASSERT_TRUE(Type("⊃B"));
        ADD_FAILURE() << value << ": bare errors:\n" << h.SessionText().substr(before);
      }
    }
    ASSERT_TRUE(Type("'F.X' ⎕WI 'Delete'"));
  }
  EXPECT_GT(swept, 30);
}

// The same for the methods and events of every class, in a form or
// standing alone: each is given values it cannot take (a method never its
// work's own, which would show a dialog, wait on the network, print or end
// the object, and which other tests drive with the values they take).
TEST_F(MemberRefusals, EveryMethodAndEventOfEveryClassSaysWhyItRefuses) {
  // As "methods" names them: the first letter a capital.  Create would
  // take the object away before it refuses a class.
  ASSERT_TRUE(Type("NOTPROBED←'Wait' 'Show' 'Delete' 'Close' 'Hide' 'Print' 'Focus' 'Popup' 'Reset' 'Open' "
                   "'Sendmessage' 'Getmessage' 'Deletemessage' 'Listen' 'Accept' 'Receive' 'Send' 'Stop' 'Play' "
                   "'Signal' 'Execute' 'Interrupt' 'Setup' 'Pagesetup' 'Job' 'Preview' 'Create'"));
  ASSERT_TRUE(Type("⎕FX 'R←SWEEPM O;P;E' 'R←⍬ ⋄ P←(O ⎕WI ''methods''),O ⎕WI ''events'' ⋄ P←(~P∊NOTPROBED)/P' 'L:→(0=⍴P)/0 ⋄ E←O TRY ↑P' "
                   "'→((∧/'' ''=E)∨∨/'':''=E)/N ⋄ R←R,⊂(↑P),'' '',E' 'N:P←1↓P ⋄ →L'"));
  int swept = 0;
  for (const MadeClass& kind : MadeClasses()) {
    const std::string& name = kind.name;
    SCOPED_TRACE(name);
    const std::string object = kind.inForm ? "F.X" : "X";
    const size_t mark = h.SessionText().size();
    ASSERT_TRUE(Type("'" + object + "' ⎕WI 'New' '" + name + "' ⋄ ⍴'" + object + "' ⎕WI 'methods'"));
    if (h.SessionText().find("ERROR", mark) != std::string::npos) continue;  // not made here
    ++swept;
    for (const char* value : {"2 2 2⍴1", "⊂⊂'x'", "¯1"}) {
      ASSERT_TRUE(Type(std::string("V←") + value + " ⋄ B←SWEEPM '" + object + "'"));
      const size_t before = h.SessionText().size();
      ASSERT_TRUE(Type("⍴B"));
      const std::string count = h.SessionText().substr(before);
      if (count.find("\n0\n") == std::string::npos) {
        ASSERT_TRUE(Type("⍪B"));
        ADD_FAILURE() << value << ": bare errors:\n" << h.SessionText().substr(before);
      }
    }
    ASSERT_TRUE(Type("'" + object + "' ⎕WI 'Delete'"));
  }
  EXPECT_GT(swept, 30);
}

}  // namespace
}  // namespace zelk::testing
