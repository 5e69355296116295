// Workspaces saved with functions suspended above operators that wait for
// them, loaded into workspaces of other sizes: every resume frame an
// operator leaves on the stack (each resume code the vocabulary has a row
// for, and the selective assignment's) moves with its stack, and the
// loaded workspace goes on as the one loaded at the size it was saved
// from does.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/commands/workspace_image.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/engine/workspace_check.h"
#include "support/workspace_images.h"

namespace zelk::saved_stack_sizes {
namespace {

constexpr size_t kSavedAt = 1 << 20;

// Loads an image into `task` through the loader: the refusal, or "".
std::string Load(test::LineTask& task, const std::vector<uint8_t>& image) {
  Workspace& ws = task.ws();
  LoadedImage loaded;
  loaded.memory = std::make_unique<Workspace>(ws.blockBytes(), ws.vocabulary());
  Workspace& fresh = *loaded.memory;
  std::memcpy(fresh.at(host::kStart, host::kBlockBytes), ws.at(host::kStart, host::kBlockBytes),
              size_t(host::kBlockBytes));
  std::memcpy(fresh.at(0, int64_t(image.size())), image.data(), image.size());
  if (const char* refusal = PrepareLoadedImage(fresh, uint32_t(image.size()), ws, 0)) return refusal;
  AdoptLoadedImage(ws, loaded);
  return "";
}

// Whether the stack holds a resume frame of the code with a link to it: a
// word of the resume-frame tag naming a place on the stack where a frame
// of that code begins.
bool HoldsResumeFrame(const Workspace& ws, uint32_t code) {
  const uint32_t end = ws.u32(hdr::kWorkspaceSize);
  for (uint32_t at = ws.u32(hdr::kStackPointer); at + entry::kBytes <= end; ++at) {
    if (ws.u8(at + entry::kTag) != syn::kFrameWord) continue;
    const uint32_t frame = ws.u32(at + entry::kValue);
    if (frame <= at || frame + entry::kBytes > end) continue;
    if (ws.u8(frame + entry::kTag) == syn::kFrameWord && ws.u32(frame + entry::kValue) == code)
      return true;
  }
  return false;
}

// A function suspended above an operator of the resume code: the lines
// that leave it so, and the lines run once it is loaded (the state
// indicator and the locals shown, the fault mended, the function resumed
// to the end of the operator's work).
struct Waiting {
  uint32_t code;
  std::vector<std::string> making;
  std::vector<std::string> loaded;
};

const std::vector<std::string> kFunctions = {
    "D←0",
    "∇R←F X;L", "L←X×10", "R←L÷D∨X≠2", "∇",
    "∇R←A G B;L", "L←A+B", "R←L÷D∨A≠2", "∇",
    "∇R←TOP N;T", "T←'top'", "R←F¨⍳N", "∇",
};

std::vector<std::string> With(std::vector<std::string> lines) {
  std::vector<std::string> all = kFunctions;
  all.insert(all.end(), lines.begin(), lines.end());
  return all;
}

const std::vector<std::string> kResumed = {")SI", "L", "D←1", "→⎕LC", ")SI"};

const std::vector<Waiting> kWaiting = {
    {resumecode::kEachMonadic, With({"TOP 3"}), {")SI", "L", "T", "D←1", "→⎕LC", ")SI"}},
    {resumecode::kEachDyadic, With({"1 2 3 G¨3 2 1"}), kResumed},
    {resumecode::kOuterProduct, With({"1 2∘.G 3 4"}), kResumed},
    {resumecode::kReduce, With({"G/4 3 2 1"}), kResumed},
    {resumecode::kScan, With({"G\\1 2 3"}), kResumed},
    {resumecode::kInnerProductReduceEach, With({"2 2+.G 3 3"}), kResumed},
};

// The resume codes whose frames never wait under a suspended level, and
// why: they call only primitives, and an error or interrupt in a
// primitive's call takes the line's entries, the frame with them, away.
const std::map<uint32_t, const char*> kNeverWaiting = {
    {resumecode::kInnerProductEncloseLeft, "encloses an argument: a primitive's call"},
    {resumecode::kInnerProductOuter, "encloses the other argument: a primitive's call"},
    {resumecode::kReduceIdentity, "calls a primitive for each identity item"},
    {resumecode::kEachMonadicEmpty, "calls only a primitive on the prototype, never a defined function"},
    {resumecode::kEachDyadicEmpty, "calls only a primitive on the prototypes, never a defined function"},
    {resumecode::kSelectiveAssignment, "calls nothing: a defined function in its selection is a DOMAIN ERROR"},
};

// The frame ⎕WE keeps while a callback runs is moved by the same rows; its
// callback runs only in the window application, where
// tests/wi/transcripts/event_wait_sizes.wisession saves and loads it.
const std::map<uint32_t, const char*> kElsewhere = {
    {resumecode::kEventWait, "event_wait_sizes.wisession"},
};

TEST(SavedStackSizes, EveryResumeCodeIsMetByACase) {
  const Vocabulary& vocabulary = test::LineTask(kSavedAt).ws().vocabulary();
  std::vector<uint32_t> codes = {resumecode::kSelectiveAssignment};
  for (uint32_t code = 0; code <= kLastResumeCode; code += 4)
    if (vocabulary.resumes[code / 4] != nullptr) codes.push_back(code);
  for (const uint32_t code : codes) {
    SCOPED_TRACE(code);
    int met = int(kNeverWaiting.count(code)) + int(kElsewhere.count(code));
    for (const Waiting& w : kWaiting) met += w.code == code;
    EXPECT_EQ(met, 1) << "a resume code needs one case, or a reason it never waits";
  }
}

// Each case loaded into a workspace half, twice and eight times the size
// it was saved from answers as the one loaded at that size: the state
// indicator, the locals, and the operator's result once resumed.  Loaded
// in heap-checking mode, every statement after the load checks the whole
// workspace, the moved stack's owners among it.
TEST(SavedStackSizes, AWaitingOperatorGoesOnAtEverySize) {
  for (const Waiting& w : kWaiting) {
    SCOPED_TRACE(w.making.back());
    test::LineTask maker(kSavedAt, false);
    maker.Run(w.making);
    ASSERT_TRUE(HoldsResumeFrame(maker.ws(), w.code)) << maker.Run({")SI"});
    const std::vector<uint8_t> image = test::SavedImage(maker.ws());
    test::LineTask same(kSavedAt, true);
    ASSERT_EQ(Load(same, image), "");
    const std::string expected = same.Run(w.loaded);
    ASSERT_NE(expected.find(w.loaded.front() + "\n"), std::string::npos);
    ASSERT_EQ(expected.find("ERROR"), std::string::npos) << expected;
    for (const size_t size : {kSavedAt / 2, kSavedAt * 2, kSavedAt * 8}) {
      SCOPED_TRACE(size);
      test::LineTask other(size, true);
      ASSERT_EQ(Load(other, image), "");
      EXPECT_TRUE(HoldsResumeFrame(other.ws(), w.code));
      EXPECT_EQ(other.Run(w.loaded), expected);
      EXPECT_FALSE(other.Cleared());
      EXPECT_TRUE(CheckWorkspaceIntegrity(other.ws()).passed());
    }
  }
}

// A stack laid out as no saved stack is (a frame's word whose code has no
// row, a link that names no frame) is refused when it must move, and the
// workspace loading it keeps what it held.
TEST(SavedStackSizes, AStackThatCannotBeReadIsRefused) {
  test::LineTask maker(kSavedAt, false);
  maker.Run(With({"1 2 3 G¨3 2 1"}));
  const Workspace& made = maker.ws();
  const uint32_t end = made.u32(hdr::kWorkspaceSize);
  const uint32_t pointer = made.u32(hdr::kStackPointer);
  const uint32_t heapTop = made.u32(hdr::kHeapTop);
  // The frame's top word and a link to it, as the image holds them.
  int64_t frameWord = -1, linkWord = -1;
  for (uint32_t at = pointer; at + entry::kBytes <= end; ++at) {
    if (made.u8(at) != syn::kFrameWord) continue;
    const uint32_t frame = made.u32(at + entry::kValue);
    if (frame > at && frame + entry::kBytes <= end && made.u8(frame) == syn::kFrameWord &&
        made.u32(frame + entry::kValue) == resumecode::kEachDyadic) {
      linkWord = int64_t(at) - pointer + heapTop + entry::kValue;
      frameWord = int64_t(frame) - pointer + heapTop + entry::kValue;
      break;
    }
  }
  ASSERT_GE(linkWord, 0);
  struct Damage {
    const char* name;
    int64_t word;
    uint32_t value;
  };
  const Damage damages[] = {
      {"a code without a row", frameWord, resumecode::kLeafAssignment},
      {"a link past the stack", linkWord, end + 64},
      {"a link into the heap", linkWord, heapTop - 4},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> image = test::SavedImage(made);
    std::memcpy(image.data() + d.word, &d.value, 4);
    test::LineTask loader(kSavedAt * 2, true);
    loader.Run({"KEPT←'here'"});
    EXPECT_EQ(Load(loader, image), "ws invalid");
    EXPECT_EQ(loader.Run({"KEPT"}), "      KEPT\nhere\n      ");
  }
}

}  // namespace
}  // namespace zelk::saved_stack_sizes
