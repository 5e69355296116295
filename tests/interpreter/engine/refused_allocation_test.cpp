// Memory refused at each allocation a statement makes outside the workspace
// is WS FULL of the statement, whichever allocation it was: this program's
// allocations (operator new) can be refused one at a time on the thread
// that runs the interpreter (support/refused_allocations.h), and every
// entry of the vocabulary's dispatch tables (support/vocabulary_feeds.h) is
// run with each of its allocations refused in turn.  After each, the
// arguments and a canary are as they were, the workspace passes its
// integrity check (heap checking is on), 2+2 answers, and the process
// holds no more descriptors than the probe leaves open when nothing is
// refused (a folder listed, a file read whole, a lock, a temporary or a
// command's pipe is closed however the work ends).  A refusal that goes
// on (every allocation refused for a while) may end the session instead,
// but only after it saved the workspace as CONTINUE.  Unlike an
// address-space limit, the refusals need no help from the system, so the
// sweep runs in the sanitized build too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/foreign/shared_names.h"
#include "host/settings/settings.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/hostcalls/foreign_code.h"
#include "interpreter/vocabulary/task_files.h"
#include "scripted_session.h"
#include "support/refused_allocations.h"
#include "support/sanitized_build.h"
#include "support/temporary_folder.h"
#include "support/vocabulary_feeds.h"

namespace zelk::test {
namespace {

// The sweep's thread's refusals.
Refusals& refusals = ThreadRefusals();

// One typed line and what is done with its answer (the transcript of what
// it showed), the allocations it made and how many were refused.
struct Step {
  std::string line;  // UTF-8
  long refuseFrom = 0;
  long refuseThrough = 0;
  std::function<void(const std::string& answer, long allocations, long refused)> done;
};

// Types the steps in order, refusing the allocations each asks for while
// it runs; a step's `done` may put further steps in front.
class RefusingSession : public ScriptedSession {
 public:
  RefusingSession() { functionKeyAnswer = 0; }
  int GetFunctionKey(int32_t, std::string& text) override {
    text.clear();
    return 0;
  }
  std::deque<Step> steps;

  bool ReadTaskLine(std::string& line) override {
    refusals.counting = false;
    Finish();
    if (steps.empty()) throw EndSession{};
    current_ = std::move(steps.front());
    steps.pop_front();
    running_ = true;
    line = Utf8LineToInternal(current_.line);
    output.clear();
    output += line;
    output.push_back('\r');
    if (ws) ws->setU16(hdr::kOutputColumn, 0);
    refusals = Refusals{true, 0, current_.refuseFrom, current_.refuseThrough, 0};
    return true;
  }

  bool InBurst() const { return current_.refuseThrough > current_.refuseFrom; }
  // The step the session ended on, and what it showed.
  std::string Ended() const {
    return current_.line + " with allocation " + std::to_string(current_.refuseFrom) +
           " refused: " + TranscriptOf(output);
  }

  // The step that ran last is over (its line was answered, or the session
  // ended on it).
  void Finish() {
    refusals.counting = false;
    if (!running_) return;
    running_ = false;
    const std::string shown = TranscriptOf(output);
    const std::string echo = current_.line + "\n";
    std::string answer = shown.rfind(echo, 0) == 0 ? shown.substr(echo.size()) : shown;
    // The prompt that asks for the next line is not the answer's.
    const std::string prompt = "      ";
    if (answer.size() >= prompt.size() && answer.compare(answer.size() - prompt.size(), prompt.size(), prompt) == 0)
      answer.erase(answer.size() - prompt.size());
    if (current_.done) current_.done(answer, refusals.counted, refusals.refused);
  }

