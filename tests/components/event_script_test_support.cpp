// The event-script runner: a script is a list of commands, one a line, that
// open a form, put synthetic input into the system's queue (so it takes the
// whole road through scancodes, key codes and the event stream), move the
// fake clock, and check what the form and its controls did.
//
//   open ID                      build the form of view resource ID and show it
//   click NAME [DX DY]           press and release over a control (1 s after the last input)
//   clickat NAME X Y [shift] [command] [option]
//                                press and release at a point of the control's frame
//   dragat NAME X1 Y1 X2 Y2      press at one point of the control's frame, move, release at another
//   double NAME                  two clicks 100 ms apart
//   drag FROM TO                 press over FROM, move to TO, release
//   dragmode NAME                NAME drags itself; every control logs drag events
//   type "TEXT"                  a key for each character, with its text (UTF-8: a
//                                character beyond ASCII on a key with none of its own)
//   key NAME [shift] [command] [option]   Tab, Return, Enter, Escape, Delete, Left, ... or a letter
//   idle MS                      run the application's idle time for MS milliseconds
//   timer NAME MS                a timer firing every MS ms that logs NAME.Timer
//   resize W H                   the form's content size
//   zoom 0|1 / collapse 0|1|2    the window's zoom and collapsed states
//   closebox                     the window's close box
//   begin modal ... modal        queue the input between, then run ShowModal
//   refuse close N               the close query refuses the next N closes
//   enable NAME 0|1 / hide NAME / show NAME
//   hideonpress NAME             NAME's mouse-down handler hides it
//   cursor NAME CODE / screen CODE / move NAME   cursors and the mouse
//   wheel NAME N [sideways] [shift]   N notches of the wheel over a control
//   leave                        the mouse leaves the window
//   expect log "A.Click ..."     the events logged since the last expect log
//   expect focus NAME | text NAME "T" | value NAME N | visible NAME 0|1
//   expect frame NAME L T W H | modal N | closed | open | cursor CODE
//   expect scrolled NAME TOP [LEFT]   a scrolling control's scroll position
//   set NAME PROP "VALUE"        a property through the probes (AddScriptProbe)
//   expect state NAME PROP "V"   a property read through the probes
//   snap NAME                    the window against goldens/NAME.png
//   any other command            one that another test file registered
#include <fstream>
#include <map>
#include <sstream>

#include "components/base/cursor_codes.h"
#include "components/model/timer_screen_mouse.h"
#include "components/window_test_support.h"
#include "platform/os/clock.h"
#include "platform/os/cursor.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {

namespace {

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> std::ws && !in.eof()) {
    if (in.peek() == '"') {
      in.get();
      std::getline(in, word, '"');
    } else {
      in >> word;
    }
    words.push_back(word);
  }
  return words;
}

struct NamedKey {
  const char* name;
  uint8_t code;
};
constexpr NamedKey kKeys[] = {
    {"Tab", os::keycode::kTab},         {"Return", os::keycode::kReturn},
    {"Enter", os::keycode::kKeypadEnter}, {"Escape", os::keycode::kEscape},
    {"Delete", os::keycode::kDelete},   {"Left", os::keycode::kLeftArrow},
    {"Right", os::keycode::kRightArrow}, {"Up", os::keycode::kUpArrow},
    {"Down", os::keycode::kDownArrow},  {"Home", os::keycode::kHome},
    {"End", os::keycode::kEnd},         {"F1", os::keycode::kF1},
    {"PageUp", os::keycode::kPageUp},   {"PageDown", os::keycode::kPageDown},
    {"F10", os::keycode::kF10},         {"F13", os::keycode::kF13},
    {"Period", os::keycode::kPeriod},
};

std::vector<ScriptProbe>& Probes() {
  static std::vector<ScriptProbe> probes;
  return probes;
}

uint16_t ModifiersOf(const std::vector<std::string>& w, size_t from) {
  uint16_t modifiers = 0;
  for (size_t i = from; i < w.size(); ++i) {
    if (w[i] == "shift") modifiers |= os::modifier::kShift;
    if (w[i] == "command") modifiers |= os::modifier::kCommand;
    if (w[i] == "option") modifiers |= os::modifier::kOption;
  }
  return modifiers;
}

