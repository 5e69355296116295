// The keyboard-layout window: its key table, legends, geometry and drawing.
#include "environment/keyboard/keyboard_layout_window.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/apl_keyboard.h"
#include "app/apl_shell.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "components/controls/paint_box_splitter.h"
#include "components/graphics/canvas.h"
#include "components/graphics/fonts.h"
#include "components/graphics/pens_brushes.h"
#include "environment/keyboard/keymap_files.h"
#include "host/exchange/char_translation.h"
#include "host/resources/exception.h"
#include "host/settings/settings.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "platform/os/key_legends.h"

namespace zelk {

namespace {

using namespace os::keycode;

constexpr uint32_t Key(uint8_t code, int16_t width = 0) {
  return uint32_t(uint16_t(width)) << 16 | code;
}
constexpr uint32_t kRow = TAPLKeymapWin::kEndOfRow;
constexpr uint32_t kEnd = TAPLKeymapWin::kEndOfTable;

// The keyboard as a PC keyboard of the ISO form has it: the key left of 1
// (the grave key) opens the first row and the extra key left of Z stands in
// the fourth.  Modifiers stand on both sides under one code.
constexpr uint32_t kBuiltInTable[] = {
    Key(kGrave), Key(k1), Key(k2), Key(k3), Key(k4), Key(k5), Key(k6), Key(k7), Key(k8), Key(k9),
    Key(k0), Key(kMinus), Key(kEqual), Key(kDelete, 23), kRow,
    Key(kTab, 16), Key(kQ), Key(kW), Key(kE), Key(kR), Key(kT), Key(kY), Key(kU), Key(kI), Key(kO),
    Key(kP), Key(kLeftBracket), Key(kRightBracket), Key(kReturn, -1), kRow,
    Key(kCapsLock, 19), Key(kA), Key(kS), Key(kD), Key(kF), Key(kG), Key(kH), Key(kJ), Key(kK),
    Key(kL), Key(kSemicolon), Key(kQuote), Key(kBackslash), kRow,
    Key(kShift, 13), Key(kIsoSection), Key(kZ), Key(kX), Key(kC), Key(kV), Key(kB), Key(kN),
    Key(kM), Key(kComma), Key(kPeriod), Key(kSlash), Key(kShift, 31), kRow,
    Key(kControl, 15), Key(kOption, 11), Key(kCommand, 15), Key(kSpace, 78), Key(kCommand, 16),
    Key(kOption, 11), Key(kControl, 15), kRow,
    kEnd,
};

uint8_t CodeOf(uint32_t entry) { return uint8_t(entry & 0xFF); }
int16_t WidthCodeOf(uint32_t entry) { return int16_t(entry >> 16); }

// Integer colours 0x00BBGGRR.
constexpr int32_t kBlack = 0x000000, kRed = 0x0000FF, kGreen = 0x008000, kBlue = 0xFF0000;
constexpr int32_t kGrey = 0xC0C0C0, kOutline = 0x808080, kKeyDown = 0xBBBBBB, kWhite = 0xFFFFFF;
constexpr int32_t kPenCopy = 4;
constexpr int32_t kPenSolid = 0, kPenClear = 5;
constexpr int32_t kBrushSolid = 0, kBrushClear = 1;
// The legend colours by the modifiers held (none, Shift, Option, both),
// each for the legends no modifier, Shift, Option, Option and Shift.
constexpr int32_t kLegendColours[4][4] = {
    {kBlack, kRed, kGreen, kBlue},
    {kGrey, kRed, kGrey, kGrey},
    {kGrey, kGrey, kGreen, kGrey},
    {kGrey, kGrey, kGrey, kBlue},
};
constexpr uint16_t kShiftBits = os::modifier::kShift | os::modifier::kRightShift;
constexpr uint16_t kOptionBits = os::modifier::kOption | os::modifier::kRightOption;
// Ticks between two reads of the held keys.
constexpr uint32_t kPollTicks = 7;
constexpr int32_t kGap = 3;
constexpr int32_t kPictureFontHeight = 12;

}  // namespace

uint8_t KeyLegendHostCharacter(uint32_t unicode) {
  if (unicode < 0x20) return 0;
  const auto& table = gfx::FontCatalog::Shared().HostUnicode();
  for (int c = 0x20; c < 256; ++c)
    if (table[size_t(c)] == unicode) return uint8_t(c);
  return 0;
}

int32_t TAPLKeymapWin::KeyWidth(int16_t code, int32_t unitWidth) {
  if (code == -1) return int32_t(double(unitWidth) * 1.6 + 3.0);
  if (code > 0) return code * unitWidth / 10;
  return unitWidth;
}

KeyQuadrant TAPLKeymapWin::EditableKeyAt(int32_t x, int32_t y) const {
  for (size_t i = 0; i < keyTable_.size() && i < size_t(kMostEntries); ++i) {
    if (IsKeyTableMarker(keyTable_[i])) continue;
    const KeyRect& r = rects_[i];
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
    if (WidthCodeOf(keyTable_[i]) != 0) return {};
    return {int(i), (x > r.left + halfUnitWidth_ ? 1 : 0) + (y > r.top + halfKeyHeight_ ? 2 : 0)};
  }
  return {};
}

TAPLKeymapWin::TAPLKeymapWin(FrontEnd& frontEnd, TComponent* owner, int16_t viewId)
    : TAPLShellWindow(owner, viewId, 0), frontEnd_(frontEnd) {
  picture_ = dynamic_cast<TPaintBox*>(FindPaneByID(kPicturePane));
  if (!picture_) throw LException(kNilPointer);
  picture_->ParentControl.Set(this);
  picture_->OnPaint.Set(this, &TAPLKeymapWin::Draw);
  SetKeyTable();
  LoadLegends();
  Layout();
}

TAPLKeymapWin::~TAPLKeymapWin() {
  StopIdling();
  if (shell && shell->keyboardLayoutWindow == this) shell->keyboardLayoutWindow = nullptr;
}

void TAPLKeymapWin::SetKeyTable() {
  keyTable_.assign(std::begin(kBuiltInTable), std::end(kBuiltInTable));
}

void TAPLKeymapWin::LoadLegends() {
  for (auto& legend : legends_) legend = {};
  const SettingsBlock& settings = frontEnd_.settings.block;
  // The title, which the Window menu lists too, names the layout shown.
  if (!settings.apl_keyboard) SetTitle("Keyboard Layout - Default non-APL");
  else if (settings.unified_keyboard) SetTitle("Keyboard Layout - Unified APL");
  else SetTitle("Keyboard Layout - Standard (classic) APL");
  if (keyTable_.empty()) return;

  if (settings.apl_keyboard) {
    // A position without a character carries no legend.
    if (const KeymapTable* keymap = frontEnd_.keymaps.Table(settings.unified_keyboard))
      LegendsFromKeymap(*keymap, keyTable_, legends_);
  } else {
    const os::SystemKeyboardLayout system;
    for (size_t i = 0; i < keyTable_.size() && i < size_t(kMostEntries); ++i) {
      if (IsKeyTableMarker(keyTable_[i])) continue;
      const os::KeyLegends l = system.Legends(CodeOf(keyTable_[i]));
      legends_[i] = {KeyLegendHostCharacter(l.plain), KeyLegendHostCharacter(l.shift),
                     KeyLegendHostCharacter(l.option), KeyLegendHostCharacter(l.option_shift)};
    }
  }
  // The space bar carries no legend: a blank clears them all.
  for (auto& legend : legends_)
    if (legend[0] == ' ') legend = {};
}

void TAPLKeymapWin::SetPictureFont() {
  TCanvas* canvas = picture_->Canvas.canvas;
  TFont* dialog = frontEnd_.mainForm ? frontEnd_.mainForm->GetDialogFont() : nullptr;
  canvas->Font.Get()->Name.Set(dialog ? dialog->Name.Get() : AnsiString("DejaVu Sans"));
  canvas->Font.Get()->Height.Set(kPictureFontHeight);
}

void TAPLKeymapWin::Layout() {
  if (keyTable_.empty()) return;
  SetPictureFont();
  const gfx::Point m = picture_->Canvas.canvas->TextExtent("M");
  const int32_t cx = m.h, cy = m.v;
  keyHeight_ = 2 * cy + 6;
  unitWidth_ = 2 * cx + 12;
  halfUnitWidth_ = unitWidth_ / 2;
  halfKeyHeight_ = keyHeight_ / 2;
  legendOffsets_ = {{{4, cy + 4}, {4, 2}, {cx + 8, cy + 4}, {cx + 8, 2}}};
  for (auto& r : rects_) r = {};
  int32_t x = kGap, y = kGap, widest = 0;
  for (size_t i = 0; i < keyTable_.size() && i < size_t(kMostEntries); ++i) {
    const uint32_t entry = keyTable_[i];
    if (entry == kEndOfTable) break;
    if (entry == kEndOfRow) {
      y += keyHeight_ + kGap;
      widest = std::max(widest, x);
      x = kGap;
      continue;
    }
    const int32_t width = KeyWidth(WidthCodeOf(entry), unitWidth_);
    rects_[i] = {y, x, y + keyHeight_ - 1, x + width - 1};
    x += width + kGap;
  }
  const int32_t grewWidth = widest - picture_->Width.Get();
  const int32_t grewHeight = y - picture_->Height.Get();
  picture_->Width.Set(widest);
  picture_->Height.Set(y);
  SetClientWidth(GetClientWidth() + grewWidth);
  SetClientHeight(GetClientHeight() + grewHeight);
}

void TAPLKeymapWin::Draw(TObject*) {
  if (keyTable_.empty()) return;
  const uint16_t held = os::HeldModifiers();
  const int heldSet = ((held & kShiftBits) ? 1 : 0) + ((held & kOptionBits) ? 2 : 0);
  const int32_t* colours = kLegendColours[heldSet];
  uint8_t keys[16] = {};
  if (IsVisible() && IsWindowActive()) os::ReadHeldKeys(keys);

  SetPictureFont();
  TCanvas* canvas = picture_->Canvas.canvas;
  canvas->Brush()->SetColor(kWhite);
  canvas->Brush()->Style.Set(kBrushSolid);
  canvas->Pen()->Style.Set(kPenSolid);
  canvas->Pen()->SetColor(kOutline);
  canvas->Pen()->Mode.Set(kPenCopy);
  canvas->Pen()->Width.Set(1);
  canvas->FillRect(0, 0, picture_->Height.Get(), picture_->Width.Get());

  const KeyRect* space = nullptr;
  bool spaceDown = false;
  for (size_t i = 0; i < keyTable_.size() && i < size_t(kMostEntries); ++i) {
    const uint32_t entry = keyTable_[i];
    if (IsKeyTableMarker(entry)) continue;
    const uint8_t code = CodeOf(entry);
    const bool down = (keys[code / 8 % 16] >> (code % 8)) & 1;
    const KeyRect& r = rects_[i];
    canvas->Brush()->SetColor(down ? kKeyDown : kWhite);
    canvas->RoundRect(r.left, r.top, r.right + 1, r.bottom + 1, 6, 6);
    if (WidthCodeOf(entry) == -1) {
      // Return reaches down into the next row; the seam between its two
      // parts is painted over.
      const int32_t left = int32_t(double(r.left) + double(unitWidth_) * 0.29);
      canvas->RoundRect(left, r.top, r.right + 1, r.top + 2 * keyHeight_ + 2 + 1, 6, 6);
      canvas->Pen()->Style.Set(kPenClear);
      canvas->RoundRect(r.left + 1, r.top + 1, r.right, r.bottom, 6, 6);
      canvas->Pen()->Style.Set(kPenSolid);
    }
    // Legends are written over the key's face, which shows through them.
    canvas->Brush()->Style.Set(kBrushClear);
    const auto& legend = legends_[i];
    for (int q = 0; q < 4; ++q) {
      if (legend[size_t(q)] == 0) continue;
      canvas->Font.Get()->Color.Set(colours[q]);
      canvas->TextOut(r.left + legendOffsets_[size_t(q)][0], r.top + legendOffsets_[size_t(q)][1],
                      std::string(1, char(legend[size_t(q)])));
    }
    canvas->Brush()->Style.Set(kBrushSolid);
    if (code == kSpaceBar) {
      space = &r;
      spaceDown = down;
    }
  }
  if (!space) return;
  canvas->Brush()->SetColor(spaceDown ? kKeyDown : kWhite);
  canvas->Brush()->Style.Set(kBrushClear);
  const int32_t width = space->right - space->left;
  auto caption = [&](int q, int32_t x, const char* text) {
    canvas->Font.Get()->Color.Set(colours[q]);
    canvas->TextOut(x, space->top + legendOffsets_[size_t(q)][1], text);
  };
  caption(0, space->left + legendOffsets_[0][0], "Key");
  caption(1, space->left + legendOffsets_[1][0], "Shift+Key");
  caption(2, space->left + width - canvas->TextWidth("Alt+Key "), "Alt+Key");
  caption(3, space->left + width - canvas->TextWidth("Alt+Shift+Key "), "Alt+Shift+Key");
}

void TAPLKeymapWin::HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) {
  if (message == session_message::kKeyboardMode) {
    LoadLegends();
    picture_->Refresh();
  }
  TAPLShellWindow::HandleSessionMessage(message, argument1, argument2);
}

