// The native-file services of the task link on real files: each answers as
// its request says and keeps the error number of a failure.
#include "host/files/link_file_services.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/exchange/host_text.h"
#include "support/native_files.h"

namespace zelk {
namespace {

using test::ReadWholeFile;
using test::WriteWholeFile;

class LinkFiles : public ::testing::Test {
 protected:
  test::NativeFiles files;
  LinkFileServices link{files.host};
};

TEST_F(LinkFiles, CreateOpenReadWriteSeekAndClose) {
  WriteWholeFile(files.PathOf("f"), "old");
  const int d = link.NativeCreateOpen(files.PathOf("f"), 0644);
  ASSERT_GE(d, 0);
  EXPECT_EQ(ReadWholeFile(files.PathOf("f")), "");  // emptied
  EXPECT_EQ(link.NativeWriteDescriptor(d, "0123456789", 10), 10);
  EXPECT_EQ(link.NativeSeekChecked(d, false, 2, 0), 2);
  char buffer[8] = {};
  EXPECT_EQ(link.NativeReadDescriptor(d, buffer, 3), 3);
  EXPECT_STREQ(buffer, "234");
  EXPECT_EQ(link.NativeSeek(d, -1, 2), 9);
  EXPECT_EQ(link.NativeSeekChecked(d, true, 0, 0), -1);   // the link has failed
  EXPECT_EQ(link.NativeSeekChecked(d, false, -1, 1), -1);  // a negative offset
  EXPECT_EQ(link.NativeCloseDescriptor(d), 0);
  EXPECT_EQ(link.NativeCloseDescriptor(d), -1);
  EXPECT_EQ(link.lastError(), EBADF);
  link.ClearHostErrno();
  EXPECT_EQ(link.lastError(), 0);
}

TEST_F(LinkFiles, OpenNeedsAnExistingFileAndOpensByModeAndThree) {
  EXPECT_EQ(link.NativeOpenExisting(files.PathOf("missing"), 2), -1);
  EXPECT_EQ(link.lastError(), ENOENT);
  WriteWholeFile(files.PathOf("f"), "abc");
  const int reader = link.NativeOpenExisting(files.PathOf("f"), 4);  // 4 AND 3 is 0: read only
  ASSERT_GE(reader, 0);
  EXPECT_EQ(link.NativeWriteDescriptor(reader, "x", 1), -1);
  EXPECT_EQ(link.lastError(), EBADF);
  const int writer = link.NativeOpenExisting(files.PathOf("f"), 5);  // write only
  ASSERT_GE(writer, 0);
  char c;
  EXPECT_EQ(link.NativeReadDescriptor(writer, &c, 1), -1);
  link.NativeCloseDescriptor(reader);
  link.NativeCloseDescriptor(writer);
}

TEST_F(LinkFiles, ResizeRenameRemove) {
  const int d = link.NativeCreateOpen(files.PathOf("f"), 0644);
  ASSERT_GE(d, 0);
  ASSERT_EQ(link.NativeWriteDescriptor(d, "abcdef", 6), 6);
  ASSERT_EQ(link.NativeSeekChecked(d, false, 1, 0), 1);
  files.host.writes.clear();
  EXPECT_EQ(link.NativeResizeDescriptor(d, 6, 3006), 0);
  EXPECT_TRUE(files.host.writes.empty());  // the host adds the zeros
  EXPECT_EQ(ReadWholeFile(files.PathOf("f")), "abcdef" + std::string(3000, '\0'));
  EXPECT_EQ(link.NativeSeek(d, 0, 1), 1);  // the position kept
  EXPECT_EQ(link.NativeResizeDescriptor(d, 3006, 2), 0);
  EXPECT_EQ(ReadWholeFile(files.PathOf("f")), "ab");
  files.host.FailWritesFrom(1, ENOSPC);
  EXPECT_EQ(link.NativeResizeDescriptor(d, 2, 10), 68);
  EXPECT_EQ(link.lastError(), ENOSPC);
  files.host.Heal();
  link.NativeCloseDescriptor(d);

  EXPECT_EQ(link.NativeRenamePath(files.PathOf("f"), files.PathOf("g")), 0);
  EXPECT_EQ(link.NativeRenamePath(files.PathOf("f"), files.PathOf("h")), -1);
  EXPECT_EQ(link.lastError(), ENOENT);
  EXPECT_EQ(link.NativeRemovePath(files.PathOf("g")), 0);
  EXPECT_EQ(link.NativeRemovePath(files.PathOf("g")), -1);
}

TEST_F(LinkFiles, TypeCreatorAndTheRefusedLock) {
  WriteWholeFile(files.PathOf("f"), "");
  const std::string type = HostTextToInternal("TEXT");
  const auto* codes = reinterpret_cast<const uint8_t*>(type.data());
  EXPECT_EQ(link.NativeSetTypeCreator(files.PathOf("f"), codes, 4, nullptr, 0), 0);
  EXPECT_EQ(link.NativeSetTypeCreator(files.PathOf("f"), codes, 2, nullptr, 0), 20);
  uint8_t buffer[511];
  int32_t typeLength = 0, creatorLength = 0;
  ASSERT_EQ(link.NativeGetTypeCreator(files.PathOf("f"), buffer, sizeof buffer, typeLength,
                                      creatorLength),
            0);
  EXPECT_EQ(std::string(buffer, buffer + 10), type + '\0' + HostTextToInternal("    ") + '\0');
  EXPECT_EQ(typeLength, 4);
  EXPECT_EQ(creatorLength, 4);
  EXPECT_EQ(link.NativeGetTypeCreator(files.PathOf("f"), buffer, 9, typeLength, creatorLength), 4);
  EXPECT_EQ(link.NativeGetTypeCreator(files.PathOf("missing"), buffer, 511, typeLength,
                                      creatorLength),
            68);
  EXPECT_EQ(link.lastError(), ENOENT);

  char text[64];
  EXPECT_EQ(link.RefuseNativeLock(3, text, sizeof text), 24);
  EXPECT_STREQ(text, "File locking not supported under Mac OS");
  EXPECT_EQ(link.lastError(), -1);
  EXPECT_EQ(link.RefuseNativeLock(3, text, 5), 24);
  EXPECT_STREQ(text, "File");
}

}  // namespace
}  // namespace zelk
