// Objects from an editor's text: a function's lines, a variable's name and
// the rows of its character matrix, and the refusals that change nothing.
#include "interpreter/sysfn/object_from_host_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/sysfn/definition_text.h"
#include "interpreter/sysfn/name_services.h"
#include "support/test_workspace.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

// UTF-8 with "\n" between lines, as internal characters with line ends.
std::vector<uint8_t> Text(const std::string& utf8) {
  std::vector<uint8_t> text;
  size_t start = 0;
  for (;;) {
    const size_t end = utf8.find('\n', start);
    const std::string line = Utf8LineToInternal(utf8.substr(start, end - start));
    text.insert(text.end(), line.begin(), line.end());
    if (end == std::string::npos) return text;
    text.push_back(13);
    start = end + 1;
  }
}

// The record of a name, 0 when the table does not hold it.
int64_t RecordOf(Workspace& ws, const std::string& name) {
  const std::string internal = Utf8LineToInternal(name);
  const NameField f = ParseNameAndLookup(ws, reinterpret_cast<const uint8_t*>(internal.data()),
                                         uint32_t(internal.size()));
  return f.kind == NameField::kFound ? f.record : 0;
}

std::string MatrixOf(Workspace& ws, int64_t record) {
  const uint32_t value = ws.u32(record + symrec::kValue);
  const uint32_t rows = ws.u32(value + obj::kShape), columns = ws.u32(value + obj::kShape + 4);
  std::string out;
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* row = ws.at(value + obj::kShape + 8 + int64_t(r) * columns, columns);
    out += InternalToUtf8(std::string(reinterpret_cast<const char*>(row), columns)) + "|";
  }
  return out;
}

TEST(ObjectFromHostText, AVariablesRowsBecomeACharacterMatrix) {
  auto ws = test::MakeClearWorkspace();
  int64_t record = 0;
  EXPECT_EQ(DefineObjectFromHostText(*ws, Text("X\nab\nc"), hosttext::kVariable, &record), 0);
  ASSERT_EQ(record, RecordOf(*ws, "X"));
  EXPECT_EQ(MatrixOf(*ws, record), "ab|c |");
  // An empty remainder is one empty row; a long name joins the table.
  EXPECT_EQ(DefineObjectFromHostText(*ws, Text("LONGNAME\n"), hosttext::kVariable, &record), 0);
  EXPECT_EQ(record, RecordOf(*ws, "LONGNAME"));
  EXPECT_EQ(MatrixOf(*ws, record), "|");
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(ObjectFromHostText, AFunctionsLinesAreFixed) {
  auto ws = test::MakeClearWorkspace();
  int64_t record = 0;
  EXPECT_EQ(DefineObjectFromHostText(*ws, Text("Z←F X\nZ←X+1"), hosttext::kFunction, &record), 0);
  ASSERT_EQ(record, RecordOf(*ws, "F"));
  EXPECT_EQ(FunctionLinesAsText(*ws, record).size(), 2u);
  // Lines the definition reader refuses leave the function as it was.
  EXPECT_EQ(DefineObjectFromHostText(*ws, Text("Z←F X\n∇"), hosttext::kFunction, &record),
            errc::kDefn);
  EXPECT_EQ(FunctionLinesAsText(*ws, RecordOf(*ws, "F")).size(), 2u);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

TEST(ObjectFromHostText, RefusalsChangeNothing) {
  auto ws = test::MakeClearWorkspace();
  int64_t record = 0;
  ASSERT_EQ(DefineObjectFromHostText(*ws, Text("Z←F"), hosttext::kFunction, &record), 0);
  const int64_t function = RecordOf(*ws, "F");
  const uint32_t lines = ws->u32(function + symrec::kValue);
  const struct {
    const char* text;
    int kind;
    uint16_t code;
  } cases[] = {
      {"X", hosttext::kVariable, 8},         // no name line
      {"F\nab", hosttext::kVariable, 8},     // the name of a function
      {"1X\nab", hosttext::kVariable, 8},    // no name
      {"X\nab", 2, errc::kDomain},           // no such kind
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefineObjectFromHostText(*ws, Text(c.text), c.kind, &record), c.code) << c.text;
    EXPECT_EQ(record, 0) << c.text;
  }
  EXPECT_EQ(RecordOf(*ws, "X"), 0);
  EXPECT_EQ(ws->u32(function + symrec::kValue), lines);
  EXPECT_EQ(VerifyHeap(*ws), "");
}

}  // namespace
}  // namespace zelk
