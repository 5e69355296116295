// The idle and repeat queues of the main loop.
#include "platform/framework/periodical.h"

#include <algorithm>
#include <vector>

namespace zelk {

namespace {
std::vector<LPeriodical*> idlers;
std::vector<LPeriodical*> repeaters;

bool Holds(const std::vector<LPeriodical*>& queue, const LPeriodical* p) {
  return std::find(queue.begin(), queue.end(), p) != queue.end();
}

void Remove(std::vector<LPeriodical*>& queue, const LPeriodical* p) {
  queue.erase(std::remove(queue.begin(), queue.end(), p), queue.end());
}

void Devote(std::vector<LPeriodical*>& queue, const os::Event& event) {
  std::vector<LPeriodical*> snapshot = queue;
  for (LPeriodical* p : snapshot) {
    if (Holds(queue, p)) p->SpendTime(event);
  }
}
}  // namespace

LPeriodical::~LPeriodical() {
  Remove(idlers, this);
  Remove(repeaters, this);
}

void LPeriodical::StartIdling() {
  if (!IsIdling()) idlers.push_back(this);
}
void LPeriodical::StopIdling() { Remove(idlers, this); }
bool LPeriodical::IsIdling() const { return Holds(idlers, this); }
void LPeriodical::StartRepeating() {
  if (!IsRepeating()) repeaters.push_back(this);
}
void LPeriodical::StopRepeating() { Remove(repeaters, this); }
bool LPeriodical::IsRepeating() const { return Holds(repeaters, this); }

void LPeriodical::DevoteTimeToIdlers(const os::Event& event) { Devote(idlers, event); }
void LPeriodical::DevoteTimeToRepeaters(const os::Event& event) { Devote(repeaters, event); }
bool LPeriodical::AnyIdlers() { return !idlers.empty(); }

}  // namespace zelk