 private:
  Step current_;
  bool running_ = false;
};

// Which error an answer reports (its first or second line, after the ⍎ an
// executed text's report begins with), or "".
std::string ErrorOf(const std::string& answer) {
  // The error's name may follow a line of its reason (a file's).
  size_t from = 0;
  for (int line = 0; line < 2 && from < answer.size(); ++line) {
    const size_t end = answer.find('\n', from);
    std::string text = answer.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (text.rfind("⍎ ", 0) == 0) text = text.substr(std::string("⍎ ").size());
    for (int n = 1; n <= kErrorMessageCount; ++n) {
      std::string name(ErrorMessageText(n));
      for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (text == name) return name;
    }
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return "";
}

std::string WithLibraries(std::string_view line) {
  std::string text(line);
  const std::string mark = "LIBRARIES";
  if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), ZELK_TEST_LIBRARIES);
  return text;
}

// The descriptors the process holds now.
long OpenDescriptors() {
  long count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// The allocations a refusal that goes on refuses, one after another.
constexpr long kBurst = 64;

// The allocations refused in turn, of a probe that made n: each of the
// first and last ones, and others spread between.
std::vector<long> Sampled(long n, long most) {
  std::vector<long> at;
  for (long k = 1; k <= n; ++k)
    if (n <= most || k <= most / 4 || k > n - most / 4 || (k - most / 4) % ((n + most / 2 - 1) / (most / 2)) == 0)
      at.push_back(k);
  return at;
}

// A task with its files in a folder of its own, heap checking on, whose
// typed lines are the sweep's steps.
class RefusalSweep {
 public:
  explicit RefusalSweep(long samples) : samples_(samples) {
    settings_.folders.workspaces = folder_.path();
    settings_.folders.preferences = folder_.path();
    settings_.folders.application = folder_.path();
    ws_ = std::make_unique<Workspace>(size_t(4) << 20, InterpreterVocabulary());
    ws_->heapCheck = true;
    ws_->services = &session_;
    session_.ws = ws_.get();
    InstallTaskFiles(*ws_, settings_);
    InstallForeignCode(*ws_, sharedNames_, "", 3);
  }
  ~RefusalSweep() { CloseForeignCode(*ws_); }

  // Queues every probe of the feed, each run first as it stands and then
  // with each of its allocations refused in turn (a sample of them when it
  // makes many).
  void Queue(const VocabularyFeed& feed) {
    std::vector<std::string> before, after, probes;
    std::string declared;
    bool replaces = false, ends = false;
    for (const std::string_view line : feed.lines) {
      if (line.starts_with("<")) before.push_back(WithLibraries(line.substr(1)));
      else if (line.starts_with(">")) after.push_back(WithLibraries(line.substr(1)));
      else if (line.starts_with("!")) declared = line.substr(1);
      else if (line == "@replaces") replaces = true;
      else if (line == "@ends") ends = true;
      else probes.push_back(WithLibraries(line));
    }
    const std::string entry(feed.entry);
    for (const std::string& probe : probes) {
      const Probe p{entry, probe, before, after, declared, replaces, ends};
      Add(p, 0, 0, [this, p](const std::string& answer, long allocations, long) {
        const std::string error = ErrorOf(answer);
        EXPECT_TRUE(declared_ok(p, answer, error) && error != "WS FULL")
            << p.entry << ": " << p.line << " answers as it stands: " << answer.substr(0, 300);
        std::vector<Step> runs;
        for (const long k : Sampled(allocations, samples_)) AddTo(runs, p, k, k);
        // Refusals that go on: every allocation from one on, for a while.
        for (const long k : Sampled(allocations, 4)) AddTo(runs, p, k, k + kBurst - 1);
        steps().insert(steps().begin(), runs.begin(), runs.end());
      });
    }
  }

  // Runs the queued steps; a session that ends (as a probe asks, or after
  // saving CONTINUE) is begun again with its arguments made again.
  void Run() {
    Arguments(steps());
    while (!steps().empty()) {
      // A probe that ends the session ends it as )OFF does: no refusal of
      // one allocation ends it for want of memory.  Refusals that go on may
      // end it so, once it has saved its workspace (or said why not).
      const int code = RunTaskSession(*ws_, true);
      if (session_.InBurst())
        EXPECT_TRUE(code == 0 || code == kRefusedMemorySavedExit || code == kRefusedMemoryUnsavedExit)
            << code << ": " << session_.Ended();
      else
        EXPECT_EQ(code, 0) << session_.Ended();
      session_.Finish();
      if (!steps().empty()) {
        std::vector<Step> again;
        Arguments(again);
        steps().insert(steps().begin(), again.begin(), again.end());
      }
    }
  }

  // Called from Run's setup: the task is laid out once.
  void LayOut() { LayOutTask(*ws_, TaskStartSettings{}); }

  std::deque<Step>& steps() { return session_.steps; }
  long RefusalsMade() const { return refusals_; }
  const std::string& folder() const { return folder_.path(); }
  Workspace& ws() { return *ws_; }

  struct Probe {
    std::string entry, line;
    std::vector<std::string> before, after;
    std::string declared;
    bool replaces = false, ends = false;
  };

  // A probe runs with allocations `from` through `through` refused (none
  // when 0), after its feed's lines before and followed by those after it;
  // then the arguments are checked and 2+2 answers.
  void Add(const Probe& p, long from, long through,
           std::function<void(const std::string&, long, long)> done) {
    std::vector<Step> run;
    AddTo(run, p, from, through, std::move(done));
    steps().insert(steps().end(), run.begin(), run.end());
  }

  void AddTo(std::vector<Step>& run, const Probe& p, long from, long through,
             std::function<void(const std::string&, long, long)> done = nullptr) {
    // The descriptors held before the probe's lines, and after them: a run
    // with allocations refused leaves no more open than the run without.
    run.push_back({"", 0, 0, [this](const std::string&, long, long) { descriptorsBefore_ = OpenDescriptors(); }});
    for (const std::string& line : p.before) run.push_back({line, 0, 0, nullptr});
    if (!done)
      done = [this, p, from](const std::string& answer, long, long refused) {
        refusals_ += refused;
        const std::string error = ErrorOf(answer);
        EXPECT_TRUE(error == "WS FULL" || declared_ok(p, answer, error) || refused == 0)
            << p.entry << ": " << p.line << " with allocation " << from << " refused answers: "
            << answer.substr(0, 300);
        EXPECT_EQ(answer.find("SYSTEM ERROR"), std::string::npos) << p.line << " at " << from;
      };
    run.push_back({p.line, from, through, std::move(done)});
    for (const std::string& line : p.after) run.push_back({line, 0, 0, nullptr});
    run.push_back({std::string(kArgumentsCheck), 0, 0, [this, p, from](const std::string& answer, long, long) {
                     if (p.replaces && answer != arguments_) {
                       // A clear workspace took its place: the arguments
                       // are made again.
                       std::vector<Step> again;
                       Arguments(again);
                       steps().insert(steps().begin(), again.begin(), again.end());
                       return;
                     }
                     EXPECT_EQ(answer, arguments_) << p.entry << ": " << p.line << " with allocation "
                                                   << from << " refused";
                   }});
    run.push_back({"2+2", 0, 0, [this, p, from](const std::string& answer, long, long) {
                     EXPECT_EQ(answer, "4\n") << p.line << " with allocation " << from << " refused";
                     const long grown = OpenDescriptors() - descriptorsBefore_;
                     const std::string key = p.entry + "\n" + p.line;
                     if (from == 0) {
                       descriptorsLeft_[key] = grown;
                     } else if (const auto left = descriptorsLeft_.find(key); left != descriptorsLeft_.end()) {
                       EXPECT_LE(grown, left->second) << p.entry << ": " << p.line << " with allocation " << from
                                                      << " refused leaves descriptors open";
                     }
                   }});
  }

 private:
  static bool declared_ok(const Probe& p, const std::string& answer, const std::string& error) {
    if (!p.declared.empty()) return answer.rfind(p.declared, 0) == 0;
    return error.empty();
  }

  // The steps that make the arguments and note their check's answer.
  void Arguments(std::deque<Step>& to) {
    std::vector<Step> made;
    Arguments(made);
    to.insert(to.begin(), made.begin(), made.end());
  }
  void Arguments(std::vector<Step>& to) {
    for (const std::string& line : FeedArguments("20"))
      to.push_back({line, 0, 0, [line](const std::string& answer, long, long) {
                      EXPECT_EQ(answer, "") << line;
                    }});
    to.push_back({std::string(kArgumentsCheck), 0, 0,
                  [this](const std::string& answer, long, long) { arguments_ = answer; }});
  }

  long samples_;
  long refusals_ = 0;
  long descriptorsBefore_ = 0;
  // What each probe leaves open with nothing refused.
  std::map<std::string, long> descriptorsLeft_;
  TemporaryFolder folder_;
  Settings settings_;
  SharedNameList sharedNames_;
  RefusingSession session_;
  std::unique_ptr<Workspace> ws_;
  std::string arguments_;
};

// Sweeps the feed of every entry `part` takes.
void SweepPart(const std::function<bool(const std::string&)>& part) {
  // The sanitized build runs every statement many times slower: it refuses
  // fewer of each probe's allocations.
  RefusalSweep sweep(kSanitizedBuild ? 12 : 48);
  sweep.LayOut();
  for (const std::string& entry : VocabularyEntries(InterpreterModules())) {
    if (!part(entry)) continue;
    const VocabularyFeed* feed = FeedOf(entry);
    if (feed == nullptr) {
      ADD_FAILURE() << "no feed for " << entry;
      continue;
    }
    sweep.Queue(*feed);
  }
  sweep.Run();
  // Each probe's allocations were refused in turn, far more than one a probe.
  EXPECT_GT(sweep.RefusalsMade(), 200);
}

bool IsSystemName(const std::string& entry) { return entry.rfind("⎕", 0) == 0; }
bool IsCommand(const std::string& entry) { return entry.rfind(")", 0) == 0 && entry.size() > 1; }
bool IsSeam(const std::string& entry) { return entry.rfind("seam:", 0) == 0; }

TEST(RefusedAllocationPrimitives, EachAllocationOfEveryPrimitiveAndOperatorRefusedIsWsFull) {
  SweepPart([](const std::string& e) { return !IsSystemName(e) && !IsCommand(e) && !IsSeam(e); });
}

TEST(RefusedAllocationSystemNames, EachAllocationOfEverySystemNameRefusedIsWsFull) {
  SweepPart(IsSystemName);
}

TEST(RefusedAllocationCommands, EachAllocationOfEveryCommandAndSeamRefusedIsWsFull) {
  SweepPart([](const std::string& e) { return IsCommand(e) || IsSeam(e); });
}

// The entries whose work opens a file, a folder listing or a command's
// pipe and then asks for memory before it closes them, with every one of
// their allocations refused in turn (the sweeps above take a sample): no
// descriptor is left open however the work ends.
TEST(RefusedAllocationHandles, EachAllocationOfAnEntryThatOpensFilesRefusedLeavesNothingOpen) {
  RefusalSweep sweep(1 << 20);
  sweep.LayOut();
  for (const char* entry : {")IN", ")LIB", ")COPY", ")LOAD", "⎕FLIB", "⎕LIB", "⎕HOST", "⎕NNAMES"}) {
    const VocabularyFeed* feed = FeedOf(entry);
    ASSERT_NE(feed, nullptr) << entry;
    sweep.Queue(*feed);
  }
  sweep.Run();
  EXPECT_GT(sweep.RefusalsMade(), 100);
}

// Calls of defined functions and operators by every road (each, reduce,
// outer product, ⍎, ⎕EC, ⎕EA, a trap): a call whose frame is half built,
// or a value an execute or a trap holds, when an allocation is refused.
TEST(RefusedAllocationCallables, EachAllocationOfACallByEveryRoadRefusedIsWsFull) {
  // A function an error stops stays suspended, its locals (which shadow
  // the arguments' names) in sight: each probe's state indicator is
  // cleared after it.
  const std::string dyad = "<Z←⎕FX 'R←A DYAD B;L' 'L←A' 'R←L+B'";
  const std::string op = "<Z←⎕FX 'R←(F OP G) B' 'R←F G B'";
  const std::vector<std::string> roads[] = {
      {dyad, "W←I DYAD F", "W←I DYAD¨F", "W←DYAD/I", "W←I∘.DYAD 1 2", "W←M DYAD.+T", ">)RESET"},
      {op, "W←- OP ⌽ I", "W←(- OP ⌽)¨N", "W←+/ OP ⌽ I", ">)RESET"},
      {dyad, "W←⍎'I DYAD F'", "W←⎕EC 'I DYAD F'", "W←'0' ⎕EA 'I DYAD F'", "W←'0' ⎕EA 'I DYAD W[0]'",
       ">)RESET"},
      {"<Z←⎕FX 'R←TRAPPED;X' 'X←⎕ERX 4' 'R←1÷0' '→0' 'R←⎕EM'", "W←TRAPPED", ">)RESET"},
  };
  RefusalSweep sweep(kSanitizedBuild ? 12 : 48);
  sweep.LayOut();
  std::vector<VocabularyFeed> feeds;
  for (const std::vector<std::string>& road : roads) {
    VocabularyFeed feed{"callables", {}};
    for (const std::string& line : road) feed.lines.push_back(line);
    sweep.Queue(feed);
  }
  sweep.Run();
  EXPECT_GT(sweep.RefusalsMade(), 100);
}

// A trapped error whose message the system refuses memory for (the line
// relisted, the report's capture) keeps its name for the trap line to read
// in ⎕EM: each allocation of the trapped call is refused in turn, and
// wherever the trap took the error (⎕ET tells it), ⎕EM's first row names
// it.  A refusal the trap line meets itself is its own WS FULL, with its
// own ⎕ET.
TEST(RefusedAllocation, ATrappedErrorRefusedMemoryForItsMessageKeepsItsName) {
  const struct {
    const char* trap;  // the line that meets the error
    const char* et;    // its ⎕ET
    const char* name;  // its name, ⎕EM's first row
  } rows[] = {
      {"R←÷0", "5 4", "DOMAIN ERROR"},
      {"R←1 2+1 2 3", "5 3", "LENGTH ERROR"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.trap);
    RefusingSession session;
    // Empty when the trap did not take the error; whether ⎕EM shows its
    // name otherwise.
    const std::string check = std::string("(") + row.et + "≡E)/'<',(⍕1∊'" + row.name + "'⍷,Z),'>'";
    const std::string named = "<1>\n";
    long refusedUnderTrap = 0;
    long lastRefused = 0;
    const auto checked = [&](long k) {
      return [&, k](const std::string& answer, long, long) {
        EXPECT_TRUE(answer.empty() || answer == "\n" || answer == named)
            << "allocation " << k << " refused: " << answer;
        if (answer == named && lastRefused > 0) ++refusedUnderTrap;
      };
    };
    const auto noted = [&](const std::string&, long, long refused) { lastRefused = refused; };
    session.steps.push_back({std::string("Z←⎕FX 'R←T;X' 'X←⎕ERX 4' '") + row.trap + "' '→0' 'R←⎕EM ⋄ E←⎕ET'", 0, 0, nullptr});
    session.steps.push_back({"E←Z←0", 0, 0, nullptr});
    session.steps.push_back({"Z←T", 0, 0, [&](const std::string&, long allocations, long) {
                               std::vector<Step> runs;
                               for (long k = 1; k <= allocations + 4; ++k) {
                                 runs.push_back({"E←Z←0", 0, 0, nullptr});
                                 runs.push_back({"Z←T", k, k, noted});
                                 runs.push_back({check, 0, 0, checked(k)});
                               }
                               runs.push_back({"2+2", 0, 0, [](const std::string& answer, long, long) {
                                                 EXPECT_EQ(answer, "4\n");
                                               }});
                               session.steps.insert(session.steps.begin(), runs.begin(), runs.end());
                             }});
    session.steps.push_back({check, 0, 0, [&](const std::string& answer, long, long) {
                               EXPECT_EQ(answer, named) << "with nothing refused";
                             }});
    Workspace ws(size_t(1) << 20, InterpreterVocabulary());
    ws.heapCheck = true;
    ws.services = &session;
    session.ws = &ws;
    RunInterpreterTask(ws, TaskStartSettings{});
    session.Finish();
    // The trap took the error after some of its allocations were refused.
    EXPECT_GT(refusedUnderTrap, 1);
  }
}

// A front end that is refused memory when the error processor asks it
// whether the session is ending: the error cannot be answered within the
// session, which then ends as a hangup ends it, its workspace (a function
// suspended in it) saved as CONTINUE first, or said to be unsaved.
class RefusedWhenAskedSession : public ScriptedSession {
 public:
  // Asked by the interpreter, not by this session's own polls and reads.
  // Refused once: the save that ends the session asks again (whether the
  // ending stops it) and is answered.
  bool SessionEnding() override {
    if (own_ || refused_) return false;
    refused_ = true;
    throw std::bad_alloc();
  }
  bool ReadTaskLine(std::string& line) override {
    own_ = true;
    const bool read = ScriptedSession::ReadTaskLine(line);
    own_ = false;
    return read;
  }
  int PollInterpreter() override {
    own_ = true;
    const int pressed = ScriptedSession::PollInterpreter();
    own_ = false;
    return pressed;
  }

 private:
  bool own_ = false;
  bool refused_ = false;
};

TEST(RefusedAllocation, AnErrorTheSessionCannotAnswerEndsItAfterSavingContinue) {
  for (const bool libraryThere : {true, false}) {
    SCOPED_TRACE(libraryThere ? "into the library" : "with no library to take it");
    TemporaryFolder folder;
    Settings settings;
    // A file where the library's folder would be takes no workspace.
    std::ofstream(folder / "blocked") << "a file";
    settings.folders.workspaces = libraryThere ? folder.path() : folder.path() + "/blocked/library";
    settings.folders.preferences = folder.path();
    RefusedWhenAskedSession session;
    for (const char* line : {"CANARY←'kept' 42", "⎕FX 'LOOP' ':While 1' ':EndWhile'", "LOOP"})
      session.lines.push_back(Utf8LineToInternal(line));
    // The loop is interrupted: its INTERRUPT asks whether the session ends.
    session.attentionEvery = 5000;
    Workspace ws(size_t(1) << 20, InterpreterVocabulary());
    ws.services = &session;
    session.ws = &ws;
    InstallTaskFiles(ws, settings);
    const int code = RunInterpreterTask(ws, TaskStartSettings{});
    const std::string shown = TranscriptOf(session.output);
    EXPECT_NE(shown.find("      LOOP\nWS FULL\n"), std::string::npos) << shown;
    if (!libraryThere) {
      EXPECT_EQ(code, kRefusedMemoryUnsavedExit) << shown;
      continue;
    }
    ASSERT_EQ(code, kRefusedMemorySavedExit) << shown;
    // The saved workspace holds the work and the function where it stopped.
    ScriptedSession again;
    for (const char* line : {")LOAD CONTINUE", "CANARY", ")SI"}) again.lines.push_back(Utf8LineToInternal(line));
    Workspace loaded(size_t(1) << 20, InterpreterVocabulary());
    loaded.services = &again;
    again.ws = &loaded;
    InstallTaskFiles(loaded, settings);
    RunInterpreterTask(loaded, TaskStartSettings{});
    const std::string load = TranscriptOf(again.output);
    EXPECT_NE(load.find("      CANARY\n kept 42"), std::string::npos) << load;
    EXPECT_NE(load.find("LOOP["), std::string::npos) << load;
  }
}

// A front end that holds a line whole until it ends, as the terminal does,
// and is refused memory for more than a few characters of one while the
// line it is told of runs.  The typed line of an error's report it writes
// again itself, as the terminal does.
class ShortLineSession : public ScriptedSession {
 public:
  static constexpr size_t kLineHeld = 40;
  size_t refusingLine = 0;  // counted from 1

  void WriteSessionChar(uint8_t ch) override {
    const size_t lineStart = output.rfind('\r');
    const size_t held = output.size() - (lineStart == std::string::npos ? 0 : lineStart + 1);
    if (linesRead_ == refusingLine && ch != outchar::kLineEnd && held >= kLineHeld) throw std::bad_alloc();
    ScriptedSession::WriteSessionChar(ch);
  }
  bool ReadTaskLine(std::string& line) override {
    const bool read = ScriptedSession::ReadTaskLine(line);
    typed_ = line;
    ++linesRead_;
    return read;
  }
  bool EchoTypedLine(const uint8_t* line, uint32_t length) override {
    if (std::string_view(reinterpret_cast<const char*>(line), length) != typed_) return false;
    for (uint32_t i = 0; i < length; ++i) WriteSessionChar(line[i]);
    return true;
  }

 private:
  std::string typed_;
  size_t linesRead_ = 0;
};

// An error's report or a command's message is shown as far as the session
// has memory for it: the rest of a line it is refused memory for is left
// out, and the error is the statement's own, the command's work done.
TEST(RefusedAllocation, AMessageLineTheSessionHasNoMemoryForIsCutShortAndTheWorkGoesOn) {
  const struct {
    std::vector<std::string> typed;  // the last but one is refused, the last is the check
    const char* shown;               // what the statement showed (its first line for an error)
    const char* checked;             // the check's answer
  } rows[] = {
      {{"A←1", ")ERASE A NOTHERE1 NOTHERE2 NOTHERE3 NOTHERE4", "(⎕NC 'A'),2+2"},
       "NOT FOUND: NOTHERE1 NOTHERE2 NOTHERE3 NO\n",
       "0 4\n"},
      // The names not copied are reported once the rest is copied.
      {{"OLDNAME1←1 ⋄ OLDNAME2←2 ⋄ OLDNAME3←3 ⋄ NEWNAME←4", ")SAVE SOURCE", ")ERASE NEWNAME",
        "OLDNAME1←10 ⋄ OLDNAME2←20 ⋄ OLDNAME3←30", ")PCOPY SOURCE", "OLDNAME1 OLDNAME2 OLDNAME3 NEWNAME,2+2"},
       "NOT COPIED: OLDNAME1 OLDNAME2 OLDNAME3 \n",
       "10 20 30 4 4\n"},
      {{"LONGNAMEX←1 2 3+1 2 3 4 5 6 7 8 9 10 11 12 13", "(⎕NC 'LONGNAMEX'),2+2"}, "LENGTH ERROR\n", "0 4\n"},
      {{"⍎'LONGNAMEX←1 2 3+1 2 3 4 5 6 7 8 9 10 11 12 13'", "(⎕NC 'LONGNAMEX'),2+2"},
       "⍎ LENGTH ERROR\n",
       "0 4\n"},
      // A lexical error: the line shown again as it was typed.
      {{"LONGNAMEX←1 2 3 4 5 6 7 8 9 10 11 12 13 3E400", "(⎕NC 'LONGNAMEX'),2+2"}, "DOMAIN ERROR\n", "0 4\n"},
  };
  for (const auto& row : rows) {
    const std::string& line = row.typed[row.typed.size() - 2];
    SCOPED_TRACE(line);
    TemporaryFolder folder;
    Settings settings;
    settings.folders.workspaces = folder.path();
    settings.folders.preferences = folder.path();
    ShortLineSession session;
    session.refusingLine = row.typed.size() - 1;
    for (const std::string& typed : row.typed) session.lines.push_back(Utf8LineToInternal(typed));
    Workspace ws(size_t(1) << 20, InterpreterVocabulary());
    ws.services = &session;
    session.ws = &ws;
    ws.heapCheck = true;
    InstallTaskFiles(ws, settings);
    RunInterpreterTask(ws, TaskStartSettings{});
    const std::string shown = TranscriptOf(session.output);
    const size_t at = shown.find("      " + line + "\n");
    ASSERT_NE(at, std::string::npos) << shown;
    const std::string answer = shown.substr(at + line.size() + 7);
    EXPECT_NE(answer.find(row.shown), std::string::npos) << shown;
    if (line.find(')') != 0) EXPECT_EQ(answer.rfind(row.shown, 0), 0u) << shown;
    EXPECT_EQ(answer.find("WS FULL"), std::string::npos) << shown;
    EXPECT_NE(answer.find("      " + row.typed.back() + "\n" + row.checked), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace zelk::test
