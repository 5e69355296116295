#include "components/window_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "components/model/component.h"
#include "components/model/timer_screen_mouse.h"
#include "components/registry/component_registry.h"
#include "components/text/text_edit.h"
#include "host/resources/resource_store.h"
#include "host/resources/stream.h"
#include "platform/framework/resource_compiler.h"
#include "platform/framework/view_reader.h"
#include "platform/gfx/gfx_test_support.h"
#include "platform/gfx/image_codecs.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "platform/os/window_system.h"

namespace zelk::testing {

namespace {

ThemeState StateOf(const LPane& pane, bool pressed, bool focused) {
  return {pane.IsEnabled(), pane.IsActive(), pressed, focused};
}

gfx::Rect ToGfx(const os::Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

TForm* FormOf(const LPane* pane) { return dynamic_cast<TForm*>(pane->GetWindow()); }

}  // namespace

gfx::FontCatalog& TestWindowFonts() {
  // Kept for the whole run (fontconfig leaves a little behind when a
  // configuration is destroyed).
  static gfx::FontCatalog* fonts = new gfx::FontCatalog(ZELK_TESTS_DIR "/components/fonts.conf");
  return *fonts;
}

void StartHeadlessWindows() {
  static bool started = false;
  if (!started) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    os::UseFakeClock(true);
    ASSERT_TRUE(os::StartWindowSystem()) << os::WindowSystemError();
    LWindow::SetFontCatalog(&TestWindowFonts());
    std::string error;
    auto store = ResourceStore::Load(ZELK_RESOURCE_FILE, &error);
    ASSERT_TRUE(store) << error;
    // Every resource source of the window-side tests.
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::directory_iterator(ZELK_TESTS_DIR "/components")) {
      if (entry.path().extension() == ".zr") sources.push_back(entry.path());
    }
    std::sort(sources.begin(), sources.end());
    for (const std::filesystem::path& path : sources) {
      std::ifstream in(path);
      std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ResourceCompileResult result = CompileResourceSource(source, path.string(), ZELK_TESTS_DIR "/components", *store);
      ASSERT_TRUE(result.ok) << result.error;
    }
    ResourceStore::SetApplication(std::move(*store));
    RegisterComponentClasses();
    RegisterTestClasses();
    started = true;
  }
  os::ResetEventState();
}

void Drain(LApplication& app) {
  for (int i = 0; i < 1000 && os::EventAvailable(); ++i) app.ProcessNextEvent(0);
  app.UpdateWindows();
}

// ----- the test controls

TestButton::TestButton(LStream& stream) : LControl(stream), TWinControl(stream, this) {
  modal_result = stream.ReadS32();
  is_default = stream.ReadBool();
  is_cancel = stream.ReadBool();
}

void TestButton::FinishCreateSelf() {
  if (TForm* form = FormOf(this)) {
    if (is_default) form->DefaultButton = this;
    if (is_cancel) form->CancelButton = this;
  }
}

void TestButton::DrawSelf(gfx::Port& port) {
  ThemePainter::DrawPushButton(port, ToGfx(CalcLocalFrameRect()), GetDescriptor(), StateOf(*this, IsPressed(), false),
                               is_default);
  FirePaint();
}

void TestButton::FireClick() {
  TComponent::FireClick();
  if (modal_result != 0) {
    if (TForm* form = FormOf(this)) form->ModalResult = modal_result;
  }
}

void TestButton::TrackingDone(int16_t, bool released_inside) {
  if (TForm* form = FormOf(this)) form->SetControlTrackResult(released_inside);
}

TestEdit::TestEdit(LStream& stream) : LPane(stream), LCommander(GetDefaultCommander()), TWinControl(stream, this) {
  std::string initial = stream.ReadPString();
  text = AnsiString(initial.c_str());
  align_on_finish = stream.ReadS32();
  tab_stop = true;
}

void TestEdit::FinishCreateSelf() {
  if (align_on_finish) Align.Set(align_on_finish);
}

bool TestEdit::HandleKeyPress(const os::Event& event) {
  uint8_t c = event.char_code;
  if (c == 8) {
    if (!text.IsEmpty()) text = AnsiString(text.c_str(), static_cast<int32_t>(text.Length() - 1));
  } else if (c >= 32 && c != 127 && !(event.modifiers & os::modifier::kCommand)) {
    text.AppendChar(static_cast<char>(c));
  } else {
    return LCommander::HandleKeyPress(event);
  }
  LPane::Refresh();
  return true;
}

