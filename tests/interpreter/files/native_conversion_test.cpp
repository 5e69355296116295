// Conversion codes: the exact bytes each code and sign gives on file for
// each kind of data, what those bytes read back as, the checks that refuse
// data before anything is written, and writes in pieces.
#include "interpreter/files/native_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"

namespace zelk {
namespace {

// An array's data as the workspace holds it.
struct Source {
  uint8_t type;
  std::vector<uint8_t> data;
  uint64_t count;
};

Source Bits(const std::vector<int>& bits) {
  Source s{etype::kBoolean, std::vector<uint8_t>(ElementDataBytes(etype::kBoolean, bits.size())),
           bits.size()};
  for (size_t i = 0; i < bits.size(); ++i) {
    if (!bits[i]) continue;
    uint32_t word;
    std::memcpy(&word, &s.data[4 * (i / 32)], 4);
    word |= 1u << (31 - i % 32);
    std::memcpy(&s.data[4 * (i / 32)], &word, 4);
  }
  return s;
}

Source Integers(const std::vector<int32_t>& values) {
  Source s{etype::kInteger, std::vector<uint8_t>(4 * values.size()), values.size()};
  std::memcpy(s.data.data(), values.data(), s.data.size());
  return s;
}

Source Doubles(const std::vector<double>& values) {
  Source s{etype::kFloat, std::vector<uint8_t>(8 * values.size()), values.size()};
  std::memcpy(s.data.data(), values.data(), s.data.size());
  return s;
}

// Internal character codes.
Source Characters(const std::vector<uint8_t>& codes) {
  return {etype::kCharacter, codes, codes.size()};
}

constexpr uint8_t kA = 97, kB = 98;  // internal codes of A and B

std::vector<uint8_t> Write(const NativeConversion& c, const Source& s, uint64_t room = 4096) {
  std::vector<uint8_t> file;
  std::vector<uint8_t> buffer(room);
  uint64_t next = 0;
  while (next < s.count) {
    const uint64_t n = ConvertNativeData(c, s.type, s.data.data(), s.count, next, buffer.data(), room);
    if (n == 0) break;
    file.insert(file.end(), buffer.begin(), buffer.begin() + int64_t(n));
  }
  return file;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char two[4];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%s%02X", out.empty() ? "" : " ", b);
    out += two;
  }
  return out;
}

struct WriteCase {
  const char* name;
  Source source;
  int code;
  const char* bytes;
};

TEST(NativeConversion, EveryCodeAndSignWritesItsExactBytes) {
  const WriteCase cases[] = {
      {"characters own form", Characters({kA, kB}), 0, "61 62"},
      {"characters own form 82", Characters({kA, kB}), 82, "61 62"},
      {"characters of the host set", Characters({kA, kB}), 4, "61 62"},
      {"unicode", Characters({kA, kB}), 5, "41 00 42 00"},
      {"unicode 162", Characters({kA, kB}), 162, "41 00 42 00"},
      {"unicode reversed", Characters({kA, kB}), -5, "00 41 00 42"},
      {"unicode reversed -162", Characters({kA, kB}), -162, "00 41 00 42"},
      {"unicode of an unmapped code is a blank", Characters({222}), 5, "20 00"},
      {"bits, first in the top bit", Bits({1, 0, 1}), 1, "A0"},
      {"bits 11", Bits({1, 0, 1}), 11, "A0"},
      {"bits in element order under code 0", Bits({1, 0, 1}), 0, "A0"},
      {"bits in element order under code 82", Bits({1, 0, 1}), 82, "A0"},
      {"bits past a byte", Bits({1, 1, 1, 1, 1, 1, 1, 1, 1}), 1, "FF 80"},
      {"bits past a word", Bits(std::vector<int>(33, 1)), 1, "FF FF FF FF 80"},
      {"integers as bits", Integers({1, 0, 0, 1}), 1, "90"},
      {"whole floats as bits", Doubles({0.0, 1.0}), 1, "40"},
      {"integers", Integers({1, -1}), 2, "01 00 00 00 FF FF FF FF"},
      {"integers 323", Integers({1, -1}), 323, "01 00 00 00 FF FF FF FF"},
      {"integers reversed", Integers({1, -1}), -2, "00 00 00 01 FF FF FF FF"},
      {"integers reversed -323", Integers({1, -1}), -323, "00 00 00 01 FF FF FF FF"},
      {"integers own form", Integers({1, 2}), 0, "01 00 00 00 02 00 00 00"},
      {"booleans as integers", Bits({1, 0}), 2, "01 00 00 00 00 00 00 00"},
      {"whole float as integer", Doubles({3.0}), 2, "03 00 00 00"},
      {"16 bits", Integers({-1, 258}), 163, "FF FF 02 01"},
      {"16 bits reversed", Integers({-1, 258}), -163, "FF FF 01 02"},
      {"16 bits from floats", Doubles({-32768.0}), 163, "00 80"},
      {"doubles", Doubles({1.5}), 3, "00 00 00 00 00 00 F8 3F"},
      {"doubles 645", Doubles({1.5}), 645, "00 00 00 00 00 00 F8 3F"},
      {"doubles reversed", Doubles({1.5}), -3, "3F F8 00 00 00 00 00 00"},
      {"doubles reversed -645", Doubles({1.5}), -645, "3F F8 00 00 00 00 00 00"},
      {"doubles own form", Doubles({1.5}), 0, "00 00 00 00 00 00 F8 3F"},
      {"integers as doubles", Integers({3}), 3, "00 00 00 00 00 00 08 40"},
      {"singles", Doubles({1.5}), 6, "00 00 C0 3F"},
      {"singles 325", Doubles({1.5}), 325, "00 00 C0 3F"},
      {"singles reversed", Doubles({1.5}), -6, "3F C0 00 00"},
      {"singles reversed -325", Doubles({1.5}), -325, "3F C0 00 00"},
      {"integers as singles", Integers({2}), 6, "00 00 00 40"},
      {"singles round to nearest", Doubles({0.1}), 6, "CD CC CC 3D"},
  };
  for (const WriteCase& c : cases) {
    const NativeConversion* code = FindNativeConversion(c.code);
    ASSERT_NE(code, nullptr) << c.name;
    ASSERT_TRUE(CheckNativeSource(*code, c.source.type, c.source.data.data(), c.source.count))
        << c.name;
    EXPECT_EQ(Hex(Write(*code, c.source)), c.bytes) << c.name;
  }
}

// What bytes on file read back as under each code.
struct ReadCase {
  const char* name;
  int code;
  std::vector<uint8_t> bytes;
  uint64_t count;
  std::vector<double> numbers;  // numeric codes
  std::vector<uint8_t> characters;  // character codes
};

std::vector<double> ElementsOf(uint8_t type, const std::vector<uint8_t>& data, uint64_t count) {
  std::vector<double> out;
  for (uint64_t i = 0; i < count; ++i) {
    if (type == etype::kBoolean) {
      uint32_t word;
      std::memcpy(&word, &data[4 * (i / 32)], 4);
      out.push_back((word >> (31 - i % 32)) & 1);
    } else if (type == etype::kInteger) {
      int32_t v;
      std::memcpy(&v, &data[4 * i], 4);
      out.push_back(v);
    } else {
      double v;
      std::memcpy(&v, &data[8 * i], 8);
      out.push_back(v);
    }
  }
  return out;
}

TEST(NativeConversion, BytesReadBackAsTheCodeSays) {
  const ReadCase cases[] = {
      {"16 bits read back unsigned", 163, {0xFF, 0xFF}, 1, {65535}, {}},
      {"16 bits reversed", -163, {0x01, 0x02, 0x80, 0x00}, 2, {258, 32768}, {}},
      {"integers", 2, {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}, 2, {-1, 1}, {}},
      {"integers reversed", -2, {0, 0, 0, 1}, 1, {1}, {}},
      {"doubles", 3, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 1, {1.5}, {}},
      {"doubles reversed", -645, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, 1, {1.5}, {}},
      {"singles widened", 6, {0, 0, 0xC0, 0x3F, 0, 0, 0x80, 0xBF}, 2, {1.5, -1.0}, {}},
      {"singles reversed", -325, {0x3F, 0xC0, 0, 0}, 1, {1.5}, {}},
      {"bits", 1, {0xA0}, 3, {1, 0, 1}, {}},
      {"bits beyond the count are not elements", 1, {0xFF}, 3, {1, 1, 1}, {}},
      {"bits over a word", 11, {0x80, 0, 0, 0, 0x80, 0, 0, 1}, 64,
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 1},
       {}},
      {"characters untranslated", 0, {97, 0, 255}, 3, {}, {97, 0, 255}},
      {"unicode", 5, {0x41, 0, 0x74, 0x23}, 2, {}, {kA, 82}},  // A ⍴
      {"unicode reversed", -162, {0x22, 0x12, 0xFF, 0xFF}, 2, {}, {95, 81}},  // minus sign, ?
  };
  for (const ReadCase& c : cases) {
    const NativeConversion* code = FindNativeConversion(c.code);
    ASSERT_NE(code, nullptr) << c.name;
    ASSERT_EQ(NativeByteCount(*code, c.count), c.bytes.size()) << c.name;
    if (code->type == etype::kCharacter && code->bits == 16) {
      std::vector<uint8_t> out(c.count);
      UnpackNativeCharacters(*code, c.bytes.data(), out.data(), c.count);
      EXPECT_EQ(out, c.characters) << c.name;
      continue;
    }
    std::vector<uint8_t> data(ElementDataBytes(code->type, c.count), 0xEE);
    std::memcpy(data.data(), c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(UnpackNativeData(*code, data.data(), c.count)) << c.name;
    if (code->type == etype::kCharacter) {
      EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + int64_t(c.count)), c.characters)
          << c.name;
    } else {
      EXPECT_EQ(ElementsOf(code->type, data, c.count), c.numbers) << c.name;
    }
    if (code->type == etype::kBoolean) {
      // Nothing after the last element: the rest of the last word is zero.
      uint32_t last;
      std::memcpy(&last, &data[data.size() - 4], 4);
      const uint64_t used = c.count % 32;
      if (used) {
        EXPECT_EQ(last & ((1u << (32 - used)) - 1), 0u) << c.name;
      }
    }
  }
}

