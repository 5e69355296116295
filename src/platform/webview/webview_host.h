// ZELK's side of the web-view helper program: starts zelk-webview with one
// end of a socket pair, sends it requests, hands their replies to whoever
// asks for them, and gathers the events it sends.  One helper serves the
// whole process; when it ends (it crashed, or was killed) every view is
// gone with it, an event says so, and the next Start runs a new one.
//
// Nobody waits on the helper here: Post only queues a request, and a
// thread of the host writes what is queued and reads the socket.  Replies
// are kept for the requests that want them until taken (TakeReply, polled
// by whoever asked: the main thread from its idle step, a task between the
// pauses of its own wait); events go to a queue, and the notifier given to
// SetNotifier is called (from that thread) so that the main thread comes
// and takes them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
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

  // Runs the helper when it does not run: false with the reason when its
  // program is missing or cannot be started.  A helper that cannot show
  // pages (no X display) ends at once, which the event of its end tells.
  bool Start(std::string& why);
  bool Running() const;
  // The helper's process id (0 when none runs) and the number of helpers
  // started so far (a view made under an earlier one is gone).
  int Pid() const;
  uint64_t Generation() const;

  // Queues a request for the helper and returns at once: its serial
  // number, or 0 when no helper runs.  With `wantReply` the reply is kept
  // for TakeReply; without it the reply is dropped when it comes.
  uint32_t Post(Op op, uint32_t view, int64_t number, std::string text, bool wantReply);

  enum class Answer { kWaiting, kAnswered, kGone };
  // The reply to a posted request: kAnswered (with it, which is then no
  // longer kept), kWaiting, or kGone when it will never come (the helper
  // ended, or the request was never posted or was forgotten).
  Answer TakeReply(uint32_t serial, Message& reply);
  // The reply to that request is not wanted any more.
  void Forget(uint32_t serial);
  // How much of the reply to that request has arrived while it is not whole
  // (it grows while a long answer comes); 0 when none of it has.
  size_t Arriving(uint32_t serial) const;

  // The events that have come, oldest first.
  std::vector<Message> TakeEvents();
  void SetNotifier(std::function<void()> notifier);

  // Ends the helper (closes its socket, waits for it a moment, then kills
  // it by its process id).
  void Stop();

  // Removes the helpers' folders in `parent` (the temporary folder) that
  // are this user's and belong to a process that has ended: what an ending
  // that could not remove its own (the process was killed) left.  A folder
  // of a process that runs is never touched.
  static void RemoveStaleFolders(const std::string& parent);

  // The helper program's file: $ZELK_WEBVIEW when set, else zelk-webview
  // beside the running program.
  static std::string HelperPath();

 private:
  // The thread of one helper: writes what is queued, reads what comes.
  void Exchange(int fd, int wake, uint64_t generation);
  // Takes the messages read (the lock held); true when an event came.
  bool Sort(FrameReader& reader);
  void Reap();

  mutable std::mutex mutex_;
  // The folder the helper and its web processes write in (their caches,
  // settings, data and state: the media framework's registry, the
  // settings' cache, the sound client's files, caches of fonts and
  // shaders): made in the temporary folder for each helper, named for this
  // process, never in the user's home, and removed with what it holds once
  // the helper has ended.
  std::string caches_;
  int fd_ = -1;
  int wake_ = -1;  // an eventfd that tells the thread more is queued
  int pid_ = 0;
  bool running_ = false;
  uint64_t generation_ = 0;
  uint32_t next_serial_ = 1;
  std::string outbox_;              // frames not yet written
  std::set<uint32_t> awaited_;      // requests whose replies are wanted
  std::map<uint32_t, Message> replies_;
  uint32_t arrivingSerial_ = 0;  // the message coming in piece by piece
  size_t arrivingBytes_ = 0;
  std::deque<Message> events_;
  std::function<void()> notifier_;
  std::thread thread_;
};

}  // namespace zelk::webview
