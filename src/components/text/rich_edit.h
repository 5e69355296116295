// TRichEdit: the text engine dressed as a component, with the properties,
// events and font behaviour forms and the windowing objects expect, a
// border, the selection's and the paragraphs' attribute objects, and
// printing.  TTextAttributes reads and sets the colour and face of the
// selection, TParaAttributes the formats of the paragraphs it touches.
//
// Printing goes through the printing layer: it lays the control out on a
// page and runs the job the layer installs (SetRichEditPrintJob), which
// counts the pages with CountPages and draws each after ScrollToPage.  A job
// that fails, or the want of one, is reported in a message box.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "components/graphics/fonts.h"
#include "components/model/form.h"
#include "components/text/text_edit.h"

namespace zelk {

class TRichEdit;

class TTextAttributes : public TObject {
 public:
  explicit TTextAttributes(TRichEdit* owner) : owner_(owner) {}
  // Applies a font (number, size, face and colour) to the selection.
  virtual void Assign(const TFont& font);
  int32_t GetColor() const;
  int32_t SetColor(int32_t colour);
  int32_t GetStyle() const;
  int32_t SetStyle(int32_t face);
  bool GetExtraFaceFlag() const { return false; }
  bool SetExtraFaceFlag(bool value) { return false; }

  Property<TTextAttributes, int32_t, &TTextAttributes::GetColor, &TTextAttributes::SetColor> Color{this};
  Property<TTextAttributes, int32_t, &TTextAttributes::GetStyle, &TTextAttributes::SetStyle> Style{this};
  Property<TTextAttributes, bool, &TTextAttributes::GetExtraFaceFlag, &TTextAttributes::SetExtraFaceFlag>
      ExtraFaceFlag{this};

 private:
  int32_t AttributeOffset() const;
  TRichEdit* owner_;
};

class TParaAttributes : public TObject {
 public:
  explicit TParaAttributes(TRichEdit* owner) : owner_(owner) {}
  int32_t GetAlignment() const;
  int32_t SetAlignment(int32_t value);
  int32_t GetFirstIndent() const;
  int32_t SetFirstIndent(int32_t value);
  int32_t GetLeftIndent() const;
  int32_t SetLeftIndent(int32_t value);
  int32_t GetRightIndent() const;
  int32_t SetRightIndent(int32_t value);
  int32_t GetNumbering() const;
  int32_t SetNumbering(int32_t value);

  Property<TParaAttributes, int32_t, &TParaAttributes::GetAlignment, &TParaAttributes::SetAlignment> Alignment{this};
  Property<TParaAttributes, int32_t, &TParaAttributes::GetFirstIndent, &TParaAttributes::SetFirstIndent> FirstIndent{
      this};
  Property<TParaAttributes, int32_t, &TParaAttributes::GetLeftIndent, &TParaAttributes::SetLeftIndent> LeftIndent{this};
  Property<TParaAttributes, int32_t, &TParaAttributes::GetRightIndent, &TParaAttributes::SetRightIndent> RightIndent{
      this};
  Property<TParaAttributes, int32_t, &TParaAttributes::GetNumbering, &TParaAttributes::SetNumbering> Numbering{this};
  // The tab stops, in pixels from the left margin: kept and reported back;
  // the engine lays tabs out at its own tab width.
  const std::vector<int32_t>& GetTabs() const { return tabs_; }
  void SetTabs(std::vector<int32_t> tabs) { tabs_ = std::move(tabs); }

 private:
  int32_t AttributeOffset() const;
  TRichEdit* owner_;
  std::vector<int32_t> tabs_;
};

// The printing layer's job: prints the control's pages; throws on failure.
using RichEditPrintJob = std::function<void(TRichEdit& control)>;
void SetRichEditPrintJob(RichEditPrintJob job);

class TRichEdit : public MTextEdit, public BorderStyleOwner {
 public:
  // Built from code inside a parent control: a border, bound to the
  // parent's left and top, margins of 2 above and on the left.
  explicit TRichEdit(TComponent* parent);
  // Built from a view resource (the engine's data; nothing of its own).
  explicit TRichEdit(LStream& stream);
  ~TRichEdit() override;

  using MTextEdit::SetText;
  using MTextEdit::GetTextBuf;

