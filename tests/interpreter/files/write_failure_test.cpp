// Every operation that writes, failed at each of its block writes in turn:
// the write alone failing, and every write from it on failing (a killed
// process).  After each failure the file must bear the lenient check (no
// block shared; leaks, doubled entries and high counters allowed), show
// either the state before or the state after the operation (a doubled entry
// counting once), and go on working.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "support/component_files.h"

namespace zelk::test {
namespace {

using namespace compfile;
using Mode = FaultyHostFiles::Mode;

// Component i of a fixture: distinct, of 2 to 4 blocks.
std::string FixtureText(int i) {
  std::string text = Numbered("c", i);
  text.append(size_t(i % 3) * 200, '.');
  return text;
}

// What a user sees of the file: its components in order, adjacent repeats
// counted once, then whatever the scenario probes.
using Observation = std::vector<std::string>;

struct Scenario {
  const char* name;
  int components;
  std::function<int(ComponentFileHarness&)> operation;
  // States a failure may also leave besides before and after (operations
  // made of several steps).
  std::function<int(ComponentFileHarness&)> partial = nullptr;
  std::function<void(ComponentFileHarness&)> setup = nullptr;
  std::function<std::string(ComponentFileHarness&)> probe = nullptr;
};

Observation Observe(ComponentFileHarness& h, const Scenario& s) {
  Observation seen;
  for (const std::string& text : h.Contents(1))
    if (seen.empty() || seen.back() != text) seen.push_back(text);
  if (s.probe) seen.push_back("probe:" + s.probe(h));
  return seen;
}

std::string AccessMatrixWords(ComponentFileHarness& h) {
  uint8_t area[512] = {};
  const int code = FileEngineReadAccess(h.engine(), h.Call(1), area, sizeof area);
  uint32_t length;
  std::memcpy(&length, area + 4, 4);
  if (code != 0 || length < 8 || length > 256) return std::to_string(code);
  return std::string(reinterpret_cast<char*>(area + 4), length - 4);
}

int HoldComponent(ComponentFileHarness& h, int32_t component, uint32_t type) {
  return h.OnTie(1, h.user, 0, [&] { h.engine().HoldComponent(component, type); });
}

std::string ComponentHolds(ComponentFileHarness& h) {
  uint32_t words[9] = {};
  std::string holds;
  for (int k = 1; k <= 3; ++k) {
    FileEngineComponentInfo(h.engine(), h.Call(1), k, 0, reinterpret_cast<uint8_t*>(words), 256);
    holds += std::to_string(words[8]);
  }
  return holds;
}

int Delete(ComponentFileHarness& h, int32_t k) { return FileEngineDelete(h.engine(), h.Call(1), k); }
int Drop(ComponentFileHarness& h, int32_t n) { return FileEngineDrop(h.engine(), h.Call(1), n); }

const std::string kLong(700, 'L');

std::vector<Scenario> Scenarios() {
  const Bytes matrix = AccessMatrix({{0, 1, 5}, {1000, 0xFFFF, 0}}, 3);
  const Bytes other = AccessMatrix({{0, 9, 0}}, 3);
  auto store = [](const Bytes& m) {
    return [m](ComponentFileHarness& h) {
      return FileEngineStoreAccess(h.engine(), h.Call(1), m.data(), uint32_t(m.size()));
    };
  };
  return {
      {"append in the first block", 3, [](auto& h) { return h.Append(1, "new"); }},
      {"append that moves the directory run", 21, [](auto& h) { return h.Append(1, "new"); }},
      {"append in a later block", 25, [](auto& h) { return h.Append(1, kLong); }},
      {"replace with a longer value", 3, [](auto& h) { return h.Write(1, 2, kLong); }},
      {"replace with a shorter value", 3, [](auto& h) { return h.Write(1, 2, "new"); }},
      {"replace the same size", 3, [](auto& h) { return h.Write(1, 3, "new"); }},
      {"replace in a later block", 30, [](auto& h) { return h.Write(1, 26, kLong); }},
      {"replace shorter in a later block", 30, [](auto& h) { return h.Write(1, 26, "new"); }},
      {"insert in the first block", 3, [](auto& h) { return h.Write(1, -2, "new"); }},
      {"insert across blocks", 40, [](auto& h) { return h.Write(1, -5, "new"); }},
      {"insert that moves the directory run", 21, [](auto& h) { return h.Write(1, -3, "new"); }},
      {"delete in the first block", 3, [](auto& h) { return Delete(h, 2); }},
      {"delete across blocks", 40, [](auto& h) { return Delete(h, 5); }},
      {"delete that shortens the run", 22, [](auto& h) { return Delete(h, 1); }},
      {"drop two from the front", 30, [](auto& h) { return Drop(h, 2); },
       [](auto& h) { return Drop(h, 1); }},
      {"drop two from the end", 23, [](auto& h) { return Drop(h, -2); },
       [](auto& h) { return Drop(h, -1); }},
      {"store a first access matrix", 2, store(matrix), nullptr, nullptr, AccessMatrixWords},
      {"store over a stored matrix", 2, store(other), nullptr, store(matrix), AccessMatrixWords},
      {"fold a matrix into the directory", 2, store(AccessMatrix({{0, 1}, {1000, 0xFFFF}}, 2)), nullptr, store(matrix),
       AccessMatrixWords},
      {"hold a component", 3, [](auto& h) { return HoldComponent(h, 2, 2); }, nullptr, nullptr,
       ComponentHolds},
      {"release a component", 3, [](auto& h) { return HoldComponent(h, 2, 0); }, nullptr,
       [](auto& h) { HoldComponent(h, 2, 2); }, ComponentHolds},
  };
}

void RunScenario(const Scenario& s, Mode mode) {
  SCOPED_TRACE(s.name);
  ComponentFileHarness h;
  ASSERT_EQ(h.Create("f", 1), 0);
  for (int i = 1; i <= s.components; ++i) ASSERT_EQ(h.Append(1, FixtureText(i)), 0);
  if (s.setup) s.setup(h);
  const std::string path = h.Path("f");
  const Bytes fixture = h.FileBytes("f");
  const Observation before = Observe(h, s);

  std::set<Observation> allowed{before};
  if (s.partial) {
    ASSERT_EQ(s.partial(h), 0);
    allowed.insert(Observe(h, s));
    WriteFileBytes(path, fixture);
  }
  ASSERT_EQ(s.operation(h), 0);
  const FileCheck done = CheckComponentFile(h.FileBytes("f"), true);
  EXPECT_TRUE(done.ok()) << done.Describe();
  allowed.insert(Observe(h, s));

  const uint64_t writes = h.EachWriteFailing(
      mode, [&] { WriteFileBytes(path, fixture); }, [&] { return s.operation(h); },
      [&] {
        const FileCheck check = CheckComponentFile(h.FileBytes("f"), false);
        EXPECT_TRUE(check.ok()) << check.Describe();
        EXPECT_TRUE(allowed.count(Observe(h, s))) << "an unexpected state after a failed write";
        // The file goes on working.
        EXPECT_EQ(h.Append(1, "later"), 0);
        EXPECT_EQ(h.Read(1, 0), "later");
        EXPECT_TRUE(CheckComponentFile(h.FileBytes("f"), false).ok());
      });
  EXPECT_GT(writes, 0u) << "the operation wrote nothing";
}

TEST(WriteFailure, EachWriteOfEachOperationFailingAlone) {
  for (const Scenario& s : Scenarios()) RunScenario(s, Mode::kOnlyThat);
}

TEST(WriteFailure, EachWriteOfEachOperationFailingWithAllThatFollow) {
  for (const Scenario& s : Scenarios()) RunScenario(s, Mode::kFromThen);
}

TEST(WriteFailure, ACreateThatFailsLeavesNoFileAndNoTie) {
  for (const Mode mode : {Mode::kOnlyThat, Mode::kFromThen}) {
    ComponentFileHarness h;
    const uint64_t writes = h.EachWriteFailing(
        mode, [] {}, [&] { return h.Create("g", 2); },
        [&] {
          EXPECT_FALSE(std::filesystem::exists(h.Path("g")));
          EXPECT_FALSE(h.ties().IsTied(2));
        });
    EXPECT_GT(writes, 1u);
    EXPECT_TRUE(CheckComponentFile(ReadFileBytes(h.Path("g")), true).ok());
  }
}

// --- container files: many files in one host file -------------------------------

EngineCall ContainerCall(ComponentFileHarness& h, uint32_t file, bool update) {
  EngineCall call;
  call.taskUser = h.user;
  call.mode = 0;
  call.path = h.Path("container");
  call.openForUpdate = update;
  call.mayCreate = update;
  call.fileUser = h.user;
  call.fileNumber = file;
  return call;
}

// Appends to a contained file, creating the file when it is not there (and
// only creating it, with `createOnly`).
int ContainerAppend(ComponentFileHarness& h, uint32_t file, const std::string& text,
                    bool createOnly = false) {
  FileEngine& e = h.engine();
  const Bytes object = CharacterVector(text);
  return e.Run(ContainerCall(h, file, true), [&] {
    if (e.LocateFileEntry(true)) {
      e.ComputeFileAccess();
      e.CheckFilePassnumber();
    } else {
      e.CreateFileEntry(1);
    }
    if (!createOnly) e.WriteComponent(0, object.data(), uint32_t(object.size()));
  });
}

int ContainerErase(ComponentFileHarness& h, uint32_t file) {
  FileEngine& e = h.engine();
  return e.Run(ContainerCall(h, file, true), [&] {
    if (!e.LocateFileEntry(true)) e.Fail(code::kNotInSystem);
    e.ComputeFileAccess();
    e.GrantEveryBit();
    if (!e.EraseContainedFile()) e.Fail(code::kHeld);
  });
}

// The first component of every file numbered 1 to 16, "-" for no file.
std::string ContainerContents(ComponentFileHarness& h) {
  FileEngine& e = h.engine();
  std::string seen;
  Bytes area(4096);
  for (uint32_t file = 1; file <= 16; ++file) {
    ComponentRead read;
    const int code = e.Run(ContainerCall(h, file, false), [&] {
      if (!e.LocateFileEntry(false)) e.Fail(code::kNotInSystem);
      e.ComputeFileAccess();
      read = e.ReadComponent(1, area.data(), area.size());
    });
    seen += code == 0 ? VectorText(area.data()) : code == code::kNotInSystem ? "-" : Numbered("#", code);
    seen += " ";
  }
  return seen;
}

using ContainerOperation = std::function<int(ComponentFileHarness&)>;

void RunContainerScenario(const char* name, int files, const ContainerOperation& operation,
                          const ContainerOperation& partial, Mode mode) {
  SCOPED_TRACE(name);
  ComponentFileHarness h;
  for (int f = 1; f <= files; ++f) ASSERT_EQ(ContainerAppend(h, uint32_t(f), FixtureText(f)), 0);
  const std::string path = h.Path("container");
  const Bytes fixture = ReadFileBytes(path);
  // A container that did not exist is restored by removing it.
  auto restore = [&] {
    if (fixture.empty()) {
      std::filesystem::remove(path);
    } else {
      WriteFileBytes(path, fixture);
    }
  };
  std::set<std::string> allowed{ContainerContents(h)};
  if (partial) {
    ASSERT_EQ(partial(h), 0);
    allowed.insert(ContainerContents(h));
    restore();
  }
  ASSERT_EQ(operation(h), 0);
  const FileCheck done = CheckComponentFile(ReadFileBytes(path), true);
  EXPECT_TRUE(done.ok()) << done.Describe();
  allowed.insert(ContainerContents(h));
  const uint64_t writes = h.EachWriteFailing(mode, restore, [&] { return operation(h); }, [&] {
    // A container whose creation failed is not left behind.
    if (!std::filesystem::exists(path)) return;
    const FileCheck check = CheckComponentFile(ReadFileBytes(path), false);
    EXPECT_TRUE(check.ok()) << check.Describe();
    EXPECT_TRUE(allowed.count(ContainerContents(h))) << ContainerContents(h);
    EXPECT_EQ(ContainerAppend(h, 16, "later"), 0);
    EXPECT_TRUE(CheckComponentFile(ReadFileBytes(path), false).ok());
  });
  EXPECT_GT(writes, 0u);
}

TEST(WriteFailure, EachWriteOfContainedFilesCreatedAndErased) {
  for (const Mode mode : {Mode::kOnlyThat, Mode::kFromThen}) {
    auto append = [](uint32_t file) {
      return [file](ComponentFileHarness& h) { return ContainerAppend(h, file, "new"); };
    };
    // A file created stays, even when the write that created it fails.
    auto create = [](uint32_t file) {
      return [file](ComponentFileHarness& h) { return ContainerAppend(h, file, "", true); };
    };
    auto erase = [](uint32_t file) {
      return [file](ComponentFileHarness& h) { return ContainerErase(h, file); };
    };
    RunContainerScenario("a first file", 0, append(5), create(5), mode);
    RunContainerScenario("a file after others", 3, append(9), create(9), mode);
    RunContainerScenario("a file that moves the file table", 13, append(14), create(14), mode);
    RunContainerScenario("erase a file in the middle", 5, erase(2), nullptr, mode);
    RunContainerScenario("erase the last file", 5, erase(5), nullptr, mode);
    RunContainerScenario("erase a file that shortens the table", 14, erase(3), nullptr, mode);
  }
}

}  // namespace
}  // namespace zelk::test
