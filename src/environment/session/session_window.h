// TAPLSessionWin: the window in which the user talks to one interpreter
// task.  The session is one scrolling text: typed lines in the input
// colour, output in the output colour, error messages in the error colour
// and the environment's own messages in the system-message colour.
//
// Return takes the line at the caret (or the selection) and hands it to the
// task; an earlier line edited and entered goes back to what it was and is
// entered again at the end.  Lines entered are kept in a ring of 100 for
// recall with Ctrl+Up and Ctrl+Down.  Keys typed while the task computes
// wait in the type-ahead (100 keys), where the interpreter may read them,
// and the rest is replayed when the task next waits for a line.
//
// Closing the window or quitting asks the task to end its session (after
// the safety question when the workspace holds work); the window goes when
// the session has ended.  The session text can be cleared, saved with its
// colours into a session file (text, styles beside it) and re-opened.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "environment/session/session_window_menus.h"
#include "environment/windows/shell_text.h"

namespace zelk {

class FrontEnd;
class TMainMenu;

// The session window's view and its commands.
inline constexpr int16_t kSessionWindowView = 1003;
namespace session_command {
inline constexpr CommandT kQuit = 10;
inline constexpr CommandT kClearSession = 13800;
inline constexpr CommandT kReopenSession = 13801;
inline constexpr CommandT kSaveSession = 13802;
inline constexpr CommandT kSaveWindowContents = 14011;
inline constexpr CommandT kNewSession = 14020;
inline constexpr CommandT kCloseSession = 14021;
}  // namespace session_command

// The date and time of a session-saved banner for a time-format code (three
// digit characters: date style, time style, order).
std::string FormatSessionSaveTime(const std::string& timeFormat, int year, int month, int day,
                                  int hour, int minute, int second);

// The session window's title (screen text) for session `number` of a task
// of `kind` (task_kind) on `host` (host text: a remote task's server),
// showing `workspaceName` (screen text): a remote session's says that it
// runs on a server, and which one unless it is this machine's "localhost".
std::string SessionWindowTitle(int kind, const std::string& host, int number, const std::string& workspaceName);

class TAPLSessionWin : public TAPLShellText, public TextHistoryOwner {
 public:
  explicit TAPLSessionWin(FrontEnd& frontEnd, TComponent* owner = nullptr);
  ~TAPLSessionWin() override;

  // --- the task's side ---
  void AppendText(std::string_view text) override;
  void SetErrorOutput(bool error) override;
  int SessionControl(int code) override;
  void SetSessionCursor(int32_t column, int32_t line) override;
  int32_t TextWidthInCharacters() const override;
  std::string CaretLine() const override;
  void CaretInfo(int32_t& column, int32_t& line) const override;
  int TakeTypeAheadKey() override;
  void InputAwaited() override;
  void ShowSubmittedLine(std::string_view hostText) override;
  // A function key's text typed key by key: a CR enters the line.
  bool TypeFunctionKeyText(std::string_view hostText) override;
  void HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) override;

  // The environment's own messages, in the system-message colour.
  void AppendSystemText(std::string_view text);
  void AppendNote(std::string_view screenText) override;
  // A line typed on the user's behalf (internal characters): handed to the
  // task and not shown; the answer starts on a fresh line.
  bool SubmitText(const std::string& internalLine) override;
  void StartAnswerLine() override;
  // All pending type-ahead keys, translated to internal characters, when
  // they fit with a NUL in `size` bytes: 0; else 4 and the keys stay.
  int ReadTypeahead(char* buffer, size_t size, size_t& count) override;
  void UpdatePrintWidth(bool force);
  // The task's print width while it waits, else the setting's.
  int32_t SessionPrintWidth() const override;

  // --- the keys ---
  bool FilterKey(uint8_t& key, uint16_t modifiers) override;
  // Return at the caret: the key is consumed (set to 0) when the line went.
  void SubmitLineAtCursor(uint8_t& key, uint16_t modifiers = 0);
  void RecallHistory(bool older) override;
  void SelectionMoved() override { RememberCaretLine(); }
  // Select All, as Find, only while the task waits for input (or in an
  // application): while it runs, its output goes on growing the text.
  bool OffersSelectAll() override;
  // The user's changes may not join or remove lines of the session's
  // history (the text before the line the input goes on): such a change is
  // refused with a beep.  An earlier line may be edited within itself, to
  // be entered again.
  void RecordChangeStart(int32_t start, int32_t end, bool& allow) override;
  void RecordChangeEnd() override;
  // Where the history ends: the start of the line input goes on.
  int32_t HistoryEnd() const;
  void RememberCaretLine();
  void RestoreEditedLine();
  void Attention();

