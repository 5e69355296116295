// Reading function headers, labels and name roles.
#include "environment/editor/function_header.h"

#include "base/unicode_map.h"
#include "environment/editor/apl_text_scan.h"
#include "host/exchange/char_translation.h"

namespace zelk {

namespace {

// The names of the header in the order met, and where the operator group
// stood among them.
struct HeaderScan {
  std::vector<std::string> names;
  bool hasResult = false;
  int groupOpen = -1;   // names before "(" (result not counted)
  int groupClose = -1;  // names before ")" (result not counted)
};

}  // namespace

int ParseEditorHeader(std::string_view line, EditorHeader& header, std::string* fault) {
  header = EditorHeader{};
  auto invalid = [fault](std::string why) {
    if (fault) *fault = std::move(why);
    return kHeaderInvalid;
  };
  const std::string arrow(1, char(InternalToHostChar(UnicodeToInternalChar(0x2190))));
  HeaderScan scan;
  const size_t length = line.size();
  size_t i = 0;
  size_t localsFrom = length;
  auto namesAfterResult = [&] { return int(scan.names.size()) - (scan.hasResult ? 1 : 0); };
  while (i < length) {
    uint8_t c = uint8_t(line[i]);
    if (IsAplLamp(c)) break;
    if (c == ';') {
      localsFrom = i + 1;
      break;
    }
    if (IsAplBlank(c)) {
      ++i;
    } else if (IsAplLetter(c)) {
      size_t start = i;
      while (i < length && IsAplNameChar(uint8_t(line[i]))) ++i;
      if (i - start > kLongestAplName)
        return invalid("the name " + std::string(line.substr(start, i - start)) + " is longer than " +
                       std::to_string(kLongestAplName) + " characters");
      if (scan.groupClose >= 0 && namesAfterResult() > scan.groupClose)
        return invalid("only the right argument may follow \")\"");
      scan.names.emplace_back(line.substr(start, i - start));
    } else if (IsAplLeftArrow(c)) {
      if (scan.hasResult || scan.names.size() != 1 || scan.groupOpen >= 0)
        return invalid("\"" + arrow + "\" may only follow the result's name, the first name of the header");
      scan.hasResult = true;
      ++i;
    } else if (c == '(') {
      if (scan.groupOpen >= 0) return invalid("it holds a second \"(\"");
      if (namesAfterResult() > 1) return invalid("\"(\" may only follow the result or the left argument");
      scan.groupOpen = namesAfterResult();
      ++i;
    } else if (c == ')') {
      if (scan.groupOpen < 0) return invalid("\")\" has no \"(\" before it");
      if (scan.groupClose >= 0) return invalid("it holds a second \")\"");
      scan.groupClose = namesAfterResult();
      int inGroup = scan.groupClose - scan.groupOpen;
      if (inGroup != 2 && inGroup != 3)
        return invalid("the operator's group holds " + std::to_string(inGroup) +
                       (inGroup == 1 ? " name" : " names") + ", not 2 or 3");
      ++i;
    } else {
      return invalid("the character \"" + std::string(1, char(c)) + "\" has no place in a header");
    }
  }
  if (scan.groupOpen >= 0 && scan.groupClose < 0) return invalid("\"(\" is not closed");

  EditorHeader h;
  size_t k = 0;
  if (scan.hasResult) h.result = scan.names[k++];
  const int count = namesAfterResult();
  auto next = [&] { return scan.names[k++]; };
  if (scan.groupOpen < 0) {
    switch (count) {
      case 1: h.functionName = next(); break;
      case 2: h.functionName = next(); h.rightArgument = next(); break;
      case 3: h.leftArgument = next(); h.functionName = next(); h.rightArgument = next(); break;
      case 0: return invalid("it names no function");
      default: return invalid("it holds " + std::to_string(count) + " names where a function has at most three");
    }
  } else {
    if (scan.groupOpen == 1) h.leftArgument = next();
    h.leftOperand = next();
    h.functionName = next();
    if (scan.groupClose - scan.groupOpen == 3) h.rightOperand = next();
    // The name after ")" is the right argument, whatever names came before.
    if (count > scan.groupClose) h.rightArgument = next();
  }

  if (localsFrom < length) {
    std::string locals = "\r";
    size_t j = localsFrom;
    while (j < length && IsAplBlank(uint8_t(line[j]))) ++j;
    for (; j < length; ++j) {
      uint8_t c = uint8_t(line[j]);
      if (IsAplLamp(c)) break;
      if (IsAplBlank(c)) continue;
      locals += c == ';' ? '\r' : char(c);
    }
    locals += '\r';
    h.locals = locals;
  }
  header = std::move(h);
  return 0;
}

std::string CollectLabelList(const std::vector<std::string>& lines, int32_t firstLine) {
  std::string list;
  for (size_t n = size_t(firstLine < 0 ? 0 : firstLine); n < lines.size(); ++n) {
    const std::string& line = lines[n];
    size_t i = size_t(LeadingBlanks(line));
    if (i >= line.size() || !IsAplLetter(uint8_t(line[i]))) continue;
    size_t start = i;
    while (i < line.size() && IsAplNameChar(uint8_t(line[i]))) ++i;
    if (i < line.size() && line[i] == ':') {
      list += '\r';
      list.append(line, start, i - start);
    }
  }
  if (!list.empty()) list += '\r';
  return list;
}

bool NameListHolds(const std::string& list, std::string_view name) {
  if (list.empty() || name.empty()) return false;
  std::string key = "\r";
  key.append(name);
  key += '\r';
  return list.find(key) != std::string::npos;
}

int HeaderNameRole(const EditorHeader& header, const std::string& labels, std::string_view name,
                   int defaultKind) {
  if (name.empty() || name.size() > kLongestAplName) return defaultKind;
  if (name == header.result) return token_kind::kResult;
  if (name == header.leftArgument || name == header.rightArgument || name == header.leftOperand ||
      name == header.rightOperand) {
    return token_kind::kArgument;
  }
  if (name == header.functionName) return token_kind::kFunction;
  if (NameListHolds(header.locals, name)) return token_kind::kLocal;
  if (NameListHolds(labels, name)) return token_kind::kLabel;
  return defaultKind;
}

std::string HeaderLabelText(const EditorHeader& header, bool isVariable, int32_t capacity, bool& invalid) {
  invalid = false;
  if (isVariable) return "Variable";
  if (header.functionName.empty()) {
    invalid = true;
    return "Fn?? (Header invalid)";
  }
  std::string text = header.leftOperand.empty() ? "Fn: " : "Op: ";
  if (!header.result.empty()) text += header.result + char(InternalToHostChar(UnicodeToInternalChar(0x2190)));
  if (!header.leftArgument.empty()) text += header.leftArgument + " ";
  if (!header.leftOperand.empty()) text += "(" + header.leftOperand + " ";
  text += header.functionName;
  if (!header.rightOperand.empty()) text += " " + header.rightOperand + ")";
  else if (!header.leftOperand.empty()) text += ")";
  if (!header.rightArgument.empty()) text += " " + header.rightArgument;
  if (capacity >= 0 && int32_t(text.size()) > capacity) {
    if (capacity < 3) return "...";
    text.resize(size_t(capacity - 3));
    text += "...";
  }
  return text;
}

}  // namespace zelk
