// The keymap editor: symbols dragged from the palette and between keys,
// the clear dialog, saving (read back byte for byte), the copy made of a
// default file or of the keymap in use and deleted when the editing is not
// confirmed, the unsaved-changes question, and the pictures.
#include "environment/keyboard/keymap_edit_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "app/apl_keyboard.h"
#include "app/application.h"
#include "app/front_end.h"
#include "components/application/menus.h"
#include "components/controls/buttons.h"
#include "components/controls/edit.h"
#include "components/controls/paint_box_splitter.h"
#include "components/dialogs/file_dialog_form.h"
#include "components/window_test_support.h"
#include "environment/preferences/preferences_dialog.h"
#include "environment/session_test_support.h"
#include "host/exchange/char_translation.h"
#include "host/settings/settings.h"
#include "platform/framework/periodical.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

using testing::Drain;
using testing::TestApplication;
using testing::WindowMatchesGolden;
namespace key = os::keycode;

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KeymapEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XKB_DEFAULT_LAYOUT", "us", 1);
    testing::StartHeadlessWindows();
    frontEnd_.settings.block.apl_keyboard = true;
    frontEnd_.keymaps.Load(frontEnd_.settings.block);
    frontEnd_.messageBox = [this](const std::string& text, const std::string& caption, int flags) {
      messages_.push_back(caption + "|" + text + "|" + std::to_string(flags));
      return answer_;
    };
    std::filesystem::create_directories(folder_ / "app/keymaps");
    editor_ = std::make_unique<TAPLKeymapEditWin>(frontEnd_, nullptr);
    editor_->applicationFolder = folder_ / "app";
  }
  void TearDown() override { editor_.reset(); }

  // A keymap file holding the built-in standard keymap.
  std::string StandardFile(const std::string& name) {
    const std::string path = folder_ / name;
    EXPECT_EQ(WriteKeymapFile(path, *frontEnd_.keymaps.Table(false)), 0);
    return path;
  }
  int KeyIndex(uint8_t code) const {
    const auto& table = editor_->KeyTable();
    for (size_t i = 0; i < table.size(); ++i)
      if (!IsKeyTableMarker(table[i]) && uint8_t(table[i]) == code) return int(i);
    return -1;
  }
  // A point inside a quadrant of the first key of a code, in the picture.
  std::pair<int32_t, int32_t> QuadrantPoint(uint8_t code, int quadrant) const {
    const auto& r = editor_->KeyRects()[size_t(KeyIndex(code))];
    return {(quadrant & 1) ? r.right - 2 : r.left + 2, (quadrant & 2) ? r.bottom - 2 : r.top + 2};
  }
  // The palette cell of an internal code, as a point of the palette.
  std::pair<int32_t, int32_t> CellPoint(uint8_t code) const {
    const int cell = KeymapPaletteCell(code);
    return {cell % kKeymapPaletteColumns * editor_->CellWidth() + editor_->CellWidth() / 2,
            cell / kKeymapPaletteColumns * editor_->CellHeight() + editor_->CellHeight() / 2};
  }
  // The legend (internal code) of a key's quadrant.
  uint8_t Legend(uint8_t code, int quadrant) const {
    const uint8_t host = editor_->Legends()[size_t(KeyIndex(code))][size_t(LegendOfQuadrant(quadrant))];
    return host ? HostToInternalChar(host) : 0;
  }
  void DragFromPalette(uint8_t symbol, uint8_t key, int quadrant) {
    auto [px, py] = CellPoint(symbol);
    ASSERT_TRUE(editor_->PickFromPalette(px, py));
    auto [x, y] = QuadrantPoint(key, quadrant);
    bool accept = false;
    editor_->KeyDragOver(nullptr, nullptr, x, y, 0, accept);
    EXPECT_TRUE(accept);
    editor_->DropAt(x, y, false);
    editor_->PaletteEndDrag(nullptr, nullptr, 0, 0);
  }
  void DragBetweenKeys(uint8_t fromKey, int fromQuadrant, uint8_t toKey, int toQuadrant, bool swap) {
    auto [fx, fy] = QuadrantPoint(fromKey, fromQuadrant);
    ASSERT_TRUE(editor_->PickFromKey(fx, fy));
    auto [x, y] = QuadrantPoint(toKey, toQuadrant);
    editor_->DropAt(x, y, swap);
    editor_->KeyEndDrag(nullptr, nullptr, 0, 0);
  }
  // Runs `run` while a timer acts on what shows: `act` once, after 100 ms.
  void WhileShowing(const std::function<void()>& act, const std::function<void()>& run) {
    uint64_t timer = os::AddTimer(100, 0, act);
    uint64_t guard = os::AddTimer(30000, 0, [] {
      if (TFileDialogForm* form = RunningFileDialog()) form->ModalResult = -99;
    });
    run();
    os::CancelTimer(timer);
    os::CancelTimer(guard);
  }
  // Runs `run` while the save dialog it shows is answered as a user
  // answers it: `look` sees the dialog as it came, then the test's folder
  // is chosen, `name` typed and the dialog confirmed; `then`, when given,
  // acts 200 ms later on what shows after it.
  void WhileSavingAs(const std::string& name, const std::function<void()>& run,
                     const std::function<void()>& then = {}, const std::function<void()>& look = {}) {
    WhileShowing(
        [&] {
          TFileDialogForm* form = RunningFileDialog();
          ASSERT_NE(form, nullptr);
          if (look) look();
          form->GoTo(folder_.path());
          form->SetName(name);
          if (then) os::AddTimer(200, 0, then);
          form->Confirm();
        },
        run);
  }

  TestApplication app_;
  FrontEnd frontEnd_;
  test::TemporaryFolder folder_;
  std::vector<std::string> messages_;
  int answer_ = msgbox::kAnswerOk;
  std::unique_ptr<TAPLKeymapEditWin> editor_;
};

