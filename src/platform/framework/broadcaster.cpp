// Broadcasting and the links between broadcasters and listeners.
#include "platform/framework/broadcaster.h"

#include <algorithm>

namespace zelk {

LBroadcaster::~LBroadcaster() {
  std::vector<LListener*> listeners = listeners_;
  for (LListener* listener : listeners) {
    auto& list = listener->broadcasters_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    listener->BroadcasterGone(this);
  }
}

void LBroadcaster::AddListener(LListener* listener) {
  if (!listener || HasListener(listener)) return;
  listeners_.push_back(listener);
  listener->broadcasters_.push_back(this);
}

void LBroadcaster::RemoveListener(LListener* listener) {
  if (!listener) return;
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
  auto& list = listener->broadcasters_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool LBroadcaster::HasListener(const LListener* listener) const {
  return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

void LBroadcaster::BroadcastMessage(MessageT message, void* parameter) {
  if (!broadcasting_) return;
  std::vector<LListener*> snapshot = listeners_;
  for (LListener* listener : snapshot) {
    if (HasListener(listener) && listener->IsListening()) listener->ListenToMessage(message, parameter);
  }
}

LListener::~LListener() {
  for (LBroadcaster* broadcaster : broadcasters_) {
    auto& list = broadcaster->listeners_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

}  // namespace zelk
