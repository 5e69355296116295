// The ⎕N functions on values typed in the session and files in a temporary
// folder: argument errors, the bytes every code writes and what they read
// back as, the failure texts and how they are reported, 64-bit sizes and
// positions.
#include "interpreter/files/native_functions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>

#include "interpreter/engine/header.h"
#include "interpreter/files/native_conversion.h"
#include "support/native_files.h"
#include "support/system_function_call.h"

namespace zelk {
namespace {

using test::ReadWholeFile;
using test::Show;
using test::WriteWholeFile;

using NativeHandler = void (*)(Workspace&, NativeTieTable&);

const std::map<std::string, NativeHandler> kMonadic = {
    {"⎕NUNTIE", QuadNuntie},  {"⎕NERASE", QuadNeraseMonadic}, {"⎕NSIZE", QuadNsize},
    {"⎕NLOCK", QuadNlock},    {"⎕NTYPE", QuadNtypeMonadic},   {"⎕NREAD", QuadNread},
};
const std::map<std::string, NativeHandler> kDyadic = {
    {"⎕NTIE", QuadNtie},        {"⎕NCREATE", QuadNcreate},   {"⎕NERASE", QuadNeraseDyadic},
    {"⎕NRENAME", QuadNrename},  {"⎕NRESIZE", QuadNresize},   {"⎕NTYPE", QuadNtypeDyadic},
    {"⎕NWRITE", QuadNwrite},    {"⎕NREPLACE", QuadNreplace}, {"⎕NAPPEND", QuadNappend},
};
const std::map<std::string, NativeHandler> kNiladic = {
    {"⎕NNAMES", ListNativeTieNames},
    {"⎕NNUMS", ListNativeTieNumbers},
    {"⎕NERROR", GetNativeErrorText},
};

class NativeFunctions : public test::SystemFunctionCall {
 protected:
  // Applies a ⎕N function the way it is typed: "'f' ⎕NTIE 1", "⎕NSIZE 1",
  // "⎕NERROR".  The arguments are plain expressions (or ⍵, the previous
  // result).
  std::string Do(const std::string& line, Show show = Show::kValue) {
    const size_t quad = line.find("⎕N");
    const std::string left = Trim(line.substr(0, quad));
    const size_t nameEnd = line.find(' ', quad);
    const std::string name = line.substr(quad, nameEnd == std::string::npos ? std::string::npos
                                                                            : nameEnd - quad);
    const std::string right =
        nameEnd == std::string::npos ? std::string() : Trim(line.substr(nameEnd));
    const auto& table = right.empty() ? kNiladic : left.empty() ? kMonadic : kDyadic;
    const auto found = table.find(name);
    if (found == table.end()) return "no such form: " + line;
    NativeHandler handler = found->second;
    NativeTieTable& ties = files.ties;
    return Call([&](Workspace& ws, uint32_t, uint32_t) { handler(ws, ties); }, left,
                right.empty() ? "0" : right, show);
  }
  static std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
  }
  std::string Hex(const std::string& bytes) {
    std::string out;
    char two[4];
    for (unsigned char b : bytes) {
      std::snprintf(two, sizeof two, "%s%02X", out.empty() ? "" : " ", b);
      out += two;
    }
    return out;
  }

