// The object record, its construction, closing and destruction, the
// notifications, and the System object's record.
#include "wi/model/qwi_object.h"

#include <unistd.h>

#include "components/base/message_box_hook.h"
#include "components/model/component.h"
#include "components/model/control.h"
#include "host/exchange/char_translation.h"
#include "host/system/system_services.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_object_tree.h"

namespace zelk {

int32_t QwiTaskSite::TimeOfDay() { return HostTimeOfDay().milliseconds; }

int QwiFailuresToTask(QwiTaskSite* task, int code, const std::function<void()>& operation) {
  CaughtMessageBoxes caught;
  operation();
  if (caught.Texts().empty()) return 0;
  if (task != nullptr) task->ReportFailure(caught.Texts().front());
  return code;
}

void QwiReleaseHandler(QwiHandlerRecord* record) {
  if (record == nullptr) return;
  if (--record->referenceCount < 1) delete record;
}

QwiObj::QwiObj(QwiTaskSite* task, QwiObj* parentObject) : ownerTask(task), parent(parentObject) {
  if (parent != nullptr) {
    scaleMode = parent->scaleMode;
    aquaadjust = parent->aquaadjust;
    // The ancestor directly below the System object, when it is a window
    // with a native control.  A new object whose parent is the System
    // object has none, even a window.
    QwiObj* ancestor = parent;
    if (!ancestor->IsSystem()) {
      while (ancestor->parent != nullptr && !ancestor->parent->IsSystem())
        ancestor = ancestor->parent;
      if (IsWindowClass(ancestor->classNumber) && ancestor->nativeControl != nullptr)
        topLevelWindow = ancestor;
    }
  }
}

QwiObj::~QwiObj() = default;

QwiSystem* QwiObj::System() {
  QwiObj* root = this;
  while (root->parent != nullptr) root = root->parent;
  return static_cast<QwiSystem*>(root);
}

void QwiObj::Close(bool closingNow) {
  if (!closingNow) {
    QwiFireEvent(this, 10);
    return;
  }
  QwiSystem* system = System();
  if (system->currentModalWindow == this) system->currentModalWindow = nullptr;
  opened = false;
  if (shownWithOpening) ShowNativeControl(false);
  propertySet.set(100);
}

void QwiObj::ReleaseOwnedState() {
  while (handlers != nullptr) {
    QwiHandlerRecord* record = handlers;
    handlers = record->next;
    // A record still referenced by queued events is cut loose and stays
    // until the ring lets it go.
    record->next = nullptr;
    record->object = nullptr;
    QwiReleaseHandler(record);
  }
  data.reset();
  userProperties.reset();
  QwiSystem* system = System();
  if (system->currentEventObject == this) system->currentEventObject = nullptr;
  if (system->pendingWindow == this) system->pendingWindow = nullptr;
  if (system->currentModalWindow == this) system->currentModalWindow = nullptr;
  if (ownerTask != nullptr) ownerTask->ForgetWIObject(this);
}

void QwiObj::Destroy() {
  if (!IsSystem()) {
    Close(true);
    QwiFireEvent(this, 27);
  }
  while (firstChild != nullptr) {
    QwiObj* child = firstChild;
    child->Destroy();
    // A child that failed to unlink itself would loop for ever.
    if (firstChild == child) firstChild = child->nextSibling;
  }
  if (!IsSystem()) {
    QwiObj** link = &parent->firstChild;
    while (*link != nullptr && *link != this) link = &(*link)->nextSibling;
    if (*link == this) *link = nextSibling;
    nextSibling = nullptr;
  }
  ReleaseOwnedState();
  if (IsSystem()) return;
  delete nativeControl;
  nativeControl = nullptr;
  delete this;
}

void QwiObj::NotifyWindowFirst(int code, int32_t a1, int32_t a2, int32_t a3, int32_t a4) {
  if (topLevelWindow != nullptr) QwiFireEvent(topLevelWindow, code, a1, a2, a3, a4);
  QwiFireEvent(this, code, a1, a2, a3, a4);
}

void QwiObj::NotifyFocus() { QwiFireEvent(this, 7); }
void QwiObj::NotifyChange() { QwiFireEvent(this, 23); }
void QwiObj::NotifyClick() { NotifyWindowFirst(24, 0, 0, 0, 0); }
void QwiObj::NotifyDblClick() { QwiFireEvent(this, 25); }
void QwiObj::NotifyUnFocus() { QwiFireEvent(this, 8); }
void QwiObj::NotifyLimit() { QwiFireEvent(this, 22); }
void QwiObj::NotifyMenu() { QwiFireEvent(this, 5); }
void QwiObj::NotifyPaint() { QwiFireEvent(this, 9); }
void QwiObj::NotifyScroll() { QwiFireEvent(this, 14); }
void QwiObj::NotifySelChange() { QwiFireEvent(this, 40); }

namespace {
QwiKeyWords KeyWordsOf(QwiObj* object) {
  QwiKeyWords k;
  if (object->ownerTask != nullptr) object->ownerTask->KeyWords(k);
  return k;
}
}  // namespace

void QwiObj::NotifyKeyDown() {
  const QwiKeyWords k = KeyWordsOf(this);
  NotifyWindowFirst(1, k.hostCharacter, k.internalCharacter, k.keyCode, k.modifiers);
}

void QwiObj::NotifyKeyUp() {
  const QwiKeyWords k = KeyWordsOf(this);
  NotifyWindowFirst(2, k.hostCharacter, k.internalCharacter, k.keyCode, k.modifiers);
}

void QwiObj::NotifyKeyPress(int32_t character) {
  // The key's character as the controls take it: in the screen set.
  const uint8_t host = uint8_t(character);
  NotifyWindowFirst(30, host, ScreenToInternalChar(host), 0, 0);
}

void QwiObj::WindowPoint(int32_t& x, int32_t& y) const {
  // The control's point, through the screen, into its window's.
  auto* control = dynamic_cast<TControl*>(nativeControl);
  auto* window = topLevelWindow != nullptr ? dynamic_cast<TControl*>(topLevelWindow->nativeControl) : nullptr;
  if (control == nullptr || window == nullptr || window == control) return;
  control->ClientToScreen(x, y);
  window->ScreenToClient(x, y);
}

void QwiObj::NotifyMouseDown(int32_t button, int32_t modifiers, int32_t x, int32_t y) {
  WindowPoint(x, y);
  NotifyWindowFirst(3, y, x, button, modifiers & 15);
}

void QwiObj::NotifyMouseUp(int32_t button, int32_t modifiers, int32_t x, int32_t y) {
  WindowPoint(x, y);
  NotifyWindowFirst(4, y, x, button, modifiers & 15);
}

void QwiObj::NotifyMouseMove(int32_t modifiers, int32_t x, int32_t y) {
  WindowPoint(x, y);
  NotifyWindowFirst(15, y, x, 0, modifiers & 15);
}

QwiSystem::QwiSystem(QwiTaskSite* task) : QwiObj(task, nullptr) {
  classNumber = 19;
  name = std::string(1, char(0xA1));
  className = "System";
  currentEvent.eventCode = qwi::kNoEvent;
}

QwiSystem::~QwiSystem() {
  // Whatever the task left of the tree goes with it; the task, being torn
  // down, is not told.
  if (firstChild != nullptr) {
    for (QwiObj* object = this; object != nullptr; object = QwiNextObject(object))
      object->ownerTask = nullptr;
    Destroy();
  }
  QwiClearEventQueue(this);
  for (auto& [handle, record] : handedOut_) QwiReleaseHandler(record);
  for (int32_t descriptor : acceptedDescriptors) close(descriptor);
}

// The System object's own members are the task side's to add; until then
// everything is QwiObj's.
int QwiSystem::Get(int member, uint8_t* result, int64_t room) {
  return QwiObj::Get(member, result, room);
}

int QwiSystem::Set(int member, QwiArg argument) { return QwiObj::Set(member, argument); }

void QwiSystem::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiObj::Describe(memberFlags, eventFlags);
}

int32_t QwiSystem::HandOutHandler(QwiHandlerRecord* record) {
  if (record == nullptr) return 0;
  // Handles count up from 1 and skip any still held (after wrapping).
  while (nextHandle_ <= 0 || handedOut_.count(nextHandle_) != 0)
    nextHandle_ = nextHandle_ <= 0 ? 1 : nextHandle_ + 1;
  const int32_t handle = nextHandle_++;
  handedOut_[handle] = record;
  return handle;
}

QwiHandlerRecord* QwiSystem::TakeHandedOutHandler(int32_t handle) {
  auto found = handedOut_.find(handle);
  if (found == handedOut_.end()) return nullptr;
  QwiHandlerRecord* record = found->second;
  handedOut_.erase(found);
  return record;
}

}  // namespace zelk