  void SetFocus() override;
  virtual void SetProtected(bool on) { mProtected = on; }
  void FontNameChanged() override;
  void FontSizeChanged() override;
  void FontColorChanged() override;
  void FontStyleChanged() override;
  virtual int32_t GetAlignment() const;
  virtual int32_t SetAlignment(int32_t value);
  virtual bool GetReadOnly() const { return !HasOption(text_option::kEditable); }
  virtual bool SetReadOnly(bool on);
  virtual bool CanUndo() const { return UndoRecordHoldsEdit(); }
  virtual int32_t GetSelStart() const { return mSelStart; }
  virtual int32_t SetSelStart(int32_t value);
  virtual int32_t GetSelLength() const { return mSelEnd - mSelStart; }
  virtual int32_t SetSelLength(int32_t value);
  virtual const AnsiString& GetSelText() const;
  virtual const AnsiString& SetSelText(const AnsiString& text);
  // The text with a NUL after it, in place.
  virtual const char* GetTextBuf();
  const AnsiString& GetText() const override;
  const AnsiString& SetText(const AnsiString& text) override;
  virtual bool GetDisplayFlag() const { return !mInvertWhenInactive; }
  virtual bool SetDisplayFlag(bool on);
  virtual int32_t GetMaxLength() const { return mMaxLength; }
  virtual int32_t SetMaxLength(int32_t length) { return mMaxLength = length; }
  virtual bool GetModified() const { return mModified; }
  virtual bool SetModified(bool on) { return mModified = on; }
  virtual bool GetWordWrap() const { return HasOption(text_option::kWordWrap); }
  virtual bool SetWordWrap(bool on);
  int32_t GetBorderStyle() const override { return mBorder ? 1 : 0; }
  int32_t SetBorderStyle(int32_t style) override;
  // Prints the text through the printing layer; a failure is shown.
  virtual void Print();

  // Pages of the laid-out text on a page of the size given (the text
  // rectangle when printing): across and down.
  void CountPages(int32_t pageWidth, int32_t pageHeight, int32_t& across, int32_t& down) const;
  // Scrolls the image to the top-left of page (h, v), 1-based, without
  // drawing; false for a page beyond the last.
  bool ScrollToPage(int32_t h, int32_t v, int32_t pageWidth, int32_t pageHeight);

  // The engine's hooks.
  void AllowEdit(int32_t start, int32_t count, bool& allow) override;
  void TextEdited() override;
  void SelectionChanged() override;
  void MaxLengthExceeded() override;
  void DrawSelf(gfx::Port& port) override;
  void AdjustMouseSelf(os::Point port_point, const os::Event& event) override;

  Property<TRichEdit, int32_t, &TRichEdit::GetAlignment, &TRichEdit::SetAlignment> Alignment{this};
  ReadOnlyProperty<TRichEdit, bool, &TRichEdit::CanUndo> CanUndoProperty{this};
  Property<TRichEdit, bool, &TRichEdit::GetDisplayFlag, &TRichEdit::SetDisplayFlag> DisplayFlag{this};
  Property<TRichEdit, int32_t, &TRichEdit::GetMaxLength, &TRichEdit::SetMaxLength> MaxLength{this};
  Property<TRichEdit, bool, &TRichEdit::GetModified, &TRichEdit::SetModified> Modified{this};
  Property<TRichEdit, bool, &TRichEdit::GetReadOnly, &TRichEdit::SetReadOnly> ReadOnly{this};
  Property<TRichEdit, int32_t, &TRichEdit::GetSelLength, &TRichEdit::SetSelLength> SelLength{this};
  Property<TRichEdit, int32_t, &TRichEdit::GetSelStart, &TRichEdit::SetSelStart> SelStart{this};
  StringProperty<TRichEdit, &TRichEdit::GetSelText, &TRichEdit::SetSelText> SelText{this};
  Property<TRichEdit, bool, &TRichEdit::GetWordWrap, &TRichEdit::SetWordWrap> WordWrap{this};
  TParaAttributes Paragraph{this};
  TTextAttributes SelAttributes{this};

  EventClosure<> OnChange;
  EventClosure<> OnMaxLengthExceeded;
  EventClosure<int32_t, int32_t, bool&> OnProtectChange;  // start, end, allow
  EventClosure<> OnSelectionChange;

 protected:
  bool mProtected = false;

 private:
  void InitRichEdit();
  TextTraitsRecord FontTraits() const;
  mutable AnsiString selTextCopy_;
  mutable AnsiString textCopy_;
};

}  // namespace zelk
