// The cursor context: the token under the mouse, what the task says it is,
// and the context menu's commands on it.
#include "environment/windows/cursor_context.h"

#include <algorithm>
#include <new>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/chartable_arrays.h"
#include "app/front_end.h"
#include "components/controls/menu_track.h"
#include "components/text/apl_name_delimiters.h"
#include "environment/dialogs/reported_making.h"
#include "environment/editor/editor_document.h"
#include "environment/inspection/properties_window.h"
#include "environment/inspection/workspace_inspector.h"
#include "environment/menus/environment_commands.h"
#include "environment/menus/menu_bar_sets.h"
#include "environment/windows/chart_window.h"
#include "environment/windows/display_window.h"
#include "environment/windows/edit_window.h"
#include "environment/windows/shell_text.h"
#include "environment/windows/watch_window.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/resources/exception.h"
#include "platform/os/event_loop.h"

namespace zelk {

namespace {

constexpr int kLocalisedBit = 0x80;
constexpr int kNoName = 15;
constexpr int kSystemNameClass = 9;

bool IsEditorKind(int kind) { return kind == window_kind::kFunctionEditor || kind == window_kind::kDebugger; }

bool IsFunctionClass(int cls) { return cls <= 2 || (cls >= 11 && cls <= 14); }

bool IsBlankOrTab(uint8_t c) { return c == ' ' || c == '\t'; }

bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

// Whether the line's text holds ⎕ followed by w and i (either case).
bool CallsWindowing(std::string_view lineLeft) {
  for (size_t i = 0; i + 2 < lineLeft.size(); ++i) {
    if (!IsHostQuad(uint8_t(lineLeft[i]))) continue;
    const char w = lineLeft[i + 1], n = lineLeft[i + 2];
    if ((w == 'w' || w == 'W') && (n == 'i' || n == 'I')) return true;
  }
  return false;
}

uint32_t TypeWordOf(const std::vector<uint8_t>& value) {
  if (value.size() < xarray::kHeaderBytes) return 0;
  return uint32_t(value[8]) | uint32_t(value[9]) << 8 | uint32_t(value[10]) << 16 | uint32_t(value[11]) << 24;
}

}  // namespace

std::string CursorTokenAt(std::string_view text, int32_t offset) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = int32_t(text.size());
  if (offset < 0 || offset > length) return {};
  int32_t at = offset;
  if (IsNameDelimiter(bytes, at, length) && at > 0) --at;
  if (IsNameDelimiter(bytes, at, length)) return {};
  int32_t start = at;
  while (start > 0 && !IsNameDelimiter(bytes, start - 1, length)) --start;
  int32_t end = start;
  while (end < length && !IsNameDelimiter(bytes, end, length) && size_t(end - start) < kCursorTokenChars) ++end;
  std::string token(text.substr(size_t(start), size_t(end - start)));
  const uint8_t before = start > 0 ? bytes[start - 1] : 0;
  int32_t lineStart = start;
  while (lineStart > 0 && !IsLineEnd(bytes[lineStart - 1])) --lineStart;
  if (before == '\'') {
    const bool closed = end < length && bytes[end] == '\'';
    const std::string_view left = text.substr(size_t(lineStart), size_t(std::max(lineStart, offset) - lineStart));
    if (closed && IsHostNameLetter(uint8_t(token[0])) && CallsWindowing(left)) token.insert(0, 1, '\'');
  } else if (before == ')') {
    bool onlyBlanks = true;
    for (int32_t i = lineStart; i < start - 1; ++i) onlyBlanks = onlyBlanks && IsBlankOrTab(bytes[i]);
    if (onlyBlanks) token.insert(0, 1, ')');
  }
  if (token.size() > kCursorTokenChars) token.resize(kCursorTokenChars);
  return token;
}