bool TAPLKeymapWin::HandleKey(const os::Event& event) {
  if (event.modifiers & os::modifier::kCommand) {
    if (event.char_code != 'n' && event.char_code != 'N') return false;
    SetKeyboardMode(frontEnd_.settings.block, frontEnd_.settings.block.apl_keyboard ? 4 : 3);
    if (shell) shell->BroadcastToWindows(window_kind::kAny, session_message::kKeyboardMode);
    else HandleSessionMessage(session_message::kKeyboardMode, 0, 0);
  }
  PollKeys();
  return true;
}

bool TAPLKeymapWin::HandleKeyPress(const os::Event& event) { return HandleKey(event); }

void TAPLKeymapWin::PollKeys() {
  uint8_t keys[16];
  os::ReadHeldKeys(keys);
  if (std::memcmp(keys, lastKeys_, sizeof keys) == 0) return;
  std::memcpy(lastKeys_, keys, sizeof keys);
  picture_->Refresh();
}

void TAPLKeymapWin::Poll() {
  const uint32_t now = os::Ticks();
  if (now - lastPoll_ < kPollTicks) return;
  lastPoll_ = now;
  PollKeys();
}

void TAPLKeymapWin::Activate() {
  TAPLShellWindow::Activate();
  StartIdling();
}

void TAPLKeymapWin::Deactivate() {
  StopIdling();
  TAPLShellWindow::Deactivate();
  // No key shows held while the window is not active.
  picture_->Refresh();
}

}  // namespace zelk
