// The terminal front end's task: an interpreter task whose session is the
// process's standard input and output.  Output goes through a 512-character
// line buffer as the session window's shell does; input lines are read with
// line editing and history when standard input is a terminal, else plainly
// and echoed after their prompt, so that standard output is the session as a
// user would see it.  Ctrl-C is an attention.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/calls/resource_family.h"
#include "host/files/hangup_signals.h"
#include "host/settings/function_key_texts.h"
#include "host/settings/settings.h"
#include "interpreter/engine/task_services.h"
#include "terminal/utf8_text.h"

struct editline;
struct historyW;

namespace zelk {

class Workspace;

struct TerminalOptions {
  bool inputIsTerminal = false;
  bool lineEditing = false;  // input is a terminal and -stdin was not given
  bool echo = true;          // show piped lines after their prompt (not -noecho)
  bool bell = false;         // standard output is a terminal: the bell code rings
  int inputFd = 0;
  std::FILE* output = stdout;
  // A clock that stands still at this reading, for tests (ZELK_CLOCK).
  std::optional<ClockReading> fixedClock;
  // The workspace named at start-up (host text), or empty: at the first
  // input wait the task submits )SLOAD of it as if typed, or ends the
  // session when the file cannot be opened.
  std::string startupWorkspace;
  // The front end's settings, which the system family reads and changes
  // (the safety setting, the preference file), and whose folders hold the
  // program's resource file; null: none.
  Settings* settings = nullptr;
};

// Reads a fixed clock given as YYYY-MM-DDTHH:MM:SS or YYYY-MM-DDTHH:MM:SS.mmm
// (a real calendar date).  False for anything else.
bool ParseFixedClock(const std::string& text, ClockReading& reading);

class TerminalTask final : public TaskServices {
 public:
  static constexpr size_t kLineBufferSize = 512;
  static constexpr int kHistoryLines = 100;
  // Piped input: a longer line is refused whole; no session line comes near it.
  static constexpr size_t kLongestInputLine = size_t(16) << 20;

  TerminalTask(Workspace& ws, const TerminalOptions& options);
  ~TerminalTask() override;
  TerminalTask(const TerminalTask&) = delete;
  TerminalTask& operator=(const TerminalTask&) = delete;

  // Makes Ctrl-C (SIGINT) an attention for this task.
  void CatchInterruptSignal();
  // Host text (UTF-8, '\n' line ends) straight to the terminal: the banner.
  void WriteHostText(const std::string& utf8);

  // --- TaskServices ---
  void WriteSessionChar(uint8_t ch) override;
  void FlushTaskOutput() override;
  bool ReadTaskLine(std::string& line) override;
  int ReadTaskKey() override;
  std::string GetTaskCurrentLine() override { return currentLine_; }
  void SetSessionColumn(int column) override;
  bool EchoTypedLine(const uint8_t* line, uint32_t length) override;
  void BeginOutputCapture() override;
  void EndOutputCapture() override;
  int64_t GetCapturedLength() override;
  int CopyCapturedOutput(uint8_t* destination) override;
  int PollInterpreter() override;
  bool SessionEnding() override;
  void SetTaskInterruptClearing(bool clear) override;
  bool GetTaskInterruptClearing() override { return clearsOnPoll_; }
  bool CheckTaskInterrupt() override;
  void EndTaskSession() override { sessionEnding_ = true; }
  bool TaskWindowGeometry(int32_t out[3]) override;
  void SaveSystemErrorDump() override;
  uint32_t PauseTask(uint32_t milliseconds) override;
  void SleepTask(uint32_t milliseconds) override;
  bool ReadFixedClock(ClockReading& reading) override;
  // The terminal has no function keys to type them, but keeps their texts
  // for ⎕PFKEY as the window application does.
  int SetFunctionKey(int32_t key, const uint8_t* arrayImage, uint32_t bytes, std::string& reason) override;
  int GetFunctionKey(int32_t key, std::string& internalText) override {
    return FunctionKeyTextInternal(functionKeys_, key, internalText);
  }
  // The host-call families a session without windows serves: the system
  // family (its window services answer that no window can be reached), the
  // clipboard (there is none: FILE I/O ERROR), the function-key texts and
  // the resources of the program's resource file.
  int HostFamilyRead(int32_t family, int32_t subFunction, int32_t a2, int32_t a3,
                     const uint8_t* name, uint32_t nameLength, uint8_t* result,
                     uint64_t room) override;
  int HostFamilyWrite(int32_t family, int32_t subFunction, int32_t a2, int32_t a3,
                      const uint8_t* name, uint32_t nameLength, const uint8_t* value,
                      uint64_t bytes) override;

