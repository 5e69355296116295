// TAPLWatchWindow: a window that shows what one APL expression prints and
// keeps it current.  The user types the expression into the field at the
// top; each time the window's task is about to wait for a typed line, the
// task's read-line operation hands the expression to the interpreter with
// the output directed into this window, and when the interpreter waits for
// the user the window shows what it collected, marking output that differs
// from the output shown before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "environment/inspection/watch_expression.h"
#include "environment/windows/shell_text.h"

namespace zelk {

class MRichEdit;
class TEdit;
class TLabel;

// Commands of the watch and display windows' File menus.
namespace inspection_command {
inline constexpr int kSaveAsText = 14500;
inline constexpr int kCloseWindow = 14002;
}  // namespace inspection_command

class TAPLWatchWindow : public TAPLShellText {
 public:
  static constexpr int16_t kView = 1009;
  static constexpr int32_t kOutputColour = 0x00E8FFFF;

  // Hidden, outside any shell.
  explicit TAPLWatchWindow(TComponent* owner);

  // Takes an expression (host characters) or none: none shows the window
  // empty at once; an expression is evaluated and the window shows when its
  // first result arrives.  0, or 12 when the window is closing or in
  // runtime mode (the caller then deletes the window).  The window joins
  // its shell first.
  int SetExpression(const std::optional<std::string>& hostText);
  // The field's text becomes the expression (the field lost the focus,
  // Return, or the window was deactivated after the user changed it).
  void TakeExpression();
  // The expression is evaluated afresh (first showing, a resize).
  void Reevaluate();

  // --- the task's side ---
  bool HasPendingExpression() const override { return expression_.has_value(); }
  std::string PendingExpression() override { return expression_.value_or(std::string()); }
  void ResetOutput() override { output_.Reset(); }
  void AppendOutput(std::string_view text) override;
  int32_t TextWidthInCharacters() const override;
  void HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) override;
  // While the program runs and pauses: a window watching a name shows its
  // value as it is now (its display form, not folded); other expressions
  // wait for the next evaluation cycle.
  void FollowWhileRunning() override;
  // Keeps the position under the expression, gives up the window's place
  // in the evaluation cycle, then the base's close.
  void FormClose(TObject* sender, int32_t& action) override;
  void Shutdown() override;

  // --- the framework's side ---
  bool ObeyCommand(CommandT command, void* parameter) override;
  void FindCommandStatus(CommandT command, CommandStatus& status) override;

  // The field, the marker and the output pane (tests).
  TEdit& ExpressionField() const { return *field_; }
  bool ChangedMarkerShown() const;
  MRichEdit& OutputPane() const { return *pane_; }
  std::string ShownOutput() const;

 private:
  void ExpressionKeyPress(TObject* sender, char& key);
  void ExpressionExit(TObject* sender);
  void FormDeactivate(TObject* sender);
  void FormResize(TObject* sender);
  void ShowOutput(const std::string& text);
  void EnableInput(bool on);

  TLabel* label_ = nullptr;
  TEdit* field_ = nullptr;
  TLabel* marker_ = nullptr;
  TAPLTextPane* pane_ = nullptr;
  std::optional<std::string> expression_;  // internal characters
  WatchOutput output_;
  bool closing_ = false;
  bool shown_ = false;
};

// Places a new watch or display window where the preferences put watch
// windows; nothing when they name no place.
void PlaceAtWatchWindowDefault(TForm& window);
// The File-menu commands of the watch and display windows: close the form
// and save its text; true when the command was one of them.
bool ObeyInspectionFileCommand(TForm& form, MRichEdit& pane, CommandT command);
bool InspectionFileCommandStatus(CommandT command, CommandStatus& status);

}  // namespace zelk
