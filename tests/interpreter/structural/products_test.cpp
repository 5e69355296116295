// Each, the outer product and the inner product through whole sessions: the
// typed and special loops of scalar operands against the called path (the
// same function written as a defined function) on random arrays of every
// type, and the attention poll of every long run.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "interpreter/engine/scripted_session.h"

namespace zelk {
namespace {

// A whole session over the typed lines in a workspace large enough for the
// long runs; returns its transcript.
std::string RunLines(const std::vector<std::string>& typed, test::ScriptedSession& s,
                     size_t workspaceBytes = size_t(1) << 20) {
  for (const std::string& line : typed) s.lines.push_back(Utf8LineToInternal(line));
  Workspace ws(workspaceBytes, InterpreterVocabulary());
  ws.services = &s;
  s.ws = &ws;
  RunInterpreterTask(ws, TaskStartSettings{});
  return test::TranscriptOf(s.output);
}

// --- the typed paths against the called path -----------------------------------------

enum class Kind { kBoolean, kSmall, kLarge, kFloat, kCharacter };

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '-') out += "¯";
    else if (*p == 'e') out += 'E';
    else if (*p != '+') out += *p;
  }
  return out;
}

// An array literal of `count` random elements of one kind, reshaped to
// `shape` (a scalar when the shape is empty).
std::string RandomArray(std::mt19937& rng, Kind kind, const std::vector<int>& shape) {
  int count = 1;
  for (int n : shape) count *= n;
  std::string items;
  if (kind == Kind::kCharacter) {
    items = "'";
    for (int i = 0; i < count; ++i) items += char('a' + rng() % 4);
    items += "'";
    if (count == 0) items = "''";
  } else {
    for (int i = 0; i < count; ++i) {
      double v = 0;
      switch (kind) {
        case Kind::kBoolean: v = double(rng() % 2); break;
        case Kind::kSmall: v = double(int(rng() % 11) - 5); break;
        case Kind::kLarge: v = double(int64_t(rng() % 4000000000u) - 2000000000); break;
        default: v = double(int(rng() % 2001) - 1000) / 64.0; break;
      }
      items += (i ? " " : "") + Number(v);
    }
    if (count == 0) items = "⍳0";
  }
  std::string dims;
  for (int n : shape) dims += std::to_string(n) + " ";
  if (shape.empty()) return count == 1 && kind != Kind::kCharacter ? items : "⊃" + items;
  if (dims.empty()) return items;
  dims.pop_back();
  return "(" + dims + "⍴" + items + ")";
}

// What a line shows: its value, or for an error only the error's name (the
// called path reports it from inside the defined function).
struct Shown {
  std::string text;
  bool error = false;
};

// Runs each expression in one session, separated by marker lines, and
// returns what each showed.  An error inside a defined function is cleared.
std::vector<Shown> ShowEach(const std::vector<std::string>& setup,
                            const std::vector<std::string>& expressions) {
  std::vector<std::string> lines = setup;
  for (size_t i = 0; i < expressions.size(); ++i) {
    lines.push_back("'#" + std::to_string(i) + "'");
    lines.push_back(expressions[i]);
    lines.push_back("→");
  }
  lines.push_back("'#end'");
  test::ScriptedSession s;
  const std::string transcript = RunLines(lines, s, size_t(4) << 20);
  std::vector<Shown> out;
  for (size_t i = 0; i < expressions.size(); ++i) {
    const std::string marker = "\n#" + std::to_string(i) + "\n";
    const std::string next = "\n#" + (i + 1 < expressions.size() ? std::to_string(i + 1) : "end") + "\n";
    const size_t from = transcript.find(marker);
    const size_t to = transcript.find(next);
    if (from == std::string::npos || to == std::string::npos) {
      ADD_FAILURE() << "markers missing around " << expressions[i] << "\n" << transcript;
      return out;
    }
    // Past the echo of the expression; up to the echo of the → line.
    std::string text = transcript.substr(from + marker.size(), to - from - marker.size());
    text = text.substr(text.find('\n') + 1);
    text = text.substr(0, text.rfind("      →"));
    Shown shown;
    const size_t lineEnd = text.find('\n');
    const std::string first = text.substr(0, lineEnd);
    if (first.size() >= 5 && (first.find("ERROR") != std::string::npos || first == "SYSTEM LIMIT" ||
                              first == "WS FULL")) {
      shown.error = true;
      shown.text = first;
    } else {
      shown.text = text;
    }
    out.push_back(shown);
  }
  return out;
}

const std::vector<std::string> kScalarFunctions = {"+", "-", "×", "÷", "⌈", "⌊", "|", "*",
                                                   "⍟", "!", "○", "^", "∨", "⍲", "⍱", "<",
                                                   "≤", "=", "≥", ">", "≠"};

