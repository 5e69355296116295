// One outgoing TCP connection of a network object (the HTTP client, the
// mail objects), run on the task's interpreter thread.  Every wait is cut
// into slices of at most 5 ms between which the task pauses, so that the
// session and the other tasks go on, and the task's interrupt ends it.
// Each wait is limited by the time-out and the whole exchange by its
// deadline, so that a peer that stalls or drips bytes cannot hold the task.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk {

class QwiTaskSite;

namespace net_error {
// Failures are errno values, or negative lookup codes (getaddrinfo's), or:
inline constexpr int kOk = 0;
inline constexpr int kInterrupted = -1000;  // the task's interrupt ended a wait
}  // namespace net_error

class NetConnection {
 public:
  // `timeoutMs` limits each wait; `totalMs` the whole exchange from now.
  NetConnection(QwiTaskSite* task, int32_t timeoutMs, int64_t totalMs);
  ~NetConnection();
  NetConnection(const NetConnection&) = delete;
  NetConnection& operator=(const NetConnection&) = delete;

  // Looks the host up and connects to the port: 0 or the failure.
  int Connect(const std::string& host, int32_t port);
  // Every byte, or the failure.
  int SendAll(std::string_view bytes);
  // What the connection takes at once, without waiting (a farewell).
  void SendNoWait(std::string_view bytes);
  // Appends what arrives (at most `most` bytes) to `into`: 0 with bytes,
  // 0 with none at the peer's end of the stream (`ended` set), or the
  // failure.
  int Receive(std::string& into, size_t most, bool& ended);
  void Close();
  bool IsOpen() const { return descriptor_ >= 0; }

 private:
  // 0 when the descriptor is ready, else the failure (ETIMEDOUT at the
  // end of the time-out or the deadline).
  int Wait(short events);

  QwiTaskSite* task_;
  int descriptor_ = -1;
  int32_t timeoutMs_;
  uint64_t deadline_;  // steady milliseconds
};

}  // namespace zelk
