// Every entry of the vocabulary's dispatch tables (each primitive function
// and operator, system name, system command and seam), fed arguments of
// millions of elements in a zelk whose process may take only a little more
// memory from the system than it has: whatever a probe needs outside the
// workspace and cannot have, it answers WS FULL (or a limit error), the
// arguments and a canary stay as they were, and the session goes on.  The
// entries come from the tables themselves (support/vocabulary_feeds.h): an
// entry without a feed fails the sweep.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/engine/errors.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/address_space_limit.h"
#include "support/sanitized_build.h"
#include "support/temporary_folder.h"
#include "support/vocabulary_feeds.h"
#include "support/zelk_process.h"

namespace zelk::test {
namespace {

// The elements of each argument, and what the process may take beyond what
// it holds while a probe runs: a table of four bytes an element, a copy of
// a text, a formatted matrix are all more than that.
constexpr const char* kArgumentSize = "1E6";
constexpr uint64_t kSpareBytes = uint64_t(2) << 20;

std::string WithLibraries(std::string_view line) {
  std::string text(line);
  const std::string mark = "LIBRARIES";
  if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), ZELK_TEST_LIBRARIES);
  return text;
}

// Whether an answer is the report of an error, and which (its first or
// second line, after the ⍎ an executed text's report begins with).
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

class Sweep {
 public:
  Sweep() {
    // A session that ends takes its input pipe with it: writing to it then
    // fails instead of ending the test.
    signal(SIGPIPE, SIG_IGN);
    Start();
  }

  // Runs the feed's probes under the limit; false when the session could
  // not be brought back for the next feed.
  void Run(const VocabularyFeed& feed) {
    SCOPED_TRACE(std::string(feed.entry));
    std::string declared;
    bool replaces = false, ends = false;
    for (const std::string_view line : feed.lines) {
      if (line.starts_with("!")) declared = line.substr(1);
      if (line == "@replaces") replaces = true;
      if (line == "@ends") ends = true;
    }
    for (const std::string_view line : feed.lines) {
      if (line.starts_with("<") || line.starts_with(">") || line.starts_with("!") || line.starts_with("@"))
        continue;
      for (const std::string_view before : feed.lines)
        if (before.starts_with("<")) zelk_->Type(WithLibraries(before.substr(1)));
      const std::string probe = WithLibraries(line);
      SCOPED_TRACE(probe);
      ASSERT_TRUE(HoldAddressSpace(zelk_->pid(), kSpareBytes));
      const std::string answer = zelk_->Type(probe);
      if (ends && answer == "(no answer)" && zelk_->WaitForExit() == 0) {
        // The session ended as the command asks: a new one goes on.
        Start();
        continue;
      }
      if (answer == "(no answer)" && zelk_->WaitForExit(std::chrono::seconds(5)) != -1) {
        ADD_FAILURE() << "the session ended: " << zelk_->Output().substr(zelk_->Output().size() > 300 ? zelk_->Output().size() - 300 : 0);
        Start();
        continue;
      }
      ASSERT_TRUE(HoldAddressSpace(zelk_->pid(), 0)) << answer;
      const std::string error = ErrorOf(answer);
      const bool refused = error == "WS FULL" || error == "SYSTEM LIMIT";
      const bool asDeclared = !declared.empty() && answer.rfind(declared, 0) == 0;
      EXPECT_TRUE(refused || asDeclared || (declared.empty() && error.empty()))
          << "answered: " << answer.substr(0, 300);
      const std::string kept = zelk_->Type(std::string(kArgumentsCheck));
      if (replaces && kept != arguments_) {
        // A workspace replaced by a clear one: it answers, and the
        // arguments are made again.
        EXPECT_EQ(zelk_->Type("2+2"), "4\n");
        MakeArguments();
      } else {
        EXPECT_EQ(kept, arguments_) << "after: " << answer.substr(0, 300);
      }
      EXPECT_EQ(zelk_->Type("2+2"), "4\n");
      if (::testing::Test::HasFatalFailure()) return;
      for (const std::string_view after : feed.lines)
        if (after.starts_with(">")) zelk_->Type(WithLibraries(after.substr(1)));
    }
  }

 private:
  void Start() {
    zelk_.reset();
    zelk_ = std::make_unique<ZelkProcess>(folder_.path(), std::vector<std::string>{"-wssize", "200000"});
    ASSERT_TRUE(zelk_->ready());
    MakeArguments();
  }
  void MakeArguments() {
    for (const std::string& line : FeedArguments(kArgumentSize)) ASSERT_EQ(zelk_->Type(line), "") << line;
    arguments_ = zelk_->Type(std::string(kArgumentsCheck));
    ASSERT_EQ(arguments_.rfind("2 42 ", 0), 0u) << arguments_;
  }

  TemporaryFolder folder_;
  std::unique_ptr<ZelkProcess> zelk_;
  std::string arguments_;
};

// Runs the feed of every entry `part` takes, in one session.
void SweepPart(const std::function<bool(const std::string&)>& part) {
#ifdef ZELK_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizer's own memory takes no address-space limit";
#endif
  Sweep sweep;
  for (const std::string& entry : VocabularyEntries(InterpreterModules())) {
    if (!part(entry)) continue;
    const VocabularyFeed* feed = FeedOf(entry);
    if (feed == nullptr) {
      ADD_FAILURE() << "no feed for " << entry;
      continue;
    }
    sweep.Run(*feed);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

bool IsSystemName(const std::string& entry) { return entry.rfind("⎕", 0) == 0; }
bool IsCommand(const std::string& entry) { return entry.rfind(")", 0) == 0 && entry.size() > 1; }
bool IsSeam(const std::string& entry) { return entry.rfind("seam:", 0) == 0; }

TEST(MemoryLimitSweepPrimitives, EveryPrimitiveAndOperatorAnswersWsFullAndKeepsTheWorkspace) {
  SweepPart([](const std::string& e) { return !IsSystemName(e) && !IsCommand(e) && !IsSeam(e); });
}

TEST(MemoryLimitSweepSystemNames, EverySystemNameAnswersWsFullAndKeepsTheWorkspace) {
  SweepPart(IsSystemName);
}

TEST(MemoryLimitSweepCommands, EveryCommandAndSeamAnswersWsFullAndKeepsTheWorkspace) {
  SweepPart([](const std::string& e) { return IsCommand(e) || IsSeam(e); });
}

// Every entry of the tables has a feed, and every feed an entry: the sweeps
// above (and the one that refuses each allocation) walk all of them.
TEST(VocabularyFeeds, EveryEntryOfTheTablesIsFedAndEveryFeedNamesOne) {
  const std::vector<std::string> entries = VocabularyEntries(InterpreterModules());
  for (const std::string& entry : entries) EXPECT_NE(FeedOf(entry), nullptr) << "no feed for " << entry;
  for (const VocabularyFeed& feed : VocabularyFeeds()) {
    bool named = false;
    for (const std::string& entry : entries) named = named || FeedOf(entry) == &feed;
    EXPECT_TRUE(named) << "a feed for no entry: " << feed.entry;
    bool probed = false;
    for (const std::string_view line : feed.lines)
      probed = probed || !(line.starts_with("<") || line.starts_with(">") || line.starts_with("!") ||
                           line.starts_with("@"));
    EXPECT_TRUE(probed) << "a feed without a probe: " << feed.entry;
  }
}

}  // namespace
}  // namespace zelk::test