// A drag log: the drag closures of every control.
class DragLog : public TObject {
 public:
  explicit DragLog(EventLog& log) : log_(log) {}
  void StartDrag(TObject* sender, TDragObject*&) { Note(sender, "StartDrag"); }
  void EndDrag(TObject* sender, TControl* target, int32_t, int32_t) {
    Note(sender, target ? ("EndDrag:" + target->GetName().ToStdString()).c_str() : "EndDrag:none");
  }
  void DragDrop(TObject* sender, TComponent* source, int32_t, int32_t) {
    Note(sender, ("DragDrop:" + source->GetName().ToStdString()).c_str());
  }
  void DragOver(TObject* sender, TComponent*, int32_t, int32_t, int32_t state, bool& accept) {
    Note(sender, ("DragOver" + std::to_string(state)).c_str());
    accept = true;
  }

 private:
  void Note(TObject* sender, const char* what) {
    auto* c = dynamic_cast<TComponent*>(sender);
    log_.lines.push_back((c ? c->GetName().ToStdString() : "?") + "." + what);
  }
  EventLog& log_;
};

class TimerLog : public TObject {
 public:
  TimerLog(EventLog& log, std::string name) : log_(log), name_(std::move(name)) {}
  void Fired(TObject*) { log_.lines.push_back(name_ + ".Timer"); }

 private:
  EventLog& log_;
  std::string name_;
};

// A close query that refuses a number of times, then allows.
class CloseRefusals : public TObject {
 public:
  void Query(TObject*, bool& allow) {
    if (count > 0) {
      --count;
      allow = false;
    }
  }
  int count = 0;
};

std::map<std::string, ScriptCommand>& ExtraCommands() {
  static std::map<std::string, ScriptCommand> commands;
  return commands;
}

class ScriptRun {
 public:
  explicit ScriptRun(std::string path) : path_(std::move(path)) {}

  void Run() {
    std::ifstream in(path_);
    ASSERT_TRUE(in) << "cannot read " << path_;
    std::string line;
    while (std::getline(in, line)) {
      ++line_number_;
      std::vector<std::string> w = Words(line);
      if (w.empty() || w[0][0] == '#') continue;
      SCOPED_TRACE(path_ + ":" + std::to_string(line_number_) + ": " + line);
      Command(w);
      if (::testing::Test::HasFatalFailure()) return;
    }
    for (auto& timer : timers_) timer.reset();
    if (Live()) delete form_;
  }

 private:
  bool Live() const {
    for (TForm* f : TForm::AllForms()) {
      if (f == form_) return true;
    }
    return false;
  }

  TControl* Control(const std::string& name) {
    EXPECT_TRUE(Live()) << "the form is gone";
    if (!Live()) return nullptr;
    TControl* control = FindControl(form_, name);
    EXPECT_TRUE(control) << "no control " << name;
    return control;
  }

  os::Point Centre(const std::string& name, int dh = 0, int dv = 0) {
    TControl* control = Control(name);
    if (!control) return {};
    os::Rect r = control->GetPane()->CalcPortFrameRect();
    return {r.left + r.Width() / 2 + dh, r.top + r.Height() / 2 + dv};
  }

  void Settle() {
    if (!queueing_) Drain(app_);
  }

  void Click(os::Point p, uint16_t modifiers = 0) {
    os::Window* window = form_->GetSystemWindow();
    os::InjectSystemMouse(window, os::EventKind::MouseMoved, p, modifiers);
    os::InjectSystemMouse(window, os::EventKind::MouseDown, p, modifiers);
    os::InjectSystemMouse(window, os::EventKind::MouseUp, p, modifiers);
  }

  // Presses at one point, moves to another in four steps, releases there.
  void Drag(os::Point from, os::Point to) {
    os::Window* window = form_->GetSystemWindow();
    os::InjectSystemMouse(window, os::EventKind::MouseDown, from);
    for (int step = 1; step <= 4; ++step) {
      os::Point at{from.h + (to.h - from.h) * step / 4, from.v + (to.v - from.v) * step / 4};
      os::InjectSystemMouse(window, os::EventKind::MouseMoved, at);
    }
    os::InjectSystemMouse(window, os::EventKind::MouseUp, to);
    Settle();
  }

