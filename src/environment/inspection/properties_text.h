// What the properties window says of one name: its kind and, by kind, a
// function's header, leading comment lines and the time it was last saved,
// an external function's declaration, a variable's value summary, or a
// system name's help description; as a list of texts each in its colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "environment/inspection/value_summary.h"

namespace zelk {

namespace properties_colour {
inline constexpr uint32_t kBlue = 0x00FF0000;
inline constexpr uint32_t kDarkRed = 0x00000080;
inline constexpr uint32_t kBlack = 0;
inline constexpr uint32_t kGrey = 0x00808080;
inline constexpr uint32_t kRed = 0x000000FF;
}  // namespace properties_colour

struct PropertiesLine {
  std::string text;  // host characters
  uint32_t colour;   // 0x00BBGGRR
};

// What is known of the name, gathered from the task and the help.
struct PropertiesFacts {
  std::string name;           // host characters
  int nameClass = 15;         // the class the window describes (low 7 bits used)
  bool hasSymbol = false;
  int symbolClass = 0;        // the symbol's own class: bit 7 set while it is localised
  int valueFlags = 0;         // 32 external, 128 locked
  std::string declaration;    // an external function's
  // A function's definition (host characters, CR between lines); none when
  // it could not be had.
  std::optional<std::string> definition;
  int savedYear = 0;          // 0: the definition carries no time stamp
  std::string savedDate, savedTime;
  std::optional<ValueSummary> value;       // a variable's or label's
  std::optional<std::string> helpText;     // a system name's description
};

std::vector<PropertiesLine> DescribeProperties(const PropertiesFacts& facts);

}  // namespace zelk
