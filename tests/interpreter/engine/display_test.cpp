// Display of simple arrays: the one-line form and the column layouts of
// matrices and higher ranks, with ⎕CS bit 0x04 clear and set.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interpreter/engine/display.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/stack.h"
#include "scripted_session.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

struct Shown {
  std::string text;  // UTF-8, line ends as "\n", · for blanks
};

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_ = test::MakeClearWorkspace();
    ws_->services = &session_;
    session_.ws = ws_.get();
    ws_->setU16(sysvalue::kPrintPrecision, 10);
  }

  // An array of the type and shape with the elements, owned by a new stack
  // entry; returns the entry's offset.
  uint32_t Make(uint8_t type, std::vector<uint32_t> shape, const std::vector<double>& values) {
    uint64_t count = 1;
    for (uint32_t n : shape) count *= n;
    const uint32_t at = AllocateArray(*ws_, int64_t(count), 4 * uint32_t(shape.size()), type);
    for (size_t i = 0; i < shape.size(); ++i) ws_->setU32(at + 4 * i, shape[i]);
    const uint32_t data = at + 4 * uint32_t(shape.size());
    for (uint64_t i = 0; i < count; ++i) {
      const double v = values[i % values.size()];
      switch (type) {
        case etype::kBoolean:
          if (v != 0) ws_->setU32(data + 4 * (i / 32), ws_->u32(data + 4 * (i / 32)) | BooleanBitMask(i));
          break;
        case etype::kInteger: ws_->setI32(data + 4 * i, int32_t(v)); break;
        case etype::kFloat: ws_->setF64(data + 8 * i, v); break;
        case etype::kCharacter: ws_->setU8(data + i, uint8_t(v)); break;
        case etype::kIndexVector: ws_->setI32(data, int32_t(v)); break;
      }
    }
    return ws_->u32(hdr::kStackPointer);
  }

  std::string Show(uint32_t entryOffset, bool uniform = false) {
    ws_->setU16(sysvalue::kCharacterSet, uniform ? charset::kUniformColumns : 0);
    session_.output.clear();
    DisplayResult(*ws_, entryOffset + entry::kValue);
    // Blanks at the end of a line are not shown, as on the session.
    std::string text = test::TranscriptOf(session_.output);
    std::string out, blanks;
    for (char c : text) {
      if (c == ' ') {
        blanks += "·";
        continue;
      }
      if (c != '\n') out += blanks;
      blanks.clear();
      out += c;
    }
    return out;
  }

  test::ScriptedSession session_;
  std::unique_ptr<Workspace> ws_;
};

TEST_F(DisplayTest, ScalarsAndVectorsOnOneLine) {
  EXPECT_EQ(Show(Make(etype::kInteger, {}, {42})), "42\n");
  EXPECT_EQ(Show(Make(etype::kInteger, {5}, {1, -2, 300, 4, 5})), "1·¯2·300·4·5\n");
  EXPECT_EQ(Show(Make(etype::kFloat, {4}, {1.5, -2.25, 1e10, 0.001})), "1.5·¯2.25·1E10·0.001\n");
  EXPECT_EQ(Show(Make(etype::kBoolean, {3}, {1, 0, 1})), "1·0·1\n");
  EXPECT_EQ(Show(Make(etype::kCharacter, {5}, {'h' - 'a' + 97, 'e' - 'a' + 97, 'l' - 'a' + 97,
                                               'l' - 'a' + 97, 'o' - 'a' + 97})),
            "HELLO\n");
  EXPECT_EQ(Show(Make(etype::kInteger, {0}, {0})), "\n") << "an empty vector is an empty line";
}

struct MatrixCase {
  const char* name;
  uint8_t type;
  std::vector<uint32_t> shape;
  std::vector<double> values;
  bool uniform;
  const char* expected;
};

