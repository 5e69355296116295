// The boxes and dialogs of a server session's program, as the gate shows
// them.
#include "app/session_forms.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "components/controls/buttons.h"
#include "components/controls/label.h"
#include "components/application/message_box.h"
#include "components/model/form.h"
#include "host/exchange/char_translation.h"
#include "platform/framework/pane.h"
#include "platform/framework/periodical.h"
#include "platform/gfx/port.h"

namespace zelk {
namespace {

constexpr int32_t kStripMargin = 12, kStripHeadingHeight = 32, kStripButtonWidth = 150, kStripButtonHeight = 22;
constexpr int32_t kStripHeight = kStripMargin + kStripHeadingHeight + 4 + kStripButtonHeight + 8;
// Wide enough for the heading's two lines and the button.
constexpr int32_t kStripLeastWidth = 420;

// The strip's button: its click interrupts the session.
class StripInterruptButton : public TButton {
 public:
  StripInterruptButton(TForm* form, std::function<void()> interrupt) : TButton(form), interrupt_(std::move(interrupt)) {}
  void FireClick() override {
    // The interrupt takes the form away: nothing of it is touched after.
    const std::function<void()> interrupt = interrupt_;
    if (interrupt) interrupt();
  }

 private:
  std::function<void()> interrupt_;
};

// A plain band of colour: the strip's face, and the lines framing the
// form (with or without a window manager, the form stands apart from the
// session windows behind it).
class StripBand : public LPane {
 public:
  StripBand(LView& view, const os::Rect& frame, gfx::RGBColor colour, SBooleanRect binding) : colour_(colour) {
    PutInside(&view);
    ResizeFrameTo(frame.Width(), frame.Height(), false);
    PlaceInSuperFrameAt(frame.left, frame.top, false);
    SetFrameBinding(binding);
  }
  void DrawSelf(gfx::Port& port) override {
    const os::Rect f = CalcLocalFrameRect();
    const gfx::RGBColor fore = port.ForeColor();
    port.RGBForeColor(colour_);
    port.PaintRect({f.top, f.left, f.bottom, f.right});
    port.RGBForeColor(fore);
  }

 private:
  gfx::RGBColor colour_;
};

// The strip's face and the frame's colour, as the gate's question box has
// them.
constexpr gfx::RGBColor kStripFace{0xDDDD, 0xDDDD, 0xDDDD}, kStripFrame{0x4444, 0x4444, 0x4444};
constexpr int32_t kStripFrameWidth = 2;

bool SessionFormAlive(const TForm* form) {
  const std::vector<TForm*>& forms = TForm::AllForms();
  return std::find(forms.begin(), forms.end(), form) != forms.end();
}

// Looks at the form at every idle moment, as a modal run of it would
// between events.
class SessionFormWatch : public LPeriodical {
 public:
  SessionFormWatch(std::shared_ptr<HeldForm> held, std::function<void()> ended)
      : held_(std::move(held)), ended_(std::move(ended)) {
    StartIdling();
  }

  void SpendTime(const os::Event&) override {
    HeldForm& held = *held_;
    if (held.withdrawn) return Stop();
    TForm* form = held.form;
    if (!SessionFormAlive(form)) return End(0);
    if (form->ModalResult != 0) {
      bool allow = true;
      if (!form->ClosePending) {
        form->OnCloseQuery.Fire(static_cast<TWinControl*>(form), allow);
        if (!SessionFormAlive(form)) return End(0);
      }
      if (!allow) {
        form->ModalResult = 0;
        return;
      }
      const int32_t answer = form->ModalResult;
      form->Hide();
      return End(answer);
    }
    if (!form->IsVisible()) End(form->ModalResult);
  }

 private:
  void End(int32_t answer) {
    held_->answer = answer;
    held_->done = true;
    const std::function<void()> ended = std::move(ended_);
    Stop();
    if (ended) ended();
  }
  void Stop() {
    StopIdling();
    delete this;
  }