// The defined function W<k> applies scalar function k.
std::vector<std::string> Wrappers() {
  std::vector<std::string> lines = {"⎕PP←17"};
  for (size_t k = 0; k < kScalarFunctions.size(); ++k) {
    lines.push_back("∇Z←A W" + std::to_string(k) + " B");
    lines.push_back("Z←A" + kScalarFunctions[k] + "B");
    lines.push_back("∇");
  }
  return lines;
}

// A character argument to a numeric function is refused before anything is
// computed; called, an empty product makes no call that could refuse it.
bool RefusedBeforeAnyCall(const Shown& typed, const Shown& called, Kind left, Kind right) {
  return typed.text == "DOMAIN ERROR" && !called.error &&
         called.text.find_first_not_of('\n') == std::string::npos &&
         (left == Kind::kCharacter || right == Kind::kCharacter);
}

const Kind kKinds[] = {Kind::kBoolean, Kind::kSmall, Kind::kLarge, Kind::kFloat, Kind::kCharacter};

TEST(OuterProductPaths, ScalarFunctionsAgreeWithTheirCalledForm) {
  std::mt19937 rng(23);
  const std::vector<std::vector<int>> shapes = {{}, {1}, {3}, {33}, {2, 5}, {0}, {4, 0}};
  for (Kind leftKind : kKinds)
    for (Kind rightKind : kKinds) {
      std::vector<std::string> setup = Wrappers();
      std::vector<std::string> expressions, arguments;
      for (int trial = 0; trial < 4; ++trial) {
        const std::string a = "A" + std::to_string(trial), b = "B" + std::to_string(trial);
        setup.push_back(a + "←" + RandomArray(rng, leftKind, shapes[rng() % shapes.size()]));
        setup.push_back(b + "←" + RandomArray(rng, rightKind, shapes[rng() % shapes.size()]));
        for (size_t k = 0; k < kScalarFunctions.size(); ++k) {
          expressions.push_back(a + "∘." + kScalarFunctions[k] + b);
          expressions.push_back(a + "∘.W" + std::to_string(k) + " " + b);
          arguments.push_back(setup[setup.size() - 2] + "  " + setup.back());
        }
      }
      const std::vector<Shown> shown = ShowEach(setup, expressions);
      for (size_t i = 0; i + 1 < shown.size(); i += 2) {
        if (RefusedBeforeAnyCall(shown[i], shown[i + 1], leftKind, rightKind)) continue;
        EXPECT_EQ(shown[i].text, shown[i + 1].text) << expressions[i] << " with " << arguments[i / 2];
      }
    }
}

TEST(InnerProductPaths, ScalarPairsAgreeWithTheCalledProduct) {
  std::mt19937 rng(2023);
  // Inner lengths of 0, 1 (extended), 3 and 40, with outer lengths around them.
  struct Shapes {
    std::vector<int> left, right;
  };
  const std::vector<Shapes> shapes = {{{3}, {3}},       {{2, 3}, {3, 2}}, {{2, 40}, {40, 3}},
                                      {{2, 1}, {1, 3}}, {{2, 3}, {}},     {{}, {3, 2}},
                                      {{2, 0}, {0, 3}}, {{3}, {3, 0}},    {{2, 4}, {1}}};
  // f and g indexes into the scalar functions.
  const std::vector<size_t> reductions = {0, 1, 2, 4, 5, 11, 12, 15, 17, 19, 20};
  const std::vector<size_t> products = {0, 1, 2, 3, 4, 5, 11, 12, 15, 17, 19, 20};
  for (Kind leftKind : kKinds)
    for (Kind rightKind : kKinds) {
      std::vector<std::string> setup = Wrappers();
      std::vector<std::string> expressions, arguments;
      for (int trial = 0; trial < 3; ++trial) {
        const Shapes& s = shapes[rng() % shapes.size()];
        const std::string a = "A" + std::to_string(trial), b = "B" + std::to_string(trial);
        setup.push_back(a + "←" + RandomArray(rng, leftKind, s.left));
        setup.push_back(b + "←" + RandomArray(rng, rightKind, s.right));
        for (size_t f : reductions)
          for (size_t g : products) {
            if (rng() % 3 != 0) continue;
            expressions.push_back(a + kScalarFunctions[f] + "." + kScalarFunctions[g] + b);
            expressions.push_back(a + kScalarFunctions[f] + ".W" + std::to_string(g) + " " + b);
            arguments.push_back(setup[setup.size() - 2] + "  " + setup.back());
          }
      }
      const std::vector<Shown> shown = ShowEach(setup, expressions);
      for (size_t i = 0; i + 1 < shown.size(); i += 2) {
        if (RefusedBeforeAnyCall(shown[i], shown[i + 1], leftKind, rightKind)) continue;
        EXPECT_EQ(shown[i].text, shown[i + 1].text) << expressions[i] << " with " << arguments[i / 2];
      }
    }
}

