// System names given as text: looked up as the tokenizer reads them, and
// evaluated to the value typing them gives; the result register is left as
// it was.
#include "interpreter/engine/niladic_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "line_test_base.h"

namespace zelk {
namespace {

class LookupQuadNameTest : public test::LineTestBase {
 protected:
  // A value's element type, rank, shape and elements (no padding).
  std::string ValueBytes(uint32_t object, bool shapeOnly = false) {
    const Workspace& ws = *ws_;
    const uint32_t rankBytes = ws.u16(object + obj::kRankBytes);
    const uint64_t data = shapeOnly ? 0
                                    : ElementDataBytes(ws.u8(object + obj::kType),
                                                       ElementCount(ws, object));
    const uint64_t length = uint64_t(obj::kShape - obj::kType) + rankBytes + data;
    return std::string(reinterpret_cast<const char*>(ws.at(object + obj::kType, int64_t(length))),
                       length);
  }

  // Looks the name up on an entry of its own; the value's bytes, or "none"
  // when the lookup answers 0.  The stack and the heap are as before after.
  std::string Lookup(const std::string& utf8, bool shapeOnly = false) {
    Workspace& ws = *ws_;
    const std::string name = Utf8LineToInternal(utf8);
    const uint32_t before = ws.u32(hdr::kStackPointer);
    const uint32_t slot = PushEmptyEntry(ws);
    const uint32_t value =
        LookupQuadName(ws, reinterpret_cast<const uint8_t*>(name.data()), uint32_t(name.size()));
    std::string bytes = "none";
    if (value != 0) {
      EXPECT_EQ(ws.u32(slot + entry::kValue), value) << utf8;
      bytes = ValueBytes(value, shapeOnly);
    }
    const StackEntry e = PopStackEntry(ws);
    if (e.tag & entry::kOwns) ReleaseObject(ws, e.value);
    EXPECT_EQ(ws.u32(hdr::kStackPointer), before) << utf8;
    EXPECT_EQ(VerifyHeap(ws), "") << utf8;
    return bytes;
  }
};

TEST_F(LookupQuadNameTest, GivesWhatTypingTheNameGives) {
  struct Case {
    const char* name;
    const char* typed;  // the same name as the tokenizer reads it
    bool shapeOnly;     // a value that changes from one reading to the next
  } cases[] = {
      {"⎕io", "⎕IO", false},   {"⎕PP", "⎕PP", false},     {"⎕ct", "⎕CT", false},
      {"⎕ts", "⎕TS", true},    {"⎕a", "⎕a", false},       {"⎕b", "⎕b", false},
      {"⎕B", "⎕B", false},     {"⎕i", "⎕i", false},       {"⎕y", "⎕y", false},
      {"⎕tcnl", "⎕TCNL", false}, {"⎕M", "⎕M", false},     {"⎕Em", "⎕EM", false},
      {"⎕WSSIZE", "⎕WSSIZE", false},
  };
  Run("÷0");  // an error for ⎕EM
  for (const Case& c : cases) {
    Run(std::string("T∆←") + c.typed);
    const std::string typed = ValueBytes(ValueOf("T∆"), c.shapeOnly);
    EXPECT_EQ(Lookup(c.name, c.shapeOnly), typed) << c.name;
  }
}

TEST_F(LookupQuadNameTest, FunctionsAndOtherNamesHaveNoValue) {
  for (const char* name : {"⎕FX", "⎕fmt", "⎕DR", "⎕XYZ", "⎕Y", "⎕", "⎕ABCDEFGHIJKL"})
    EXPECT_EQ(Lookup(name), "none") << name;
}

TEST_F(LookupQuadNameTest, TheResultRegisterKeepsWhatItOwned) {
  Workspace& ws = *ws_;
  const uint32_t shape = AllocateArray(ws, 3, 4, etype::kInteger);
  ws.setU32(shape, 3);
  MoveEntryTo(ws, uint32_t(hdr::kResultRegister), PopStackEntry(ws));
  for (const char* name : {"⎕IO", "⎕HT", "⎕TS"}) {
    EXPECT_NE(Lookup(name), "none") << name;
    const StackEntry reg = ReadStackEntry(ws, uint32_t(hdr::kResultRegister));
    EXPECT_EQ(reg.tag, uint8_t(entry::kOwns | 1)) << name;
    EXPECT_EQ(ws.u32(reg.value + obj::kBackPointer), uint32_t(hdr::kResultRegister)) << name;
    EXPECT_EQ(ws.u32(reg.value + obj::kShape), 3u) << name;
  }
  ReleaseObject(ws, ws.u32(hdr::kResultRegister + entry::kValue));
  WriteStackEntry(ws, uint32_t(hdr::kResultRegister), StackEntry{});
  EXPECT_EQ(VerifyHeap(ws), "");
}

// A niladic code no handler row can have is an error the session reports,
// not the system-error stop that clears the workspace.
TEST_F(LookupQuadNameTest, ACodeBeyondTheTableIsAReportedSystemError) {
  Workspace& ws = *ws_;
  Run("KEEP←42");
  bool reported = false;
  try {
    PushNiladicValue(ws, 0x10000, 0);
  } catch (const RecoveryJump& jump) {
    reported = jump.point == RecoveryPoint::Execution;
  } catch (const SystemErrorSignal&) {
    ADD_FAILURE() << "the task was stopped";
  }
  EXPECT_TRUE(reported);
  EXPECT_EQ(ws.u16(hdr::kErrorCode), errc::kSystemError);
  EXPECT_EQ(ws.u16(hdr::kErrorClass), 1u);
  EXPECT_EQ(ws.u16(hdr::kErrorSubcode), 2u);
  EXPECT_NE(ValueOf("KEEP"), 0u);
}

}  // namespace
}  // namespace zelk
