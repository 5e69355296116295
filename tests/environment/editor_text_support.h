// Helpers of the editor tests: host text written as UTF-8 in the tests, and
// a plain text with a selection that the find operations work on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unicode_map.h"
#include "environment/editor/editor_document.h"
#include "environment/editor/find_replace.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"

namespace zelk::editor_test {

// UTF-8 (APL symbols included) as host characters, in the screen set the
// text windows hold.
inline std::string Host(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t used = 0;
    uint32_t cp = DecodeUtf8(utf8.substr(i), used);
    i += used;
    out += char(InternalToScreenChar(UnicodeToInternalChar(cp)));
  }
  return out;
}

// Host characters back as UTF-8, for messages.
inline std::string Utf8(std::string_view host) {
  std::string out;
  for (char c : host) AppendUtf8(out, InternalCharToUnicode(ScreenToInternalChar(uint8_t(c))));
  return out;
}

class StringTarget : public FindTarget {
 public:
  explicit StringTarget(std::string text, int32_t selectionStart = 0, int32_t selectionLength = 0,
                        bool readOnly = false)
      : text(std::move(text)), start(selectionStart), length(selectionLength), readOnly(readOnly) {}
  std::string FindText() const override { return text; }
  int32_t SelectionStart() const override { return start; }
  int32_t SelectionLength() const override { return length; }
  void SelectRange(int32_t s, int32_t n) override {
    start = s;
    length = n;
  }
  void ReplaceSelectionText(std::string_view with) override {
    text.replace(size_t(start), size_t(length), with);
    start += int32_t(with.size());  // the caret after the inserted text, as the text pane leaves it
    length = 0;
    ++replacements;
  }
  bool IsReadOnly() const override { return readOnly; }
  void BringToFront() override { ++broughtToFront; }

  std::string text;
  int32_t start, length;
  bool readOnly;
  int replacements = 0;
  int broughtToFront = 0;
};

}  // namespace zelk::editor_test

namespace zelk::editor_test {

// A text pane over a string: a colour per character, a selection, and a
// log of the ranges coloured.
class StringPane : public EditorPane {
 public:
  int32_t PaneLineCount() const override {
    int32_t n = 1;
    for (char c : text) n += c == '\r';
    return n;
  }
  std::string PaneLine(int32_t line) const override {
    int32_t start = PaneLineStart(line);
    size_t end = text.find('\r', size_t(start));
    return text.substr(size_t(start), (end == std::string::npos ? text.size() : end) - size_t(start));
  }
  int32_t PaneLineStart(int32_t line) const override {
    size_t at = 0;
    for (int32_t l = 0; l < line; ++l) {
      size_t cr = text.find('\r', at);
      if (cr == std::string::npos) return int32_t(text.size());
      at = cr + 1;
    }
    return int32_t(at);
  }
  int32_t PaneLineOfOffset(int32_t offset) const override {
    int32_t line = 0;
    for (int32_t i = 0; i < offset && i < int32_t(text.size()); ++i) line += text[size_t(i)] == '\r';
    return line;
  }
  int32_t PaneTextLength() const override { return int32_t(text.size()); }
  std::string PaneText() const override { return text; }
  void PaneReplace(int32_t start, int32_t end, std::string_view with) override {
    text.replace(size_t(start), size_t(end - start), with);
    colours.erase(colours.begin() + start, colours.begin() + end);
    colours.insert(colours.begin() + start, with.size(), -1);
    if (selectionStart > start) selectionStart = std::max(start, selectionStart + int32_t(with.size()) - (end - start));
    selectionEnd = selectionStart;
  }
  void PaneColour(int32_t start, int32_t end, int32_t colour) override {
    for (int32_t i = start; i < end && i < int32_t(colours.size()); ++i) colours[size_t(i)] = colour;
    coloured.push_back({start, end});
  }
  void PaneSelection(int32_t& start, int32_t& end) const override {
    start = selectionStart;
    end = selectionEnd;
  }
  void PaneSelect(int32_t start, int32_t end) override {
    selectionStart = start;
    selectionEnd = end;
  }
  // The user types: the change goes through the document's two handlers.
  void UserEdit(EditorDocument& document, int32_t start, int32_t end, std::string_view with) {
    document.BeforeChange(start, end);
    PaneReplace(start, end, with);
    selectionStart = selectionEnd = start + int32_t(with.size());
    EditorDocument::ChangeOutcome outcome = document.AfterChange(true, selectionStart);
    if (outcome.caret >= 0) selectionStart = selectionEnd = outcome.caret;
  }
  // The lines any colouring touched since the log was cleared.
  std::vector<int32_t> ColouredLines() const {
    std::vector<int32_t> lines;
    for (auto [start, end] : coloured) {
      int32_t line = PaneLineOfOffset(start);
      if (lines.empty() || lines.back() != line) lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
  }

  std::string text;
  std::vector<int32_t> colours;
  std::vector<std::pair<int32_t, int32_t>> coloured;
  int32_t selectionStart = 0, selectionEnd = 0;
};

}  // namespace zelk::editor_test
