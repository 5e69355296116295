// The serial port over the POSIX terminal interface.
#include "host/calls/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "base/error_codes.h"
#include "base/task_console.h"
#include "base/words.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"

namespace zelk {

namespace {

constexpr int64_t kLeastReadRoom = 32;
constexpr size_t kStagingBytes = 1792;  // what one translated transfer holds at a time
constexpr uint8_t kBackspace = 8;

// The device open for one transfer, its own settings put back and closed
// when it goes.
class OpenDevice {
 public:
  explicit OpenDevice(const std::string& device) {
    // Never the controlling terminal; without waiting for a carrier.
    fd_ = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    if (tcgetattr(fd_, &saved_) != 0) {
      Fail();
      return;
    }
    termios raw = saved_;
    cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    // A read answers what has come, or nothing after a tenth of a second.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    if (tcsetattr(fd_, TCSAFLUSH, &raw) != 0) {
      Fail();
      return;
    }
    restore_ = true;
    // Reads wait (a tenth of a second at most) from here on.
    const int flags = fcntl(fd_, F_GETFL);
    ok_ = flags >= 0 && fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == 0;
  }
  ~OpenDevice() {
    if (restore_) tcsetattr(fd_, TCSAFLUSH, &saved_);
    if (fd_ >= 0) close(fd_);
  }
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;

  bool ok() const { return ok_; }
  int fd() const { return fd_; }

  // Writes every byte, going on after interruptions and short writes.
  bool WriteAll(const uint8_t* bytes, size_t n) {
    while (n > 0) {
      const ssize_t done = write(fd_, bytes, n);
      if (done < 0 && errno == EINTR) continue;
      if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd ready{fd_, POLLOUT, 0};
        poll(&ready, 1, 100);
        continue;
      }
      if (done <= 0) return false;
      bytes += done;
      n -= size_t(done);
    }
    return true;
  }

  // One read: the bytes that came (0 after a tenth of a second without),
  // or -1.
  ssize_t Read(uint8_t* buffer, size_t n) {
    for (;;) {
      const ssize_t got = read(fd_, buffer, n);
      if (got < 0 && errno == EINTR) continue;
      return got;
    }
  }

 private:
  void Fail() {
    close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  termios saved_{};
  bool restore_ = false;  // the device's settings are to be put back
  bool ok_ = false;
};

// The characters of a character scalar or vector to write: 12 for anything
// not character, 16 for a higher rank.
int CharactersToWrite(const uint8_t* value, uint64_t available, const uint8_t*& data,
                      uint32_t& count) {
  if (available < 12) return errc::kDomain;
  const uint32_t typeWord = LoadWord(value + 8);
  if (uint8_t(typeWord) != xarray::kCharacter) return errc::kDomain;
  const uint32_t rank = typeWord >> 18;
  if (rank > 1) return errc::kRank;
  count = rank == 0 ? 1 : (available >= 16 ? LoadWord(value + 12) : 0);
  const uint64_t start = 12 + 4 * uint64_t(rank);
  if (start + count > available || start + count > LoadWord(value + 4)) return errc::kDomain;
  data = value + start;
  return 0;
}

int WriteCharacters(const SerialSettings& settings, const uint8_t* data, uint32_t count,
                    bool translated) {
  if (count == 0) return 0;
  OpenDevice device(settings.device);
  if (!device.ok()) return errc::kFileIo;
  if (!translated) return device.WriteAll(data, count) ? 0 : errc::kFileIo;
  // Each overstruck character as its first part, a backspace and its
  // second, all in the seven-bit code, staged and written in pieces.
  uint8_t staged[kStagingBytes];
  size_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Overstrike parts = DecomposeOverstrike(data[i]);
    staged[n++] = InternalToSevenBit(parts.first);
    if (parts.second != 0) {
      staged[n++] = kBackspace;
      staged[n++] = InternalToSevenBit(parts.second);
    }
    if (kStagingBytes - n < 4) {
      if (!device.WriteAll(staged, n)) return errc::kFileIo;
      n = 0;
    }
  }
  return device.WriteAll(staged, n) ? 0 : errc::kFileIo;
}

int SetSettings(SerialSettings& settings, const uint8_t* value, uint64_t available) {
  if (available < 12) return errc::kDomain;
  if (uint8_t(LoadWord(value + 8)) == xarray::kCharacter) {
    uint8_t name[serial::kLongestDevice + 1];
    const int code = XArrayGetRawString(value, available, name, serial::kLongestDevice);
    if (code != 0) return code == errc::kLength ? errc::kDomain : code;
    std::string path;
    if (!InternalToHostText(name, std::strlen(reinterpret_cast<const char*>(name)), path))
      return errc::kDomain;
    settings.device = path;
    return 0;
  }
  int32_t words[6];
  uint32_t count = 0;
  const int code = XArrayGetIntVector(value, available, words, 6, count);
  if (code == errc::kRank) return errc::kDomain;
  if (code != 0) return code;
  if (count != 6) return errc::kLength;
  settings.terminator = words[0];
  settings.maximumLength = words[1];
  settings.timeout = words[2];
  settings.echo = words[3];
  settings.stopOnInterrupt = words[4];
  settings.stripBit7 = words[5];
  return 0;
}

