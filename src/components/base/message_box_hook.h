// Message boxes as the component library shows them (the text controls'
// file and printing errors): a text, a caption and the flag bits of the
// application's message box, answered with the button pressed.  The
// application installs its own box; until it does, the message goes to
// the standard error and the answer is 1 (OK).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelk {

using MessageBoxHook = std::function<int32_t(const std::string& text, const std::string& caption, int32_t flags)>;

void SetMessageBoxHook(MessageBoxHook hook);
int32_t ShowMessageBox(const std::string& text, const std::string& caption, int32_t flags);

// While one lives, the boxes the library would show are kept here instead,
// each answered OK: for a caller that tells the failures its own way (an
// interface object's request tells its program).  Main thread.
class CaughtMessageBoxes {
 public:
  CaughtMessageBoxes();
  ~CaughtMessageBoxes();
  CaughtMessageBoxes(const CaughtMessageBoxes&) = delete;
  CaughtMessageBoxes& operator=(const CaughtMessageBoxes&) = delete;
  // The texts, oldest first.
  const std::vector<std::string>& Texts() const { return texts_; }

 private:
  MessageBoxHook shown_;
  std::vector<std::string> texts_;
};

// The caption of error messages and the flags of a box with one OK button
// and the stop icon.
inline constexpr const char* kErrorCaption = "ZELK Error";
inline constexpr int32_t kOkStopIcon = 65;

}  // namespace zelk
