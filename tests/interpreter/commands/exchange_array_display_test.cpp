// The display form of a value that came from another workspace as an
// exchange array: laid out in a workspace made for it, and refused with an
// error code (never a crash) when the bytes are no array or too large.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/exchange/char_translation.h"
#include "interpreter/commands/workspace_queries.h"
#include "interpreter/engine/format_matrix.h"
#include "interpreter/engine/header.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/exchange_array_builders.h"

namespace zelk {
namespace {

using test_arrays::Array;
using test_arrays::Data;

std::vector<std::string> Rows(const CharacterMatrix& m) {
  std::vector<std::string> rows;
  for (uint32_t r = 0; r < m.lines; ++r) {
    std::string row;
    for (uint32_t c = 0; c < m.width; ++c) row += char(InternalToHostChar(m.text[size_t(r) * m.width + c]));
    rows.push_back(row);
  }
  return rows;
}

TEST(ExchangeArrayDisplay, LaysOutSoundArraysAndRefusesOthers) {
  const std::vector<uint8_t> matrix = Array(etype::kInteger, {2, 3}, Data<int32_t>({1, 20, 3, -4, 5, 600}));
  CharacterMatrix out;
  ASSERT_EQ(ExchangeArrayDisplayMatrix(matrix, InterpreterVocabulary(), out), 0);
  const std::vector<std::string> rows = Rows(out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], " 1 20   3");
  EXPECT_EQ(rows[1].substr(1), "4  5 600");  // after the high minus

  std::vector<uint8_t> cut = matrix;
  cut.resize(cut.size() - 8);
  std::vector<uint8_t> wrongType = matrix;
  wrongType[8] = 0xEE;
  const std::vector<uint8_t> tooLarge = Array(etype::kCharacter, {5u << 20}, std::vector<uint8_t>(5u << 20, 65));
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int code;
  } refused[] = {
      {"empty", {}, 11},
      {"cut short", cut, 11},
      {"unknown element type", wrongType, 11},
      {"larger than can be laid out", tooLarge, 4},
  };
  for (const auto& c : refused) {
    CharacterMatrix none;
    EXPECT_EQ(ExchangeArrayDisplayMatrix(c.bytes, InterpreterVocabulary(), none), c.code) << c.what;
  }
}

}  // namespace
}  // namespace zelk
