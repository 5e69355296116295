// Component files for tests: a temporary folder, the host services, a tie
// table and an engine over them (with a fault-injecting layer between), and
// helpers that run the tied-file entry points.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/unicode_map.h"
#include "host/files/host_files.h"
#include "interpreter/engine/header.h"
#include "interpreter/files/component_format.h"
#include "interpreter/files/tied_file_entries.h"
#include "support/component_file_checker.h"
#include "support/component_objects.h"
#include "support/faulty_host_files.h"
#include "support/temporary_folder.h"

namespace zelk::test {

// A task's component-file layer over a temporary folder.
class ComponentFileHarness {
 public:
  ComponentFileHarness()
      : real_(nullptr, HostFileTiming{2, 1, 1}), faulty_(real_), ties_(faulty_, nullptr),
        engine_(ties_) {
    engine_.SetClock(FixedClock);
  }
  ~ComponentFileHarness() { ties_.UntieAllComponentFiles(); }

  // Date 3 February 2024 and time 10:11:12, so that files come out the same.
  static uint32_t FixedClock(uint32_t& time) {
    time = 101112;
    return 20324;
  }

  std::string Path(const std::string& name) const { return folder_ / name; }
  Bytes Name(const std::string& name) const { return InternalName(Path(name)); }

  FileEngine& engine() { return engine_; }
  ComponentTieTable& ties() { return ties_; }
  FaultyHostFiles& faults() { return faulty_; }
  PosixHostFiles& host() { return real_; }

  int Create(const std::string& name, int32_t tie) {
    const Bytes n = Name(name);
    return FileEngineCreate(engine_, user, n.data(), uint32_t(n.size()), tie);
  }
  int Tie(const std::string& name, int32_t tie, bool shared = false, int32_t passnumber = 0) {
    const Bytes n = Name(name);
    return FileEngineTie(engine_, user, n.data(), uint32_t(n.size()), tie, shared, passnumber);
  }
  TiedCall Call(int32_t tie, int32_t passnumber = 0) const { return TiedCall{user, tie, passnumber}; }

  // One engine call on a tie as `asUser`: locate file 1 (with the free
  // queue), compute the access, then `body`.
  template <typename Body>
  int OnTie(int32_t tie, uint32_t asUser, int32_t passnumber, Body&& body) {
    EngineCall call;
    call.taskUser = asUser;
    call.tie = tie;
    call.passnumber = passnumber;
    return engine_.Run(call, [&] {
      if (!engine_.LocateFileEntry(true)) engine_.Fail(compfile::code::kNotInSystem);
      engine_.ComputeFileAccess();
      body();
    });
  }

  // Runs `operation` once for each write it makes, that write failing in the
  // given way: `restore` comes before every run, `examine` after every run
  // that failed.  Answers the number of writes the operation makes.
  template <typename Restore, typename Operation, typename Examine>
  uint64_t EachWriteFailing(FaultyHostFiles::Mode mode, Restore&& restore, Operation&& operation,
                            Examine&& examine) {
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE(n);
      restore();
      faulty_.Arm(n, mode);
      const int code = operation();
      const bool fired = faulty_.fired();
      faulty_.Disarm();
      if (!fired) {
        EXPECT_EQ(code, 0);
        return n - 1;
      }
      EXPECT_EQ(code, compfile::code::kIoError);
      examine();
    }
  }

  // Writes component `component` (0 appends); answers the error code.
  int Write(int32_t tie, int32_t component, const std::string& text, int32_t passnumber = 0) {
    const Bytes object = CharacterVector(text);
    int32_t last = 0;
    return FileEngineWriteTied(engine_, Call(tie, passnumber), component, object.data(),
                               uint32_t(object.size()), last);
  }
  int Append(int32_t tie, const std::string& text) { return Write(tie, 0, text); }

  // The text of a component, or "#" and the error code.
  std::string Read(int32_t tie, int32_t component, int32_t passnumber = 0) {
    Bytes area(1 << 20);
    ComponentRead read;
    const int code = FileEngineReadTied(engine_, Call(tie, passnumber), component, area.data(),
                                        area.size(), read);
    if (code != 0) return Numbered("#", code);
    return VectorText(area.data());
  }

  // The file-information words (FileEngineFileInfo).
  std::vector<uint32_t> Info(int32_t tie) {
    uint32_t words[16] = {};
    const int code = FileEngineFileInfo(engine_, Call(tie), 0, reinterpret_cast<uint8_t*>(words), 512);
    EXPECT_EQ(code, 0);
    return std::vector<uint32_t>(words, words + 16);
  }
  // First visible component number and one past the last.
  std::pair<uint32_t, uint32_t> Range(int32_t tie) {
    const auto info = Info(tie);
    return {info[12] + 1, info[12] + 1 + info[3]};
  }
  // Every visible component's text in order.
  std::vector<std::string> Contents(int32_t tie) {
    std::vector<std::string> texts;
    const auto [first, end] = Range(tie);
    for (uint32_t k = first; k < end; ++k) texts.push_back(Read(tie, int32_t(k)));
    return texts;
  }

  Bytes FileBytes(const std::string& name) const { return ReadFileBytes(Path(name)); }

  uint32_t user = compfile::kTiedFileUser;

 private:
  TemporaryFolder folder_;
  PosixHostFiles real_;
  FaultyHostFiles faulty_;
  ComponentTieTable ties_;
  FileEngine engine_;
};

}  // namespace zelk::test
