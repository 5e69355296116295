#include "components/base/mem_ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <thread>

#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

class Lines : public TStringsSink {
 public:
  void Clear() override { items.clear(); }
  void Add(const AnsiString& text) override { items.push_back(text.ToStdString()); }
  std::vector<std::string> items;
};

std::string Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

mode_t CurrentMask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(MemIniFile, ReadsAndWritesBack) {
  test::TemporaryFolder folder;
  std::string path = Write(folder.path() + "/a.ini", "[A]\r  x = 1 \ny\r\n[A]\nz=2\n=v\n;comment\n");
  TMemIniFile ini(AnsiString(path.c_str()));
  EXPECT_EQ(ini.ReadString(AnsiString("A"), AnsiString("x"), AnsiString("d")), AnsiString("1"));
  EXPECT_EQ(ini.ReadString(AnsiString("A"), AnsiString("y"), AnsiString("d")), AnsiString("d"))
      << "an empty value reads as the default";
  EXPECT_EQ(ini.ReadString(AnsiString("A"), AnsiString("z"), AnsiString("d")), AnsiString("2"))
      << "the keys of a second header of the same name join the first section";
  EXPECT_EQ(ini.ReadString(AnsiString("a"), AnsiString("x"), AnsiString("d")), AnsiString("d"));
  Lines sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections.items, (std::vector<std::string>{"A", "A"}));
  ASSERT_EQ(ini.UpdateFile(), 0);
  EXPECT_EQ(Read(path), "\n[A]\nx=1\ny\nz=2\n=v\n;comment\n\n[A]\n");
}

