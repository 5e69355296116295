// The POSIX file services of component files: open modes and their waits,
// the whole-file lock and its retries, positioned reads and writes, create,
// rename and names.
#include "host/files/host_files.h"
#include "host/files/posix_native_host.h"
#include "host/files/whole_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "base/unicode_map.h"
#include "base/waits_on_others.h"
#include "host/exchange/host_error_text.h"
#include "interpreter/engine/task_services.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

// Counts the waits the services make; from the slice `attentionAt` on (-1:
// never), the task has an attention, which stops a wait.
class CountingTask : public TaskServices {
 public:
  void WriteSessionChar(uint8_t) override {}
  bool ReadTaskLine(std::string&) override { return false; }
  void SleepTask(uint32_t milliseconds) override { waits.push_back(milliseconds); }
  bool WaitInterrupted() override { return attentionAt >= 0 && int(waits.size()) >= attentionAt; }
  std::vector<uint32_t> waits;
  int attentionAt = -1;
  // The time slept, and whether every slice was short enough to hear an
  // attention in.
  uint32_t Slept() const {
    uint32_t total = 0;
    for (const uint32_t w : waits) total += w;
    return total;
  }
  bool Sliced() const {
    return std::all_of(waits.begin(), waits.end(), [](uint32_t w) { return w <= kWaitSliceMilliseconds; });
  }
};

class HostFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = temporary.path();
    path = folder + "/f";
    int32_t error = 0;
    ASSERT_EQ(files.CreateFile(path, error), hostfile::kDone);
  }
  HostFileRef Open(bool exclusive) {
    HostFileRef ref = kNoFile;
    int32_t error = 0;
    EXPECT_EQ(files.OpenFileReadWrite(path, exclusive, ref, error), hostfile::kDone);
    return ref;
  }
  void Close(HostFileRef ref) {
    int32_t error = 0;
    files.CloseFile(ref, error);
  }

  test::TemporaryFolder temporary;
  CountingTask task;
  PosixHostFiles files{&task, HostFileTiming{20, 500, 100}};
  std::string folder, path;
};

TEST_F(HostFiles, OpenModesExcludeEachOtherAsPermissionsDo) {
  struct Case {
    bool firstExclusive, secondExclusive;
    int result;
  };
  for (const Case& c : {Case{false, false, hostfile::kDone}, Case{false, true, hostfile::kBusy},
                        Case{true, false, hostfile::kBusy}, Case{true, true, hostfile::kBusy}}) {
    task.waits.clear();
    const HostFileRef first = Open(c.firstExclusive);
    HostFileRef second = kNoFile;
    int32_t error = 0;
    EXPECT_EQ(files.OpenFileReadWrite(path, c.secondExclusive, second, error), c.result);
    // A busy file is tried 20 times, each try followed by its 30-tick wait,
    // slept in slices that hear an attention.
    EXPECT_EQ(task.Slept(), c.result == hostfile::kBusy ? 20u * 500u : 0u);
    EXPECT_TRUE(task.Sliced());
    if (second != kNoFile) Close(second);
    Close(first);
  }
  // Reading only takes no part in it.
  const HostFileRef exclusive = Open(true);
  HostFileRef reader = kNoFile;
  int32_t error = 0;
  EXPECT_EQ(files.OpenFileRead(path, reader, error), hostfile::kDone);
  Close(reader);
  Close(exclusive);
  EXPECT_EQ(files.OpenFileReadWrite(folder + "/missing", true, reader, error), hostfile::kNotFound);
  EXPECT_EQ(files.OpenFileRead(folder + "/missing", reader, error), hostfile::kNotFound);
}

TEST_F(HostFiles, TheWholeFileLockRetries) {
  const HostFileRef holder = Open(false), other = Open(false);
  int32_t error = 0;
  ASSERT_EQ(files.LockFile(holder, 0, error), hostfile::kDone);
  struct Case {
    int retries;
    size_t waits;
  };
  for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{3, 4}}) {
    task.waits.clear();
    EXPECT_EQ(files.LockFile(other, c.retries, error), hostfile::kBusy) << c.retries;
    EXPECT_EQ(task.Slept(), c.waits * 100) << c.retries;
    EXPECT_TRUE(task.Sliced());
  }
  int32_t unlockError = 0;
  EXPECT_EQ(files.UnlockFile(holder, unlockError), hostfile::kDone);
  // A reference that is no open file: the failure is told.
  EXPECT_EQ(files.UnlockFile(-1, unlockError), hostfile::kError);
  EXPECT_EQ(unlockError, EBADF);
  EXPECT_EQ(files.LockFile(other, 0, error), hostfile::kDone);
  // The lock does not stand in the way of opening the file.
  const HostFileRef third = Open(false);
  Close(third);
  Close(other);
  Close(holder);
}