  std::shared_ptr<HeldForm> held_;
  std::function<void()> ended_;
};

}  // namespace

std::string SessionFormTitle(const std::string& session, const std::string& server, const std::string& title) {
  // The server's name is host text; a title is the screen set's.
  std::string shown = "From " + (session.empty() ? std::string("a session") : session) + " on " +
                      HostTextToScreenText(server) + ": " + title;
  if (shown.size() > 255) shown.resize(255);
  return shown;
}

void MarkAsSessionForm(TForm& form, const std::string& session, const std::string& server,
                       std::function<void()> interrupt) {
  form.SetDescriptor(SessionFormTitle(session, server, form.GetDescriptor()));
  if (form.GetClientWidth() < kStripLeastWidth) form.SetClientWidth(kStripLeastWidth);
  // Room across the top: the form grows, and what it held moves down
  // whole (its bindings kept from stretching or moving anything meanwhile).
  const std::vector<LPane*> panes = form.GetSubPanes();
  std::vector<SBooleanRect> bindings;
  for (LPane* pane : panes) {
    bindings.push_back(pane->GetFrameBinding());
    pane->SetFrameBinding(SBooleanRect{});
  }
  form.SetClientHeight(form.GetClientHeight() + kStripHeight);
  for (size_t i = 0; i < panes.size(); ++i) {
    panes[i]->MoveBy(0, kStripHeight, false);
    panes[i]->SetFrameBinding(bindings[i]);
  }
  const int32_t width = form.GetClientWidth(), height = form.GetClientHeight();
  new StripBand(form, {0, 0, kStripHeight, width}, kStripFace, {true, true, true, false});
  auto* heading = new TLabel(&form);
  heading->AutoSize.Set(false);
  heading->WordWrap.Set(true);
  heading->ParentControl.Set(&form);
  heading->Left.Set(kStripMargin);
  heading->Top.Set(kStripMargin);
  heading->Width.Set(width - 2 * kStripMargin);
  heading->Height.Set(kStripHeadingHeight);
  const std::string who = session.empty() ? std::string("A session") : "The session \"" + session + "\"";
  heading->Caption.Set(
      AnsiString(who + " on the interpreter server at " + HostTextToScreenText(server) + " shows this."));
  auto* button = new StripInterruptButton(&form, std::move(interrupt));
  button->Caption.Set(AnsiString(kInterruptSessionCaption));
  button->ParentControl.Set(&form);
  button->Left.Set(width - kStripMargin - kStripButtonWidth);
  button->Top.Set(kStripMargin + kStripHeadingHeight + 4);
  button->Width.Set(kStripButtonWidth);
  button->Height.Set(kStripButtonHeight);
  // The frame, over the edges.
  new StripBand(form, {0, 0, kStripFrameWidth, width}, kStripFrame, {true, true, true, false});
  new StripBand(form, {height - kStripFrameWidth, 0, height, width}, kStripFrame, {true, false, true, true});
  new StripBand(form, {0, 0, height, kStripFrameWidth}, kStripFrame, {true, true, false, true});
  new StripBand(form, {0, width - kStripFrameWidth, height, width}, kStripFrame, {false, true, true, true});
  form.Refresh();
}

void WatchSessionForm(std::shared_ptr<HeldForm> held, std::function<void()> ended) {
  new SessionFormWatch(std::move(held), std::move(ended));
}

class FreeBoxes::Runner : public DialogFormRunner {
 public:
  explicit Runner(std::function<void(const std::string&)> log) : log_(std::move(log)) {}
  ~Runner() override {
    // Their watches end at their next idle moment, calling nothing.
    for (Up& box : up_) box.held->withdrawn = true;
  }

  TForm* Run(std::unique_ptr<TForm> form, int32_t& answer) override {
    answer = 0;
    if (up_.size() >= kMostUp) {
      const LPane* text = form->FindPaneByID(TMessageBox::kTextPane);
      log_("not shown, " + std::to_string(kMostUp) + " boxes up: " + form->GetDescriptor() + ": " +
           (text ? text->GetDescriptor() : std::string()));
      return nullptr;
    }
    auto held = std::make_shared<HeldForm>();
    held->form = form.get();
    form->Show();
    form->Select();
    TForm* shown = form.get();
    up_.push_back({std::move(form), held});
    WatchSessionForm(held, [this, shown] {
      // Gone at the watch's idle moment, out of the click that ended it.
      std::erase_if(up_, [shown](const Up& box) { return box.form.get() == shown; });
    });
    return nullptr;
  }

  size_t Count() const { return up_.size(); }

 private:
  struct Up {
    std::unique_ptr<TForm> form;
    std::shared_ptr<HeldForm> held;
  };
  std::function<void(const std::string&)> log_;
  std::vector<Up> up_;
};

FreeBoxes::FreeBoxes(std::function<void(const std::string&)> log)
    : runner_(std::make_unique<Runner>(std::move(log))) {}

FreeBoxes::~FreeBoxes() = default;

void FreeBoxes::Show(const std::function<void()>& show) {
  DialogFormRunner* previous = SetDialogFormRunner(runner_.get());
  show();
  SetDialogFormRunner(previous);
}

size_t FreeBoxes::Up() const { return runner_->Count(); }

}  // namespace zelk
