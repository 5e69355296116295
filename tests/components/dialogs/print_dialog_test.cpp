// The print and page-setup forms headless: what they show, and what an
// accepted or a cancelled dialog leaves in the print record.
#include "components/dialogs/print_dialog_form.h"

#include <gtest/gtest.h>

#include "components/controls/combo_box.h"
#include "components/controls/edit.h"
#include "components/dialogs/printer.h"
#include "components/window_test_support.h"
#include "platform/os/event_loop.h"

namespace zelk::testing {
namespace {

class PrintDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessWindows();
    spec.settings.pdfPath = "/home/user/listing.pdf";
  }
  TestApplication app;
  TPrintSpecification spec;
};

TEST_F(PrintDialogTest, ThePrintFormOffersThePdfFileFirst) {
  TPrintDialogForm form(spec, false, {"Office", "Hall"});
  EXPECT_EQ(form.Choices()->GetItemIndex(), 0);
  form.Show();
  Drain(app);
  EXPECT_TRUE(WindowMatchesGolden(form, "print_dialog", 8));
  form.FileField()->Text.Set(AnsiString("/tmp/other.pdf"));
  form.Accept();
  EXPECT_EQ(spec.settings.destination, kPdfFileDestination);
  EXPECT_EQ(spec.settings.pdfPath, "/tmp/other.pdf");

  TPrintDialogForm again(spec, false, {"Office", "Hall"});
  again.Choices()->SetItemIndex(2);
  again.Accept();
  EXPECT_EQ(spec.settings.destination, "Hall");
}

TEST_F(PrintDialogTest, PageSetupChoosesPaperAndOrientation) {
  TPrintDialogForm form(spec, true, {});
  EXPECT_EQ(form.Choices()->GetItemIndex(), 0);  // A4
  form.Show();
  Drain(app);
  EXPECT_TRUE(WindowMatchesGolden(form, "page_setup_dialog", 8));
  form.Choices()->SetItemIndex(1);
  form.Orientation()->SetItemIndex(1);
  form.Accept();
  EXPECT_EQ(spec.pageFormat.paper, "Letter");
  EXPECT_EQ(spec.pageFormat.paperWidth, 612);
  EXPECT_TRUE(spec.pageFormat.Landscape());
}

// The form opens centred over the window in front, the one printing was
// asked from, wherever that stands.
TEST_F(PrintDialogTest, TheFormOpensOverTheWindowInFront) {
  for (const os::Point at : {os::Point{300, 200}, os::Point{40, 330}}) {
    TForm front;
    ShowInFrontAt(front, at);
    const os::Rect over = front.GetStructureBounds();
    os::Rect placed;
    const uint64_t look = os::AddTimer(20, 0, [&] {
      TPrintDialogForm* form = RunningPrintDialogForm();
      ASSERT_NE(form, nullptr);
      placed = form->GetStructureBounds();
      form->ModalResult = 2;
    });
    TPrintDialogForm form(spec, false, {});
    EXPECT_FALSE(form.Run());
    os::CancelTimer(look);
    EXPECT_NEAR(placed.left + placed.right, over.left + over.right, 2) << at.h;
    EXPECT_NEAR(placed.top + placed.bottom, over.top + over.bottom, 2) << at.h;
  }
}

TEST_F(PrintDialogTest, ACancelledDialogLeavesTheSettings) {
  const TPrintSpecification before = AppPrintSpec();
  const PrintDialogRunner old = SetPrintDialogRunner([](TPrintSpecification& copy, bool) {
    copy.pageFormat.paper = "A3";
    copy.settings.destination = "Office";
    return false;
  });
  TPrinterSetupDialog setup;
  EXPECT_FALSE(setup.Execute());
  TPrintDialog print;
  EXPECT_FALSE(print.Execute());
  EXPECT_EQ(AppPrintSpec().pageFormat, before.pageFormat);
  EXPECT_EQ(AppPrintSpec().settings.destination, before.settings.destination);
  SetPrintDialogRunner([](TPrintSpecification& copy, bool pageSetup) {
    if (pageSetup) copy.pageFormat.orientation = orientation::kLandscape;
    return true;
  });
  EXPECT_TRUE(setup.Execute());
  EXPECT_TRUE(AppPrintSpec().pageFormat.Landscape());
  EXPECT_FALSE(AppPrintSpec().sessionOpen);
  SetPrintDialogRunner(old);
  AppPrintSpec() = before;
}

}  // namespace
}  // namespace zelk::testing
