// Resume frames below the executor: what a frame saves, the item pushers
// over every kind of argument (the ones each and the outer product walk by
// cursor as well as by index), the prototype items, and the assembly of item
// results into the operator's result by the item-type rule.
#include "interpreter/structural/resume_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/stack.h"
#include "interpreter/scalar/scalar_values.h"
#include "interpreter/structural/indexing_services.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

using namespace test;

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

// A workspace with a left and a right argument loaded, the all-zero entry,
// a function entry and the frame above them, as an operator's call has it.
struct FrameFixture {
  std::unique_ptr<Workspace> ws = MakeClearWorkspace();
  uint32_t frame = 0;

  FrameFixture(const Value& left, const Value& right, uint8_t code = 0) {
    const uint32_t rightHolder = PushValue(*ws, right);
    PushStackEntry(*ws, StackEntry{syn::kPrimitive, 0, 2 * 44 + 1});  // , as the function
    const uint32_t leftHolder = PushValue(*ws, left);
    SetUpArgumentDescriptor(*ws, argmask::kNone, kLeft, leftHolder);
    SetUpArgumentDescriptor(*ws, argmask::kNone, kRight, rightHolder);
    frame = PushResumeFrame(*ws, code, 7, rightHolder);
  }

  // The value on top of the stack as text.
  std::string Top() const { return Render(*ws, ws->u32(ws->u32(hdr::kStackPointer) + entry::kValue)); }

  // Pushes `n` items by `push` and renders each.
  template <typename Push>
  std::vector<std::string> Items(int n, Push push) {
    std::vector<std::string> items;
    for (int i = 0; i < n; ++i) {
      push();
      items.push_back(Top());
    }
    return items;
  }
};

TEST(ResumeFrames, TheFrameKeepsTheCallBeneathIt) {
  FrameFixture f(Int(1), Ints({5, 6}), 12);
  EXPECT_EQ(FrameValue(*f.ws, f.frame, resumeframe::kCode), 12u);
  EXPECT_EQ(FrameValue(*f.ws, f.frame, resumeframe::kCount), 7u);
  EXPECT_EQ(FrameValue(*f.ws, f.frame, resumeframe::kProgress), 0u);
  EXPECT_EQ(FrameValue(*f.ws, f.frame, resumeframe::kRightOwner),
            f.ws->u32(kRight + desc::kHolderPointer));
  EXPECT_EQ(FrameValue(*f.ws, f.frame, resumeframe::kInitial),
            FrameValue(*f.ws, f.frame, resumeframe::kInitialAgain));
  EXPECT_EQ(f.ws->u8(f.frame + resumeframe::kFunction), syn::kPrimitive);
  EXPECT_EQ(Render(*f.ws, f.ws->u32(f.frame + resumeframe::kRightArgument + entry::kValue)),
            "I[2]:5 6");
  for (uint32_t at = 0; at < resumeframe::kLeftArgument; at += entry::kBytes)
    EXPECT_EQ(f.ws->u8(f.frame + at), resumeframe::kTag) << at;
}

