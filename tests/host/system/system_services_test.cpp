// The host's small services: the time of day read afresh, the processor
// time, date and time texts, the Documents folder, private temporary files
// and the bundle's name.
#include "host/system/system_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <set>
#include <string>
#include <thread>


namespace zelk {
namespace {

TEST(SystemServices, DatesAndTimesOfDay) {
  std::tm first{};
  first.tm_year = 100;  // 2000
  first.tm_mon = 0;
  first.tm_mday = 1;
  EXPECT_EQ(TimeOfDayOf(first, 0).date, 10100);
  std::tm last{};
  last.tm_year = 199;  // 2099
  last.tm_mon = 11;
  last.tm_mday = 31;
  last.tm_hour = 23;
  last.tm_min = 59;
  last.tm_sec = 59;
  const TimeOfDay t = TimeOfDayOf(last, 999);
  EXPECT_EQ(t.date, 123199);
  EXPECT_EQ(t.milliseconds, 86399999);
}

TEST(SystemServices, TheClockIsReadAtEveryCall) {
  const TimeOfDay before = HostTimeOfDay();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  const TimeOfDay after = HostTimeOfDay();
  // Unless midnight came between them, the second reading is later by the
  // time slept.
  if (after.date == before.date) {
    EXPECT_GE(after.milliseconds - before.milliseconds, 110);
    EXPECT_LT(after.milliseconds - before.milliseconds, 5000);
  }
}

TEST(SystemServices, ProcessorTimeGrowsWithWork) {
  // Work until the processor time has grown, however busy the machine.
  const uint32_t start = HostCpuTimeMs();
  volatile double x = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (HostCpuTimeMs() < start + 20 && std::chrono::steady_clock::now() < until)
    for (int i = 0; i < 100000; ++i) x = x + 1;
  EXPECT_GE(HostCpuTimeMs(), start + 20);
}

TEST(SystemServices, DateAndTimeTexts) {
  std::setlocale(LC_TIME, "C");
  DateRecord r;
  r.year = 2026;
  r.month = 12;
  r.day = 9;
  r.hour = 7;
  r.minute = 5;
  r.second = 30;
  EXPECT_EQ(DateStringFromRecord(r), "12/09/26");
  EXPECT_EQ(TimeStringFromRecord(r), "07:05");
}

TEST(SystemServices, FoldersAndNames) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(DocumentsFolderPath(""), std::string(home) + "/Documents");
  EXPECT_EQ(DocumentsFolderPath("a.txt"), std::string(home) + "/Documents/a.txt");
  EXPECT_EQ(AppBundleName("/Applications/Calc.APP"), "Calc");
  EXPECT_EQ(AppBundleName("/Applications/Calc.app/"), "Calc");
  EXPECT_EQ(AppBundleName("/Applications/Calc.application"), "Calc.application");
  EXPECT_EQ(AppBundleName("zelk"), "zelk");
  EXPECT_FALSE(IsServerOptionAvailable());
}

TEST(SystemServices, TemporaryFilesInAFolderOfTheirOwn) {
  std::string folder;
  {
    HostTemporaryFiles temporary;
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
      std::string path;
      const int fd = temporary.Create(path);
      ASSERT_GE(fd, 0);
      close(fd);
      names.insert(path);
      EXPECT_EQ(path.rfind(temporary.folder() + "/", 0), 0u);
    }
    EXPECT_EQ(names.size(), 3u);  // made in one moment, each its own
    folder = temporary.folder();
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  struct stat gone {};
  EXPECT_NE(stat(folder.c_str(), &gone), 0);  // removed with its files
}

}  // namespace
}  // namespace zelk
