// The about box: the application's and the interpreter's versions in a
// small form; any click closes it, and so do Return, Enter, Escape and the
// space bar.
#pragma once

#include <cstdint>
#include <string>

#include "components/model/form.h"

namespace zelk {

// "Version 1.2.3 / 6.00": the application's three numbers, then the
// interpreter's version number (600) as a whole part and two digits after
// the point.
std::string AboutVersionText(int major, int minor, int third, uint32_t interpreterVersion);
// The same for this build's application version text ("major.minor.third").
std::string AboutVersionText(const std::string& applicationVersion, uint32_t interpreterVersion);

class TAboutBox : public TForm {
 public:
  static constexpr int16_t kViewId = 1007;
  static constexpr int32_t kVersionPane = 5103;
  explicit TAboutBox(TComponent* owner);

  void ClickInContent(const os::Event& event) override;
  bool HandleKeyPress(const os::Event& event) override;
};

// Shows the about box modally, centred over the window in front (the one
// it was asked from), until it is clicked or a closing key is pressed.
void RunAboutBox(TComponent* owner);

}  // namespace zelk
