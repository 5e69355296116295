// Small services the interpreter and the front end ask of the machine: the
// time of day, the process's processor time, date and time texts, the
// user's Documents folder, private temporary files and the application
// bundle's name.  (The installed font families are the drawing layer's.)
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace zelk {

// Milliseconds since local midnight and the date as month × 10000 + day ×
// 100 + (year − 2000): 9 December 2026 is 120926.
struct TimeOfDay {
  int32_t milliseconds = 0;
  int32_t date = 0;
};

// The clock read afresh at every call: no reading is carried forward, so a
// sleep, a change of the clock or of daylight saving time shows at once.
TimeOfDay HostTimeOfDay();
// The same of a local time and its milliseconds.
TimeOfDay TimeOfDayOf(const std::tm& local, int32_t milliseconds);

// The processor time of the whole process (user and system), in
// milliseconds; 0 when the system cannot tell.
uint32_t HostCpuTimeMs();

// A date and time as the texts of the host's short forms: the date in the
// locale's own form, the time as hours and minutes.
struct DateRecord {
  int16_t year = 2000;
  int16_t month = 1;
  int16_t dayOfWeek = 0;  // 0 Sunday
  int16_t day = 1;
  int16_t hour = 0;
  int16_t minute = 0;
  int16_t second = 0;
};
std::string DateStringFromRecord(const DateRecord& record);
std::string TimeStringFromRecord(const DateRecord& record);

// A path in the user's Documents folder ($HOME/Documents), the folder
// itself for an empty name.
std::string DocumentsFolderPath(std::string_view name);

// Hands the memory the process's heap holds free back to the system, so
// that what a large text held stops counting in its resident size.  Costs
// a walk over the heap: for after a large release, not for every one.
void ReturnFreeMemoryToSystem();

// The interpreter server option: not offered.
constexpr bool IsServerOptionAvailable() { return false; }

// The application bundle's name: the last component of its path without
// ".app" (in any case).
std::string AppBundleName(std::string_view bundlePath);

// Temporary files of the process, made in a folder of its own (mode 0700,
// made on first use, removed with everything in it when the object goes),
// each with a name no other process can take before it is made.
class HostTemporaryFiles {
 public:
  HostTemporaryFiles() = default;
  ~HostTemporaryFiles();
  HostTemporaryFiles(const HostTemporaryFiles&) = delete;
  HostTemporaryFiles& operator=(const HostTemporaryFiles&) = delete;

  // Makes a new empty file: its open descriptor, with its path in `path`;
  // -1 (the error number in errno) when it cannot be made.
  int Create(std::string& path);
  // The private folder, empty until the first file is made.
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

}  // namespace zelk
