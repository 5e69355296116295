// A task's processor table under the shared-variable offers and family-20
// ties: the 200 slots both kinds share, the ties listed, connection ids never
// handed out twice, the sample processor's calls, and slots freed whatever
// fails.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/exchange/host_text.h"
#include "host/foreign/auxiliary_processors.h"
#include "host/foreign/code_loading.h"
#include "host/foreign/processor_callbacks.h"
#include "host/foreign/shared_names.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

const std::string kSample = std::string(ZELK_TEST_LIBRARIES) + "/libzelk_sample_processor.so";

// A task that has no session: what processors reach of it answers neutrally.
class QuietTask : public ForeignCallTask {
 public:
  void* WorkspaceBase() override { return nullptr; }
  int TranslationPair() override { return 3; }
  int32_t PollInterpreter() override { return 0; }
  int32_t ReadTaskKey() override { return 3; }
  void WriteSessionChar(uint8_t c) override { written.push_back(char(c)); }
  int32_t SendSessionControl(int32_t) override { return 88; }
  int32_t SetSessionCursor(int32_t, int32_t) override { return 88; }
  std::string written;
};

// An exchange array: a character vector of host text.
std::vector<uint8_t> CharacterVector(const std::string& host) {
  const std::string text = HostTextToInternal(host);
  std::vector<uint8_t> a(16 + ((text.size() + 3) & ~size_t(3)), 0);
  const uint32_t words[4] = {0, uint32_t(a.size()), 0x4000B, uint32_t(text.size())};
  std::memcpy(a.data(), words, 16);
  std::memcpy(a.data() + 16, text.data(), text.size());
  return a;
}

std::vector<int32_t> Ties(TaskProcessors& processors, QuietTask& task) {
  uint8_t out[1024];
  EXPECT_EQ(processors.ChannelRead(task, 4, 0, out, sizeof out, 0), 0);
  uint32_t count;
  std::memcpy(&count, out + 12, 4);
  std::vector<int32_t> ties(count);
  if (count != 0) std::memcpy(ties.data(), out + 16, 4 * count);
  return ties;
}

std::string LastError(TaskProcessors& processors, QuietTask& task) {
  uint8_t out[1024];
  EXPECT_EQ(processors.ChannelRead(task, 1, 0, out, sizeof out, 0), 0);
  uint32_t count;
  std::memcpy(&count, out + 12, 4);
  return InternalToUtf8(std::string_view(reinterpret_cast<char*>(out + 16), count));
}

int Open(TaskProcessors& processors, QuietTask& task, int32_t tie, const std::string& library) {
  std::vector<uint8_t> name = CharacterVector(library);
  return processors.ChannelWrite(task, 1, tie, name.data(), name.size());
}

TEST(ProcessorTable, OffersAndTiesShareTheTwoHundredSlots) {
  SharedNameList names;
  TaskProcessors processors(names, "");
  QuietTask task;
  // Processor 3's offers each reserve a slot without loading anything.
  uint32_t handle = 0;
  for (int i = 0; i < 199; ++i) ASSERT_EQ(processors.Offer(task, 3, nullptr, 0, handle), 2);
  EXPECT_EQ(handle, 298u);
  ASSERT_EQ(Open(processors, task, 5, kSample), 0);
  EXPECT_EQ(processors.Offer(task, 3, nullptr, 0, handle), 0);
  EXPECT_EQ(Open(processors, task, 6, kSample), 68);
  EXPECT_EQ(LastError(processors, task), "number of processors limit exceeded");
  // The failed offer used up its connection id: the next is a new one.
  ASSERT_EQ(processors.Retract(task, 3, 100), 2);
  EXPECT_EQ(processors.Offer(task, 3, nullptr, 0, handle), 2);
  EXPECT_EQ(handle, 300u);
  // Ties are listed; connection ids are not.
  EXPECT_EQ(Ties(processors, task), std::vector<int32_t>{5});
  // Processor 800's shares take no slot.
  EXPECT_EQ(processors.Offer(task, 800, reinterpret_cast<const uint8_t*>("V"), 1, handle), 2);
}

