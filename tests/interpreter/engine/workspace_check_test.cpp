// The workspace integrity check: saved images of workspaces made here pass
// and run again once adopted; one damaged field at a time is refused by the
// test it belongs to; the check reads nothing outside the image and walks
// deep items without recursion.
#include "interpreter/engine/workspace_check.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/line_markers.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/vocabulary.h"
#include "support/workspace_images.h"

namespace zelk {
namespace {

using T = IntegrityTest;

// The lines that make the workspace every case damages: a variable of each
// type, nested arrays with an empty one, a long name, ⎕LX
// and ⎕FC set, a hole in the heap and the last error's message.
const std::vector<std::string> kMakingLines = {
    "AB←1 2 3 ¯4",
    "FLOATS←2 2⍴1.5 2.25 ¯3 1E100",
    "CHARS←'hello'",
    "BOOLS←1 0 1 1 0 0 1",
    "NEST←(1 2)(⊂'ab')(3 4⍴⍳12)",
    "EMPTY←0⍴⊂1 2",
    "LONGERNAME←⍳5",
    "⎕LX←'AB'",
    "⎕FC←'.,*0_¯'",
    "GONE←⍳50",
    "LAST←⍳3",
    "GONE←0",
    "1÷0",
};

// Reads and writes the fields of an image, and finds its named records.
class ImageFields {
 public:
  explicit ImageFields(std::vector<uint8_t>& image) : image_(image) {}

  uint32_t U32(int64_t at) const {
    uint32_t v;
    std::memcpy(&v, image_.data() + at, 4);
    return v;
  }
  uint16_t U16(int64_t at) const {
    uint16_t v;
    std::memcpy(&v, image_.data() + at, 2);
    return v;
  }
  uint8_t U8(int64_t at) const { return image_[size_t(at)]; }
  // Where a workspace offset lies in the image: the stack follows the heap top.
  int64_t Place(int64_t offset) const {
    const uint32_t stackPointer = U32(hdr::kStackPointer);
    return offset >= stackPointer ? U32(hdr::kHeapTop) + (offset - stackPointer) : offset;
  }
  void SetU32(int64_t at, uint32_t v) { std::memcpy(image_.data() + at, &v, 4); }
  void SetU16(int64_t at, uint16_t v) { std::memcpy(image_.data() + at, &v, 2); }
  void SetU8(int64_t at, uint8_t v) { image_[size_t(at)] = v; }
  void SetF64(int64_t at, double v) { std::memcpy(image_.data() + at, &v, 8); }

  // The user record of a name (ASCII capitals and digits, perhaps after ⎕).
  int64_t Record(const std::string& name) const {
    const std::string quad = "⎕";
    std::string internal;
    std::string rest = name;
    if (name.rfind(quad, 0) == 0) {
      internal += char(76);  // ⎕ in the internal character set
      rest = name.substr(quad.size());
    }
    // Lower-case ASCII codes are the internal capitals.
    for (char c : rest) internal += char(std::isalpha(uint8_t(c)) ? std::tolower(uint8_t(c)) : c);
    const uint16_t count = U16(hdr::kUserRecordCount);
    for (int64_t r = hdr::kUserRecords; r < hdr::kUserRecords + 16 * int64_t(count); r += 16) {
      const uint8_t length = U8(r + symrec::kNameLength);
      if (length != internal.size()) continue;
      const uint32_t word = U32(r + symrec::kNameWord);
      std::string text;
      if (length <= 3) {
        for (int k = 0; k < length; ++k) text += char(uint8_t(word >> (16 - 8 * k)));
      } else {
        text.assign(reinterpret_cast<const char*>(image_.data() + word + 8), length);
      }
      if (text == internal) return r;
    }
    ADD_FAILURE() << "no record for " << name;
    return 0;
  }
  uint32_t Value(const std::string& name) const { return U32(Record(name) + symrec::kValue); }
  // The offset of an array's first element.
  uint32_t Data(uint32_t object) const { return object + 12 + U16(object + obj::kRankBytes); }
  // The last object of the heap chain.
  uint32_t LastObject() const {
    uint32_t at = hdr::kUserRecords + 16 * uint32_t(U16(hdr::kUserRecordCount)) + 4;
    uint32_t last = at;
    while (at != U32(hdr::kHeapTop)) {
      last = at;
      at += U32(at + obj::kSize) + 4;
    }
    return last;
  }

 private:
  std::vector<uint8_t>& image_;
};

class WorkspaceCheckTest : public ::testing::Test {
 protected:
  // Holes stay where they are without heap checking, which compacts.
  test::LineTask maker{1 << 20, false};
  std::vector<uint8_t> image;