void TestEdit::DrawSelf(gfx::Port& port) {
  gfx::Rect r = ToGfx(CalcLocalFrameRect());
  port.EraseRect(r);
  ThemePainter::DrawEditFrame(port, r, StateOf(*this, false, IsTarget()));
  port.TextFont(ThemePainter::kControlFont);
  port.TextSize(ThemePainter::kControlFontSize);
  gfx::FontMetrics m = port.GetFontInfo();
  int32_t baseline = r.top + (r.Height() - m.ascent - m.descent) / 2 + m.ascent;
  port.MoveTo(r.left + 4, baseline);
  port.DrawString(text.ToStdString());
  if (IsTarget()) {
    gfx::Point pen = port.GetPen();
    port.MoveTo(pen.h + 1, baseline - m.ascent);
    port.LineTo(pen.h + 1, baseline + m.descent - 1);
  }
  FirePaint();
}

void TestEdit::BeTarget() {
  SetFocusedControl(this);
  LPane::Refresh();
}

void TestEdit::DontBeTarget() { LPane::Refresh(); }

TestPanel::TestPanel(LStream& stream)
    : LView(stream), TWinControl(stream, this), CAligner(this), CTabGroup(this) {
  align_on_finish = stream.ReadS32();
  tab_stop = stream.ReadBool();
  fill = stream.ReadS32();
}

void TestPanel::FinishCreateSelf() {
  if (align_on_finish) Align.Set(align_on_finish);
}

void TestPanel::DrawSelf(gfx::Port& port) {
  gfx::Rect r = ToGfx(CalcLocalFrameRect());
  port.RGBForeColor({static_cast<uint16_t>(((fill >> 16) & 0xFF) * 257), static_cast<uint16_t>(((fill >> 8) & 0xFF) * 257),
                     static_cast<uint16_t>((fill & 0xFF) * 257)});
  port.PaintRect(r);
  port.RGBForeColor({0x8888, 0x8888, 0x8888});
  port.FrameRect(r);
  FirePaint();
}

TestCheck::TestCheck(LStream& stream, bool is_radio) : LControl(stream), TWinControl(stream, this), radio(is_radio) {}

void TestCheck::FinishCreateSelf() {
  if (TForm* form = FormOf(this); form && radio) form->AddRadio(this);
}

void TestCheck::DrawSelf(gfx::Port& port) {
  gfx::Rect r = ToGfx(CalcLocalFrameRect());
  ThemeState state = StateOf(*this, IsPressed(), false);
  if (radio) {
    ThemePainter::DrawRadioButton(port, r, GetDescriptor(), LControl::GetValue(), state);
  } else {
    ThemePainter::DrawCheckBox(port, r, GetDescriptor(), LControl::GetValue(), state);
  }
}

void TestCheck::HotSpotResult(int16_t) {
  if (radio) {
    LControl::SetValue(1);
    if (TForm* form = FormOf(this)) form->HandleNotification(message::kRadioTurnedOn, static_cast<LControl*>(this));
  } else {
    LControl::SetValue(LControl::GetValue() ? 0 : 1);
  }
}

void TestCheck::TrackingDone(int16_t, bool released_inside) {
  if (TForm* form = FormOf(this)) form->SetControlTrackResult(released_inside);
}

