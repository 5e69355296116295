// The Socket object: one TCP connection or listener of an APL program,
// driven through ⎕WI on the task's own interpreter thread.  Bytes cross
// untranslated: each character's internal code is one byte on the wire.
//
// Every wait (connect, accept, receive, a send the peer does not take) is
// cut into slices of at most 5 ms; between slices the task pauses, so the
// session and the other tasks go on, and an interrupt ends the wait with
// INTERRUPT.
#pragma once

#include <cstdint>
#include <string_view>

#include "wi/model/qwi_object.h"

namespace zelk {

namespace qwi_socket {
inline constexpr int kClass = 55;
// The object's states.
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kConnected = 1;
inline constexpr int32_t kListening = 2;
// Results of open, send and listen.
inline constexpr int32_t kDone = 0;
inline constexpr int32_t kUnknownHost = 1;
inline constexpr int32_t kFailed = 3;
// Events.
inline constexpr int kOnConnectRequest = 49;
inline constexpr int kOnReceive = 50;
inline constexpr int kOnDisconnect = 52;
// The least room a receive needs.
inline constexpr int64_t kLeastReceiveRoom = 512;
inline constexpr int32_t kLongestSlice = 5;   // milliseconds of one wait
inline constexpr uint32_t kSlicePause = 10;   // milliseconds between slices
}  // namespace qwi_socket

class QwiSocket final : public QwiObj {
 public:
  QwiSocket(QwiTaskSite* task, QwiObj* parent);
  ~QwiSocket() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

  // Looks at the socket without waiting and queues what it finds (the
  // task's event service calls it for every Socket object).
  void Poll();

  int32_t descriptor = -1;
  int32_t state = qwi_socket::kNone;
  bool connectRequestRaised = false;
  bool receiveRaised = false;
  int32_t family = 2;
  int32_t type = 1;
  int32_t protocol = 0;
  int32_t port = 0;
  int32_t lastError = 0;
  int32_t timeout = -1;

 private:
  int32_t Open(std::string_view host, int32_t port);
  int32_t Send(const uint8_t* bytes, uint64_t count);
  int32_t Listen();
  int32_t Accept();
  int Receive(uint8_t* result, int64_t room);
  void CloseDescriptor();
  // Waits until the descriptor is ready for `events` (POLLIN or POLLOUT):
  // true when it is; false when the time ran out or the task was
  // interrupted (which sets interrupted_ and spends the interrupt).
  // `limit` is in milliseconds, negative for none.
  bool WaitFor(short events, int32_t limit);
  // An integer method result through the System object's pending result.
  int IntegerResult(int32_t value);

  bool interrupted_ = false;  // the last wait ended by the task's interrupt
};

QwiObj* QwiMakeSocket(QwiTaskSite* task, std::string_view name, QwiObj* parent);

// Lets every Socket object directly below the System object queue its
// events.  Never waits.
void QwiSocketPoll(QwiSystem* system);

}  // namespace zelk
