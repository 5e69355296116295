// Showing the text and following the mouse: the visible lines drawn run by
// run on the control's colour, bullets and tab gaps, the selection's
// highlight (inverted in the highlight colour while active, outlined while
// not, both by XOR so that drawing twice erases), the blinking XOR caret,
// setting the caret and the selection, clicks and drags, and the redraw of
// a range of characters or of lines at once, scrolling to an offset and
// moving pixels when the image scrolls.
#include <algorithm>
#include <string_view>

#include "components/base/cursor_codes.h"
#include "components/model/component.h"
#include "components/text/text_edit.h"
#include "platform/framework/application.h"
#include "platform/framework/window.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"

namespace zelk {

namespace {

// The selection's colour on a white ground.
constexpr gfx::RGBColor kHighlight{0xB4B4, 0xD5D5, 0xFEFE};
// The bullet, drawn as its Unicode character: the screen set has no code
// for it (Mac OS Roman's 0xA5 is an APL character there).
constexpr std::string_view kBullet = "\u2022";
// Ticks between blinks of the caret.
constexpr uint32_t kBlinkTicks = 30;

os::Rect ToOs(const gfx::Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

}  // namespace

// ----- the port

gfx::Port* MTextEdit::FocusTextPort() { return LPane::FocusDraw(); }

void MTextEdit::TextPortDrawn(const gfx::Rect& imageRect) {
  LWindow* window = GetWindow();
  if (!window || imageRect.IsEmpty()) return;
  os::Point origin{0, 0};
  LocalToPortPoint(origin);
  window->GetSystemWindow()->MarkDirty(ToOs(imageRect.Offset(origin.h, origin.v)).Intersect(CalcRevealedRect()));
}

void MTextEdit::PaintBackground(gfx::Port& port, const gfx::Rect& r) const {
  if (r.IsEmpty()) return;
  port.RGBBackColor({color_red, color_green, color_blue});
  port.BackPat(gfx::kWhitePattern);
  port.EraseRect(r);
}

// ----- drawing the text

void MTextEdit::DrawSelf(gfx::Port& port) {
  if (mDrawingSuspended) return;
  gfx::PortState saved(port);
  if (mCaretShown) {
    // The caret's pixels may lie partly outside what is drawn now, where a
    // window's update draws nothing: inverted back only in part, the rest
    // would stay behind.  The text under all of it is drawn anew instead.
    mCaretShown = false;
    RefreshCaretLine();
  }
  gfx::Rect frame = GetVisibleImageRect();
  gfx::Rect visible = frame;
  if (HorizontalShown()) visible.bottom -= GetBarWidth();
  if (VerticalShown()) visible.right -= GetBarWidth();
  gfx::Rect area = visible.Intersect(port.GetClip().Bounds());
  if (!area.IsEmpty()) {
    if (mLineCount == 0) {
      PaintBackground(port, area);
    } else {
      int32_t line = LineAtHeight(area.top);
      int32_t top = LineTop(line);
      PaintBackground(port, {area.top, area.left, std::min(top, area.bottom), area.right});
      while (line < mLineCount && top < area.bottom) {
        int32_t height = GetLineHeight(line);
        if (mWholeLinesOnly && top + height > visible.bottom) break;
        DrawLine(port, line, top, height, area);
        top += height;
        ++line;
      }
      PaintBackground(port, {std::max(top, area.top), area.left, area.bottom, area.right});
    }
    // The bullet of an empty bulleted last paragraph, while the caret is on it.
    bool emptyLast = mTextLength == 0 || mText[mTextLength - 1] == '\r';
    if (mCaret == mTextLength && emptyLast && FormatOfParagraph(mLastPara).numbering == 1) {
      int32_t baseline = mMarginTop + StyleOf(mTypingStyle).ascent;
      if (mCaret > 0) {
        gfx::Rect r;
        GetOffsetRect(mCaret - 1, r);
        baseline = r.bottom + StyleOf(mTypingStyle).ascent;
      }
      DrawBullet(port, mMarginLeft + GetLineOffset(mLineCount) - kBulletIndent, baseline, mCaret, true);
    }
  }
  InvertArea(port, VisibleAndActive(), mSelStart, mSelEnd);
  DrawBorderOn(port);
}

void MTextEdit::DrawBullet(gfx::Port& port, int32_t h, int32_t baseline, int32_t styleOffset, bool typingStyle) {
  const TextStyle& style = StyleOf(typingStyle ? mTypingStyle : (styleOffset < mTextLength ? mCharStyles[styleOffset] : 0));
  SetPortStyle(port, styleOffset);
  int32_t size = style.size;
  port.TextSize(size);
  while (size > 10 && port.Utf8Width(kBullet) >= kBulletIndent) {
    size -= 10;
    port.TextSize(size);
  }
  port.MoveTo(h, baseline);
  port.DrawUtf8(kBullet);
}

void MTextEdit::DrawLine(gfx::Port& port, int32_t line, int32_t top, int32_t height, const gfx::Rect& area) {
  int32_t start = mLineStarts.PositionFromPartition(line);
  int32_t end = mLineStarts.PositionFromPartition(line + 1);
  int32_t textEnd = end > start && mText[end - 1] == '\r' ? end - 1 : end;
  bool paragraphStart = IsParagraphStart(start);
  int32_t paragraph = ParagraphOfOffset(start);
  int32_t column = paragraphStart ? 0 : mWrapIndent;
  int32_t x0 = mMarginLeft + GetLineOffset(line) + (paragraphStart ? 0 : mCharWidth * mWrapIndent);
  int32_t bottom = top + height;
  int32_t ascent = LineAscent(line);
  int32_t baseline = top + ascent;
  PaintBackground(port, {top, area.left, bottom, std::min(x0, area.right)});
  if (paragraphStart && FormatOfParagraph(paragraph).numbering == 1) {
    DrawBullet(port, x0 - kBulletIndent, baseline, start, false);
  }
  auto widthAt = [&](int32_t i, int32_t col, int32_t& next) -> int64_t {
    uint8_t c = mText[i];
    next = c == '\t' ? NextTabStop(col) : col + 1;
    if (mFixedPitch) return int64_t(next - col) * mCharWidth;
    const int32_t* advance = StyleOf(mCharStyles[i]).measure->advance.data();
    return c == '\t' ? int64_t(next - col) * advance[' '] : advance[c];
  };
  // Characters wholly left of what is drawn are passed over.
  int64_t x = x0;
  int32_t p = start;
  while (p < textEnd) {
    int32_t next;
    int64_t w = widthAt(p, column, next);
    if (x + w > area.left) break;
    x += w;
    column = next;
    ++p;
  }
  bool paintedToRight = false;
  uint8_t run[256];
  while (p < textEnd && x < area.right) {
    int32_t runStart = p;
    int64_t runX = x;
    int32_t style = mCharStyles[p];
    int32_t runColumn = column;
    bool tab = mText[p] == '\t';
    if (tab) {
      int32_t next;
      x += widthAt(p, column, next);
      column = next;
      ++p;
    } else {
      while (p < textEnd && mText[p] != '\t' && mCharStyles[p] == style && x < area.right && p - runStart < 256) {
        int32_t next;
        x += widthAt(p, column, next);
        column = next;
        ++p;
      }
    }
    const TextStyle& s = StyleOf(style);
    int32_t runBottom = int32_t(std::min<int64_t>(bottom, baseline + s.descent));
    if (p == textEnd) {
      PaintBackground(port, {top, int32_t(std::clamp<int64_t>(x, area.left, area.right)), bottom, area.right});
      paintedToRight = true;
    }
    SetPortStyle(port, runStart);
    if (tab) {
      // Each column of the tab is a blank, at the width the engine measures.
      int32_t blanks = column - runColumn;
      int32_t blank = mFixedPitch ? mCharWidth : s.measure->advance[' '];
      for (int32_t i = 0; i < blanks; ++i) {
        port.MoveTo(int32_t(runX) + i * blank, baseline);
        port.DrawChar(' ');
      }
    } else {
      int32_t n = p - runStart;
      mText.CopyOut(runStart, n, run);
      // Where a glyph's own advance is not the column width of fixed pitch,
      // each character goes to its column.
      bool eachAlone = false;
      if (mFixedPitch) {
        for (int32_t i = 0; i < n && !eachAlone; ++i) eachAlone = s.measure->advance[run[i]] != mCharWidth;
      }
      if (eachAlone) {
        for (int32_t i = 0; i < n; ++i) {
          port.MoveTo(int32_t(runX) + i * mCharWidth, baseline);
          port.DrawChar(run[i]);
        }
      } else {
        port.MoveTo(int32_t(runX), baseline);
        port.DrawText(run, size_t(n));
      }
    }
    gfx::Rect runRect{top, int32_t(runX), bottom, int32_t(std::min<int64_t>(x, INT32_MAX))};
    PaintBackground(port, {runBottom, runRect.left, bottom, runRect.right});
    if (!mSingleStyle && s.ascent < ascent) {
      PaintBackground(port, {top, runRect.left, baseline - s.ascent, runRect.right});
    }
    // An overhang of the character before the run (italic and the like)
    // that the run's cells covered is drawn again over them.
    if (runStart > start && !tab) {
      uint8_t before = mText[runStart - 1];
      if (before != ' ' && before != '\t' && before != '\r') {
        int32_t unused;
        int64_t w = widthAt(runStart - 1, runColumn - 1, unused);
        SetPortStyle(port, runStart - 1);
        port.TextMode(gfx::srcOr);
        port.MoveTo(int32_t(runX - w), baseline);
        port.DrawChar(before);
      }
    }
  }
  if (!paintedToRight && p >= textEnd) {
    PaintBackground(port, {top, int32_t(std::clamp<int64_t>(x, area.left, area.right)), bottom, area.right});
  }
}

void MTextEdit::DrawBorder() {
  if (!mBorder) return;
  if (gfx::Port* port = FocusTextPort()) {
    DrawBorderOn(*port);
    TextPortDrawn(GetVisibleImageRect());
  }
}

void MTextEdit::DrawBorderOn(gfx::Port& port) {
  if (!mBorder) return;
  gfx::PortState saved(port);
  port.PenNormal();
  port.RGBForeColor(gfx::kBlack);
  port.FrameRect(GetVisibleImageRect());
}

void MTextEdit::SetBackColor(const gfx::RGBColor& rgb) {
  color_red = rgb.red;
  color_green = rgb.green;
  color_blue = rgb.blue;
  Refresh();
}

// ----- the selection's highlight

void MTextEdit::InvertArea(gfx::Port& port, bool active, int32_t start, int32_t end) {
  if (!HasOption(text_option::kSelectable) || start >= end || mTextLength == 0) return;
  if (mInvertWhenInactive) active = true;
  int32_t first, last;
  GetVisibleRange(first, last);
  start = std::max(start, first);
  int32_t lastChar = std::min(end - 1, last);
  if (start > lastChar) return;
  gfx::Rect frame = GetTextArea();
  gfx::Rect a, b;
  GetOffsetRect(start, a);
  GetOffsetRect(lastChar, b);
  int32_t left = start == LineStartOfOffset(start) ? frame.left : a.left;
  int32_t lastLine = LineOfOffset(lastChar);
  bool endsLine = mText[lastChar] == '\r' || lastChar + 1 == GetLineStart(lastLine + 1);
  int32_t right = endsLine ? frame.right : b.right;
  std::vector<gfx::Rect> rects;
  if (a.top == b.top) {
    rects.push_back({a.top, left, a.bottom, right});
  } else {
    rects.push_back({a.top, left, a.bottom, frame.right});
    if (b.top > a.bottom) rects.push_back({a.bottom, frame.left, b.top, frame.right});
    rects.push_back({b.top, frame.left, b.bottom, right});
  }
  gfx::PortState saved(port);
  port.PenNormal();
  port.PenMode(gfx::RasterOpMode(7));  // pen XOR screen
  gfx::RGBColor ground{color_red, color_green, color_blue};
  port.RGBForeColor(gfx::FromPixel(gfx::ToPixel(ground) ^ gfx::ToPixel(kHighlight)));
  gfx::Region area = gfx::Region::FromRects(rects);
  area.Intersect(frame);
  if (active) {
    port.PaintRgn(area);
  } else {
    port.FrameRgn(area);
  }
}

void MTextEdit::HiliteRange(bool active, int32_t start, int32_t end) {
  if (!HasOption(text_option::kSelectable) || start >= end || mDrawingSuspended) return;
  gfx::Port* port = FocusTextPort();
  if (!port) return;
  gfx::PortState saved(*port);
  InvertArea(*port, active, start, end);
  TextPortDrawn(GetTextArea());
}

void MTextEdit::HiliteSelection(bool active) { HiliteRange(active, mSelStart, mSelEnd); }

void MTextEdit::ToggleRange(int32_t start, int32_t end) {
  if (start < end) HiliteRange(VisibleAndActive(), start, end);
}

void MTextEdit::GetSelection(int32_t& start, int32_t& end) const {
  if (mSelStart == mSelEnd) {
    start = end = mCaret;
  } else {
    start = mSelStart;
    end = mSelEnd;
  }
}

void MTextEdit::SetSelection(int32_t start, int32_t end) {
  start = std::clamp(start, 0, mTextLength);
  end = std::clamp(end, start, mTextLength);
  HideCaret();
  int32_t oldStart = mSelStart, oldEnd = mSelEnd;
  if (!mDrawingSuspended && (start != oldStart || end != oldEnd)) {
    bool overlap = start < oldEnd && oldStart < end;
    if (overlap && (VisibleAndActive() || mInvertWhenInactive)) {
      if (start != oldStart) ToggleRange(std::min(start, oldStart), std::max(start, oldStart));
      if (end != oldEnd) ToggleRange(std::min(end, oldEnd), std::max(end, oldEnd));
    } else {
      ToggleRange(oldStart, oldEnd);
      ToggleRange(start, end);
    }
  }
  mSelStart = start;
  mSelEnd = end;
  // The caret is the selection's anchor: one of its ends.
  if (mCaret != start && mCaret != end) mCaret = start;
  if (start == end) {
    SetCaret(end, false);
  } else if (start != oldStart || end != oldEnd) {
    SelectionChanged();
  }
}

// ----- the caret

void MTextEdit::SetCaret(int32_t offset, bool takeStyle) {
  HideCaret();
  offset = std::clamp(offset, 0, mTextLength);
  int32_t oldStart = mSelStart, oldEnd = mSelEnd;
  mSelStart = mSelEnd = offset;
  if (oldStart < oldEnd) RedrawRange(oldStart, oldEnd - oldStart, oldEnd >= mTextLength);
  mCaret = offset;
  if (takeStyle && mTextLength > 0) {
    if (offset > 0 && (mText[offset - 1] != '\r' || offset == mTextLength)) {
      mTypingStyle = mCharStyles[offset - 1];
    } else if (offset < mTextLength) {
      mTypingStyle = mCharStyles[offset];
    }
  }
  ScrollToOffset(mCaret);
  if (!mLayoutSuspended) UpdateCaretColumn();
  SelectionChanged();
}

void MTextEdit::UpdateCaretColumn() {
  int32_t start = LineStartOfOffset(mCaret);
  mCaretColumn = AdvanceColumns(start, std::max(mCaret - start, 0), 0);
}

void MTextEdit::HideCaret() {
  if (mCaretShown) ToggleCaret();
  mCaretShown = false;
}

void MTextEdit::BlinkCaret() {
  if (mSelStart != mSelEnd) return;
  uint32_t now = os::Ticks();
  if (now - mLastBlinkTicks > kBlinkTicks) {
    mLastBlinkTicks = now;
    ToggleCaret();
  }
}

void MTextEdit::BeTarget() {
  StartIdling();
  SetFocusedControl(this);
}

void MTextEdit::DontBeTarget() {
  StopIdling();
  HideCaret();
}

bool MTextEdit::CaretLine(int32_t& x, int32_t& top, int32_t& bottom) const {
  gfx::Rect r;
  if (mCaret == 0) {
    GetOffsetRect(0, r);
    x = r.left;
    top = r.top;
    bottom = r.bottom;
  } else {
    GetOffsetRect(mCaret - 1, r);
    if (mText[mCaret - 1] == '\r') {
      int32_t line = LineOfOffset(mCaret);
      x = mMarginLeft + GetLineOffset(line);
      top = r.bottom;
      bottom = r.bottom + GetLineHeight(line);
    } else {
      x = r.right - 1;
      top = r.top;
      bottom = r.bottom;
    }
  }
  gfx::Rect frame = GetVisibleImageRect();
  return frame.Contains({x, top}) || frame.Contains({x, bottom - 1});
}

void MTextEdit::DrawCaretLine(gfx::Port& port) {
  int32_t x, top, bottom;
  if (!CaretLine(x, top, bottom)) return;
  gfx::Rect area = GetTextArea();
  top = std::max(top, area.top);
  bottom = std::min(bottom, area.bottom);
  if (x >= area.right || top >= bottom) return;
  gfx::PortState saved(port);
  port.PenNormal();
  port.PenMode(gfx::patXor);
  port.MoveTo(x, top);
  port.LineTo(x, bottom - 1);
}

void MTextEdit::RefreshCaretLine() {
  int32_t x, top, bottom;
  if (!CaretLine(x, top, bottom)) return;
  const gfx::Rect area = GetTextArea();
  top = std::max(top, area.top);
  bottom = std::min(bottom, area.bottom);
  if (x >= area.right || top >= bottom) return;
  os::Point origin{0, 0};
  LocalToPortPoint(origin);
  RefreshPortRect(os::Rect{top, x, bottom, x + 1}.Offset(origin.h, origin.v));
}

void MTextEdit::ToggleCaret() {
  if (!HasOption(text_option::kEditable)) return;
  if (!mCaretShown && (!IsTarget() || !VisibleAndEnabled() || mDrawingSuspended)) return;
  // The caret inverts what is on the screen: the parts waiting to be drawn
  // (uncovered by a scroll) are drawn first.
  if (!mCaretShown) {
    if (LWindow* window = GetWindow(); window && window->GetSystemWindow()->HasUpdateRegion()) window->UpdatePort();
  }
  int32_t x, top, bottom;
  if (!CaretLine(x, top, bottom)) {
    mCaretShown = false;
    return;
  }
  if (gfx::Port* port = FocusTextPort()) {
    gfx::PortState saved(*port);
    DrawCaretLine(*port);
    TextPortDrawn({top, x, bottom, x + 1});
  }
  mCaretShown = !mCaretShown;
}

// ----- redrawing at once

void MTextEdit::DrawRegionNow(const gfx::Region& region) {
  if (region.IsEmpty()) return;
  HideCaret();
  gfx::Port* port = FocusTextPort();
  if (!port) return;
  gfx::PortState saved(*port);
  gfx::Region clip = port->GetClip();
  clip.Intersect(region);
  clip.Intersect(GetTextArea());
  if (clip.IsEmpty()) return;
  port->SetClip(clip);
  DrawSelf(*port);
  TextPortDrawn(clip.Bounds());
}

void MTextEdit::RedrawRange(int32_t start, int32_t count, bool toEnd) {
  if (start < 0 || count < 0 || mDrawingSuspended || !IsVisible()) return;
  if (start >= mTextLength && count == 0) count = 1;
  if (start > 0 && start < mTextLength) {
    --start;
    ++count;
  }
  int32_t e = start + count;
  int32_t last = e < mTextLength ? e : (e > mTextLength ? mTextLength : mTextLength - 1);
  last = std::max(last, 0);
  gfx::Rect frame = GetTextArea();
  gfx::Rect a, b;
  GetOffsetRect(start, a);
  GetOffsetRect(last, b);
  if (start == LineStartOfOffset(start)) a.left = frame.left;
  bool bulletAtEnd = mCaret == mTextLength && (mTextLength == 0 || mText[mTextLength - 1] == '\r') &&
                     FormatOfParagraph(mLastPara).numbering == 1;
  if (toEnd || bulletAtEnd) {
    b = {a.bottom, frame.left, frame.bottom, frame.right};
  } else if (last >= mTextLength - 1 || (last < mTextLength && mText[last] == '\r')) {
    b.right = frame.right;
  }
  if (a.top < frame.top) {
    a.top = frame.top;
    a.left = frame.left;
  }
  if (b.bottom > frame.bottom) {
    b.bottom = frame.bottom;
    b.right = frame.right;
  }
  std::vector<gfx::Rect> rects;
  if (a.bottom == b.bottom) {
    rects.push_back({a.top, a.left, a.bottom, b.right});
  } else {
    rects.push_back({a.top, a.left, a.bottom, frame.right});
    if (b.top > a.bottom) rects.push_back({a.bottom, frame.left, b.top, frame.right});
    rects.push_back({b.top, frame.left, b.bottom, b.right});
  }
  DrawRegionNow(gfx::Region::FromRects(rects));
}

void MTextEdit::RedrawLines(int32_t firstLine, int32_t lastLine) {
  if (mDrawingSuspended || !IsVisible()) return;
  gfx::Rect frame = GetTextArea();
  int32_t top = LineTop(firstLine);
  int32_t bottom = LineTop(lastLine) + GetLineHeight(lastLine);
  DrawRegionNow(gfx::Region(gfx::Rect{top, frame.left, bottom, frame.right}));
}

// ----- scrolling

void MTextEdit::ScrollToOffset(int32_t offset) {
  if (mDrawingSuspended) return;
  gfx::Rect r;
  GetOffsetRect(std::clamp(offset, 0, mTextLength), r);
  if (offset > mTextLength) r = r.Offset(0, GetLineHeight(mLineCount));
  gfx::Rect frame = GetVisibleImageRect();
  int32_t left = frame.left, top = frame.top;
  int32_t right = frame.right - (VerticalShown() ? GetBarWidth() : 0);
  int32_t bottom = frame.bottom - (HorizontalShown() ? GetBarWidth() : 0);
  int32_t dx = 0, dy = 0;
  if (r.left < left + mMarginLeft) {
    dx = r.left - (left + mMarginLeft);
  } else if (r.right > right - mMarginRight) {
    dx = r.right - (right - mMarginRight);
  }
  if (r.top < top + mMarginTop) {
    dy = r.top - (top + mMarginTop);
  } else if (r.bottom > bottom - mMarginBottom) {
    dy = r.bottom - (bottom - mMarginBottom);
    if (r.top - dy < top + mMarginTop) dy = 0;
  }
  if (dx == 0 && dy == 0) return;
  HideCaret();
  os::Point position = GetScrollPosition();
  ScrollImageWithBits(position.h + dx, position.v + dy);
  UpdateScrollBars();
}

void MTextEdit::ScrollImageWithBits(int32_t h, int32_t v) {
  os::Point position = GetScrollPosition();
  int32_t dx = h - position.h, dy = v - position.v;
  if (dx == 0 && dy == 0) return;
  ScrollBits(dx, dy);
  // Through the virtual call: a view that keeps something in step with the
  // text (the line-number margin) hears of every scroll.
  ScrollImageBy(dx, dy, false);
}

void MTextEdit::ScrollImageBy(int32_t dh, int32_t dv, bool refresh) {
  if (dh != 0 || dv != 0) HideCaret();
  LView::ScrollImageBy(dh, dv, refresh);
}

void MTextEdit::ScrollBits(int32_t dx, int32_t dy) {
  if (mDrawingSuspended || !IsVisible()) return;
  HideCaret();
  LWindow* window = GetWindow();
  gfx::Rect area = GetTextArea();
  // With updates pending the pixels are not all current: draw it all anew.
  if (!window || window->GetSystemWindow()->HasUpdateRegion() || std::abs(dx) >= area.Width() ||
      std::abs(dy) >= area.Height()) {
    LPane::Refresh();
    return;
  }
  gfx::Port* port = FocusTextPort();
  if (!port) return;
  gfx::PortState saved(*port);
  port->RGBBackColor({color_red, color_green, color_blue});
  port->ClipRect(area);
  gfx::Region uncovered;
  port->ScrollRect(area, -dx, -dy, &uncovered);
  TextPortDrawn(area);
  // What came into view is drawn at the next update, in the coordinates the
  // image will have then.
  os::Point origin{0, 0};
  LocalToPortPoint(origin);
  for (const gfx::Rect& r : uncovered.Rects()) {
    RefreshPortRect(ToOs(r.Offset(origin.h, origin.v)));
  }
}

void MTextEdit::ScrollOwnerPinnedBy(int32_t dh, int32_t dv) {
  os::Point now = GetScrollPosition();
  ScrollOwnerPinnedTo(now.h + dh, now.v + dv);
}

void MTextEdit::ScrollOwnerPinnedTo(int32_t h, int32_t v) {
  h = std::clamp(h, 0, std::max(0, GetImageWidth() - GetFrameWidth()));
  v = std::clamp(v, 0, std::max(0, GetImageHeight() - GetFrameHeight()));
  ScrollImageWithBits(h, v);
}

void MTextEdit::ActivateSelfText() {
  if (!mInvertWhenInactive) {
    HiliteSelection(false);
    HiliteSelection(true);
  }
  if (IsTarget()) StartIdling();
}

void MTextEdit::DeactivateSelfText() {
  StopIdling();
  HideCaret();
  if (!mInvertWhenInactive) {
    HiliteSelection(true);
    HiliteSelection(false);
  }
}

// ----- the mouse

int32_t MTextEdit::HitOffset(os::Point local) const {
  int32_t offset;
  OffsetFromPoint(local.h + 3, local.v, offset);
  return offset;
}

void MTextEdit::ClickSelf(const SMouseDownEvent& event) {
  if (!VisibleAndEnabled() || !HasOption(text_option::kSelectable)) return;
  if (!IsTarget()) SwitchTarget(this);
  int32_t offset = HitOffset(event.whereLocal);
  int16_t clicks = GetClickCount();
  bool shift = (event.macEvent.modifiers & (os::modifier::kShift | os::modifier::kRightShift)) != 0;
  if (clicks <= 1) {
    if (shift) {
      if (mSelStart <= offset) {
        SetSelection(mSelStart, offset);
      } else {
        SetSelection(offset, mSelEnd);
      }
    } else {
      SetCaret(offset, true);
    }
  } else if (clicks == 2) {
    int32_t start, end;
    FindWordBounds(offset, start, end);
    SetSelection(std::min(start, mSelStart), std::max(end, mSelEnd));
  } else {
    int32_t line = LineOfOffset(offset);
    SetSelection(GetLineStart(line), line + 1 < mLineCount ? GetLineStart(line + 1) : mTextLength);
  }
  TrackSelection(event.wherePort, offset);
}

void MTextEdit::TrackSelection(const os::Point& startPort, int32_t clicked) {
  os::Point port = startPort;
  int32_t last = clicked;
  os::Event moved;
  while (os::MouseButtonDown()) {
    bool got = os::WaitMouseEvent(moved, 50);
    if (got) {
      port = moved.global;
      GlobalToPortPoint(port);
    }
    os::Point local = port;
    PortToLocalPoint(local);
    int32_t offset = HitOffset(local);
    if (offset != last) {
      last = offset;
      ScrollToOffset(offset);
      SetSelection(std::min(mCaret, offset), std::max(mCaret, offset));
      if (LApplication* app = LApplication::Current()) app->UpdateWindows();
    }
    if (got && moved.kind == os::EventKind::MouseUp) break;
  }
}

void MTextEdit::AdjustMouseSelf(os::Point port_point, const os::Event& event) {
  bool ibeam = HasOption(text_option::kSelectable) && IsVisible() && IsEnabled() && IsActive();
  ShowCursorCode(ibeam ? 3 : 1);
}

}  // namespace zelk
