// The keymap editor window, its palette and drag and drop, its saving, and
// the clear dialog.
#include "environment/keyboard/keymap_edit_window.h"

#include <algorithm>
#include <vector>

#include "app/apl_keyboard.h"
#include "app/apl_shell.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/reports.h"
#include "components/application/message_box.h"
#include "components/base/message_box_hook.h"
#include "components/controls/buttons.h"
#include "components/controls/paint_box_splitter.h"
#include "components/graphics/canvas.h"
#include "components/graphics/fonts.h"
#include "components/graphics/pens_brushes.h"
#include "components/media/image_pane.h"
#include "components/model/timer_screen_mouse.h"
#include "environment/dialogs/form_panes.h"
#include "host/exchange/char_translation.h"
#include "host/resources/resource_store.h"
#include "host/resources/stream.h"
#include "platform/gfx/pict_codec.h"
#include "platform/gfx/picture.h"
#include "platform/os/event_loop.h"

namespace zelk {

namespace {

constexpr int32_t kGreyColour = 0x808080, kWhiteColour = 0xFFFFFF, kUsedColour = 0xFF0000,
                  kDraggedTextColour = 0x00FFFF;
constexpr int32_t kPenCopyMode = 4, kPenSolidStyle = 0, kBrushSolidStyle = 0, kBrushClearStyle = 1;
constexpr int32_t kFontHeight = 14;
constexpr int32_t kMargin = 8, kButtonWidth = 76, kButtonHeight = 20;
// The cursor while a symbol is dragged.
constexpr int32_t kDragCursor = 14;
constexpr uint8_t kBlank = 0x20;

constexpr char kReadError[] = "Error reading keymap file";
constexpr char kCreateError[] = "Error creating keymap file";
constexpr char kWriteError[] = "Error writing keymap file. Please choose a valid name and location.";
constexpr char kUnsavedQuestion[] =
    "Keymap file is not saved\r\n\r\nChanges have been made to the keymap\r\nand will be discarded "
    "unless it is saved to file.\r\nSave before closing?";
constexpr char kClearQuestion[] =
    "Symbols will be cleared from the selected positions\r\nof ALL keys.\r\n\r\nContinue?";
constexpr char kKeymapFilter[] = "Keymap files|*.mkm|All files|****";

bool ControlHeld() {
  return (os::HeldModifiers() & (os::modifier::kControl | os::modifier::kRightControl | os::modifier::kCommand)) != 0;
}

}  // namespace

// --- the editor ----------------------------------------------------------------------

TAPLKeymapEditWin::TAPLKeymapEditWin(FrontEnd& frontEnd, TComponent* owner)
    : TAPLKeymapWin(frontEnd, owner, kViewId) {
  handlers_.editor = this;
  panel_ = RequiredPane<TControl>(*this, kPanelPane);
  palette_ = RequiredPane<TPaintBox>(*this, kPalettePane);
  label_ = RequiredPane<TControl>(*this, kLabelPane);
  okButton_ = RequiredPane<TButton>(*this, kOKPane);
  cancelButton_ = RequiredPane<TButton>(*this, kCancelPane);
  clearButton_ = RequiredPane<TButton>(*this, kClearPane);
  pictures_ = {RequiredPane<TImage>(*this, kLegendsPicturePane), RequiredPane<TImage>(*this, kDragPicturePane)};
  for (TControl* control : {panel_, static_cast<TControl*>(palette_), label_, static_cast<TControl*>(okButton_),
                            static_cast<TControl*>(cancelButton_), static_cast<TControl*>(clearButton_),
                            static_cast<TControl*>(pictures_[0]), static_cast<TControl*>(pictures_[1])})
    control->SetParent(this);
  // A missing or unreadable picture leaves its pane empty.
  for (size_t i = 0; i < pictures_.size(); ++i) {
    const int16_t id = i == 0 ? kLegendsPictureId : kDragPictureId;
    if (auto data = ResourceStore::Application().Find(OSType("PICT"), id))
      pictures_[i]->SetPictureData(data->data(), static_cast<int32_t>(data->size()));
  }
  // Without its picture the blank's cell stays empty.
  if (auto data = ResourceStore::Application().Find(OSType("PICT"), kEraserPictureId)) {
    eraser_ = std::make_unique<gfx::Picture>();
    if (gfx::ReadPict(*data, *eraser_) != 0) eraser_.reset();
  }

  palette_->OnMouseDown.Set(this, &TAPLKeymapEditWin::PaletteMouseDown);
  palette_->OnPaint.Set(this, &TAPLKeymapEditWin::DrawPalette);
  palette_->OnEndDrag.Set(this, &TAPLKeymapEditWin::PaletteEndDrag);
  picture_->OnMouseDown.Set(this, &TAPLKeymapEditWin::KeyMouseDown);
  picture_->OnPaint.Set(this, &TAPLKeymapEditWin::DrawKeyboard);
  picture_->OnEndDrag.Set(this, &TAPLKeymapEditWin::KeyEndDrag);
  picture_->OnDragDrop.Set(this, &TAPLKeymapEditWin::KeyDragDrop);
  picture_->OnDragOver.Set(this, &TAPLKeymapEditWin::KeyDragOver);
  picture_->RegisterDropArea();
  panel_->OnDragOver.Set(this, &TAPLKeymapEditWin::PanelDragOver);
  panel_->RegisterDropArea();
  clearButton_->OnClick.Set(&handlers_, &Handlers::Clear);
  okButton_->OnClick.Set(this, &TAPLKeymapEditWin::OKClick);
  cancelButton_->OnClick.Set(this, &TAPLKeymapEditWin::CancelClick);
  OnCloseQuery.Set(this, &TAPLKeymapEditWin::Query);
  // Closed by its close box, the editor only hides: its opener owns it.
  OnClose.Set(this, &TAPLKeymapEditWin::Closing);

  saveDialog_.Filter = AnsiString(kKeymapFilter);
  saveDialog_.DefaultExt = AnsiString("mkm");
  // A modal window with its own buttons: no menu bar, whose commands would
  // reach past it (other windows, Preferences again, Quit) while it runs.
  RemoveMenuBar();
  built_ = true;
  SetKeyTable();
  LoadLegends();
  Layout();
  ordinaryCursor_ = Screen ? Screen->Cursor.Get() : 0;
}

TAPLKeymapEditWin::~TAPLKeymapEditWin() {
  if (picture_) picture_->UnregisterDropArea();
  if (panel_) panel_->UnregisterDropArea();
}

void TAPLKeymapEditWin::SetKeyTable() {
  if (!modified_) TAPLKeymapWin::SetKeyTable();
}

void TAPLKeymapEditWin::SetPictureFont() {
  TAPLKeymapWin::SetPictureFont();
  if (built_) picture_->Canvas.canvas->Font.Get()->Height.Set(kFontHeight);
}

void TAPLKeymapEditWin::HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) {
  // The legends are the file's, whatever keyboard the session uses.
  if (message == session_message::kKeyboardMode) return;
  TAPLKeymapWin::HandleSessionMessage(message, argument1, argument2);
}

