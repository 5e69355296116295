// What arrives at a serial port, as arbitrary bytes: the port is the slave
// end of a pseudo-terminal pair, and the bytes are written to the master
// while a read waits.  The first six bytes choose the read (raw or
// translated, the terminator, the most characters, the time, echo, bit 7
// stripped), the room the result has and the length of the burst; a read
// must answer an error code or a character vector that lies within that
// room, however the bytes come.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/task_console.h"
#include "host/calls/serial_port.h"

namespace {

// A task that takes the echo and never has an attention.
class Task : public zelk::TaskConsole {
 public:
  void WriteSessionChar(uint8_t) override {}
};

std::vector<uint8_t> Words(uint32_t type, const std::vector<uint32_t>& values, size_t count) {
  std::vector<uint8_t> a(16 + 4 * values.size());
  const uint32_t words[4] = {0, uint32_t(a.size()), type, uint32_t(count)};
  std::memcpy(a.data(), words, 16);
  if (!values.empty()) std::memcpy(a.data() + 16, values.data(), 4 * values.size());
  return a;
}

// The settings a read runs with: the device's name, then the six integers.
bool Configure(zelk::SerialSettings& settings, const std::string& device, Task& task,
               const std::vector<int32_t>& integers) {
  // The name in internal characters: small letters are the capitals plus
  // 128, digits and the slash as they are.
  std::vector<uint8_t> name(16);
  for (char c : device)
    name.push_back(c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 97 + 128) : uint8_t(c));
  const uint32_t header[4] = {0, 0, 0x4000B, uint32_t(device.size())};
  std::memcpy(name.data(), header, 16);
  name.resize((name.size() + 3) / 4 * 4);
  const uint32_t length = uint32_t(name.size());
  std::memcpy(name.data() + 4, &length, 4);
  const int named = zelk::SerialPortWrite(settings, zelk::serial::kSettings, name.data(),
                                          name.size(), &task, 3);
  if (named != 0) return false;
  std::vector<uint32_t> values(integers.begin(), integers.end());
  const std::vector<uint8_t> six = Words(0x40007, values, values.size());
  return zelk::SerialPortWrite(settings, zelk::serial::kSettings, six.data(), six.size(), &task,
                               3) == 0;
}

struct Pair {
  int master = -1;
  int slave = -1;
  std::string device;
  Pair() {
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
    device = name;
    termios raw{};
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);
    tcsetattr(slave, TCSANOW, &raw);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Pair pair;
  if (size < 6) return 0;
  Task task;
  zelk::SerialSettings settings;
  const int32_t sub = (data[0] & 1) ? zelk::serial::kReadTranslated : zelk::serial::kReadRaw;
  const int32_t terminator = (data[0] & 2) ? data[1] : 256;
  const int32_t most = int32_t(data[2]) * 32 + 1;
  const int32_t echo = (data[0] & 4) ? 1 : 0;
  const int32_t strip = (data[0] & 8) ? 1 : 0;
  // From a room too small for any read to one larger than the bytes.
  const int64_t room = int64_t(data[3]) * 24 + int64_t(data[4]);
  const int32_t timeout = (data[0] & 16) ? 20 : 0;
  if (!Configure(settings, pair.device, task, {terminator, most, timeout, echo, 0, strip}))
    std::abort();

  // The burst: the bytes after the sixth repeated to the length the sixth
  // asks for (bursts longer than the input), at most what the
  // pseudo-terminal holds unread.
  const size_t n = std::min<size_t>(size_t(data[5]) * 12, 3000);
  std::vector<uint8_t> burst(n);
  for (size_t i = 0; i < n; ++i) burst[i] = size > 6 ? data[6 + i % (size - 6)] : 0;
  // The port discards what waited before it was opened, so the bytes go
  // once the read has put its own settings in force (a tenth of a second's
  // wait): they come while it reads.
  std::thread sender([&] {
    for (int waited = 0; waited < 2000; ++waited) {
      termios now{};
      if (tcgetattr(pair.slave, &now) != 0 || now.c_cc[VTIME] == 1) break;
      usleep(100);
    }
    if (n != 0 && write(pair.master, burst.data(), n) < 0) std::abort();
  });
  std::vector<uint8_t> result(static_cast<size_t>(room));
  const int code = zelk::SerialPortRead(settings, sub, result.data(), room, &task, 3);
  sender.join();
  tcflush(pair.slave, TCIOFLUSH);
  tcflush(pair.master, TCIOFLUSH);
  if (code != 0) return 0;
  uint32_t header[4];
  std::memcpy(header, result.data(), 16);
  if (header[2] != 0x4000B || header[1] < 16 + header[3] || header[1] > room ||
      int64_t(header[3]) > most)
    std::abort();
  return 0;
}