  // --- commands ---
  bool ObeyCommand(CommandT command, void* parameter) override;
  void FindCommandStatus(CommandT command, CommandStatus& status) override;
  // Brings the menu bar's items up to date before a menu shows.
  void NotifyMenu() override;
  // The window's own menu bar: the session's standard menus.
  TMainMenu* MenuBar() const { return menuBar_.get(); }
  void ClearSession();
  // With a dialog, or with a path given (empty: cancelled).
  void SaveSession();
  bool SaveSessionTo(const std::string& path);
  void ReopenSession();
  void ReopenSessionFrom(const std::string& path);
  void CloseQuery(TObject* sender, bool& mayClose);
  void Quit();
  // Sets the Quit item from the task's state; the application asks it
  // before it reports Quit's status, whichever window is in front.
  void UpdateQuitItem();
  void NewSession();

  // What a file dialog of the session commands answers (tests stand in):
  // save (true) or open, the title, the default extension -> a path, or
  // empty when cancelled.
  std::function<std::string(bool save, const std::string& title, const std::string& extension)> chooseFile;
  // Starts the browser for the home page (tests stand in; empty: the
  // program is started).
  ProgramStarter startProgram;

  // --- state read by tests and the benchmarks ---
  static constexpr int kTypeAheadSize = 100;
  static constexpr int kHistorySize = 100;
  int TypeAheadCount() const { return typeAheadCount_; }
  int OutputMode() const { return outputMode_; }
  const std::string& WorkspaceName() const { return workspaceName_; }
  int32_t OutputColour() const { return outputColour_; }
  int32_t InputColour() const;
  // The longest line that can be submitted (the interpreter's limit).
  static size_t LongestInputLine();

 private:
  FrontEnd& frontEnd_;
  int32_t ErrorColour() const;
  void TrimSession();
  void RememberOutputLine();
  // Caret to the end, typing colour, text inserted there.
  void InsertAtEnd(std::string_view text, int32_t colour);
  // Text in the output colour in place of the selection.
  void InsertAtCaret(std::string_view text);
  void Retitle();
  bool TaskIdle() const;
  bool TaskWaiting() const;
  void ReplayTypeAhead();
  void EmptyTypeAhead() { typeAheadCount_ = typeAheadRead_ = 0; }
  SessionMenuWindow MenuWindow();
  std::string ChooseFile(bool save, const std::string& title, const std::string& extension);

  std::array<uint8_t, kTypeAheadSize> typeAhead_{};
  int typeAheadRead_ = 0;
  int typeAheadCount_ = 0;
  int outputMode_ = 1;
  bool renamePending_ = false;
  std::string workspaceName_ = "CLEAR WS";
  int32_t savedLineIndex_ = 0;
  std::string savedLineText_;
  int32_t savedLineColour_ = 0;
  bool restoringLine_ = false;
  std::array<std::string, kHistorySize> history_;
  std::array<bool, kHistorySize> historyUsed_{};
  int historyNext_ = 0;
  int historyRecall_ = -1;
  int32_t outputColour_ = 0;
  // The colours the session's text was last given (input, output, error,
  // system messages): a change of the settings recolours the text in each.
  struct TextColours {
    int32_t input = 0, output = 0, error = 0, system = 0;
  } shownColours_;
  TextColours SettingsColours() const;
  void RecolourText();
  std::unique_ptr<TMainMenu> menuBar_;
  // The start of the line the input goes on, kept by every change: the
  // program's changes put it at the start of the last line, the user's
  // within the history move it by what they add or take.
  int32_t historyEnd_ = 0;
  struct Change {
    int32_t start = 0, lengthBefore = 0;
    bool user = false;
    bool pending = false;
  } change_;
};

}  // namespace zelk

namespace zelk {

// Makes the front end's session windows session windows of this kind.
void InstallSessionWindow(FrontEnd& frontEnd);

}  // namespace zelk