TEST_F(KeymapEditor, SymbolsMoveSwapAndSaveByteForByte) {
  // A name beyond ASCII: the title shows it (in the screen set) and the
  // desktop has it whole.
  const std::string path = StandardFile("mine ü⍬.mkm");
  editor_->SetFile(ColonFromPosix(path), true);
  EXPECT_FALSE(editor_->Modified());
  // The title names the file by its path as the user knows it ("/" between
  // folders), in the screen set: the whole path, or its end with the file's
  // name whole; the desktop's title has the name whole in UTF-8.
  const std::string title = editor_->GetTitle();
  EXPECT_EQ(title.find(':'), std::string::npos) << title;
  ASSERT_NE(title.find(HostTextToScreenText("/mine ü⍬.mkm")), std::string::npos) << title;
  EXPECT_TRUE(HostTextToScreenText(path).ends_with(title.substr(title.find('/')))) << title;
  EXPECT_NE(editor_->GetSystemWindow()->Title().find("/mine ü⍬.mkm"), std::string::npos)
      << editor_->GetSystemWindow()->Title();
  // What the file holds after a save with no change: the Caps Lock byte a
  // copy of the Shift byte, byte 5 of byte 4, codes without a key zero.
  KeymapTable expected = *frontEnd_.keymaps.Table(false);
  for (size_t k = 0; k < 79; ++k) {
    if (KeyIndex(uint8_t(k)) < 0) {
      for (size_t b = 0; b < 6; ++b) expected[k * 6 + b] = 0;
    } else {
      expected[k * 6 + 2] = expected[k * 6 + 1];
      expected[k * 6 + 5] = expected[k * 6 + 4];
    }
  }
  auto set = [&](uint8_t code, int quadrant, uint8_t c) {
    const int column[] = {1, 4, 0, 3};  // the record bytes of quadrants 0..3
    expected[size_t(code) * 6 + size_t(column[quadrant])] = c;
    if (column[quadrant] == 1) expected[size_t(code) * 6 + 2] = c;
    if (column[quadrant] == 4) expected[size_t(code) * 6 + 5] = c;
  };

  // ⍟ (0x15) from the palette onto Q's Option quadrant.
  const uint8_t oldQ = Legend(key::kQ, 3), oldW = Legend(key::kW, 3);
  DragFromPalette(0x15, key::kQ, 3);
  EXPECT_EQ(Legend(key::kQ, 3), 0x15);
  EXPECT_TRUE(editor_->Modified());
  EXPECT_EQ(editor_->DraggedSymbol(), -1);
  const auto& use = editor_->Use()[0x15];
  EXPECT_NE(std::find(use.begin(), use.end(), KeyIndex(key::kQ)), use.end());
  set(key::kQ, 3, 0x15);
  (void)oldQ;

  // Moved from Q onto W's Option and Shift quadrant: Q's Option empties.
  const uint8_t oldWShift = Legend(key::kW, 1);
  DragBetweenKeys(key::kQ, 3, key::kW, 1, false);
  EXPECT_EQ(Legend(key::kQ, 3), 0);
  EXPECT_EQ(Legend(key::kW, 1), 0x15);
  set(key::kQ, 3, 0);
  set(key::kW, 1, 0x15);
  (void)oldWShift;

  // With Ctrl the two change places.
  DragBetweenKeys(key::kW, 1, key::kW, 3, true);
  EXPECT_EQ(Legend(key::kW, 3), 0x15);
  EXPECT_EQ(Legend(key::kW, 1), oldW);
  set(key::kW, 3, 0x15);
  set(key::kW, 1, oldW);

  // The eraser puts a blank; wide keys take nothing.
  DragFromPalette(0x20, key::kE, 2);
  EXPECT_EQ(Legend(key::kE, 2), 0x20);
  set(key::kE, 2, 0x20);
  const auto& tab = editor_->KeyRects()[size_t(KeyIndex(key::kTab))];
  EXPECT_FALSE(editor_->PickFromKey(tab.left + 2, tab.top + 2));
  ASSERT_TRUE(editor_->PickFromPalette(CellPoint(0x49).first, CellPoint(0x49).second));
  bool accept = true;
  editor_->KeyDragOver(nullptr, nullptr, tab.left + 2, tab.top + 2, 0, accept);
  EXPECT_FALSE(accept);
  editor_->PaletteEndDrag(nullptr, nullptr, 0, 0);
  // A blank is never picked up.
  auto [ex, ey] = QuadrantPoint(key::kE, 2);
  EXPECT_FALSE(editor_->PickFromKey(ex, ey));

  WhileShowing([&] { editor_->OKClick(nullptr); }, [&] { EXPECT_EQ(editor_->ShowModal(), 1); });
  EXPECT_FALSE(editor_->Modified());
  const std::vector<uint8_t> bytes = Bytes(path);
  ASSERT_EQ(bytes.size(), 474u);
  for (size_t b = 0; b < bytes.size(); ++b) EXPECT_EQ(int(bytes[b]), int(expected[b])) << "byte " << b;
  for (size_t k = 0; k < 79; ++k) {
    EXPECT_EQ(bytes[k * 6 + 2], bytes[k * 6 + 1]) << k;
    EXPECT_EQ(bytes[k * 6 + 5], bytes[k * 6 + 4]) << k;
  }
  for (size_t k : {0x34, 0x35, 0x36, 0x3C, 0x4E})
    for (size_t b = 0; b < 6; ++b) EXPECT_EQ(bytes[k * 6 + b], 0) << k;
  EXPECT_TRUE(messages_.empty());
}

