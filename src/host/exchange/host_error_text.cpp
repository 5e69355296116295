// Texts of host error numbers.
#include "host/exchange/host_error_text.h"

#include <string.h>

#include <array>

namespace zelk {

namespace {

struct MacError {
  int16_t number;
  const char* text;
};

constexpr std::array<MacError, 20> kMacErrors = {{
    {-124, "Server volume has been disconnected"},
    {-120, "Directory not found"},
    {-61, "Write permissions error"},
    {-54, "Permissions error "},
    {-53, "Volume not on line error"},
    {-49, "File already open"},
    {-48, "Duplicate filename"},
    {-47, "File is busy"},
    {-46, "Volume is locked"},
    {-45, "File is locked"},
    {-44, "Volume is write protected"},
    {-43, "File not found"},
    {-42, "Too many files open"},
    {-39, "End of file"},
    {-38, "File not open"},
    {-37, "Illegal file name"},
    {-36, "I/O error"},
    {-35, "Volume does not exist"},
    {-34, "Disk full"},
    {-33, "Disk directory full"},
}};

struct OwnError {
  int32_t number;
  const char* text;
};

constexpr std::array<OwnError, 8> kOwnErrors = {{
    {own_error::kNotARegularFile, "Not a regular file"},
    {own_error::kIsANamedPipe, "Is a named pipe, not a file"},
    {own_error::kIsADevice, "Is a device, not a file"},
    {own_error::kIsASocket, "Is a socket, not a file"},
    {own_error::kOwnerOnlyFolder,
     "Operation not permitted: in this folder (a sticky one) only the file's owner may replace it"},
    {own_error::kNothingWritten, "Nothing was written: the file would be empty"},
    {own_error::kNotTheFormatAsked, "What was written is not the format asked for"},
    {own_error::kNameAsksAnotherFormat, "The file's name asks for another format than the one written"},
}};

}  // namespace

std::string MacErrorText(int32_t number) {
  for (const MacError& e : kMacErrors)
    if (e.number == number) return e.text;
  return {};
}

std::string HostErrorText(int32_t number) {
  if (number == 0) return "No error message available";
  for (const OwnError& e : kOwnErrors)
    if (e.number == number) return e.text;
  std::string text = number < 0 ? MacErrorText(number) : std::string();
  if (text.empty()) {
    // strerrorname_np knows exactly the numbers the C library has a text for.
    if (strerrorname_np(number) == nullptr) return "File access error";
    char buffer[256];
    text = strerror_r(number, buffer, sizeof buffer);
  }
  for (int i = 0; i < 2 && !text.empty() && (text.back() == '\r' || text.back() == '\n'); ++i)
    text.pop_back();
  return text;
}

}  // namespace zelk