  test::NativeFiles files;
};

// Whether a code (as typed) reads characters.
bool CharacterCode(const std::string& typed) {
  const bool negative = typed.rfind("¯", 0) == 0;
  const int code = std::stoi(negative ? typed.substr(std::string("¯").size()) : typed);
  return FindNativeConversion(negative ? -code : code)->type == etype::kCharacter;
}

struct Case {
  const char* line;
  const char* shown;
};

TEST_F(NativeFunctions, ArgumentErrorsComeBeforeAnyFileIsTouched) {
  WriteWholeFile(files.PathOf("f"), "0123456789");
  ASSERT_EQ(Do("'f' ⎕NTIE 1"), "");
  const Case cases[] = {
      {"'f' ⎕NTIE 'x'", "DOMAIN ERROR"},
      {"'f' ⎕NTIE 2 2⍴1", "RANK ERROR"},
      {"'f' ⎕NTIE 2 2 0 0", "LENGTH ERROR"},
      {"'f' ⎕NTIE (⍳0)", "LENGTH ERROR"},
      {"'f' ⎕NTIE 2 7", "DOMAIN ERROR"},
      {"'f' ⎕NTIE 2 ¯1", "DOMAIN ERROR"},
      {"'f' ⎕NTIE 2 0 2", "DOMAIN ERROR"},
      {"'f' ⎕NTIE 2 0 1", "DOMAIN ERROR"},  // a flag of 1: refused by the table
      {"'f' ⎕NTIE 2.5", "DOMAIN ERROR"},
      {"'f' ⎕NTIE 3E9", "DOMAIN ERROR"},
      {"5 ⎕NTIE 2", "DOMAIN ERROR"},
      {"'' ⎕NTIE 2", "DOMAIN ERROR"},
      {"(2 2⍴'f') ⎕NTIE 2", "RANK ERROR"},
      {"'f' ⎕NCREATE 1 2 3", "LENGTH ERROR"},
      {"⎕NUNTIE 2 2⍴1", "RANK ERROR"},
      {"⎕NUNTIE 1 0", "DOMAIN ERROR"},
      {"⎕NUNTIE 'a'", "DOMAIN ERROR"},
      {"⎕NSIZE 0", "DOMAIN ERROR"},
      {"⎕NSIZE 1 1", "LENGTH ERROR"},
      {"⎕NSIZE ''", "DOMAIN ERROR"},
      {"1 2 ⎕NRESIZE 1", "LENGTH ERROR"},
      {"¯1 ⎕NRESIZE 1", "DOMAIN ERROR"},
      {"⎕NLOCK 1", "RANK ERROR"},
      {"⎕NLOCK ,1", "LENGTH ERROR"},
      {"⎕NLOCK 1 3", "DOMAIN ERROR"},
      {"⎕NLOCK 1 2 0", "DOMAIN ERROR"},
      {"⎕NLOCK 1 2 1 1 1 1", "LENGTH ERROR"},
      {"⎕NREAD 1 0 1 0 0", "LENGTH ERROR"},
      {"⎕NREAD 1 7", "DOMAIN ERROR"},
      {"⎕NREAD 1 ¯1", "DOMAIN ERROR"},
      {"⎕NREAD 1 0 ¯2", "DOMAIN ERROR"},
      {"⎕NREAD 1 0 1 ¯2", "DOMAIN ERROR"},
      {"⎕NREAD 'a'", "DOMAIN ERROR"},
      {"'ab' ⎕NWRITE 1 0 0 0", "LENGTH ERROR"},
      {"'ab' ⎕NWRITE 1 ¯4", "DOMAIN ERROR"},
      {"'ab' ⎕NWRITE 1 2", "DOMAIN ERROR"},
      {"2.5 ⎕NWRITE 1 2", "DOMAIN ERROR"},
      {"(1 2)(3 4) ⎕NWRITE 1", "DOMAIN ERROR"},
      {"'ab' ⎕NREPLACE 1 0 0", "LENGTH ERROR"},
      {"'ab' ⎕NAPPEND 1 2", "LENGTH ERROR"},
      {"(1 2) ⎕NTYPE 1", "DOMAIN ERROR"},
      {"('TEXT' 'ZELK' 'X') ⎕NTYPE 1", "LENGTH ERROR"},
      {"('TEXT' 1) ⎕NTYPE 1", "DOMAIN ERROR"},
      {"('TEXT' (2 2⍴'A')) ⎕NTYPE 1", "RANK ERROR"},
      {"'TEX' ⎕NTYPE 1", "LENGTH ERROR"},
      {"'b' ⎕NRENAME 1.5", "DOMAIN ERROR"},
  };
  for (const Case& c : cases) EXPECT_EQ(Do(c.line), c.shown) << c.line;
  EXPECT_EQ(ReadWholeFile(files.PathOf("f")), "0123456789");
  EXPECT_EQ(Do("⎕NNUMS"), "1");
}

TEST_F(NativeFunctions, EveryCodeWritesItsBytesAndReadsThemBack) {
  ASSERT_EQ(Do("'f' ⎕NCREATE 1"), "");
  const struct {
    const char* data;
    const char* code;
    const char* bytes;
    const char* readBack;  // the whole file read under the same code
  } cases[] = {
      {"1 0 1", "1", "A0", "1 0 1 0 0 0 0 0"},
      {"1 0 1", "0", "A0", "160"},  // booleans in element order under the default code
      {"1 0 1", "82", "A0", "160"},
      {"1 0 1 1 1 1 1 1 1", "11", "BF 80", "1 0 1 1 1 1 1 1 1 0 0 0 0 0 0 0"},
      {"'AB'", "0", "61 62", "97 98"},
      {"'AB'", "4", "41 42", "97 98"},
      {"'AB'", "5", "41 00 42 00", "97 98"},
      {"'AB'", "¯5", "00 41 00 42", "97 98"},
      {"'⍴'", "162", "74 23", "82"},
      {"'⍴'", "¯162", "23 74", "82"},
      {"¯1", "163", "FF FF", "65535"},
      {"¯1 258", "¯163", "FF FF 01 02", "65535 258"},
      {"1 ¯2", "2", "01 00 00 00 FE FF FF FF", "1 ¯2"},
      {"1 ¯2", "¯323", "00 00 00 01 FF FF FF FE", "1 ¯2"},
      {"3.0", "323", "03 00 00 00", "3"},
      {"1 2", "0", "01 00 00 00 02 00 00 00", "1 0 0 0 2 0 0 0"},
      {"1.5", "645", "00 00 00 00 00 00 F8 3F", "1.5"},
      {"1.5", "¯3", "3F F8 00 00 00 00 00 00", "1.5"},
      {"1.5 ¯2", "325", "00 00 C0 3F 00 00 00 C0", "1.5 ¯2"},
      {"0.5", "¯6", "3F 00 00 00", "0.5"},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.data) + " under " + c.code;
    ASSERT_EQ(Do("0 ⎕NRESIZE 1"), "");
    ASSERT_EQ(Do(std::string(c.data) + " ⎕NWRITE 1 " + c.code + " 0"), "") << what;
    EXPECT_EQ(Hex(ReadWholeFile(files.PathOf("f"))), c.bytes) << what;
    const std::string read = std::string("⎕NREAD 1 ") + c.code + " ¯1 0";
    EXPECT_EQ(Do(read, CharacterCode(c.code) ? Show::kCodes : Show::kValue), c.readBack) << what;
  }
}

