// Two interpreter tasks of one process share variables through processor
// 800: each is given the process's shared-name list, and they take turns as
// the tasks of one process do (each runs its lines, then yields).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/foreign/shared_names.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/scripted_session.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/hostcalls/foreign_code.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "terminal/utf8_text.h"

namespace zelk::test {
namespace {

// One task of the process: its turn runs the lines given and answers what
// the session showed meanwhile.
class Task {
 public:
  static inline const std::string kPrompt = "      ";

  explicit Task(SharedNameList& names)
      : ws_(std::make_unique<Workspace>(size_t(1) << 20, InterpreterVocabulary())) {
    ws_->services = &session_;
    ws_->heapCheck = true;
    session_.ws = ws_.get();
    InstallForeignCode(*ws_, names, "", 3);
  }

  std::string Turn(const std::vector<std::string>& typed) {
    for (const std::string& line : typed) session_.lines.push_back(Utf8LineToInternal(line));
    session_.output.clear();
    if (started_)
      RunTaskSession(*ws_, false);
    else
      RunInterpreterTask(*ws_, TaskStartSettings{});
    started_ = true;
    // The prompt, before each typed line and at the end, is left out.
    std::string transcript = TranscriptOf(session_.output), shown;
    for (size_t at = 0; at < transcript.size();) {
      if (transcript.compare(at, kPrompt.size(), kPrompt) == 0) at += kPrompt.size();
      const size_t end = std::min(transcript.find('\n', at), transcript.size() - 1) + 1;
      shown += transcript.substr(at, end - at);
      at = end;
    }
    return shown;
  }

  // The task ends: its workspace goes.
  void End() { ws_.reset(); }

 private:
  ScriptedSession session_;
  std::unique_ptr<Workspace> ws_;
  bool started_ = false;
};

std::string Internal(const char* name) { return Utf8LineToInternal(name); }

TEST(SharedNames, AValueOneTaskAssignsIsSeenByTheOther) {
  SharedNameList names;
  Task first(names), second(names);
  EXPECT_EQ(first.Turn({"800 ⎕SVO 'X'", "X←1 2 3"}), "800 ⎕SVO 'X'\n2\nX←1 2 3\n");
  EXPECT_EQ(second.Turn({"800 ⎕SVO 'X'", "X", "X←'from the second'"}),
            "800 ⎕SVO 'X'\n2\nX\n1 2 3\nX←'from the second'\n");
  EXPECT_EQ(names.Users(Internal("X")), 2u);
  EXPECT_EQ(first.Turn({"X"}), "X\nfrom the second\n");
}

TEST(SharedNames, TheNameAndItsValueGoWithTheLastTaskThatRetracts) {
  SharedNameList names;
  Task first(names), second(names);
  first.Turn({"800 ⎕SVO 'X'", "X←42"});
  second.Turn({"800 ⎕SVO 'X'"});
  EXPECT_EQ(first.Turn({"⎕SVR 'X'"}), "⎕SVR 'X'\n2\n");
  EXPECT_EQ(names.Users(Internal("X")), 1u);
  EXPECT_EQ(second.Turn({"X"}), "X\n42\n");
  second.Turn({"⎕SVR 'X'"});
  EXPECT_TRUE(names.Names().empty());
  // Offered afresh, the name has no value.
  EXPECT_EQ(first.Turn({"800 ⎕SVO 'X'", "X"}), "800 ⎕SVO 'X'\n2\nX\nVALUE ERROR\nX\n∧\n");
}

TEST(SharedNames, ATaskThatEndsOrClearsGivesItsSharesBack) {
  SharedNameList names;
  Task first(names), second(names);
  first.Turn({"800 ⎕SVO 2 1⍴'AB'"});
  second.Turn({"800 ⎕SVO 'A'"});
  EXPECT_EQ(names.Users(Internal("A")), 2u);
  first.Turn({")CLEAR"});
  EXPECT_EQ(names.Users(Internal("A")), 1u);
  EXPECT_EQ(names.Users(Internal("B")), 0u);
  second.End();
  EXPECT_TRUE(names.Names().empty());
}

TEST(SharedNames, NamesDifferingInCaseAreDifferentShares) {
  SharedNameList names;
  Task first(names), second(names);
  first.Turn({"800 ⎕SVO 'Name'", "Name←1"});
  EXPECT_EQ(second.Turn({"800 ⎕SVO 'NAME'", "NAME"}),
            "800 ⎕SVO 'NAME'\n2\nNAME\nVALUE ERROR\nNAME\n∧\n");
}

TEST(SharedNameList, RetractingTheMiddleNameKeepsTheOthersLinkedEitherWay) {
  for (const bool firstFirst : {true, false}) {
    SharedNameList names;
    SharedNameList::Handle a = names.Register("A");
    SharedNameList::Handle b = names.Register("B");
    SharedNameList::Handle c = names.Register("C");
    EXPECT_EQ(names.Names(), (std::vector<std::string>{"C", "B", "A"}));  // newest first
    names.Release(b);
    EXPECT_EQ(names.Names(), (std::vector<std::string>{"C", "A"}));
    names.Release(firstFirst ? a : c);
    names.Release(firstFirst ? c : a);
    EXPECT_TRUE(names.Names().empty());
  }
}

TEST(SharedNameList, AReferenceNeedsAValueAndRoomBeyondIt) {
  SharedNameList names;
  SharedNameList::Handle x = names.Register("X");
  uint8_t out[32] = {};
  EXPECT_EQ(names.Reference(x, out, sizeof out), 28);
  EXPECT_EQ(names.Reference(nullptr, out, sizeof out), 68);
  // An integer scalar: 16 bytes, the tag word left as it was written.
  const uint8_t scalar[16] = {7, 0, 0, 0, 16, 0, 0, 0, 7, 0, 0, 0, 5, 0, 0, 0};
  EXPECT_EQ(names.SetValue(x, scalar, sizeof scalar), 0);
  EXPECT_EQ(names.SetValue(x, scalar, 15), 68);  // not whole in the bytes given
  EXPECT_EQ(names.Reference(x, out, 16), 4);
  EXPECT_EQ(names.Reference(x, out, 17), 0);
  EXPECT_EQ(out[0], 0);  // nobody's in another workspace
  EXPECT_EQ(std::memcmp(out + 4, scalar + 4, 12), 0);
  names.Release(x);
}

}  // namespace
}  // namespace zelk::test
