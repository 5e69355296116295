// The application object: key routing, function keys, menu-bar switching
// and message boxes.
#include "components/application/application.h"

#include <memory>

#include "components/application/menus.h"
#include "components/application/message_box.h"
#include "components/model/form.h"
#include "components/model/win_control.h"
#include "host/resources/exception.h"
#include "platform/framework/control.h"
#include "platform/framework/window.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk {

TApplication* TApplication::application_ = nullptr;
CommandT (*TApplication::menu_key_command)(TMainMenu* menu, const os::Event& event) = nullptr;
bool (*TApplication::menu_bar_key)(TForm* form) = nullptr;

namespace {

// The function keys' virtual key codes, F1 to F15.
constexpr uint8_t kFunctionKeyCodes[15] = {
    os::keycode::kF1,  os::keycode::kF2,  os::keycode::kF3,  os::keycode::kF4,  os::keycode::kF5,
    os::keycode::kF6,  os::keycode::kF7,  os::keycode::kF8,  os::keycode::kF9,  os::keycode::kF10,
    os::keycode::kF11, os::keycode::kF12, os::keycode::kF13, os::keycode::kF14, os::keycode::kF15,
};

// Ticks after a form's menu bar was installed before it is drawn.
constexpr uint32_t kRedrawDelayProcessing = 12;
constexpr uint32_t kRedrawDelayDispatch = 20;

bool IsKeyDownKind(const os::Event& event) {
  return event.kind == os::EventKind::KeyDown || event.kind == os::EventKind::TextInput;
}

}  // namespace

int32_t FunctionKeyIndex(uint8_t key_code) {
  for (int32_t i = 0; i < 15; ++i) {
    if (kFunctionKeyCodes[i] == key_code) return i;
  }
  return -1;
}

TForm* ActiveForm() {
  for (LWindow* window : LWindow::AllWindows()) {
    if (!window->IsVisible() || window->HasAttribute(window_attr::kFloating)) continue;
    return dynamic_cast<TForm*>(window);
  }
  return nullptr;
}

TApplication::TApplication() {
  application_ = this;
  InstallMenuHooks();
}

TApplication::~TApplication() {
  if (application_ == this) application_ = nullptr;
}

void TApplication::RedrawMenuBarWhenDue(uint32_t ticks) {
  if (MenuBarRedrawTick != 0 && os::Ticks() - MenuBarRedrawTick > ticks) {
    RedrawMenuBar();
    MenuBarRedrawTick = 0;
  }
}

void TApplication::ProcessMessages() {
  RedrawMenuBarWhenDue(kRedrawDelayProcessing);
  LApplication::ProcessMessages();
}

void TApplication::DispatchEvent(const os::Event& event) {
  RedrawMenuBarWhenDue(kRedrawDelayDispatch);
  LApplication::DispatchEvent(event);
}

void TApplication::RedrawMenuBar() {
  if (TForm* form = ActiveForm()) form->Refresh();
}

void TApplication::SetFormMenu(TMainMenu* menu) {
  if (TForm::install_form_menu) {
    TForm::install_form_menu(menu);
  } else {
    NoteMenuBarInstalled(menu);
  }
}

void TApplication::NoteMenuBarInstalled(TMainMenu* menu) {
  current_menu_bar_ = menu;
  if (menu) {
    MenuBarRedrawTick = os::Ticks();
    if (MenuBarRedrawTick == 0) MenuBarRedrawTick = 1;
  } else {
    MenuBarRedrawTick = 0;
    RedrawMenuBar();
  }
}

void TApplication::GetFunctionKeyText(int32_t index, bool shifted, AnsiString& text) const {
  if (index < 0 || index > 14) return;
  text = function_key_texts_[static_cast<size_t>(index + (shifted ? 15 : 0))];
}

void TApplication::SetFunctionKeyText(int32_t index, bool shifted, const AnsiString& text) {
  if (index < 0 || index > 14) return;
  function_key_texts_[static_cast<size_t>(index + (shifted ? 15 : 0))] = text;
}

int32_t TApplication::MessageBox(const char* text, const char* caption, int32_t flags) {
  auto box = std::make_unique<TMessageBox>(this);
  int32_t result = box->Execute(text, caption, flags);
  TMessageBox* raw = box.release();
  // A handler may have freed the box during its run.
  for (TForm* form : TForm::AllForms()) {
    if (form == raw) {
      delete raw;
      break;
    }
  }
  return result;
}

// ----- keys

void TApplication::HandleKeyEvent(const os::Event& event) {
  if (event.kind == os::EventKind::AutoKey) {
    EventAutoKey(event);
  } else {
    EventKeyDown(event);
  }
}

