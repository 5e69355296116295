// A secured task-link connection that serves input after input, so that a
// target spends its time on the input and not on a handshake and a thread
// for each.  The side under test keeps its own link, made once, and is
// handed its end of the connection; the peer's end sends each input's
// message, and a thread of its own reads what the side sends back: replies
// are dropped, and a request of the side's own is answered at once with an
// error reply (NONCE), as a peer that serves nothing answers, so that the
// side never waits for an answer that will not come.  The peer's link is
// used under a lock, by one thread at a time.  An input that leaves the
// side's link out of step (part of a message unread, the connection
// ended) is followed by a new connection.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "link/apl_link.h"
#include "link/link_tls.h"
#include "support/secured_link_pair.h"

namespace zelk::test {

class StandingLink {
 public:
  StandingLink() {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
    // Whatever the side is slow to send is waited for only so long.
    peer_.SetPartTimeout(1000);
  }
  // Lives as long as the fuzzer's process: it is never destroyed.
  StandingLink(const StandingLink&) = delete;
  StandingLink& operator=(const StandingLink&) = delete;

  // Gives `side` its end of a new connection (the side it served before,
  // if any, has its own closed).
  void Attach(APLLink& side) {
    side_ = &side;
    Renew();
  }

  // Writes a message whole to the side (it fits the connection's buffers:
  // nothing waits for the side to read).  False when it could not.
  bool Send(const std::vector<uint8_t>& message) {
    std::lock_guard<std::mutex> hold(peerLock_);
    try {
      peer_.SendRaw(message);
    } catch (const LinkFailure&) {
      return false;
    }
    return true;
  }

  // After an input: a side's link that holds bytes of a message it did not
  // read, or whose connection has ended, goes on with a new connection.  A
  // message the side read whole and found wrong leaves it in step.
  void Settle() {
    if (side_->Socket() < 0 || side_->Buffered() || side_->MessageWaiting()) Renew();
  }

  // A new connection, at once.
  void Renew() {
    if (drain_.joinable()) {
      stop_ = true;
      const char c = 1;
      if (write(wake_[1], &c, 1) != 1) std::abort();
      drain_.join();
      char sink[16];
      while (read(wake_[0], sink, sizeof sink) > 0) {
      }
      stop_ = false;
    }
    LinkStream peer, side;
    if (!MakeSecuredPair(peer, side)) std::abort();
    peer_.Adopt(std::move(peer));
    side_->Adopt(std::move(side));
    drain_ = std::thread([this] { Drain(); });
  }

 private:
  void Drain() {
    bool open = true;
    while (open) {
      {
        std::lock_guard<std::mutex> hold(peerLock_);
        try {
          while (peer_.MessageWaiting()) {
            const LinkHeader& h = peer_.Receive(0);
            if (h.code == link_code::kReply || h.code == link_code::kErrorReply) continue;
            peer_.StartReply();
            peer_.SendError(kLinkNotServed);
            peer_.RetireReply();
          }
        } catch (const LinkFailure&) {
          // The side's end closed, or it sent what is not a message: only
          // the wake is waited for now.
          open = false;
        }
      }
      pollfd waits[2] = {{open ? peer_.Socket() : -1, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      poll(waits, 2, -1);
      if (stop_) return;
    }
    pollfd wake{wake_[0], POLLIN, 0};
    while (!stop_) poll(&wake, 1, -1);
  }

  APLLink* side_ = nullptr;
  APLLink peer_;
  std::mutex peerLock_;
  std::thread drain_;
  std::atomic<bool> stop_{false};
  int wake_[2] = {-1, -1};
};

}  // namespace zelk::test
