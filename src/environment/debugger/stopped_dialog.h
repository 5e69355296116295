// TAPLStoppedDialog: the modal dialog shown when execution reaches a
// breakpoint, or stops on an error while the debugger is to ask, and no
// debugger window is open.  It says where and why execution stopped; the
// user opens the debugger (1), stops without it (2) or, at a breakpoint,
// goes on as if it were not there (3).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "components/model/form.h"

namespace zelk {

class APLTask;
class FrontEnd;
class TButton;
class TLabel;
class TMessageIcon;

namespace stopped_result {
inline constexpr int32_t kDebug = 1, kStop = 2, kContinue = 3;
}

class TAPLStoppedDialog : public TForm {
 public:
  static constexpr int16_t kView = 1010;
  // The help's page on this dialog.
  static constexpr char kHelpTopic[] = "ch_010_040";

  explicit TAPLStoppedDialog(TComponent* owner);

  // Fills the dialog: the place ("Stopped at NAME line number N", or
  // "Stopped in Execute" without a function) and the message: none for a
  // breakpoint ("Breakpoint hit", icon 2), else the error's text (icon 0,
  // Continue disabled).
  void SetStop(const std::string& function, int32_t line, const std::optional<std::string>& error);
  void SetIcon(int16_t icon);
  // Help: the help's page on the stopped dialog, opened as the Help menu
  // opens its pages (the button is greyed when the application has no
  // help).
  virtual void ThirdButtonClick(TObject* sender);
  TButton& HelpButton() const { return *third_; }
  virtual void FourthButtonClick(TObject* sender) { ModalResult = stopped_result::kContinue; }

  TLabel& PlaceLabel() const { return *place_; }
  TLabel& MessageLabel() const { return *message_; }
  TButton& FourthButton() const { return *fourth_; }
  int16_t Icon() const { return icon_; }

 private:
  void OKClick(TObject* sender) { ModalResult = stopped_result::kDebug; }
  void CancelClick(TObject* sender) { ModalResult = stopped_result::kStop; }
  void ThirdClick(TObject* sender) { ThirdButtonClick(sender); }
  void FourthClick(TObject* sender) { FourthButtonClick(sender); }

  TButton* ok_ = nullptr;
  TButton* cancel_ = nullptr;
  TButton* third_ = nullptr;
  TButton* fourth_ = nullptr;
  TLabel* place_ = nullptr;
  TLabel* message_ = nullptr;
  TMessageIcon* iconPane_ = nullptr;
  int16_t icon_ = -1;
};

// Runs the stopped dialog modally for a stop of the task (owned by its
// session window) and answers its modal result: 1, 2 or 3, or 0 when the
// dialog could not be made.
int RunStoppedDialog(APLTask& task, const std::string& function, int32_t line,
                     const std::optional<std::string>& message);
// Makes the front end's stops show the dialog.
void InstallStoppedDialog(FrontEnd& frontEnd);

}  // namespace zelk