TEST_F(HostFiles, PositionedReadsAndWrites) {
  const HostFileRef ref = Open(true);
  int32_t error = 0;
  const uint8_t bytes[4] = {1, 2, 3, 4};
  ASSERT_EQ(files.WriteAt(ref, 1000, bytes, 4, error), hostfile::kDone);
  EXPECT_EQ(files.FileSize(ref, error), 1004);
  std::vector<uint8_t> back(1004, 0xFF);
  ASSERT_EQ(files.ReadAt(ref, 0, back.data(), back.size(), error), hostfile::kDone);
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 1000), std::vector<uint8_t>(1000, 0));
  EXPECT_EQ(std::vector<uint8_t>(back.begin() + 1000, back.end()), std::vector<uint8_t>(bytes, bytes + 4));
  EXPECT_EQ(files.ReadAt(ref, 1002, back.data(), 4, error), hostfile::kError);  // short
  EXPECT_NE(error, 0);
  HostFileRef closing = ref;
  EXPECT_EQ(files.CloseFile(closing, error), hostfile::kDone);
  EXPECT_EQ(closing, kNoFile);
}

TEST_F(HostFiles, CreateRenameDelete) {
  int32_t error = 0;
  EXPECT_EQ(files.CreateFile(path, error), hostfile::kError);  // it exists
  // A component file's type and creator, where the file system keeps them.
  PosixNativeHost native(nullptr);
  FileTypeCreator codes{};
  ASSERT_EQ(native.GetTypeCreator(path, codes, error), 0);
  if (codes.type[0] != ' ') {
    EXPECT_EQ(std::string(codes.type, codes.type + 4), "ZKFL");
    EXPECT_EQ(std::string(codes.creator, codes.creator + 4), "DIVa");
  }
  std::filesystem::create_directory(folder + "/b");
  EXPECT_EQ(files.RenameFile(path, folder + "/b/y", error), hostfile::kError);
  EXPECT_TRUE(std::filesystem::exists(path));
  ASSERT_EQ(files.RenameFile(path, folder + "/y", error), hostfile::kDone);
  EXPECT_TRUE(std::filesystem::exists(folder + "/y"));
  ASSERT_EQ(files.CreateFile(path, error), hostfile::kDone);
  EXPECT_EQ(files.RenameFile(path, folder + "/y", error), hostfile::kError);  // never over a file
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(files.DeleteFile(path, error), hostfile::kDone);
  EXPECT_EQ(files.DeleteFile(path, error), hostfile::kError);
  EXPECT_FALSE(files.ErrorText(error).empty());
  EXPECT_EQ(files.ErrorText(0), "No error message available");
}

// A named pipe nobody writes to (or reads from) is refused at once, by what
// it is, by every service that opens a path for one direction only: the
// session hung in ⎕NTIE of a pipe for reading or writing and in )IN of one.
TEST_F(HostFiles, ANamedPipeIsNeverWaitedFor) {
  const std::string pipe = folder + "/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  int32_t error = 0;
  HostFileRef ref = kNoFile;
  // No component file: refused by what it is.
  EXPECT_EQ(files.OpenFileRead(pipe, ref, error), hostfile::kError);
  EXPECT_EQ(HostErrorText(error), "Is a named pipe, not a file");
  EXPECT_EQ(files.OpenFileReadWrite(pipe, false, ref, error), hostfile::kError);
  EXPECT_EQ(HostErrorText(error), "Is a named pipe, not a file");
  // No native file either, for reading or writing.
  PosixNativeHost native(nullptr);
  for (const int access : {nativeaccess::kRead, nativeaccess::kWrite}) {
    error = 0;
    EXPECT_LT(native.OpenExisting(pipe, access, error), 0);
    EXPECT_EQ(HostErrorText(error), "Is a named pipe, not a file");
  }
  std::vector<uint8_t> bytes;
  EXPECT_EQ(ReadWholeFile(pipe, 1000, &bytes), own_error::kIsANamedPipe);
}

// A wait for a file another holder keeps hears the task in every slice: an
// attention (or the session's ending, which the task reports the same way)
// ends it at once, and the open or the lock answers kInterrupted instead of
// trying on.
TEST_F(HostFiles, AnAttentionEndsTheWaitForAnotherHolder) {
  const HostFileRef holder = Open(true);
  task.attentionAt = 3;
  HostFileRef second = kNoFile;
  int32_t error = 0;
  EXPECT_EQ(files.OpenFileReadWrite(path, true, second, error), hostfile::kInterrupted);
  EXPECT_EQ(task.waits.size(), 3u);
  Close(holder);
  const HostFileRef sharer = Open(false), other = Open(false);
  ASSERT_EQ(files.LockFile(sharer, 0, error), hostfile::kDone);
  task.waits.clear();
  EXPECT_EQ(files.LockFile(other, 50, error), hostfile::kInterrupted);
  EXPECT_EQ(task.waits.size(), 3u);
  Close(other);
  Close(sharer);
}