namespace {

// Every theme piece side by side, for the golden picture.
class ThemeGallery : public LPane {
 public:
  explicit ThemeGallery(LStream& stream) : LPane(stream) {}
  void DrawSelf(gfx::Port& port) override {
    port.RGBBackColor({0xDDDD, 0xDDDD, 0xDDDD});
    port.EraseRect(ToGfx(CalcLocalFrameRect()));
    ThemeState normal;
    ThemeState pressed{true, true, true, false};
    ThemeState disabled{false, true, false, false};
    ThemeState focused{true, true, false, true};
    ThemePainter::DrawPushButton(port, {10, 10, 30, 90}, "OK", normal, true);
    ThemePainter::DrawPushButton(port, {13, 100, 33, 170}, "Cancel", normal, false);
    ThemePainter::DrawPushButton(port, {13, 180, 33, 250}, "Pressed", pressed, false);
    ThemePainter::DrawPushButton(port, {13, 260, 33, 330}, "Off", disabled, false);
    ThemePainter::DrawCheckBox(port, {45, 10, 63, 100}, "Check", 1, normal);
    ThemePainter::DrawCheckBox(port, {45, 110, 63, 200}, "Mixed", 2, normal);
    ThemePainter::DrawCheckBox(port, {45, 210, 63, 300}, "Empty", 0, disabled);
    ThemePainter::DrawRadioButton(port, {70, 10, 88, 100}, "On", 1, normal);
    ThemePainter::DrawRadioButton(port, {70, 110, 88, 200}, "Off", 0, focused);
    ThemePainter::DrawEditFrame(port, {98, 10, 120, 150}, normal);
    ThemePainter::DrawEditFrame(port, {98, 165, 120, 305}, focused);
    ThemePainter::DrawPopupButton(port, {130, 10, 150, 150}, "Choice", normal);
    ThemePainter::DrawProgressBar(port, {134, 165, 146, 305}, 40, 0, 100, normal);
    ThemePainter::DrawScrollBar(port, {160, 10, 175, 200}, false, 30, 0, 100, 0, normal);
    ThemePainter::DrawScrollBar(port, {10, 345, 190, 360}, true, 70, 0, 100, 3, normal);
    ThemePainter::DrawSlider(port, {160, 215, 176, 330}, false, 50, 0, 100, normal);
    ThemePainter::DrawTab(port, {190, 10, 210, 80}, "First", true, normal);
    ThemePainter::DrawTab(port, {190, 80, 210, 150}, "Second", false, normal);
    ThemePainter::DrawTabPane(port, {209, 10, 250, 200}, normal);
    ThemePainter::DrawGroupBox(port, {190, 215, 250, 330}, "Group", normal);
    ThemePainter::DrawGrowBox(port, {255, 345, 270, 360}, true);
  }
};

}  // namespace

void RegisterTestClasses() {
  URegistrar::RegisterClass(OSType("xBUT"), [](LStream& s) -> LPane* { return new TestButton(s); });
  URegistrar::RegisterClass(OSType("xEDT"), [](LStream& s) -> LPane* { return new TestEdit(s); });
  URegistrar::RegisterClass(OSType("xPNL"), [](LStream& s) -> LPane* { return new TestPanel(s); });
  URegistrar::RegisterClass(OSType("xCHK"), [](LStream& s) -> LPane* { return new TestCheck(s, false); });
  URegistrar::RegisterClass(OSType("xRAD"), [](LStream& s) -> LPane* { return new TestCheck(s, true); });
  URegistrar::RegisterClass(OSType("xGAL"), [](LStream& s) -> LPane* { return new ThemeGallery(s); });
}

void ShowInFrontAt(TForm& form, os::Point at) {
  form.SetLeft(at.h);
  form.SetTop(at.v);
  form.SetWidth(500);
  form.SetHeight(380);
  form.Show();
  form.Select();
}

TControl* FindControl(LView* view, const std::string& name) {
  if (!view) return nullptr;
  for (LPane* p : view->GetSubPanes()) {
    auto* control = dynamic_cast<TControl*>(p);
    if (control && control->GetName().ToStdString() == name) return control;
    if (auto* sub = dynamic_cast<LView*>(p)) {
      if (TControl* found = FindControl(sub, name)) return found;
    }
  }
  return nullptr;
}

// ----- the event log

void EventLog::Attach(TForm* form) {
  std::vector<TComponent*> components{form};
  std::vector<LView*> views{form};
  while (!views.empty()) {
    LView* v = views.back();
    views.pop_back();
    for (LPane* p : v->GetSubPanes()) {
      if (auto* c = dynamic_cast<TComponent*>(p)) components.push_back(c);
      if (auto* sub = dynamic_cast<LView*>(p)) views.push_back(sub);
    }
  }
  for (TComponent* c : components) {
    c->OnClick.Set(this, &EventLog::Click);
    c->OnDblClick.Set(this, &EventLog::DblClick);
    c->OnEnter.Set(this, &EventLog::Enter);
    c->OnExit.Set(this, &EventLog::Exit);
    c->OnMouseDown.Set(this, &EventLog::MouseDown);
    c->OnMouseUp.Set(this, &EventLog::MouseUp);
  }
}

void EventLog::MouseDown(TObject* sender, int32_t, int32_t, int32_t, int32_t) {
  Note(sender, "MouseDown");
  auto* control = dynamic_cast<TControl*>(sender);
  if (control && !hide_on_press.empty() && control->GetName().ToStdString() == hide_on_press)
    control->Visible.Set(false);
}

void EventLog::Note(TObject* sender, const char* what) {
  auto* c = dynamic_cast<TComponent*>(sender);
  std::string name = c ? c->GetName().ToStdString() : "?";
  if (name.empty()) name = "Form";
  lines.push_back(name + "." + what);
}