// The whole road: mouse events into the window's queue, the drag run by
// the framework, the drop on the picture.
TEST_F(KeymapEditor, AMouseDragPlacesAndSwapsSymbols) {
  const std::string path = StandardFile("mine.mkm");
  editor_->SetFile(ColonFromPosix(path), true);
  editor_->Show();
  editor_->Select();
  Drain(app_);
  os::Window* window = editor_->GetSystemWindow();
  auto inWindow = [&](TControl* control, std::pair<int32_t, int32_t> point) {
    const os::Rect frame = control->GetPane()->CalcPortFrameRect();
    return os::Point{frame.left + point.first, frame.top + point.second};
  };
  auto drag = [&](os::Point from, os::Point to, uint16_t modifiers) {
    os::InjectSystemMouse(window, os::EventKind::MouseDown, from, modifiers);
    os::InjectSystemMouse(window, os::EventKind::MouseMoved, {from.h + 3, from.v}, modifiers);
    os::InjectSystemMouse(window, os::EventKind::MouseMoved, to, modifiers);
    os::InjectSystemMouse(window, os::EventKind::MouseMoved, to, modifiers);
    os::InjectSystemMouse(window, os::EventKind::MouseUp, to, modifiers);
    Drain(app_);
  };
  const uint8_t oldW = Legend(key::kW, 1);
  drag(inWindow(editor_->Palette(), CellPoint(0x15)), inWindow(editor_->Picture(), QuadrantPoint(key::kQ, 3)), 0);
  EXPECT_EQ(Legend(key::kQ, 3), 0x15);
  EXPECT_TRUE(editor_->Modified());
  EXPECT_EQ(editor_->DraggedSymbol(), -1);
  EXPECT_EQ(editor_->DropTarget().key, -1);

  // With Ctrl held Q's ⍟ and W's Option-and-Shift symbol change places.
  os::InjectSystemKey(window, key::kControl, true, os::modifier::kControl);
  drag(inWindow(editor_->Picture(), QuadrantPoint(key::kQ, 3)), inWindow(editor_->Picture(), QuadrantPoint(key::kW, 1)),
       os::modifier::kControl);
  os::InjectSystemKey(window, key::kControl, false, 0);
  Drain(app_);
  EXPECT_EQ(Legend(key::kW, 1), 0x15);
  EXPECT_EQ(Legend(key::kQ, 3), oldW);

  // Without Ctrl it moves: W's quadrant empties.
  drag(inWindow(editor_->Picture(), QuadrantPoint(key::kW, 1)),
       inWindow(editor_->Picture(), QuadrantPoint(key::kE, 1)), 0);
  EXPECT_EQ(Legend(key::kE, 1), 0x15);
  EXPECT_EQ(Legend(key::kW, 1), 0);
}

