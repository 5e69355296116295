// The print and page-setup forms headless: what they show, and what an
// accepted or a cancelled dialog leaves in the print record.
#include "components/dialogs/print_dialog_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "components/controls/combo_box.h"
#include "components/controls/edit.h"
#include "components/application/message_box.h"
#include "components/dialogs/printer.h"
#include "components/window_test_support.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "platform/os/event_loop.h"
#include "support/temporary_folder.h"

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
  test::TemporaryFolder folder;
  form.FileField()->Text.Set(AnsiString(folder.path() + "/other.pdf"));
  form.Accept();
  EXPECT_EQ(spec.settings.destination, kPdfFileDestination);
  EXPECT_EQ(spec.settings.pdfPath, folder.path() + "/other.pdf");

  TPrintDialogForm again(spec, false, {"Office", "Hall"});
  again.Choices()->SetItemIndex(2);
  again.Accept();
  EXPECT_EQ(spec.settings.destination, "Hall");
}

// What the file field shows is the name the disc gets, whole: the field
// holds the screen set's text, the settings the disc's (UTF-8).  A name
// without a folder goes where the field's proposal was.
TEST_F(PrintDialogTest, TheFileFieldNamesTheFileItShowsWhole) {
  test::TemporaryFolder folder;
  for (const std::string name : {"typed_⍬⍳.pdf", "p3 üé⍳.pdf", "50% [a*].pdf", "plain.pdf"}) {
    SCOPED_TRACE(name);
    spec.settings.pdfPath = folder.path() + "/offered ⍬.pdf";
    TPrintDialogForm shown(spec, false, {"Büro ⍳"});
    EXPECT_EQ(shown.FileField()->Text.Get().ToStdString(), HostTextToScreenText(folder.path() + "/offered ⍬.pdf"));
    EXPECT_EQ(ScreenToInternalString(shown.Choices()->ItemTexts().at(1)), HostTextToInternal("Büro ⍳"));
    for (const std::string& typed : {folder.path() + "/" + name, name}) {
      TPrintDialogForm form(spec, false, {});
      form.FileField()->Text.Set(AnsiString(HostTextToScreenText(typed)));
      form.Accept();
      EXPECT_TRUE(form.Accepted()) << typed;
      EXPECT_EQ(spec.settings.pdfPath, folder.path() + "/" + name) << typed;
      spec.settings.pdfPath = folder.path() + "/offered ⍬.pdf";
    }
  }
}