std::string EventLog::Take() {
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : " ") + line;
  lines.clear();
  return joined;
}

// ----- goldens

::testing::AssertionResult WindowMatchesGolden(LWindow& window, const std::string& name, int tolerance) {
  window.UpdatePort();
  // The window's own pixels, wrapped (not copied).
  auto capture = [&] { return gfx::Bitmap::WrapSurface(window.GetSystemWindow()->BackingStore()); };
  const gfx::Bitmap actualCopy = *capture();
  const gfx::Bitmap* actual = &actualCopy;
  std::string golden = std::string(ZELK_TESTS_DIR) + "/components/goldens/" + name + ".png";
  const char* update = std::getenv("ZELK_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    if (!gfx::testing::WritePng(golden, *actual)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  std::unique_ptr<gfx::Bitmap> expected;
  if (!gfx::testing::ReadPng(golden, expected)) {
    return ::testing::AssertionFailure() << "no golden " << golden << " (make goldens writes it; look at it first)";
  }
  const bool same_size = expected->Width() == actual->Width() && expected->Height() == actual->Height();
  gfx::Bitmap diff(actual->Width(), actual->Height(), 32);
  auto differing = [&](const gfx::Bitmap& shown) {
    int64_t count = 0;
    for (int32_t y = 0; y < shown.Height(); ++y) {
      for (int32_t x = 0; x < shown.Width(); ++x) {
        gfx::Pixel32 a = shown.ReadPixel32(x, y), e = expected->ReadPixel32(x, y);
        int worst = 0;
        for (int shift = 0; shift <= 16; shift += 8) worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((e >> shift) & 0xFF)));
        bool bad = worst > tolerance;
        count += bad;
        diff.WritePixel32(x, y, bad ? gfx::PackPixel(255, 0, 0) : gfx::PackPixel(230, 230, 230));
      }
    }
    return count;
  };
  int64_t count = same_size ? differing(*actual) : 1;
  if (same_size && count != 0) {
    // A text's caret blinks by the clock: the window is as it should be
    // with the caret at either phase, and a slow machine may take the
    // picture at the other one.
    auto* text = dynamic_cast<MTextEdit*>(GetFocusedControl());
    if (text && text->GetWindow() == &window) {
      const bool shown = text->IsCaretShown();
      text->ToggleCaret();
      if (text->IsCaretShown() != shown) {
        window.UpdatePort();
        if (differing(*capture()) == 0) count = 0;
        text->ToggleCaret();
        window.UpdatePort();
        if (count != 0) differing(*actual);
      }
    }
  }
  if (same_size && count == 0) return ::testing::AssertionSuccess();
  std::string out = std::string(ZELK_GOLDEN_OUT) + "/" + name;
  std::filesystem::create_directories(out);
  gfx::testing::WritePng(out + "/actual.png", *actual);
  gfx::testing::WritePng(out + "/diff.png", diff);
  return ::testing::AssertionFailure() << name << ": " << count << " pixels differ"
                                       << (same_size ? "" : " (and the size)") << "; see " << out;
}

::testing::AssertionResult WindowShowsAFreshDraw(LWindow& window, const std::string& name) {
  window.UpdatePort();
  std::unique_ptr<gfx::Bitmap> shown = gfx::Bitmap::WrapSurface(window.GetSystemWindow()->BackingStore());
  const gfx::Bitmap before = *shown;
  window.Refresh();
  window.UpdatePort();
  std::unique_ptr<gfx::Bitmap> redrawn = gfx::Bitmap::WrapSurface(window.GetSystemWindow()->BackingStore());
  int64_t differing = 0;
  os::Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t y = 0; y < redrawn->Height(); ++y) {
    for (int32_t x = 0; x < redrawn->Width(); ++x) {
      if ((before.ReadPixel32(x, y) & 0xFFFFFF) == (redrawn->ReadPixel32(x, y) & 0xFFFFFF)) continue;
      ++differing;
      box = {std::min(box.top, y), std::min(box.left, x), std::max(box.bottom, y + 1), std::max(box.right, x + 1)};
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  std::string out = std::string(ZELK_GOLDEN_OUT) + "/" + name;
  std::filesystem::create_directories(out);
  gfx::testing::WritePng(out + "/shown.png", before);
  gfx::testing::WritePng(out + "/redrawn.png", *redrawn);
  return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ from a fresh draw, within ("
                                       << box.left << "," << box.top << ")-(" << box.right << "," << box.bottom
                                       << "); see " << out;
}

}  // namespace zelk::testing
