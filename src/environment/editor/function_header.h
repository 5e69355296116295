// The header of a defined function or operator as the editor reads it: the
// named roles (result, left argument, left operand, function name, right
// operand, right argument) and the locals, the labels of the body, the
// text of the editor's header label, and the role a name plays in the
// function.  All text is host characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

struct EditorHeader {
  // Empty: the header has no such name.
  std::string result, leftArgument, leftOperand, functionName, rightOperand, rightArgument;
  // CR name CR name ... CR, or empty when there are no locals.
  std::string locals;
  bool operator==(const EditorHeader&) const = default;
};

inline constexpr int kHeaderInvalid = 112;
inline constexpr size_t kLongestAplName = 30;

// Reads a header line: 0, or kHeaderInvalid with `header` left empty and,
// when `fault` is given, what makes it invalid in words (host characters:
// "\"(\" is not closed").
int ParseEditorHeader(std::string_view line, EditorHeader& header, std::string* fault = nullptr);

// The labels of the lines (a name followed directly by ":" after leading
// blanks), as CR name CR ... CR; empty when there are none.
std::string CollectLabelList(const std::vector<std::string>& lines, int32_t firstLine = 0);

// Roles of a name (token kinds): 9 result, 8 argument or operand, 4 the
// function, 6 local, 7 label; else `defaultKind`.
int HeaderNameRole(const EditorHeader& header, const std::string& labels, std::string_view name,
                   int defaultKind);

// Whether CR name CR stands in a list.
bool NameListHolds(const std::string& list, std::string_view name);

// The header label: "Fn: R←A F B", "Op: R←(LO OP RO) B", "Variable" for a
// variable window, "Fn?? (Header invalid)" without a function name; cut to
// `capacity` characters ending in "..." when longer.  `invalid` tells the
// caller to show it in red.
std::string HeaderLabelText(const EditorHeader& header, bool isVariable, int32_t capacity, bool& invalid);

}  // namespace zelk
