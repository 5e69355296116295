#include <gtest/gtest.h>

#include "host/resources/exception.h"
#include "host/resources/resource_store.h"
#include "host/resources/stream.h"
#include "platform/framework/resource_compiler.h"

namespace zelk {
namespace {

TEST(Stream, ReadsBigEndianAndRefusesToReadPastTheEnd) {
  const uint8_t bytes[] = {0x01, 0x02, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x05, 2, 'o', 'k', 9};
  LStream s(bytes);
  EXPECT_EQ(s.ReadU16(), 0x0102);
  EXPECT_EQ(s.ReadS16(), -2);
  EXPECT_EQ(s.ReadU32(), 5u);
  EXPECT_EQ(s.ReadPString(), "ok");
  EXPECT_THROW(s.ReadU16(), LException);
  EXPECT_EQ(s.ReadU8(), 9) << "a failed read moves nothing";
  const uint8_t long_pstring[] = {200, 'a'};
  LStream t(long_pstring);
  EXPECT_THROW(t.ReadPString(), LException);
}

TEST(ResourceStore, RoundTripsAndRefusesDamage) {
  ResourceStore store;
  store.Add(OSType("STR#"), 128, "Messages", {0, 1, 2, 'h', 'i'});
  store.Add(OSType("CURS"), -5, "", std::vector<uint8_t>(68, 7));
  std::vector<uint8_t> bytes = store.Serialize();
  ResourceStore back = ResourceStore::FromBytes(bytes);
  EXPECT_EQ(back.Count(), 2u);
  EXPECT_EQ(back.NameOf(OSType("STR#"), 128), "Messages");
  EXPECT_EQ(back.FindIdByName(OSType("STR#"), "Messages"), 128);
  EXPECT_EQ(back.Get(OSType("CURS"), -5).size(), 68u);
  EXPECT_FALSE(back.Find(OSType("CURS"), 5));
  EXPECT_THROW(back.Get(OSType("PPob"), 1), LException);

  std::vector<std::vector<uint8_t>> damaged;
  damaged.push_back({});
  damaged.push_back(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));  // data cut short
  std::vector<uint8_t> bad_magic = bytes;
  bad_magic[0] = 'X';
  damaged.push_back(bad_magic);
  std::vector<uint8_t> huge_count = bytes;
  huge_count[6] = 0x7F;  // count 0x7F000002
  damaged.push_back(huge_count);
  for (const auto& d : damaged) {
    try {
      ResourceStore::FromBytes(d);
      ADD_FAILURE() << "accepted " << d.size() << " damaged bytes";
    } catch (const LException& e) {
      EXPECT_EQ(e.Code(), error_code::kBadResourceFile);
    }
  }
}

struct CompileCase {
  const char* name;
  const char* source;
  std::vector<uint8_t> bytes;
};

class ResourceCompiler : public ::testing::TestWithParam<CompileCase> {};

TEST_P(ResourceCompiler, CompilesItems) {
  const CompileCase& c = GetParam();
  ResourceStore store;
  std::string source = std::string("resource 'test' 1 {") + c.source + "}";
  ResourceCompileResult result = CompileResourceSource(source, "t.zr", ".", store);
  ASSERT_TRUE(result.ok) << result.error;
  auto data = store.Get(OSType("test"), 1);
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), c.bytes) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Items, ResourceCompiler,
    ::testing::Values(CompileCase{"numbers", "u8 1 2 s16 -2 u32 0x01020304",
                                  {1, 2, 0xFF, 0xFE, 1, 2, 3, 4}},
                      CompileCase{"codes", "ostype 'abcd' s32 'TEXT'", {'a', 'b', 'c', 'd', 'T', 'E', 'X', 'T'}},
                      CompileCase{"texts", R"(pstr "é\n" cstr "a" bytes "\x41")", {2, 0xE9, '\n', 'a', 0, 0x41}},
                      CompileCase{"strings", R"(strings "a" "bc")", {0, 2, 1, 'a', 2, 'b', 'c'}},
                      CompileCase{"hex and bits", R"(hex "0a ff" bits "#..#......#")", {0x0A, 0xFF, 0x90, 0x20}},
                      CompileCase{"records", "objd { u8 7 } begs ends end.",
                                  {'o', 'b', 'j', 'd', 0, 0, 0, 1, 7, 'b', 'e', 'g', 's', 'e', 'n', 'd', 's', 'e', 'n', 'd', '.'}},
                      CompileCase{"pane",
                                  "pane id=3 size=80 20 at=5 6 bind=1 0 1 0 visible=0",
                                  {0, 0, 0, 3, 0, 80, 0, 20, 0, 1, 1, 0, 1, 0, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 0}}));

TEST(ResourceCompilerErrors, NameTheLine) {
  struct Bad {
    const char* source;
    const char* error;
  } cases[] = {
      {"resource 'x' 1 {}", "t.zr:1: a code is four characters in quotes"},
      {"resource 'test' 1 {\n u8 256 }", "t.zr:2: a number out of range: 256"},
      {"resource 'test' 1 {\n\n frob }", "t.zr:3: unknown item frob"},
      {"resource 'test' 1 { pstr \"⍴\" }", "t.zr:1: a character beyond U+00FF in a text"},
      {"resource 'test' 1 { u8 1 ", "t.zr:1: a { is not closed"},
      {"resource 'test' 99999 { }", "t.zr:1: a resource id is 16 bits"},
      {"resource 'test' 1 { pane id }", "t.zr:1: unknown item id"},
      {"resource 'test' 1 { pane size=1 }", "t.zr:1: expected a number"},
      {"resource 'test' 1 { file \"/no/such\" }", "t.zr:1: cannot read .//no/such"},
  };
  for (const Bad& bad : cases) {
    ResourceStore store;
    ResourceCompileResult result = CompileResourceSource(bad.source, "t.zr", ".", store);
    EXPECT_FALSE(result.ok) << bad.source;
    EXPECT_EQ(result.error, bad.error) << bad.source;
  }
}

TEST(ApplicationResources, HoldTheCursorsAndPatterns) {
  std::string error;
  auto store = ResourceStore::Load(ZELK_RESOURCE_FILE, &error);
  ASSERT_TRUE(store) << error;
  for (int16_t id = 128; id <= 141; ++id) {
    if (id == 130) continue;
    auto cursor = store->Find(OSType("CURS"), id);
    ASSERT_TRUE(cursor) << id;
    EXPECT_EQ(cursor->size(), 68u) << id;
  }
  for (int16_t id = 128; id <= 137; ++id) EXPECT_EQ(store->Get(OSType("PAT "), id).size(), 8u) << id;
  EXPECT_TRUE(store->Find(OSType("MENU"), 12345));
}

}  // namespace
}  // namespace zelk
