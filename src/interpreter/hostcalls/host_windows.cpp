// Host-call family 5: opening a window through the "new" request, and the
// rest handed to the front end.
#include "interpreter/hostcalls/host_windows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/hostcalls/host_channel.h"
#include "interpreter/hostcalls/qwi_request_new.h"

namespace zelk {

namespace {

constexpr int32_t kFirstHostWindow = 10;
constexpr int32_t kLastHostWindow = 99;
constexpr uint32_t kOpenSettings = 15;
constexpr int kSettingContents = 13;
// Sub-function 20 opens or closes window 20 only for a vector whose length
// is not 1; anything else sets the font height, as this one does.
constexpr int32_t kAmbiguousWindow = 20;
constexpr int32_t kSetFontHeight = 117;
constexpr int32_t kWindowText = 112;

// A numeric vector (an empty one of any type counts) and its length.
bool NumericVector(const uint8_t* array, uint64_t bytes, uint32_t& length) {
  if (bytes < 16) return false;
  const uint32_t type = uint32_t(array[8]) | uint32_t(array[9]) << 8 | uint32_t(array[10]) << 16 |
                        uint32_t(array[11]) << 24;
  if ((type >> 16) != 4) return false;
  length = uint32_t(array[12]) | uint32_t(array[13]) << 8 | uint32_t(array[14]) << 16 |
           uint32_t(array[15]) << 24;
  const uint8_t element = uint8_t(type);
  return length == 0 || element == xarray::kBoolean || element == xarray::kInteger ||
         element == xarray::kFloat;
}

// The class name "window" or "document" as the "new" request takes it.
struct ClassNameArray {
  explicit ClassNameArray(bool document) {
    // In internal characters, as a program's request would name it.
    std::string name;
    for (char c : std::string(document ? "document" : "window"))
      name.push_back(char(HostToInternalChar(uint8_t(c))));
    XArrayMakeBytes(bytes, reinterpret_cast<const uint8_t*>(name.data()), uint32_t(name.size()),
                    sizeof bytes);
  }
  uint8_t bytes[32] = {};
  uint64_t Size() const {
    return uint64_t(bytes[4]) | uint64_t(bytes[5]) << 8 | uint64_t(bytes[6]) << 16;
  }
};

int OpenHostWindow(Workspace& ws, TaskServices& services, int32_t number,
                   const int32_t* settings) {
  if (number < kFirstHostWindow || number > kLastHostWindow) return hostcall::kNotOffered;
  // The title: a length byte, then the characters, when the name buffer
  // holds at least two bytes; as the window's caption holds it, every
  // character as it will come back, or nothing is opened.
  TaskHostChannel& channel = HostChannelOf(ws);
  std::string title;
  int32_t titleLength = -1;
  if (channel.nameLength >= 2) {
    titleLength = std::min<int32_t>(channel.name[0], int32_t(channel.nameLength) - 1);
    const std::string_view internal(reinterpret_cast<const char*>(channel.name.data() + 1), size_t(titleLength));
    std::string why;
    if (!InternalToScreenText(internal, title, &why)) {
      channel.host.failureReason = "The window's title: " + why;
      return xarray::kDomain;
    }
  }
  if (const int code = services.CloseHostWindow(number); code != 0) return code;
  // The name is made of internal characters, as a program's own would be.
  std::string name;
  for (char c : "{wn" + std::to_string(number))
    name.push_back(char(HostToInternalChar(uint8_t(c))));
  const ClassNameArray cls(settings[kSettingContents] != 0);
  if (QwiRequestNew(services, name, {}, cls.bytes, cls.Size()) != 0) return xarray::kDomain;
  return services.SetUpHostWindow(number, settings, reinterpret_cast<const uint8_t*>(title.data()), titleLength);
}

}  // namespace

int HostCallWindowRead(Workspace& ws, const HostCallRequest& request, uint8_t* destination,
                       int64_t room) {
  TaskServices* services = ws.services;
  if (services == nullptr) return TaskServices::kNoWindowing;
  services->FlushTaskOutput();
  const int code = services->HostWindowRead(request.subFunction, request.a2, destination,
                                            uint64_t(std::max<int64_t>(room, 0)));
  if (code == 0 && request.subFunction == kWindowText) {
    // The text comes as the window's text control holds it (the screen
    // set), every character the program's own again.
    uint32_t length;
    std::memcpy(&length, destination + 12, 4);
    for (uint32_t i = 0; i < length; ++i) destination[16 + i] = ScreenToInternalChar(destination[16 + i]);
  }
  return code;
}

int HostCallWindowWrite(Workspace& ws, const HostCallRequest& request, uint32_t value) {
  TaskServices* services = ws.services;
  if (services == nullptr) return TaskServices::kNoWindowing;
  services->FlushTaskOutput();
  const uint32_t size = ws.u32(value + obj::kSize);
  const uint8_t* array = ws.at(value, size);
  int32_t subFunction = request.subFunction;
  if (subFunction >= 0 && subFunction <= kLastHostWindow) {
    uint32_t length = 0;
    const bool vector = NumericVector(array, size, length);
    if (subFunction == kAmbiguousWindow && !(vector && length != 1)) {
      subFunction = kSetFontHeight;
    } else {
      if (!vector || (length != 0 && length != kOpenSettings)) return hostcall::kNotOffered;
      if (length == 0) {
        if (subFunction < kFirstHostWindow) return hostcall::kNotOffered;
        return services->CloseHostWindow(subFunction);
      }
      int32_t settings[kOpenSettings];
      uint32_t count = 0;
      if (XArrayGetIntVector(array, size, settings, kOpenSettings, count) != 0 ||
          count != kOpenSettings)
        return hostcall::kNotOffered;
      return OpenHostWindow(ws, *services, subFunction, settings);
    }
  }
  if (subFunction == kWindowText && size >= 12 && array[8] == xarray::kCharacter) {
    // The characters go as the window's text control holds them (the
    // screen set), every one as it will come back, or none: a copy is
    // translated, the value stays as it is.
    std::vector<uint8_t> copy(array, array + size);
    const uint32_t rank = (uint32_t(copy[10]) | uint32_t(copy[11]) << 8) / 4;
    const uint64_t start = std::min<uint64_t>(12 + 4 * uint64_t(rank), copy.size());
    uint64_t count = 1;
    for (uint32_t k = 0; k < rank && 16 + 4 * uint64_t(k) <= copy.size(); ++k) {
      uint32_t extent;
      std::memcpy(&extent, copy.data() + 12 + 4 * k, 4);
      count = std::min<uint64_t>(count * extent, copy.size());
    }
    count = std::min<uint64_t>(count, copy.size() - start);
    std::string screen, why;
    if (!InternalToScreenText(std::string_view(reinterpret_cast<const char*>(copy.data() + start), count), screen,
                              &why)) {
      HostChannelOf(ws).host.failureReason = "The window's text: " + why;
      return xarray::kDomain;
    }
    std::memcpy(copy.data() + start, screen.data(), screen.size());
    return services->HostWindowWrite(subFunction, request.a2, copy.data(), copy.size());
  }
  return services->HostWindowWrite(subFunction, request.a2, array, size);
}

}  // namespace zelk
