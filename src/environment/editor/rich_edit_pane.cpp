// The editor's pane over the APL text control.
#include "environment/editor/rich_edit_pane.h"

#include <algorithm>

#include "components/text/apl_rich_edit.h"

namespace zelk {

namespace {

bool EndsWithReturn(const MRichEdit& edit) {
  int32_t length = edit.GetTextLength();
  return length > 0 && edit.CharAt(length - 1) == '\r';
}

}  // namespace

int32_t RichEditPane::PaneLineCount() const { return std::max(1, edit_.GetLineCountWithLast()); }

std::string RichEditPane::PaneLine(int32_t line) const {
  if (line < 0 || line >= edit_.GetLineCount()) return {};
  int32_t start = edit_.GetLineStart(line);
  int32_t end = line + 1 < edit_.GetLineCount() ? edit_.GetLineStart(line + 1) : edit_.GetTextLength();
  std::string text = edit_.TextRange(start, end - start);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

int32_t RichEditPane::PaneLineStart(int32_t line) const {
  if (line <= 0) return 0;
  if (line >= edit_.GetLineCount()) return edit_.GetTextLength();
  return edit_.GetLineStart(line);
}

int32_t RichEditPane::PaneLineOfOffset(int32_t offset) const {
  int32_t length = edit_.GetTextLength();
  if (length == 0 || offset <= 0) return 0;
  if (offset >= length) return EndsWithReturn(edit_) ? edit_.GetLineCount() : edit_.GetLineCount() - 1;
  return edit_.LineOfOffset(offset);
}

int32_t RichEditPane::PaneTextLength() const { return edit_.GetTextLength(); }

std::string RichEditPane::PaneText() const { return edit_.CopyText(); }

void RichEditPane::PaneReplace(int32_t start, int32_t end, std::string_view text) {
  ++ownChange_;
  int32_t length = edit_.GetTextLength();
  start = std::clamp(start, int32_t(0), length);
  end = std::clamp(end, start, length);
  if (start == 0 && end == length) {
    edit_.SetText(std::string(text).c_str());
  } else {
    if (end > start) edit_.DeleteRange(start, end - start, false);
    if (!text.empty()) edit_.InsertTextAt(start, std::string(text).c_str());
  }
  --ownChange_;
}

void RichEditPane::PaneColour(int32_t start, int32_t end, int32_t colour) {
  if (end > start) edit_.SetRangeColor(start, end - start, colour);
}

void RichEditPane::PaneSelection(int32_t& start, int32_t& end) const { edit_.GetSelection(start, end); }

void RichEditPane::PaneSelect(int32_t start, int32_t end) { edit_.SetSelection(start, end); }

}  // namespace zelk
