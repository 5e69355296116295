// Commanders and the target chain.  Commanders form a tree (the
// application at the top, windows below it, panes that take keys below
// those); one of them is the target, which gets keys and commands first and
// passes what it does not handle to its super commander.  The chain from the
// target up is "on duty".  A commander that stops being on the chain
// remembers the sub-commander that was on it (its latent sub-commander), so
// the target comes back to the same place when the chain returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/event.h"

namespace zelk {

using CommandT = int32_t;

namespace command {
inline constexpr CommandT kNothing = 0;
inline constexpr CommandT kAbout = 1;
inline constexpr CommandT kQuit = 10;
inline constexpr CommandT kClose = 4;
}  // namespace command

struct CommandStatus {
  bool enabled = false;
  bool uses_mark = false;
  uint16_t mark = 0;
  std::string name;  // a new item text, empty to keep the item's own
};

class LCommander {
 public:
  explicit LCommander(LCommander* super = nullptr);
  virtual ~LCommander();
  LCommander(const LCommander&) = delete;
  LCommander& operator=(const LCommander&) = delete;

  LCommander* GetSuperCommander() const { return super_; }
  void SetSuperCommander(LCommander* super);
  const std::vector<LCommander*>& GetSubCommanders() const { return subs_; }

  // The target, and the commander new panes from a view resource take as
  // their super commander.
  static LCommander* GetTarget() { return target_; }
  static LCommander* GetDefaultCommander() { return default_commander_; }
  static void SetDefaultCommander(LCommander* commander) { default_commander_ = commander; }

  // Makes new_target the target when the current target lets go and the new
  // one accepts; answers whether it is the target now.
  static bool SwitchTarget(LCommander* new_target);
  bool IsTarget() const { return target_ == this; }
  bool IsOnDuty() const { return on_duty_; }

  LCommander* GetLatentSub() const { return latent_sub_; }
  void SetLatentSub(LCommander* sub);
  // Makes the deepest latent sub-commander below this one the target.
  virtual void RestoreTarget();

  // Keys and commands: the Process operations hand what the commander does
  // not handle to its super commander.
  bool ProcessKeyPress(const os::Event& event);
  virtual bool HandleKeyPress(const os::Event& event);
  bool ProcessCommand(CommandT command, void* parameter = nullptr);
  virtual bool ObeyCommand(CommandT command, void* parameter);
  void ProcessCommandStatus(CommandT command, CommandStatus& status);
  virtual void FindCommandStatus(CommandT command, CommandStatus& status);

  // Whether the target may leave this commander for new_target, and whether
  // this one may become the target.
  virtual bool AllowDontBeTarget(LCommander* new_target) { return true; }
  virtual bool AllowBeTarget(LCommander* old_target) { return true; }
  // Whether the commander may be on duty now (a window that may not take
  // the keys now answers no): the target moves only where every commander
  // of its chain may.
  virtual bool MayTakeDuty() const { return true; }

  // Forgets every commander (tests).
  static void ResetTargetChain();

 protected:
  // Told when the commander becomes or stops being the target, and when it
  // joins or leaves the chain on duty.
  virtual void BeTarget() {}
  virtual void DontBeTarget() {}
  virtual void PutOnDuty(LCommander* new_target) {}
  virtual void TakeOffDuty() {}

 private:
  static void ChangeTarget(LCommander* new_target);

  LCommander* super_ = nullptr;
  std::vector<LCommander*> subs_;
  LCommander* latent_sub_ = nullptr;
  bool on_duty_ = false;

  static LCommander* target_;
  static LCommander* default_commander_;
};

}  // namespace zelk
