// The serial port family over a pseudo-terminal pair: the test holds the
// master end, the family opens the slave by its name, as it would open a
// serial device.
#include "host/calls/serial_port.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/calls/host_call_channel.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/task_services.h"
#include "support/reader_waits.h"

namespace zelk {
namespace {

std::vector<uint8_t> Characters(const std::vector<uint8_t>& codes, bool matrix = false) {
  std::vector<uint8_t> a(16);
  const uint32_t n = uint32_t(codes.size());
  const uint32_t words[4] = {0, 0, matrix ? 0x8000Bu : 0x4000Bu, matrix ? 1u : n};
  std::memcpy(a.data(), words, 16);
  if (matrix) {
    a.resize(20);
    std::memcpy(a.data() + 16, &n, 4);
  }
  a.insert(a.end(), codes.begin(), codes.end());
  a.resize((a.size() + 3) / 4 * 4);
  const uint32_t length = uint32_t(a.size());
  std::memcpy(a.data() + 4, &length, 4);
  return a;
}

std::vector<uint8_t> Integers(const std::vector<int32_t>& values) {
  std::vector<uint8_t> a(16 + 4 * values.size());
  const uint32_t words[4] = {0, uint32_t(a.size()), 0x40007, uint32_t(values.size())};
  std::memcpy(a.data(), words, 16);
  if (!values.empty()) std::memcpy(a.data() + 16, values.data(), 4 * values.size());
  return a;
}

// The internal codes of ASCII text: capitals are 97 to 122, small letters
// the capitals plus 128.
std::vector<uint8_t> Internal(const std::string& text) {
  std::vector<uint8_t> codes;
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') codes.push_back(uint8_t(c - 'A' + 97));
    else if (c >= 'a' && c <= 'z') codes.push_back(uint8_t(c - 'a' + 97 + 128));
    else codes.push_back(uint8_t(c));
  }
  return codes;
}

// A task that records what the family shows and may report an attention.
class Task : public TaskServices {
 public:
  void WriteSessionChar(uint8_t c) override { shown.push_back(c); }
  bool ReadTaskLine(std::string&) override { return false; }
  int PollInterpreter() override { return attention ? 1 : 0; }
  std::vector<uint8_t> shown;
  bool attention = false;
};

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    device_ = name;
    // The test's own end writes and reads bytes as they are.
    termios raw{};
    tcgetattr(master_, &raw);
    cfmakeraw(&raw);
    tcsetattr(master_, TCSANOW, &raw);
    ASSERT_EQ(Write(serial::kSettings, Characters(Internal(device_))), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }

  int Write(int32_t sub, const std::vector<uint8_t>& value) {
    return SerialPortWrite(settings_, sub, value.data(), value.size(), &task_, 3);
  }
  // A read, with `arriving` written to the master once the read is under
  // way; the characters read, or the code.
  int Read(int32_t sub, std::vector<uint8_t>& out, const std::string& arriving = "",
           int64_t room = 4096) {
    std::vector<uint8_t> result(size_t(room) + 8, 0xEE);
    std::thread sender;
    if (!arriving.empty())
      sender = std::thread([&] {
        // The read's opening of the device discards what came before it:
        // the bytes go once the device has the settings a read gives it
        // (however late the read gets there), which it keeps until it ends.
        test::WaitUntil([&] { return DeviceReading(); });
        ASSERT_EQ(write(master_, arriving.data(), arriving.size()), ssize_t(arriving.size()));
      });
    const int code = SerialPortRead(settings_, sub, result.data(), room, &task_, 3);
    if (sender.joinable()) sender.join();
    EXPECT_EQ(result[size_t(room)], 0xEE);
    out.clear();
    if (code == 0) {
      uint32_t n;
      std::memcpy(&n, result.data() + 12, 4);
      out.assign(result.begin() + 16, result.begin() + 16 + n);
    }
    return code;
  }
  // Whether a read has the device open: it waits a tenth of a second for
  // each piece, where the test's own settings (raw) wait for a byte.
  bool DeviceReading() const {
    termios now{};
    return tcgetattr(slave_, &now) == 0 && now.c_cc[VMIN] == 0 && now.c_cc[VTIME] == 1;
  }
  // What has come to the master end within a while.
  std::string Received(size_t least = 1) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < least && std::chrono::steady_clock::now() < until) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, size_t(n));
    }
    return got;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string device_;
  SerialSettings settings_;
  Task task_;
};