void TAPLKeymapEditWin::SetFile(const std::string& name, bool standardLayout) {
  fileName_ = name;
  standardLayout_ = standardLayout;
  modified_ = false;
  LoadLegends();
  // The title names the file by its path as the user knows it, in the
  // screen set (the name on the disc is UTF-8).
  SetTitle(PathTitle(HostTextToScreenText(PosixFromColon(name))));
}

void TAPLKeymapEditWin::LoadLegends() {
  if (!built_) {
    TAPLKeymapWin::LoadLegends();
    return;
  }
  if (modified_) return;
  for (auto& legend : legends_) legend = {};
  if (!fileName_.empty() && !ReadKeymapFile()) ShowMessage(kReadError, kErrorCaption, msgbox::kError);
  RebuildUse();
}

bool TAPLKeymapEditWin::ReadKeymapFile() {
  for (auto& legend : legends_) legend = {};
  const std::string path = PosixFromColon(fileName_);
  // Only a file of exactly the keymap's size is one.
  KeymapTable table{};
  if (path.empty() || zelk::ReadKeymapFile(path, table) != 0) return false;
  LegendsFromKeymap(table, keyTable_, legends_);
  return true;
}

bool TAPLKeymapEditWin::WriteKeymapFile() {
  const std::string path = PosixFromColon(fileName_);
  if (path.empty()) return false;
  return zelk::WriteKeymapFile(path, KeymapFromLegends(keyTable_, legends_)) == 0;
}

