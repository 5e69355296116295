#include "environment/menus/environment_commands.h"

#include <algorithm>

#include "app/apl_shell.h"
#include "app/apl_task_local.h"
#include "app/front_end.h"
#include "app/reports.h"
#include "app/shell_window.h"
#include "components/text/apl_name_delimiters.h"
#include "environment/dialogs/about_box.h"
#include "environment/help/help_viewer.h"
#include "environment/help/home_page.h"
#include "environment/menus/text_window_menus.h"
#include "environment/printing/printing.h"

namespace zelk {
namespace {

constexpr CommandT kPreferencesCommand = 27;
constexpr CommandT kPrintWindowCommand = 13900;
constexpr CommandT kWorkspaceListingCommand = 13901;

APLTaskLocal* LocalTaskOf(TAPLShellWindow& window) { return dynamic_cast<APLTaskLocal*>(window.task); }

void HelpOnWord(FrontEnd& frontEnd, const std::string& word) {
  if (!frontEnd.showHelpTopic) return;
  std::string description, topic;
  // A word with no topic of its own opens the contents.
  if (word.empty() || !frontEnd.findHelpTopic || !frontEnd.findHelpTopic(word, &description, &topic)) topic.clear();
  frontEnd.showHelpTopic(topic);
}

void PrintListing(FrontEnd& frontEnd, TAPLShellWindow& window) {
  APLTaskLocal* task = LocalTaskOf(window);
  if (!task) return;
  std::unique_ptr<ListingSource> source = MakeTaskListingSource(*task);
  if (source) PrintWorkspaceListing(frontEnd, *source);
}

// The task waits for an ordinary line: not for ⎕ or ⍞ input, not inside an
// execution.
bool TaskWaitsForALine(TAPLShellWindow& window) { return window.task && !window.task->IsBusy(); }

// The About command: in runtime mode, or while the task computes or reads
// ⎕ or ⍞ input, the APL program hears of it first ("onAboutMenu"); when
// its handler takes it, or in runtime mode at all, no box is shown.
void ShowAboutBox(FrontEnd& frontEnd, TAPLShellWindow& window) {
  if ((frontEnd.runtimeMode || !TaskWaitsForALine(window)) && window.task &&
      RaiseSystemEventOn(*window.task, wi_event::kOnAboutMenu) == wi_event::kQueued)
    return;
  if (frontEnd.runtimeMode) return;
  try {
    RunAboutBox(&window);
  } catch (...) {
    ReportOutOfMemory(frontEnd, "Cannot display about box", severity::kReport);
  }
}

}  // namespace

bool ObeyEnvironmentCommand(TAPLShellWindow& window, CommandT command, const EnvironmentWindowText& text) {
  FrontEnd* frontEnd = window.task ? &window.task->GetFrontEnd() : FrontEnd::Current();
  if (!frontEnd) return false;
  using namespace menu_command;
  switch (command) {
    case kHelpContents:
      if (frontEnd->showHelpTopic) frontEnd->showHelpTopic("");
      return true;
    case kHelpSearch:
      if (frontEnd->showHelpTopic) frontEnd->showHelpTopic("SEARCH");
      return true;
    case kHelpOnItem:
      HelpOnWord(*frontEnd, text.wordAtCaret ? text.wordAtCaret() : std::string());
      return true;
    case kKeyboardLayout:
      if (window.shell) window.shell->ShowKeyboardLayoutWindow();
      return true;
    case kHomePage: {
      const HelpViewer* viewer = TheHelpViewer(*frontEnd);
      OpenHomePage(*frontEnd, viewer ? viewer->HelpFolder() : ApplicationHelpFolder());
      return true;
    }
    case kPrintWindowCommand:
      if (text.sessionPrintWidth > 0 && text.lines) {
        PrintSessionLines(*frontEnd, text.lines(), window.GetTitle(), text.sessionPrintWidth);
      } else if (text.colouredLines) {
        PrintColouredLines(*frontEnd, text.colouredLines(), window.GetTitle(), text.lineNumbers);
      } else if (text.lines) {
        PrintTextLines(*frontEnd, text.lines(), window.GetTitle(), text.lineNumbers);
      }
      return true;
    case kWorkspaceListingCommand:
      if (TaskWaitsForALine(window)) PrintListing(*frontEnd, window);
      return true;
    case kPageSetup:
      DoPageSetup(*frontEnd);
      return true;
    case command::kAbout:
      ShowAboutBox(*frontEnd, window);
      return true;
    case kPreferencesCommand:
      // An application has no preferences dialog: its program hears of the
      // command when it handles "onPreferencesMenu".
      if (frontEnd->runtimeMode) {
        if (window.task) RaiseSystemEventOn(*window.task, wi_event::kOnPreferencesMenu);
        return true;
      }
      if (frontEnd->showPreferences) frontEnd->showPreferences(LocalTaskOf(window));
      return true;
    default:
      return false;
  }
}

bool EnvironmentCommandStatus(TAPLShellWindow& window, CommandT command, CommandStatus& status) {
  using namespace menu_command;
  switch (command) {
    case kHelpContents:
    case kHelpSearch:
    case kHelpOnItem:
    case kKeyboardLayout:
    case kHomePage:
    case kPageSetup:
    case command::kAbout:
    case kPreferencesCommand:
      status.enabled = true;
      return true;
    case kPrintWindowCommand:
      status.enabled = !IsPrinterInUse();
      return true;
    case kWorkspaceListingCommand:
      status.enabled = !IsPrinterInUse() && LocalTaskOf(window) && TaskWaitsForALine(window);
      return true;
    default:
      return false;
  }
}

std::string AplWordOfLine(const std::string& text, int32_t column) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = int32_t(text.size());
  const int32_t at = std::clamp(column, 0, length);
  int32_t end = at;
  while (end < length && !IsNameDelimiter(bytes, end, length)) ++end;
  int32_t start = at;
  while (start > 0 && !IsNameDelimiter(bytes, start - 1, length)) --start;
  if (start >= end) return {};
  if (IsHostNameLetter(bytes[start])) {
    if (start > 0 && end < length && text[size_t(start - 1)] == '\'' && text[size_t(end)] == '\'') {
      // A quoted word keeps its quotes.
      --start;
      ++end;
    } else if (start > 0 && text[size_t(start - 1)] == ')') {
      // A system command keeps its parenthesis when only blanks stand before it.
      int32_t before = start - 1;
      while (before > 0 && (text[size_t(before - 1)] == ' ' || text[size_t(before - 1)] == '\t')) --before;
      if (before == 0) --start;
    }
  }
  return text.substr(size_t(start), size_t(end - start));
}

