// Syntax colouring of an edited function: the kind of every token of a line
// (names take their role in the function first: result, argument, the
// function itself, local, label), the colour setting of each kind, and the
// passes that recolour a text: the whole text when it opens, and after an
// edit the changed lines in full with every other line revisited for names
// only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "environment/editor/apl_text_scan.h"
#include "environment/editor/function_header.h"

namespace zelk {

struct SettingsBlock;

// The colour (0x00BBGGRR) of a token kind.
int32_t SyntaxColourOfKind(int kind, const SettingsBlock& settings);

struct ColourSpan {
  int32_t start = 0;
  int32_t end = 0;
  int kind = token_kind::kUnknown;
  bool operator==(const ColourSpan&) const = default;
};

// What names mean in the function being coloured.
struct ColouringNames {
  EditorHeader header;   // empty when the header is invalid
  std::string labels;      // CR name CR ... CR
  const NameClassLookup* lookup = nullptr;
};

// The spans of one line, each token from its start to the next token.
// Names only: only names, system names and labels are coloured (strings and
// primitives skipped, a comment ends the line), and when `first` is given
// only the names equal to `first` or `second`, on lines holding either.
// Answers false when the line was not coloured.
bool ColourLineSpans(std::string_view line, bool namesOnly, const std::string& first, const std::string& second,
                     const ColouringNames& names, std::vector<ColourSpan>& spans);

// The spans of every line of a function's text in full, its names taking
// their roles from its header (the first line) and its labels.
std::vector<std::vector<ColourSpan>> FunctionLineSpans(const std::vector<std::string>& lines,
                                                       const NameClassLookup* lookup);

// What changed in the header, locals or labels between two analyses: the one
// name that was renamed (old and new), or none, in which case every name
// must be revisited.
struct RenamedPair {
  bool single = false;
  std::string before, after;
};
RenamedPair HeaderRenaming(const EditorHeader& before, const EditorHeader& after);
RenamedPair LabelRenaming(const std::string& before, const std::string& after);

}  // namespace zelk
