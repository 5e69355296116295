// Transfer files: the record layout and code page OUT writes, byte for
// byte; the records IN reads (ASCII and EBCDIC, comments, the end); files
// whose text tries to run code, which are never run; and random values
// written out and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/commands/transfer_records.h"
#include "interpreter/engine/scripted_session.h"
#include "support/random_apl_values.h"
#include "support/temporary_folder.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

std::vector<uint8_t> Internal(const std::string& utf8) {
  const std::string text = Utf8LineToInternal(utf8);
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Utf8(const std::vector<uint8_t>& internal) {
  return InternalToUtf8(std::string_view(reinterpret_cast<const char*>(internal.data()),
                                         internal.size()));
}

// One record as OUT writes it: marker, the text, blanks to column 79,
// 0xF8 and CR LF.
std::string Record(char marker, const std::string& bytes) {
  std::string r(1, marker);
  r += bytes;
  r.resize(79, ' ');
  r += "\xF8\r\n";
  return r;
}

// A record of UTF-8 text, each character in its transfer byte.
std::string TextRecord(char marker, const std::string& utf8) {
  std::string bytes;
  for (uint8_t c : Internal(utf8)) bytes.push_back(char(InternalToTransferByte(c)));
  return Record(marker, bytes);
}

TEST(TransferRecords, AnObjectOf71CharactersFitsOneRecord) {
  const std::string text71(71, 'A');
  std::vector<uint8_t> out;
  AppendTransferRecords(Internal(text71), out);
  EXPECT_EQ(std::string(out.begin(), out.end()), Record('X', text71));

  out.clear();
  AppendTransferRecords(Internal(text71 + "B"), out);
  EXPECT_EQ(std::string(out.begin(), out.end()), Record(' ', text71) + Record('X', "B"));
}

TEST(TransferRecords, TheCodePageWritesEachCharacterAsItsByte) {
  const struct {
    const char* glyph;
    uint8_t byte;
  } cases[] = {
      {"a", 'a'}, {"Z", 'Z'}, {"'", '\''}, {"~", '~'},  {"⍴", 230}, {"⎕", 144}, {"←", 189},
      {"⍳", 236}, {"¯", 253}, {"⍈", 16},   {"⍐", 30},   {"⍥", 148}, {"ö", 148}, {"⍬", 22},
      {"Ã", 'A'}, {"ø", 'o'}, {"ÿ", 'y'},  {"⋄", 216},  {"⍲", 229}, {"⌶", 159}, {"£", 156},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> code = Internal(c.glyph);
    ASSERT_EQ(code.size(), 1u) << c.glyph;
    EXPECT_EQ(InternalToTransferByte(code[0]), c.byte) << c.glyph;
  }
  // The duplicated controls and the codes with no character.
  EXPECT_EQ(InternalToTransferByte(128), 1);
  EXPECT_EQ(InternalToTransferByte(143), 15);
  EXPECT_EQ(InternalToTransferByte(155), 27);
  EXPECT_EQ(InternalToTransferByte(13), 13);
  EXPECT_EQ(InternalToTransferByte(254), 0);
}

std::vector<std::string> ReadAll(const std::string& file, std::string* end) {
  TransferRecordReader reader(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  std::vector<std::string> objects;
  std::vector<uint8_t> text;
  for (;;) {
    const auto status = reader.Next(&text);
    if (status != TransferRecordReader::Status::kObject) {
      *end = status == TransferRecordReader::Status::kEnd ? "end" : "invalid";
      return objects;
    }
    objects.push_back(Utf8(text));
  }
}

TEST(TransferRecords, TheReaderJoinsRecordsAndSkipsComments) {
  std::string end;
  const std::string file = Record('*', "a comment") + Record(' ', "NA 1 3 1") +
                           Record('X', " 2 3") + Record('X', "AB\xE6\x16");
  const std::vector<std::string> objects = ReadAll(file, &end);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].substr(0, 12), "NA 1 3 1    ");
  EXPECT_EQ(objects[0].size(), 142u);  // two records of 71, blanks kept
  EXPECT_EQ(objects[1].substr(0, 11), "AB⍴(⍳0)");
  EXPECT_EQ(end, "end");

  // An unknown marker is refused; a 0 byte ends the file.
  EXPECT_TRUE(ReadAll(Record('Q', "NA 0 1"), &end).empty());
  EXPECT_EQ(end, "invalid");
  EXPECT_EQ(ReadAll(Record('X', "NA 0 1") + std::string(82, '\0'), &end).size(), 1u);
  EXPECT_EQ(end, "end");

  // An object cut short is refused, however the file ends; what may follow
  // the last record is only line ends and padding.
  const std::string whole = Record(' ', "FF \x90" "FX 'Z\xBD" "F' 'Z\xBD" "1'") + Record('X', " 'Z\xBD" "2'");
  struct Case {
    const char* name;
    std::string file;
    size_t objects;
    const char* end;
  };
  const Case cases[] = {
      {"whole", whole, 1, "end"},
      {"trailing line ends and padding", whole + std::string("\r\n\x1A\0  @", 7), 1, "end"},
      {"no last record", whole.substr(0, 82), 0, "invalid"},
      {"a 0 record for the last", whole.substr(0, 82) + std::string(82, '\0'), 0, "invalid"},
      {"the last record broken off", whole.substr(0, 82 + 40), 0, "invalid"},
      {"a record broken off after an object", whole + Record('X', "NA 0 1").substr(0, 40), 1,
       "invalid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAll(c.file, &end).size(), c.objects) << c.name;
    EXPECT_EQ(end, c.end) << c.name;
  }
}

// An EBCDIC record: 80 bytes, no line end.
std::string EbcdicRecord(uint8_t marker, const std::vector<uint8_t>& bytes) {
  std::string r(1, char(marker));
  r.append(bytes.begin(), bytes.end());
  r.resize(80, char(0x40));
  return r;
}

TEST(TransferRecords, EbcdicRecordsAreReadToo) {
  // *, then "NAB 1 2 3 ¯4" over two records: N A B blank 1 blank 2 ... in
  // EBCDIC, with the underscored a giving a small letter.
  const std::vector<uint8_t> first = {0xD5, 0xC1, 0x42, 0x40, 0xF1, 0x40, 0xF2};
  const std::vector<uint8_t> second = {0x40, 0xF3, 0x40, 0xA0, 0xF4, 0xB3, 0x7D, 0x00};
  const std::string file =
      EbcdicRecord(0x5C, {0xC3}) + EbcdicRecord(0x40, first) + EbcdicRecord(0xE7, second);
  std::string end;
  const std::vector<std::string> objects = ReadAll(file, &end);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].substr(0, 7), "NAb 1 2");
  const std::string joined = objects[0];
  EXPECT_EQ(joined.find("   "), 7u);  // the first record's blank padding
  EXPECT_NE(joined.find(" 3 ¯4⍴'"), std::string::npos) << joined;
  EXPECT_EQ(end, "end");
}

