#include "interpreter/sysfn/system_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "base/charset.h"
#include "interpreter/vocabulary/vocabulary.h"

namespace zelk {
namespace {

std::array<uint8_t, kSystemNameBytes> Spelt(std::string_view ascii) {
  std::array<uint8_t, kSystemNameBytes> name{};
  name[0] = ch::kQuad;
  for (size_t i = 0; i < ascii.size(); ++i) {
    const char c = ascii[i];
    name[i + 1] = c >= 'A' && c <= 'Z'   ? uint8_t(ch::kCapitalA + (c - 'A'))
                  : c >= 'a' && c <= 'z' ? uint8_t(ch::kSmallA + (c - 'a'))
                                         : uint8_t(c);
  }
  return name;
}

TEST(SystemNames, RowsAndTheirForms) {
  struct Row {
    const char* name;
    int row;
    uint16_t flags;
    uint32_t niladic, monadic, dyadic;
  } rows[] = {
      {"LC", 0, 0, 0xD08, handler::kNonce, handler::kNonce},
      {"a", 9, 0, 0xD11, handler::kNonce, handler::kNonce},
      {"y", 22, 0, 0xD1E, handler::kNonce, handler::kNonce},
      {"SI", 25, 0, 0x500, handler::kNonce, handler::kNonce},
      {"FX", 35, 3, handler::kNonce, 0xD38, 0xD59},
      {"OV", 33, 1, handler::kNonce, handler::kValence, 0xD66},
      {"1421", 51, 3, handler::kNonce, 0xD47, 0xD66},
      {"NTYPE", 84, 5, handler::kNonce, 0x70A, 0x707},
      {"FERROR", 105, 0, 0xB26, handler::kNonce, handler::kNonce},
      {"CHART", 126, 7, handler::kNonce, 0xD55, 0xD6A},
      {"SYMB", 130, 0, 0xD33, handler::kNonce, handler::kNonce},
  };
  const Vocabulary& vocabulary = InterpreterVocabulary();
  for (const Row& r : rows) {
    const auto name = Spelt(r.name);
    ASSERT_EQ(FindSystemNameRow(vocabulary, name.data()), r.row) << r.name;
    const SystemNameRow& q = vocabulary.systemNames[r.row];
    EXPECT_EQ(q.place, r.row) << r.name;
    EXPECT_EQ(q.flags, r.flags) << r.name;
    EXPECT_EQ(q.niladic, r.niladic) << r.name;
    EXPECT_EQ(q.monadic, r.monadic) << r.name;
    EXPECT_EQ(q.dyadic, r.dyadic) << r.name;
  }
  EXPECT_EQ(FindSystemNameRow(vocabulary, Spelt("XYZ").data()), -1);
}

TEST(SystemNames, EveryNameIsUniqueAndEveryFormConsistent) {
  std::set<std::array<uint8_t, kSystemNameBytes>> seen;
  const Vocabulary& vocabulary = InterpreterVocabulary();
  EXPECT_EQ(vocabulary.systemNameCount, 131);
  for (int place = 0; place < vocabulary.systemNameCount; ++place) {
    const SystemNameRow& q = vocabulary.systemNames[place];
    EXPECT_EQ(q.place, place);
    EXPECT_TRUE(seen.insert(q.name).second);
    EXPECT_EQ(q.name[0], ch::kQuad);
    if (q.flags & quadflag::kFunction) {
      EXPECT_EQ(q.niladic, handler::kNonce);
      EXPECT_FALSE(q.monadic == handler::kValence && q.dyadic == handler::kValence);
    } else {
      EXPECT_EQ(q.monadic, handler::kNonce);
      EXPECT_EQ(q.dyadic, handler::kNonce);
    }
  }
}

TEST(SystemNames, OnlyTheTablesSmallLetterNamesStaySmall) {
  const Vocabulary& vocabulary = InterpreterVocabulary();
  for (const char* n : {"a", "b", "i", "y"})
    EXPECT_TRUE(IsSmallLetterSystemName(vocabulary, Spelt(n).data())) << n;
  for (const char* n : {"ts", "A", "c", "io"})
    EXPECT_FALSE(IsSmallLetterSystemName(vocabulary, Spelt(n).data())) << n;
}

// The value of a dictionary line (name="value", \xNN for a byte), or empty.
std::string DictionaryValue(const std::string& line) {
  const size_t open = line.find('"');
  const size_t close = line.rfind('"');
  if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) return {};
  std::string value;
  for (size_t i = open + 1; i < close; ++i) {
    if (line[i] == '\\' && i + 3 < close && line[i + 1] == 'x') {
      value += char(std::stoi(line.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      value += line[i];
    }
  }
  return value;
}

TEST(SystemNames, TheSessionFuzzerKnowsEveryName) {
  std::ifstream in(std::string(ZELK_TESTS_DIR) + "/fuzz/session_fuzz.dict");
  ASSERT_TRUE(in.good());
  std::set<std::string> values;
  for (std::string line; std::getline(in, line);) values.insert(DictionaryValue(line));
  const Vocabulary& vocabulary = InterpreterVocabulary();
  for (int place = 0; place < vocabulary.systemNameCount; ++place) {
    const auto& name = vocabulary.systemNames[place].name;
    std::string spelling(name.begin(), name.end());
    spelling.resize(spelling.find('\0') == std::string::npos ? spelling.size()
                                                              : spelling.find('\0'));
    EXPECT_TRUE(values.count(spelling)) << "row " << place;
  }
}

}  // namespace
}  // namespace zelk