TEST_F(KeymapEditor, OnlyAWholeKeymapIsReadAndOKWithoutChangesWritesNothing) {
  const std::string path = folder_ / "short.mkm";
  { std::ofstream(path, std::ios::binary) << "abc"; }
  editor_->SetFile(ColonFromPosix(path), true);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "ZELK Error|Error reading keymap file|65");
  for (const auto& legend : editor_->Legends()) EXPECT_EQ(legend, (std::array<uint8_t, 4>{}));
  WhileShowing([&] { editor_->OKClick(nullptr); }, [&] { EXPECT_EQ(editor_->ShowModal(), 1); });
  EXPECT_EQ(Bytes(path).size(), 3u);

  editor_->SetFile(ColonFromPosix(folder_ / "missing.mkm"), true);
  EXPECT_EQ(messages_.size(), 2u);
  const std::string whole = StandardFile("whole.mkm");
  editor_->SetFile(ColonFromPosix(whole), true);
  EXPECT_EQ(messages_.size(), 2u);
  WhileShowing([&] { editor_->OKClick(nullptr); }, [&] { EXPECT_EQ(editor_->ShowModal(), 1); });
  EXPECT_EQ(Bytes(whole), Bytes(StandardFile("again.mkm")));
}

TEST_F(KeymapEditor, ADefaultFileIsCopiedAndTheCopyGoesOnCancel) {
  const std::string standard = folder_ / "app/keymaps/de_DE_std.mkm";
  ASSERT_EQ(WriteKeymapFile(standard, *frontEnd_.keymaps.Table(false)), 0);
  const std::vector<uint8_t> before = Bytes(standard);
  editor_->SetFile(ColonFromPosix(standard), true);

  std::string proposed;
  const std::string copy = folder_ / "zelk_keyboard_std.mkm";
  bool result = true;
  // Once the copy is made the editor shows: a change, then Cancel, and
  // the question answered No.
  WhileSavingAs(
      "zelk_keyboard_std.mkm", [&] { result = editor_->Run(); },
      [&] {
        DragFromPalette(0x15, key::kQ, 3);
        answer_ = msgbox::kAnswerNo;
        editor_->CancelClick(nullptr);
      },
      [&] { proposed = editor_->SaveDialog().FileName.ToStdString(); });
  EXPECT_EQ(proposed, "zelk_keyboard_std.mkm");
  EXPECT_FALSE(result);
  EXPECT_FALSE(std::filesystem::exists(copy)) << "the copy is deleted";
  EXPECT_EQ(Bytes(standard), before) << "the default file never changes";
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().substr(0, 37), "ZELK Warning|Keymap file is not saved");
  EXPECT_EQ(messages_.back().substr(messages_.back().size() - 4), "|136");
}

