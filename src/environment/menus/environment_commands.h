// The commands every environment window obeys alike, whichever window is
// in front: the Help menu (contents, search, help on the word at the caret,
// the keyboard layout, the home page), printing (the window's text, the
// workspace listing, page setup) and the preferences.  The session, APL
// text and editor windows hand them here from their command handlers.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "environment/printing/printing.h"
#include "platform/framework/commander.h"

namespace zelk {

class TAPLShellWindow;

// What the commands need of the window's text.
struct EnvironmentWindowText {
  std::function<std::vector<std::string>()> lines;  // the host text, line by line
  std::function<std::string()> wordAtCaret;          // the APL word at the caret
  bool lineNumbers = false;                          // printed with line numbers
  // Given: the window prints its lines with these colours instead.
  std::function<std::vector<PrintedLine>()> colouredLines;
  // Not 0: the window is a session, printed as one (the print font at the
  // size its print width fits, long rows continued under themselves).
  int32_t sessionPrintWidth = 0;
};

// Carries out one of the commands: true when it is one of them.
bool ObeyEnvironmentCommand(TAPLShellWindow& window, CommandT command, const EnvironmentWindowText& text);
// Its menu item's state: true when it is one of them.
bool EnvironmentCommandStatus(TAPLShellWindow& window, CommandT command, CommandStatus& status);

// The APL word of a line at a column: a run of name characters, a quoted
// word with its quotes, a system command with its ")" when only blanks
// stand before it; empty when none.
std::string AplWordOfLine(const std::string& line, int32_t column);
// The same at an offset of a whole text whose lines end in CR or LF.
std::string AplWordOfText(const std::string& text, int32_t offset);
// The symbol (a primitive, a bracket, ⎕ alone) at an offset of host text:
// one character, empty for a name character, a blank, a line end or none.
std::string AplSymbolAt(std::string_view text, int32_t offset);
// What help may look up for a caret at the offset, in order: the symbol it
// stands before, `word` (the name or command it touches), the symbol it
// follows; the empty ones left out.
std::vector<std::string> AplHelpWords(std::string_view text, int32_t offset, const std::string& word);
// The first of the words that has a topic, else the first (empty: none).
std::string FirstWithTopic(const std::vector<std::string>& words,
                           const std::function<bool(const std::string&)>& hasTopic);

}  // namespace zelk