std::string AplSymbolAt(std::string_view text, int32_t offset) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = int32_t(text.size());
  if (offset < 0 || offset >= length || bytes[offset] <= ' ' || !IsNameDelimiter(bytes, offset, length)) return {};
  return std::string(text.substr(size_t(offset), 1));
}

std::vector<std::string> AplHelpWords(std::string_view text, int32_t offset, const std::string& word) {
  std::vector<std::string> words;
  for (std::string candidate : {AplSymbolAt(text, offset), word, AplSymbolAt(text, offset - 1)})
    if (!candidate.empty()) words.push_back(std::move(candidate));
  return words;
}

std::string FirstWithTopic(const std::vector<std::string>& words,
                           const std::function<bool(const std::string&)>& hasTopic) {
  for (const std::string& word : words)
    if (hasTopic && hasTopic(word)) return word;
  return words.empty() ? std::string() : words.front();
}

std::string AplWordOfText(const std::string& text, int32_t offset) {
  const size_t at = std::min(size_t(std::max(offset, 0)), text.size());
  const size_t lineEnd = std::min(text.find_first_of("\r\n", at), text.size());
  const size_t before = at == 0 ? std::string::npos : text.find_last_of("\r\n", at - 1);
  const size_t lineStart = before == std::string::npos ? 0 : before + 1;
  return AplWordOfLine(text.substr(lineStart, lineEnd - lineStart), int32_t(at - lineStart));
}

}  // namespace zelk
