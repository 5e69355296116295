// A radio group: of the controls it holds, at most one is on.  It hears
// message::kRadioTurnedOn (the parameter the control turned on) and turns
// the others off.
#pragma once

#include <vector>

#include "platform/framework/broadcaster.h"

namespace zelk {

class LControl;

class LRadioGroup : public LListener {
 public:
  void AddRadio(LControl* radio);
  void RemoveRadio(LControl* radio);
  const std::vector<LControl*>& GetRadios() const { return radios_; }
  // The radio that is on, or null.
  LControl* GetCurrentRadio() const;
  void ListenToMessage(MessageT message, void* parameter) override;
  void BroadcasterGone(LBroadcaster* broadcaster) override;

 private:
  std::vector<LControl*> radios_;
};

}  // namespace zelk
