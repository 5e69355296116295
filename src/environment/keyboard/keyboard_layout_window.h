// TAPLKeymapWin: the keyboard-layout window.  A picture of the keyboard with
// the four characters each key gives (no modifier, Shift, Option, Option and
// Shift) in the keyboard mode of the session (APL keyboard off: the user's
// own layout; the standard or the unified APL keymap), the keys held down
// lit while the window is active, and the legends the held modifiers do not
// select greyed.  Ctrl+N switches between the APL keyboard and the user's.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "app/shell_window.h"
#include "environment/keyboard/keymap_files.h"
#include "platform/framework/periodical.h"

namespace zelk {

class FrontEnd;
class TPaintBox;
class TObject;

class TAPLKeymapWin : public TAPLShellWindow, public LPeriodical {
 public:
  static constexpr int16_t kViewId = 1023;
  static constexpr int32_t kPicturePane = 1003;
  // Key-table entries: the low 16 bits a virtual key code, the high 16 bits
  // (signed) the width code: 0 one unit, n > 0 n tenths of a unit, -1 the
  // Return key over two rows.
  static constexpr uint32_t kEndOfRow = kKeyTableEndOfRow;
  static constexpr uint32_t kEndOfTable = kKeyTableEnd;
  static constexpr int kMostEntries = 256;
  // The space bar, which carries the modifier captions.
  static constexpr uint8_t kSpaceBar = 0x31;

  struct KeyRect {
    int32_t top = 0, left = 0, bottom = 0, right = 0;  // bottom and right inside
  };

  // Builds the window from view `viewId` (throws 'nilP' without the picture).
  TAPLKeymapWin(FrontEnd& frontEnd, TComponent* owner, int16_t viewId = kViewId);
  ~TAPLKeymapWin() override;

  // Points the key table at the built-in layout.
  virtual void SetKeyTable();
  // Sets the title and fills the legends for the current keyboard mode.
  virtual void LoadLegends();
  // Computes the geometry and sizes the picture and the window to it.
  virtual void Layout();
  // The picture's font: the dialog font at height 12.
  virtual void SetPictureFont();
  // A key press: Ctrl+N switches the keyboard mode; every other key only
  // updates the held keys.  False for a Command key it does not take.
  virtual bool HandleKey(const os::Event& event);
  // Every idle pass while active: repaints when the held keys changed.
  virtual void Poll();

  // The picture's paint handler.
  void Draw(TObject* sender);

  void HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) override;
  bool HandleKeyPress(const os::Event& event) override;
  void SpendTime(const os::Event& event) override { Poll(); }
  void Activate() override;
  void Deactivate() override;

  // --- what tests read ---
  const std::vector<uint32_t>& KeyTable() const { return keyTable_; }
  // Host characters per key-table entry: no modifier, Shift, Option,
  // Option and Shift; 0 none.
  const KeyLegendTable& Legends() const { return legends_; }
  const std::array<KeyRect, kMostEntries>& KeyRects() const { return rects_; }
  int32_t KeyHeight() const { return keyHeight_; }
  int32_t UnitWidth() const { return unitWidth_; }
  TPaintBox* Picture() const { return picture_; }
  // The key under a point of the picture that symbols can be placed on (one
  // of width code 0) and the quadrant of it; key -1 when there is none.
  KeyQuadrant EditableKeyAt(int32_t x, int32_t y) const;
  // The width of a key of width code `code` at the unit width.
  static int32_t KeyWidth(int16_t code, int32_t unitWidth);

 protected:
  FrontEnd& frontEnd_;
  TPaintBox* picture_ = nullptr;
  std::vector<uint32_t> keyTable_;
  KeyLegendTable legends_{};
  std::array<KeyRect, kMostEntries> rects_{};
  int32_t keyHeight_ = 0, unitWidth_ = 0, halfUnitWidth_ = 0, halfKeyHeight_ = 0;
  // Where each legend stands inside its key: no modifier, Shift, Option,
  // Option and Shift.
  std::array<std::array<int32_t, 2>, 4> legendOffsets_{};

 private:
  // Reads the held keys; repaints when they changed since the last read.
  void PollKeys();
  uint8_t lastKeys_[16] = {};
  uint32_t lastPoll_ = 0;
};

// The host character of a Unicode character in the window's character set,
// 0 when it has none.
uint8_t KeyLegendHostCharacter(uint32_t unicode);

}  // namespace zelk