  // After a hangup (hangup_signals.h): whether the session ended with the
  // workspace saved as CONTINUE, whether it held nothing to save, and
  // whether the save was refused.  A library that did not take the save
  // (a full or read-only disc) leaves the home folder, and after it a
  // private folder made for it under the temporary folder: the folder and
  // the name it was saved (or last tried) under, why the library did not
  // take it (empty when it did), and each other folder that did not, with
  // why.
  bool HangupSaved() const { return hangupLineGiven_ && !hangupSaveFailed_ && !hangupNothingToSave_; }
  bool HangupNothingToSave() const { return hangupNothingToSave_; }
  bool HangupSaveFailed() const { return hangupSaveFailed_; }
  const std::string& HangupFolder() const { return hangupFolder_; }
  // The name the save took (CONTINUE, or the next free one when another
  // file held that name) and its folder (ending in "/"), once it did.
  std::string HangupName() const;
  std::string HangupSavedFolder() const;
  const std::string& HangupLibraryFailure() const { return hangupLibraryFailure_; }
  struct FolderRefused {
    std::string folder, why;
  };
  const std::vector<FolderRefused>& HangupFoldersRefused() const { return hangupFoldersRefused_; }

  // Reads one wide character for the line editor; -1 when interrupted.
  int ReadEditorChar(wchar_t* out);
  const wchar_t* EditorPrompt() const { return editorPrompt_.c_str(); }

 private:
  void PutChar(uint8_t c);
  void FlushLine(bool toTerminal);
  // Writes the buffered text up to its last non-blank character.
  void FlushTextBeforeTrailingBlanks();
  bool Interrupted() const { return clearsOnPoll_ && attention_.load(); }
  // A hangup came and the line that saves the workspace is not given yet:
  // what runs is stopped and every wait ends.
  bool HangupStopping() const { return hangup::PendingSignal() != 0 && !hangupLineGiven_; }
  // The line a hangup gives the interpreter, shown as typed: )CONTINUE at
  // the prompt of immediate execution, ∇ (closing it) in a function being
  // defined; false (the read is interrupted, so that the asking statement
  // stops and the prompt comes) for ⎕ or ⍞ input.  A read after )CONTINUE
  // was given means the save was refused: the session ends.
  bool TakeHangupLine(std::string& line);
  // Whether a poll reports a hangup as an attention now: two at a time.
  bool HangupAttention();
  // Plain reading: the next line's bytes without its line end (LF, CR,
  // CR LF, U+2028 or U+2029); false at the end of input.  Sets interrupted when an attention arrived while waiting,
  // and tooLong (with no bytes) for a line longer than kLongestInputLine.
  // Memory refused for the line passes over the rest of it and is thrown
  // on (std::bad_alloc): no part of a line is read as a line of its own.
  bool ReadPlainLine(std::string& bytes, bool& interrupted, bool& tooLong);
  // Passes over the input up to the end of the line (`lastThree`: the last
  // three bytes read of it): 0 at its end, or the end of input or an
  // attention as ReadInputByte gives them.
  int DiscardRestOfLine(uint32_t lastThree = 0);
  // ReadTaskLine's reading; ReadTaskLine answers memory refused to it.
  bool ReadWholeTaskLine(std::string& line);
  // The characters it could not read go to `unreadable`.
  bool ReadEditedLine(std::string& line, bool& interrupted,
                      std::vector<UnreadableCharacter>& unreadable);
  // The next input byte, -1 at the end of input, -2 when interrupted; the
  // line feed of a CR LF pair is passed over.
  int ReadInputByte();
  int NextInputByte();
  // What the session has written goes out before the input is waited for.
  void ShowOutputBeforeWaiting();
  // Notes a hangup when the input was a terminal and is one no longer;
  // answers whether it did.
  bool NoteTerminalGone();
  [[noreturn]] void EndOfInput();
  // The end of input came: at a terminal the session goes on, and says
  // how it is ended; other input ends it (EndOfInput).
  void TellHowToEnd();
  // The first line of a session with a start-up workspace: )SLOAD of it,
  // shown as typed.  Ends the session (status 1) with a message on standard
  // error when the file cannot be opened.
  std::string StartupLoadLine();