TEST(NativeConversion, EveryWrittenValueReadsBackUnderItsOwnCode) {
  const std::vector<int32_t> integers = {0, 1, -1, 32767, -32768, 2147483647, -2147483647 - 1};
  const std::vector<double> doubles = {0.0, -2.5, 1E300, -1E-300, 3.25};
  for (int codeNumber : {2, -2, 323, -323, 3, -3, 645, -645}) {
    const NativeConversion& c = *FindNativeConversion(codeNumber);
    const Source s = c.type == etype::kInteger ? Integers(integers) : Doubles(doubles);
    std::vector<uint8_t> file = Write(c, s);
    file.resize(s.data.size());
    ASSERT_TRUE(UnpackNativeData(c, file.data(), s.count));
    EXPECT_EQ(file, s.data) << codeNumber;
  }
}

TEST(NativeConversion, DataThatCannotBeStoredIsRefusedWhole) {
  struct Refusal {
    const char* name;
    Source source;
    int code;
    bool accepted;
  };
  const Refusal cases[] = {
      {"70000 in 16 bits", Integers({1, 70000}), 163, false},
      {"-32769 in 16 bits", Integers({-32769}), -163, false},
      {"¯1 in 16 bits", Integers({-1}), 163, true},
      {"2.5 as an integer", Doubles({2.5}), 2, false},
      {"3.0 as an integer", Doubles({3.0}), 2, true},
      {"nearly whole as an integer", Doubles({3.0 + 1E-14}), -2, true},
      {"beyond the integers", Doubles({3E9}), 2, false},
      {"1E39 in 32 bits", Doubles({1E39}), 6, false},
      {"-1E39 in 32 bits", Doubles({-1E39}), -325, false},
      {"1E38 in 32 bits", Doubles({1E38}), 6, true},
      {"1E39 in 64 bits", Doubles({1E39}), 3, true},
      {"2 as a bit", Integers({0, 1, 2}), 1, false},
      {"0.5 as a bit", Doubles({0.5}), 11, false},
      {"1.0 as a bit", Doubles({1.0}), 1, true},
      {"characters as numbers", Characters({kA}), 2, false},
      {"characters as bits", Characters({kA}), 1, false},
      {"numbers as characters", Integers({65}), 5, false},
      {"numbers as host characters", Bits({1}), 4, false},
      {"anything in its own form", Doubles({2.5}), 82, true},
  };
  for (const Refusal& c : cases) {
    const NativeConversion& code = *FindNativeConversion(c.code);
    EXPECT_EQ(CheckNativeSource(code, c.source.type, c.source.data.data(), c.source.count),
              c.accepted)
        << c.name;
  }
}

