// The application's message box: a modal form of our own with the text and
// the buttons the flags ask for (Yes/No/Cancel, Abort/Retry/Ignore, Yes/No,
// Retry/Cancel, OK/Cancel or OK, tested in that order).  Line ends in the
// text break lines; the text is cut at 254 characters.  Return presses the
// default button, Escape the Cancel (or last) one.
#pragma once

#include <string>
#include <vector>

namespace zelk {

struct MessageBoxButton {
  const char* title;
  int answer;
};

// The buttons of a flag word, left to right, and the one Return presses.
std::vector<MessageBoxButton> MessageBoxButtons(int flags, size_t& defaultIndex);

// Shows the box modally; answers the button's code (msgbox::kAnswer...).
int ShowMessageBox(const std::string& text, const std::string& caption, int flags);

}  // namespace zelk
