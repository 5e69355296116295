// Keeping one radio of a group on.
#include "platform/framework/radio_group.h"

#include <algorithm>

#include "platform/framework/control.h"

namespace zelk {

void LRadioGroup::AddRadio(LControl* radio) {
  if (!radio || std::find(radios_.begin(), radios_.end(), radio) != radios_.end()) return;
  radios_.push_back(radio);
  radio->AddListener(this);
}

void LRadioGroup::RemoveRadio(LControl* radio) {
  auto it = std::find(radios_.begin(), radios_.end(), radio);
  if (it == radios_.end()) return;
  radios_.erase(it);
  radio->RemoveListener(this);
}

LControl* LRadioGroup::GetCurrentRadio() const {
  for (LControl* radio : radios_) {
    if (radio->GetValue() != 0) return radio;
  }
  return nullptr;
}

void LRadioGroup::ListenToMessage(MessageT message, void* parameter) {
  if (message != message::kRadioTurnedOn) return;
  auto* on = static_cast<LControl*>(parameter);
  if (std::find(radios_.begin(), radios_.end(), on) == radios_.end()) return;
  for (LControl* radio : radios_) {
    if (radio != on && radio->GetValue() != 0) radio->SetValue(0);
  }
}

void LRadioGroup::BroadcasterGone(LBroadcaster* broadcaster) {
  radios_.erase(std::remove_if(radios_.begin(), radios_.end(),
                               [&](LControl* r) { return static_cast<LBroadcaster*>(r) == broadcaster; }),
                radios_.end());
}

}  // namespace zelk
