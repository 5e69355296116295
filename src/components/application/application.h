// The component library's application object: the framework application
// joined with a component part.  It routes keys the way every form expects
// (Return and Enter to the default button, Escape and Command-period to the
// cancel button, the function keys to a hook, Tab through the tab order,
// Command keys to the menu commands), keeps the texts of the function keys,
// swaps the menu bar when forms are activated, and shows message boxes.
//
// Also here: TCommonDialog, the base of the file and colour dialogs.
#pragma once

#include <array>
#include <cstdint>

#include "components/base/ansi_string.h"
#include "components/model/component.h"
#include "platform/framework/application.h"
#include "platform/framework/periodical.h"

namespace zelk {

class TForm;
class TMainMenu;

// Commands the application sends for Command keys no menu item takes.
namespace command {
inline constexpr CommandT kHelpOnSelection = 13202;
}

// The host's function-key character and the key index (0 for F1 ... 14 for
// F15) of a virtual key code; -1 for a key that is no function key.
inline constexpr uint8_t kFunctionKeyCharacter = 16;
int32_t FunctionKeyIndex(uint8_t key_code);

// The periodical part gives the application its idle work: SpendTime is
// left to the application class of the program, which starts idling when
// it has work to do.
class TApplication : public LApplication, public TComponent, public LPeriodical {
 public:
  TApplication();
  ~TApplication() override;

  // The one application object, or null.
  static TApplication* Application() { return application_; }

  virtual void Terminate() { Quit(); }
  void ProcessMessages() override;
  void DispatchEvent(const os::Event& event) override;
  virtual void EventKeyDown(const os::Event& event);
  virtual void EventAutoKey(const os::Event& event);
  virtual void EventKeyUp(const os::Event& event);
  virtual void KeyPressed(const os::Event& event);
  // The menu command of a Command key, 0 when no menu item has it.
  virtual CommandT FindKeyCommand(const os::Event& event);
  virtual uint8_t TranslateKey(uint8_t char_code, uint8_t key_code, uint16_t modifiers) { return char_code; }
  virtual void SetFormMenu(TMainMenu* menu);
  TMainMenu* GetCurrentMenuBar() const { return current_menu_bar_; }
  virtual void GetFunctionKeyText(int32_t index, bool shifted, AnsiString& text) const;
  virtual void SetFunctionKeyText(int32_t index, bool shifted, const AnsiString& text);
  // Whether the application handled function key index (0-14).
  virtual bool FunctionKey(int32_t index, uint16_t modifiers) { return false; }
  // Help for a form's context number: this system has no context help, so
  // the request does nothing and answers false.
  virtual bool ContextRequest(int32_t context) { (void)context; return false; }
  virtual void IdleHook() {}
  // Redraws the menu bar of the window that shows the current one.
  virtual void RedrawMenuBar();

  // Shows a message box and answers the button pressed: 1 OK, 2 Cancel,
  // 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.
  int32_t MessageBox(const char* text, const char* caption, int32_t flags);

  void HandleKeyEvent(const os::Event& event) override;
  void HandleKeyUp(const os::Event& event) override { EventKeyUp(event); }

  // The tick at which a form's menu bar was installed (0: no redraw
  // pending); ProcessMessages redraws it after 12 ticks, dispatching after
  // 20, so that switching windows does not flash the bar.
  uint32_t MenuBarRedrawTick = 0;

  // What the menu layer supplies: the command of a Command key in a menu
  // bar (0 when no item has it).
  static CommandT (*menu_key_command)(TMainMenu* menu, const os::Event& event);
  // ... and opening a form's menu bar from the keyboard (F10); false when
  // the form has none.
  static bool (*menu_bar_key)(TForm* form);
  // The menu layer installed a bar: the redraw is deferred.
  void NoteMenuBarInstalled(TMainMenu* menu);

  // Return, Enter, Escape and Command-period on the active form's buttons;
  // true when the key is used up.  Any application object routes its keys
  // through it before they reach the target.
  static bool RouteButtonKey(const os::Event& event, bool& go_on);

 private:
  void RedrawMenuBarWhenDue(uint32_t ticks);

  std::array<AnsiString, 30> function_key_texts_;
  TMainMenu* current_menu_bar_ = nullptr;
  static TApplication* application_;
};

// The active form: the front visible window when it is a form, else null.
TForm* ActiveForm();

class TCommonDialog {
 public:
  virtual ~TCommonDialog() = default;
  virtual bool Execute() { return false; }
  AnsiString Title;
};

}  // namespace zelk