void TAPLKeymapEditWin::RebuildUse() { RebuildSymbolUse(keyTable_, legends_, use_); }

void TAPLKeymapEditWin::RepaintBoth() {
  picture_->Refresh();
  palette_->Refresh();
}

int TAPLKeymapEditWin::ShowMessage(const std::string& text, const std::string& caption, int flags) {
  return frontEnd_.MessageBox(text, caption, flags);
}

void TAPLKeymapEditWin::Layout() {
  TAPLKeymapWin::Layout();
  if (!built_ || keyTable_.empty()) return;
  TCanvas* canvas = palette_->Canvas.canvas;
  TFont* dialog = frontEnd_.mainForm ? frontEnd_.mainForm->GetDialogFont() : nullptr;
  canvas->Font.Get()->Name.Set(dialog ? dialog->Name.Get() : AnsiString("DejaVu Sans"));
  canvas->Font.Get()->Height.Set(kFontHeight);
  const gfx::Point m = canvas->TextExtent("M");
  cellHeight_ = m.v + 8;
  cellWidth_ = m.h + 10;
  rows_ = 9;
  const int32_t paletteWidth = kKeymapPaletteColumns * cellWidth_ + 1;
  const int32_t paletteHeight = rows_ * cellHeight_ + 1;
  const int32_t pictureWidth = picture_->Width.Get(), pictureHeight = picture_->Height.Get();
  const int32_t inner = std::max(paletteWidth, pictureWidth);
  const int32_t width = inner + 2 * kMargin;
  // The instructional pictures stand side by side under the keyboard.
  int32_t picturesWidth = 0, picturesHeight = 0;
  for (TImage* image : pictures_) {
    picturesWidth += image->GetPictureWidth();
    picturesHeight = std::max(picturesHeight, image->GetPictureHeight());
  }
  picturesWidth += 4 * kMargin;
  const int32_t picturesTop = 3 * kMargin + paletteHeight + pictureHeight;
  const int32_t height = picturesTop + picturesHeight + kMargin + kButtonHeight + kMargin;
  SetClientWidth(width);
  SetClientHeight(height);
  panel_->Left.Set(0);
  panel_->Top.Set(0);
  panel_->Width.Set(width);
  panel_->Height.Set(height);
  palette_->Left.Set((width - paletteWidth) / 2);
  palette_->Top.Set(kMargin);
  palette_->Width.Set(paletteWidth);
  palette_->Height.Set(paletteHeight);
  picture_->Left.Set((width - pictureWidth) / 2);
  picture_->Top.Set(2 * kMargin + paletteHeight);
  int32_t pictureLeft = (width - picturesWidth) / 2;
  for (TImage* image : pictures_) {
    image->Left.Set(pictureLeft);
    image->Top.Set(picturesTop);
    image->Width.Set(image->GetPictureWidth());
    image->Height.Set(image->GetPictureHeight());
    pictureLeft += image->GetPictureWidth() + 4 * kMargin;
  }
  const int32_t buttonTop = height - kMargin - kButtonHeight;
  label_->Left.Set(kMargin);
  label_->Top.Set(buttonTop + 2);
  label_->Width.Set(std::max<int32_t>(10, width - 3 * (kButtonWidth + kMargin) - 2 * kMargin));
  int32_t x = width - kMargin - kButtonWidth;
  for (TButton* button : {okButton_, cancelButton_, clearButton_}) {
    button->Left.Set(x);
    button->Top.Set(buttonTop);
    button->Width.Set(kButtonWidth);
    button->Height.Set(kButtonHeight);
    x -= kButtonWidth + kMargin;
  }
}

