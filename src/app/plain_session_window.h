// The plain session window: the first task's session until the session
// window with the text engine takes its place.  It keeps the session's text
// (internal characters, a line per entry, at most the session_length setting's
// characters), shows its end in the APL font, and takes typed lines: the
// text typed after the last line's output is the input, Return hands the
// whole line (prompt included) to the task; lines typed while the task
// computes wait their turn, and their keys wait for a key read.  Command-.
// (Ctrl+.) is an attention.  Closing the window is the Quit command.
// The input and the text are kept in the interpreter's own characters: a
// typed APL character that the host character set lacks (⍬) reaches the
// task as it was typed and stays in its line as typed.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "app/session_control_codes.h"
#include "app/shell_window.h"

namespace zelk {

class FrontEnd;

class TAPLPlainSession : public TAPLShellWindow {
 public:
  TAPLPlainSession(FrontEnd& frontEnd, TForm* owner);

  // --- what the task's steps call ---
  void AppendText(std::string_view text) override;
  void AppendNote(std::string_view screenText) override;
  int SessionControl(int code) override;
  void SetSessionCursor(int32_t column, int32_t line) override;
  int32_t TextWidthInCharacters() const override;
  std::string CaretLine() const override;
  void CaretInfo(int32_t& column, int32_t& line) const override;
  int TakeTypeAheadKey() override;
  void InputAwaited() override;
  void ShowSubmittedLine(std::string_view hostText) override;
  void StartAnswerLine() override;
  bool TypeFunctionKeyText(std::string_view hostText) override;
  void HandleSessionMessage(int message, intptr_t argument1, intptr_t argument2) override;

  // --- the user's side ---
  // Types host characters at the end of the input.
  void TypeText(std::string_view hostText);
  // Types text the system gave as UTF-8: each character as the internal
  // character it is; one the interpreter lacks is refused with a beep.
  void TypeUtf8(std::string_view utf8);
  // Return: the line goes to the task now, or waits until the task asks.
  void SubmitInput();
  void Attention();

  // --- the text store ---
  // The lines in internal characters.
  const std::deque<std::string>& Lines() const { return lines_; }
  // The input as host characters, and as the internal characters the task
  // will be handed.
  std::string Input() const;
  const std::string& InputCodes() const { return input_; }
  size_t StoredCharacters() const { return storedCharacters_; }
  // The whole text, lines joined by CR (tests).
  std::string Text() const;
  std::string WholeText() const override { return Text(); }
  bool ReplaceWholeText(std::string_view hostText) override;
  // Output characters appended since the window was made, lines dropped
  // from its front to keep it within session_length, and the times it was
  // drawn (tests and benchmarks).
  size_t appendedCharacters = 0;
  size_t droppedLines = 0;
  int drawCount = 0;
  void SetErrorOutput(bool error) override { errorOutput_ = error; }

  // The framework's side.
  bool HandleKeyPress(const os::Event& event) override;
  void DrawSelf(gfx::Port& port) override;
  void ClickInGoAway(const os::Event& event) override;
  void Activate() override;

 private:
  void NewLine();
  // The text as the control codes edit it, and back.
  SessionCursorText CursorText() const;
  void TakeCursorText(const SessionCursorText& text);
  void Append(std::string_view text);
  void TrimToSessionLength();
  // Hands the task the caret line's text and `typed` (internal characters).
  void HandToTask(const std::string& typed);
  int32_t LineHeight() const;
  int32_t CharWidth() const;

  FrontEnd& frontEnd_;
  std::deque<std::string> lines_{std::string()};
  size_t column_ = 0;            // the caret's column: where output goes on the last line
  size_t caretLine_ = 0;         // the caret's line; output moves it to the last
  size_t storedCharacters_ = 0;
  void TypeInternal(std::string_view internal);
  std::string input_;            // typed after the last line's text (internal characters)
  std::deque<std::string> typedAheadLines_;
  std::deque<uint8_t> typedAheadKeys_;
  bool errorOutput_ = false;
};

}  // namespace zelk