TEST_F(SerialPortTest, RawAndTranslatedWrites) {
  ASSERT_EQ(Write(serial::kWriteRaw, Characters({'a', 'b', 200})), 0);
  EXPECT_EQ(Received(3), std::string("ab\xC8"));
  // ⍱ is written as ~, backspace, ∨ in the seven-bit code (~ is T there,
  // ∨ a left parenthesis); a small letter is its capital underscored.
  ASSERT_EQ(Write(serial::kWriteTranslated, Characters({0x0E, 0x61, 0xE1})), 0);
  EXPECT_EQ(Received(7), std::string("\x54\x08\x28" "a" "a\x08\x46"));
  // Nothing to write touches no device.
  SerialSettings none;
  const std::vector<uint8_t> empty = Characters({});
  EXPECT_EQ(SerialPortWrite(none, serial::kWriteRaw, empty.data(), empty.size(), nullptr, 3), 0);
  EXPECT_EQ(SerialPortWrite(none, serial::kWriteRaw, Characters({'x'}).data(), 20, nullptr, 3), 68);
}

TEST_F(SerialPortTest, AWriteLargerThanTheDeviceHoldsGoesWhole) {
  const std::vector<uint8_t> big(200000, 'z');
  std::string got;
  std::thread reader([&] { got = Received(big.size()); });
  EXPECT_EQ(Write(serial::kWriteRaw, Characters(big)), 0);
  reader.join();
  EXPECT_EQ(got.size(), big.size());
}

TEST_F(SerialPortTest, WrongValues) {
  EXPECT_EQ(Write(serial::kWriteRaw, Characters({'a', 'b'}, true)), 16);
  EXPECT_EQ(Write(serial::kWriteRaw, Integers({1})), 12);
  EXPECT_EQ(Write(serial::kWriteTranslated, Integers({1})), 12);
  EXPECT_EQ(Write(serial::kSettings, Integers({13, 100, -1, 0, 1})), 20);
  EXPECT_EQ(Write(serial::kSettings, Integers({13, 100, -1, 0, 1, 0, 0})), 20);
  EXPECT_EQ(Write(serial::kSettings, Characters(std::vector<uint8_t>(100, 'x'))), 12);
  EXPECT_EQ(Write(serial::kSettings, Characters(std::vector<uint8_t>(99, 'x'))), 0);
  EXPECT_EQ(settings_.device.size(), 99u);
  EXPECT_EQ(Write(9, Characters({'a'})), 24);
  std::vector<uint8_t> out;
  EXPECT_EQ(Read(8, out), 24);
  EXPECT_EQ(Read(serial::kReadRaw, out, "", 31), 4);
  // A device that cannot be opened.
  EXPECT_EQ(Write(serial::kSettings, Characters(Internal("/nonexistent/tty"))), 0);
  EXPECT_EQ(Write(serial::kWriteRaw, Characters({'a'})), 68);
  EXPECT_EQ(Read(serial::kReadRaw, out), 68);
}

TEST_F(SerialPortTest, ReadsEndAtTheTerminatorTheLengthOrTheTime) {
  std::vector<uint8_t> out;
  // Settings 0: one attempt, nothing waited for.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Read(serial::kReadRaw, out), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // A CR ends the read; no time limit.
  ASSERT_EQ(Write(serial::kSettings, Integers({13, 100, -1, 0, 1, 0})), 0);
  EXPECT_EQ(Read(serial::kReadRaw, out, "hello\rafter"), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), "hello\r");
  // The length ends it: at most 3, or what the room leaves (40 - 32 = 8).
  ASSERT_EQ(Write(serial::kSettings, Integers({256, 3, 20000, 0, 1, 0})), 0);
  EXPECT_EQ(Read(serial::kReadRaw, out, "abcdefghijkl"), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), "abc");
  ASSERT_EQ(Write(serial::kSettings, Integers({256, 100, 20000, 0, 1, 0})), 0);
  EXPECT_EQ(Read(serial::kReadRaw, out, "0123456789abcdef", 40), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), "01234567");
  // Without anything coming the time ends it.
  ASSERT_EQ(Write(serial::kSettings, Integers({256, 100, 300, 0, 1, 0})), 0);
  const auto waited = std::chrono::steady_clock::now();
  EXPECT_EQ(Read(serial::kReadRaw, out), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_GE(std::chrono::steady_clock::now() - waited, std::chrono::milliseconds(300));
}

