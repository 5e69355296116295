// The page control: pages added, moved and removed, the shown page and its
// tab, the sheets' show and hide events, and a click on a tab.
#include <gtest/gtest.h>

#include <memory>

#include "components/controls/buttons.h"
#include "components/controls/page_control.h"
#include "components/window_test_support.h"
#include "host/resources/exception.h"
#include "platform/os/event_loop.h"

namespace zelk::testing {
namespace {

class SheetLog : public TObject {
 public:
  void Shown(TObject* sender) { Note(sender, "Show"); }
  void Hidden(TObject* sender) { Note(sender, "Hide"); }
  void Changed(TObject*) { lines.push_back("Change"); }
  void Note(TObject* sender, const char* what) {
    lines.push_back(dynamic_cast<TComponent*>(sender)->GetCaption().ToStdString() + "." + what);
  }
  std::vector<std::string> lines;
};

class PageControls : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessWindows();
    form_ptr_ = std::make_unique<TForm>();
  }
  TTabSheet* Sheet(TPageControl& pages, const char* caption) {
    auto* sheet = new TTabSheet(form_ptr_.get());
    sheet->Caption.Set(AnsiString(caption));
    sheet->OnShow.Set(&log_, &SheetLog::Shown);
    sheet->OnHide.Set(&log_, &SheetLog::Hidden);
    sheet->PageControl.Set(&pages);
    return sheet;
  }
  TestApplication app_;
  std::unique_ptr<TForm> form_ptr_;
  SheetLog log_;
};

TEST_F(PageControls, PagesComeGoAndMove) {
  TPageControl pages(form_ptr_.get());
  EXPECT_EQ(pages.PageCount.Get(), 0);
  EXPECT_EQ(pages.GetPanels()->GetFrameWidth(), 295);
  EXPECT_EQ(pages.GetPanels()->GetFrameHeight(), 170);
  EXPECT_THROW(pages.GetPage(0), int32_t);
  EXPECT_THROW(pages.ActivePage.Get(), int32_t);
  EXPECT_THROW(pages.ActivePage.Set(nullptr), int32_t);
  TTabSheet* first = Sheet(pages, "First");
  TTabSheet* second = Sheet(pages, "Second");
  TTabSheet* third = Sheet(pages, "Third");
  EXPECT_EQ(log_.lines, std::vector<std::string>{"First.Show"});
  EXPECT_EQ(first->PageIndex.Get(), 0);
  EXPECT_FALSE(second->GetTabVisible());
  // A caption of more than 255 characters is the tab's title whole.
  const std::string longTitle(300, 't');
  second->Caption.Set(AnsiString(longTitle));
  EXPECT_EQ(pages.TabTitle(1), longTitle);
  second->Caption.Set(AnsiString("Two"));
  EXPECT_EQ(pages.TabTitle(1), "Two");
  EXPECT_EQ(pages.TabTitle(0), "First");
  log_.lines.clear();
  pages.OnChange.Set(&log_, &SheetLog::Changed);
  pages.ActivePage.Set(third);
  EXPECT_EQ(log_.lines, (std::vector<std::string>{"First.Hide", "Third.Show", "Change"}));
  third->PageIndex.Set(0);
  EXPECT_EQ(pages.GetPage(0), third);
  EXPECT_EQ(pages.TabTitle(0), "Third");
  EXPECT_EQ(pages.GetTabs()->GetValue(), 1) << "the tab follows the shown page";
  pages.RemovePage(third);
  EXPECT_EQ(pages.PageCount.Get(), 2);
  EXPECT_EQ(third->PageControl.Get(), nullptr);
  EXPECT_EQ(pages.TabTitle(0), "First");
  delete third;
}

