// Host-call family 1 in the window application: the services that need
// the screen, the session window or the application's document list.
#include "wi/hostcalls/host_system_info.h"

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/application.h"
#include "app/front_end.h"
#include "app/host_call_families.h"
#include "app/shell_window.h"
#include "components/dialogs/printer.h"
#include "components/model/form.h"
#include "components/model/timer_screen_mouse.h"
#include "host/calls/system_family.h"
#include "host/exchange/exchange_arrays.h"
#include "platform/os/event_loop.h"
#include "wi/hostcalls/host_windows.h"
#include "wi/hostcalls/item_dialog.h"

namespace zelk {

namespace {

// The screen's cursors.
constexpr int32_t kDefaultCursor = 0;
constexpr int32_t kArrow = 1;

FrontEnd* TheFrontEnd() { return FrontEnd::Current(); }

class WindowSystemHost final : public SystemFamilyHost {
 public:
  HostCallState& State() override { return GetTaskHostCallState(); }
  Settings* FrontEndSettings() override {
    FrontEnd* frontEnd = TheFrontEnd();
    return frontEnd != nullptr ? &frontEnd->settings : nullptr;
  }
  int TranslationPair() override {
    FrontEnd* frontEnd = TheFrontEnd();
    return frontEnd != nullptr ? frontEnd->settings.translationPair : kDefaultTranslationPair;
  }

  int ReadTypeahead(uint8_t* destination, int64_t room) override {
    APLTask* task = CallingTask();
    TForm* form = task != nullptr ? FindHostWindowOf(*task, hostwindow::kSession) : nullptr;
    auto* session = dynamic_cast<TAPLShellWindow*>(form);
    if (session == nullptr) return xarray::kDomain;
    if (room < 20) return xarray::kWsFull;
    // The keys go straight where the vector's data lies, with room for the
    // NUL the window ends them with.
    size_t count = 0;
    if (session->ReadTypeahead(reinterpret_cast<char*>(destination + 16), size_t(room - 20),
                               count) != 0)
      return xarray::kWsFull;
    return XArrayMakeBytes(destination, destination + 16, uint32_t(count), room);
  }

  int ReadMouse(uint8_t* destination, int64_t room) override {
    TForm* form = FindHostWindow(GetTaskHostCallState().currentWindow);
    if (form == nullptr) return hostcall::kNoSuchObject;
    if (room < 28) return xarray::kWsFull;
    const os::Point global = os::GlobalMouse();
    int32_t x = global.h;
    int32_t y = global.v;
    form->ScreenToClient(x, y);
    const int32_t words[3] = {y, x, os::MouseButtonDown() ? 1 : 0};
    return XArrayMakeIntVector(destination, words, 3, room);
  }

  int ReadItemDialog(uint8_t* destination, int64_t room) override {
    TScreen* screen = Screen;
    const int32_t saved = screen != nullptr ? screen->GetCursor() : kDefaultCursor;
    if (screen != nullptr) screen->SetCursor(kArrow);
    const int code = RunItemDialog(destination, room);
    if (screen != nullptr) screen->SetCursor(saved);
    return code;
  }

  std::vector<std::string> Documents() override {
    CZELK* application = Application();
    return application != nullptr ? application->DocumentList() : std::vector<std::string>();
  }
  bool PrintRequested() override {
    CZELK* application = Application();
    return application != nullptr && application->PrintRequested();
  }

  int SetProgramCursor(int32_t cursor) override {
    if (Screen != nullptr) Screen->SetCursor(cursor);
    GetTaskHostCallState().cursorFlag = 1;
    return 0;
  }

  // Switches the APL keyboard on or off when it is not so already, and
  // tells the task's windows.
  int SetAplKeyboard(bool on) override {
    FrontEnd* frontEnd = TheFrontEnd();
    if (frontEnd == nullptr || frontEnd->settings.block.apl_keyboard == on) return 0;
    SetKeyboardMode(frontEnd->settings.block, on ? 3 : 4);
    APLTask* task = CallingTask();
    if (task != nullptr && task->shell != nullptr)
      task->shell->BroadcastToWindows(window_kind::kAny, session_message::kKeyboardMode);
    return 0;
  }

  int RunPrintDialog(bool pageSetup) override {
    TScreen* screen = Screen;
    const int32_t saved = screen != nullptr ? screen->GetCursor() : kDefaultCursor;
    if (screen != nullptr) screen->SetCursor(kArrow);
    bool accepted;
    if (pageSetup) {
      TPrinterSetupDialog dialog;
      accepted = dialog.Execute();
    } else {
      TPrintDialog dialog;
      accepted = dialog.Execute();
    }
    if (screen != nullptr) screen->SetCursor(saved);
    GetTaskHostCallState().dialogResult = accepted ? 1 : 0;
    return 0;
  }

  void SetFlag(int32_t which, uint8_t value) override {
    FrontEnd* frontEnd = TheFrontEnd();
    if (frontEnd == nullptr) return;
    (which == 0 ? frontEnd->libraryFolderFlag : frontEnd->rightArrowBlankFlag) = value;
  }

 private:
  static CZELK* Application() {
    FrontEnd* frontEnd = TheFrontEnd();
    return frontEnd != nullptr ? ApplicationServingFrontEnd(*frontEnd) : nullptr;
  }
};

}  // namespace

int HostCallSystemRead(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* /*name*/,
                       uint32_t /*nameLength*/, uint8_t* destination, int64_t room) {
  WindowSystemHost host;
  return SystemInfoService(host, subFunction, a2, a3, destination, room);
}

int HostCallSystemWrite(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* /*name*/,
                        uint32_t /*nameLength*/, const uint8_t* value, uint64_t bytes) {
  WindowSystemHost host;
  return SystemStateService(host, subFunction, a2, a3, value, bytes);
}

}  // namespace zelk
