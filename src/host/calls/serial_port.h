// The serial port: host-call family 3.  A program names a device and six
// transfer settings, then writes characters raw or translated (the
// seven-bit code, APL overstrikes spelled as character, backspace,
// character) and reads them raw or translated (backspaces edit, an
// overstrike composes), a read ending at a terminator, a length, a time-out
// or an attention.  Every transfer opens the device (never as the
// controlling terminal), puts it into raw mode, transfers, puts back the
// device's own settings and closes it.
//
// The settings are the task's: every task keeps its own device and
// settings, so that two tasks never change each other's transfers.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

class TaskConsole;

namespace serial {
// Write sub-functions.
constexpr int32_t kWriteRaw = 5;
constexpr int32_t kSettings = 6;
constexpr int32_t kWriteTranslated = 7;
// Read sub-functions.
constexpr int32_t kReadRaw = 6;
constexpr int32_t kReadTranslated = 7;
// Characters a device name may have.
constexpr uint32_t kLongestDevice = 99;
}  // namespace serial

struct SerialSettings {
  std::string device;          // a host path, empty until one is named
  int32_t terminator = 0;      // the code that ends a read; 256 or more: none
  int32_t maximumLength = 0;   // the most characters one read answers
  int32_t timeout = 0;         // milliseconds after which a read ends; -1: never
  int32_t echo = 0;            // not 0: what arrives is shown in the session
  int32_t stopOnInterrupt = 0; // not 0: an attention ends a read
  int32_t stripBit7 = 0;       // not 0: bit 7 of every byte received is cleared
};

// The write form: `value` is an exchange array of `available` bytes.  0,
// or 12 (no characters; a bad setting), 16 (characters of rank 2 or more),
// 20 (not six settings), 24 (no such sub-function), 68 (the device cannot
// be opened or written).
int SerialPortWrite(SerialSettings& settings, int32_t subFunction, const uint8_t* value,
                    uint64_t available, TaskConsole* task, int translationPair);

// The read form: a character vector at `destination` within `room`.  0, or
// 4 (a room under 32), 24, 68 (the device cannot be opened or read).
int SerialPortRead(SerialSettings& settings, int32_t subFunction, uint8_t* destination,
                   int64_t room, TaskConsole* task, int translationPair);

}  // namespace zelk