  void SetUp() override {
    maker.Run(kMakingLines);
    image = test::SavedImage(maker.ws());
  }
  IntegrityCheck Check(const std::vector<uint8_t>& bytes) {
    return CheckWorkspaceImage(bytes, maker.ws().vocabulary());
  }
};

TEST_F(WorkspaceCheckTest, ASavedWorkspacePassesAndRunsOnceAdopted) {
  ASSERT_NE(ImageFields(image).U32(hdr::kHoleBytes), 0u) << "the making lines leave a hole";
  ASSERT_NE(ImageFields(image).U32(hdr::kErrorMessage), 0u);
  EXPECT_EQ(DescribeIntegrityCheck(Check(image)), DescribeIntegrityCheck({}));
  EXPECT_TRUE(CheckWorkspaceIntegrity(maker.ws()).passed());
  const std::vector<std::string> showing = {"AB", "FLOATS", "CHARS", "BOOLS", "NEST",
                                           "⍴EMPTY", "LONGERNAME", "⎕LX", "⎕FC"};
  const std::string before = maker.Run(showing);

  test::LineTask other;  // heap checking: the whole check after every statement
  test::AdoptImage(other.ws(), image);
  EXPECT_EQ(VerifyHeap(other.ws()), "");
  EXPECT_TRUE(CheckWorkspaceIntegrity(other.ws()).passed());
  EXPECT_EQ(other.Run(showing), before);
  // It allocates, compacts and raises errors as any workspace does.
  EXPECT_EQ(other.Run({"AB←AB,⍳1000", "⍴AB", "NEST←NEST,⊂CHARS", "⍴NEST", "2÷0"}),
            "      AB←AB,⍳1000\n      ⍴AB\n1004\n      NEST←NEST,⊂CHARS\n      ⍴NEST\n4\n"
            "      2÷0\nDOMAIN ERROR\n      2÷0\n      ∧\n      ");
  EXPECT_FALSE(other.Cleared());
}

// Damages one field of the saved image.
using Damage = std::function<void(ImageFields&)>;

struct DamageCase {
  const char* name;
  Damage damage;
  IntegrityTest expected;
};

void RunCases(WorkspaceCheckTest& fixture, std::vector<uint8_t>& image,
              const std::vector<DamageCase>& cases,
              const std::function<IntegrityCheck(const std::vector<uint8_t>&)>& check) {
  (void)fixture;
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> damaged = image;
    ImageFields fields(damaged);
    c.damage(fields);
    const IntegrityCheck result = check(damaged);
    EXPECT_EQ(int(result.test), int(c.expected)) << DescribeIntegrityCheck(result);
  }
}

TEST_F(WorkspaceCheckTest, NamesKindsAndValuesOfTheSymbolRecords) {
  const std::vector<DamageCase> cases = {
      {"a name of 31 characters",
       [](ImageFields& f) { f.SetU8(f.Record("AB") + symrec::kNameLength, 31); },
       T::kNameTooLong},
      {"an inline name whose word gives another length",
       [](ImageFields& f) { f.SetU8(f.Record("AB") + symrec::kNameWord + 3, 3); },
       T::kShortNameLength},
      {"a name object too large for the record's length",
       [](ImageFields& f) { f.SetU8(f.Record("LONGERNAME") + symrec::kNameLength, 5); },
       T::kNameObjectSize},
      {"an inline name with a character after its last",
       [](ImageFields& f) { f.SetU8(f.Record("AB") + symrec::kNameWord, 'x'); },
       T::kShortNameTail},
      {"a name that starts with a digit",
       [](ImageFields& f) { f.SetU8(f.Record("AB") + symrec::kNameWord + 2, '1'); },
       T::kNameStart},
      {"a long name holding a plus sign",
       [](ImageFields& f) {
         f.SetU8(f.U32(f.Record("LONGERNAME") + symrec::kNameWord) + nameobj::kCharacters + 4, 45);
       },
       T::kNameCharacter},
      {"a kind above 15", [](ImageFields& f) { f.SetU8(f.Record("CHARS") + symrec::kKind, 16); },
       T::kKind},
      {"a fixed system variable's kind in a user record",
       [](ImageFields& f) { f.SetU8(f.Record("CHARS") + symrec::kKind, symkind::kFixedSystemVariable); },
       T::kKind},
      {"a variable recorded as a defined function",
       [](ImageFields& f) { f.SetU8(f.Record("CHARS") + symrec::kKind, symkind::kMonadicFunction); },
       T::kValueSort},
      {"a variable recorded as a derived function",
       [](ImageFields& f) { f.SetU8(f.Record("CHARS") + symrec::kKind, symkind::kClass21Function); },
       T::kValueSort},
      {"a variable whose name counts no reference",
       [](ImageFields& f) { f.SetU16(f.Record("CHARS") + symrec::kReferences, 0); }, T::kReferences},
      {"a shared name whose record counts no reference (erasing or the end of a line using it "
       "would free the record while it owns the share)",
       [](ImageFields& f) {
         f.SetU8(f.Record("CHARS") + symrec::kKind, symkind::kSystemClassVariable);
         f.SetU16(f.Record("CHARS") + symrec::kReferences, 0);
       },
       T::kReferences},
      {"a variable without a value", [](ImageFields& f) { f.SetU32(f.Record("CHARS") + 4, 0); },
       T::kValueOwnerKind},
      {"a value object owned as a header word",
       [](ImageFields& f) { f.SetU8(f.Value("CHARS") + obj::kTag, obj::kOwnerHeader); },
       T::kValueOwnerKind},
      {"a value object whose back pointer names another record",
       [](ImageFields& f) { f.SetU32(f.Value("CHARS") + obj::kBackPointer, uint32_t(f.Record("AB"))); },
       T::kValueBackPointer},
      {"a long name's word naming no object",
       [](ImageFields& f) { f.SetU32(f.Record("LONGERNAME"), f.Value("AB") + 4); },
       T::kNotAnObject},
  };
  RunCases(*this, image, cases, [&](const auto& bytes) { return Check(bytes); });
}

TEST_F(WorkspaceCheckTest, SystemNamesInRecords) {
  // A line that names ⎕DL keeps a record of kind 9 whose value is 4 × the
  // name's place in the table; it is written here into a free record.
  const Vocabulary& vocabulary = maker.ws().vocabulary();
  std::array<uint8_t, kSystemNameBytes> spelling{76, 'd', 'l'};
  const int place = FindSystemNameRow(vocabulary, spelling.data());
  ASSERT_GE(place, 0);
  int64_t record = 0;
  {
    ImageFields f(image);
    for (int64_t r = hdr::kUserRecords; record == 0; r += symrec::kRecordBytes)
      if (f.U8(r + symrec::kNameLength) == 0) record = r;
    f.SetU32(record + symrec::kNameWord, PackNameWord(3, spelling.data()));
    f.SetU32(record + symrec::kValue, 4 * uint32_t(place));
    f.SetU8(record + symrec::kKind, symkind::kSystemFunction);
    f.SetU8(record + symrec::kNameLength, 3);
  }
  ASSERT_TRUE(Check(image).passed());
  const std::vector<DamageCase> cases = {
      {"a code past the system-name table",
       [=](ImageFields& f) { f.SetU32(record + symrec::kValue, 4 * kMaxSystemNames); },
       T::kSystemName},
      {"a code that is no multiple of 4",
       [=](ImageFields& f) { f.SetU32(record + symrec::kValue, 4 * uint32_t(place) + 1); },
       T::kSystemName},
      {"a function recorded as a niladic name",
       [=](ImageFields& f) { f.SetU8(record + symrec::kKind, symkind::kSystemNiladic); },
       T::kSystemName},
      {"a name spelt otherwise than the system name its code gives",
       [=](ImageFields& f) { f.SetU8(record + symrec::kNameWord, 'x'); }, T::kSystemName},
  };
  RunCases(*this, image, cases, [&](const auto& bytes) { return Check(bytes); });
}

TEST_F(WorkspaceCheckTest, TheHeapChainOwnersAndHoles) {
  const std::vector<DamageCase> cases = {
      {"the last object reaching past the heap top",
       [](ImageFields& f) { f.SetU32(f.LastObject() + obj::kSize, f.U32(f.LastObject() + obj::kSize) + 4); },
       T::kHeapChain},
      {"an object whose size is not a multiple of 4",
       [](ImageFields& f) { f.SetU32(f.Value("AB") + obj::kSize, f.U32(f.Value("AB") + obj::kSize) + 2); },
       T::kHeapChain},
      {"an object of size 0",
       [](ImageFields& f) { f.SetU32(f.Value("AB") + obj::kSize, 0); }, T::kHeapChain},
      {"an owner kind of 3",
       [](ImageFields& f) { f.SetU8(f.Value("BOOLS") + obj::kTag, 3); }, T::kOwnerKind},
      {"the error message's register letting go of it",
       [](ImageFields& f) { f.SetU32(hdr::kErrorMessage, 0); }, T::kOwnerSlot},
      {"⎕LX's object owned by a stack entry outside the stack",
       [](ImageFields& f) {
         const uint32_t lx = f.U32(sysvar::RecordOffset(sysvar::kLatentExpression) + 4);
         f.SetU8(lx + obj::kTag, obj::kOwnerStack);
       },
       T::kOwnerSlot},
      {"⎕LX letting go of its object",
       [](ImageFields& f) { f.SetU32(sysvar::RecordOffset(sysvar::kLatentExpression) + 4, 0); },
       T::kOwnerSlot},
      {"a name object owned through its record's value word",
       [](ImageFields& f) {
         const uint32_t name = f.U32(f.Record("LONGERNAME"));
         f.SetU32(name + obj::kBackPointer, uint32_t(f.Record("LONGERNAME")) + 4);
       },
       T::kOwnerSlot},
      {"an object owned by a word inside itself",
       [](ImageFields& f) {
         const uint32_t m = f.U32(hdr::kErrorMessage);
         f.SetU32(m + obj::kBackPointer, m + 12);
         f.SetU32(m + 12, m);
         f.SetU32(hdr::kErrorMessage, 0);
       },
       T::kOwnerSlot},
      {"the hole total", [](ImageFields& f) { f.SetU32(hdr::kHoleBytes, f.U32(hdr::kHoleBytes) + 4); },
       T::kHoles},
      {"the lowest hole", [](ImageFields& f) { f.SetU32(hdr::kLowestHole, f.U32(hdr::kLowestHole) + 4); },
       T::kHoles},
      {"a live object marked free",
       [](ImageFields& f) { f.SetU8(f.Value("LAST") + obj::kTag, obj::kFree); }, T::kValueOwnerKind},
  };
  RunCases(*this, image, cases, [&](const auto& bytes) { return Check(bytes); });
}

TEST_F(WorkspaceCheckTest, TheExtentAndTheHeaderRegisters) {
  const std::vector<DamageCase> cases = {
      {"the heap top", [](ImageFields& f) { f.SetU32(hdr::kHeapTop, f.U32(hdr::kHeapTop) + 4); },
       T::kExtent},
      {"the stack pointer",
       [](ImageFields& f) { f.SetU32(hdr::kStackPointer, f.U32(hdr::kStackPointer) - 6); }, T::kExtent},
      {"the stack-area end",
       [](ImageFields& f) { f.SetU32(hdr::kWorkspaceSize, f.U32(hdr::kWorkspaceSize) + 4); },
       T::kExtent},
      {"the records per bucket",
       [](ImageFields& f) { f.SetU16(hdr::kRecordsPerBucket, f.U16(hdr::kRecordsPerBucket) + 1); },
       T::kExtent},
      {"more symbol records than the heap top leaves room for",
       [](ImageFields& f) { f.SetU16(hdr::kUserRecordCount, 0xFFFF); }, T::kExtent},
      {"the state indicator's head off the stack",
       [](ImageFields& f) { f.SetU32(hdr::kSiHead, f.U32(hdr::kSiHead) - 4); }, T::kStateIndicator},
      {"the stack's bottom word",
       [](ImageFields& f) { f.SetU32(f.U32(hdr::kSiHead) - f.U32(hdr::kStackPointer) + f.U32(hdr::kHeapTop), 5); },
       T::kStateIndicator},
      {"the result register owning a word that is no object",
       [](ImageFields& f) {
         f.SetU8(hdr::kResultRegister, entry::kOwns | 1);
         f.SetU32(hdr::kResultRegister + entry::kValue, f.Value("AB") + 8);
       },
       T::kStackEntry},
      {"the current line naming no object",
       [](ImageFields& f) { f.SetU32(hdr::kCurrentLine, f.Value("AB") + 4); }, T::kNotAnObject},
      {"the line being built owned by another word",
       [](ImageFields& f) { f.SetU32(hdr::kNextLine, f.Value("AB")); }, T::kOwnerSlot},
      {"a running function whose token names a free record",
       [](ImageFields& f) { f.SetU16(hdr::kRunningSymbol, 2 * 1000); }, T::kHeaderState},
      {"a running function whose token lies past the symbol table",
       [](ImageFields& f) { f.SetU16(hdr::kRunningSymbol, 0xFFFE); }, T::kHeaderState},
      {"a running binding inside the heap",
       [](ImageFields& f) { f.SetU32(hdr::kRunningBinding, f.Value("AB")); }, T::kHeaderState},
      {"a statement running",
       [](ImageFields& f) { f.SetU16(hdr::kExecFlags, f.U16(hdr::kExecFlags) | exec::kLineExecuting); },
       T::kHeaderState},
      {"a function being defined",
       [](ImageFields& f) { f.SetU16(hdr::kExecFlags, f.U16(hdr::kExecFlags) | exec::kDefinitionMode); },
       T::kHeaderState},
      {"an execute waiting with its line",
       [](ImageFields& f) { f.SetU8(hdr::kStatusFlags, status::kExecuteWaiting); }, T::kHeaderState},
      {"output being captured",
       [](ImageFields& f) { f.SetU8(hdr::kOutputFlags, outflag::kCaptureOnly); }, T::kHeaderState},
      {"a result being built in the scratch area",
       [](ImageFields& f) { f.SetU8(hdr::kModeFlags, mode::kScratchAllocation); }, T::kHeaderState},
  };
  RunCases(*this, image, cases, [&](const auto& bytes) { return Check(bytes); });
}

TEST_F(WorkspaceCheckTest, TheFixedSystemVariables) {
  auto set16 = [](int64_t at, uint16_t v) { return [=](ImageFields& f) { f.SetU16(at, v); }; };
  const int64_t fc = sysvar::RecordOffset(sysvar::kFormatControl);
  const std::vector<DamageCase> cases = {
      {"⎕IO of 2", set16(sysvalue::kIndexOrigin, 2), T::kSystemVariable},
      {"⎕PP of 0", set16(sysvalue::kPrintPrecision, 0), T::kSystemVariable},
      {"⎕PP of 16", set16(sysvalue::kPrintPrecision, 16), T::kSystemVariable},
      {"⎕PW of 39", set16(sysvalue::kPrintWidth, 39), T::kSystemVariable},
      {"⎕PW of 391", set16(sysvalue::kPrintWidth, 391), T::kSystemVariable},
      {"⎕CS of 8", set16(sysvalue::kCharacterSet, 8), T::kSystemVariable},
      {"⎕PR of 256", set16(sysvalue::kPromptReplacement, 256), T::kSystemVariable},
      {"⎕RL of 0", [](ImageFields& f) { f.SetU32(hdr::kRandomSeed, 0); }, T::kSystemVariable},
      {"⎕RL of 2147483647",
       [](ImageFields& f) { f.SetU32(hdr::kRandomSeed, 2147483647); }, T::kSystemVariable},
      {"⎕CT of 1", set16(hdr::kComparisonTolerance, 16383), T::kSystemVariable},
      {"⎕CT negative", set16(hdr::kComparisonTolerance, 0x8000 | 0x3FD3), T::kSystemVariable},
      {"⎕CT not normalised",
       [](ImageFields& f) { f.SetU32(hdr::kComparisonTolerance + 2, 0x12345678); }, T::kSystemVariable},
      {"⎕IO's record renamed",
       [](ImageFields& f) { f.SetU8(sysvar::RecordOffset(sysvar::kIndexOrigin), 'x'); },
       T::kSystemVariable},
      {"a free fixed record holding a name",
       [](ImageFields& f) { f.SetU8(sysvar::RecordOffset(12) + symrec::kNameLength, 3); },
       T::kSystemVariable},
      {"⎕FC of 7 characters",
       [=](ImageFields& f) { f.SetU32(f.U32(fc + 4) + obj::kShape, 7); }, T::kSystemVariable},
      {"⎕FC of numbers",
       [=](ImageFields& f) { f.SetU8(f.U32(fc + 4) + obj::kType, etype::kBoolean); },
       T::kSystemVariable},
  };
  RunCases(*this, image, cases, [&](const auto& bytes) { return Check(bytes); });
}

TEST_F(WorkspaceCheckTest, ArraysAgainstTheirShapesTypesAndItems) {
  // NEST's three item words, relative to NEST.
  auto item = [](ImageFields& f, int i) { return f.Data(f.Value("NEST")) + 4 * i; };
  const std::vector<DamageCase> cases = {
      {"a type no array has", [](ImageFields& f) { f.SetU8(f.Value("AB") + obj::kType, 6); },
       T::kArrayHeader},
      {"a variable holding a lazy index vector",
       [](ImageFields& f) { f.SetU8(f.Value("AB") + obj::kType, etype::kIndexVector); },
       T::kArrayHeader},
      {"a rank field that is no multiple of 4",
       [](ImageFields& f) { f.SetU16(f.Value("AB") + obj::kRankBytes, 6); }, T::kArrayHeader},
      {"a rank of 64",
       [](ImageFields& f) { f.SetU16(f.Value("AB") + obj::kRankBytes, 256); }, T::kArrayHeader},
      {"a shape with more elements than the object holds",
       [](ImageFields& f) { f.SetU32(f.Value("AB") + obj::kShape, 5); }, T::kArrayHeader},
      {"a shape word beyond any integer",
       [](ImageFields& f) { f.SetU32(f.Value("FLOATS") + obj::kShape, 0x80000000u); },
       T::kArrayHeader},
      {"booleans that need another word",
       [](ImageFields& f) { f.SetU32(f.Value("BOOLS") + obj::kShape, 33); }, T::kArrayHeader},
      {"an item word inside the item table",
       [=](ImageFields& f) { f.SetU32(item(f, 1), 16); }, T::kArrayItems},
      {"an item word past the array",
       [=](ImageFields& f) { f.SetU32(item(f, 2), f.U32(f.Value("NEST") + obj::kSize)); },
       T::kArrayItems},
      {"items that overlap",
       [=](ImageFields& f) { f.SetU32(item(f, 1), f.U32(item(f, 0)) + 4); }, T::kArrayItems},
      {"an item whose size is no multiple of 4",
       [=](ImageFields& f) {
         const uint32_t first = f.Value("NEST") + f.U32(item(f, 0));
         f.SetU32(first + obj::kSize, f.U32(first + obj::kSize) - 1);
       },
       T::kArrayItems},
      {"an item off the word boundary",
       [=](ImageFields& f) { f.SetU32(item(f, 2), f.U32(item(f, 2)) + 2); }, T::kArrayItems},
      {"an item whose size reaches past the array",
       [=](ImageFields& f) {
         const uint32_t last = f.Value("NEST") + f.U32(item(f, 2));
         f.SetU32(last + obj::kSize, f.U32(last + obj::kSize) + 4);
       },
       T::kArrayItems},
      {"an item that is a lazy index vector",
       [=](ImageFields& f) {
         f.SetU8(f.Value("NEST") + f.U32(item(f, 0)) + obj::kType, etype::kIndexVector);
       },
       T::kArrayHeader},
      {"an item of an item with a bad type",
       [=](ImageFields& f) {
         const uint32_t second = f.Value("NEST") + f.U32(item(f, 1));  // ⊂'ab'
         const uint32_t inner = second + f.U32(f.Data(second));
         f.SetU8(inner + obj::kType, 0);
       },
       T::kArrayHeader},
      {"an empty array's prototype with a bad rank",
       [](ImageFields& f) {
         const uint32_t prototype = f.Data(f.Value("EMPTY"));
         f.SetU16(prototype + obj::kRankBytes, 3);
       },
       T::kArrayHeader},
      {"a NaN", [](ImageFields& f) {
         f.SetF64(f.Data(f.Value("FLOATS")), std::numeric_limits<double>::quiet_NaN());
       },
       T::kArrayValue},
      {"an infinity", [](ImageFields& f) {
         f.SetF64(f.Data(f.Value("FLOATS")) + 24, -std::numeric_limits<double>::infinity());
       },
       T::kArrayValue},
      {"the error message's shape", [](ImageFields& f) {
         f.SetU32(f.U32(hdr::kErrorMessage) + obj::kShape, 100000);
       },
       T::kArrayHeader},
  };
  RunCases(*this, image, cases, [&](const auto& bytes) { return Check(bytes); });

  // Two item words may name one item.
  std::vector<uint8_t> shared = image;
  ImageFields f(shared);
  f.SetU32(item(f, 1), f.U32(item(f, 0)));
  EXPECT_TRUE(Check(shared).passed());
}

TEST_F(WorkspaceCheckTest, EveryCutOfTheImageIsRefused) {
  // Shorter or longer than its registers say: never read past its end.
  for (size_t keep : {size_t(0), size_t(100), size_t(hdr::kUserRecords), image.size() / 2,
                      image.size() - 4, image.size() - 1}) {
    const std::vector<uint8_t> cut(image.begin(), image.begin() + int64_t(keep));
    EXPECT_EQ(Check(cut).test, T::kExtent) << keep;
  }
  std::vector<uint8_t> longer = image;
  longer.push_back(0);
  EXPECT_EQ(Check(longer).test, T::kExtent);
}

// A nested scalar whose item is a nested scalar, `levels` deep, written over
// the bytes of a character vector; the innermost item is an integer scalar.
void WriteDeepItems(ImageFields& f, uint32_t object, uint32_t levels) {
  const uint32_t size = f.U32(object + obj::kSize);
  ASSERT_EQ(size, 16 * (levels + 1));
  for (uint32_t k = 0; k < levels; ++k) {
    const uint32_t at = object + 16 * k;
    if (k > 0) f.SetU32(at, 0);
    f.SetU32(at + obj::kSize, size - 16 * k);
    f.SetU8(at + obj::kType, etype::kNested);
    f.SetU8(at + obj::kZero, 0);
    f.SetU16(at + obj::kRankBytes, 0);
    f.SetU32(at + obj::kShape, 16);
  }
  const uint32_t last = object + 16 * levels;
  f.SetU32(last, 0);
  f.SetU32(last + obj::kSize, 16);
  f.SetU8(last + obj::kType, etype::kInteger);
  f.SetU8(last + obj::kZero, 0);
  f.SetU16(last + obj::kRankBytes, 0);
  f.SetU32(last + obj::kShape, 7);
}

// Enclosing builds arrays as deep as the workspace holds: the check walks
// them at any depth without recursion, and a damaged item at the bottom is
// still found.
TEST(WorkspaceCheckDepth, DeepItemsAreWalkedWithoutRecursionAtAnyDepth) {
  constexpr uint32_t kLevels = 100000;
  test::LineTask task(4 << 20, false);
  // A character vector of 16 × (levels + 1) bytes in all.
  task.Run({"DEEP←" + std::to_string(16 * kLevels) + "⍴'x'"});
  std::vector<uint8_t> image = test::SavedImage(task.ws());
  ImageFields f(image);
  const uint32_t deep = f.Value("DEEP");
  WriteDeepItems(f, deep, kLevels);
  IntegrityCheck check = CheckWorkspaceImage(image, task.ws().vocabulary());
  EXPECT_EQ(check.test, T::kPassed) << DescribeIntegrityCheck(check);
  f.SetU8(deep + 16 * kLevels + obj::kType, 99);
  check = CheckWorkspaceImage(image, task.ws().vocabulary());
  EXPECT_EQ(check.test, T::kArrayHeader) << DescribeIntegrityCheck(check);
}

// A function suspended on an error, with a localised name and ⎕IO, and
// another function beside it.
const std::vector<std::string> kSuspendingLines = {
    "∇R←F X", "R←X+1.5,⍬", "∇", "∇G X;L;⎕IO", "⎕IO←0", "L←X×2", "L←L÷X-5", "∇", "L←'global'", "G 5",
};

TEST(WorkspaceCheckFunctions, ASuspendedFunctionTravelsWithItsWorkspace) {
  test::LineTask maker(1 << 20, false);
  maker.Run(kSuspendingLines);
  std::vector<uint8_t> image = test::SavedImage(maker.ws());
  ASSERT_NE(ImageFields(image).U32(hdr::kSiHead) + 4, ImageFields(image).U32(hdr::kWorkspaceSize));
  const IntegrityCheck check = CheckWorkspaceImage(image, maker.ws().vocabulary());
  ASSERT_TRUE(check.passed()) << DescribeIntegrityCheck(check);

  test::LineTask other;
  test::AdoptImage(other.ws(), image);
  EXPECT_EQ(other.Run({"L", "⎕IO", "⎕LC", "X←7", "→⎕LC", "L", "⎕IO", "⎕LC", "F 3"}),
            "      L\n10\n      ⎕IO\n0\n      ⎕LC\n3\n      X←7\n      →⎕LC\n      L\nglobal\n"
            "      ⎕IO\n1\n      ⎕LC\n\n      F 3\n4.5\n      ");
  EXPECT_FALSE(other.Cleared());

  // The frame of G, found from the head of the chain, and the entry below it
  // that keeps the outer binding of a name.
  auto frame = [](ImageFields& f) { return f.Place(f.U32(hdr::kSiHead) - siframe::kBodyBytes); };
  auto entryOf = [=](ImageFields& f, uint16_t token) {
    for (int64_t e = frame(f) - localentry::kBytes; e >= f.U32(hdr::kHeapTop); e -= localentry::kBytes)
      if (f.U8(e + localentry::kKind) != localentry::kEmpty && f.U16(e + localentry::kName) == token)
        return e;
    ADD_FAILURE() << "no entry for token " << token;
    return int64_t(f.U32(hdr::kHeapTop));
  };
  auto globalL = [](ImageFields& f) { return TokenOfRecord(f.Record("L")); };
  // F's first line, which its header object owns.
  auto lineOfF = [](ImageFields& f) { return f.U32(f.Value("F") + fnobj::kNextLine); };
  const uint16_t originToken = 2 * sysvar::kIndexOrigin;
  const std::vector<DamageCase> cases = {
      {"the head of the chain off its frame",
       [](ImageFields& f) { f.SetU32(hdr::kSiHead, f.U32(hdr::kSiHead) + 2); }, T::kStateIndicator},
      {"a frame's link to a younger place",
       [](ImageFields& f) {
         const int64_t link = f.Place(f.U32(hdr::kSiHead));
         f.SetU32(link, f.U32(hdr::kSiHead) - 8);
       },
       T::kStateIndicator},
      {"a frame's saved stack pointer inside the frame",
       [=](ImageFields& f) { f.SetU32(frame(f) + siframe::kStackPointer, f.U32(hdr::kSiHead) - 8); },
       T::kStateIndicator},
      {"a frame's read position past its line",
       [=](ImageFields& f) { f.SetU32(frame(f) + siframe::kReadPosition, 100000); },
       T::kStateIndicator},
      {"the suspended level of no kind a level has",
       [](ImageFields& f) { f.SetU8(hdr::kLevelKind, 17); }, T::kStateIndicator},
      {"immediate execution saved as if it ran a function",
       [=](ImageFields& f) {
         const int64_t flags = frame(f) + siframe::kExecFlags;
         f.SetU16(flags, uint16_t(f.U16(flags) & ~exec::kImmediate));
       },
       T::kStateIndicator},
      {"a saved workspace out of immediate execution",
       [](ImageFields& f) {
         f.SetU16(hdr::kExecFlags, uint16_t(f.U16(hdr::kExecFlags) & ~exec::kImmediate));
       },
       T::kHeaderState},
      {"a frame's running name past the symbol table",
       [=](ImageFields& f) { f.SetU16(frame(f) + siframe::kSymbol, 0x7FFE); }, T::kHeaderState},
      {"a frame's line word letting go of its line",
       [=](ImageFields& f) { f.SetU32(frame(f) + siframe::kLine, 0); }, T::kOwnerSlot},
      {"a localised name's entry naming a free record",
       [=](ImageFields& f) { f.SetU16(entryOf(f, globalL(f)) + localentry::kName, 2 * 1000); },
       T::kStackEntry},
      {"a localised name's entry of no kind an entry has, holding the outer value",
       [=](ImageFields& f) { f.SetU8(entryOf(f, globalL(f)) + localentry::kKind, 7); },
       T::kOwnerSlot},
      {"a localised ⎕IO's entry of no kind an entry has",
       [=](ImageFields& f) { f.SetU8(entryOf(f, originToken) + localentry::kKind, 7); },
       T::kStackEntry},
      {"a localised name's entry letting go of the outer value",
       [=](ImageFields& f) { f.SetU32(entryOf(f, globalL(f)) + localentry::kValue, 0); },
       T::kOwnerSlot},
      {"a saved ⎕IO of 2",
       [=](ImageFields& f) { f.SetU32(entryOf(f, originToken) + localentry::kValue, 2); },
       T::kStackEntry},
      {"more entries below the frame than the stack holds",
       [=](ImageFields& f) { f.SetU16(frame(f) + siframe::kEntryCount, 0xFFFF); },
       T::kStateIndicator},
      {"a monadic function recorded as dyadic",
       [](ImageFields& f) { f.SetU8(f.Record("F") + symrec::kKind, symkind::kDyadicFunction); },
       T::kValueSort},
      {"a function held by a name its header does not give",
       [](ImageFields& f) {
         const uint32_t object = f.Value("F");
         f.SetU32(f.Record("F") + symrec::kValue, f.Value("G"));
         f.SetU32(f.Record("G") + symrec::kValue, object);
         f.SetU32(object + obj::kBackPointer, uint32_t(f.Record("G")));
         f.SetU32(f.Value("F") + obj::kBackPointer, uint32_t(f.Record("F")));
       },
       T::kValueSort},
      {"a line owning the next one without holding names, so that compaction would not re-aim it",
       [](ImageFields& f) {
         const uint32_t first = f.U32(f.Value("G") + fnobj::kNextLine);
         f.SetU8(first + obj::kFlags, uint8_t(f.U8(first + obj::kFlags) & ~obj::kHoldsNames));
       },
       T::kOwnerSlot},
      {"a function's line whose record runs past it",
       [=](ImageFields& f) { f.SetU16(lineOfF(f) + line::kFirstRecord, 0x7FF0); }, T::kLine},
      {"a statement without its start marker",
       [=](ImageFields& f) { f.SetU8(lineOfF(f) + line::kFirstRecord + 2, 0); }, T::kLine},
      {"a label naming a free record",
       [=](ImageFields& f) { f.SetU16(lineOfF(f) + line::kLabel, 2 * 1000); }, T::kLine},
      {"a constant that is not a number",
       [=](ImageFields& f) {
         // 1.5 in R←X+1.5,⍬: eight bytes, most significant first, before its
         // count (1) and its marker.
         const uint32_t line = lineOfF(f);
         uint32_t at = line + f.U32(line + obj::kSize) - 1;
         while (!(f.U8(at) == marker::kFloat && f.U16(at - 2) == 1)) --at;
         const int64_t data = at - 2 - 8;
         f.SetU8(data, 0x7F);
         f.SetU8(data + 1, 0xF8);
       },
       T::kLine},
      {"a constant of no elements that is not ⍬'s integers",
       [=](ImageFields& f) {
         // ⍬ in R←X+1.5,⍬: an integer marker after a count of 0.
         const uint32_t line = lineOfF(f);
         uint32_t at = line + f.U32(line + obj::kSize) - 1;
         while (!(f.U8(at) == marker::kInteger && f.U16(at - 2) == 0)) --at;
         f.SetU8(at, marker::kFloat);
       },
       T::kLine},
      {"an entry shadowing ⎕LX as if it were a defined function",
       [=](ImageFields& f) {
         const int64_t e = entryOf(f, originToken);
         f.SetU16(e + localentry::kName, 2 * sysvar::kLatentExpression);
         f.SetU8(e + localentry::kSavedKind, symkind::kNiladicFunction);
       },
       T::kStackEntry},
      {"a function's name counting fewer references than its lines and its running level",
       [](ImageFields& f) { f.SetU16(f.Record("G") + symrec::kReferences, 1); }, T::kReferences},
      {"the running function's binding another function's",
       [](ImageFields& f) { f.SetU32(hdr::kRunningBinding, uint32_t(f.Record("F"))); },
       T::kStateIndicator},
      {"the running function's binding in the heap",
       [](ImageFields& f) { f.SetU32(hdr::kRunningBinding, f.U32(hdr::kHeapTop) - 64); },
       T::kHeaderState},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> damaged = image;
    ImageFields fields(damaged);
    c.damage(fields);
    const IntegrityCheck result = CheckWorkspaceImage(damaged, maker.ws().vocabulary());
    EXPECT_EQ(int(result.test), int(c.expected)) << DescribeIntegrityCheck(result);
  }
}

// ⎕ input asked inside an execute inside ⎕EA: the ⎕EA level arms its trap
// flag, the execute carries it and the input level starts without it.
// Flags on a level no ⎕EA or ⎕EC armed, or an execute without its caller's,
// would send the next error or branch looking for a level that is not there.
TEST(WorkspaceCheckLive, TrapFlagsBelongToTheExecutesThatArmedThem) {
  test::LineTask task;
  task.Run({"'0' ⎕EA '⍎''2×⎕'''"});
  Workspace& ws = task.ws();
  ASSERT_TRUE(CheckWorkspaceIntegrity(ws).passed());

  // The frame the input level pushed, which saved the execute's state.
  const int64_t executeTrap = int64_t(ws.u32(hdr::kSiHead)) - siframe::kBodyBytes + siframe::kErrorTrap;
  ASSERT_EQ(ws.u32(executeTrap) >> 24, trapflag::kAlternate);
  const struct {
    const char* name;
    int64_t trap;
    uint8_t flags;
  } cases[] = {
      {"the input level under ⎕EC's flag", hdr::kErrorTrap, trapflag::kControlled},
      {"the execute without the flag of the ⎕EA that called it", executeTrap, 0},
      {"the execute under a flag no level has", executeTrap, 0x21},
  };
  for (const auto& c : cases) {
    const uint32_t kept = ws.u32(c.trap);
    ws.setU32(c.trap, (kept & 0x00FFFFFF) | uint32_t(c.flags) << 24);
    EXPECT_EQ(int(CheckWorkspaceIntegrity(ws).test), int(T::kStateIndicator)) << c.name;
    ws.setU32(c.trap, kept);
  }

  // A workspace saved at rest: its session level runs under no flag.
  test::LineTask rest;
  rest.Run({"A←1"});
  std::vector<uint8_t> image = test::SavedImage(rest.ws());
  ImageFields fields(image);
  fields.SetU32(hdr::kErrorTrap, uint32_t(trapflag::kControlled) << 24);
  EXPECT_EQ(int(CheckWorkspaceImage(image, rest.ws().vocabulary()).test), int(T::kStateIndicator));
}

TEST(WorkspaceCheckLive, ASuspendedLevelAndItsFramePass) {
  // ⎕ input opens a nested level: a frame on the stack owns the asking
  // line, and heap checking runs the whole check after each statement the
  // level runs.
  test::LineTask task;
  const std::string transcript = task.Run({"X←2×⎕", "⍳3", "X"});
  EXPECT_NE(transcript.find("2 4 6"), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("SYSTEM ERROR"), std::string::npos) << transcript;
  EXPECT_FALSE(task.Cleared());
  EXPECT_TRUE(CheckWorkspaceIntegrity(task.ws()).passed());
}

}  // namespace
}  // namespace zelk