// Printing over a file asks first, as saving does: only Yes takes it; No,
// Cancel and Escape go back to the dialog.  A folder, a name in a folder
// that is not there, a name that holds no regular file, one the pages
// cannot take and no name at all are refused at once with the reason, and
// the dialog stays.
TEST_F(PrintDialogTest, AFileThatIsThereIsTakenOnlyWhenTheUserSaysSo) {
  test::TemporaryFolder folder;
  const std::string victim = folder.path() + "/victim ü.pdf";
  std::ofstream(victim) << "9 bytes!!";
  struct Case {
    std::string typed;
    int32_t answer;  // to every box
    bool accepted;
    std::string told;  // a part of the box's text
  };
  const Case cases[] = {
      {victim, mb_result::kNo, false, "\"victim ü.pdf\" already exists. Do you want to replace it?"},
      {victim, mb_result::kCancel, false, "already exists"},
      {victim, mb_result::kYes, true, "already exists"},
      {folder.path(), mb_result::kOK, false, "is a folder"},
      {folder.path() + "/none/x.pdf", mb_result::kOK, false, "its folder " + folder.path() + "/none does not exist"},
      {"", mb_result::kOK, false, "Name the PDF file"},
      // A name that holds no regular file is refused by what it holds,
      // before anything is asked.
      {folder.path() + "/pipe.pdf", mb_result::kYes, false, "\"pipe.pdf\" cannot be written: it is a named pipe"},
      {"/dev/null", mb_result::kYes, false, "\"null\" cannot be written: it is a device"},
      // A name the pages cannot take says why.
      {folder.path() + "/trail.pdf ", mb_result::kOK, false, "\"trail.pdf \" cannot be used: the name ends in a blank"},
      {folder.path() + "/x.ps", mb_result::kOK, false, "written only as PDF (.pdf), not as .ps"},
      {folder.path() + "/" + std::string(300, 'n') + ".pdf", mb_result::kOK, false,
       "nnn.pdf\" cannot be used: the name is longer than the 255 bytes"},
  };
  ASSERT_EQ(mkfifo((folder.path() + "/pipe.pdf").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + " " + std::to_string(c.answer));
    std::vector<std::string> told;
    const uint64_t answer = os::AddTimer(100, 100, [&] {
      if (auto* box = dynamic_cast<TMessageBox*>(ActiveForm())) {
        told.push_back(ScreenToHostTextMarked(box->FindPaneByID(TMessageBox::kTextPane)->GetDescriptor(),
                                              HostTextUse::kText));
        box->HandleNotification(c.answer, nullptr);
      }
    });
    spec.settings.pdfPath.clear();
    TPrintDialogForm form(spec, false, {});
    form.FileField()->Text.Set(AnsiString(HostTextToScreenText(c.typed)));
    form.Accept();
    os::CancelTimer(answer);
    EXPECT_EQ(form.Accepted(), c.accepted);
    EXPECT_EQ(spec.settings.pdfPath, c.accepted ? c.typed : std::string());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
    std::ifstream kept(victim);
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "9 bytes!!");
  }
}

// A server session's dialog refuses a name the session may not use at
// once, with the reason, and asks nothing about it; a name it may use is
// checked once and then asked about as any other.
TEST_F(PrintDialogTest, AServerSessionsDialogRefusesANameItMayNotUseBeforeAskingAnything) {
  test::TemporaryFolder reached, outside;
  const std::string theirs = reached.path() + "/theirs.pdf";
  const std::string mine = outside.path() + "/mine.pdf";
  std::ofstream(theirs) << "theirs";
  std::ofstream(mine) << "mine";
  int checks = 0;
  spec.namedFileCheck = [&](const std::string& path, std::string& refusal) -> std::string {
    ++checks;
    if (path.starts_with(reached.path() + "/")) return path;
    refusal = "Cannot print to " + path + ": a server session's pages go only into the folders it reaches";
    return {};
  };
  struct Case {
    std::string typed;
    bool accepted;
    std::string told;
  };
  const Case cases[] = {
      {mine, false, "Cannot print to " + mine + ": a server session's pages go only into the folders it reaches."},
      {theirs, true, "\"theirs.pdf\" already exists. Do you want to replace it?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    checks = 0;
    std::vector<std::string> told;
    const uint64_t answer = os::AddTimer(100, 100, [&] {
      if (auto* box = dynamic_cast<TMessageBox*>(ActiveForm())) {
        told.push_back(ScreenToHostTextMarked(box->FindPaneByID(TMessageBox::kTextPane)->GetDescriptor(),
                                              HostTextUse::kText));
        box->HandleNotification(mb_result::kYes, nullptr);
      }
    });
    spec.settings.pdfPath.clear();
    TPrintDialogForm form(spec, false, {});
    form.FileField()->Text.Set(AnsiString(HostTextToScreenText(c.typed)));
    form.Accept();
    os::CancelTimer(answer);
    EXPECT_EQ(form.Accepted(), c.accepted);
    EXPECT_EQ(checks, 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], c.told);
    if (c.accepted) {
      EXPECT_EQ(form.Spec().checkedPdfPath, theirs);
      EXPECT_EQ(form.Spec().checkedPdfAllowed, theirs);
    }
  }
  EXPECT_EQ(test::ReadWholeFile(mine), "mine");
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
