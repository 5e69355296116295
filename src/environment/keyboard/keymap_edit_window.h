// The keymap editor: the keyboard picture of the keyboard-layout window
// with a palette of symbols above it.  Symbols are dragged from the palette
// onto a quadrant of a key, or from one quadrant to another (moved; with
// Ctrl held the two change places).  The editor works on a keymap file; a
// default file of the application, or the keymap in use when no file is
// named, is copied into a file of the user's choosing first, and that copy
// is deleted again unless the editing is confirmed.  The clear dialog
// empties chosen legend positions on every key at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "components/dialogs/file_dialogs.h"
#include "environment/dialogs/std_dialog.h"
#include "environment/keyboard/keyboard_layout_window.h"

namespace zelk {

class TButton;
class TCheckBox;
class TControl;
class TImage;
namespace gfx {
class Picture;
}

class TAPLKeymapEditWin : public TAPLKeymapWin {
 public:
  static constexpr int16_t kViewId = 1028;
  static constexpr int32_t kPanelPane = 1000, kLabelPane = 1001, kPalettePane = 1002,
                           kClearPane = 1006, kOKPane = 5001, kCancelPane = 5002;
  // The two instructional pictures below the keyboard, and their 'PICT'
  // resources: where a key's four legends go, and a symbol dragged onto a key.
  static constexpr int32_t kLegendsPicturePane = 1004, kDragPicturePane = 1005;
  static constexpr int16_t kLegendsPictureId = 130, kDragPictureId = 131;
  // The eraser the palette shows in the blank's cell.
  static constexpr int16_t kEraserPictureId = 132;
  // The quadrants' frame colours (0x00BBGGRR): Shift, Option and Shift, no
  // modifier, Option.
  static constexpr std::array<int32_t, 4> kQuadrantColours = {0x0000FF, 0xFF0000, 0x000000, 0x008000};

  // Builds the editor, hidden (throws 'nilP' when a pane is missing).
  TAPLKeymapEditWin(FrontEnd& frontEnd, TComponent* owner);
  ~TAPLKeymapEditWin() override;

  // The file edited (a colon path) and its layout; reads the legends.
  void SetFile(const std::string& name, bool standardLayout);
  std::string GetFileName() const { return fileName_; }
  // Runs the editor modally: true when the user confirmed with OK (the
  // file then holds the new keymap and GetFileName names it).
  bool Run();

  // The legends from the file and into it: true on success.
  bool ReadKeymapFile();
  bool WriteKeymapFile();

  void SetKeyTable() override;
  void LoadLegends() override;
  void Layout() override;
  void SetPictureFont() override;
  // The window's title stays the file's name.
  void HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) override;

  // Mouse and drag handlers (points in the palette's or the picture's
  // own coordinates).  The mouse-down handlers pick the symbol up and run
  // the drag; Pick... only pick it up.
  void PaletteMouseDown(TObject* sender, int32_t button, int32_t shift, int32_t x, int32_t y);
  void KeyMouseDown(TObject* sender, int32_t button, int32_t shift, int32_t x, int32_t y);
  bool PickFromPalette(int32_t x, int32_t y);
  bool PickFromKey(int32_t x, int32_t y);
  void KeyDragOver(TObject* sender, TComponent* source, int32_t x, int32_t y, int32_t state, bool& accept);
  void KeyDragDrop(TObject* sender, TComponent* source, int32_t x, int32_t y);
  // Drops at a point of the picture; `swap`: the symbols change places.
  void DropAt(int32_t x, int32_t y, bool swap);
  void KeyEndDrag(TObject* sender, TControl* target, int32_t x, int32_t y);
  void PaletteEndDrag(TObject* sender, TControl* target, int32_t x, int32_t y);
  void PanelDragOver(TObject* sender, TComponent* source, int32_t x, int32_t y, int32_t state, bool& accept);

  // The Clear button: asks for the positions and empties them on every key.
  void ClearSymbols();
  void OKClick(TObject* sender);
  void CancelClick(TObject* sender);
  // Whether the editor may close: unsaved changes are saved, discarded or
  // kept open as the user answers.
  bool CloseQuery();

