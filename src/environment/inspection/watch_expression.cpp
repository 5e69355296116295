// A watch window's expression, title and output comparison.
#include "environment/inspection/watch_expression.h"

#include "host/exchange/char_translation.h"

namespace zelk {

namespace {

// The interpreter's input prompt: a line end and six blanks (the line end
// is CR alone in the session's output, CR LF in the output of old).
constexpr std::string_view kPromptBlanks = "      ";
constexpr uint8_t kInternalDel = 71;
constexpr uint8_t kInternalHighMinus = 0x40;
constexpr uint8_t kInternalUnderbar = 0x46;

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// A letter that may begin a name, by its internal code: A-Z, a-z, ∆, ⍙.
bool IsInternalNameLetter(uint8_t code) {
  return (code >= 0x61 && code <= 0x7B) || (code >= 0xE1 && code <= 0xFB);
}

}  // namespace

std::string TrimWatchExpression(std::string_view field) {
  size_t first = 0;
  while (first < field.size() && IsBlankOrTab(field[first])) ++first;
  size_t last = field.size();
  while (last > first && IsBlankOrTab(field[last - 1])) --last;
  return std::string(field.substr(first, last - first));
}

std::optional<std::string> WatchExpressionRefusal(std::string_view trimmed) {
  if (trimmed.empty()) return std::nullopt;
  const uint8_t first = ScreenToInternalChar(uint8_t(trimmed[0]));
  if (trimmed[0] == ')' || first == kInternalDel) return std::string(kWatchRefusedMessage);
  return std::nullopt;
}

namespace {

// Where the single name of a text starts and ends, blanks around it
// allowed; false when the text is anything else.
bool SingleName(std::string_view text, size_t& start, size_t& end) {
  size_t at = 0;
  while (at < text.size() && IsBlankOrTab(text[at])) ++at;
  start = at;
  if (at >= text.size() || !IsInternalNameLetter(HostToInternalChar(uint8_t(text[at])))) return false;
  ++at;
  while (at < text.size()) {
    const uint8_t code = HostToInternalChar(uint8_t(text[at]));
    const bool nameChar = IsInternalNameLetter(code) || (text[at] >= '0' && text[at] <= '9') ||
                          code == kInternalHighMinus || code == kInternalUnderbar;
    if (!nameChar) break;
    ++at;
  }
  end = at;
  while (at < text.size() && IsBlankOrTab(text[at])) ++at;
  return at == text.size();
}

}  // namespace

std::optional<std::string> WatchedName(std::string_view expression) {
  size_t start = 0, end = 0;
  if (!SingleName(expression, start, end)) return std::nullopt;
  return std::string(expression.substr(start, end - start));
}

std::string WatchedValueText(const uint8_t* cells, uint32_t rows, uint32_t columns) {
  std::string text;
  for (uint32_t row = 0; row < rows; ++row) {
    if (row > 0) text += '\r';
    std::string line;
    line.reserve(columns);
    for (uint32_t column = 0; column < columns; ++column)
      line += char(InternalToScreenChar(cells[uint64_t(row) * columns + column]));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line;
  }
  return text;
}

std::string WatchWindowTitle(const std::optional<std::string>& expression) {
  if (!expression || expression->empty()) return "Watch window";
  const std::string& text = *expression;
  size_t start = 0, end = 0;
  if (!SingleName(text, start, end)) return "Watch window (Expression)";
  return "Watch Window: " + text.substr(start);
}

void WatchOutput::Append(std::string_view text) {
  if (!collected_) collected_.emplace();
  collected_->append(text);
}

WatchOutput::Result WatchOutput::Finish() {
  if (!collected_) return Result::kNothing;
  std::string output = std::move(*collected_);
  collected_.reset();
  if (output.ends_with(kPromptBlanks)) {
    const std::string_view before = std::string_view(output).substr(0, output.size() - kPromptBlanks.size());
    // The prompt alone (after an empty line) goes too.
    if (before.ends_with("\r\n"))
      output.resize(before.size() - 2);
    else if (before.ends_with('\r') || before.empty())
      output.resize(before.size() - (before.empty() ? 0 : 1));
  }
  if (shown_ && *shown_ == output) return Result::kUnchanged;
  const Result result = shown_ ? Result::kChanged : Result::kNew;
  shown_ = std::move(output);
  return result;
}

}  // namespace zelk