// The characters a translated read makes of the codes that arrive: each
// through the seven-bit code; a backspace steps back, and a character
// typed over another composes with it.
class EditedLine {
 public:
  uint8_t Take(uint8_t code) {
    const uint8_t c = SevenBitToInternal(code);
    if (c == kBackspace && at_ > 0) {
      --at_;
    } else if (at_ == text_.size()) {
      text_.push_back(c);
      ++at_;
    } else {
      text_[at_] = ComposeOverstrike(text_[at_], c);
      ++at_;
    }
    return c;
  }
  const std::vector<uint8_t>& text() const { return text_; }

 private:
  std::vector<uint8_t> text_;
  size_t at_ = 0;
};

}  // namespace

int SerialPortWrite(SerialSettings& settings, int32_t subFunction, const uint8_t* value,
                    uint64_t available, TaskConsole* task, int translationPair) {
  if (task) task->FlushTaskOutput();
  switch (subFunction) {
    case serial::kSettings:
      return SetSettings(settings, value, available);
    case serial::kWriteRaw:
    case serial::kWriteTranslated: {
      const uint8_t* data = nullptr;
      uint32_t count = 0;
      if (const int code = CharactersToWrite(value, available, data, count); code != 0)
        return code;
      return WriteCharacters(settings, data, count, subFunction == serial::kWriteTranslated);
    }
    default:
      return errc::kNonce;
  }
}

int SerialPortRead(SerialSettings& settings, int32_t subFunction, uint8_t* destination,
                   int64_t room, TaskConsole* task, int translationPair) {
  if (task) task->FlushTaskOutput();
  if (subFunction != serial::kReadRaw && subFunction != serial::kReadTranslated)
    return errc::kNonce;
  if (room < kLeastReadRoom) return errc::kWsFull;
  const bool translated = subFunction == serial::kReadTranslated;
  OpenDevice device(settings.device);
  if (!device.ok()) return errc::kFileIo;
  int64_t limit = room - kLeastReadRoom;
  if (settings.maximumLength < limit) limit = settings.maximumLength;
  if (limit < 0) limit = 0;
  const bool oneAtATime = settings.terminator >= 0 && settings.terminator < 256;

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  // A raw read takes the bytes straight into the result's data, never more
  // than the limit leaves, which lies within the room; a translated one
  // stages them in pieces.
  uint8_t* data = destination + 16;
  int64_t count = 0;  // raw bytes in the result so far
  EditedLine edited;
  uint8_t staged[kStagingBytes];
  for (;;) {
    const int64_t have = translated ? int64_t(edited.text().size()) : count;
    int64_t want = oneAtATime ? 1 : limit - have;
    if (translated && want > int64_t(kStagingBytes) - 1) want = int64_t(kStagingBytes) - 1;
    if (want > limit - have) want = limit - have;
    if (want < 0) want = 0;
    uint8_t* into = translated ? staged : data + count;
    const ssize_t got = device.Read(into, size_t(want));
    if (got < 0) return errc::kFileIo;
    bool ended = false;  // at the terminator
    if (got > 0) {
      if (settings.stripBit7)
        for (ssize_t i = 0; i < got; ++i) into[i] &= 0x7F;
      if (settings.echo && task) {
        // Shown piece by piece, as the session's characters.
        uint8_t shown[kStagingBytes];
        for (ssize_t at = 0; at < got; at += ssize_t(kStagingBytes)) {
          const ssize_t n = std::min<ssize_t>(got - at, ssize_t(kStagingBytes));
          for (ssize_t i = 0; i < n; ++i) shown[i] = HostToInternalChar(into[at + i], translationPair);
          task->WriteSessionOutput(shown, uint32_t(n));
        }
      }
      uint8_t last = 0;
      if (translated) {
        for (ssize_t i = 0; i < got; ++i) last = edited.Take(into[i]);
      } else {
        last = into[0] & 0x7F;
        count += got;
      }
      ended = last == settings.terminator;
    }
    const int64_t now = translated ? int64_t(edited.text().size()) : count;
    if (ended || now >= limit) break;
    if (settings.stopOnInterrupt && task && task->PollInterpreter() != 0) break;
    if (settings.timeout != -1 &&
        Clock::now() - start >= std::chrono::milliseconds(settings.timeout))
      break;
  }
  if (!translated) return XArrayMakeBytes(destination, data, uint32_t(count), room);
  const std::vector<uint8_t>& text = edited.text();
  return XArrayMakeBytes(destination, text.data(), uint32_t(text.size()), room);
}

}  // namespace zelk
