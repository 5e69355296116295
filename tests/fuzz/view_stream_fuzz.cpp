// Feeds arbitrary bytes to the view reader, with the framework's panes,
// views, controls and multi-panel views and a component control registered.
// Damage must be refused with the front end's exception, and every object
// made must be gone with the root view (the sanitizers see the rest).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "components/model/control.h"
#include "host/resources/exception.h"
#include "host/resources/stream.h"
#include "platform/framework/control.h"
#include "platform/framework/multi_panel_view.h"
#include "platform/framework/pane.h"
#include "platform/framework/view_reader.h"

namespace {

// A framework control with the component part, as controls are made from
// view resources.
class StreamControl : public zelk::LControl, public zelk::TControl {
 public:
  explicit StreamControl(zelk::LStream& s) : zelk::LControl(s), zelk::TControl(s, this) {}
};

void Register() {
  using zelk::LPane;
  using zelk::LStream;
  using zelk::OSType;
  zelk::URegistrar::RegisterClass(OSType("pane"), [](LStream& s) -> LPane* { return new zelk::LPane(s); });
  zelk::URegistrar::RegisterClass(OSType("view"), [](LStream& s) -> LPane* { return new zelk::LView(s); });
  zelk::URegistrar::RegisterClass(OSType("cntl"), [](LStream& s) -> LPane* { return new zelk::LControl(s); });
  zelk::URegistrar::RegisterClass(OSType("mpvw"), [](LStream& s) -> LPane* { return new zelk::LMultiPanelView(s); });
  zelk::URegistrar::RegisterClass(OSType("TCTL"), [](LStream& s) -> LPane* { return new StreamControl(s); });
  zelk::URegistrar::RegisterClass(OSType("null"), [](LStream&) -> LPane* { return nullptr; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = (Register(), true);
  (void)registered;
  zelk::LView root;
  root.ResizeFrameTo(400, 300, false);
  zelk::LStream stream(std::span<const uint8_t>(data, size));
  try {
    std::vector<zelk::LPane*> made = zelk::ReadViewObjects(stream, &root);
    root.FinishCreate();
    for (zelk::LPane* pane : made) {
      (void)pane->CalcLocalFrameRect();
      (void)root.FindDeepestSubPaneContaining(pane->GetFrameLocation().h, pane->GetFrameLocation().v);
    }
    root.ResizeFrameBy(17, -9, false);
  } catch (const zelk::LException&) {
    if (!root.GetSubPanes().empty()) std::abort();
  }
  return 0;
}
