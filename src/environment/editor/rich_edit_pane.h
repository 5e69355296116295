// The editor's text logic over a window's text control: an EditorPane on
// an MRichEdit.  The program's own replacements made through it are marked
// (OwnChange), so the window's change handlers can tell them from the
// user's edits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "environment/editor/editor_document.h"

namespace zelk {

class MRichEdit;

class RichEditPane : public EditorPane {
 public:
  explicit RichEditPane(MRichEdit& edit) : edit_(edit) {}

  int32_t PaneLineCount() const override;
  std::string PaneLine(int32_t line) const override;
  int32_t PaneLineStart(int32_t line) const override;
  int32_t PaneLineOfOffset(int32_t offset) const override;
  int32_t PaneTextLength() const override;
  std::string PaneText() const override;
  void PaneReplace(int32_t start, int32_t end, std::string_view text) override;
  void PaneColour(int32_t start, int32_t end, int32_t colour) override;
  void PaneSelection(int32_t& start, int32_t& end) const override;
  void PaneSelect(int32_t start, int32_t end) override;

  // Whether a change now in progress is the program's own.
  bool OwnChange() const { return ownChange_ > 0; }

 private:
  MRichEdit& edit_;
  int ownChange_ = 0;
};

}  // namespace zelk
