// The properties window's description of a name.
#include "environment/inspection/properties_text.h"

#include "host/exchange/char_translation.h"

namespace zelk {

namespace {

using namespace properties_colour;

constexpr size_t kLongestLine = 2000;
constexpr int kCommentLines = 5;
constexpr uint8_t kInternalLamp = 28;

class Description {
 public:
  void Add(std::string text, uint32_t colour) { lines.push_back({std::move(text), colour}); }
  std::vector<PropertiesLine> lines;
};

std::string_view LineAt(std::string_view text, size_t& at) {
  const size_t end = text.find('\r', at);
  const std::string_view line =
      text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
  at = end == std::string_view::npos ? text.size() + 1 : end + 1;
  return line;
}

void DescribeFunction(const PropertiesFacts& facts, const char* kind, Description& out) {
  if (facts.valueFlags & 32) {
    out.Add(std::string(" External ") + kind, kDarkRed);
    out.Add("\r\n", kBlack);
    out.Add(facts.declaration.substr(0, kLongestLine), kBlack);
    return;
  }
  if (facts.valueFlags & 128) {
    out.Add(std::string(" Locked ") + kind, kDarkRed);
    return;
  }
  if (!facts.definition || facts.definition->empty()) {
    out.Add(std::string(": ") + kind, kDarkRed);
    return;
  }
  // The header replaces the name: up to its locals, at most 2000 characters.
  out.lines.clear();
  const std::string_view definition = *facts.definition;
  size_t at = 0;
  std::string_view header = LineAt(definition, at);
  header = header.substr(0, header.find(';'));
  out.Add(std::string(header.substr(0, kLongestLine)), kBlue);
  out.Add(std::string(": ") + kind, kDarkRed);

  const char lamp = char(InternalToHostChar(kInternalLamp));
  for (int k = 0; k < kCommentLines && at <= definition.size(); ++k) {
    std::string_view line = LineAt(definition, at);
    if (line.empty() || line[0] != lamp) break;
    line.remove_prefix(1);
    if (!line.empty() && line[0] == ' ') line.remove_prefix(1);
    if (line.empty()) continue;
    out.Add("\r\n", kBlack);
    out.Add(std::string(line.substr(0, kLongestLine)), kBlack);
  }
  if (facts.savedYear != 0 && !facts.savedDate.empty()) {
    out.Add("\r\nLast saved " + facts.savedDate, kGrey);
    if (!facts.savedTime.empty()) out.Add(" " + facts.savedTime, kGrey);
  }
}

void DescribeValue(const PropertiesFacts& facts, Description& out) {
  if (!facts.hasSymbol || !facts.value) return;
  out.Add(": " + facts.value->description, kDarkRed);
  out.Add("\r\n", kDarkRed);
  out.Add(facts.value->value, kBlack);
  out.Add(facts.value->size, kGrey);
}

void DescribeHelp(const PropertiesFacts& facts, Description& out) {
  if (!facts.helpText) return;
  out.Add("\r\n", kDarkRed);
  out.Add(*facts.helpText, kBlack);
}

}  // namespace

std::vector<PropertiesLine> DescribeProperties(const PropertiesFacts& facts) {
  Description out;
  out.Add(facts.name, kBlue);
  const bool localised = facts.hasSymbol && (facts.symbolClass & 0x80);
  switch (facts.nameClass & 0x7F) {
    case 0: DescribeFunction(facts, "Niladic function", out); break;
    case 1: DescribeFunction(facts, "Monadic function", out); break;
    case 2: DescribeFunction(facts, "Dyadic function", out); break;
    case 11: case 12: DescribeFunction(facts, "Monadic operator", out); break;
    case 13: case 14: DescribeFunction(facts, "Dyadic operator", out); break;
    case 3:
      out.Add(localised ? " Local variable" : " Variable", kDarkRed);
      DescribeValue(facts, out);
      break;
    case 4:
      out.Add(" Label", kDarkRed);
      DescribeValue(facts, out);
      break;
    case 5: out.Add(" System variable", kDarkRed); DescribeHelp(facts, out); break;
    case 6: out.Add(" Niladic System function", kDarkRed); DescribeHelp(facts, out); break;
    case 9: out.Add(" System function", kDarkRed); DescribeHelp(facts, out); break;
    case 7: out.Add(" Shared variable", kDarkRed); break;
    case 8: out.Add(" Group", kDarkRed); break;
    case 10: out.Add(" Derived function", kDarkRed); break;
    case 15:
      if (localised)
        out.Add(" Undefined local name", kDarkRed);
      else
        out.Add(" Undefined", kRed);
      break;
    default: out.Add(" Unknown type", kRed); break;
  }
  return out.lines;
}

}  // namespace zelk