  // A point of a control's frame, in the window.
  os::Point At(const std::string& name, int x, int y) {
    TControl* control = Control(name);
    if (!control) return {};
    os::Rect r = control->GetPane()->CalcPortFrameRect();
    return {r.left + x, r.top + y};
  }

  void Key(uint8_t code, uint16_t modifiers, const std::string& text) {
    os::InjectSystemKey(form_->GetSystemWindow(), code, true, modifiers, text);
    os::InjectSystemKey(form_->GetSystemWindow(), code, false, modifiers);
  }

  void Command(const std::vector<std::string>& w) {
    const std::string& c = w[0];
    if (c == "open") {
      // A script may go on to another form: the one before goes first.
      if (form_ && Live()) delete form_;
      form_ = new TForm(nullptr, static_cast<int16_t>(std::stoi(w[1])));
      form_->Show();
      log_.Attach(form_);
      Settle();
      log_.Take();
    } else if (c == "click") {
      os::AdvanceFakeClock(1000);
      Click(Centre(w[1], w.size() > 3 ? std::stoi(w[2]) : 0, w.size() > 3 ? std::stoi(w[3]) : 0));
      Settle();
    } else if (c == "clickat") {
      os::AdvanceFakeClock(1000);
      Click(At(w[1], std::stoi(w[2]), std::stoi(w[3])), ModifiersOf(w, 4));
      Settle();
    } else if (c == "dragat") {
      os::AdvanceFakeClock(1000);
      os::Point from = At(w[1], std::stoi(w[2]), std::stoi(w[3]));
      os::InjectSystemMouse(form_->GetSystemWindow(), os::EventKind::MouseMoved, from);
      Drag(from, At(w[1], std::stoi(w[4]), std::stoi(w[5])));
    } else if (c == "set") {
      TControl* control = Control(w[1]);
      bool known = false;
      for (const ScriptProbe& probe : Probes()) {
        if (control && probe.set && probe.set(control, w[2], w.size() > 3 ? w[3] : "")) {
          known = true;
          break;
        }
      }
      EXPECT_TRUE(known) << "no probe sets " << w[2] << " of " << w[1];
      Settle();
    } else if (c == "double") {
      os::AdvanceFakeClock(1000);
      os::Point p = Centre(w[1]);
      Click(p);
      Settle();
      os::AdvanceFakeClock(100);
      Click(p);
      Settle();
    } else if (c == "drag") {
      os::AdvanceFakeClock(1000);
      Drag(Centre(w[1]), Centre(w[2]));
    } else if (c == "dragmode") {
      TControl* control = Control(w[1]);
      if (!control) return;
      control->drag_mode = 1;
      control->OnStartDrag.Set(&drag_log_, &DragLog::StartDrag);
      control->OnEndDrag.Set(&drag_log_, &DragLog::EndDrag);
      for (TControl* other : AllControls()) {
        other->OnDragDrop.Set(&drag_log_, &DragLog::DragDrop);
        other->OnDragOver.Set(&drag_log_, &DragLog::DragOver);
      }
    } else if (c == "type") {
      for (size_t i = 0; i < w[1].size(); ++i) {
        const char ch = w[1][i];
        if (static_cast<uint8_t>(ch) >= 0x80) {
          // A character beyond ASCII (an APL character) comes as a layout
          // gives it: a key with no character of its own, and its text.
          size_t length = 1;
          while (i + length < w[1].size() && (static_cast<uint8_t>(w[1][i + length]) & 0xC0) == 0x80) ++length;
          Key(os::keycode::kIsoSection, 0, w[1].substr(i, length));
          i += length - 1;
          continue;
        }
        for (uint8_t code = 0; code < 0x80; ++code) {
          bool shifted = os::UsCharacterOfKey(code, true) == static_cast<uint8_t>(ch) &&
                         os::UsCharacterOfKey(code, false) != static_cast<uint8_t>(ch);
          if (os::UsCharacterOfKey(code, shifted) == static_cast<uint8_t>(ch)) {
            Key(code, shifted ? os::modifier::kShift : 0, std::string(1, ch));
            break;
          }
        }
      }
      Settle();
    } else if (c == "key") {
      uint16_t modifiers = ModifiersOf(w, 2);
      uint8_t code = 0xFF;
      for (const NamedKey& k : kKeys) {
        if (w[1] == k.name) code = k.code;
      }
      // A single character: the key that gives it unshifted.
      for (uint8_t k = 0; code == 0xFF && w[1].size() == 1 && k < 0x80; ++k) {
        if (os::UsCharacterOfKey(k, false) == static_cast<uint8_t>(w[1][0])) code = k;
      }
      ASSERT_NE(code, 0xFF) << "unknown key " << w[1];
      Key(code, modifiers, {});
      Settle();
    } else if (c == "idle") {
      int ms = std::stoi(w[1]);
      for (int t = 0; t < ms; t += 16) app_.ProcessNextEvent(16);
    } else if (c == "timer") {
      auto timer = std::make_unique<TTimer>();
      auto logger = std::make_unique<TimerLog>(log_, w[1]);
      timer->Interval = std::stoi(w[2]);
      timer->OnTimer.Set(logger.get(), &TimerLog::Fired);
      timers_.push_back(std::move(timer));
      timer_logs_.push_back(std::move(logger));
    } else if (c == "resize") {
      form_->ClientWidth.Set(std::stoi(w[1]));
      form_->ClientHeight.Set(std::stoi(w[2]));
      Settle();
    } else if (c == "zoom") {
      form_->DoSetZoom(w[1] == "1");
      Settle();
    } else if (c == "collapse") {
      form_->Collapsed.Set(std::stoi(w[1]));
      Settle();
    } else if (c == "closebox") {
      os::Event e;
      e.kind = os::EventKind::CloseBox;
      e.window = form_->GetSystemWindow();
      os::PostEvent(e);
      Settle();
    } else if (c == "refuse") {
      close_refusals_.count = std::stoi(w[2]);
      form_->OnCloseQuery.Set(&close_refusals_, &CloseRefusals::Query);
    } else if (c == "enable") {
      if (TControl* control = Control(w[1])) control->Enabled.Set(w[2] == "1");
      Settle();
    } else if (c == "hideonpress") {
      log_.hide_on_press = w[1];
    } else if (c == "hide" || c == "show") {
      if (TControl* control = Control(w[1])) control->Visible.Set(c == "show");
      Settle();
    } else if (c == "cursor") {
      if (TControl* control = Control(w[1])) control->Cursor.Set(std::stoi(w[2]));
    } else if (c == "screen") {
      screen_.Cursor.Set(std::stoi(w[1]));
    } else if (c == "move") {
      os::AdvanceFakeClock(100);
      os::InjectSystemMouse(form_->GetSystemWindow(), os::EventKind::MouseMoved, Centre(w[1]));
      Settle();
    } else if (c == "wheel") {
      // Notches over the control's centre: away from the user positive;
      // "sideways" turns the horizontal wheel (right positive).
      os::AdvanceFakeClock(100);
      const int32_t notches = std::stoi(w[2]);
      const bool sideways = w.size() > 3 && w[3] == "sideways";
      os::InjectSystemWheel(form_->GetSystemWindow(), Centre(w[1]), sideways ? notches : 0, sideways ? 0 : notches,
                            ModifiersOf(w, 3));
      Settle();
    } else if (c == "leave") {
      os::Event left;
      left.kind = os::EventKind::MouseLeft;
      left.window = form_->GetSystemWindow();
      os::PostEvent(left);
      Settle();
    } else if (c == "begin") {
      queueing_ = true;
    } else if (c == "modal") {
      queueing_ = false;
      // A run that nothing ends would spin on the fake clock for ever: a
      // minute of it ends the run with -99.
      TForm* form = form_;
      uint64_t guard = os::AddTimer(60000, 0, [form] { form->ModalResult = -99; });
      modal_result_ = form_->ShowModal();
      os::CancelTimer(guard);
      Settle();
    } else if (c == "snap") {
      ASSERT_TRUE(Live());
      EXPECT_TRUE(WindowMatchesGolden(*form_, w[1], 8));
    } else if (c == "expect") {
      Expect(w);
    } else if (auto extra = ExtraCommands().find(c); extra != ExtraCommands().end()) {
      extra->second(form_, w);
      Settle();
    } else {
      FAIL() << "unknown command " << c;
    }
  }