std::string RunIn(const test::TemporaryFolder& folder, const std::string& file,
                  const std::vector<std::string>& after) {
  test::WriteWholeFile(folder / "T.atf", file);
  std::vector<std::string> lines = {"Y←'untouched'", ")IN " + folder.path() + "/T.atf"};
  lines.insert(lines.end(), after.begin(), after.end());
  return test::RunScriptedSession(lines);
}

TEST(TransferIn, TextIsNeverRun) {
  test::TemporaryFolder folder;
  // Every object tries to run something: an execute, a primitive that is
  // no literal, an assignment inside the value, a system function.
  const std::string file =
      TextRecord('X', "AX←⍎'Y←1'") + TextRecord('X', "AX←1+2") + TextRecord('X', "AX←(Y←3)") +
      TextRecord('X', "AX←⎕DL 1") + TextRecord('X', "FF 'Z←F' 'Z←1'") + TextRecord('X', "AX←1 2 ⍝") +
      TextRecord('X', "AOK←(,5) (0⍴0) '' (2 2⍴⊂'ab') ⍬ (⍳0)");
  const std::string transcript = RunIn(folder, file, {"Y", "⎕NC 'X'", "OK"});
  EXPECT_NE(transcript.find("NOT COPIED: X X X X F X \n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("Y\nuntouched\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("⎕NC 'X'\n0\n"), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("ERROR"), std::string::npos) << transcript;
}

TEST(TransferIn, LongNamesAreNoNamesAndKindsAreChecked) {
  test::TemporaryFolder folder;
  const std::string longName(31, 'L');
  const std::string transcript =
      RunIn(folder, TextRecord('X', "N" + longName + " 0 1") + TextRecord('X', "NSHORT 0 2") +
                        TextRecord('X', "Q junk"),
            {"SHORT", "⎕NC '" + longName.substr(0, 30) + "'"});
  EXPECT_NE(transcript.find("DATA DAMAGED"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("NOT COPIED: " + longName + " \n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("SHORT\n2\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("'\n0\n"), std::string::npos) << transcript;
}

// A literal may describe more than the workspace holds; it is refused
// before anything is built.  Numbers side by side among other items are
// items each.
TEST(TransferIn, LiteralsAreBoundedByTheWorkspace) {
  test::TemporaryFolder folder;
  const std::string transcript =
      RunIn(folder,
            TextRecord('X', "AX←1000000000⍴0") + TextRecord('X', "AY←100000 100000⍴⊂'ab'") +
                TextRecord('X', "AW←(1) 2 3 (4 5)"),
            {"⍴W", "W≡1 2 3 (4 5)"});
  EXPECT_NE(transcript.find("NOT COPIED: X Y \n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("⍴W\n4\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("W≡1 2 3 (4 5)\n1\n"), std::string::npos) << transcript;
}

// A value a system variable refuses ends the command with that error; the
// objects before it stay, and nothing the command had built is left behind
// (the free space is as before, however often it is tried).
TEST(TransferIn, ARefusedSystemVariableEndsTheCommandCleanly) {
  struct Case {
    const char* record;
    const char* error;
  };
  const Case cases[] = {
      {"N⎕IO 1 0", "LENGTH ERROR"},
      {"A⎕PP←0", "DOMAIN ERROR"},
      {"A⎕CT←'x'", "DOMAIN ERROR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    test::TemporaryFolder folder;
    const std::string path = folder.path() + "/T.atf";
    const std::string transcript = RunIn(
        folder, TextRecord('X', "NBEFORE 0 5") + TextRecord('X', c.record) + TextRecord('X', "NAFTER 0 6"),
        {"FREE←0", "FREE←⎕WA", ")IN " + path, ")IN " + path, "FREE-⎕WA", "⎕IO ⎕PP ⎕CT BEFORE", "⎕NC 'AFTER'"});
    EXPECT_NE(transcript.find(c.error), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("FREE-⎕WA\n0\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("BEFORE\n1 10 1E¯13 5\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("'AFTER'\n0\n"), std::string::npos) << transcript;
  }
}

TEST(TransferIn, AFileThatIsNoTransferFileIsInvalid) {
  test::TemporaryFolder folder;
  const std::string transcript = RunIn(folder, std::string(100, 'h'), {});
  EXPECT_NE(transcript.find("WS INVALID"), std::string::npos) << transcript;
}

// OUT names its file with the extension in a library, and as it stands
// when given a path; the file holds exactly the records of its objects.
TEST(TransferOut, TheFileHoldsTheRecordsOfItsObjects) {
  test::TemporaryFolder folder;
  test::RunScriptedSession({"A←1 2 3", "B←'it''s'", "C←1 (2 'x')", "⎕FX 'Z←F' 'Z←⍴⍳0'",
                            ")OUT " + folder.path() + "/T A B C F ⎕IO"});
  const std::string expected = Record('X', "NA 1 3 1 2 3") + Record('X', "CB 1 4 it's") +
                               Record('X', "AC\xBD(1) ((2) ('x'))") +
                               Record('X', "FF \x90" "FX 'Z\xBD" "F' 'Z\xBD\xE6\xEC" "0'") +
                               Record('X', "N\x90IO 0 1");
  EXPECT_EQ(test::ReadWholeFile(folder / "T"), expected);
}

TEST(TransferRoundTrip, RandomValuesComeBackAsTheyWere) {
  test::TemporaryFolder folder;
  test::ValueMaker maker(35);
  const std::string path = folder.path() + "/R";
  for (int trial = 0; trial < 100; ++trial) {
    bool simple = false;
    const std::string value = maker.Make(0, &simple);
    const std::string transcript = test::RunScriptedSession(
        {"V←" + value, "K←V", ")OUT " + path + " V", ")ERASE V", ")IN " + path, "K≡V"});
    EXPECT_NE(transcript.find("K≡V\n1\n"), std::string::npos) << value << "\n" << transcript;
  }
}

}  // namespace
}  // namespace zelk