  // --- what tests read ---
  bool Modified() const { return modified_; }
  bool StandardLayout() const { return standardLayout_; }
  const SymbolUse& Use() const { return use_; }
  int32_t CellWidth() const { return cellWidth_; }
  int32_t CellHeight() const { return cellHeight_; }
  int DraggedSymbol() const { return draggedSymbol_; }
  KeyQuadrant DropTarget() const { return dropTarget_; }
  TPaintBox* Palette() const { return palette_; }
  // The pane showing 'PICT' id (130 or 131), or null.
  const TImage* PicturePane(int16_t id) const;
  // The eraser picture; null when the resource is missing or unreadable.
  const gfx::Picture* EraserPicture() const { return eraser_.get(); }
  TSaveDialog& SaveDialog() { return saveDialog_; }
  // The application folder whose "keymaps" folder holds the default files.
  std::string applicationFolder;

 private:
  void DrawPalette(TObject* sender);
  void DrawKeyboard(TObject* sender);
  void FrameQuadrant(int key, int quadrant, int32_t colour);
  void FrameKey(int key, int32_t colour);
  void RebuildUse();
  void RepaintBoth();
  // Writes the file, offering the save dialog after each failure: true
  // once written, false when the user cancelled the dialog.
  bool SaveWithRetry();
  int ShowMessage(const std::string& text, const std::string& caption, int flags);
  void Query(TObject* sender, bool& allow);
  void Closing(TObject* sender, int32_t& action);

  // The closures call into this plain object, which hands each event on.
  struct Handlers : TObject {
    TAPLKeymapEditWin* editor = nullptr;
    void Clear(TObject*) { editor->ClearSymbols(); }
  };

  TControl* panel_ = nullptr;
  TPaintBox* palette_ = nullptr;
  TControl* label_ = nullptr;
  TButton* okButton_ = nullptr;
  TButton* cancelButton_ = nullptr;
  TButton* clearButton_ = nullptr;
  std::array<TImage*, 2> pictures_{};
  std::unique_ptr<gfx::Picture> eraser_;
  TSaveDialog saveDialog_;
  Handlers handlers_;
  std::string fileName_;
  bool standardLayout_ = false;
  bool modified_ = false;
  bool built_ = false;
  SymbolUse use_{};
  int32_t cellHeight_ = 0, cellWidth_ = 0, rows_ = 9;
  int draggedSymbol_ = -1;
  KeyQuadrant dragSource_{};
  KeyQuadrant dropTarget_{};
  int32_t ordinaryCursor_ = 0;
  // The copy Run made of a default file or of the keymap in use.
  KeymapCopy copy_;
};

// The clear dialog: which legend positions the Clear button empties.
class TAPLKeymapClearDialog : public TAPLStdDialog {
 public:
  static constexpr int16_t kViewId = 1027;
  explicit TAPLKeymapClearDialog(TComponent* owner);

  // OK is enabled exactly when a position box is checked.
  void UpdateOK();
  // All checked: the position boxes are checked and disabled, their states
  // kept; All unchecked: they are enabled with the states they had.
  void ApplyAll();
  // The positions chosen, bit q for legend q (no modifier, Shift, Option,
  // Option and Shift).
  unsigned Positions() const;

  TCheckBox* AllBox() const { return all_; }
  // The position box of legend q.
  TCheckBox* PositionBox(int legend) const { return boxes_[size_t(legend)]; }

 private:
  struct Handlers : TObject {
    TAPLKeymapClearDialog* dialog = nullptr;
    void All(TObject*) {
      dialog->ApplyAll();
      dialog->UpdateOK();
    }
    void Position(TObject*) { dialog->UpdateOK(); }
  };
  TCheckBox* all_ = nullptr;
  // By legend: no modifier, Shift, Option, Option and Shift.
  std::array<TCheckBox*, 4> boxes_{};
  std::array<bool, 4> saved_{};
  Handlers handlers_;
};

// The preferences' "Customize..." buttons: edits the keymap file `file`
// (empty: the keymap in use) of a layout; the file the editor saved, or
// empty when the editing was not confirmed.
std::string EditKeymapFile(FrontEnd& frontEnd, const std::string& file, bool standardLayout);

}  // namespace zelk