// Cancel, then Yes to "Save before closing?": the copy holds the change
// and stays, though the editing was not confirmed.
TEST_F(KeymapEditor, ACopySavedAtTheClosingQuestionStays) {
  const std::string copy = folder_ / "zelk_keyboard_std.mkm";
  bool result = true;
  WhileSavingAs("zelk_keyboard_std.mkm", [&] { result = editor_->Run(); }, [&] {
    DragFromPalette(0x15, key::kQ, 3);
    answer_ = msgbox::kAnswerYes;
    editor_->CancelClick(nullptr);
  });
  EXPECT_FALSE(result);
  ASSERT_TRUE(std::filesystem::exists(copy)) << "the saved copy is deleted";
  KeymapTable read{};
  ASSERT_EQ(ReadKeymapFile(copy, read), 0);
  EXPECT_EQ(read[size_t(key::kQ) * 6 + 3], 0x15);
}

TEST_F(KeymapEditor, TheKeymapInUseIsCopiedAndKeptOnOK) {
  editor_->SetFile("", false);
  const std::string copy = folder_ / "zelk_keyboard_uni.mkm";
  bool result = false;
  WhileSavingAs(
      "zelk_keyboard_uni.mkm", [&] { result = editor_->Run(); }, [&] { editor_->OKClick(nullptr); },
      [&] { EXPECT_EQ(editor_->SaveDialog().FileName.ToStdString(), "zelk_keyboard_uni.mkm"); });
  EXPECT_TRUE(result);
  EXPECT_EQ(PosixFromColon(editor_->GetFileName()), copy);
  const std::vector<uint8_t> bytes = Bytes(copy);
  const KeymapTable& unified = *frontEnd_.keymaps.Table(true);
  ASSERT_EQ(bytes.size(), 474u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), unified.begin()));
}

TEST_F(KeymapEditor, ClosingWithChangesAsksAndSaves) {
  const std::string path = StandardFile("mine.mkm");
  editor_->SetFile(ColonFromPosix(path), true);
  EXPECT_TRUE(editor_->CloseQuery());
  DragFromPalette(0x15, key::kQ, 3);
  answer_ = msgbox::kAnswerCancel;
  EXPECT_FALSE(editor_->CloseQuery());
  answer_ = msgbox::kAnswerYes;
  EXPECT_TRUE(editor_->CloseQuery());
  EXPECT_FALSE(editor_->Modified());
  KeymapTable read{};
  ASSERT_EQ(ReadKeymapFile(path, read), 0);
  EXPECT_EQ(read[size_t(key::kQ) * 6 + 3], 0x15);
}

