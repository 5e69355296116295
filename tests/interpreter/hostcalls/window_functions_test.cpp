// ⎕WI, ⎕WE, ⎕EV, ⎕WSELF and ⎕WARG against a front end of the test's that
// keeps no objects but records what the host-call channel hands it (the
// names, the member and the packed values) and answers what the test
// chooses: the requests and answers a session in the terminal never gets
// as far as.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "interpreter/engine/scripted_session.h"
#include "terminal/utf8_text.h"

namespace zelk::test {
namespace {

// --- exchange arrays: made for answers, described for checks ----------------------

void PutWord(std::string& bytes, uint32_t word) {
  bytes.append(reinterpret_cast<const char*>(&word), 4);
}

std::string Header(uint32_t bytes, uint8_t type, std::initializer_list<uint32_t> shape) {
  std::string out;
  PutWord(out, 0);
  PutWord(out, bytes);
  PutWord(out, type | uint32_t(4 * shape.size()) << 16);
  for (uint32_t extent : shape) PutWord(out, extent);
  return out;
}

// A character vector of text typed in UTF-8.
std::string Text(const std::string& utf8) {
  const std::string internal = Utf8LineToInternal(utf8);
  const uint32_t bytes = uint32_t(16 + (internal.size() + 3) / 4 * 4);
  std::string out = Header(bytes, 11, {uint32_t(internal.size())}) + internal;
  out.resize(bytes, '\0');
  return out;
}

std::string Integers(const std::vector<int32_t>& values) {
  std::string out = Header(uint32_t(16 + 4 * values.size()), 7, {uint32_t(values.size())});
  for (int32_t v : values) PutWord(out, uint32_t(v));
  return out;
}

std::string IntegerScalar(int32_t value) {
  std::string out = Header(16, 7, {});
  PutWord(out, uint32_t(value));
  return out;
}

uint32_t WordAt(const std::string& bytes, size_t at) {
  uint32_t word = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&word, bytes.data() + at, 4);
  return word;
}

// An exchange array as APL would show its structure: characters quoted,
// numbers as they are (the ravel of a vector or matrix in brackets), a
// nested vector in parentheses.
std::string Describe(const std::string& bytes, size_t at = 0) {
  const uint32_t type = WordAt(bytes, at + 8);
  const uint32_t rank = type >> 18;
  uint32_t n = 1;
  for (uint32_t k = 0; k < rank; ++k) n *= WordAt(bytes, at + 12 + 4 * k);
  const size_t data = at + 12 + 4 * rank;
  std::string out;
  switch (type & 0xFF) {
    case 11: {
      std::string internal = bytes.substr(data, n);
      return "'" + InternalToUtf8(internal) + "'";
    }
    case 7:
      for (uint32_t k = 0; k < n; ++k)
        out += (k ? " " : "") + std::to_string(int32_t(WordAt(bytes, data + 4 * k)));
      return rank == 0 ? out : "[" + out + "]";
    case 5:
      for (uint32_t k = 0; k < n; ++k)
        out += (k ? " " : "") +
               std::to_string(WordAt(bytes, data + 4 * (k / 32)) >> (31 - k % 32) & 1);
      return rank == 0 ? out : "[" + out + "]";
    case 15:
      for (uint32_t k = 0; k < n; ++k)
        out += (k ? " " : "") + Describe(bytes, at + WordAt(bytes, data + 4 * k));
      return "(" + out + ")";
    default:
      return "?";
  }
}

// --- the front end -----------------------------------------------------------------

struct WindowingFrontEnd : ScriptedSession {
  // What the channel handed over, each request as one line.
  std::vector<std::string> requests;
  // The answers to ReadWIProperty (an empty string: failure code 4).
  std::deque<std::string> propertyAnswers;
  int assignCode = 0;
  // The event service's answers to waits, in turn; then empty vectors.
  std::deque<std::string> events;
  std::deque<int32_t> visible;
  std::string currentEvent = Integers({});

  static std::string Ascii(std::string_view internal) { return InternalToUtf8(internal); }