const TImage* TAPLKeymapEditWin::PicturePane(int16_t id) const {
  if (id == kLegendsPictureId) return pictures_[0];
  if (id == kDragPictureId) return pictures_[1];
  return nullptr;
}

// --- drawing -----------------------------------------------------------------------------

void TAPLKeymapEditWin::DrawPalette(TObject*) {
  if (cellWidth_ <= 0) return;
  TCanvas* canvas = palette_->Canvas.canvas;
  const int32_t width = palette_->Width.Get(), height = palette_->Height.Get();
  canvas->Pen()->Style.Set(kPenSolidStyle);
  canvas->Pen()->SetColor(kGreyColour);
  canvas->Pen()->Mode.Set(kPenCopyMode);
  canvas->Pen()->Width.Set(1);
  canvas->Brush()->Style.Set(kBrushSolidStyle);
  canvas->Brush()->SetColor(kWhiteColour);
  canvas->Rectangle(0, 0, width, height);
  for (int32_t k = 1; k < rows_; ++k) {
    canvas->MoveTo(0, k * cellHeight_);
    canvas->LineTo(width, k * cellHeight_);
  }
  for (int32_t k = 1; k < kKeymapPaletteColumns; ++k) {
    canvas->MoveTo(k * cellWidth_, 0);
    canvas->LineTo(k * cellWidth_, height);
  }
  for (int cell = 0; cell < kKeymapPaletteCells; ++cell) {
    const int32_t x = cell % kKeymapPaletteColumns * cellWidth_;
    const int32_t y = cell / kKeymapPaletteColumns * cellHeight_;
    const uint8_t code = KeymapPaletteCode(cell);
    int32_t colour = use_[code][0] >= 0 ? kUsedColour : kGreyColour;
    if (cell == draggedSymbol_) {
      canvas->Brush()->SetColor(kGreyColour);
      canvas->FillRect(y + 1, x + 1, y + cellHeight_, x + cellWidth_);
      colour = kDraggedTextColour;
    }
    canvas->Brush()->Style.Set(kBrushClearStyle);
    if (code == kBlank) {
      if (eraser_) {
        const gfx::Rect frame = eraser_->Frame();
        canvas->DrawPicture(x + (cellWidth_ - frame.Width()) / 2, y + (cellHeight_ - frame.Height()) / 2, *eraser_);
      }
    } else {
      canvas->Font.Get()->Color.Set(colour);
      canvas->TextOut(x + 5, y + 4, std::string(1, char(LegendOfInternal(code))));
    }
    canvas->Brush()->Style.Set(kBrushSolidStyle);
    canvas->Brush()->SetColor(kWhiteColour);
  }
}

void TAPLKeymapEditWin::FrameQuadrant(int key, int quadrant, int32_t colour) {
  if (key < 0 || key >= kMostEntries) return;
  const KeyRect& r = rects_[size_t(key)];
  const int32_t midX = r.left + halfUnitWidth_, midY = r.top + halfKeyHeight_;
  const int32_t left = (quadrant & 1) ? midX : r.left, right = (quadrant & 1) ? r.right + 1 : midX;
  const int32_t top = (quadrant & 2) ? midY : r.top, bottom = (quadrant & 2) ? r.bottom + 1 : midY;
  TCanvas* canvas = picture_->Canvas.canvas;
  canvas->Pen()->SetColor(colour);
  canvas->Rectangle(left, top, right, bottom);
}

void TAPLKeymapEditWin::FrameKey(int key, int32_t colour) {
  if (key < 0 || key >= kMostEntries) return;
  const KeyRect& r = rects_[size_t(key)];
  TCanvas* canvas = picture_->Canvas.canvas;
  canvas->Pen()->SetColor(colour);
  canvas->Rectangle(r.left, r.top, r.right + 1, r.bottom + 1);
}