TEST(NativeConversion, OnlyTheTabledNumbersAreCodes) {
  for (int code : {0, 1, 2, 3, 4, 5, 6, 11, 82, 162, 163, 323, 325, 645, -2, -3, -5, -6, -162,
                   -163, -323, -325, -645})
    EXPECT_NE(FindNativeConversion(code), nullptr) << code;
  for (int code : {-1, -4, -11, -82, 7, 8, 10, 12, 16, 32, 64, 161, 164, 324, 646, 65536 + 2})
    EXPECT_EQ(FindNativeConversion(code), nullptr) << code;
  EXPECT_EQ(DefaultNativeConversion().code, 0);
}

TEST(NativeConversion, PiecesJoinToTheWholeWrite) {
  std::vector<int> bits(100);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = (i * 7 + 3) % 5 < 2;
  std::vector<int32_t> values(50);
  for (size_t i = 0; i < values.size(); ++i) values[i] = int32_t(i * 1000) - 20000;
  const struct {
    Source source;
    int code;
  } cases[] = {{Bits(bits), 1}, {Bits(bits), 0}, {Integers(values), 163}, {Integers(values), -2},
               {Characters({1, 2, 3, 4, 5, 6, 7}), 5}, {Doubles({1, 2, 3, 4, 5}), -6}};
  for (const auto& c : cases) {
    const NativeConversion& code = *FindNativeConversion(c.code);
    const std::vector<uint8_t> whole = Write(code, c.source);
    for (uint64_t room : {8, 9, 13, 16, 24}) {
      EXPECT_EQ(Write(code, c.source, room), whole) << c.code << " in pieces of " << room;
    }
  }
}

TEST(NativeConversion, BytesThatAreNoNumberAreRefused) {
  for (int codeNumber : {3, -3, 6, -6}) {
    const NativeConversion& c = *FindNativeConversion(codeNumber);
    const uint64_t width = c.bits / 8;
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
      std::vector<uint8_t> data(16, 0);
      if (width == 8) {
        std::memcpy(&data[8], &bad, 8);
      } else {
        const float f = float(bad);
        std::memcpy(&data[4], &f, 4);
      }
      if (codeNumber < 0) std::reverse(data.begin() + int64_t(width), data.begin() + int64_t(2 * width));
      const std::vector<uint8_t> before = data;
      EXPECT_FALSE(UnpackNativeData(c, data.data(), 2)) << codeNumber;
      EXPECT_EQ(data, before) << "refused bytes are left as they came: " << codeNumber;
    }
  }
}

}  // namespace
}  // namespace zelk
