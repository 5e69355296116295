// CScrollerWithLinenums: the scroller that holds the text of the function
// editor and the debugger.  Left of the text it keeps a margin with the
// number of every visible line, a red dot on each line that carries a stop,
// an icon on one line (the debugger's current line) that the user can drag
// to another line, and one line's number in red.  A click in the stop
// column toggles the stop of the line clicked (not on line 0, the header).
// Class id 'LNUM'.
//
// Lines are the text's display lines, from 0.  The margin assumes every
// line has the height of the text's typing style.  The text, the editor
// window and the debugger window are reached through the small interfaces
// below, which the text control and the windows implement.
#pragma once

#include <cstdint>
#include <memory>

#include "components/graphics/color_icon.h"
#include "components/text/apl_rich_edit.h"
#include "platform/framework/pane.h"
#include "platform/gfx/font.h"
#include "platform/gfx/picture.h"

namespace zelk {

class TCSpinEdit;

// What the margin needs of the text it numbers.  Points and rectangles are
// in the text pane's local coordinates.
class CNumberedText {
 public:
  virtual ~CNumberedText() = default;
  // The text's pane, a subpane of the scroller right of the margin.
  virtual LView* TextPane() const = 0;
  virtual int32_t LineCount() const = 0;
  virtual bool IsEmpty() const = 0;
  virtual bool EndsWithReturn() const = 0;
  // The font, size and face of the typing style.
  virtual gfx::TextState TypingStyle() const = 0;
  virtual int32_t TopMargin() const = 0;
  // The display line at a point, and its top.
  virtual int32_t LineAtPoint(os::Point text_local) const = 0;
  virtual int32_t LineTop(int32_t line) const = 0;
  // Character offsets.
  virtual int32_t TextLength() const = 0;
  virtual int32_t OffsetAtPoint(os::Point text_local) const = 0;
  virtual int32_t LineOfOffset(int32_t offset) const = 0;
  virtual int32_t LineStart(int32_t line) const = 0;
  // Scrolls the text so the offset shows.
  virtual void ShowOffset(int32_t offset) = 0;
};

// What it needs of the editor window that owns the text.
class CNumberedEditor {
 public:
  virtual ~CNumberedEditor() = default;
  // Set: lines are labelled "1:" from 1 and margin clicks go to the
  // framework.
  virtual bool NumberingMode() const = 0;
  virtual bool IsStopLine(int32_t line) const = 0;
  virtual void ToggleStop(int32_t line) = 0;
};

// The debugger window's side: the line the current-line icon was dragged to.
class CCurrentLineSink {
 public:
  virtual ~CCurrentLineSink() = default;
  virtual void SetDraggedLine(int32_t line) = 0;
};

class CScrollerWithLinenums : public LView, public LineNumberMargin {
 public:
  CScrollerWithLinenums();
  // From a view resource: the view's data.
  explicit CScrollerWithLinenums(LStream& stream);

  void SetText(CNumberedText* text) { text_ = text; }
  void SetEditWindow(CNumberedEditor* editor) { editor_ = editor; }
  void SetDebuggerWindow(CCurrentLineSink* debugger) { debugger_ = debugger; }
  void SetLineField(TCSpinEdit* field) { line_field_ = field; }

  void SetShowLineNumbers(bool on);
  bool GetShowLineNumbers() const { return show_line_numbers_; }
  // -1 removes the mark.
  void SetHighlightLine(int32_t line);
  void SetCurrentLine(int32_t line);
  int32_t GetHighlightLine() const { return highlight_line_; }
  int32_t GetCurrentLine() const { return current_line_; }
  // Drawing off collects redraws; turning it on does the one pending.
  void SetDrawing(bool on);
  // Brings the margin up to date: its width first (which moves the text
  // when it changes), then the lines when they moved or force is set.
  void DrawMargin(bool force);
  // The text tells the scroller its image scrolled or its lines changed
  // (the text control reaches the margin through this; the owning window
  // links them).
  LView* MarginView() override { return this; }
  void ScrolledViewChanged() override { DrawMargin(false); }
  void SetMarginDrawing(bool on) override { SetDrawing(on); }

  // Geometry, in the scroller's local coordinates.
  int32_t MarginRightEdge() const;
  os::Rect MarginRect() const;
  int32_t LineHeight() const;
  int32_t FirstBaseline(int32_t first_line) const;
  os::Rect IconRect() const { return icon_rect_; }
  // The stop column: from 14 pixels (30 with a current line) left of the
  // text up to the text.
  bool InStopColumn(int32_t h) const;
  // The label of line n.
  std::string LineLabel(int32_t n) const;

  void DrawSelf(gfx::Port& port) override;
  void ClickSelf(const SMouseDownEvent& event) override;
  void AdjustMouseSelf(os::Point port_point, const os::Event& event) override;
  // The wheel over the margin scrolls the text.
  bool WheelMoved(int32_t notches_h, int32_t notches_v) override;

 protected:
  void EnableSelf() override { DrawMargin(true); }
  void DisableSelf() override { DrawMargin(true); }

 private:
  os::Rect TextFrame() const;  // the text pane's frame, scroller-local
  void VisibleLines(int32_t& first, int32_t& last) const;
  void DragIcon(const SMouseDownEvent& event);
  void DrawIcon(gfx::Port& port, const gfx::Rect& r, bool dimmed);
  gfx::FontMetrics TextMetrics() const;

  CNumberedText* text_ = nullptr;
  CNumberedEditor* editor_ = nullptr;
  CCurrentLineSink* debugger_ = nullptr;
  TCSpinEdit* line_field_ = nullptr;
  int32_t first_drawn_ = 0;
  int32_t last_drawn_ = 0;
  int32_t first_baseline_ = 0;
  int32_t highlight_line_ = -1;
  int32_t current_line_ = -1;
  int32_t font_size_ = 0;
  std::unique_ptr<ColorIcon> icon_;
  bool icon_loaded_ = false;
  bool drawing_off_ = false;
  bool redraw_pending_ = false;
  os::Rect icon_rect_;
  bool icon_suppressed_ = false;
  bool show_line_numbers_ = true;
};

}  // namespace zelk
