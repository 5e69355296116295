// Broadcasters and listeners: a broadcaster sends numbered messages with a
// parameter to every listener it has; either side may go first, and each
// forgets the other when it is destroyed.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

using MessageT = int32_t;

class LListener;

class LBroadcaster {
 public:
  LBroadcaster() = default;
  virtual ~LBroadcaster();
  LBroadcaster(const LBroadcaster&) = delete;
  LBroadcaster& operator=(const LBroadcaster&) = delete;

  void AddListener(LListener* listener);
  void RemoveListener(LListener* listener);
  bool HasListener(const LListener* listener) const;
  void StartBroadcasting() { broadcasting_ = true; }
  void StopBroadcasting() { broadcasting_ = false; }
  bool IsBroadcasting() const { return broadcasting_; }
  // Sends the message to every listener that is listening; a listener
  // removed by an earlier one's handling is not called.
  virtual void BroadcastMessage(MessageT message, void* parameter = nullptr);

 private:
  friend class LListener;
  std::vector<LListener*> listeners_;
  bool broadcasting_ = true;
};

class LListener {
 public:
  LListener() = default;
  virtual ~LListener();
  LListener(const LListener&) = delete;
  LListener& operator=(const LListener&) = delete;

  virtual void ListenToMessage(MessageT message, void* parameter) = 0;
  void StartListening() { listening_ = true; }
  void StopListening() { listening_ = false; }
  bool IsListening() const { return listening_; }
  // A broadcaster this listener listened to is being destroyed.
  virtual void BroadcasterGone(LBroadcaster* broadcaster) {}

 private:
  friend class LBroadcaster;
  std::vector<LBroadcaster*> broadcasters_;
  bool listening_ = true;
};

}  // namespace zelk
