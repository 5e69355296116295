// Colon paths and POSIX paths, both ways, and the paths that cannot be
// converted.
#include "host/files/host_paths.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <string>

namespace zelk {
namespace {

TEST(HostPathConvert, BothWays) {
  struct Case {
    const char* colon;
    const char* posix;
  };
  const Case cases[] = {
      {"home:me:ws", "/home/me/ws"},
      {"home:me:", "/home/me/"},
      {":ws:a", "ws/a"},
      {":", "."},
      {"::a", "../a"},
      {":::a", "../../a"},
      {":a::b", "a/../b"},
      {"tmp:", "/tmp/"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(HostPathConvert(c.colon, PathForm::kPosix, out)) << c.colon;
    EXPECT_EQ(out, c.posix) << c.colon;
    ASSERT_TRUE(HostPathConvert(c.posix, PathForm::kColon, out)) << c.posix;
    EXPECT_EQ(out, c.colon) << c.posix;
  }
}

TEST(HostPathConvert, PathsAlreadyInTheFormAskedFor) {
  std::string out;
  for (const char* posix : {"/tmp/a:b", "name", "a b"}) {
    ASSERT_TRUE(HostPathConvert(posix, PathForm::kPosix, out));
    EXPECT_EQ(out, posix);
  }
  for (const char* colon : {"Disk:x", "name"}) {
    ASSERT_TRUE(HostPathConvert(colon, PathForm::kColon, out));
    EXPECT_EQ(out, colon);
  }
  // "." and ".." are converted; a "/:" reads as "/".
  ASSERT_TRUE(HostPathConvert("..", PathForm::kColon, out));
  EXPECT_EQ(out, "::");
  ASSERT_TRUE(HostPathConvert("/home/:me", PathForm::kColon, out));
  EXPECT_EQ(out, "home:me");
  ASSERT_TRUE(HostPathConvert("./a//b/", PathForm::kColon, out));
  EXPECT_EQ(out, ":a:b:");
}

TEST(HostPathConvert, WhatCannotBeConvertedIsRefusedWhole) {
  std::string out = "kept";
  const char* refused[] = {"/a/b:c", "/", "/..", ""};
  for (const char* path : refused) EXPECT_FALSE(HostPathConvert(path, PathForm::kColon, out)) << path;
  EXPECT_FALSE(HostPathConvert(std::string("a:b\0c", 5), PathForm::kPosix, out));
  EXPECT_FALSE(HostPathConvert(std::string("/a/\0b", 5), PathForm::kColon, out));
  // Never cut: a path of PATH_MAX bytes is refused, one shorter converted.
  const std::string longest = ":" + std::string(PATH_MAX - 2, 'x');
  ASSERT_TRUE(HostPathConvert(longest, PathForm::kPosix, out));
  EXPECT_EQ(out.size(), size_t(PATH_MAX - 2));
  EXPECT_FALSE(HostPathConvert(longest + "x", PathForm::kPosix, out));
  EXPECT_FALSE(HostPathConvert("/" + std::string(PATH_MAX, 'y'), PathForm::kPosix, out));
}

}  // namespace
}  // namespace zelk