void CursorContext::Clear() {
  canEdit = canWatch = canDisplay = canChart = hasProperties = false;
  onFunctionLine = hasHelpTopic = canLocalise = lineHasStop = false;
  token.clear();
  helpWord.clear();
  nameClass = kNoName;
  symbol = 0;
  line = -1;
}

VariableTraits InspectVariable(WorkspaceInspector& inspector, intptr_t symbol) {
  VariableTraits traits;
  std::vector<uint8_t> value;
  if (symbol != 0 && inspector.VariableValue(symbol, value)) {
    traits.characterMatrix = TypeWordOf(value) == xarray::kCharacterMatrixType;
    traits.chartable = IsChartableArray(value.data(), value.size());
  }
  return traits;
}

bool ClassifySelectedName(WorkspaceInspector& inspector, const std::string& hostName, bool strict,
                          SelectedName& out) {
  out = SelectedName{};
  const intptr_t symbol = inspector.LookupSymbol(HostToInternalString(hostName));
  bool taken = false;
  if (symbol == 0) {
    taken = true;  // a new name
  } else {
    const int kind = inspector.NameClass(symbol);
    const int nameClass = kind & 0x7F;
    if (IsFunctionClass(nameClass)) {
      taken = !strict && (inspector.ValueFlags(symbol) & kLockedFlag) == 0;
      out.isOperator = nameClass >= 11;
    } else if (nameClass == 3) {
      const VariableTraits traits = InspectVariable(inspector, symbol);
      out.isVariable = true;
      out.isTextVariable = traits.characterMatrix;
      if (!traits.characterMatrix) out.isChartable = traits.chartable;
      taken = traits.characterMatrix || strict;
    } else if (nameClass == kNoName) {
      taken = !strict && (kind & kLocalisedBit) == 0;
    }
  }
  if (!taken) {
    out = SelectedName{};
    return false;
  }
  out.name = hostName;
  return true;
}

void CursorContext::NoteVariable(WorkspaceInspector& inspector) {
  canWatch = canDisplay = hasProperties = true;
  const VariableTraits traits = InspectVariable(inspector, symbol);
  canEdit = traits.characterMatrix;
  canChart = traits.chartable;
}

void CursorContext::ClassifyName(const std::string& name, int windowKind, const CursorSources& sources) {
  WorkspaceInspector& inspector = *sources.inspector;
  const std::string internal = HostToInternalString(name.substr(0, kCursorNameChars));
  if (IsEditorKind(windowKind) && sources.document) {
    const int role = sources.document->NameRole(name.substr(0, kCursorNameChars), kNoName);
    if (role != 4 && role != kNoName) {
      if (role == 6 || role == 8 || role == 9) nameClass = 3;
      if (role == 7) {
        nameClass = 4;
        hasProperties = true;
      }
      symbol = inspector.LookupSymbol(internal);
      if (symbol != 0 && (inspector.NameClass(symbol) & 0x7F) == 3) NoteVariable(inspector);
      return;
    }
  }
  symbol = inspector.LookupSymbol(internal);
  if (symbol == 0) {
    if (IsHostQuad(uint8_t(name[0]))) {
      nameClass = kSystemNameClass;
      hasProperties = true;
    } else {
      nameClass = kNoName;
      hasProperties = canEdit = true;
    }
  } else {
    const int kind = inspector.NameClass(symbol);
    nameClass = kind & 0x7F;
    if (IsFunctionClass(nameClass)) {
      hasProperties = true;
      canEdit = (inspector.ValueFlags(symbol) & kLockedFlag) == 0;
    } else if (nameClass == 3) {
      NoteVariable(inspector);
    } else if (nameClass == kNoName) {
      hasProperties = true;
      canEdit = (kind & kLocalisedBit) == 0;
    } else {
      hasProperties = true;
    }
  }
  if (IsEditorKind(windowKind) && (nameClass == 3 || nameClass == 5 || nameClass == kNoName)) canLocalise = true;
}

