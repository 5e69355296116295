// The commander tree and the target chain.
#include "platform/framework/commander.h"

#include <algorithm>

namespace zelk {

LCommander* LCommander::target_ = nullptr;
LCommander* LCommander::default_commander_ = nullptr;

LCommander::LCommander(LCommander* super) { SetSuperCommander(super); }

LCommander::~LCommander() {
  if (on_duty_) {
    // The target is this commander or lies below it: the super commander
    // takes its place.
    for (LCommander* c = target_; c && c != this; c = c->super_) c->on_duty_ = false;
    on_duty_ = false;
    target_ = nullptr;
    if (super_) {
      super_->latent_sub_ = nullptr;
      ChangeTarget(super_);
    }
  }
  // Subs outlive their super only when the tree is taken apart from the
  // top: they lose their link up.
  for (LCommander* sub : subs_) sub->super_ = nullptr;
  if (super_) {
    auto& list = super_->subs_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (super_->latent_sub_ == this) super_->latent_sub_ = nullptr;
  }
  if (default_commander_ == this) default_commander_ = nullptr;
}

void LCommander::SetSuperCommander(LCommander* super) {
  if (super == super_) return;
  if (super_) {
    auto& list = super_->subs_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (super_->latent_sub_ == this) super_->latent_sub_ = nullptr;
  }
  super_ = super;
  if (super_) super_->subs_.push_back(this);
}

void LCommander::SetLatentSub(LCommander* sub) {
  if (sub && sub->super_ != this) return;
  latent_sub_ = sub;
}

void LCommander::ChangeTarget(LCommander* new_target) {
  LCommander* old_target = target_;
  if (old_target) old_target->DontBeTarget();
  // Mark the new chain, remembering each link as its super's latent sub.
  std::vector<LCommander*> chain;
  for (LCommander* c = new_target; c; c = c->super_) chain.push_back(c);
  for (LCommander* c = old_target; c; c = c->super_) {
    if (std::find(chain.begin(), chain.end(), c) == chain.end() && c->on_duty_) {
      c->on_duty_ = false;
      c->TakeOffDuty();
    }
  }
  for (size_t i = chain.size(); i-- > 0;) {
    LCommander* c = chain[i];
    if (i > 0) c->latent_sub_ = chain[i - 1];
    if (!c->on_duty_) {
      c->on_duty_ = true;
      c->PutOnDuty(new_target);
    }
  }
  target_ = new_target;
  if (new_target) new_target->BeTarget();
}

bool LCommander::SwitchTarget(LCommander* new_target) {
  if (new_target == target_) return true;
  if (target_ && !target_->AllowDontBeTarget(new_target)) return false;
  if (new_target && !new_target->AllowBeTarget(target_)) return false;
  for (LCommander* c = new_target; c; c = c->super_)
    if (!c->MayTakeDuty()) return false;
  ChangeTarget(new_target);
  return true;
}

void LCommander::RestoreTarget() {
  LCommander* deepest = this;
  while (deepest->latent_sub_) deepest = deepest->latent_sub_;
  SwitchTarget(deepest);
}

bool LCommander::ProcessKeyPress(const os::Event& event) {
  if (HandleKeyPress(event)) return true;
  return false;
}

bool LCommander::HandleKeyPress(const os::Event& event) {
  return super_ ? super_->ProcessKeyPress(event) : false;
}

bool LCommander::ProcessCommand(CommandT command, void* parameter) {
  return ObeyCommand(command, parameter);
}

bool LCommander::ObeyCommand(CommandT command, void* parameter) {
  return super_ ? super_->ProcessCommand(command, parameter) : false;
}

void LCommander::ProcessCommandStatus(CommandT command, CommandStatus& status) {
  FindCommandStatus(command, status);
}

void LCommander::FindCommandStatus(CommandT command, CommandStatus& status) {
  if (super_) {
    super_->ProcessCommandStatus(command, status);
  } else {
    status.enabled = false;
  }
}

void LCommander::ResetTargetChain() {
  target_ = nullptr;
  default_commander_ = nullptr;
}

}  // namespace zelk
