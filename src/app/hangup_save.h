// A hangup (SIGHUP, SIGTERM: host/files/hangup_signals.h) in the window
// application, or the loss of its display (taken as SIGHUP): every session
// with work is saved, as the CONTINUE command saves a workspace, and then
// the sessions end and so does the program.  A hangup cannot ask the user
// anything, so nothing is left to a question.
//
// "The active workspace" of an application of several sessions is the one
// the user worked in last: the task of the front-most window that belongs
// to a session of this machine (its session window, an editor or debugger
// of it), or the first such session's when none is shown.  It is saved as
// CONTINUE in the default library.  Every other session of this machine is
// saved beside it, under a name that says which session it was (CONTINUE2
// for session 2), never over a file that is there already.  A session
// whose workspace holds nothing is not saved at all: an untouched session
// never takes the place of the user's earlier CONTINUE.  A library that
// does not take a save (a full or read-only disc) has the cause told, and
// the workspace goes to the home folder, as the editors' texts do.  A session on an
// interpreter server saves its workspace into the user's library as its
// )SAVE does, under a name that says which server it came from
// (ServerSessionSaveName), never one the user's own sessions take, nor
// over any file.
//
// An editor's text that is not in the workspace is fixed into it before
// the save, without a box, when it fixes; otherwise it stays in a file
// beside the saved workspace ("CONTINUE-FOO.txt").  The file is written at
// once, so that even an ending cut short keeps the text, and goes again
// once the workspace the text was fixed into has been saved.  Standard
// error names each save and where each editor's text went.
//
// A server session whose server's process is told to end (the server
// asks by an attention while it waits for a line) is saved the same way,
// alone, under a name of its own, and then ended; the rest of the
// application goes on.
//
// A timer of the main thread looks for the signal (timers run in every
// wait of the event loop, modal dialogs and menus included).  Each save
// runs in its task, as the command typed at its prompt: a task that
// computes, or waits for ⎕ or ⍞ input or its events, is interrupted until
// it comes to the prompt; dialogs that hold the application are cancelled.
// The sessions are saved side by side.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelk {

class APLShell;
class APLTask;
class FrontEnd;
class TAPLShellWindow;

// The name a server session's copy of its workspace is saved under at a
// hangup, before a suffix that keeps it off a file there: the server and the
// session ("SERVER-127.0.0.1-1134-SESSION2"), never a name a hangup of the
// user's own sessions takes (none of those is a server session's to make).
std::string ServerSessionSaveName(APLTask& task, int number);

class HangupSave {
 public:
  explicit HangupSave(FrontEnd& frontEnd);
  ~HangupSave();
  HangupSave(const HangupSave&) = delete;
  HangupSave& operator=(const HangupSave&) = delete;

  // The look at the signal and the next step of the save (tests call it).
  void Step();

 private:
  enum class Stage : uint8_t { kWatching, kSaving, kEnding };

  // An editor's text that was not in the workspace when the hangup came.
  struct HeldText {
    TAPLShellWindow* window = nullptr;  // while it is open
    std::string name;         // the object's name, UTF-8
    std::string file;         // where the text was written ("" when it could not be)
    std::string writeFailure;  // why it could not be written
    std::string refusal;      // why it did not fix
    bool fixed = false;
  };

  // One session's part of the save.
  struct SessionSave {
    // Brought to its prompt, waiting for its turn, saving, ending a server
    // session after its save, done.
    enum class Step : uint8_t { kStopping, kReady, kSaving, kEnding, kDone };
    APLTask* task;
    APLShell* shell;
    int number;
    bool active;     // saved as CONTINUE
    bool remote;     // on an interpreter server
    std::string name;  // the name it is saved under, host text
    Step step = Step::kStopping;
    int inputWaitsAtSubmit = 0;
    std::chrono::steady_clock::time_point interruptedAt{};  // the last interrupt given
    bool saved = false;
    bool nothingToSave = false;
    // The folder it is saved in: the default library, or, when that did
    // not take the save (a full or read-only disc), the home folder, and
    // after it the private folder made for the ending's saves under the
    // temporary folder (where the editors' texts go too).  Why the library
    // did not take it, and each folder after it that did not, with why.
    std::string folder;
    std::string libraryFailure;
    struct FolderRefused {
      std::string folder, why;
    };
    std::vector<FolderRefused> refused;
    int foldersTried = 1;
    bool definitionClosed = false;  // a ∇ was given to close a definition
    // Where a session of this machine's save went (its task's CONTINUE
    // says, host path), read once the task has ended: the name it took
    // may be a later one than `name` when another process's file took
    // that name first.
    std::shared_ptr<std::string> savedAs;
    // A server session's saves under names another's file took first.
    int namesTaken = 0;
    // Why a server session was not saved, in words.
    std::string failure;
    std::vector<HeldText> texts;
    // What the lines about it begin with after "ZELK: ": the signal, or
    // the server that was told to end.
    std::string ending;
  };

  // The sessions and their editors' texts as the hangup found them.
  bool Begin(const std::string& signalName);
  // Takes the texts of the session's windows that are not in the
  // workspace: each written beside the workspace the session is saved as,
  // and fixed at once where the task can take it.
  void KeepHeldTexts(SessionSave& session);
  // With the task at its prompt: the texts not fixed yet are fixed where
  // they fix now.
  void FixWrittenTexts(SessionSave& session);
  // The next step of one session's save.
  void Advance(SessionSave& session);
  void SubmitSave(SessionSave& session);
  // False when the task did not take the line.
  bool Submit(SessionSave& session, const std::string& hostLine);
  // Reports what became of every session and ends those left.
  void Finish();
  // Tells what became of one session and its editors' texts.
  void TellOutcome(const SessionSave& session);
  // The server sessions whose servers asked to be saved and ended: each
  // found, saved and ended on its own.
  void StepServerEndings();
  // A name in the default library that no file has yet, nor another
  // session's save: `base`, then with _2, _3 ... after it.
  std::string FreshWorkspaceName(const std::string& base) const;
  // A session of this machine whose save the disc refused: saved again
  // in the home folder, then in the private folder, under a name no file
  // there has.  False when there is no folder left to go to.
  bool SaveElsewhere(SessionSave& session);
  // The folder of the user's alone made for the ending's saves under the
  // temporary folder when the library and the home folder take none, made
  // once (MakePrivateSaveFolder); empty when it could not be made.
  const std::string& PrivateFolder();
  // Writes an editor's text beside the workspace saved as `workspace`,
  // never over a file: its path, or "" with the reason in `failure`.
  std::string WriteHeldText(const std::string& workspace, const HeldText& text,
                            const std::vector<uint8_t>& utf8, std::string& failure);

  FrontEnd& frontEnd_;
  uint64_t timer_ = 0;
  Stage stage_ = Stage::kWatching;
  std::string signalName_;
  std::chrono::steady_clock::time_point began_;
  std::string library_;  // the default library folder, with its final "/"
  std::vector<SessionSave> sessions_;
  std::vector<SessionSave> serverEndings_;
  bool privateTried_ = false;
  std::string privateFolder_, privateFailure_;
};

}  // namespace zelk