TEST_F(PageControls, AClickOnATabShowsItsPage) {
  form_ptr_->SetClientWidth(320);
  form_ptr_->SetClientHeight(220);
  auto* pages = new TPageControl(form_ptr_.get());
  pages->ParentControl.Set(form_ptr_.get());
  TTabSheet* first = Sheet(*pages, "General");
  TTabSheet* second = Sheet(*pages, "Advanced");
  auto* check = new TCheckBox(form_ptr_.get());
  check->Caption.Set(AnsiString("Keep the backups"));
  check->ParentControl.Set(first);
  check->Left.Set(10);
  check->Top.Set(10);
  check->Width.Set(150);
  auto* button = new TButton(form_ptr_.get());
  button->Caption.Set(AnsiString("Reset"));
  button->ParentControl.Set(second);
  button->Left.Set(10);
  button->Top.Set(10);
  form_ptr_->Show();
  Drain(app_);
  EXPECT_TRUE(WindowMatchesGolden(*form_ptr_, "page_control_first", 8));
  os::Rect tab = pages->TabRect(1);
  os::Point p{tab.left + 10, tab.top + 8};
  pages->LocalToPortPoint(p);
  os::InjectSystemMouse(form_ptr_->GetSystemWindow(), os::EventKind::MouseMoved, p);
  os::InjectSystemMouse(form_ptr_->GetSystemWindow(), os::EventKind::MouseDown, p);
  os::InjectSystemMouse(form_ptr_->GetSystemWindow(), os::EventKind::MouseUp, p);
  Drain(app_);
  EXPECT_EQ(pages->ActivePage.Get(), second);
  EXPECT_TRUE(WindowMatchesGolden(*form_ptr_, "page_control_second", 8));
}

TEST_F(PageControls, PagesFromAViewResource) {
  std::unique_ptr<TForm> form(new TForm(nullptr, 2400));
  auto* pages = dynamic_cast<TPageControl*>(form->FindPaneByID(10));
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->PageCount.Get(), 2);
  EXPECT_EQ(pages->GetPanels(), form->FindPaneByID(11));
  EXPECT_EQ(pages->TabTitle(0), "Colours");
  EXPECT_EQ(pages->TabTitle(1), "Sizes");
  TTabSheet* colours = pages->GetPage(0);
  TTabSheet* sizes = pages->GetPage(1);
  ASSERT_NE(colours, nullptr);
  ASSERT_NE(sizes, nullptr);
  EXPECT_EQ(colours->GetPaneID(), 20);
  EXPECT_EQ(sizes->PageIndex.Get(), 1);
  EXPECT_EQ(pages->ActivePage.Get(), colours);
  EXPECT_FALSE(sizes->GetTabVisible());
  // Each sheet keeps a radio group of its own: the first radio of each is on.
  EXPECT_TRUE(dynamic_cast<TRadioButton*>(form->FindPaneByID(21))->Checked.Get());
  EXPECT_FALSE(dynamic_cast<TRadioButton*>(form->FindPaneByID(22))->Checked.Get());
  EXPECT_TRUE(dynamic_cast<TRadioButton*>(form->FindPaneByID(31))->Checked.Get());
  pages->OnChange.Set(&log_, &SheetLog::Changed);
  pages->ActivePage.Set(sizes);
  EXPECT_EQ(log_.lines, std::vector<std::string>{"Change"});
  EXPECT_EQ(pages->ActivePage.Get(), sizes);
  sizes->Caption.Set(AnsiString("Measures"));
  EXPECT_EQ(pages->TabTitle(1), "Measures");
  form->Show();
  Drain(app_);
  EXPECT_TRUE(WindowMatchesGolden(*form, "page_control_resource", 8));
}

TEST_F(PageControls, DamagedPageResourcesFailAndLeaveNoForm) {
  struct Case {
    int16_t form;
    int32_t code;
  };
  const Case cases[] = {
      {2403, OSType("nilP")},                // no multi-panel view
      {2405, error_code::kBadViewData},      // a page that names itself
  };
  for (const Case& c : cases) {
    size_t forms = TForm::AllForms().size();
    try {
      TForm form(nullptr, c.form);
      ADD_FAILURE() << "form " << c.form << " was built";
    } catch (const LException& e) {
      EXPECT_EQ(e.Code(), c.code) << c.form;
    }
    EXPECT_EQ(TForm::AllForms().size(), forms) << c.form;
  }
}

}  // namespace
}  // namespace zelk::testing
