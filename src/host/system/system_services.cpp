// The host's small services over the C library and POSIX.
#include "host/system/system_services.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/clock_reading.h"
#include "host/files/host_folders.h"

namespace zelk {

TimeOfDay TimeOfDayOf(const std::tm& local, int32_t milliseconds) {
  TimeOfDay t;
  t.milliseconds = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + milliseconds;
  t.date = (local.tm_mon + 1) * 10000 + local.tm_mday * 100 + (local.tm_year + 1900 - 2000);
  return t;
}

TimeOfDay HostTimeOfDay() {
  timeval now{};
  gettimeofday(&now, nullptr);
  const std::time_t seconds = now.tv_sec;
  std::tm local{};
  localtime_r(&seconds, &local);
  return TimeOfDayOf(local, int32_t(now.tv_usec / 1000));
}

uint32_t HostCpuTimeMs() { return ProcessorMilliseconds(ProcessorTimeOf::kProcess); }

namespace {

std::tm TmOf(const DateRecord& r) {
  std::tm t{};
  t.tm_year = r.year - 1900;
  t.tm_mon = r.month - 1;
  t.tm_mday = r.day;
  t.tm_wday = r.dayOfWeek;
  t.tm_hour = r.hour;
  t.tm_min = r.minute;
  t.tm_sec = r.second;
  return t;
}

std::string Formatted(const DateRecord& record, const char* format) {
  const std::tm t = TmOf(record);
  char text[256];
  const size_t n = std::strftime(text, sizeof text, format, &t);
  return std::string(text, n);
}

}  // namespace

std::string DateStringFromRecord(const DateRecord& record) { return Formatted(record, "%x"); }

std::string TimeStringFromRecord(const DateRecord& record) { return Formatted(record, "%H:%M"); }

std::string DocumentsFolderPath(std::string_view name) {
  const char* home = std::getenv("HOME");
  std::string folder = std::string(home != nullptr && *home == '/' ? home : "") + "/Documents";
  if (name.empty()) return folder;
  return folder + "/" + std::string(name);
}

std::string AppBundleName(std::string_view bundlePath) {
  while (bundlePath.size() > 1 && bundlePath.back() == '/') bundlePath.remove_suffix(1);
  const size_t slash = bundlePath.rfind('/');
  std::string name(slash == std::string_view::npos ? bundlePath : bundlePath.substr(slash + 1));
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && name.size() - dot == 4) {
    std::string extension = name.substr(dot);
    for (char& c : extension) c = char(std::tolower(uint8_t(c)));
    if (extension == ".app") name.resize(dot);
  }
  return name;
}

HostTemporaryFiles::~HostTemporaryFiles() {
  if (folder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

int HostTemporaryFiles::Create(std::string& path) {
  if (folder_.empty()) {
    std::string pattern = TemporaryFolderBase() + "/zelk-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return -1;
    folder_ = pattern;
  }
  std::string name = folder_ + "/APL-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) path = name;
  return fd;
}

void ReturnFreeMemoryToSystem() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace zelk
