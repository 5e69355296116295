// Overlay packages from outside: a package of a function, an operator and
// variables is made, then bytes of its contents are overwritten with the
// input (the first two bytes choose where) before it is listed and
// unpacked both ways.  A damaged package must give DOMAIN ERROR or sound
// definitions: the heap verifies and the workspace checks at every prompt,
// and the definitions run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/fuzz_front_end.h"
#include "terminal/utf8_text.h"

namespace {

const char* const kLines[] = {
    "∇Z←F X;A", "A←X+1", "Z←A×⎕IO", "∇", "∇Z←(G OP) X", "Z←G X", "∇",
    "V←(1 2)(3 'ab')", "W←2 3⍴⍳6", "LONGNAME←'text'",
    "P←0 ⎕OV 5 8⍴'F       OP      V       W       LONGNAME'",
    // The package is damaged here.
    "3 ⎕OV P", "2 ⎕OV P", "1 ⎕OV P", "F 3", "- OP 4", "V", "W", "LONGNAME",
};
constexpr size_t kMutateBeforeLine = 11;

class PackageMutator : public zelk::test::FuzzFrontEnd {
 public:
  PackageMutator(zelk::Workspace& ws, std::vector<std::string> lines, const uint8_t* data, size_t size)
      : FuzzFrontEnd(ws, std::move(lines), false), ws_(ws), data_(data), size_(size) {}

  bool ReadTaskLine(std::string& line) override {
    if (reads_++ == kMutateBeforeLine) Mutate();
    return FuzzFrontEnd::ReadTaskLine(line);
  }

 private:
  void Mutate() {
    if (size_ < 2) return;
    ws_.setU32(56, 0);
    ws_.setU8(56, 112);  // P in the internal characters
    uint32_t freeRecord = 0, position = 0;
    if (zelk::LookupSymbol(ws_, &freeRecord, &position, 1) != 0) return;
    const uint32_t package = ws_.u32(zelk::hdr::kFixedRecords + position + zelk::symrec::kValue);
    const uint32_t size = ws_.u32(package + zelk::obj::kSize);
    constexpr uint32_t kContents = 16;  // the vector's header stays an empty integer vector
    if (size <= kContents) return;
    uint32_t at = kContents + (uint32_t(data_[0]) << 8 | data_[1]) % (size - kContents);
    for (size_t i = 2; i < size_ && at < size; ++i, ++at) ws_.setU8(package + at, data_[i]);
  }

  zelk::Workspace& ws_;
  const uint8_t* data_;
  size_t size_;
  size_t reads_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  for (const char* line : kLines) lines.push_back(zelk::Utf8LineToInternal(line));
  zelk::Workspace ws(256 * 1024, zelk::InterpreterVocabulary());
  PackageMutator session(ws, lines, data, size);
  session.Run();
  return 0;
}