TEST_F(KeymapEditor, AFailedSaveOffersTheSaveDialogUntilItSucceeds) {
  const std::string path = StandardFile("mine.mkm");
  editor_->SetFile(ColonFromPosix(path), true);
  DragFromPalette(0x15, key::kQ, 3);
  // A folder now stands where the file was: the save fails.
  std::filesystem::remove(path);
  std::filesystem::create_directories(path);
  answer_ = msgbox::kAnswerYes;
  bool allowed = false;
  WhileSavingAs("saved ü⍬.mkm", [&] { allowed = editor_->CloseQuery(); });
  EXPECT_TRUE(allowed);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1], "ZELK Error|Error writing keymap file. Please choose a valid name and location.|65");
  // The name chosen, beyond ASCII: the title shows its path's end in the
  // screen set, the desktop has it whole.
  EXPECT_EQ(PosixFromColon(editor_->GetFileName()), folder_ / "saved ü⍬.mkm");
  const std::string title = editor_->GetTitle();
  EXPECT_TRUE(HostTextToScreenText(std::string(folder_ / "saved ü⍬.mkm")).ends_with(title.substr(title.find('/'))))
      << title;
  EXPECT_NE(editor_->GetSystemWindow()->Title().find("/saved ü⍬.mkm"), std::string::npos)
      << editor_->GetSystemWindow()->Title();
  KeymapTable read{};
  ASSERT_EQ(ReadKeymapFile(folder_ / "saved ü⍬.mkm", read), 0);
  EXPECT_EQ(read[size_t(key::kQ) * 6 + 3], 0x15);

  // A cancelled save dialog keeps the editor open.
  DragFromPalette(0x15, key::kW, 3);
  std::filesystem::remove(folder_ / "saved ü⍬.mkm");
  std::filesystem::create_directories(folder_ / "saved ü⍬.mkm");
  WhileShowing(
      [&] {
        if (TFileDialogForm* form = RunningFileDialog()) form->Cancel();
      },
      [&] { allowed = editor_->CloseQuery(); });
  EXPECT_FALSE(allowed);
  EXPECT_TRUE(editor_->Modified());
}

TEST_F(KeymapEditor, TheClearDialogEmptiesChosenPositions) {
  TAPLKeymapClearDialog dialog(nullptr);
  EXPECT_FALSE(dialog.DefaultButton->Enabled.Get()) << "nothing chosen";
  dialog.PositionBox(2)->SetChecked(true);
  dialog.UpdateOK();
  EXPECT_TRUE(dialog.DefaultButton->Enabled.Get());
  dialog.AllBox()->SetChecked(true);
  dialog.ApplyAll();
  for (int q = 0; q < 4; ++q) {
    EXPECT_TRUE(dialog.PositionBox(q)->GetChecked()) << q;
    EXPECT_FALSE(dialog.PositionBox(q)->Enabled.Get()) << q;
  }
  EXPECT_EQ(dialog.Positions(), 15u);
  dialog.AllBox()->SetChecked(false);
  dialog.ApplyAll();
  EXPECT_EQ(dialog.Positions(), 4u) << "the earlier states come back";
  EXPECT_TRUE(dialog.PositionBox(0)->Enabled.Get());

  const std::string path = StandardFile("mine.mkm");
  editor_->SetFile(ColonFromPosix(path), true);
  const std::vector<uint8_t> before = Bytes(path);
  auto runClear = [&](int answer) {
    answer_ = answer;
    WhileShowing(
        [&] {
          auto* clear = dynamic_cast<TAPLKeymapClearDialog*>(ActiveForm());
          ASSERT_NE(clear, nullptr);
          clear->PositionBox(2)->SetChecked(true);
          clear->UpdateOK();
          clear->ClickOK();
        },
        [&] { editor_->ClearSymbols(); });
  };
  // Cancelling the confirmation leaves every legend.
  const KeyLegendTable legends = editor_->Legends();
  runClear(msgbox::kAnswerCancel);
  EXPECT_EQ(editor_->Legends(), legends);
  EXPECT_FALSE(editor_->Modified());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "ZELK Warning|Symbols will be cleared from the selected positions\r\nof ALL keys.\r\n\r\nContinue?|130");

  runClear(msgbox::kAnswerOk);
  EXPECT_TRUE(editor_->Modified());
  for (size_t i = 0; i < editor_->KeyTable().size(); ++i) {
    EXPECT_EQ(editor_->Legends()[i][2], 0) << i;
    EXPECT_EQ(editor_->Legends()[i][0], legends[i][0]) << i;
  }
  // ⍳ (Option on I) is gone from the keys; i (no modifier) stays.
  for (int32_t held : editor_->Use()[0x49]) EXPECT_NE(held, KeyIndex(key::kI));
  EXPECT_EQ(editor_->Use()[0xE9][0], KeyIndex(key::kI));
  EXPECT_EQ(Bytes(path), before) << "the file changes only when saved";
}