TEST(ResumeFrames, ItemsComeOneByOneFromEveryKindOfArgument) {
  std::vector<int32_t> bits(35);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = i % 3 == 0 || i == 33;
  struct Case {
    const char* name;
    Value argument;
    int pushes;
    std::vector<std::string> expected;
  } cases[] = {
      {"integers", Ints({4, -5, 6}), 3, {"I:4", "I:-5", "I:6"}},
      {"floats", Floats({0.5, 2}), 2, {"F:0.5", "F:2"}},
      {"characters", Chars("ab"), 2, {"C:a", "C:b"}},
      {"a scalar repeats", Int(9), 3, {"I:9", "I:9", "I:9"}},
      {"a one-element vector repeats", Ints({8}), 2, {"I:8", "I:8"}},
      {"a boolean scalar repeats", Bool(1), 2, {"B:1", "B:1"}},
      {"nested items are copied", Nest({Ints({1, 2}), Chars("xyz")}), 2, {"I[2]:1 2", "C[3]:xyz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameFixture right(Int(0), c.argument);
    EXPECT_EQ(right.Items(c.pushes, [&] { PushNextRightItem(*right.ws, right.frame); }), c.expected);
    FrameFixture left(c.argument, Int(0));
    EXPECT_EQ(left.Items(c.pushes, [&] { PushNextLeftItem(*left.ws, left.frame); }), c.expected);
  }
  // Booleans across a word boundary, by cursor and by index alike.
  FrameFixture f(Int(0), Bools(bits));
  std::vector<std::string> expected;
  for (int32_t b : bits) expected.push_back(b ? "B:1" : "B:0");
  EXPECT_EQ(f.Items(35, [&] { PushNextRightItem(*f.ws, f.frame); }), expected);
  uint64_t n = 0;
  EXPECT_EQ(f.Items(35, [&] { PushRightElementAt(*f.ws, f.frame, n++); }), expected);
}

TEST(ResumeFrames, PrototypeItemsHaveTheFirstItemsStructure) {
  struct Case {
    const char* name;
    Value argument;
    std::string expected;
  } cases[] = {
      {"numbers", Ints({3, 4}), "B:0"},
      {"characters", Chars("ab"), "C: "},
      {"nested", Nest({Nest({Ints({7, 8}), Chars("ab")}), Float(2.5)}), "N[2]:(I[2]:0 0) (C[2]:  )"},
      {"empty nested: its stored prototype", Reshaped(Nest({Floats({1.5, 2})}), {0}), "F[2]:0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameFixture f(c.argument, c.argument);
    PushRightPrototypeItem(*f.ws, f.frame);
    EXPECT_EQ(f.Top(), c.expected);
    PushLeftPrototypeItem(*f.ws, f.frame);
    EXPECT_EQ(f.Top(), c.expected);
  }
}

TEST(ResumeFrames, PrototypesStopAtTheNestingLimit) {
  Value deep = Int(1);
  for (int i = 0; i < 120; ++i) deep = Nest({deep});
  FrameFixture f(Int(0), Nest({deep, Int(2)}));
  EXPECT_EQ(RaisedCode(*f.ws, [&] { PushRightPrototypeItem(*f.ws, f.frame); }), errc::kSystemLimit);
}

// Item results pushed above the frame as calls would leave them, assembled
// into a result of the shape given.
std::string Assembled(const std::vector<Value>& items, std::vector<uint32_t> shape) {
  FrameFixture f(Int(0), Int(0));
  for (const Value& item : items) PushValue(*f.ws, item);
  const int state =
      AssembleWithShape(*f.ws, f.frame, items.size(), shape.data(), uint32_t(shape.size()));
  EXPECT_EQ(state, 2);
  EXPECT_EQ(f.ws->u32(hdr::kStackPointer), f.frame + resumeframe::kInitialAgain);
  EXPECT_EQ(VerifyHeap(*f.ws), "");
  return f.Top();
}

TEST(ResumeFrames, ItemResultsMakeTheResultByTheirTypes) {
  EXPECT_EQ(Assembled({Bool(1), Int(7), Bool(0)}, {3}), "I[3]:1 7 0");
  EXPECT_EQ(Assembled({Bool(1), Bool(0)}, {2}), "B[2]:1 0");
  EXPECT_EQ(Assembled({Int(2), Float(0.5)}, {2}), "F[2]:2 0.5");
  EXPECT_EQ(Assembled({Char('a'), Char('b')}, {1, 2}), "C[1 2]:ab");
  EXPECT_EQ(Assembled({Char('a'), Int(1)}, {2}), "N[2]:(C:a) (I:1)");
  EXPECT_EQ(Assembled({Int(1), Ints({2})}, {2}), "N[2]:(I:1) (I[1]:2)");
  EXPECT_EQ(Assembled({Chars("abc")}, {}), "N:(C[3]:abc)");
  EXPECT_EQ(Assembled({Nest({Int(1), Chars("xy")}), Int(3)}, {2}),
            "N[2]:(N[2]:(I:1) (C[2]:xy)) (I:3)");
}

TEST(ResumeFrames, AnItemWithoutValueLeavesNone) {
  FrameFixture f(Int(0), Int(0));
  PushValue(*f.ws, Ints({1, 2}));
  PushStackEntry(*f.ws, StackEntry{entry::kOwns | syn::kValue, 0, 0});
  PushValue(*f.ws, Int(3));
  const uint32_t shape = 3;
  EXPECT_EQ(AssembleWithShape(*f.ws, f.frame, 3, &shape, 1), 2);
  const StackEntry top = ReadStackEntry(*f.ws, f.ws->u32(hdr::kStackPointer));
  EXPECT_EQ(f.ws->u32(hdr::kStackPointer), f.frame + resumeframe::kInitialAgain);
  EXPECT_EQ(top.value, 0u);
  EXPECT_EQ(top.aux, derived::kAssigned);
  EXPECT_EQ(VerifyHeap(*f.ws), "");
}

TEST(ResumeFrames, ACallResultMovesOntoItsLink) {
  FrameFixture f(Int(0), Int(0));
  PushValue(*f.ws, Int(5));  // a first item result
  PushResumeLink(*f.ws, f.frame);
  PushValue(*f.ws, Ints({6, 7}));
  EXPECT_EQ(PopCallResult(*f.ws), f.frame);
  EXPECT_EQ(f.ws->u32(hdr::kStackPointer), f.frame - 2 * entry::kBytes);
  EXPECT_EQ(f.Top(), "I[2]:6 7");
  EXPECT_EQ(VerifyHeap(*f.ws), "");
  // Without a link beneath, the stack is damaged.
  EXPECT_EQ(RaisedCode(*f.ws, [&] { PopCallResult(*f.ws); }), -1);
}

}  // namespace
}  // namespace zelk