TEST_F(NativeFunctions, AFailureIsPrintedBeforeFileIoErrorAndKeptForNerror) {
  EXPECT_EQ(Do("'missing' ⎕NTIE 1"), "No such file or directory\nFILE I/O ERROR");
  EXPECT_EQ(Do("⎕NERROR"), "No such file or directory");
  EXPECT_EQ(Do("⎕NNUMS", Show::kShape), "0");

  WriteWholeFile(files.PathOf("f"), "0123456789");
  WriteWholeFile(files.PathOf("g"), "");
  ASSERT_EQ(Do("'f' ⎕NTIE 1 0"), "");
  ASSERT_EQ(Do("'f' ⎕NTIE 2 1"), "");
  ASSERT_EQ(Do("'g' ⎕NTIE 3"), "");
  const Case cases[] = {
      {"'g' ⎕NTIE 3", "Duplicate tie number"},
      {"(256⍴'a') ⎕NTIE 4", "Can't form pathname"},
      {"⎕NSIZE 9", "Invalid tie number"},
      {"'g' ⎕NERASE 1", "File name does not match tie number"},
      {"⎕NERASE 'missing'", "No such file or directory"},
      {"⎕NERASE 256⍴'a'", "Out of system memory"},
      {"5 ⎕NRESIZE 1", "Resize not allowed - file open for reading only"},
      {"⎕NREAD 2", "File open for writing only"},
      {"'x' ⎕NAPPEND 1", "File open for reading only"},
      {"⎕NREAD 1 0 11 0", "Insufficient data available"},
      {"⎕NREAD 1 0 ¯1 10", "Insufficient data available"},
      {"⎕NREAD 1 2 ¯1 4", "Wrong number of bytes remain for data type requested"},
      {"'b' ⎕NRENAME 'missing'", "No such file or directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Do(c.line), std::string(c.shown) + "\nFILE I/O ERROR") << c.line;
    EXPECT_EQ(Do("⎕NERROR"), c.shown) << c.line;
  }
  // ⎕NLOCK is refused as such, with its reason kept.
  EXPECT_EQ(Do("⎕NLOCK 1 2"), "NONCE ERROR");
  EXPECT_EQ(Do("⎕NERROR"), "File locking not supported under Mac OS");
  // Success leaves the last failure as it was.
  EXPECT_EQ(Do("⎕NSIZE 1"), "10");
  EXPECT_EQ(Do("⎕NERROR"), "File locking not supported under Mac OS");
  // A failed read leaves the file where it stood.
  EXPECT_EQ(Do("⎕NREAD 1 0 3"), "012");
  EXPECT_EQ(Do("⎕NREAD 1 2"), "Wrong number of bytes remain for data type requested\nFILE I/O ERROR");
  EXPECT_EQ(Do("⎕NREAD 1 0 2"), "34");
}

TEST_F(NativeFunctions, TiesChosenListedAndTyped) {
  WriteWholeFile(files.PathOf("f"), "");
  EXPECT_EQ(Do("'f' ⎕NTIE 0"), "1");
  EXPECT_EQ(Do("'f' ⎕NTIE 7"), "");
  EXPECT_EQ(Do("'f' ⎕NTIE 0"), "8");
  EXPECT_EQ(Do("⎕NNUMS"), "1 7 8");
  const std::string path = files.PathOf("f");
  EXPECT_EQ(Do("⎕NNAMES"), path + "\n" + path + "\n" + path);
  EXPECT_EQ(Do("⎕NNAMES", Show::kShape), "3 " + std::to_string(path.size()));
  EXPECT_EQ(Do("⎕NUNTIE 7 99 8"), "");
  EXPECT_EQ(Do("⎕NNUMS"), "1");
  EXPECT_EQ(Do("⎕NUNTIE 0⍴0"), "");
  EXPECT_EQ(Do("'g' ⎕NCREATE 0"), "2");
  EXPECT_EQ(Do("⎕NNAMES", Show::kShape), "2 " + std::to_string(files.PathOf("g").size()));

  EXPECT_EQ(Do("⎕NTYPE 'f'"), "");  // four blanks each
  EXPECT_EQ(Do("'TEXT' ⎕NTYPE 1"), "");
  EXPECT_EQ(Do("('' 'ZELK') ⎕NTYPE 'f'"), "");
  EXPECT_EQ(Do("⎕NTYPE 1"), " TEXT ZELK");
  EXPECT_EQ(Do("⎕NTYPE 1", Show::kShape), "2");
}

TEST_F(NativeFunctions, SizesAndPositionsPastTheIntegersAreFloats) {
  ASSERT_EQ(Do("'big' ⎕NCREATE 1"), "");
  EXPECT_EQ(Do("'Z' ⎕NWRITE 1 0 5E9"), "");
  EXPECT_EQ(Do("⎕NSIZE 1"), "5000000001");
  EXPECT_EQ(Do("'Y' ⎕NREPLACE 1 4294967296"), "");
  EXPECT_EQ(Do("⎕NREAD 1 0 1 5000000000"), "Z");
  EXPECT_EQ(Do("⎕NREAD 1 0 1 4294967296"), "Y");
  EXPECT_EQ(Do("2147483648 ⎕NRESIZE 1"), "");
  EXPECT_EQ(Do("⎕NSIZE 1"), "2147483648");
  EXPECT_EQ(Do("2147483647 ⎕NRESIZE 1"), "");
  EXPECT_EQ(Do("⎕NSIZE 1"), "2147483647");
  // A result the workspace cannot hold is WS FULL, and the file is not moved.
  ASSERT_EQ(Do("'AB' ⎕NREPLACE 1 0"), "");
  EXPECT_EQ(Do("⎕NREAD 1 0 1 0"), "A");
  EXPECT_EQ(Do("⎕NREAD 1 0 1E9 0"), "WS FULL");
  EXPECT_EQ(Do("⎕NREAD 1 0 ¯1 0"), "WS FULL");
  EXPECT_EQ(Do("⎕NREAD 1 0 1"), "B");
}

TEST_F(NativeFunctions, WritesAreCheckedWholeBeforeAnyByteMoves) {
  ASSERT_EQ(Do("'f' ⎕NCREATE 1"), "");
  EXPECT_EQ(Do("70000 ⎕NWRITE 1 163"), "DOMAIN ERROR");
  EXPECT_EQ(Do("1 2 70000 ⎕NWRITE 1 163"), "DOMAIN ERROR");
  EXPECT_EQ(Do("1E39 ⎕NWRITE 1 6"), "DOMAIN ERROR");
  EXPECT_EQ(Do("1 2.5 ⎕NWRITE 1 2"), "DOMAIN ERROR");
  EXPECT_EQ(Do("0 1 2 ⎕NWRITE 1 1"), "DOMAIN ERROR");
  EXPECT_EQ(Do("⎕NSIZE 1"), "0");
  // Nothing to write is no write: not even the tie is looked at.
  EXPECT_EQ(Do("'' ⎕NWRITE 99"), "");
  // A count of 0 reads nothing, anywhere.
  EXPECT_EQ(Do("⎕NREAD 99 2 0", Show::kShape), "0");
  // An array converted into more than the free space goes out in pieces,
  // all of it.
  ASSERT_EQ(Do("(40000⍴1 2 3) ⎕NWRITE 1 ¯3"), "");
  EXPECT_EQ(Do("⎕NSIZE 1"), "320000");
  EXPECT_EQ(Do("⎕NREAD 1 ¯3 4 0"), "1 2 3 1");
  EXPECT_EQ(Do("⎕NREAD 1 ¯3 3 319976"), "2 3 1");
  EXPECT_EQ(Do("⎕NREAD 1 11 2 0"), "0 0 1 1 1 1 1 1 1 1 1 1 0 0 0 0");  // 1.0 reversed: 3F F0
}

TEST_F(NativeFunctions, GrowingAndFailingThroughTheHostLayer) {
  ASSERT_EQ(Do("'f' ⎕NCREATE 1"), "");
  ASSERT_EQ(Do("'0123456789' ⎕NWRITE 1"), "");
  ASSERT_EQ(Do("⎕NREAD 1 0 2 3"), "34");
  files.host.writes.clear();
  EXPECT_EQ(Do("3010 ⎕NRESIZE 1"), "");
  EXPECT_TRUE(files.host.writes.empty());  // the host adds the zeros
  EXPECT_EQ(Do("⎕NREAD 1 0 1"), "5");  // the position kept

  files.host.FailWritesFrom(1, EIO);
  EXPECT_EQ(Do("'abc' ⎕NWRITE 1 0 4"), "Input/output error\nFILE I/O ERROR");
  EXPECT_EQ(Do("⎕NERROR"), "Input/output error");
  files.host.Heal();
  // A failed write leaves the file as it was: nothing written, and the
  // position where it stood before the write (after the read of 5).
  EXPECT_EQ(Do("⎕NREAD 1 0 3"), "678");
  EXPECT_EQ(Do("⎕NREAD 1 0 3 4"), "456");
  files.host.FailWritesFrom(1, 0);
  EXPECT_EQ(Do("'abc' ⎕NAPPEND 1"), "Problem writing to file\nFILE I/O ERROR");
  files.host.Heal();
  // A read the system has no memory for is memory refused, not a fault of
  // the file: WS FULL, with no text of the file's.
  files.host.FailReadsWith(ENOMEM);
  EXPECT_EQ(Do("⎕NREAD 1 0 3 0"), "WS FULL");
  files.host.FailReadsWith(EIO);
  EXPECT_EQ(Do("⎕NREAD 1 0 3 0"), "Input/output error\nFILE I/O ERROR");
  files.host.Heal();
  EXPECT_EQ(Do("⎕NREAD 1 0 3 0"), "012");
}

}  // namespace
}  // namespace zelk