TEST_F(KeymapEditor, TheCustomizeButtonTakesTheFileTheEditorSaved) {
  frontEnd_.settings.folders.application = folder_ / "app";
  TAPLPreferencesDialog preferences(frontEnd_.settings.defaults);
  preferences.SetSettings(frontEnd_.settings.block);
  const std::string before = preferences.GetSettings().unified_keymap;
  // Cancelling the editor's save dialog changes nothing.
  bool edited = true;
  WhileShowing([] { if (TFileDialogForm* form = RunningFileDialog()) form->Cancel(); },
               [&] { edited = preferences.EditKeymap(1); });
  EXPECT_FALSE(edited);
  EXPECT_EQ(preferences.GetSettings().unified_keymap, before);
  EXPECT_FALSE(preferences.KeyboardFilesChanged());

  // The copy confirmed with OK becomes the setting.
  WhileSavingAs("zelk_keyboard_uni.mkm", [&] { edited = preferences.EditKeymap(1); }, [] {
    if (auto* editor = dynamic_cast<TAPLKeymapEditWin*>(ActiveForm())) editor->OKClick(nullptr);
  });
  EXPECT_TRUE(edited);
  EXPECT_EQ(preferences.GetSettings().unified_keymap, folder_ / "zelk_keyboard_uni.mkm");
  EXPECT_EQ(preferences.KeymapField(1)->Text.Get().ToStdString(), folder_ / "zelk_keyboard_uni.mkm");
  EXPECT_TRUE(preferences.KeyboardFilesChanged());
  EXPECT_EQ(Bytes(folder_ / "zelk_keyboard_uni.mkm").size(), 474u);
}

TEST_F(KeymapEditor, ThePictures) {
  const std::string path = StandardFile("mine.mkm");
  editor_->SetFile(ColonFromPosix(path), true);
  editor_->Show();
  editor_->Select();
  Drain(app_);
  // ⍟ picked up from the palette and held over Q's Option quadrant.
  auto [px, py] = CellPoint(0x15);
  ASSERT_TRUE(editor_->PickFromPalette(px, py));
  auto [x, y] = QuadrantPoint(key::kQ, 3);
  bool accept = false;
  editor_->KeyDragOver(nullptr, nullptr, x, y, 0, accept);
  Drain(app_);
  EXPECT_TRUE(WindowMatchesGolden(*editor_, "keymap_editor_dragging", 64));

  TAPLKeymapClearDialog dialog(nullptr);
  dialog.PositionBox(3)->SetChecked(true);
  dialog.UpdateOK();
  dialog.Show();
  Drain(app_);
  EXPECT_TRUE(WindowMatchesGolden(dialog, "keymap_clear_dialog", 64));
}

