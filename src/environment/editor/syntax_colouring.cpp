// Token kinds and colours of an edited function's lines.
#include "environment/editor/syntax_colouring.h"

#include "host/settings/settings.h"

namespace zelk {

namespace {

// The entries of a CR name CR ... CR list.
std::vector<std::string> ListEntries(const std::string& list) {
  std::vector<std::string> entries;
  size_t i = 0;
  while (i < list.size()) {
    size_t end = list.find('\r', i);
    if (end == std::string::npos) end = list.size();
    if (end > i) entries.push_back(list.substr(i, end - i));
    i = end + 1;
  }
  return entries;
}

// The one entry in which two lists differ, when they differ in exactly one.
RenamedPair SingleEntryChange(const std::string& before, const std::string& after) {
  RenamedPair pair;
  std::vector<std::string> a = ListEntries(before), b = ListEntries(after);
  if (a.size() != b.size()) return pair;
  int differences = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (++differences > 1) return {};
    pair.before = a[i].substr(0, kLongestAplName);
    pair.after = b[i].substr(0, kLongestAplName);
  }
  pair.single = differences == 1;
  return pair;
}

bool CanStartNamesOnlyToken(uint8_t c) {
  return IsAplLetter(c) || (IsAplNameChar(c) && !IsAplLetter(c) && c != '_') || IsAplQuad(c) || c == ':' ||
         c == '\'' || c == '"';
}

}  // namespace

int32_t SyntaxColourOfKind(int kind, const SettingsBlock& s) {
  switch (kind) {
    case token_kind::kPrimitive: return s.syntax_primitive_color;
    case token_kind::kFlow: return s.syntax_flow_color;
    case token_kind::kSystemName: return s.syntax_quadname_color;
    case token_kind::kFunction: return s.syntax_function_color;
    case token_kind::kGlobal: return s.syntax_globalvar_color;
    case token_kind::kLocal: return s.syntax_localvar_color;
    case token_kind::kLabel: return s.syntax_label_color;
    case token_kind::kArgument: return s.syntax_argument_color;
    case token_kind::kResult: return s.syntax_result_color;
    case token_kind::kString: return s.syntax_string_color;
    case token_kind::kNumber: return s.syntax_numeric_color;
    case token_kind::kComment: return s.syntax_comment_color;
    case token_kind::kDiamond: return s.syntax_diamond_color;
    case token_kind::kUndefined: return s.syntax_undefined_color;
    default: return s.syntax_unknown_color;
  }
}

bool ColourLineSpans(std::string_view line, bool namesOnly, const std::string& first, const std::string& second,
                     const ColouringNames& names, std::vector<ColourSpan>& spans) {
  spans.clear();
  const bool namesGiven = namesOnly && !first.empty();
  if (namesGiven && line.find(first) == std::string_view::npos &&
      (second.empty() || line.find(second) == std::string_view::npos)) {
    return false;
  }
  const int32_t length = int32_t(line.size());
  int32_t position = 0;
  while (position < length) {
    if (namesOnly) {
      while (position < length && !CanStartNamesOnlyToken(uint8_t(line[size_t(position)]))) {
        if (IsAplLamp(uint8_t(line[size_t(position)]))) return !spans.empty();
        ++position;
      }
      if (position >= length) break;
    }
    AplToken token = ScanAplToken(line, position, names.lookup);
    position = token.end > position ? token.end : position + 1;
    if (namesOnly && token.kind == token_kind::kString) continue;
    int kind = token.kind;
    if (kind == token_kind::kSystemName || kind == token_kind::kFunction || kind == token_kind::kGlobal ||
        kind == token_kind::kUndefined) {
      std::string_view name = line.substr(size_t(token.start), size_t(token.end - token.start));
      if (namesGiven && name != first && name != second) continue;
      kind = HeaderNameRole(names.header, names.labels, name, kind);
    }
    spans.push_back({token.start, token.end, kind});
  }
  return true;
}

std::vector<std::vector<ColourSpan>> FunctionLineSpans(const std::vector<std::string>& lines,
                                                       const NameClassLookup* lookup) {
  std::vector<std::vector<ColourSpan>> spans(lines.size());
  if (lines.empty()) return spans;
  ColouringNames names;
  names.lookup = lookup;
  if (ParseEditorHeader(lines.front(), names.header) != 0) names.header = EditorHeader{};
  names.labels = CollectLabelList(lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!ColourLineSpans(lines[i], false, {}, {}, names, spans[i])) spans[i].clear();
  }
  return spans;
}

RenamedPair HeaderRenaming(const EditorHeader& before, const EditorHeader& after) {
  RenamedPair pair;
  int differences = 0;
  const std::string EditorHeader::*roles[] = {&EditorHeader::result,      &EditorHeader::leftArgument,
                                                &EditorHeader::leftOperand, &EditorHeader::functionName,
                                                &EditorHeader::rightOperand, &EditorHeader::rightArgument};
  for (auto role : roles) {
    if (before.*role == after.*role) continue;
    ++differences;
    pair.before = before.*role;
    pair.after = after.*role;
  }
  bool localsDiffer = !before.locals.empty() && !after.locals.empty() && before.locals != after.locals;
  if (localsDiffer) {
    ++differences;
    if (differences == 1) return SingleEntryChange(before.locals, after.locals);
  }
  if (differences != 1) return {};
  pair.single = true;
  return pair;
}

RenamedPair LabelRenaming(const std::string& before, const std::string& after) {
  return SingleEntryChange(before, after);
}

}  // namespace zelk