TEST(ProcessorTable, TieNumbersAreOneToNinetyNineAndHeldOnce) {
  SharedNameList names;
  TaskProcessors processors(names, "");
  QuietTask task;
  for (const int32_t tie : {0, 100, -1}) {
    EXPECT_EQ(Open(processors, task, tie, kSample), 68) << tie;
    EXPECT_EQ(LastError(processors, task), "invalid tie number");
  }
  ASSERT_EQ(Open(processors, task, 99, kSample), 0);
  EXPECT_EQ(LastError(processors, task), "No error message available");
  EXPECT_EQ(Open(processors, task, 99, kSample), 68);
  EXPECT_EQ(LastError(processors, task), "duplicate tie number");
  uint8_t out[256 + 64];
  EXPECT_EQ(processors.ChannelRead(task, 3, 98, out, sizeof out, 0), 68);
  // Below 256 bytes of room nothing is received.
  EXPECT_EQ(processors.ChannelRead(task, 3, 99, out, 255, 0), 4);
  EXPECT_EQ(processors.ChannelRead(task, 3, 99, out, sizeof out, 0), 0);
}

TEST(ProcessorTable, AFailedLoadLeavesTheSlotFree) {
  SharedNameList names;
  TaskProcessors processors(names, "");
  QuietTask task;
  struct Case {
    std::string library;
    int code;
  };
  const Case cases[] = {
      {std::string(ZELK_TEST_LIBRARIES) + "/none.so", 88},
      {std::string(ZELK_TEST_LIBRARIES) + "/libzelk_na_target.so", 44},  // no entry
      {std::string(ZELK_PROCESSORS) + "/ap152.so", 12},                  // refuses to open
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Open(processors, task, 1, c.library), c.code) << c.library;
    EXPECT_TRUE(Ties(processors, task).empty());
    for (const ProcessorSlot& slot : processors.table().slots) {
      EXPECT_EQ(slot.id, 0);
      EXPECT_EQ(slot.library, nullptr);
    }
  }
}

TEST(ProcessorTable, ALibraryNameIsACharacterVectorOfOneTo511Characters) {
  SharedNameList names;
  TaskProcessors processors(names, "");
  QuietTask task;
  uint32_t handle = 0;
  ASSERT_EQ(processors.Offer(task, 3, nullptr, 0, handle), 2);
  uint32_t integer[4] = {0, 16, 7, 5};
  EXPECT_EQ(processors.Assign(task, 3, handle, reinterpret_cast<uint8_t*>(integer), 16), 12);
  for (const size_t length : {size_t(0), size_t(512)}) {
    std::vector<uint8_t> name = CharacterVector(std::string(length, 'x'));
    EXPECT_EQ(processors.Assign(task, 3, handle, name.data(), name.size()), 20) << length;
    EXPECT_EQ(Open(processors, task, 1, std::string(length, 'x')), 20) << length;
  }
  // 511 characters are taken; no such library is there.
  std::vector<uint8_t> longest = CharacterVector(std::string(511, 'x'));
  EXPECT_EQ(processors.Assign(task, 3, handle, longest.data(), longest.size()), 88);
}

TEST(ProcessorTable, ClosingAllResetsReservedSlotsAndClosesOpenOnes) {
  SharedNameList names;
  TaskProcessors processors(names, std::string(ZELK_PROCESSORS) + "/");
  QuietTask task;
  uint32_t reserved = 0, numbered = 0;
  ASSERT_EQ(processors.Offer(task, 3, nullptr, 0, reserved), 2);
  ASSERT_EQ(processors.Offer(task, 150, reinterpret_cast<const uint8_t*>("P"), 1, numbered), 2);
  ASSERT_EQ(Open(processors, task, 4, kSample), 0);
  processors.CloseAll(&task);
  for (const ProcessorSlot& slot : processors.table().slots) EXPECT_EQ(slot.id, 0);
  uint8_t out[512];
  EXPECT_EQ(processors.Reference(task, 150, numbered, out, sizeof out), 28);
  EXPECT_EQ(processors.Reference(task, 3, reserved, out, sizeof out), 28);
}