// A file of a fixed layout is read only when it has exactly its size.
TEST(WholeFiles, AFileOfAFixedSizeIsReadOnlyWhole) {
  test::TemporaryFolder folder;
  const std::string path = folder / "keys.mkm";
  std::vector<uint8_t> bytes;
  for (const size_t size : {size_t(473), size_t(475), size_t(0)}) {
    test::WriteWholeFile(path, std::string(size, 'k'));
    EXPECT_NE(ReadFileOfSize(path, kKeymapFileBytes, &bytes), 0) << size;
    EXPECT_TRUE(bytes.empty()) << size;
  }
  test::WriteWholeFile(path, std::string(kKeymapFileBytes, 'k'));
  EXPECT_EQ(ReadFileOfSize(path, kKeymapFileBytes, &bytes), 0);
  EXPECT_EQ(bytes.size(), kKeymapFileBytes);
  EXPECT_EQ(ReadFileOfSize(folder / "none", kKeymapFileBytes, &bytes), ENOENT);
}

// A component file tied anywhere is neither emptied, opened for writing nor
// removed by the native file functions (⎕NCREATE emptied a tied component
// file under its tie); reading it is no harm.
TEST_F(HostFiles, NativeFilesKeepOffATiedComponentFile) {
  int32_t error = 0;
  HostFileRef ref = kNoFile;
  ASSERT_EQ(files.OpenFileReadWrite(path, true, ref, error), hostfile::kDone);
  ASSERT_EQ(files.WriteAt(ref, 0, "data", 4, error), hostfile::kDone);
  PosixNativeHost native(nullptr);
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    if (!exclusive) {
      ASSERT_EQ(files.CloseFile(ref, error), hostfile::kDone);
      ASSERT_EQ(files.OpenFileReadWrite(path, false, ref, error), hostfile::kDone);
    }
    EXPECT_LT(native.CreateTruncate(path, 0644, error), 0);
    EXPECT_EQ(error, EBUSY);
    for (const int access : {nativeaccess::kWrite, nativeaccess::kReadWrite}) {
      EXPECT_LT(native.OpenExisting(path, access, error), 0) << access;
      EXPECT_EQ(error, EBUSY);
    }
    const int reading = native.OpenExisting(path, nativeaccess::kRead, error);
    ASSERT_GE(reading, 0);
    EXPECT_EQ(native.Close(reading, error), 0);
    EXPECT_EQ(native.Remove(path, error), -1);
    EXPECT_EQ(error, EBUSY);
    EXPECT_EQ(files.FileSize(ref, error), 4);
  }
  ASSERT_EQ(files.CloseFile(ref, error), hostfile::kDone);
  const int created = native.CreateTruncate(path, 0644, error);
  ASSERT_GE(created, 0);
  EXPECT_EQ(native.Close(created, error), 0);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(native.Remove(path, error), 0);
}

TEST_F(HostFiles, NamesInTheInternalCharacterSet) {
  std::vector<uint8_t> name;
  for (const char32_t c : std::u32string(U"/tmp/A\u2206b\u2375")) name.push_back(UnicodeToInternalChar(c));
  std::string host;
  ASSERT_TRUE(files.NameToPath(name.data(), name.size(), host));
  EXPECT_EQ(host, "/tmp/A\u2206b\u2375");
  const std::vector<uint8_t> tooLong(256, UnicodeToInternalChar('x'));
  EXPECT_FALSE(files.NameToPath(tooLong.data(), tooLong.size(), host));
  EXPECT_TRUE(files.NameToPath(tooLong.data(), 255, host));
}

TEST_F(HostFiles, TheComponentFilesOfAFolder) {
  // `f` (made by CreateFile) is a component file by its type, where the file
  // system keeps types; the others by their names, in any case.
  int32_t error = 0;
  for (const char* name : {"DATA.AQF", "a.aqf", "notes.txt", ".aqf", "b.aqfx"})
    std::ofstream(folder + "/" + name) << "x";
  std::filesystem::create_directory(folder + "/x.aqf");
  ASSERT_EQ(files.CreateFile(folder + "/typed.bin", error), hostfile::kDone);
  PosixNativeHost native(nullptr);
  FileTypeCreator codes{};
  ASSERT_EQ(native.GetTypeCreator(path, codes, error), 0);
  const bool typed = codes.type[0] != ' ';
  std::vector<std::string> expected = {"DATA", "a"};
  if (typed) expected = {"DATA", "a", "f", "typed"};
  EXPECT_EQ(files.ListComponentFolder(folder), expected);
  EXPECT_TRUE(files.ListComponentFolder(folder + "/none").empty());

  std::string host;
  ASSERT_TRUE(files.FolderPath(-1, nullptr, 0, host));
  EXPECT_EQ(host, ".");
  std::vector<uint8_t> text;
  for (char c : folder) text.push_back(UnicodeToInternalChar(char32_t(c)));
  ASSERT_TRUE(files.FolderPath(-1, text.data(), text.size(), host));
  EXPECT_EQ(host, folder);
  ASSERT_TRUE(files.FolderPath(0, nullptr, 0, host));
  EXPECT_EQ(host, "./");
}

}  // namespace
}  // namespace zelk