  static int Answer(const std::string& value, uint8_t* result, uint64_t room) {
    if (value.size() > room) return 4;
    std::memcpy(result, value.data(), value.size());
    return 0;
  }
  int ReadWIProperty(std::string_view member, std::string_view object, std::string_view rest,
                     uint8_t* result, uint64_t room) override {
    requests.push_back("read " + Ascii(member) + " of " + Ascii(object) + "|" + Ascii(rest));
    std::string answer = IntegerScalar(0);
    if (!propertyAnswers.empty()) {
      answer = propertyAnswers.front();
      propertyAnswers.pop_front();
    }
    if (answer.empty()) return 4;
    return Answer(answer, result, room);
  }
  int AssignWIProperty(std::string_view member, std::string_view object, std::string_view rest,
                       const uint8_t* value, uint64_t bytes) override {
    requests.push_back("assign " + Ascii(member) + " of " + Ascii(object) + "|" + Ascii(rest) +
                       " " + Describe(std::string(reinterpret_cast<const char*>(value), bytes)));
    return assignCode;
  }
  int QwiCurrentEventObjectName(uint8_t* result, uint64_t room) override {
    requests.push_back("event object");
    return Answer(Text("Form.b1"), result, room);
  }
  int QwiObjectIsVisible(std::string_view object, uint8_t* result, uint64_t room) override {
    requests.push_back("visible " + Ascii(object));
    int32_t shown = 0;
    if (!visible.empty()) {
      shown = visible.front();
      visible.pop_front();
    }
    return Answer(IntegerScalar(shown), result, room);
  }
  int QwiSetEventMask(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                      uint32_t nameLength, const uint8_t* value, uint64_t bytes) override {
    requests.push_back("masks " + std::to_string(subFunction) + " " + std::to_string(a2) + " " +
                       std::to_string(a3) + " " +
                       Ascii(std::string_view(reinterpret_cast<const char*>(name), nameLength)) +
                       " " + Describe(std::string(reinterpret_cast<const char*>(value), bytes)));
    return 0;
  }
  int QwiEventService(int32_t subFunction, int32_t a2, int32_t, const uint8_t* name,
                      uint32_t nameLength, uint8_t* result, uint64_t room) override {
    requests.push_back("events " + std::to_string(subFunction) + " " + std::to_string(a2));
    if (nameLength != 0)
      requests.back() +=
          " " + Ascii(std::string_view(reinterpret_cast<const char*>(name), nameLength));
    switch (subFunction) {
      case 3:
        return Answer(Header(20, 7, {0, 9}), result, room);
      case 7: {
        std::string answer = Integers({});
        if (!events.empty()) {
          answer = events.front();
          events.pop_front();
        }
        return Answer(answer, result, room);
      }
      case 8:
        return Answer(currentEvent, result, room);
      case 9:
        return Answer(Text("the argument"), result, room);
      default:
        return 24;
    }
  }
};

struct WindowFunctions : ::testing::Test {
  WindowingFrontEnd front;
  std::string Run(const std::vector<std::string>& typed) {
    return RunScriptedSession(typed, &front);
  }
};

// ⎕WI reads a member of the object the left argument names; the member name
// goes over without its case.
TEST_F(WindowFunctions, ReadsAMemberOfTheNamedObject) {
  front.propertyAnswers = {Text("Hello"), Text("Again")};
  EXPECT_EQ(Run({"'Form.b1' ⎕WI 'Caption'", "⍴⎕WI 'caption'"}),
            "      'Form.b1' ⎕WI 'Caption'\nHello\n      ⍴⎕WI 'caption'\n5\n      ");
  EXPECT_EQ(front.requests, (std::vector<std::string>{"read CAPTION of Form|b1",
                                                       "read CAPTION of Form|b1"}));
}

// The arguments of a request reach the front end as one value: a single one
// alone, the pairs of 'set' and the class and pairs of 'new' packed; then
// the answer is read with no names.
TEST_F(WindowFunctions, SendsRequestsPacked) {
  front.propertyAnswers = {IntegerScalar(1), IntegerScalar(2), IntegerScalar(3),
                           IntegerScalar(4), IntegerScalar(5)};
  const std::string out =
      Run({"'Form' ⎕WI 'caption' 'A'", "⎕WI 'set' ('caption' 'A') ('visible' 1)",
           "⎕WI 'NEW' 'Form' ('caption' 'A')", "⎕WI 'create' 'Form' ('where' 1 2 3 4)",
           "⎕WI 'Move' 10 20 30"});
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_EQ(front.requests,
            (std::vector<std::string>{
                "assign CAPTION of Form| 'A'", "read  of |",
                "assign SET of Form| ('caption' 'A' 'visible' 1)", "read  of |",
                "assign NEW of Form| ('Form' 'caption' 'A')", "read  of |",
                "assign CREATE of Form| ('Form' 'where' (1 2 3 4))", "read  of |",
                "assign MOVE of Form| (10 20 30)", "read  of |"}));
}

// The front end's failure codes are raised: 4 (a result too big for the
// workspace) as WS FULL, the others as their errors.
TEST_F(WindowFunctions, RaisesTheFrontEndsCodes) {
  front.propertyAnswers = {""};
  front.assignCode = 12;
  const std::string out = Run({"⎕WI 'caption'", "⎕WI 'caption' 'x'"});
  EXPECT_NE(out.find("WS FULL\n      ⎕WI 'caption'\n"), std::string::npos) << out;
  EXPECT_NE(out.find("DOMAIN ERROR\n      ⎕WI 'caption' 'x'\n"), std::string::npos) << out;
}

// ⎕WE 0 asks once and, with nothing queued, answers an empty vector; a
// nonzero left argument first discards the queued events.
TEST_F(WindowFunctions, WaitWithoutEventsEndsEmpty) {
  EXPECT_EQ(Run({"⍴⎕WE 0", "1 ⎕WE 0"}), "      ⍴⎕WE 0\n0\n      1 ⎕WE 0\n\n      ");
  EXPECT_EQ(front.requests, (std::vector<std::string>{"events 7 0", "events 3 0", "events 7 0"}));
}

// An event with a callback runs it, with what it displays and assigns, and
// the wait goes on until an event without one, which is the result; the
// value a callback leaves is not shown.
TEST_F(WindowFunctions, WaitRunsCallbacksThenAnswersTheEvent) {
  front.events = {Text("X←42"), Text("'shown'"), Text("1+1"), Text(""),
                  Integers({1, 2, 3, 4, 5, 6, 7, 8, 9})};
  EXPECT_EQ(Run({"R←⎕WE ¯1", "X", "R"}),
            "      R←⎕WE ¯1\n      X\n42\n      R\n1 2 3 4 5 6 7 8 9\n      ");
  EXPECT_EQ(front.requests.size(), 5u);
  EXPECT_EQ(front.requests.front(), "events 7 -1");
}

// Callbacks run inside a defined function's ⎕WE, and may call ⎕WI and
// ⎕WE themselves.
TEST_F(WindowFunctions, CallbacksNest) {
  front.events = {Text("Y←⎕WE 0"), Integers({9, 8, 7, 6, 5, 4, 3, 2, 1}),
                  Integers({1, 2, 3, 4, 5, 6, 7, 8, 9})};
  EXPECT_EQ(Run({"∇Z←F", "Z←⎕WE 2.5", "∇", "F", "Y"}),
            "      ∇Z←F\n[1]   Z←⎕WE 2.5\n[2]   ∇\n      F\n1 2 3 4 5 6 7 8 9\n"
            "      Y\n9 8 7 6 5 4 3 2 1\n      ");
  EXPECT_EQ(front.requests,
            (std::vector<std::string>{"events 7 2500", "events 7 0", "events 7 2500"}));
}

// Each applies ⎕WE as any function: the callbacks run between its calls.
TEST_F(WindowFunctions, EachWaitsInTurn) {
  front.events = {Text("N←1"), Integers({1, 2, 3, 4, 5, 6, 7, 8, 9}), Text("N←N+1"),
                  Integers({9, 8, 7, 6, 5, 4, 3, 2, 1})};
  EXPECT_EQ(Run({"⎕WE¨ ¯1 ¯1", "N"}),
            "      ⎕WE¨ ¯1 ¯1\n 1 2 3 4 5 6 7 8 9  9 8 7 6 5 4 3 2 1 \n      N\n2\n      ");
}

// A callback that fails stops there, as a failing ⍎ does, and a function
// that waited is suspended; clearing it takes the wait's frame with it.
TEST_F(WindowFunctions, FailingCallbackStops) {
  front.events = {Text("÷0"), Text("÷0")};
  EXPECT_EQ(Run({"⎕WE ¯1", "∇F", "⎕WE ¯1", "∇", "F", ")SI", "→", ")SI", "1+1"}),
            "      ⎕WE ¯1\n⍎ DOMAIN ERROR\n      ÷0\n      ∧\n"
            "      ∇F\n[1]   ⎕WE ¯1\n[2]   ∇\n"
            "      F\n⍎ DOMAIN ERROR\n      ÷0\n      ∧\n"
            "      )SI\nF[1] *  \n      →\n      )SI\n      1+1\n2\n      ");
}

// A wait of some seconds asks again until that time has passed (the clock
// here moves 30 milliseconds at each poll, across midnight); an attention
// ends any wait with INTERRUPT.
TEST_F(WindowFunctions, TimedWaitsEnd) {
  front.clock = ClockReading{86'400'000 - 50};
  front.clockStepPerPoll = 30;
  EXPECT_EQ(Run({"⍴⎕WE 0.1"}), "      ⍴⎕WE 0.1\n0\n      ");
  const std::vector<std::string> waits(front.requests.begin(), front.requests.end());
  EXPECT_GE(waits.size(), 3u);
  EXPECT_LE(waits.size(), 6u);
  for (const std::string& request : waits) EXPECT_EQ(request, "events 7 100");
}

TEST_F(WindowFunctions, AttentionEndsAWait) {
  front.attentionPolls = {20};
  front.pollLimit = 10'000;
  const std::string out = Run({"⎕WE ¯1", "1+1"});
  EXPECT_NE(out.find("INTERRUPT\n      ⎕WE ¯1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      1+1\n2\n"), std::string::npos) << out;
}

// ⎕WE with an object's name waits while the object is shown.
TEST_F(WindowFunctions, WaitOnAnObjectWhileShown) {
  front.visible = {1, 1, 0};
  EXPECT_EQ(Run({"⍴⎕WE 'Main.b1'"}), "      ⍴⎕WE 'Main.b1'\n0\n      ");
  EXPECT_EQ(front.requests, (std::vector<std::string>{"events 7 -2", "visible Main", "events 7 -2",
                                                       "visible Main", "events 7 -2",
                                                       "visible Main"}));
}

// An answer that is neither a callback nor an event vector is refused, after
// a callback too.
TEST_F(WindowFunctions, WaitRefusesOtherAnswers) {
  front.events = {IntegerScalar(3), Text("1"), IntegerScalar(3)};
  EXPECT_EQ(Run({"⎕WE ¯1", "⎕WE ¯1", ")SI"}),
            "      ⎕WE ¯1\nNONCE ERROR\n      ⎕WE ¯1\n      ∧\n"
            "      ⎕WE ¯1\nNONCE ERROR\n      ⎕WE ¯1\n      ∧\n      )SI\n      ");
}

// The current event, its object and its arguments.
TEST_F(WindowFunctions, CurrentEvent) {
  front.currentEvent = Integers({1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(Run({"⎕EV", "⎕WSELF", "⎕WARG"}),
            "      ⎕EV\n1 2 3 4 5 6 7 8 9\n      ⎕WSELF\nForm.b1\n      ⎕WARG\nthe "
            "argument\n      ");
}

// The channel's families reached as files: the object's name splits at its
// first "." (the rest may hold more), the member's loses its case, and the
// event service and the masks are given the channel's name buffer.
TEST_F(WindowFunctions, ChannelKeepsTheNames) {
  front.propertyAnswers = {Text("read")};
  front.visible = {1};
  EXPECT_EQ(Run({"'Main.b1.x' ⍈[1000] 21 1", "'Caption' ⍈[1000] 21 2", "⍇[1000] 21 2",
                 "⍇[1000] 21 5", "'Form' ⍈[1000] 21 1", "⍇[1000] 21 5",
                 "'Grid' ⍈[1000] 6 1", "(2 2⍴1 0 0 1) ⍈[1000] 15 1 5", "⍇[1000] 15 8"}),
            "      'Main.b1.x' ⍈[1000] 21 1\n      'Caption' ⍈[1000] 21 2\n"
            "      ⍇[1000] 21 2\nread\n      ⍇[1000] 21 5\n1\n      'Form' ⍈[1000] 21 1\n"
            "      ⍇[1000] 21 5\n0\n      'Grid' ⍈[1000] 6 1\n"
            "      (2 2⍴1 0 0 1) ⍈[1000] 15 1 5\n      ⍇[1000] 15 8\n\n      ");
  EXPECT_EQ(front.requests,
            (std::vector<std::string>{"read CAPTION of Main|b1.x", "visible Main", "visible Form",
                                      "masks 1 5 0 Grid [1 0 0 1]", "events 8 0 Grid"}));
}

}  // namespace
}  // namespace zelk::test
