// The object tree of a task: lookups by dotted name, the depth-first walk,
// dotted names, and opening an object or the pending window.
#include "wi/model/qwi_object_tree.h"

#include <vector>

#include "components/model/control.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "platform/framework/pane.h"
#include "wi/model/qwi_events.h"

namespace zelk {

bool QwiNamesSystem(std::string_view firstName) {
  return firstName.size() == 1 && (uint8_t(firstName[0]) == qwi::kQuadByte ||
                                   uint8_t(firstName[0]) == qwi::kSystemNameByte);
}

QwiObj* QwiChildNamed(QwiObj* parent, std::string_view name) {
  for (QwiObj* child = parent->firstChild; child != nullptr; child = child->nextSibling) {
    if (child->name == name) return child;
  }
  return nullptr;
}

std::string_view QwiNextNamePart(std::string_view& rest) {
  const size_t dot = rest.find('.');
  std::string_view part = rest.substr(0, dot);
  rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  return part;
}

QwiObj* QwiFindObjectIn(QwiSystem* system, std::string_view firstName, std::string_view rest) {
  if (system == nullptr) return nullptr;
  QwiObj* object = system;
  if (!QwiNamesSystem(firstName)) {
    object = QwiChildNamed(system, firstName);
    if (object == nullptr) return nullptr;
  } else if (rest.empty()) {
    return system;
  }
  while (!rest.empty() && object != nullptr) object = QwiChildNamed(object, QwiNextNamePart(rest));
  return object;
}

std::string QwiNameForReason(std::string_view internal) {
  // A name no object can bear (a program's long text) is told in part.
  constexpr size_t kLongestTold = 100;
  const bool cut = internal.size() > kLongestTold;
  std::string told = InternalToHostTextMarked(internal.substr(0, kLongestTold), HostTextUse::kLine);
  return cut ? told + "..." : told;
}

std::string QwiFirstMissingName(QwiSystem* system, std::string_view firstName, std::string_view rest) {
  std::string found(firstName);
  QwiObj* object = system;
  if (!QwiNamesSystem(firstName)) object = system != nullptr ? QwiChildNamed(system, firstName) : nullptr;
  while (object != nullptr && !rest.empty()) {
    const std::string_view part = QwiNextNamePart(rest);
    found += "." + std::string(part);
    object = QwiChildNamed(object, part);
  }
  return object == nullptr ? found : std::string();
}

std::string QwiNoSuchObjectReason(QwiSystem* system, std::string_view firstName, std::string_view rest) {
  std::string whole(firstName);
  if (!rest.empty()) whole += "." + std::string(rest);
  const std::string missing = QwiFirstMissingName(system, firstName, rest);
  if (missing.empty() || missing == whole) return "There is no object " + QwiNameForReason(whole) + ".";
  return "There is no object " + QwiNameForReason(whole) + ": there is no object " + QwiNameForReason(missing) + ".";
}

QwiObj* QwiFindObject(QwiTaskSite* task, std::string_view firstName, std::string_view rest) {
  return task ? QwiFindObjectIn(task->WISystem(), firstName, rest) : nullptr;
}

LView* QwiParentView(TComponent* parentControl) {
  auto* control = dynamic_cast<TControl*>(parentControl);
  LPane* pane = control ? control->GetPane() : nullptr;
  if (pane == nullptr) return nullptr;
  if (pane->IsView()) return static_cast<LView*>(pane);
  return pane->GetSuperView();
}

bool QwiSiblingNamed(const QwiObj* object, std::string_view name) {
  if (object->parent == nullptr) return false;
  for (const QwiObj* child = object->parent->firstChild; child != nullptr;
       child = child->nextSibling) {
    if (child != object && child->name == name) return true;
  }
  return false;
}

QwiObj* QwiNextObject(QwiObj* object) {
  if (object->firstChild != nullptr) return object->firstChild;
  for (QwiObj* up = object; up != nullptr; up = up->parent) {
    if (up->nextSibling != nullptr) return up->nextSibling;
  }
  return nullptr;
}

std::string QwiObjectPath(const QwiObj* object) {
  if (object->parent == nullptr) return object->name;
  // Every name from the top, however deep the object lies: a path cut
  // short would name another object or none.
  std::vector<const QwiObj*> chain;
  for (const QwiObj* o = object; o->parent != nullptr; o = o->parent) chain.push_back(o);
  std::string path;
  for (auto part = chain.rbegin(); part != chain.rend(); ++part) {
    path += (*part)->name;
    path += '.';
  }
  path.pop_back();
  return path;
}

int QwiObjectIsVisible(QwiTaskSite* task, std::string_view firstName, uint8_t* result,
                       int64_t room) {
  if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
  if (task) task->OpenPendingWIObject();
  const QwiObj* object = QwiFindObject(task, firstName, {});
  return XArrayMakeBool(result, object != nullptr && object->opened && object->visible);
}

void QwiOpenObject(QwiObj* object) {
  if (object->opened) return;
  object->opened = true;
  QwiFireEvent(object, 26);
  if (object->shownWithOpening && object->visible) object->ShowNativeControl(true);
  QwiSystem* system = object->System();
  if (system->pendingWindow == object) system->pendingWindow = nullptr;
}

void QwiOpenPendingWindow(QwiSystem* system) {
  if (system->pendingWindow != nullptr) QwiOpenObject(system->pendingWindow);
}

}  // namespace zelk
