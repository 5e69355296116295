// The environment tests' resources and modal runs.
#include "environment/menu_dialog_test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "components/model/control.h"
#include "host/resources/resource_store.h"
#include "platform/framework/resource_compiler.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"

namespace zelk::testing {

void StartMenuDialogTestWindows() {
  StartHeadlessWindows();
  static bool compiled = false;
  if (compiled) return;
  std::vector<std::filesystem::path> sources;
  for (const auto& entry : std::filesystem::directory_iterator(ZELK_TESTS_DIR "/environment")) {
    if (entry.path().extension() == ".zr") sources.push_back(entry.path());
  }
  std::sort(sources.begin(), sources.end());
  for (const std::filesystem::path& path : sources) {
    std::ifstream in(path);
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ResourceCompileResult result =
        CompileResourceSource(source, path.string(), ZELK_TESTS_DIR "/environment", ResourceStore::Application());
    ASSERT_TRUE(result.ok) << result.error;
  }
  compiled = true;
}

int32_t RunModalWith(TForm& form, const std::function<void(TForm&)>& act) {
  uint64_t start = os::AddTimer(50, 0, [&form, &act] { act(form); });
  uint64_t guard = os::AddTimer(60000, 0, [&form] { form.ModalResult = -99; });
  int32_t result = form.ShowModal();
  os::CancelTimer(start);
  os::CancelTimer(guard);
  return result;
}

void ClickControl(TForm& form, TControl& control, bool twice) {
  os::Rect r = control.GetPane()->CalcPortFrameRect();
  ClickControlAt(form, control, r.Width() / 2, r.Height() / 2, twice);
}

void PressCloseBox(TForm& form) {
  os::Event e;
  e.kind = os::EventKind::CloseBox;
  e.window = form.GetSystemWindow();
  os::PostEvent(e);
}

void ClickControlAt(TForm& form, TControl& control, int x, int y, bool twice) {
  os::Rect r = control.GetPane()->CalcPortFrameRect();
  os::Point p{r.left + x, r.top + y};
  os::Window* window = form.GetSystemWindow();
  os::AdvanceFakeClock(1000);
  for (int i = 0; i < (twice ? 2 : 1); ++i) {
    if (i > 0) os::AdvanceFakeClock(100);
    os::InjectSystemMouse(window, os::EventKind::MouseMoved, p);
    os::InjectSystemMouse(window, os::EventKind::MouseDown, p);
    os::InjectSystemMouse(window, os::EventKind::MouseUp, p);
  }
}

void PressKey(TForm& form, uint8_t code, uint16_t modifiers, const std::string& text) {
  os::InjectSystemKey(form.GetSystemWindow(), code, true, modifiers, text);
  os::InjectSystemKey(form.GetSystemWindow(), code, false, modifiers);
}

}  // namespace zelk::testing
