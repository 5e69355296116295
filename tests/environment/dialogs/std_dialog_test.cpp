// The standard dialog base: OK and Cancel end the modal run with 1 and 2
// by mouse, keys and the close box; an OKClick that rejects keeps the
// dialog open, and a list's double click goes through the same check; the
// third button changes nothing; a view without pane 5003 is refused.
#include <gtest/gtest.h>

#include "components/lists/list_box.h"
#include "environment/dialogs/std_dialog.h"
#include "environment/menu_dialog_test_support.h"
#include "host/resources/exception.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

constexpr int16_t kDialogView = 6290, kNoThirdButtonView = 6291;

// Accepts only while a name is chosen in the list.
class ChoiceDialog : public TAPLStdDialog {
 public:
  ChoiceDialog() : TAPLStdDialog(nullptr, kDialogView) {
    names = dynamic_cast<TListBox*>(FindPaneByID(5004));
    names->Items().Add(AnsiString("alpha"));
    names->Items().Add(AnsiString("beta"));
    BindDoubleClickToOK(names);
  }
  void OKClick(TObject* sender) override {
    ++ok_calls;
    last_sender = sender;
    if (names->ItemIndex.Get() >= 0) ModalResult = 1;
  }
  TListBox* names = nullptr;
  int ok_calls = 0;
  TObject* last_sender = nullptr;
};

class StandardDialog : public ::testing::Test {
 protected:
  void SetUp() override { StartMenuDialogTestWindows(); }
  TestApplication app_;
};

TEST_F(StandardDialog, ButtonsKeysAndCloseBoxEndTheRun) {
  struct Case {
    const char* name;
    std::function<void(TAPLStdDialog&)> act;
    int32_t result;
  };
  const Case cases[] = {
      {"OK clicked", [](TAPLStdDialog& d) { ClickControl(d, *d.DefaultButton); }, 1},
      {"Cancel clicked", [](TAPLStdDialog& d) { ClickControl(d, *d.CancelButton); }, 2},
      {"Return", [](TAPLStdDialog& d) { PressKey(d, os::keycode::kReturn); }, 1},
      {"Escape", [](TAPLStdDialog& d) { PressKey(d, os::keycode::kEscape); }, 2},
      {"close box", [](TAPLStdDialog& d) { PressCloseBox(d); }, 2},
  };
  for (const Case& c : cases) {
    TAPLStdDialog dialog(nullptr, kDialogView);
    EXPECT_EQ(RunModalWith(dialog, [&](TForm&) { c.act(dialog); }), c.result) << c.name;
  }
}

TEST_F(StandardDialog, RejectedOKKeepsTheDialogOpenAndDoubleClickChecksTheSame) {
  ChoiceDialog dialog;
  int32_t result = RunModalWith(dialog, [&](TForm&) {
    // Nothing chosen: OK is refused and the run goes on.
    ClickControl(dialog, *dialog.DefaultButton);
    app_.ProcessMessages();
    EXPECT_EQ(dialog.ModalResult, 0);
    EXPECT_TRUE(dialog.IsVisible());
    // A double click on a name chooses it and acts as OK, which accepts.
    ClickControlAt(dialog, *dialog.names, 20, 9, true);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(dialog.names->ItemIndex.Get(), 0);
  EXPECT_EQ(dialog.ok_calls, 2);
  EXPECT_EQ(dialog.last_sender, dialog.DefaultButton);
}

TEST_F(StandardDialog, TheThirdButtonChangesNothing) {
  TAPLStdDialog dialog(nullptr, kDialogView);
  ASSERT_NE(dialog.ThirdButton(), nullptr);
  int32_t result = RunModalWith(dialog, [&](TForm&) {
    ClickControl(dialog, *dialog.ThirdButton());
    app_.ProcessMessages();
    EXPECT_EQ(dialog.ModalResult, 0);
    EXPECT_TRUE(dialog.IsVisible());
    ClickControl(dialog, *dialog.CancelButton);
  });
  EXPECT_EQ(result, 2);
}

TEST_F(StandardDialog, AViewWithoutTheThirdButtonIsRefused) {
  try {
    TAPLStdDialog dialog(nullptr, kNoThirdButtonView);
    FAIL() << "made a dialog without pane 5003";
  } catch (const LException& e) {
    EXPECT_EQ(e.Code(), OSType("nilP"));
  }
}

}  // namespace
}  // namespace zelk::testing
