// TAPLBreakpointsDlg: the modal dialog that lists every stop line set in
// the unlocked functions and operators of a task's workspace, one entry per
// stop with the text of its line, and clears the stops the user picks when
// OK is pressed (Cancel clears nothing).  Every clearing is checked: a stop
// that could not be cleared is reported.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/model/form.h"

namespace zelk {

class APLShell;
class EditorTaskLink;
class TButton;
class TListBox;

// Stop lines changed: argument 1 the line, argument 2 the function's name
// (a std::string of internal characters).
inline constexpr int kStopLinesChangedMessage = 401;

class TAPLBreakpointsDlg : public TForm {
 public:
  static constexpr int16_t kView = 1006;

  // Builds the dialog and fills the list from the shell's task.
  TAPLBreakpointsDlg(TComponent* owner, APLShell& shell);
  ~TAPLBreakpointsDlg() override;

  void UpdateButtons();
  void ClearSelected();
  void ClearAll();
  // Clears the chosen stops; the dialog ends with the OK result unless an
  // entry cannot be read back (it then stays open).
  void OK();

  TListBox& StopList() const { return *stops_; }
  TListBox& ToClearList() const { return *toClear_; }
  TButton& ClearSelectedButton() const { return *clearSelected_; }
  TButton& ClearAllButton() const { return *clearAll_; }

  // The content in the face grey of the theme's panes inside a dark frame,
  // as the preferences' pages are drawn: without a window manager's frame
  // the dialog still stands apart from the session's white behind it.
  void DrawSelf(gfx::Port& port) override;

 private:
  void Fill();
  void ListChanged(TObject* sender);
  void ClearSelectedClick(TObject* sender);
  void ClearAllClick(TObject* sender);
  void OKClick(TObject* sender);
  void CancelClick(TObject* sender);

  APLShell& shell_;
  std::unique_ptr<EditorTaskLink> link_;
  TListBox* stops_ = nullptr;
  TButton* clearSelected_ = nullptr;
  TButton* clearAll_ = nullptr;
  TListBox* toClear_ = nullptr;
  TButton* ok_ = nullptr;
  TButton* cancel_ = nullptr;
};

}  // namespace zelk
