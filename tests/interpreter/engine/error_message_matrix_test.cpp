// The message of an error as the three-row matrix of ⎕EM, for messages of
// every number of lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interpreter/engine/error_processing.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/stack.h"
#include "support/test_workspace.h"

namespace zelk {
namespace {

// Lines of the matrix QuadEm makes of a message (lines joined by "|"; none
// for no message object at all).
std::vector<std::string> Matrix(const char* message, uint32_t* width = nullptr) {
  auto ws = test::MakeClearWorkspace();
  ws->heapCheck = true;
  if (message != nullptr) {
    const uint32_t length = uint32_t(std::strlen(message));
    const uint32_t shape = AllocateArray(*ws, length, 4, etype::kCharacter);
    ws->setU32(shape, length);
    for (uint32_t i = 0; i < length; ++i)
      ws->setU8(shape + 4 + i, message[i] == '|' ? 13 : uint8_t(message[i]));
    PopStackEntry(*ws);
    SetOwner(*ws, shape - uint32_t(obj::kShape), obj::kOwnerHeader, uint32_t(hdr::kErrorMessage));
  }
  QuadEm(*ws, hdr::kErrorMessage);
  const uint32_t matrix = ws->u32(ws->u32(hdr::kStackPointer) + entry::kValue);
  EXPECT_EQ(ws->u16(matrix + obj::kRankBytes), 8);
  EXPECT_EQ(ws->u8(matrix + obj::kType), etype::kCharacter);
  const uint32_t rows = ws->u32(matrix + obj::kShape);
  const uint32_t columns = ws->u32(matrix + obj::kShape + 4);
  if (width) *width = columns;
  std::vector<std::string> out;
  for (uint32_t r = 0; r < rows; ++r)
    out.emplace_back(reinterpret_cast<const char*>(ws->at(matrix + 20 + r * columns, columns)),
                     columns);
  EXPECT_EQ(VerifyHeap(*ws), "");
  return out;
}

TEST(ErrorMessageMatrix, ThreeRowsForMessagesOfAnyLength) {
  using Rows = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* message;  // "|" is a line end
    Rows rows;
  } cases[] = {
      {"three lines", "domain error|      1/0|      ^",
       {"domain error", "      1/0   ", "      ^     "}},
      {"two lines: a blank first row", "value error|  X",
       {"           ", "value error", "  X        "}},
      {"one line", "interrupt", {"         ", "interrupt", "         "}},
      {"four lines: the fourth is not shown, though its width counts", "a|bb|ccc|dddd",
       {"a   ", "bb  ", "ccc "}},
      {"a last line end counts a line", "ab|cd|", {"ab", "cd", "  "}},
  };
  for (const Case& c : cases) EXPECT_EQ(Matrix(c.message), c.rows) << c.name;
}

TEST(ErrorMessageMatrix, NoMessageIsThreeByZero) {
  for (const char* message : {static_cast<const char*>(nullptr), ""}) {
    uint32_t width = 99;
    EXPECT_EQ(Matrix(message, &width).size(), 3u);
    EXPECT_EQ(width, 0u);
  }
}

}  // namespace
}  // namespace zelk