// The desktop preferences hold the screen set's names (a workspace's and a
// window's, ⍬ among them): the file takes them in UTF-8, and reads them
// back as they were, as it does a line of an older file that holds the
// screen set's bytes.  A file made is its user's alone; one that is there
// keeps its permissions.
TEST(MemIniFile, ScreenTextGoesToTheFileInUtf8AndBack) {
  test::TemporaryFolder folder;
  const std::string path = folder.path() + "/desktop";
  const std::string section = InternalToScreenString(HostTextToInternal("ws_⍬_ü:LOOP2"));
  {
    TMemIniFile ini(AnsiString(path.c_str()), IniText::kScreen);
    ini.WriteInteger(AnsiString(section), AnsiString("top"), 40);
    ASSERT_EQ(ini.UpdateFile(), 0);
  }
  EXPECT_EQ(Read(path), "\n[ws_⍬_ü:LOOP2]\ntop=40\n");
  struct stat made {};
  ASSERT_EQ(stat(path.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0600u & ~CurrentMask());
  chmod(path.c_str(), 0640);
  Write(path, Read(path) + "[" + InternalToScreenString(HostTextToInternal("old ⍬")) + "]\nleft=7\n");
  TMemIniFile again(AnsiString(path.c_str()), IniText::kScreen);
  EXPECT_EQ(again.ReadInteger(AnsiString(section), AnsiString("top"), 0), 40);
  EXPECT_EQ(again.ReadInteger(AnsiString(InternalToScreenString(HostTextToInternal("old ⍬"))), AnsiString("left"), 0), 7);
  ASSERT_EQ(again.UpdateFile(), 0);
  ASSERT_EQ(stat(path.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0640u);
  // Host text (paths: the other preferences) stays as it is.
  TMemIniFile other(AnsiString((folder.path() + "/other").c_str()));
  other.WriteString(AnsiString("Recent"), AnsiString("1"), AnsiString("/h/ws_⍬_ü"));
  ASSERT_EQ(other.UpdateFile(), 0);
  EXPECT_EQ(Read(folder.path() + "/other"), "\n[Recent]\n1=/h/ws_⍬_ü\n");
}

// A line is read whole however long it is, and a long value is written
// whole and read back so.
TEST(MemIniFile, LongLinesAreReadAndWrittenWhole) {
  test::TemporaryFolder folder;
  std::string path =
      Write(folder.path() + "/b.ini", "[S]\n" + std::string(600, 'k') + "\nnext=1\n");
  TMemIniFile ini(AnsiString(path.c_str()));
  Lines keys;
  ini.ReadSection(AnsiString("S"), keys);
  EXPECT_EQ(keys.items, (std::vector<std::string>{std::string(600, 'k'), "next"}));
  const std::string value = "/home/" + std::string(5000, 'v');
  ini.WriteString(AnsiString("S"), AnsiString("path"), AnsiString(value.c_str()));
  ASSERT_EQ(ini.UpdateFile(), 0);
  TMemIniFile again(AnsiString(path.c_str()));
  EXPECT_EQ(again.ReadString(AnsiString("S"), AnsiString("path"), AnsiString("")).ToStdString(), value);
  EXPECT_EQ(again.ReadString(AnsiString("S"), AnsiString("next"), AnsiString("")).ToStdString(), "1");
}

TEST(MemIniFile, DeletingTheLastKeyRemovesTheSection) {
  TMemIniFile ini(AnsiString(""));
  ini.WriteString(AnsiString("S"), AnsiString("k"), AnsiString("v"));
  ini.WriteInteger(AnsiString("S"), AnsiString("n"), -12);
  Lines values;
  ini.ReadSectionValues(AnsiString("S"), values);
  EXPECT_EQ(values.items, (std::vector<std::string>{"k=v", "n=-12"}));
  ini.DeleteKey(AnsiString("S"), AnsiString("k"));
  EXPECT_TRUE(ini.SectionExists(AnsiString("S")));
  ini.DeleteKey(AnsiString("S"), AnsiString("n"));
  EXPECT_FALSE(ini.SectionExists(AnsiString("S")));
}

TEST(MemIniFile, AValueThatIsNotAnIntegerGivesTheDefault) {
  TMemIniFile ini(AnsiString(""));
  ini.WriteString(AnsiString("Win"), AnsiString("left"), AnsiString(" 120 "));
  ini.WriteString(AnsiString("Win"), AnsiString("top"), AnsiString("12px"));
  EXPECT_EQ(ini.ReadInteger(AnsiString("Win"), AnsiString("left"), 5), 120);
  EXPECT_EQ(ini.ReadInteger(AnsiString("Win"), AnsiString("top"), 5), 5);
  EXPECT_EQ(ini.ReadInteger(AnsiString("Win"), AnsiString("none"), 7), 7);
}

TEST(MemIniFile, AFailedWriteIsReportedAndKeepsTheOldFile) {
  test::TemporaryFolder folder;
  std::string path = Write(folder.path() + "/c.ini", "[Old]\nk=1\n");
  TMemIniFile ini(AnsiString(path.c_str()));
  ini.WriteString(AnsiString("New"), AnsiString("k"), AnsiString("2"));
  chmod(folder.path().c_str(), 0500);
  int result = ini.UpdateFile();
  chmod(folder.path().c_str(), 0700);
  if (geteuid() != 0) {
    EXPECT_NE(result, 0);
    EXPECT_EQ(Read(path), "[Old]\nk=1\n");
  }
  TMemIniFile missing_folder(AnsiString((folder.path() + "/no/such/d.ini").c_str()));
  EXPECT_NE(missing_folder.UpdateFile(), 0);
  ASSERT_EQ(ini.UpdateFile(), 0);
  EXPECT_EQ(Read(path), "\n[Old]\nk=1\n\n[New]\nk=2\n");
}

// An INI file with nothing in it is not made where none is (an ending
// with nothing to keep left empty files); one that is there is emptied.
TEST(MemIniFile, NothingToKeepMakesNoFile) {
  test::TemporaryFolder folder;
  const std::string path = folder.path() + "/empty.ini";
  TMemIniFile fresh(AnsiString(path.c_str()));
  ASSERT_EQ(fresh.UpdateFile(), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  Write(path, "[Old]\nk=1\n");
  TMemIniFile old(AnsiString(path.c_str()));
  old.EraseSection(AnsiString("Old"));
  ASSERT_EQ(old.UpdateFile(), 0);
  EXPECT_EQ(Read(path), "");
}

// The desktop and other INI files beside the preference file are read at
// start-up: one that is a named pipe or a device must never hold it.
TEST(MemIniFile, AFileThatIsNoFileOfSettingsReadsAsEmptyWithoutWaiting) {
  test::TemporaryFolder folder;
  const std::string pipe = folder.path() + "/pipe.ini";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string zero = folder.path() + "/zero.ini";
  std::filesystem::create_symlink("/dev/zero", zero);
  for (const std::string& path : {pipe, zero}) {
    SCOPED_TRACE(path);
    auto sections = std::make_shared<std::promise<size_t>>();
    std::future<size_t> read = sections->get_future();
    // Left to the end of the process should the read never end.
    std::thread([path, sections] {
      TMemIniFile ini(AnsiString(path.c_str()));
      Lines names;
      ini.ReadSections(names);
      sections->set_value(names.items.size());
    }).detach();
    ASSERT_EQ(read.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(read.get(), 0u);
  }
}

}  // namespace
}  // namespace zelk