// Logical f and g on booleans go 32 columns at a time: every pair of the
// comparisons and logical functions, on rows that cross word boundaries,
// with inner lengths of 1 and scalars among them.
TEST(InnerProductPaths, LogicalPairsOnBooleansAgreeWithTheCalledProduct) {
  std::mt19937 rng(907);
  struct Shapes {
    std::vector<int> left, right;
  };
  const std::vector<Shapes> shapes = {{{3, 40}, {40, 35}}, {{2, 33}, {33, 70}}, {{40}, {40, 33}},
                                      {{2, 1}, {1, 40}},   {{2, 5}, {}},       {{}, {5, 40}},
                                      {{3}, {3}},          {{2, 64}, {64, 1}}};
  std::vector<std::string> setup = Wrappers();
  std::vector<std::string> expressions, arguments;
  for (size_t trial = 0; trial < shapes.size(); ++trial) {
    const std::string a = "A" + std::to_string(trial), b = "B" + std::to_string(trial);
    setup.push_back(a + "←" + RandomArray(rng, Kind::kBoolean, shapes[trial].left));
    setup.push_back(b + "←" + RandomArray(rng, Kind::kBoolean, shapes[trial].right));
    for (size_t f = 11; f <= 20; ++f)
      for (size_t g = 11; g <= 20; ++g) {
        if (rng() % 4 != 0) continue;
        expressions.push_back(a + kScalarFunctions[f] + "." + kScalarFunctions[g] + b);
        expressions.push_back(a + kScalarFunctions[f] + ".W" + std::to_string(g) + " " + b);
        arguments.push_back(setup[setup.size() - 2] + "  " + setup.back());
      }
  }
  const std::vector<Shown> shown = ShowEach(setup, expressions);
  for (size_t i = 0; i + 1 < shown.size(); i += 2)
    EXPECT_EQ(shown[i].text, shown[i + 1].text) << expressions[i] << " with " << arguments[i / 2];
  EXPECT_GT(shown.size(), 300u);
}

// --- attentions during long runs -----------------------------------------------------

// Reports an attention at the 5th and 6th poll after the long line began
// (the first stops the display, the second interrupts): only a loop that
// polls as it runs is interrupted before it ends.
struct AttentionWhileRunning : test::ScriptedSession {
  std::string longLine;  // internal characters, as echoed
  long pollsSinceStart = -1;
  int PollInterpreter() override {
    ++polls;
    if (pollsSinceStart < 0 && output.find(longLine + "\r") != std::string::npos) pollsSinceStart = 0;
    if (pollsSinceStart < 0) return 0;
    ++pollsSinceStart;
    return pollsSinceStart == 5 || pollsSinceStart == 6 ? 1 : 0;
  }
};

TEST(ProductAttention, LongRunsStopAtAnInterrupt) {
  const std::vector<std::vector<std::string>> cases = {
      {"R←⍴(⍳2000)∘.×⍳2000"},                                   // integer rows
      {"R←⍴(⍳1500)∘.÷0.5+⍳1500"},                               // float rows
      {"R←⍴(⍳2000)∘.=⍳2000"},                                   // boolean rows
      {"R←⍴(⍳400)∘.!⍳400"},                                     // pair by pair
      {"∇Z←A CAT B", "Z←A,B", "∇", "R←⍴(⍳300)∘.CAT⍳300"},      // called per pair
      {"M←300 300⍴⍳7", "R←⍴M+.×M"},                             // integer multiply-add
      {"M←(300 300⍴⍳7)÷3", "R←⍴M+.×M"},                         // double multiply-add
      {"M←300 300⍴⍳7", "R←⍴M⌈.!M"},                             // the extended loop
      {"M←300 300⍴'ab'", "R←⍴M^.=⍉M"},                          // characters
      {"∇Z←F X", "Z←X+1", "∇", "R←⍴F¨⍳100000"},                 // each, called
      {"M←100 100⍴⍳7", "R←⍴M+.⍴M"},                             // inner product, called
  };
  for (const std::vector<std::string>& lines : cases) {
    AttentionWhileRunning s;
    s.longLine = Utf8LineToInternal(lines.back());
    std::vector<std::string> typed = lines;
    typed.push_back("R");
    typed.push_back("8");
    const std::string shown = RunLines(typed, s, size_t(64) << 20);
    EXPECT_NE(shown.find("INTERRUPT\n"), std::string::npos) << lines.back() << "\n" << shown;
    EXPECT_NE(shown.find("      R\nVALUE ERROR"), std::string::npos) << lines.back() << "\n" << shown;
    EXPECT_NE(shown.find("      8\n8\n"), std::string::npos) << lines.back() << "\n" << shown;
  }
}

}  // namespace
}  // namespace zelk
