#include <gtest/gtest.h>

#include <cstring>

#include "components/window_test_support.h"
#include "host/resources/exception.h"
#include "platform/os/desktop.h"
#include "platform/os/event_loop.h"

namespace zelk::testing {
namespace {

class FormBehaviour : public ::testing::Test {
 protected:
  void SetUp() override { StartHeadlessWindows(); }
  TestApplication app;
};

TEST_F(FormBehaviour, AnEmptyFormHasItsDefaults) {
  TForm form;
  EXPECT_EQ(form.GetBorderStyle(), 2);
  EXPECT_EQ(form.GetDescriptor(), "");
  EXPECT_EQ(form.GetContentBounds(), (os::Rect{50, 80, 290, 400}));
  EXPECT_EQ(form.ClientWidth.Get(), 320);
  EXPECT_GT(form.Width.Get(), form.ClientWidth.Get()) << "Width includes the frame";
  EXPECT_EQ(form.GetParent(), nullptr);
}

TEST_F(FormBehaviour, ViewResourcesGiveLimitsAndPanes) {
  TForm form(nullptr, 2002);
  EXPECT_EQ(form.GetMinMaxSize(), (os::Rect{100, 150, 300, 500}));
  TForm sample(&form, 2000);
  EXPECT_EQ(sample.GetParent(), nullptr) << "the owner is not used";
  EXPECT_EQ(sample.GetMinMaxSize().right, 16000) << "a negative maximum means none";
  EXPECT_EQ(sample.GetMaxWidth(), 0);
  EXPECT_NE(sample.FindPaneByID(6), nullptr);
  EXPECT_EQ(FindControl(&sample, "OK"), sample.DefaultButton);
  EXPECT_EQ(FindControl(&sample, "Cancel"), sample.CancelButton);
}

TEST_F(FormBehaviour, DamagedOrMissingViewsThrowAndLeaveNothingBehind) {
  size_t forms = TForm::AllForms().size();
  EXPECT_THROW(TForm(nullptr, 2003), LException);
  EXPECT_THROW(TForm(nullptr, 9999), LException);
  EXPECT_EQ(TForm::AllForms().size(), forms);
}

TEST_F(FormBehaviour, SizeConstraintsCountTheFrame) {
  TForm form;
  int32_t frame_width = form.Width.Get() - form.ClientWidth.Get();
  form.SetMinWidth(400 + frame_width);
  EXPECT_EQ(form.ClientWidth.Get(), 400) << "a minimum above the client size widens the window";
  EXPECT_EQ(form.GetMinWidth(), 400 + frame_width);
  form.SetMaxHeight(100 + form.Height.Get() - form.ClientHeight.Get());
  EXPECT_EQ(form.ClientHeight.Get(), 100);
  form.SetMaxHeight(0);
  EXPECT_EQ(form.GetMaxHeight(), 0);
  form.Width.Set(500);
  EXPECT_EQ(form.Width.Get(), 500);
  form.Left.Set(30);
  form.Top.Set(40);
  EXPECT_EQ(form.Left.Get(), 30);
  EXPECT_EQ(form.Top.Get(), 40);
}

TEST_F(FormBehaviour, BorderStylesSetTheDecorations) {
  TForm form;
  form.Show();
  Drain(app);
  form.SetBorderStyle(2);
  EXPECT_FALSE(form.GetSystemWindow()->HasUpdateRegion()) << "the same style twice does not redraw";
  form.SetBorderStyle(0);
  EXPECT_EQ(form.GetAttributes(), 0x28620000u);
  EXPECT_FALSE(form.HasCloseBox());
  EXPECT_FALSE(form.HasZoomBox());
  EXPECT_TRUE(form.GetSystemWindow()->HasUpdateRegion());
  form.SetBorderStyle(5);
  EXPECT_EQ(form.GetAttributes(), 0x3F720000u);
  EXPECT_TRUE(form.HasCloseBox());
}

TEST_F(FormBehaviour, ZoomKeepsToTheMaximumsAndComesBack) {
  TForm form(nullptr, 2002);
  form.Show();
  os::Rect user = form.GetContentBounds();
  form.SetCollapsed(2);
  os::Rect zoomed = form.GetContentBounds();
  EXPECT_EQ(zoomed.Width(), 500);
  EXPECT_EQ(zoomed.Height(), 300);
  form.SetCollapsed(0);
  EXPECT_EQ(form.GetContentBounds(), user);
  TForm free_form;
  free_form.Show();
  free_form.DoSetZoom(true);
  os::Rect area = os::WorkArea();
  os::FrameInsets insets = free_form.GetSystemWindow()->Insets();
  EXPECT_EQ(free_form.ClientWidth.Get(), area.Width() - insets.left - insets.right);
}

class ZoomRefusal : public TObject {
 public:
  void Zoom(TObject*, bool, bool& allow) { allow = false; }
};

TEST_F(FormBehaviour, AZoomHandlerCanRefuse) {
  TForm form;
  ZoomRefusal refusal;
  form.OnZoom.Set(&refusal, &ZoomRefusal::Zoom);
  os::Rect before = form.GetContentBounds();
  form.DoSetZoom(true);
  EXPECT_EQ(form.GetContentBounds(), before);
}

TEST_F(FormBehaviour, CollapseAndExpand) {
  TForm form;
  form.Show();
  form.Collapsed.Set(1);
  EXPECT_EQ(form.Collapsed.Get(), 1);
  form.Show();
  EXPECT_EQ(form.Collapsed.Get(), 0) << "showing expands";
  form.Collapsed.Set(7);
  EXPECT_EQ(form.Collapsed.Get(), 0);
}

class Closing : public TObject {
 public:
  int queries = 0;
  bool allow = true;
  int32_t action = close_action::kHide;
  TForm* delete_me = nullptr;
  void Query(TObject*, bool& allowed) {
    ++queries;
    allowed = allow;
  }
  void Close(TObject*, int32_t& a) { a = action; }
  void DeleteForm(TObject*) { delete delete_me; }
};

TEST_F(FormBehaviour, ClosingIsNegotiated) {
  auto* form = new TForm();
  Closing closing;
  form->OnCloseQuery.Set(&closing, &Closing::Query);
  form->OnClose.Set(&closing, &Closing::Close);
  form->Show();
  closing.allow = false;
  form->Close();
  EXPECT_TRUE(form->IsVisible()) << "a refused close leaves the form";
  closing.allow = true;
  form->Close();
  EXPECT_FALSE(form->IsVisible()) << "action 1 hides";
  closing.action = close_action::kNone;
  form->Show();
  form->Close();
  EXPECT_TRUE(form->IsVisible());
  closing.action = close_action::kFree;
  form->Close();
  EXPECT_EQ(TForm::BeingDestroyed(), form) << "action 2 frees the form";
}

TEST_F(FormBehaviour, TheCloseBoxClicksAnEnabledCancelButton) {
  TForm form(nullptr, 2000);
  form.Show();
  EventLog log;
  log.Attach(&form);
  form.CloseClicksCancel = true;
  os::Event close;
  form.ClickInGoAway(close);
  EXPECT_EQ(log.Take(), "Cancel.Click");
  form.CancelButton->Enabled.Set(false);
  form.ClickInGoAway(close);
  EXPECT_EQ(log.Take(), "");
  EXPECT_TRUE(form.IsVisible());
}

TEST_F(FormBehaviour, AModalRunGoesOnWhileTheCloseQueryRefuses) {
  TForm form(nullptr, 2000);
  Closing closing;
  closing.allow = false;
  form.OnCloseQuery.Set(&closing, &Closing::Query);
  // The OK button ends the run; the query refuses once, then allows.
  uint64_t first = os::AddTimer(100, 0, [&] { form.ModalResult = 1; });
  uint64_t second = os::AddTimer(200, 0, [&] {
    closing.allow = true;
    form.ModalResult = 2;
  });
  EXPECT_EQ(form.ShowModal(), 2);
  EXPECT_EQ(closing.queries, 2);
  EXPECT_FALSE(form.IsVisible());
  EXPECT_FALSE(form.IsModal());
  os::CancelTimer(first);
  os::CancelTimer(second);
}

TEST_F(FormBehaviour, AHandlerThatDeletesItsFormEndsTheModalRun) {
  auto* form = new TForm(nullptr, 2000);
  Closing closing;
  closing.delete_me = form;
  form->OnShow.Set(&closing, &Closing::DeleteForm);
  uint64_t timer = os::AddTimer(0, 0, [] {});
  EXPECT_EQ(form->ShowModal(), 0);
  EXPECT_EQ(TForm::BeingDestroyed(), form);
  // The run that ended leaves nothing behind that would hold the others.
  EXPECT_EQ(LApplication::ModalDepth(), 0u);
  EXPECT_EQ(LApplication::FrontModalWindow(), nullptr);
  os::CancelTimer(timer);
}

TEST_F(FormBehaviour, ADestroyedButtonIsForgottenAsDefaultAndCancel) {
  TForm form(nullptr, 2000);
  TControl* ok = FindControl(&form, "OK");
  TControl* cancel = FindControl(&form, "Cancel");
  ASSERT_EQ(form.DefaultButton, ok);
  form.CancelButton = ok;
  delete dynamic_cast<LPane*>(ok);
  EXPECT_EQ(form.DefaultButton, nullptr);
  EXPECT_EQ(form.CancelButton, nullptr);
  EXPECT_NE(cancel, nullptr);
}

TEST_F(FormBehaviour, ADestroyedControlIsNoLongerTheDropTarget) {
  TForm form(nullptr, 2000);
  TControl* city = FindControl(&form, "City");
  TControl* tray = FindControl(&form, "Tray");
  TObject* source = city;
  DragItem item{kDragFlavor, std::vector<uint8_t>(sizeof(void*))};
  std::memcpy(item.data.data(), &source, sizeof source);
  std::vector<DragItem> items{item};
  EXPECT_EQ(DragSource(items), city);
  tray->ReceiveDragItem(items);
  EXPECT_EQ(GetDropTarget(), tray);
  delete dynamic_cast<LPane*>(tray);
  EXPECT_EQ(GetDropTarget(), nullptr);
  items[0].flavor = OSType("TEXT");
  EXPECT_EQ(DragSource(items), nullptr) << "only our own flavour names a source";
  items[0].flavor = kDragFlavor;
  items.push_back(item);
  EXPECT_EQ(DragSource(items), nullptr) << "a drag of two items has no source";
  items.pop_back();
  items[0].data.pop_back();
  EXPECT_EQ(DragSource(items), nullptr);
  EXPECT_FALSE(city->ItemIsAcceptable(items, false));
}

TEST_F(FormBehaviour, AControlsCanvasDrawsWhereTheControlStands) {
  TForm form(nullptr, 2000);
  form.Show();
  Drain(app);
  TControl* tray = FindControl(&form, "Tray");
  tray->Canvas->Brush()->SetColor(0x000000FF);  // red, 0x00BBGGRR
  tray->Canvas->FillRect(0, 0, 10, 10);
  form.GetPort().Flush();
  std::vector<uint32_t> pixels = form.GetSystemWindow()->Snapshot();
  os::Rect frame = tray->GetPane()->CalcPortFrameRect();
  int32_t width = form.GetContentBounds().Width();
  EXPECT_EQ(pixels[static_cast<size_t>((frame.top + 5) * width + frame.left + 5)], 0xFFFF0000u);
  EXPECT_NE(pixels[static_cast<size_t>((frame.top + 15) * width + frame.left + 15)], 0xFFFF0000u);
  tray->Font.Deref()->SetSize(18);
  EXPECT_EQ(tray->Font.Get()->GetSize(), 18);
}

TEST_F(FormBehaviour, TheFormImageIsACopyOfTheContent) {
  TForm form(nullptr, 2000);
  form.Show();
  std::unique_ptr<Graphics::TBitmap> image(form.GetFormImage());
  EXPECT_EQ(image->Depth(), 16);
  EXPECT_EQ(image->GetWidth(), form.ClientWidth.Get());
  EXPECT_EQ(image->GetHeight(), form.ClientHeight.Get());
  // The toolbar's blue-grey, kept to five bits a component.
  gfx::Pixel32 toolbar = image->GetGWorld().ReadPixel32(100, 10);
  EXPECT_EQ(toolbar & 0xFFFFFF, image->GetGWorld().Quantise(0xFFC8D8F0) & 0xFFFFFF);
}

TEST_F(FormBehaviour, ClicksInADisabledFormBeep) {
  TForm form(nullptr, 2000);
  form.Show();
  form.Disable();
  uint64_t beeps = os::BeepCount();
  os::Event click;
  click.global = {form.GetContentBounds().left + 20, form.GetContentBounds().top + 50};
  form.ClickInContent(click);
  EXPECT_EQ(os::BeepCount(), beeps + 1);
}

TEST_F(FormBehaviour, ClicksInOtherWindowsBeepWhileAFormIsModal) {
  TForm behind(nullptr, 2000);
  behind.Show();
  TForm modal(nullptr, 2002);
  uint64_t beeps = os::BeepCount();
  uint64_t timer = os::AddTimer(50, 0, [&] {
    os::Point inside{20, 50};
    os::InjectSystemMouse(behind.GetSystemWindow(), os::EventKind::MouseDown, inside);
    os::InjectSystemMouse(behind.GetSystemWindow(), os::EventKind::MouseUp, inside);
  });
  uint64_t end = os::AddTimer(500, 0, [&] { modal.ModalResult = 3; });
  EXPECT_EQ(modal.ShowModal(), 3);
  EXPECT_EQ(os::BeepCount(), beeps + 1);
  os::CancelTimer(timer);
  os::CancelTimer(end);
}

// Modal runs nest: the innermost holds the application whatever the
// stacking says.  A click in the outer dialog beeps and brings the inner
// one forward; the system's activation of the outer one (a window manager
// choosing it) does the same; keys go to the inner one; and a window
// selected meanwhile comes up behind it.
TEST_F(FormBehaviour, TheInnermostModalRunHolds) {
  TForm behind(nullptr, 2000);
  behind.Show();
  TForm outer(nullptr, 2002);
  TForm inner(nullptr, 2002);
  uint64_t beeps = os::BeepCount();
  bool checked = false;
  uint64_t open_inner = os::AddTimer(20, 0, [&] {
    uint64_t probe = os::AddTimer(50, 0, [&] {
      // The system makes the outer dialog the front, active window.
      outer.GetSystemWindow()->NoteSystemActivation(true);
      EXPECT_EQ(LApplication::FrontModalWindow(), &inner);
      os::Event activate;
      activate.kind = os::EventKind::Activate;
      activate.window = outer.GetSystemWindow();
      app.DispatchEvent(activate);
      EXPECT_TRUE(inner.IsWindowActive());
      EXPECT_FALSE(outer.IsWindowActive());
      // A click in the outer dialog.
      const uint64_t before = os::BeepCount();
      os::Event click;
      click.kind = os::EventKind::MouseDown;
      click.window = outer.GetSystemWindow();
      click.global = {outer.GetContentBounds().left + 20, outer.GetContentBounds().top + 50};
      app.DispatchEvent(click);
      EXPECT_EQ(os::BeepCount(), before + 1);
      EXPECT_TRUE(inner.IsWindowActive());
      // Each dialog belongs to the window in front as its run began: a
      // window manager keeps it above that one.
      EXPECT_EQ(inner.GetSystemWindow()->ModalFor(), outer.GetSystemWindow());
      EXPECT_EQ(outer.GetSystemWindow()->ModalFor(), behind.GetSystemWindow());
      // A window selected during the run comes up behind the dialog.
      behind.Select();
      EXPECT_TRUE(inner.IsWindowActive());
      EXPECT_FALSE(behind.IsWindowActive());
      checked = true;
      inner.ModalResult = 1;
    });
    inner.ShowModal();
    os::CancelTimer(probe);
    outer.ModalResult = 2;
  });
  EXPECT_EQ(outer.ShowModal(), 2);
  os::CancelTimer(open_inner);
  EXPECT_TRUE(checked);
  EXPECT_EQ(inner.GetSystemWindow()->ModalFor(), nullptr) << "the run's end ends the mark";
  EXPECT_EQ(outer.GetSystemWindow()->ModalFor(), nullptr);
  // The window selected during the runs comes forward when the last ends.
  EXPECT_TRUE(behind.IsWindowActive());
  EXPECT_GT(os::BeepCount(), beeps);
  EXPECT_EQ(LApplication::FrontModalWindow(), nullptr);
  EXPECT_EQ(LApplication::ModalDepth(), 0u);
}

// A window shown and selected from a modal dialog (a display window its OK
// button opens) comes up behind the dialog, and to the front with the keys
// when the dialog's run ends.
TEST_F(FormBehaviour, AWindowSelectedDuringAModalRunComesForwardAfterIt) {
  TForm behind(nullptr, 2000);
  behind.Show();
  behind.Select();
  TForm opened(nullptr, 2000);
  TForm modal(nullptr, 2002);
  bool checked = false;
  uint64_t timer = os::AddTimer(20, 0, [&] {
    opened.Show();
    opened.Select();
    EXPECT_TRUE(modal.IsWindowActive());
    EXPECT_FALSE(opened.IsWindowActive());
    checked = true;
    modal.ModalResult = 1;
  });
  EXPECT_EQ(modal.ShowModal(), 1);
  os::CancelTimer(timer);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(opened.IsWindowActive());
  EXPECT_FALSE(behind.IsWindowActive());
  EXPECT_EQ(os::Window::Front(), opened.GetSystemWindow());
}

// A modal dialog moved off the screens (by another program, or a window
// manager asked to) comes back at a click in the window it belongs to,
// centred over that window, whichever side it went off.
TEST_F(FormBehaviour, AModalDialogOffTheScreensComesBackAtAClick) {
  TForm behind(nullptr, 2000);
  behind.SetLeft(200);
  behind.SetTop(150);
  behind.Show();
  behind.Select();
  TForm modal(nullptr, 2002);
  bool checked = false;
  uint64_t timer = os::AddTimer(20, 0, [&] {
    os::Window& dialog = *modal.GetSystemWindow();
    for (const os::Point away : {os::Point{5000, 5000}, os::Point{-5000, -5000}}) {
      dialog.NoteSystemMove(away.h, away.v);
      EXPECT_FALSE(dialog.IsOnScreen()) << away.h;
      os::Event click;
      click.kind = os::EventKind::MouseDown;
      click.window = behind.GetSystemWindow();
      click.global = {behind.GetContentBounds().left + 20, behind.GetContentBounds().top + 50};
      app.DispatchEvent(click);
      EXPECT_TRUE(dialog.IsOnScreen()) << away.h;
      const os::Rect over = behind.GetStructureBounds(), placed = dialog.FrameBounds();
      EXPECT_NEAR(placed.left + placed.right, over.left + over.right, 2) << away.h;
      EXPECT_NEAR(placed.top + placed.bottom, over.top + over.bottom, 2) << away.h;
      EXPECT_TRUE(modal.IsWindowActive());
    }
    checked = true;
    modal.ModalResult = 1;
  });
  EXPECT_EQ(modal.ShowModal(), 1);
  os::CancelTimer(timer);
  EXPECT_TRUE(checked);
}

TEST_F(FormBehaviour, ResizeAndShowEventsFire) {
  TForm form;
  EventLog log;
  class Counter : public TObject {
   public:
    int resizes = 0, shows = 0, hides = 0;
    void Resize(TObject*) { ++resizes; }
    void Show(TObject*) { ++shows; }
    void Hide(TObject*) { ++hides; }
  } counter;
  form.OnResize.Set(&counter, &Counter::Resize);
  form.OnShow.Set(&counter, &Counter::Show);
  form.OnHide.Set(&counter, &Counter::Hide);
  form.Show();
  form.Show();
  form.ClientWidth.Set(200);
  form.Hide();
  form.Hide();
  EXPECT_EQ(counter.shows, 1);
  EXPECT_EQ(counter.hides, 1);
  EXPECT_EQ(counter.resizes, 1);
}

// ----- alignment

class Alignment : public FormBehaviour {
 protected:
  void SetUp() override {
    FormBehaviour::SetUp();
    form = std::make_unique<TForm>(nullptr, 2004);
  }
  os::Rect Frame(const char* name) {
    TControl* c = FindControl(form.get(), name);
    return os::RectFromSize(c->GetLeft(), c->GetTop(), c->GetWidth(), c->GetHeight());
  }
  std::unique_ptr<TForm> form;
};

TEST_F(Alignment, StripsThenTheClientArea) {
  EXPECT_EQ(Frame("Top1"), os::RectFromSize(0, 0, 200, 20));
  EXPECT_EQ(Frame("Top2"), os::RectFromSize(0, 20, 200, 30));
  EXPECT_EQ(Frame("Bottom"), os::RectFromSize(0, 160, 200, 40));
  EXPECT_EQ(Frame("Client"), os::RectFromSize(0, 50, 200, 110));
  EXPECT_EQ(Frame("Free"), os::RectFromSize(5, 5, 40, 40));
}

TEST_F(Alignment, AHiddenStripTakesNoRoomUntilShown) {
  TControl* hidden = FindControl(form.get(), "Hidden");
  hidden->Visible.Set(true);
  EXPECT_EQ(Frame("Hidden"), os::RectFromSize(0, 50, 200, 15));
  EXPECT_EQ(Frame("Client"), os::RectFromSize(0, 65, 200, 95));
  hidden->Visible.Set(false);
  EXPECT_EQ(Frame("Client"), os::RectFromSize(0, 50, 200, 110));
}

TEST_F(Alignment, AlignedControlsIgnoreLeftAndTopAndResizesRelayout) {
  TControl* top = FindControl(form.get(), "Top1");
  top->Left.Set(30);
  EXPECT_EQ(Frame("Top1").left, 0);
  top->Height.Set(25);
  EXPECT_EQ(Frame("Top2").top, 25);
  TControl* free = FindControl(form.get(), "Free");
  free->Width.Set(60);
  EXPECT_EQ(Frame("Client"), os::RectFromSize(0, 55, 200, 105)) << "a resize re-lays out the parent";
  free->Left.Set(12);
  EXPECT_EQ(Frame("Free").left, 12);
  TControl* client = FindControl(form.get(), "Client");
  client->Align.Set(0);
  client->Align.Set(2);
  EXPECT_EQ(Frame("Client").top, 200 - 105) << "bottom strips go in subpane order";
  EXPECT_EQ(Frame("Bottom").top, 200 - 105 - 40);
}

TEST_F(Alignment, PropertiesAssignBetweenControls) {
  TControl* a = FindControl(form.get(), "Free");
  TControl* b = FindControl(form.get(), "Top2");
  a->Width.Assign(b->Width);
  EXPECT_EQ(a->GetWidth(), 200);
  a->Text.Set(AnsiString("hello"));
  EXPECT_EQ(a->Caption.Get(), AnsiString("hello"));
  a->Caption.Set(AnsiString("other"));
  EXPECT_EQ(a->Text.Get(), AnsiString("hello"));
  a->Hint.Set(AnsiString("tip"));
  a->Width.Set(10);
  EXPECT_EQ(a->Hint.Get(), AnsiString("tip"));
  form->Show();
  Drain(app);
  a->Color.Set(0x00FF00FF);
  EXPECT_TRUE(form->GetSystemWindow()->HasUpdateRegion());
  Drain(app);
  a->Color.Set(0x00FF00FF);
  EXPECT_FALSE(form->GetSystemWindow()->HasUpdateRegion()) << "the same colour does not redraw";
  EXPECT_EQ(a->Color.Get(), 0x00FF00FF);
}

// ----- tab groups

TEST_F(FormBehaviour, TabOrdersStayWithoutGaps) {
  TForm form(nullptr, 2000);
  auto* body = dynamic_cast<TestPanel*>(FindControl(&form, "Body"));
  auto order = [&](const char* name) { return dynamic_cast<TWinControl*>(FindControl(&form, name))->TabOrder.Get(); };
  EXPECT_EQ(order("Name"), 0);
  EXPECT_EQ(order("Tray"), 6);
  dynamic_cast<TWinControl*>(FindControl(&form, "Tray"))->TabOrder.Set(-5);
  EXPECT_EQ(order("Tray"), 0);
  EXPECT_EQ(order("Name"), 1);
  dynamic_cast<TWinControl*>(FindControl(&form, "Name"))->TabOrder.Set(99);
  EXPECT_EQ(order("Name"), 6) << "beyond the end is the end";
  body->RemoveControl(dynamic_cast<TWinControl*>(FindControl(&form, "City")));
  EXPECT_EQ(order("Agree"), 1);
}

// A control that wants Tab keeps it; Command+Tab and Command+Shift+Tab
// still leave it, forward and back, so the keyboard can always go on.
TEST_F(FormBehaviour, AControlThatWantsTabKeepsItAndCommandTabLeavesIt) {
  TForm form(nullptr, 2000);
  form.Show();
  auto* name = dynamic_cast<TWinControl*>(FindControl(&form, "Name"));
  auto* city = dynamic_cast<TWinControl*>(FindControl(&form, "City"));
  ASSERT_TRUE(LCommander::GetTarget() == dynamic_cast<LCommander*>(name));
  os::Event tab;
  tab.char_code = '\t';
  name->wants_tab = true;
  EXPECT_FALSE(HandleTabKey(tab));
  tab.modifiers = os::modifier::kOption;
  EXPECT_FALSE(HandleTabKey(tab));
  tab.modifiers = os::modifier::kCommand | os::modifier::kOption;
  EXPECT_FALSE(HandleTabKey(tab));
  EXPECT_TRUE(LCommander::GetTarget() == dynamic_cast<LCommander*>(name));
  tab.modifiers = os::modifier::kCommand;
  EXPECT_TRUE(HandleTabKey(tab));
  EXPECT_TRUE(LCommander::GetTarget() == dynamic_cast<LCommander*>(city));
  city->wants_tab = true;
  tab.modifiers = os::modifier::kCommand | os::modifier::kShift;
  EXPECT_TRUE(HandleTabKey(tab));
  EXPECT_TRUE(LCommander::GetTarget() == dynamic_cast<LCommander*>(name));
  name->wants_tab = false;
  tab.modifiers = 0;
  EXPECT_TRUE(HandleTabKey(tab));
}

}  // namespace
}  // namespace zelk::testing