void CursorContext::AnalyseText(std::string_view text, int32_t offset, int32_t lineOfOffset, int windowKind,
                                const CursorSources& sources) {
  Clear();
  line = lineOfOffset;
  token = CursorTokenAt(text, offset);
  helpWord = FirstWithTopic(AplHelpWords(text, offset, token), sources.hasHelpTopic);
  if (!helpWord.empty() && sources.hasHelpTopic && sources.hasHelpTopic(helpWord)) hasHelpTopic = true;
  if (!token.empty()) {
    const uint8_t first = uint8_t(token[0]);
    if (sources.waitingForInput && sources.inspector && (IsHostNameLetter(first) || IsHostQuad(first)))
      ClassifyName(token, windowKind, sources);
    if (sources.executionState & APLTask::kBusyStateBits)
      canEdit = canWatch = canDisplay = canChart = hasProperties = false;
  }
  if (IsEditorKind(windowKind) && line > 0) {
    onFunctionLine = true;
    lineHasStop = sources.isStopLine && sources.isStopLine(line);
  }
}

void CursorContext::Analyse(os::Point global, int32_t offset) {
  Clear();
  mousePosition = global;
  if (!window_ || !window_->TextPane() || offset < 0) return;
  TAPLTextPane& pane = *window_->TextPane();
  FrontEnd* frontEnd = FrontEnd::Current();
  APLTask* task = window_->shell ? window_->shell->task : nullptr;
  std::unique_ptr<WorkspaceInspector> inspector;
  CursorSources sources;
  if (task) {
    sources.waitingForInput = task->IsWaitingForInput();
    if (sources.waitingForInput) {
      sources.executionState = task->GetState();
      inspector = MakeWorkspaceInspector(task);
      sources.inspector = inspector.get();
    }
  }
  if (frontEnd && frontEnd->findHelpTopic) {
    sources.hasHelpTopic = [frontEnd](const std::string& word) {
      std::string description, topic;
      return frontEnd->findHelpTopic(word, &description, &topic);
    };
  }
  if (auto* editor = dynamic_cast<TAPLEditWin*>(window_)) {
    sources.document = &editor->Document();
    sources.isStopLine = [editor](int32_t stopLine) { return editor->IsStopLine(stopLine); };
  }
  const int kind = window_->WindowKind();
  AnalyseText(pane.CopyText(), offset, pane.LineOf(offset), kind, sources);
  mousePosition = global;
}

// ----- the commands

namespace {

FrontEnd* FrontEndOf(TAPLShellText*) { return FrontEnd::Current(); }

bool RuntimeMode(TAPLShellText* window) {
  FrontEnd* frontEnd = FrontEndOf(window);
  return frontEnd && frontEnd->runtimeMode;
}

}  // namespace

void CursorContext::Edit() {
  if (token.empty() || !window_ || !window_->shell) return;
  OpenNameInShellEditor(*window_->shell, token, nameClass == 3 ? 1 : 0);
}

void CursorContext::ShowProperties() {
  if (RuntimeMode(window_) || token.empty() || !window_ || !window_->shell) return;
  std::unique_ptr<WorkspaceInspector> inspector = MakeWorkspaceInspector(window_->shell->task);
  if (!inspector) return;
  auto* properties = MakeOrReport<TAPLPropertiesWindow>(FrontEndOf(window_), "Cannot display properties",
                                                      [&] { return new TAPLPropertiesWindow(window_); });
  if (!properties) return;
  // The name is looked up again: the record of the analysis may be gone.
  const intptr_t current = inspector->LookupSymbol(HostToInternalString(token.substr(0, kCursorNameChars)));
  properties->ShowProperties(*inspector, token, current, nameClass, mousePosition.h, mousePosition.v);
  properties->Show();
}