  std::vector<TControl*> AllControls() {
    std::vector<TControl*> controls;
    std::vector<LView*> views{form_};
    while (!views.empty()) {
      LView* v = views.back();
      views.pop_back();
      for (LPane* p : v->GetSubPanes()) {
        if (auto* control = dynamic_cast<TControl*>(p)) controls.push_back(control);
        if (auto* sub = dynamic_cast<LView*>(p)) views.push_back(sub);
      }
    }
    return controls;
  }

  void Expect(const std::vector<std::string>& w) {
    const std::string& what = w[1];
    if (what == "log") {
      EXPECT_EQ(log_.Take(), w.size() > 2 ? w[2] : "");
    } else if (what == "focus") {
      auto* focused = GetFocusedControl();
      EXPECT_EQ(focused ? focused->GetName().ToStdString() : "none", w[2]);
    } else if (what == "text") {
      if (TControl* control = Control(w[2])) {
        EXPECT_EQ(control->GetText().ToStdString(), w[3]);
      }
    } else if (what == "value") {
      if (TControl* control = Control(w[2])) {
        EXPECT_EQ(control->GetPane()->GetValue(), std::stoi(w[3]));
      }
    } else if (what == "visible") {
      if (TControl* control = Control(w[2])) {
        EXPECT_EQ(control->GetVisible(), w[3] == "1");
      }
    } else if (what == "frame") {
      TControl* control = Control(w[2]);
      if (!control) return;
      EXPECT_EQ(control->GetLeft(), std::stoi(w[3])) << "left";
      EXPECT_EQ(control->GetTop(), std::stoi(w[4])) << "top";
      EXPECT_EQ(control->GetWidth(), std::stoi(w[5])) << "width";
      EXPECT_EQ(control->GetHeight(), std::stoi(w[6])) << "height";
    } else if (what == "scrolled") {
      // The scroll position (top, and left when given) of a scrolling control.
      TControl* control = Control(w[2]);
      auto* view = control ? dynamic_cast<LView*>(control->GetPane()) : nullptr;
      EXPECT_TRUE(view) << w[2] << " does not scroll";
      if (!view) return;
      EXPECT_EQ(view->GetScrollPosition().v, std::stoi(w[3])) << w[2] << " top";
      if (w.size() > 4) EXPECT_EQ(view->GetScrollPosition().h, std::stoi(w[4])) << w[2] << " left";
    } else if (what == "modal") {
      EXPECT_EQ(modal_result_, std::stoi(w[2]));
    } else if (what == "closed") {
      EXPECT_TRUE(!Live() || !form_->IsVisible());
    } else if (what == "open") {
      EXPECT_TRUE(Live() && form_->IsVisible());
    } else if (what == "state") {
      TControl* control = Control(w[2]);
      std::optional<std::string> value;
      for (const ScriptProbe& probe : Probes()) {
        if (control && probe.get && (value = probe.get(control, w[3]))) break;
      }
      EXPECT_TRUE(value.has_value()) << "no probe reads " << w[3] << " of " << w[2];
      if (value) {
        EXPECT_EQ(*value, w.size() > 4 ? w[4] : "") << w[2] << " " << w[3];
      }
    } else if (what == "cursor") {
      EXPECT_EQ(os::CurrentCursor(), &CursorForCode(std::stoi(w[2])));
    } else if (auto extra = ExtraCommands().find("expect " + what); extra != ExtraCommands().end()) {
      extra->second(form_, w);
    } else {
      FAIL() << "unknown expectation " << what;
    }
  }

  std::string path_;
  int line_number_ = 0;
  TestApplication app_;
  TForm* form_ = nullptr;
  EventLog log_;
  DragLog drag_log_{log_};
  std::vector<std::unique_ptr<TTimer>> timers_;
  std::vector<std::unique_ptr<TimerLog>> timer_logs_;
  bool queueing_ = false;
  TScreen screen_;
  CloseRefusals close_refusals_;
  int32_t modal_result_ = 0;
};

}  // namespace

void RegisterScriptCommand(const std::string& name, ScriptCommand command) {
  ExtraCommands()[name] = std::move(command);
}

void AddScriptProbe(ScriptProbe probe) { Probes().push_back(std::move(probe)); }

void RunEventScript(const std::string& path) {
  StartHeadlessWindows();
  ScriptRun run(path);
  run.Run();
}

}  // namespace zelk::testing