// In a session, where every window shows the menu bar of its kind, the
// editor shows none, not even once it is the active window: its buttons are
// its commands, and the bar's would reach past it while it runs (other
// windows, Preferences again, Quit).  Its client area stays as its layout
// made it, every pane where the layout put it.
TEST(KeymapEditorInASession, ShowsNoMenuBarAndKeepsItsClientArea) {
  testing::SessionHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.Ready());
  ASSERT_NE(h.Window()->GetMenu(), nullptr);
  const std::string file = h.home.path() + "/mine.mkm";
  ASSERT_EQ(WriteKeymapFile(file, *h.frontEnd.keymaps.Table(false)), 0);

  // Where the layout puts the panes: an editor built and never shown.
  struct Frames {
    int32_t clientHeight = 0;
    std::vector<os::Rect> panes;
    // The panes' frames as "top left bottom right", for a readable failure.
    std::vector<std::string> Text() const {
      std::vector<std::string> text;
      for (const os::Rect& r : panes)
        text.push_back(std::to_string(r.top) + " " + std::to_string(r.left) + " " + std::to_string(r.bottom) + " " +
                       std::to_string(r.right));
      return text;
    }
  };
  auto framesOf = [](TAPLKeymapEditWin& editor) {
    Frames frames{editor.GetClientHeight(), {}};
    for (int32_t id : {TAPLKeymapEditWin::kPalettePane, TAPLKeymapWin::kPicturePane, TAPLKeymapEditWin::kClearPane,
                       TAPLKeymapEditWin::kCancelPane, TAPLKeymapEditWin::kOKPane})
      frames.panes.push_back(editor.FindPaneByID(id)->CalcLocalFrameRect());
    return frames;
  };
  Frames laidOut;
  {
    TAPLKeymapEditWin unshown(h.frontEnd, nullptr);
    laidOut = framesOf(unshown);
  }

  // What the running editor shows, read while it runs modally; then Cancel.
  struct Watch : LPeriodical {
    void SpendTime(const os::Event&) override {
      for (TForm* form : TForm::AllForms()) {
        auto* editor = dynamic_cast<TAPLKeymapEditWin*>(form);
        if (!editor || !editor->IsModal() || !editor->IsVisible() || seen) continue;
        seen = true;
        // As a window becoming active has the application install its bar.
        app->SwitchMenuBar(editor->WindowKind(), true, nullptr);
        app->UpdateMenus();
        bar = editor->GetMenu() != nullptr;
        for (LPane* pane : editor->GetSubPanes()) bar = bar || dynamic_cast<TMenuBarView*>(pane) != nullptr;
        shown = framesOf(*editor);
        const os::Rect client = editor->GetClientRect();
        for (const os::Rect& r : shown.panes)
          inside = inside && r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom;
        for (int32_t id : {TAPLKeymapEditWin::kClearPane, TAPLKeymapEditWin::kCancelPane, TAPLKeymapEditWin::kOKPane})
          usable = usable && editor->FindPaneByID(id)->IsVisible() && editor->FindPaneByID(id)->IsEnabled();
        editor->CancelClick(nullptr);
      }
    }
    CZELK* app = nullptr;
    std::function<Frames(TAPLKeymapEditWin&)> framesOf;
    bool seen = false, bar = true, inside = true, usable = true;
    Frames shown;
  } watch;
  watch.app = h.app.get();
  watch.framesOf = framesOf;
  watch.StartIdling();
  EXPECT_EQ(EditKeymapFile(h.frontEnd, file, true), "");
  watch.StopIdling();
  ASSERT_TRUE(watch.seen) << "no editor showed";
  EXPECT_FALSE(watch.bar);
  EXPECT_EQ(watch.shown.clientHeight, laidOut.clientHeight);
  EXPECT_EQ(watch.shown.Text(), laidOut.Text());
  EXPECT_TRUE(watch.inside);
  EXPECT_TRUE(watch.usable);
  // The session's bar is still its own.
  h.Settle();
  EXPECT_NE(h.Window()->GetMenu(), nullptr);
}

}  // namespace
}  // namespace zelk
