// A damaged component file tied and used from APL: every array ⎕FREAD
// brings in must be one the workspace can hold (the front end verifies the
// heap at every prompt), and displaying, comparing, appending and replacing
// it, dropping components and reading the file's information must end in a
// value or an APL error, never in a fault.
//
// Input: a count of patches, each three bytes of position and one of value
// laid over a file a session made (arrays of every kind, nested ones too);
// then one byte per step, its low three bits the step and the rest the
// component it works on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/engine/image.h"
#include "interpreter/files/component_task.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/fuzz_front_end.h"
#include "support/memory_component_host.h"
#include "terminal/utf8_text.h"

namespace {

using namespace zelk;
using namespace zelk::test;

using Files = MemoryComponentHost::Files;

std::vector<std::string> InternalLines(const std::vector<std::string>& lines) {
  std::vector<std::string> internal;
  for (const std::string& line : lines) internal.push_back(Utf8LineToInternal(line));
  return internal;
}

// Runs the lines over the files: the session's component host keeps them.
void RunSession(const std::shared_ptr<Files>& files, const std::vector<std::string>& lines) {
  Workspace ws(256 * 1024, InterpreterVocabulary());
  FuzzFrontEnd session(ws, InternalLines(lines), false);
  InstallComponentFiles(ws, [files](TaskServices&) { return std::make_unique<MemoryComponentHost>(files); });
  session.Run();
}

struct Fixture {
  std::string path;
  std::string bytes;
};

const Fixture& TheFixture() {
  static const Fixture fixture = [] {
    auto files = std::make_shared<Files>();
    RunSession(files, {
                          "'F' ⎕FCREATE 1",
                          "(1 0 1 1 0 1 1 1 0 1) ⎕FAPPEND 1",
                          "(¯3 7 2147483647 0) ⎕FAPPEND 1",
                          "(2 3⍴2.5 ¯1E¯300 1E300) ⎕FAPPEND 1",
                          "'characters' ⎕FAPPEND 1",
                          "('ab' (1 2 (3 4)) 5 (2 2⍴'wxyz')) ⎕FAPPEND 1",
                          "(⊂⊂'deep') ⎕FAPPEND 1",
                          "(0⍴⊂1 2 3) ⎕FAPPEND 1",
                          "(3 0 2⍴0) ⎕FAPPEND 1",
                          "'a' ⎕FAPPEND 1",
                          "(300⍴1 0 0) ⎕FAPPEND 1",
                          "((⍳4) 'x' (2 1⍴⊂'yz')) ⎕FAPPEND 1",
                          "(3 3⍴0 7 0 1000 ¯1 0 0 0 0) ⎕FSTAC 1",
                          "⎕FUNTIE 1",
                      });
    if (files->size() != 1) std::abort();
    return Fixture{files->begin()->first, *files->begin()->second};
  }();
  return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Fixture& fixture = TheFixture();
  std::string file = fixture.bytes;
  size_t at = 0;
  const size_t patches = size > 0 ? data[at++] % 16 : 0;
  for (size_t p = 0; p < patches && at + 4 <= size; ++p, at += 4) {
    const size_t position =
        (size_t(data[at]) << 16 | size_t(data[at + 1]) << 8 | data[at + 2]) % (file.size() + 64);
    if (position >= file.size())
      file.resize((position - file.size()) * (file.size() / 64));  // a file cut short
    else
      file[position] = char(data[at + 3]);
  }
  auto files = std::make_shared<Files>();
  (*files)[fixture.path] = std::make_shared<std::string>(std::move(file));

  std::vector<std::string> lines = {"'F' ⎕FTIE 1", "X←⍳3"};
  for (; at < size && lines.size() < 48; ++at) {
    const std::string k = std::to_string(int(data[at] >> 3) - 2);  // ¯2 to 29
    switch (data[at] & 7) {
      case 0:
        lines.push_back("X←⎕FREAD 1 " + k);
        lines.push_back("(⍴X)(≡X)(X≡X)(⍴⍕X)(⍴,X)");
        break;
      case 1: lines.push_back("⎕FREAD 1 " + k); break;
      case 2: lines.push_back("X ⎕FAPPEND 1"); break;
      case 3: lines.push_back("X ⎕FREPLACE 1 " + k); break;
      case 4: lines.push_back("⎕FDROP 1 " + k); break;
      case 5:
        lines.push_back("⎕FSIZE 1");
        lines.push_back("⎕FRDCI 1 " + k);
        lines.push_back("⎕FCSIZE 1 " + k);
        break;
      case 6:
        lines.push_back("X←⎕FRDAC 1");
        lines.push_back("X ⎕FSTAC 1");
        break;
      case 7:
        lines.push_back("⎕FUNTIE 1");
        lines.push_back("'F' ⎕FSTIE 1 " + k);
        break;
    }
  }
  RunSession(files, lines);
  return 0;
}
