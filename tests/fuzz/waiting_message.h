// A message already on its way to the side under test over a secured
// connection, and a thread that reads and drops whatever that side answers
// on the other end.  The side under test takes `Side()`; the other end is
// shut and the thread joined when this goes.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "link/link_tls.h"
#include "support/secured_link_pair.h"

namespace zelk::test {

class WaitingMessage {
 public:
  explicit WaitingMessage(const std::vector<uint8_t>& message) {
    if (!MakeSecuredPair(peer_, side_)) return;
    // Written before the side under test reads (a fuzzer's message fits in
    // the socket pair's buffers).
    if (!WriteAll(peer_, message.data(), message.size(), 1000)) return;
    ready_ = true;
    drain_ = std::thread([this] {
      uint8_t sink[65536];
      for (;;) {
        const ptrdiff_t r = peer_.Read(sink, sizeof sink);
        if (r > 0) continue;
        if (r == LinkStream::kEnded) return;
        pollfd p{peer_.Socket(), peer_.Wanted(), 0};
        poll(&p, 1, -1);
      }
    });
  }
  ~WaitingMessage() {
    if (!ready_) return;
    // Wakes the drain, which then finds the connection ended.
    shutdown(peer_.Socket(), SHUT_RDWR);
    drain_.join();
  }
  WaitingMessage(const WaitingMessage&) = delete;
  WaitingMessage& operator=(const WaitingMessage&) = delete;

  // False when the connection could not be made or the message not
  // written: nothing is then to be taken.
  bool Ready() const { return ready_; }
  LinkStream Side() { return std::move(side_); }

 private:
  LinkStream peer_, side_;
  bool ready_ = false;
  std::thread drain_;
};

}  // namespace zelk::test
