// Reading ⎕NA declarations: the result, the library and its alignment, the
// function's name, the arguments and the layout of structures, and the code
// of every way a declaration can be malformed.
#include <gtest/gtest.h>

#include <string>

#include "host/exchange/char_translation.h"
#include "host/foreign/external_declarations.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

// A declaration as a call reads it: typed (UTF-8), in internal characters,
// and those translated to the host's set.
ExternalDeclaration Declaration(const std::string& typed) {
  const std::string internal = Utf8LineToInternal(typed);
  std::string host = internal;
  for (char& c : host) c = char(InternalToHostChar(uint8_t(c)));
  return ExternalDeclaration(host, internal);
}

std::string Host(const std::string& internal) {
  std::string host = internal;
  for (char& c : host) c = char(InternalToHostChar(uint8_t(c)));
  return host;
}

struct HeadCase {
  const char* text;
  int code;
  bool declared;
  bool arrayForm;
  uint8_t type;
  int64_t count;
  const char* library;
  int alignment;
};

// A declaration refused with `code`: nothing else of it is looked at.
constexpr HeadCase Refused(const char* text, int code) {
  return {text, code, false, false, 0, 0, "", 0};
}

TEST(ExternalDeclarations, TheResultLibraryAndAlignment) {
  using namespace external;
  const HeadCase cases[] = {
      {"I lib|f", 0, true, false, kI4, kUnknownCount, "lib", 8},
      {"I4 lib|f", 0, true, false, kI4, kUnknownCount, "lib", 8},
      {"U lib|f", 0, true, false, kU4, kUnknownCount, "lib", 8},
      {"F lib|f", 0, true, false, kF4, kUnknownCount, "lib", 8},
      {"D lib|f", 0, true, false, kF8, kUnknownCount, "lib", 8},
      {"D4 lib|f", 0, true, false, kF4, kUnknownCount, "lib", 8},
      {"CT lib|f", 0, true, false, kC, kUnknownCount, "lib", 8},
      {"Clib|f", 0, false, false, kNoType, kUnknownCount, "Clib", 8},
      {"U3 lib|f", 0, false, false, kNoType, kUnknownCount, "U3", 8},
      {"=C[*] lib|f", 0, true, true, kC, kUnknownCount, "lib", 8},
      {">C lib|f", 0, true, true, kC, kUnknownCount, "lib", 8},
      {"=W[ 12 ] lib|f", 0, true, true, kW, 12, "lib", 8},
      {"=P lib|f", 0, true, true, kP, 256, "lib", 8},
      {"=PU[10] lib|f", 0, true, true, kPU, 10, "lib", 8},
      {"↑I2 lib|f", 0, true, false, kI2, kUnknownCount, "lib", 8},
      {"↓ lib|f", 0, false, false, kNoType, kUnknownCount, "lib", 8},
      // A size apart from its type is no size: it starts the library's name.
      {"=C [3] lib|f", 0, true, true, kC, kUnknownCount, "[3]", 8},
      {"CarbonLib|f", 0, false, false, kNoType, kUnknownCount, "CarbonLib", 2},
      {"carbon.FRAMEWORK|f", 0, false, false, kNoType, kUnknownCount, "carbon.FRAMEWORK", 2},
      {"lib{a=4}|f", 0, false, false, kNoType, kUnknownCount, "lib", 4},
      {"CarbonLib{A=1} x|f", 0, false, false, kNoType, kUnknownCount, "CarbonLib", 1},
      Refused("=I4[*] lib|f", kDefnError),
      Refused("P lib|f", kDefnError),
      Refused("=C[ lib|f", kDefnError),
      Refused("=C[12 lib|f", kSyntaxError),
      Refused("lib{a=3}|f", kDefnError),
      Refused("lib{b=4}|f", kDefnError),
      Refused("I4 lib", kDefnError),
      Refused("I4 lib f", kDefnError),
  };
  for (const HeadCase& c : cases) {
    ExternalDeclaration d = Declaration(c.text);
    ASSERT_EQ(d.ReadHead(), c.code) << c.text;
    if (c.code != 0) continue;
    EXPECT_EQ(d.result().declared, c.declared) << c.text;
    EXPECT_EQ(d.result().arrayForm, c.arrayForm) << c.text;
    EXPECT_EQ(d.result().type, c.type) << c.text;
    EXPECT_EQ(d.result().count, c.count) << c.text;
    EXPECT_EQ(Host(d.library()), c.library) << c.text;
    EXPECT_EQ(d.alignment(), c.alignment) << c.text;
    EXPECT_EQ(Host(d.function()), "f") << c.text;
  }
}