TEST_F(SerialPortTest, AnAttentionEndsAReadWhenSoSet) {
  ASSERT_EQ(Write(serial::kSettings, Integers({13, 100, -1, 0, 1, 0})), 0);
  task_.attention = true;
  std::vector<uint8_t> out;
  EXPECT_EQ(Read(serial::kReadRaw, out), 0);
  EXPECT_TRUE(out.empty());
}

TEST_F(SerialPortTest, BitSevenEchoAndTranslatedReads) {
  ASSERT_EQ(Write(serial::kSettings, Integers({13, 100, 20000, 1, 1, 1})), 0);
  std::vector<uint8_t> out;
  EXPECT_EQ(Read(serial::kReadRaw, out, "\xC1\xE2\r"), 0);
  EXPECT_EQ(std::string(out.begin(), out.end()), "Ab\r");
  EXPECT_EQ(task_.shown.size(), 3u);  // echoed as they came
  // A, backspace, underscore (F in the seven-bit code) compose the
  // underscored A; ~ (T), backspace, ∨ (a left parenthesis) make ⍱.
  ASSERT_EQ(Write(serial::kSettings, Integers({13, 100, 20000, 0, 1, 0})), 0);
  EXPECT_EQ(Read(serial::kReadTranslated, out, "a\bFx\r"), 0);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xE1, 0x78, 13}));
  EXPECT_EQ(Read(serial::kReadTranslated, out, "T\b(\r"), 0);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x0E, 13}));
  // Backspaces step back over what was typed, one at the start is kept, and
  // characters typed over others that make no overstrike make 0.
  EXPECT_EQ(Read(serial::kReadTranslated, out, "\bab\b\bcd\r"), 0);
  EXPECT_EQ(out, (std::vector<uint8_t>{8, 0, 0, 13}));
}

TEST_F(SerialPortTest, ABurstLargerThanAPieceGoesIntoTheResultWhole) {
  // Bytes arrive faster than one piece holds: a raw read takes them into the
  // result's own room, a translated one piece by piece; the echo shows each
  // byte once.  The length ends each read.
  std::string burst(4000, 'x');
  for (size_t i = 0; i < burst.size(); i += 97) burst[i] = 'y';
  ASSERT_EQ(Write(serial::kSettings, Integers({256, 4000, 20000, 1, 0, 0})), 0);
  for (const int32_t sub : {serial::kReadRaw, serial::kReadTranslated}) {
    task_.shown.clear();
    std::vector<uint8_t> out;
    ASSERT_EQ(Read(sub, out, burst, 100000), 0) << sub;
    ASSERT_EQ(out.size(), burst.size()) << sub;
    if (sub == serial::kReadRaw) {
      EXPECT_EQ(std::string(out.begin(), out.end()), burst);
    }
    EXPECT_EQ(task_.shown.size(), burst.size()) << sub;
  }
  // A room smaller than the burst bounds the read: 300 - 32 bytes.
  std::vector<uint8_t> out;
  ASSERT_EQ(Read(serial::kReadRaw, out, burst, 300), 0);
  EXPECT_EQ(out.size(), 268u);
  tcflush(master_, TCIOFLUSH);
}

TEST_F(SerialPortTest, TheChannelServesFamilyThree) {
  HostCallState state;
  state.serial = settings_;
  HostCallRequest request;
  request.family = hostcall::kSerialFamily;
  request.subFunction = serial::kWriteRaw;
  const std::vector<uint8_t> value = Characters({'o', 'k'});
  EXPECT_EQ(HostCallWrite(state, request, value.data(), value.size()), 0);
  EXPECT_EQ(Received(2), "ok");
}

}  // namespace
}  // namespace zelk