void CursorContext::Watch() {
  if (RuntimeMode(window_) || token.empty() || !window_ || !window_->shell) return;
  APLShell& shell = *window_->shell;
  // The watch windows keep their expressions in internal characters.
  const std::string expression = ScreenToInternalString(token);
  for (TAPLShellWindow* open : shell.Windows()) {
    if (open->WindowKind() == window_kind::kWatch && open->HasPendingExpression() &&
        open->PendingExpression() == expression) {
      SelectShellWindow(open);
      return;
    }
  }
  auto* watch = MakeOrReport<TAPLWatchWindow>(FrontEndOf(window_), "Cannot create watch window",
                                            [&] { return new TAPLWatchWindow(shell.sessionWindow); });
  if (!watch) return;
  watch->shell = &shell;
  if (watch->SetExpression(token) != 0) delete watch;
}

void CursorContext::Display() {
  if (RuntimeMode(window_) || token.empty() || !window_ || !window_->shell) return;
  // The window looks the name up itself: the workspace may have changed
  // since the analysis.
  OpenDisplayWindow(*window_->shell, token, "Cannot create display window");
}

void CursorContext::Chart() {
  if (RuntimeMode(window_) || token.empty() || !window_ || !window_->shell) return;
  OpenChartWindow(*window_->shell, token, "Cannot create chart window");
}

void CursorContext::Localise() {
  if (auto* editor = dynamic_cast<TAPLEditWin*>(window_); editor && !token.empty()) editor->LocaliseName(token);
}

void CursorContext::ToggleStop() {
  if (auto* editor = dynamic_cast<TAPLEditWin*>(window_); editor && onFunctionLine) editor->ToggleStop(line);
}

void CursorContext::Help() {
  FrontEnd* frontEnd = FrontEndOf(window_);
  if (!frontEnd || frontEnd->runtimeMode || helpWord.empty() || !frontEnd->findHelpTopic || !frontEnd->showHelpTopic)
    return;
  std::string description, topic;
  if (frontEnd->findHelpTopic(helpWord, &description, &topic)) frontEnd->showHelpTopic(topic);
}

bool CursorContext::CommandEnabled(int32_t command) const {
  switch (command) {
    case cursor_command::kEdit: return canEdit;
    case cursor_command::kWatch: return canWatch;
    case cursor_command::kProperties: return hasProperties;
    case cursor_command::kHelp: return hasHelpTopic;
    case cursor_command::kLocalise: return canLocalise;
    case cursor_command::kBreakpoint: return onFunctionLine;
    case cursor_command::kDisplay: return canDisplay;
    case cursor_command::kChart: return canChart;
    default: return false;
  }
}

bool CursorContext::Obey(int32_t command) {
  switch (command) {
    case cursor_command::kEdit: Edit(); return true;
    case cursor_command::kWatch: Watch(); return true;
    case cursor_command::kProperties: ShowProperties(); return true;
    case cursor_command::kHelp: Help(); return true;
    case cursor_command::kLocalise: Localise(); return true;
    case cursor_command::kBreakpoint: ToggleStop(); return true;
    case cursor_command::kDisplay: Display(); return true;
    case cursor_command::kChart: Chart(); return true;
    default: return false;
  }
}

void CursorContext::PopUpMenu(os::Point global) {
  const auto commands = MenuResourceCommands(menu_id::kContext);
  if (commands.empty()) return;
  std::vector<MenuLine> lines;
  for (const auto& [text, command] : commands) {
    MenuLine menuLine;
    menuLine.text = text;
    menuLine.enabled = command != 0 && CommandEnabled(command);
    // A stop already on the line is shown by the item's bullet; the item clears it.
    menuLine.checked = command == cursor_command::kBreakpoint && lineHasStop;
    lines.push_back(std::move(menuLine));
  }
  const MenuTrackResult chosen = TrackMenuLines(lines, global, -1, !os::MouseButtonDown());
  const int32_t line = chosen.Chosen();
  if (line < 0 || size_t(line) >= lines.size() || !lines[size_t(line)].enabled) return;
  Obey(commands[size_t(line)].second);
}

}  // namespace zelk
