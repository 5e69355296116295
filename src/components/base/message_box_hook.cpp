// The message box the component library shows through.
#include "components/base/message_box_hook.h"

#include <cstdio>

namespace zelk {

namespace {

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

int32_t ShowMessageBox(const std::string& text, const std::string& caption, int32_t flags) {
  if (Hook()) return Hook()(text, caption, flags);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return 1;
}

}  // namespace zelk