void TAPLKeymapEditWin::DrawKeyboard(TObject* sender) {
  Draw(sender);
  TCanvas* canvas = picture_->Canvas.canvas;
  canvas->Brush()->Style.Set(kBrushClearStyle);
  canvas->Pen()->Style.Set(kPenSolidStyle);
  canvas->Pen()->Width.Set(3);
  if (draggedSymbol_ >= 0) {
    if (dragSource_.key >= 0) {
      FrameQuadrant(dragSource_.key, dragSource_.quadrant, kGreyColour);
    } else {
      for (int32_t key : use_[KeymapPaletteCode(draggedSymbol_)]) FrameKey(key, kGreyColour);
    }
  }
  if (dropTarget_.key >= 0)
    FrameQuadrant(dropTarget_.key, dropTarget_.quadrant, kQuadrantColours[size_t(dropTarget_.quadrant)]);
  canvas->Pen()->Width.Set(1);
  canvas->Brush()->Style.Set(kBrushSolidStyle);
}

// --- drag and drop -----------------------------------------------------------------------

bool TAPLKeymapEditWin::PickFromPalette(int32_t x, int32_t y) {
  if (cellWidth_ <= 0 || x < 0 || y < 0 || x > kKeymapPaletteColumns * cellWidth_) return false;
  const int cell = y / cellHeight_ * kKeymapPaletteColumns + std::min(x / cellWidth_, kKeymapPaletteColumns - 1);
  if (cell >= kKeymapPaletteCells) return false;
  draggedSymbol_ = cell;
  dragSource_ = {};
  RepaintBoth();
  return true;
}

bool TAPLKeymapEditWin::PickFromKey(int32_t x, int32_t y) {
  dragSource_ = EditableKeyAt(x, y);
  if (dragSource_.key < 0) return false;
  const uint8_t code =
      InternalOfLegend(legends_[size_t(dragSource_.key)][size_t(LegendOfQuadrant(dragSource_.quadrant))]);
  if (code == 0 || code == kBlank) return false;
  draggedSymbol_ = KeymapPaletteCell(code);
  if (draggedSymbol_ < 0) return false;
  RepaintBoth();
  return true;
}

void TAPLKeymapEditWin::PaletteMouseDown(TObject*, int32_t, int32_t, int32_t x, int32_t y) {
  if (!PickFromPalette(x, y)) return;
  if (Screen) Screen->Cursor.Set(kDragCursor);
  palette_->BeginDrag();
  if (Screen) Screen->Cursor.Set(ordinaryCursor_);
}

void TAPLKeymapEditWin::KeyMouseDown(TObject*, int32_t, int32_t, int32_t x, int32_t y) {
  if (!PickFromKey(x, y)) return;
  if (Screen) Screen->Cursor.Set(ordinaryCursor_);
  picture_->BeginDrag();
}

void TAPLKeymapEditWin::KeyDragOver(TObject*, TComponent*, int32_t x, int32_t y, int32_t, bool& accept) {
  const KeyQuadrant target = EditableKeyAt(x, y);
  accept = target.key >= 0;
  if (target.key == dropTarget_.key && target.quadrant == dropTarget_.quadrant) return;
  dropTarget_ = target;
  picture_->Refresh();
}

void TAPLKeymapEditWin::DropAt(int32_t x, int32_t y, bool swap) {
  const KeyQuadrant target = EditableKeyAt(x, y);
  if (target.key >= 0 && draggedSymbol_ >= 0) {
    modified_ = true;
    DropSymbol(legends_, target, KeymapPaletteCode(draggedSymbol_), dragSource_, swap);
    RebuildUse();
  }
  dropTarget_ = {};
  RepaintBoth();
}

void TAPLKeymapEditWin::KeyDragDrop(TObject*, TComponent*, int32_t x, int32_t y) { DropAt(x, y, ControlHeld()); }