CommandT TApplication::FindKeyCommand(const os::Event& event) {
  if (!(event.modifiers & os::modifier::kCommand) || !menu_key_command) return 0;
  TForm* form = ActiveForm();
  return menu_key_command(form ? form->GetMenu() : current_menu_bar_, event);
}

void TApplication::EventKeyDown(const os::Event& event) {
  bool command_key = (event.modifiers & os::modifier::kCommand) != 0;
  if (command_key) {
    if (TForm* form = ActiveForm()) form->NotifyMenu();
    UpdateMenus();
  }
  os::Event key = event;
  if (auto* component = dynamic_cast<TComponent*>(GetTarget()); component && IsKeyDownKind(event)) {
    component->FireKeyDown(key);
  }
  if (command_key && key.char_code != 0) {
    CommandT command = FindKeyCommand(key);
    if (command == 0) {
      uint8_t c = key.char_code;
      if (c == 'q' || c == 'Q') {
        command = command::kQuit;
      } else if (c == 'i' || c == 'I') {
        command = command::kHelpOnSelection;
      } else {
        KeyPressed(key);
        return;
      }
    }
    if (LCommander* target = GetTarget()) target->ProcessCommand(command, nullptr);
    return;
  }
  KeyPressed(key);
}

void TApplication::EventAutoKey(const os::Event& event) {
  os::Event key = event;
  if (auto* component = dynamic_cast<TComponent*>(GetTarget())) component->FireKeyDown(key);
  KeyPressed(key);
}

void TApplication::EventKeyUp(const os::Event& event) {
  os::Event key = event;
  if (auto* component = dynamic_cast<TComponent*>(GetTarget())) component->FireKeyUp(key);
}

bool TApplication::RouteButtonKey(const os::Event& event, bool& go_on) {
  go_on = true;
  TForm* form = ActiveForm();
  if (!form) return false;
  bool command_key = (event.modifiers & os::modifier::kCommand) != 0;
  bool return_key = (event.char_code == 13 || event.char_code == 3) && !command_key;
  bool cancel_key = (event.char_code == 27 && event.key_code == os::keycode::kEscape) ||
                    (command_key && event.char_code == '.');
  if (!return_key && !cancel_key) return false;
  TComponent* focused = GetFocusedControl();
  TControl* button = nullptr;
  if (return_key) {
    if (focused && focused->wants_return) return false;
    if (!form->DefaultButton) {
      // Return with nothing to press: dropped while something has the focus.
      if (focused) go_on = false;
      return !go_on;
    }
    button = form->DefaultButton;
  } else {
    if (!form->CancelButton) return false;
    button = form->CancelButton;
  }
  go_on = false;
  // The button takes the focus: the focused control hears that it loses it
  // (its exit handler may take it back, and then nothing is pressed), and
  // the button that it has it, so that the focus and its events agree.
  SetFocusedControl(button);
  if (focused && focused != button && focused->OnExit.IsSet()) {
    focused->FireExit();
    if (GetFocusedControl() != button) return true;
  }
  if (focused != button) {
    button->FireEnter();
    if (GetFocusedControl() != button) return true;
  }
  LPane* pane = button->GetPane();
  if (!pane || !pane->IsEnabled() || !pane->IsVisible()) return true;
  if (auto* control = dynamic_cast<LControl*>(pane)) control->SimulateHotSpotClick(1);
  button->FireClick();
  return true;
}

void TApplication::KeyPressed(const os::Event& event) {
  bool go_on = true;
  if (RouteButtonKey(event, go_on) || !go_on) return;
  LCommander* target = GetTarget();
  if (!target) return;
  if (event.char_code == kFunctionKeyCharacter) {
    int32_t index = FunctionKeyIndex(event.key_code);
    if (index >= 0 && FunctionKey(index, event.modifiers)) return;
    // F10 alone opens the active form's menu bar.
    constexpr int32_t kF10 = 9;
    if (index == kF10 && !(event.modifiers & (os::modifier::kShift | os::modifier::kCommand | os::modifier::kOption)) &&
        menu_bar_key && menu_bar_key(ActiveForm())) {
      return;
    }
  }
  if (event.char_code == 9 && HandleTabKey(event)) return;
  os::Event translated = event;
  translated.char_code = TranslateKey(event.char_code, event.key_code, event.modifiers);
  if (auto* component = dynamic_cast<TComponent*>(target)) {
    if (component->FireKeyPress(translated)) return;
  }
  target->ProcessKeyPress(translated);
}

}  // namespace zelk
