// An external function's declaration read from its comment line: the two
// text positions, the cut to the room given, and records that hold none.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/external_declaration_text.h"

namespace zelk {
namespace {

// A line object whose record has `length` and whose text (after `lead`
// zero bytes at 21 when `later`) is `text`; the end marker at 17 + length.
std::vector<uint8_t> Line(uint16_t length, const std::string& text, bool later, bool marker = true,
                          size_t objectBytes = 64) {
  std::vector<uint8_t> object(objectBytes, 0xEE);
  std::memcpy(object.data() + 18, &length, sizeof length);
  size_t at = 21;
  if (later) {
    object[21] = 0;
    object[22] = object[23] = 0x11;
    at = 24;
  }
  for (size_t i = 0; i < text.size() && at + i < object.size(); ++i) object[at + i] = uint8_t(text[i]);
  if (marker && 17 + size_t(length) < object.size()) object[17 + length] = 3;
  return object;
}

TEST(ExternalDeclarations, ReadFromTheCommentLine) {
  struct Case {
    const char* name;
    std::vector<uint8_t> object;
    size_t room;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"text at 21", Line(6 + 5, "I f|x", false), 100, "I f|x"},
      {"text at 24", Line(9 + 3, "f|y", true), 100, "f|y"},
      {"cut to the room", Line(6 + 5, "I f|x", false), 4, "I f"},
      {"empty text", Line(6, "", false), 100, ""},
      {"shorter than the fixed part", Line(5, "", false), 100, std::nullopt},
      {"shorter than the later fixed part", Line(8, "", true), 100, std::nullopt},
      {"no end marker", Line(11, "I f|x", false, false), 100, std::nullopt},
      {"record past the object", Line(200, "I f|x", false), 100, std::nullopt},
      {"object too small", std::vector<uint8_t>(10, 0), 100, std::nullopt},
      {"no room", Line(11, "I f|x", false), 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ExternalDeclarationFromLine(c.object, c.room), c.text) << c.name;
}

}  // namespace
}  // namespace zelk