void TAPLKeymapEditWin::KeyEndDrag(TObject*, TControl*, int32_t, int32_t) {
  dragSource_ = {};
  draggedSymbol_ = -1;
  dropTarget_ = {};
  RepaintBoth();
}

void TAPLKeymapEditWin::PaletteEndDrag(TObject*, TControl*, int32_t, int32_t) {
  draggedSymbol_ = -1;
  dropTarget_ = {};
  RepaintBoth();
}

void TAPLKeymapEditWin::PanelDragOver(TObject*, TComponent*, int32_t x, int32_t y, int32_t, bool& accept) {
  accept = false;
  const int32_t left = palette_->Left.Get(), top = palette_->Top.Get();
  const bool inPalette = x >= left && y >= top && x < left + palette_->Width.Get() && y < top + palette_->Height.Get();
  if (!inPalette && Screen) Screen->Cursor.Set(ordinaryCursor_);
}

// --- clearing, saving and closing --------------------------------------------------------

void TAPLKeymapEditWin::ClearSymbols() {
  std::unique_ptr<TAPLKeymapClearDialog> dialog;
  try {
    dialog = std::make_unique<TAPLKeymapClearDialog>(this);
  } catch (...) {
    ReportOutOfMemory(frontEnd_, "Cannot create dialog", 2);
    return;
  }
  if (dialog->ShowModal() != 1) return;
  const unsigned positions = dialog->Positions();
  if (positions == 0) return;
  if (ShowMessage(kClearQuestion, kWarningCaption, msgbox::kWarning) != msgbox::kAnswerOk) return;
  // Wide keys too: no legend stays in a cleared position.
  ClearLegendPositions(keyTable_, positions, legends_);
  modified_ = true;
  RebuildUse();
  RepaintBoth();
}

bool TAPLKeymapEditWin::SaveWithRetry() {
  for (;;) {
    if (WriteKeymapFile()) {
      // A save replaces the file: when it is the copy, it still is.
      copy_.Rewritten(PosixFromColon(fileName_));
      modified_ = false;
      return true;
    }
    ShowMessage(kWriteError, kErrorCaption, msgbox::kError);
    saveDialog_.InitialDir = AnsiString("");
    saveDialog_.FileName = AnsiString(fileName_.c_str());
    if (!saveDialog_.Execute()) return false;
    fileName_ = saveDialog_.FileName.ToStdString();
    SetTitle(PathTitle(HostTextToScreenText(PosixFromColon(fileName_))));
  }
}

void TAPLKeymapEditWin::OKClick(TObject*) {
  if (!modified_ || SaveWithRetry()) ModalResult = 1;
}

void TAPLKeymapEditWin::CancelClick(TObject*) { ModalResult = 2; }

bool TAPLKeymapEditWin::CloseQuery() {
  if (!modified_) return true;
  switch (ShowMessage(kUnsavedQuestion, kWarningCaption, msgbox::kYesNoCancel | 128)) {
    case msgbox::kAnswerNo: return true;
    case msgbox::kAnswerYes:
      // Saved at the user's word, a copy is the user's file from now on:
      // it stays when the editing ends unconfirmed.
      if (!SaveWithRetry()) return false;
      copy_.Keep();
      return true;
    default: return false;
  }
}

void TAPLKeymapEditWin::Query(TObject*, bool& allow) { allow = CloseQuery(); }

void TAPLKeymapEditWin::Closing(TObject*, int32_t& action) { action = close_action::kHide; }

