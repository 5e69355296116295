// Random text through the editor's readers: a header line analysed, a line
// scanned into tokens and coloured, a pattern searched for in every way,
// and the stops of random edits.  Nothing may read past its text, every
// token must advance, and every match must lie within the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "environment/editor/apl_text_scan.h"
#include "environment/editor/control_indentation.h"
#include "environment/editor/find_replace.h"
#include "environment/editor/function_header.h"
#include "environment/editor/syntax_colouring.h"
#include "environment/windows/cursor_context.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "editor text fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelk;
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const size_t split = size_t(data[1]) % (size - 1);
  // Each part in a buffer of its own size, so that a read past it is caught.
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string pattern = text.substr(0, split);

  // The token under a caret anywhere in the text (and just past it).
  const std::string token = CursorTokenAt(text, int32_t(split));
  Require(token.size() <= kCursorTokenChars, "a context token longer than its limit");
  const std::string bare = !token.empty() && (token[0] == '\'' || token[0] == ')') ? token.substr(1) : token;
  Require(text.find(bare) != std::string::npos, "a context token that is not in the text");
  Require(CursorTokenAt(text, int32_t(text.size()) + 1).empty(), "a context token past the text");

  EditorHeader header;
  if (ParseEditorHeader(text, header) == 0) {
    Require(!header.functionName.empty(), "a valid header without a function name");
    Require(header.functionName.size() <= kLongestAplName, "a name longer than 30");
  }

  for (int32_t position = 0; position < int32_t(text.size());) {
    AplToken token = ScanAplToken(text, position);
    Require(token.end > position && token.end <= int32_t(text.size()), "a token that does not advance");
    position = token.end;
  }
  ColouringNames names;
  names.header = header;
  std::vector<ColourSpan> spans;
  ColourLineSpans(text, (flags & 1) != 0, pattern, {}, names, spans);
  for (const ColourSpan& span : spans) {
    Require(span.start >= 0 && span.start < span.end && span.end <= int32_t(text.size()), "a span off the line");
  }

  FindOptions options{(flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0, (flags & 16) != 0};
  const int32_t start = int32_t(flags >> 5) * int32_t(text.size()) / 4;
  const int32_t r = SearchAplText(text, pattern, start, options);
  Require(r == -1 || (r >= 0 && size_t(r) + pattern.size() <= text.size()), "a match off the text");

  std::vector<std::string> lines;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\r', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  IndentationPlan plan = PlanIndentation(lines);
  Require(plan.indents.size() == lines.size(), "a plan of another length");
  return 0;
}
