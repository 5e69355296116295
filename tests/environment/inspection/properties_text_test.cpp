// The properties window's description of every kind of name: functions
// (header, comment lines, last saved), locked and external functions and
// operators, variables with their value summary, system names with help,
// and the kinds with a word only.
#include "environment/inspection/properties_text.h"

#include <gtest/gtest.h>

#include "host/exchange/char_translation.h"

namespace zelk {
namespace {

using namespace properties_colour;

// The description as "text|colour" items joined by "/", colours named.
std::string Shown(const std::vector<PropertiesLine>& lines) {
  std::string out;
  for (const PropertiesLine& line : lines) {
    if (!out.empty()) out += "/";
    std::string text = line.text;
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.replace(at, 2, "\\n");
    out += text + "|";
    switch (line.colour) {
      case kBlue: out += "blue"; break;
      case kDarkRed: out += "darkred"; break;
      case kBlack: out += "black"; break;
      case kGrey: out += "grey"; break;
      case kRed: out += "red"; break;
      default: out += "?"; break;
    }
  }
  return out;
}

std::string Lamp() { return std::string(1, char(InternalToHostChar(28))); }

TEST(PropertiesText, EveryKindOfName) {
  auto facts = [](int nameClass) {
    PropertiesFacts f;
    f.name = "N";
    f.nameClass = nameClass;
    f.hasSymbol = true;
    f.symbolClass = nameClass;
    return f;
  };
  PropertiesFacts niladic = facts(0);
  niladic.definition = "Z←N;A;B\r" + Lamp() + " first\r" + Lamp() + "\r" + Lamp() + "second\r" + Lamp() +
                       " 3\r" + Lamp() + " 4\r" + Lamp() + " 5\r" + Lamp() + " 6";
  niladic.savedYear = 1999;
  niladic.savedDate = "03/02/1999";
  niladic.savedTime = "13:05:09";
  PropertiesFacts noComment = facts(2);
  noComment.definition = "Z←A N B\rZ←A+B\r" + Lamp() + " late";
  PropertiesFacts unsaved = noComment;
  unsaved.savedYear = 0;
  unsaved.savedDate = "x";
  PropertiesFacts noDefinition = facts(1);
  PropertiesFacts lockedOperator = facts(13);
  lockedOperator.valueFlags = 128;
  PropertiesFacts external = facts(2);
  external.valueFlags = 32;
  external.declaration = "I4←libc.abs(I4)";
  PropertiesFacts variable = facts(3);
  variable.value = ValueSummary{"Integer scalar ", "5  \r\n", "1 element, total size 16 bytes"};
  PropertiesFacts local = variable;
  local.symbolClass = 3 | 0x80;
  PropertiesFacts noValue = facts(3);
  noValue.hasSymbol = false;
  noValue.value = variable.value;
  PropertiesFacts system = facts(5);
  system.helpText = "Index origin";
  PropertiesFacts undefinedLocal = facts(15);
  undefinedLocal.symbolClass = 15 | 0x80;
  PropertiesFacts undefinedName = facts(15);
  undefinedName.hasSymbol = false;

  struct Row {
    const char* what;
    PropertiesFacts facts;
    std::string shown;
  };
  const Row rows[] = {
      {"niladic with locals and comments", niladic,
       "Z←N|blue/: Niladic function|darkred/\\n|black/first|black/\\n|black/second|black/"
       "\\n|black/3|black/\\n|black/4|black/\\nLast saved 03/02/1999|grey/ 13:05:09|grey"},
      {"second line not a comment", noComment, "Z←A N B|blue/: Dyadic function|darkred"},
      {"no time stamp", unsaved, "Z←A N B|blue/: Dyadic function|darkred"},
      {"no definition", noDefinition, "N|blue/: Monadic function|darkred"},
      {"locked dyadic operator", lockedOperator, "N|blue/ Locked Dyadic operator|darkred"},
      {"external", external,
       "N|blue/ External Dyadic function|darkred/\\n|black/I4←libc.abs(I4)|black"},
      {"variable", variable,
       "N|blue/ Variable|darkred/: Integer scalar |darkred/\\n|darkred/5  \\n|black/"
       "1 element, total size 16 bytes|grey"},
      {"local variable", local,
       "N|blue/ Local variable|darkred/: Integer scalar |darkred/\\n|darkred/5  \\n|black/"
       "1 element, total size 16 bytes|grey"},
      {"variable without a symbol", noValue, "N|blue/ Variable|darkred"},
      {"label", facts(4), "N|blue/ Label|darkred"},
      {"system variable with help", system, "N|blue/ System variable|darkred/\\n|darkred/Index origin|black"},
      {"niladic system function", facts(6), "N|blue/ Niladic System function|darkred"},
      {"system function", facts(9), "N|blue/ System function|darkred"},
      {"shared variable", facts(7), "N|blue/ Shared variable|darkred"},
      {"group", facts(8), "N|blue/ Group|darkred"},
      {"derived function", facts(10), "N|blue/ Derived function|darkred"},
      {"monadic operator", facts(12), "N|blue/: Monadic operator|darkred"},
      {"undefined local", undefinedLocal, "N|blue/ Undefined local name|darkred"},
      {"undefined", undefinedName, "N|blue/ Undefined|red"},
      {"unknown", facts(16), "N|blue/ Unknown type|red"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Shown(DescribeProperties(row.facts)), row.shown);
  }
}

}  // namespace
}  // namespace zelk
