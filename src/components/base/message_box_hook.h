// Message boxes as the component library shows them (the text controls'
// file and printing errors): a text, a caption and the flag bits of the
// application's message box, answered with the button pressed.  The
// application installs its own box; until it does, the message goes to
// the standard error and the answer is 1 (OK).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zelk {

using MessageBoxHook = std::function<int32_t(const std::string& text, const std::string& caption, int32_t flags)>;

void SetMessageBoxHook(MessageBoxHook hook);
int32_t ShowMessageBox(const std::string& text, const std::string& caption, int32_t flags);

// The caption of error messages and the flags of a box with one OK button
// and no icon.
inline constexpr const char* kErrorCaption = "ZELK Error";
inline constexpr int32_t kOkNoIcon = 65;

}  // namespace zelk
