// ZELK's side of the web-view helper program: starts zelk-webview with one
// end of a socket pair, sends it requests and waits for their replies, and
// gathers the events it sends.  One helper serves the whole process; when
// it ends (it crashed, or was killed) every view is gone with it, an event
// says so, and the next Start runs a new one.
//
// Requests come from the main thread.  A thread of the host reads the
// socket: replies go to the waiting request, events to a queue, and the
// notifier given to SetNotifier is called (from that thread) so that the
// main thread comes and takes them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/webview/webview_protocol.h"

namespace zelk::webview {

// The event that says the helper ended: view 0, every view is gone.
inline constexpr uint32_t kAllViews = 0;

class Host {
 public:
  Host() = default;
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The process's host.
  static Host& Instance();

  // Runs the helper when it does not run; false with the reason when it
  // cannot be started or does not answer.
  bool Start(std::string& why);
  bool Running() const;
  // The helper's process id (0 when none runs) and the number of helpers
  // started so far (a view made under an earlier one is gone).
  int Pid() const;
  uint64_t Generation() const;

  // Sends the request and waits up to timeout_ms for its reply; none when
  // the helper is not running, ends meanwhile or does not answer in time.
  std::optional<Message> Request(Op op, uint32_t view, int64_t number, std::string text,
                                 int timeout_ms);

  // The events that have come, oldest first.
  std::vector<Message> TakeEvents();
  void SetNotifier(std::function<void()> notifier);

  // Ends the helper (closes its socket, waits for it a moment, then kills
  // it by its process id).
  void Stop();

  // The helper program's file: $ZELK_WEBVIEW when set, else zelk-webview
  // beside the running program.
  static std::string HelperPath();

 private:
  void ReadLoop(int fd, uint64_t generation);
  void Reap();

  mutable std::mutex mutex_;
  std::condition_variable replied_;
  int fd_ = -1;
  int pid_ = 0;
  bool running_ = false;
  uint64_t generation_ = 0;
  uint32_t next_serial_ = 1;
  std::deque<Message> replies_;
  std::deque<Message> events_;
  std::function<void()> notifier_;
  std::thread reader_;
};

}  // namespace zelk::webview
