// A message already waiting on a socket for the side under test, and a
// thread that reads and drops whatever that side answers on the other end.
// The side under test takes `Side()` and closes it; the end is shut and the
// thread joined when this goes.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace zelk::test {

class WaitingMessage {
 public:
  explicit WaitingMessage(const std::vector<uint8_t>& message) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) return;
    if (write(fds_[1], message.data(), message.size()) != ssize_t(message.size())) {
      close(fds_[0]);
      close(fds_[1]);
      return;
    }
    ready_ = true;
    drain_ = std::thread([fd = fds_[1]] {
      uint8_t sink[65536];
      while (read(fd, sink, sizeof sink) > 0) {
      }
    });
  }
  ~WaitingMessage() {
    if (!ready_) return;
    shutdown(fds_[1], SHUT_RDWR);
    drain_.join();
    close(fds_[1]);
  }
  WaitingMessage(const WaitingMessage&) = delete;
  WaitingMessage& operator=(const WaitingMessage&) = delete;

  // False when the socket could not be made or the message not written:
  // nothing is then to be taken.
  bool Ready() const { return ready_; }
  int Side() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
  bool ready_ = false;
  std::thread drain_;
};

}  // namespace zelk::test
