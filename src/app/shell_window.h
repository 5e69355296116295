// TAPLShellWindow: the base of every window that belongs to an interpreter
// task (session, editors, watch, debugger, display, chart).  It knows its
// shell, its task and its kind, answers session messages, and offers the
// operations the task's steps call on a task's windows: the session's output
// and caret line, the type-ahead keys, a watch window's expression and
// output.  What a kind of window does not have is a neutral default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "components/form.h"

namespace zelk {

class APLShell;
class APLTask;

class TAPLShellWindow : public TForm {
 public:
  // An empty form of that kind; or a form from a view resource.
  explicit TAPLShellWindow(int kind) : kind_(kind) {}
  TAPLShellWindow(TComponent* owner, int16_t view_id, int kind) : TForm(owner, view_id), kind_(kind) {}
  // Leaves its shell's window list.
  ~TAPLShellWindow() override;

  int WindowKind() const { return kind_; }
  // An editor learns whether it holds a function or a variable when it opens.
  void SetWindowKind(int kind) { kind_ = kind; }
  APLShell* shell = nullptr;
  APLTask* task = nullptr;

  // A session message (apl_shell.h lists them).
  virtual void HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) {}

  // --- output ---
  // Appends output text (host characters, CR ending lines).  While the
  // overtype flag is set the text replaces the caret line's characters from
  // the caret on instead.
  virtual void AppendText(std::string_view text) {}
  bool overtype = false;
  // Error messages and ordinary output may look different.
  virtual void SetErrorOutput(bool error) {}
  // The session control codes the output operations use (next line, one
  // column left, beep); 0 done, else an APL error code.
  virtual int SessionControl(int code) { return 0; }
  // The width of the window's text in characters.
  virtual int32_t TextWidthInCharacters() const { return 80; }

  // --- input ---
  // The text of the line that holds the caret (host characters).
  virtual std::string CaretLine() const { return {}; }
  // The caret's column within its line and the caret's display line.
  virtual void CaretInfo(int32_t& column, int32_t& line) const {
    column = 0;
    line = 0;
  }
  // The next key typed ahead while the interpreter ran (host character),
  // or -1 when none is waiting.
  virtual int TakeTypeAheadKey() { return -1; }
  // The task waits for a typed line: a line typed ahead is submitted now.
  virtual void InputAwaited() {}
  // The line a start-up load or a type-ahead submitted, shown as typed.
  virtual void ShowSubmittedLine(std::string_view hostText) {}

  // --- editors and watch windows ---
  virtual std::string ShownName() const { return {}; }
  virtual bool HasPendingExpression() const { return false; }
  virtual std::string PendingExpression() { return {}; }
  virtual void ResetOutput() {}
  virtual void AppendOutput(std::string_view text) {}

 private:
  int kind_;
};

}  // namespace zelk
