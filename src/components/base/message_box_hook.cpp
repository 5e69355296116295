// The message box the component library shows through.
#include "components/base/message_box_hook.h"

#include <cstdio>
#include <utility>

#include "host/exchange/host_text.h"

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
  // A box's text is in the screen's characters; standard error takes UTF-8.
  std::fprintf(stderr, "%s: %s\n", MessageTextAsUtf8(caption).c_str(), MessageTextAsUtf8(text).c_str());
  return 1;
}

CaughtMessageBoxes::CaughtMessageBoxes() : shown_(std::move(Hook())) {
  Hook() = [this](const std::string& text, const std::string&, int32_t) {
    texts_.push_back(text);
    return 1;
  };
}

CaughtMessageBoxes::~CaughtMessageBoxes() { Hook() = std::move(shown_); }

}  // namespace zelk
