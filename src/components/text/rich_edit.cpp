// The rich-text control: properties, hooks that fire the events, the font
// notifications, the border, the attribute objects, and printing.
#include "components/text/rich_edit.h"

#include <algorithm>

#include "components/base/cursor_codes.h"
#include "components/base/message_box_hook.h"
#include "components/base/string_colour_helpers.h"
#include "components/model/timer_screen_mouse.h"
#include "host/resources/exception.h"

namespace zelk {

namespace {

RichEditPrintJob& PrintJob() {
  static RichEditPrintJob job;
  return job;
}

constexpr const char* kPrintError = "Error printing text";

}  // namespace

void SetRichEditPrintJob(RichEditPrintJob job) { PrintJob() = std::move(job); }

TRichEdit::TRichEdit(TComponent* parent) : MTextEdit(parent) {
  InitRichEdit();
  SetBorderStyle(1);
  SetFrameBinding({true, true, false, false});
  SetMargins(2, 2, 0, 0);
}

TRichEdit::TRichEdit(LStream& stream) : MTextEdit(stream) { InitRichEdit(); }

TRichEdit::~TRichEdit() = default;

void TRichEdit::InitRichEdit() {
  // The control font's size, without a notification: that of style 0.
  font_.TextTraits()->size = int16_t(GetStyle(0).size);
}

TextTraitsRecord TRichEdit::FontTraits() const {
  TextTraitsRecord traits;
  const_cast<TFont&>(font_).ToTextTraitsRecord(traits);
  return traits;
}

// ----- hooks

void TRichEdit::AllowEdit(int32_t start, int32_t count, bool& allow) {
  allow = !mProtected;
  if (mProtected && OnProtectChange.IsSet()) OnProtectChange.Fire(this, start, start + count, allow);
}

void TRichEdit::TextEdited() {
  mModified = true;
  OnChange.Fire(this);
}

// A selection change fires the event only: it is no edit, and leaves the
// text as modified or not as it was.
void TRichEdit::SelectionChanged() { OnSelectionChange.Fire(this); }

void TRichEdit::MaxLengthExceeded() { OnMaxLengthExceeded.Fire(this); }

void TRichEdit::DrawSelf(gfx::Port& port) {
  MTextEdit::DrawSelf(port);
  FirePaint();
}

void TRichEdit::AdjustMouseSelf(os::Point port_point, const os::Event& event) {
  if (Screen && Screen->GetCursor() != 0) return;
  MTextEdit::AdjustMouseSelf(port_point, event);
}

// ----- font notifications

void TRichEdit::FontNameChanged() { SetDefaultTraits(FontTraits()); }

void TRichEdit::FontSizeChanged() { SetRangeSize(0, GetTextLength(), font_.GetHeight()); }

void TRichEdit::FontStyleChanged() {
  SetRangeFace(0, GetTextLength(), font_.GetStyle());
  Refresh();
}

void TRichEdit::FontColorChanged() { SetRangeColor(0, GetTextLength(), font_.GetColor()); }

// ----- properties

int32_t TRichEdit::GetAlignment() const { return GetParaFormat(0).justification; }

int32_t TRichEdit::SetAlignment(int32_t value) {
  for (ParaFormat& f : mParaFormats) f.justification = int16_t(value);
  RecalcLines(false, 0);
  RedrawRange(0, GetTextLength(), true);
  return value;
}

bool TRichEdit::SetReadOnly(bool on) {
  SetOption(text_option::kEditable, !on);
  return on;
}

int32_t TRichEdit::SetSelStart(int32_t value) {
  if (value < 0) value = GetTextLength();
  SetSelection(value, value);
  return value;
}

int32_t TRichEdit::SetSelLength(int32_t value) {
  if (value < 0) {
    SetSelection(mSelStart, GetTextLength());
    return mSelEnd - mSelStart;
  }
  SetSelection(mSelStart, mSelStart + value);
  return value;
}

const AnsiString& TRichEdit::GetSelText() const {
  selTextCopy_ = AnsiString(TextRange(mSelStart, mSelEnd - mSelStart));
  return selTextCopy_;
}

const AnsiString& TRichEdit::SetSelText(const AnsiString& text) {
  InsertText(reinterpret_cast<const uint8_t*>(text.c_str()), int32_t(text.Length()), GetTypingStyle());
  return text;
}

const char* TRichEdit::GetTextBuf() {
  const uint8_t* text = GetTextPtr();
  const_cast<uint8_t*>(text)[GetTextLength()] = 0;  // the buffer keeps room for it
  return reinterpret_cast<const char*>(text);
}

const AnsiString& TRichEdit::GetText() const {
  textCopy_ = AnsiString(TextRange(0, GetTextLength()));
  return textCopy_;
}

const AnsiString& TRichEdit::SetText(const AnsiString& text) {
  Refresh();
  SelectAll();
  InsertText(reinterpret_cast<const uint8_t*>(text.c_str()), int32_t(text.Length()), GetTypingStyle());
  return text;
}

bool TRichEdit::SetDisplayFlag(bool on) {
  if (mInvertWhenInactive != !on) {
    mInvertWhenInactive = !on;
    Refresh();
  }
  return on;
}

bool TRichEdit::SetWordWrap(bool on) {
  if (on == HasOption(text_option::kWordWrap)) return on;
  SetOption(text_option::kWordWrap, on);
  ScrollImageTo(0, 0, false);
  RecalcLines(false, 0);
  Refresh();
  return on;
}

int32_t TRichEdit::SetBorderStyle(int32_t style) {
  bool border = style != 0;
  int32_t d = int32_t(border) - int32_t(mBorder);
  if (d != 0) {
    if (LScrollBar* bar = GetHorizontalBar()) {
      bar->MoveBy(d, -d, true);
      bar->ResizeFrameBy(-2 * d, 0, true);
    }
    if (LScrollBar* bar = GetVerticalBar()) {
      bar->MoveBy(-d, d, true);
      bar->ResizeFrameBy(0, -2 * d, true);
    }
    mBorder = border;
    Refresh();
  }
  return mBorder ? 1 : 0;
}

void TRichEdit::SetFocus() {
  LCommander* super = GetSuperCommander();
  if (!super || super->IsOnDuty()) {
    SetFocusedControl(this);
    SwitchTarget(this);
  } else {
    super->SetLatentSub(this);
  }
}

// ----- attribute objects

int32_t TTextAttributes::AttributeOffset() const {
  int32_t start, end;
  owner_->GetSelection(start, end);
  return start == end ? owner_->GetCaret() : end - 1;
}

int32_t TTextAttributes::GetColor() const { return owner_->GetColorAt(AttributeOffset()); }

int32_t TTextAttributes::SetColor(int32_t colour) {
  owner_->SetRangeColor(owner_->GetSelStart(), owner_->GetSelLength(), colour);
  return colour;
}

int32_t TTextAttributes::GetStyle() const { return owner_->GetFaceAt(AttributeOffset()); }

int32_t TTextAttributes::SetStyle(int32_t face) {
  owner_->SetRangeFace(owner_->GetSelStart(), owner_->GetSelLength(), face);
  return face;
}

void TTextAttributes::Assign(const TFont& font) {
  bool wasOn = owner_->SetDrawing(false);
  const ControlFontStyleRec* traits = font.TextTraits();
  int32_t start = owner_->GetSelStart(), count = owner_->GetSelLength();
  owner_->SetRangeFont(start, count, traits->font);
  owner_->SetRangeSize(start, count, traits->size);
  owner_->SetRangeFace(start, count, traits->style);
  owner_->SetRangeColor(start, count, RGBColorToColor(traits->foreColor));
  owner_->SetDrawing(wasOn);
  if (wasOn) {
    owner_->Refresh();
    owner_->ScrollToOffset(start + count);
  }
}

int32_t TParaAttributes::AttributeOffset() const {
  int32_t start, end;
  owner_->GetSelection(start, end);
  return start == end ? owner_->GetCaret() : end - 1;
}

int32_t TParaAttributes::GetAlignment() const { return owner_->GetParaJustification(AttributeOffset()); }
int32_t TParaAttributes::SetAlignment(int32_t value) {
  owner_->SetParaJustification(owner_->GetSelStart(), owner_->GetSelLength(), int16_t(value));
  return value;
}
int32_t TParaAttributes::GetFirstIndent() const { return owner_->GetParaFirstIndent(AttributeOffset()); }
int32_t TParaAttributes::SetFirstIndent(int32_t value) {
  owner_->SetParaFirstIndent(owner_->GetSelStart(), owner_->GetSelLength(), value);
  return value;
}
int32_t TParaAttributes::GetLeftIndent() const { return owner_->GetParaLeftIndent(AttributeOffset()); }
int32_t TParaAttributes::SetLeftIndent(int32_t value) {
  owner_->SetParaLeftIndent(owner_->GetSelStart(), owner_->GetSelLength(), value);
  return value;
}
int32_t TParaAttributes::GetRightIndent() const { return owner_->GetParaRightIndent(AttributeOffset()); }
int32_t TParaAttributes::SetRightIndent(int32_t value) {
  owner_->SetParaRightIndent(owner_->GetSelStart(), owner_->GetSelLength(), value);
  return value;
}
int32_t TParaAttributes::GetNumbering() const { return owner_->GetParaNumbering(AttributeOffset()); }
int32_t TParaAttributes::SetNumbering(int32_t value) {
  owner_->SetParaNumbering(owner_->GetSelStart(), owner_->GetSelLength(), value);
  return value;
}

// ----- pages and printing

void TRichEdit::CountPages(int32_t pageWidth, int32_t pageHeight, int32_t& across, int32_t& down) const {
  int32_t imageWidth = GetImageWidth();
  across = imageWidth > 0 && pageWidth > 0 ? (imageWidth - 1) / pageWidth + 1 : 1;
  down = 1;
  int32_t height = 0;
  for (int32_t line = 0; line < GetLineCount(); ++line) {
    int32_t h = GetLineHeight(line);
    if (height > 0 && height + h + mMarginTop > pageHeight) {
      ++down;
      height = 0;
    }
    height += h;
  }
}

bool TRichEdit::ScrollToPage(int32_t h, int32_t v, int32_t pageWidth, int32_t pageHeight) {
  int32_t across, down;
  CountPages(pageWidth, pageHeight, across, down);
  if (h < 1 || v < 1 || h > across || v > down) return false;
  int32_t page = 1, height = 0, top = 0;
  for (int32_t line = 0; line < GetLineCount() && page < v; ++line) {
    int32_t lineHeight = GetLineHeight(line);
    if (height > 0 && height + lineHeight + mMarginTop > pageHeight) {
      ++page;
      height = 0;
      if (page == v) break;
    }
    height += lineHeight;
    top += lineHeight;
  }
  ScrollImageTo(pageWidth * (h - 1), top, false);
  return true;
}

void TRichEdit::Print() {
  LScrollBar* bars[2] = {GetHorizontalBar(), GetVerticalBar()};
  bool hidden[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    if (bars[i] && bars[i]->GetOwnVisible()) {
      bars[i]->Hide();
      hidden[i] = true;
    }
  }
  int32_t start = mSelStart, end = mSelEnd;
  os::Point scroll = GetScrollPosition();
  SetWholeLinesOnly(true);
  // A failure says why, in the printing layer's words.
  std::string failure;
  if (!PrintJob()) {
    failure = std::string(kPrintError) + ": printing is not available";
  } else {
    try {
      PrintJob()(*this);
    } catch (const std::exception& e) {
      failure = kPrintError;
      if (*e.what() != 0) failure += std::string(": ") + e.what();
    }
  }
  // The control is always put back as it was.
  SetWholeLinesOnly(false);
  for (int i = 0; i < 2; ++i) {
    if (hidden[i]) bars[i]->Show();
  }
  ScrollImageTo(scroll.h, scroll.v, false);
  SetSelection(start, end);
  Refresh();
  if (!failure.empty()) ShowMessageBox(failure, kErrorCaption, kOkStopIcon);
}

}  // namespace zelk