TEST_F(DisplayTest, MatrixLayouts) {
  const std::vector<MatrixCase> cases = {
      {"integers by column", etype::kInteger, {2, 3}, {1, -2, 300, 4, 5, -66}, false,
       "1·¯2·300\n4··5·¯66\n"},
      {"integers uniform", etype::kInteger, {2, 3}, {1, -2, 300, 4, 5, -66}, true,
       "···1··¯2·300\n···4···5·¯66\n"},
      {"floats by column", etype::kFloat, {2, 2}, {-1.5, 2, 3.25, -40}, false,
       "¯1.5····2\n·3.25·¯40\n"},
      {"floats by column, three rows", etype::kFloat, {3, 2}, {1.5, -2.25, 10, 0.001, 123.456, 7},
       false, "··1.5···¯2.25\n·10······0.001\n123.456··7\n"},
      {"an E column", etype::kFloat, {2, 2}, {1e10, 1, 2.5, 3}, false,
       "·1.000000000E10····1\n·2.500000000E0·····3\n"},
      {"floats uniform in E form", etype::kFloat, {3, 2}, {1.5, -2.25, 10, 0.001, 123.456, 7},
       true,
       "··1.500000000E0····¯2.250000000E0\n··1.000000000E1·····1.000000000E¯3\n"
       "··1.234560000E2·····7.000000000E0\n"},
      {"floats uniform, integer width 6", etype::kFloat, {2, 3}, {1.5, 2, 3.25, 10, 20, 30.5},
       true,
       "·····1.5···············2·················3.25\n"
       "····10················20················30.5\n"},
      {"floats uniform, integer width 3", etype::kFloat, {2, 2}, {0.001, 0.5, 12.5, 99.75}, true,
       "··0.001·············0.5\n·12.5··············99.75\n"},
      {"float zeros uniform", etype::kFloat, {2, 2}, {0.0}, true,
       "·····0·················0\n·····0·················0\n"},
      {"booleans by column", etype::kBoolean, {2, 3}, {1, 0, 1, 1, 0, 0}, false, "1·0·1\n1·0·0\n"},
      {"booleans uniform", etype::kBoolean, {2, 3}, {1, 0, 1, 1, 0, 0}, true, "·1·0·1\n·1·0·0\n"},
      {"planes", etype::kInteger, {2, 2, 3}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, true,
       "··0··1··2\n··3··4··5\n\n··6··7··8\n··9·10·11\n"},
      {"rank 4", etype::kInteger, {2, 2, 2, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       false,
       "·0··1\n·2··3\n\n·4··5\n·6··7\n\n\n·8··9\n10·11\n\n12·13\n14·15\n"},
      {"characters", etype::kCharacter, {2, 2}, {97, 98, 99, 100}, false, "AB\nCD\n"},
      {"no rows", etype::kInteger, {0, 3}, {0}, false, ""},
      {"no columns", etype::kInteger, {3, 0}, {0}, false, ""},
  };
  for (const MatrixCase& c : cases) {
    const uint32_t entryOffset = Make(c.type, c.shape, c.values);
    EXPECT_EQ(Show(entryOffset, c.uniform), c.expected) << c.name;
  }
}

TEST_F(DisplayTest, RowsFoldAtThePrintWidthOneByOne) {
  ws_->setU16(sysvalue::kPrintWidth, 30);
  std::vector<double> values;
  for (int v = 100; v <= 123; ++v) values.push_back(v);
  EXPECT_EQ(Show(Make(etype::kInteger, {2, 12}, values)),
            "100·101·102·103·104·105·106\n·······107·108·109·110·111\n"
            "112·113·114·115·116·117·118\n·······119·120·121·122·123\n");
}

TEST_F(DisplayTest, NegativeZeroInAFloatMatrixShowsAsZero) {
  EXPECT_EQ(Show(Make(etype::kFloat, {2, 2}, {-0.0, 1.5, 2, -0.0}), true),
            Show(Make(etype::kFloat, {2, 2}, {0.0, 1.5, 2, 0.0}), true));
  EXPECT_EQ(Show(Make(etype::kFloat, {1, 2}, {-0.0, 2.5}), false), "0·2.5\n");
  EXPECT_EQ(Show(Make(etype::kFloat, {2}, {-0.0, 2.5})), "0·2.5\n");
}

TEST_F(DisplayTest, IndexVectorShowsItsIntegers) {
  EXPECT_EQ(Show(Make(etype::kIndexVector, {4}, {7})), "7·8·9·10\n");
  EXPECT_EQ(Show(Make(etype::kIndexVector, {2, 2}, {1})), "1·2\n3·4\n");
}

// An attention while a line runs is only recorded: the display stops before
// the next element or row and still ends its line, so the prompt that
// follows starts on a fresh one.
TEST_F(DisplayTest, AnAttentionStopsTheDisplayButNotItsLineEnd) {
  SetInterruptMode(*ws_, 1);
  ws_->orU16(hdr::kExecFlags, exec::kLineStarted);
  session_.attentionWhenOutputHas.assign(1, '3');
  session_.attentions = 1;
  EXPECT_EQ(Show(Make(etype::kInteger, {6}, {1, 2, 3, 4, 5, 6})), "1·2·3\n");

  ws_->clearU16(hdr::kExecFlags, exec::kAttentionPending);
  ws_->setU16(host::kAttentionCount, 0);
  session_.attentionWhenOutputHas.assign(1, '5');
  session_.attentions = 1;
  EXPECT_EQ(Show(Make(etype::kInteger, {2, 4}, {1, 2, 3, 4, 5, 6, 7, 8})), "1·2·3·4\n5·6\n");
}

TEST_F(DisplayTest, UnsupportedTypeIsNonceError) {
  const uint32_t e = Make(etype::kCell16, {2, 2}, {0});
  EXPECT_EQ(test::RaisedCode(*ws_, [&] { Show(e); }), errc::kNonce);
}

}  // namespace
}  // namespace zelk