TEST(ProcessorTable, NumberedProcessorsAreLookedForInTheProcessorsFolderOnly) {
  SharedNameList names;
  QuietTask task;
  uint32_t handle = 0;
  // Without a folder nothing is found, however the loader would search.
  TaskProcessors none(names, "");
  EXPECT_EQ(none.Offer(task, 150, reinterpret_cast<const uint8_t*>("P"), 1, handle), 0);
  TaskProcessors processors(names, ZELK_PROCESSORS);
  for (const uint32_t code : {150u, 151u}) {
    ASSERT_EQ(processors.Offer(task, code, reinterpret_cast<const uint8_t*>("P"), 1, handle), 2)
        << code;
    uint8_t out[512];
    ASSERT_EQ(processors.Reference(task, code, handle, out, sizeof out), 0);
    uint32_t count;
    std::memcpy(&count, out + 12, 4);
    EXPECT_EQ(count, std::string("sample ").size() + std::to_string(handle).size() + 2);
  }
  EXPECT_EQ(processors.Offer(task, 152, reinterpret_cast<const uint8_t*>("P"), 1, handle), 0);
  EXPECT_EQ(processors.table().errorText, "processor initialisation error");
  EXPECT_EQ(processors.Offer(task, 153, reinterpret_cast<const uint8_t*>("P"), 1, handle), 0);
  EXPECT_EQ(processors.Offer(task, 154, reinterpret_cast<const uint8_t*>("P"), 1, handle), 0);
}

// A task whose user sits at another machine has no library loaded by any
// road: processor 3 named later, a numbered processor (a library and a
// bundle), a tie opened; each says why, and shared names still serve.
TEST(ProcessorTable, ATableThatLoadsNoCodeLoadsNothingByAnyRoad) {
  SharedNameList names;
  QuietTask task;
  TaskProcessors processors(names, ZELK_PROCESSORS);
  processors.LoadsNoCode(true);
  const std::string marking = std::string(ZELK_TEST_LIBRARIES) + "/libzelk_marking.so";
  const auto loaded = [] {
    std::ifstream maps("/proc/self/maps");
    const std::string text{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    return text.find("libzelk_marking") != std::string::npos;
  };
  uint32_t handle = 0;
  const uint8_t* name = reinterpret_cast<const uint8_t*>("P");
  for (const uint32_t code : {3u, 150u, 151u}) {
    EXPECT_EQ(processors.Offer(task, code, name, 1, handle), 0) << code;
    EXPECT_EQ(LastError(processors, task), processor::kNoCodeForAnotherMachine) << code;
    std::vector<uint8_t> path = CharacterVector(marking);
    EXPECT_NE(processors.Assign(task, code, handle, path.data(), path.size()), 0) << code;
  }
  EXPECT_EQ(Open(processors, task, 5, marking), errc::kNonce);
  EXPECT_EQ(Open(processors, task, 6, kSample), errc::kNonce);
  EXPECT_EQ(LastError(processors, task), processor::kNoCodeForAnotherMachine);
  EXPECT_TRUE(Ties(processors, task).empty());
  EXPECT_FALSE(loaded());
  // Processor 800 loads nothing: its shares are served.
  EXPECT_EQ(processors.Offer(task, processor::kSharedNames, name, 1, handle), 2);
}

TEST(CodeLoading, ABundleIsAFolderHoldingOneLibrary) {
  namespace fs = std::filesystem;
  test::TemporaryFolder folder;
  const std::string bundle = folder / "tool.bundle";
  ASSERT_TRUE(fs::create_directories(bundle));
  EXPECT_EQ(BundleLibraryPath(bundle), "");  // none
  fs::copy_file(kSample, bundle + "/other.so");
  EXPECT_EQ(BundleLibraryPath(bundle), bundle + "/other.so");  // the only one
  fs::copy_file(kSample, bundle + "/second.so");
  EXPECT_EQ(BundleLibraryPath(bundle), "");  // which of two?
  fs::copy_file(kSample, bundle + "/tool.so");
  EXPECT_EQ(BundleLibraryPath(bundle + "/"), bundle + "/tool.so");  // the one named for it
  void* loaded = LoadCodeBundle(bundle);
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(BundleFunction(loaded, "processor"), nullptr);
  UnloadBundle(loaded);
  EXPECT_EQ(LoadCodeBundle(bundle + "/tool.so"), nullptr);  // a file is no bundle
  // Frameworks are the system's, which this platform has none of.
  fs::create_directories(folder / "Tool.framework");
  fs::copy_file(kSample, folder / "Tool.framework/Tool.so");
  EXPECT_EQ(LoadCodeBundle(folder / "Tool.framework"), nullptr);
}

}  // namespace
}  // namespace zelk