  Workspace& ws_;
  TerminalOptions options_;

  std::string line_;         // internal codes not yet written (at most 512)
  std::string currentLine_;  // the whole current session line, written or not
  // The session line last read (prompt included) and, for the characters of
  // it that could not be read, their indexes in it and how they were shown.
  std::string typedLine_;
  std::vector<UnreadableCharacter> typedUnreadable_;
  std::vector<uint8_t> capture_;
  bool capturing_ = false;

  std::atomic<bool> attention_{false};
  bool catchingSignal_ = false;
  bool sessionEnding_ = false;  // asked to end: the next read or check ends it
  bool hangupLineGiven_ = false;
  bool definitionClosedAtHangup_ = false;  // a ∇ given for the hangup
  bool hangupSaveFailed_ = false;
  bool hangupNothingToSave_ = false;
  std::string hangupFolder_;  // empty: the default library
  std::string hangupLibraryFailure_;
  std::vector<FolderRefused> hangupFoldersRefused_;
  int hangupFoldersTried_ = 1;  // the library, the home folder, a private folder
  // The next folder a save the disc refused goes to; empty when none is left.
  std::string NextHangupFolder();
  hangup::AttentionPacer hangupAttentions_;
  bool clearsOnPoll_ = false;
  std::chrono::steady_clock::time_point nextService_{};
  bool outputWaiting_ = false;  // written since the last service, perhaps not yet shown
  // Polls since the clock was last read while output waited.
  static constexpr uint32_t kPollsPerClockReading = 256;
  uint32_t pollsSinceClock_ = 0;

  static constexpr size_t kInputChunkBytes = 4096;
  std::string inputBuffer_;  // bytes read but not yet used
  size_t inputPosition_ = 0;
  bool inputEnded_ = false;
  // The input was a terminal when the task began: one that no longer is has
  // gone away (hung up).
  bool inputWasTerminal_ = false;
  // The end-of-input key (Ctrl-D) of the terminal's own modes, read as each
  // edited line begins; 0 when it has none.
  int endOfInputKey_ = 0;
  bool afterCarriageReturn_ = false;  // the last byte read was a CR
  // Ends of input typed at the terminal since the last line read; so many
  // in a row come only from a terminal that has gone.
  static constexpr int kMostEndsInARow = 100;
  int endsInARow_ = 0;
  bool discardingLine_ = false;       // the rest of a refused line is still to go

  FunctionKeyTexts functionKeys_;
  ProgramResourceFile programResources_;
  // The system family's two flags (library folders, right arrow): kept so
  // that a program reads back what it set, though no window uses them here.
  uint8_t libraryFolderFlag_ = 0;
  uint8_t rightArrowBlankFlag_ = 0;
  friend class TerminalSystemHost;

  editline* editor_ = nullptr;
  historyW* history_ = nullptr;
  std::wstring editorPrompt_;
};

}  // namespace zelk