// The arguments in short: a type code by value; a direction, the type and
// its count; a structure's members (type, count when not 1, @ offset) and
// its size.
std::string Describe(const ExternalArgument& a) {
  std::string s;
  if (a.direction != 0) s += a.direction;
  if (a.form == ExternalArgument::Form::kStructure) {
    s += "{";
    for (const StructureMember& m : a.members) {
      if (s.back() != '{') s += ' ';
      s += std::to_string(m.type);
      if (m.count != 1) s += "x" + std::to_string(m.count);
      s += "@" + std::to_string(m.offset);
    }
    return s + "}=" + std::to_string(a.structureBytes);
  }
  s += std::to_string(a.type);
  if (a.form == ExternalArgument::Form::kArray)
    s += "x" + (a.countFromValue ? std::string("*") : std::to_string(a.count));
  return s;
}

// The arguments described, or the code of the first that could not be read.
std::string Arguments(const std::string& text) {
  ExternalDeclaration d = Declaration(text);
  if (const int code = d.ReadHead(); code != 0) return "head " + std::to_string(code);
  std::string all;
  for (;;) {
    ExternalArgument a;
    bool done = false;
    if (const int code = d.ReadArgument(a, done); code != 0)
      return all + "error " + std::to_string(code);
    if (done) return all;
    all += Describe(a) + " ";
  }
}

TEST(ExternalDeclarations, TheArguments) {
  const struct {
    const char* text;
    const char* arguments;
  } cases[] = {
      {"lib|f", ""},
      {"lib|f I4 F8 C W U1 I2", "5 12 8 10 0 3 "},
      {"lib|f I4[3]", "5 "},  // a size by value means nothing
      {"lib|f <I4[3] >C[20] =I2 < I4 [ 7 ]", "<5x3 >8x20 =3x1 <5x7 "},
      {"lib|f <C[*]", "<8x* "},
      {"lib|f >I4[*]", "error 112"},
      {"lib|f =I4[*]", "error 112"},
      {"lib|f {I4}", "error 24"},
      {"lib|f [3]", "error 24"},
      {"lib|f =[3]", "error 112"},
      {"lib|f <I4[3", "error 8"},
      {"lib|f I4 X", "5 error 112"},
      {"lib|f I4x", "error 112"},
      {"lib|f }", "error 112"},
      // Structures under each alignment: {I2 F8} is 2 bytes, padding and 8.
      {"lib{a=8}|f >{I2 F8}", ">{3@0 12@8}=16 "},
      {"lib{a=4}|f >{I2 F8}", ">{3@0 12@4}=12 "},
      {"lib{a=2}|f >{I1 F8}", ">{1@0 12@2}=12 "},
      {"lib{a=1}|f >{I2 F8}", ">{3@0 12@2}=12 "},
      {"CarbonLib|f <{I1 I4 W}", "<{1@0 5@2 10@6}=8 "},
      {"lib|f ={I1 W I1 I4}", "={1@0 10@2 1@4 5@8}=12 "},
      // A length-prefixed member takes its length byte too.
      {"lib|f <{P[10] C}", "<{13x10@0 8@11}=12 "},
      {"lib|f <{C[10] I1}", "<{8x10@0 1@10}=12 "},
      {"lib|f <{I4}}", "<{5@0}=4 error 112"},
      {"lib|f <{I4", "error 112"},
      {"lib|f <{I4 <I2}", "error 112"},
      {"lib|f <{I4 {I2}}", "error 112"},
      {"lib|f <{I4[*]}", "error 112"},
      {"lib|f <{I4[3}", "error 112"},
  };
  for (const auto& c : cases) EXPECT_EQ(Arguments(c.text), c.arguments) << c.text;
}

TEST(ExternalDeclarations, SixteenArgumentsAtMost) {
  std::string text = "lib|f";
  for (int i = 0; i < 16; ++i) text += i % 2 ? " F8" : " <I4[2]";
  EXPECT_EQ(Arguments(text).find("error"), std::string::npos);
  EXPECT_EQ(Arguments(text + " I4"), std::string(Arguments(text)) + "error 104");
}

TEST(ExternalDeclarations, TheItemsOfTheResult) {
  ExternalDeclaration d = Declaration("I4 lib|f >I4 =C[3] <I2 I4");
  ASSERT_EQ(d.ReadHead(), 0);
  EXPECT_EQ(d.ResultItems(), 3);
  ExternalDeclaration none = Declaration("lib|f <I2 I4");
  ASSERT_EQ(none.ReadHead(), 0);
  EXPECT_EQ(none.ResultItems(), 0);
}

}  // namespace
}  // namespace zelk
