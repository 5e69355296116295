// Mutated component files, tied and then read, appended to, replaced,
// inserted into, deleted from, dropped, held and given access matrices: the
// engine must never crash nor read or write outside its buffers, and a file
// that was sound before must stay free of shared blocks after every call.
//
// Input: a count of patches, each three bytes of position and one of value
// laid over a file the engine made (26 components, a stored access matrix,
// a directory run of two blocks); then one byte per operation.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/files/host_files.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/files/tied_file_entries.h"
#include "support/component_file_checker.h"
#include "support/component_objects.h"
#include "support/temporary_folder.h"

namespace {

using namespace zelk;
using namespace zelk::test;

struct Setting {
  std::string folder;
  std::string path;
  Bytes name;
  Bytes fixture;
};

uint32_t FixedClock(uint32_t& time) {
  time = 101112;
  return 20324;
}

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "component file fuzz: %s\n", what);
    std::abort();
  }
}

const Setting& TheSetting() {
  static const Setting setting = [] {
    Setting s;
    static TemporaryFolder folder;
    s.folder = folder.path();
    s.path = s.folder + "/f";
    s.name = InternalName(s.path);
    PosixHostFiles host(nullptr, HostFileTiming{1, 0, 0});
    ComponentTieTable ties(host, nullptr);
    FileEngine engine(ties);
    engine.SetClock(FixedClock);
    Require(FileEngineCreate(engine, 1000, s.name.data(), uint32_t(s.name.size()), 1) == 0, "create");
    for (int i = 1; i <= 26; ++i) {
      const Bytes object = CharacterVector(std::string(size_t(i % 4) * 100, 'a' + char(i % 26)));
      int32_t last = 0;
      Require(FileEngineWriteTied(engine, TiedCall{1000, 1, 0}, 0, object.data(), uint32_t(object.size()),
                                  last) == 0,
              "append");
    }
    const Bytes matrix = AccessMatrix({{0, 1, 7}, {1000, 0xFFFFF, 0}}, 3);
    Require(FileEngineStoreAccess(engine, TiedCall{1000, 1, 0}, matrix.data(), uint32_t(matrix.size())) == 0,
            "matrix");
    ties.UntieAllComponentFiles();
    s.fixture = ReadFileBytes(s.path);
    return s;
  }();
  return setting;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Setting& s = TheSetting();
  Bytes file = s.fixture;
  size_t at = 0;
  const size_t patches = size > 0 ? data[at++] % 16 : 0;
  for (size_t p = 0; p < patches && at + 4 <= size; ++p, at += 4) {
    const size_t position = (size_t(data[at]) << 16 | size_t(data[at + 1]) << 8 | data[at + 2]) % (file.size() + 64);
    if (position >= file.size()) {
      file.resize((position - file.size()) * (file.size() / 64));  // a file cut short
    } else {
      file[position] = data[at + 3];
    }
  }
  WriteFileBytes(s.path, file);
  const bool sound = CheckComponentFile(file, true).ok();

  PosixHostFiles host(nullptr, HostFileTiming{1, 0, 0});
  ComponentTieTable ties(host, nullptr);
  FileEngine engine(ties);
  engine.SetClock(FixedClock);
  const bool shared = at < size && (data[at] & 1);
  if (FileEngineTie(engine, 1000, s.name.data(), uint32_t(s.name.size()), 1, shared, 0) != 0) return 0;
  Require(ties.IsTied(1), "a tie that worked is there");

  const TiedCall call{1000, 1, 0};
  Bytes area(64 * 1024);
  for (; at < size; ++at) {
    const uint8_t op = data[at];
    const int32_t k = int32_t(op >> 3) - 4;  // -4 to 27
    int code = 0;
    switch (op & 7) {
      case 0: {
        ComponentRead read;
        code = FileEngineReadTied(engine, call, k, area.data(), area.size(), read);
        if (code == 0) {
          Require(read.objectLength <= read.dataBlocks * 256u, "a read object fits its blocks");
          // What ⎕FREAD does before the array enters the workspace.
          TakeStoredArray(area.data(), read.objectLength, read.foreignOrder);
        }
        break;
      }
      case 1:
      case 2: {
        const Bytes object = CharacterVector(std::string(size_t(op) * 3, 'z'));
        int32_t last = 0;
        code = FileEngineWriteTied(engine, call, (op & 7) == 1 ? 0 : k, object.data(), uint32_t(object.size()),
                                   last);
        break;
      }
      case 3:
        code = FileEngineDelete(engine, call, k);
        break;
      case 4:
        code = FileEngineDrop(engine, call, k / 4);
        break;
      case 5: {
        const Bytes matrix = AccessMatrix({{0, op, 0}, {1000, 0xFFFFF, 0}}, 3 - (op >> 7));
        code = FileEngineStoreAccess(engine, call, matrix.data(), uint32_t(matrix.size()));
        break;
      }
      case 6:
        code = FileEngineFileInfo(engine, call, 0, area.data(), area.size());
        code |= FileEngineComponentSize(engine, call, k, area.data(), area.size());
        code |= FileEngineComponentInfo(engine, call, k, 0, area.data(), area.size());
        break;
      case 7:
        code = FileEngineReadAccess(engine, call, area.data(), area.size());
        code |= FileEngineResize(engine, call, uint32_t(op) << 8);
        break;
    }
    (void)code;
    if (sound) {
      const FileCheck check = CheckComponentFile(ReadFileBytes(s.path), false);
      if (!check.ok()) std::fprintf(stderr, "%s", check.Describe().c_str());
      Require(check.ok(), "a sound file stays free of shared blocks");
    }
  }
  return 0;
}