bool TAPLKeymapEditWin::Run() {
  KeymapCopy& copy = copy_;
  if (fileName_.empty() || IsDefaultKeymapFile(PosixFromColon(fileName_), applicationFolder)) {
    // The keymap is copied into a file of the user's choosing first.
    KeymapTable source{};
    if (!fileName_.empty()) {
      // A default file that cannot be read gives a keymap with no symbols.
      if (zelk::ReadKeymapFile(PosixFromColon(fileName_), source) != 0) source = {};
    } else if (const KeymapTable* inUse = frontEnd_.keymaps.Table(!standardLayout_)) {
      source = *inUse;
    }
    saveDialog_.FileName = AnsiString(ProposedKeymapFileName(standardLayout_).c_str());
    if (!saveDialog_.Execute()) return false;
    const std::string chosen = saveDialog_.FileName.ToStdString();
    if (copy.Make(PosixFromColon(chosen), source) != 0) {
      ShowMessage(kCreateError, kErrorCaption, msgbox::kError);
      return false;
    }
    SetFile(chosen, standardLayout_);
  }
  // Over the window it was asked from (the preferences), as a dialog opens;
  // again once shown, should showing have changed its size (its activation
  // widens it to a title longer than it is wide).
  PlaceOverFrontWindow(*this);
  const int32_t height = GetHeight(), width = GetWidth();
  Show();
  if (GetHeight() != height || GetWidth() != width) PlaceOverFrontWindow(*this);
  BringToFront();
  const int32_t result = ShowModal();
  if (result == 1) {
    copy.Keep();
    return true;
  }
  // The copy goes; a file the user chose later in a save dialog stays.
  copy.Discard();
  return false;
}

// --- the clear dialog --------------------------------------------------------------------

TAPLKeymapClearDialog::TAPLKeymapClearDialog(TComponent* owner) : TAPLStdDialog(owner, kViewId) {
  handlers_.dialog = this;
  all_ = RequiredPane<TCheckBox>(*this, 5004);
  // Panes by legend: no modifier 5006, Shift 5005, Option 5008, Option and
  // Shift 5007.
  boxes_ = {RequiredPane<TCheckBox>(*this, 5006), RequiredPane<TCheckBox>(*this, 5005),
            RequiredPane<TCheckBox>(*this, 5008), RequiredPane<TCheckBox>(*this, 5007)};
  RequiredPane<TControl>(*this, 5009)->SetParent(this);
  all_->SetParent(this);
  all_->OnClick.Set(&handlers_, &Handlers::All);
  for (TCheckBox* box : boxes_) {
    box->SetParent(this);
    box->OnClick.Set(&handlers_, &Handlers::Position);
  }
  ApplyAll();
  UpdateOK();
}

void TAPLKeymapClearDialog::UpdateOK() { DefaultButton->Enabled.Set(Positions() != 0); }

void TAPLKeymapClearDialog::ApplyAll() {
  const bool all = all_->GetChecked();
  for (size_t q = 0; q < boxes_.size(); ++q) {
    if (all) {
      if (boxes_[q]->Enabled.Get()) saved_[q] = boxes_[q]->GetChecked();
      boxes_[q]->SetChecked(true);
      boxes_[q]->Enabled.Set(false);
    } else {
      if (!boxes_[q]->Enabled.Get()) boxes_[q]->SetChecked(saved_[q]);
      boxes_[q]->Enabled.Set(true);
    }
  }
}

unsigned TAPLKeymapClearDialog::Positions() const {
  unsigned positions = 0;
  for (size_t q = 0; q < boxes_.size(); ++q)
    if (boxes_[q]->GetChecked()) positions |= 1u << q;
  return positions;
}

// --- the preferences' Customize buttons -----------------------------------------------

std::string EditKeymapFile(FrontEnd& frontEnd, const std::string& file, bool standardLayout) {
  std::unique_ptr<TAPLKeymapEditWin> editor;
  try {
    editor = std::make_unique<TAPLKeymapEditWin>(frontEnd, nullptr);
  } catch (...) {
    ReportOutOfMemory(frontEnd, "Can't create keyboard editor window", 2);
    return {};
  }
  editor->applicationFolder = frontEnd.settings.folders.application;
  editor->shell = frontEnd.FirstShell();
  // Not one of the shell's windows: session messages do not reach it.
  editor->SetFile(file.empty() ? std::string() : ColonFromPosix(file), standardLayout);
  if (!editor->Run()) return {};
  return PosixFromColon(editor->GetFileName());
}

}  // namespace zelk
