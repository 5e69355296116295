// The task's port onto its interface objects and the objects' site in
// their task.
#include "wi/tasks/qwi_task_port.h"

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/wi_continuation_read.h"
#include "base/task_console.h"
#include "components/model/form.h"
#include "interpreter/engine/task_services.h"
#include "platform/os/cursor.h"
#include "platform/os/event_loop.h"
#include "platform/tasks/task.h"
#include "wi/drawing/qwi_printer.h"
#include "wi/forms/qwi_windows.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"
#include "wi/model/qwi_system_object.h"
#include "wi/model/qwi_tables.h"
#include "wi/net/qwi_browser.h"
#include "wi/net/qwi_socket.h"
#include "wi/tasks/qwi_apl_task.h"
#include "wi/tasks/qwi_factory.h"

namespace zelk {

QwiTaskPort::QwiTaskPort(APLTask& task)
    : task_(task), system_(std::make_unique<QwiSystemObject>(this, task)) {}

QwiTaskPort::~QwiTaskPort() {
  // A child task that goes without its teardown (the application ends)
  // leaves the object that started it without a child.
  if (auto* owner = dynamic_cast<QwiAPLTask*>(system_->owningAPLObject)) owner->ChildGone();
  system_->owningAPLObject = nullptr;
  // Every object below the System object goes with the task, and the web
  // data of its browsers after them.
  system_->Destroy();
  QwiEndWebData(this);
}

int QwiTaskPort::MemberNumber(std::string_view name) { return QwiPropertyIdFromName(name); }

QwiObj* QwiTaskPort::FindObject(std::string_view first, std::string_view rest) {
  return QwiFindObjectIn(system_.get(), first, rest);
}

std::string QwiTaskPort::NoSuchObjectReason(std::string_view first, std::string_view rest) {
  return QwiNoSuchObjectReason(system_.get(), first, rest);
}

int QwiTaskPort::EventCode(QwiObj* object, std::string_view name) {
  return object->EventCodeFromName(name);
}

int QwiTaskPort::Get(QwiObj* object, int member, uint8_t* result, uint64_t room) {
  const int code = object->Get(member, result, int64_t(room));
  return code == 0 ? 0 : QwiMemberRefused(object, member, code);
}

int QwiTaskPort::Set(QwiObj* object, int member, const uint8_t* value, uint64_t bytes) {
  const int code = object->Set(member, QwiArg{value, bytes});
  return code == 0 ? 0 : QwiMemberRefused(object, member, code);
}

// The browser's by-name members come with the browser; until then its
// members are the common ones.
int QwiTaskPort::GetByName(QwiObj* object, int member, std::string_view, uint8_t* result,
                           uint64_t room) {
  return member < 0 ? qwi_error::kDomain : Get(object, member, result, room);
}

int QwiTaskPort::SetByName(QwiObj* object, int member, std::string_view, const uint8_t* value,
                           uint64_t bytes) {
  return member < 0 ? qwi_error::kDomain : Set(object, member, value, bytes);
}

int QwiTaskPort::GetEventHandler(QwiObj* object, int event, uint8_t* result, uint64_t room) {
  return QwiGetEventHandler(object, event, result, int64_t(room));
}

int QwiTaskPort::GetUserProperty(QwiObj* object, std::string_view name, uint8_t* result,
                                 uint64_t room) {
  return QwiGetUserProperty(object, name, result, int64_t(room));
}

int QwiTaskPort::SetUserProperty(QwiObj* object, std::string_view name, const uint8_t* value,
                                 uint64_t bytes) {
  return QwiSetUserProperty(object, name, QwiArg{value, bytes});
}

int QwiTaskPort::SetProperties(QwiObj* object, const uint8_t* value, uint64_t bytes) {
  return QwiSetProperties(object, QwiArg{value, bytes});
}

int QwiTaskPort::CreateObject(std::string_view first, std::string_view rest, const uint8_t* value,
                              uint64_t bytes, bool replacing) {
  return QwiCreateObject(system_.get(), first, rest, QwiArg{value, bytes}, replacing);
}

void QwiTaskPort::DestroyObject(QwiObj* object) { object->Destroy(); }

int QwiTaskPort::SetEventHandler(QwiObj* object, int event, const uint8_t* value, uint64_t bytes) {
  const int code = QwiSetEventHandler(object, event, QwiArg{value, bytes});
  if (code == qwi_error::kOk) object->HookEvent(event);
  return code;
}

void QwiTaskPort::MarkPropertySet(QwiObj* object, int member) {
  if (member >= 0 && size_t(member) < object->propertySet.size()) object->propertySet.set(member);
}

void QwiTaskPort::DiscardLargeResult() { system_->pendingLargeResult.reset(); }

int QwiTaskPort::ContinueRead(uint8_t* result, uint64_t room, uint32_t& sizeNeeded,
                              bool& tooSmall) {
  QwiTrimLargeResult(system_.get());
  return ContinueWindowingRead(system_->pendingLargeResult, result, room, sizeNeeded, tooSmall);
}

void QwiTaskPort::OpenPendingWindow() { QwiOpenPendingWindow(system_.get()); }

void QwiTaskPort::ReportFailure(const std::string& text) { task_.ReportWindowingFailure(text); }

void QwiTaskPort::TellUser(const std::string& text) { task_.TellInSession(text); }

void QwiTaskPort::MousePosition(int32_t& vertical, int32_t& horizontal) {
  // Where the mouse was last seen on the screen.
  const os::Point mouse = os::GlobalMouse();
  vertical = mouse.v;
  horizontal = mouse.h;
}

void QwiTaskPort::EndPrinterJobs() {
  for (QwiObj* object = system_->firstChild; object != nullptr; object = object->nextSibling) {
    if (auto* printer = dynamic_cast<QwiPrinter*>(object); printer != nullptr && printer->JobOpen())
      printer->EndJob();
  }
}

void QwiTaskPort::RaiseModalWindow() {
  auto* window = dynamic_cast<QwiWindow*>(system_->currentModalWindow);
  TForm* form = window ? window->Form() : nullptr;
  if (form == nullptr) return;
  try {
    form->Collapsed.Set(0);
    form->Show();
    form->Enabled.Set(true);
    form->Select();
  } catch (...) {
    // A form that cannot come forward stays where it is.
  }
}

void QwiTaskPort::ModalStateChanged(bool modal) {
  if (task_.shell)
    task_.shell->BroadcastToWindows(ModalHeldWindows(task_), modal ? session_message::kDisableWindows
                                                                   : session_message::kEnableWindows);
}

int QwiTaskPort::CurrentEventObjectName(uint8_t* result, uint64_t room) {
  return QwiCurrentEventObjectName(system_.get(), result, int64_t(room));
}

int QwiTaskPort::ObjectIsVisible(std::string_view object, uint8_t* result, uint64_t room) {
  return QwiObjectIsVisible(this, object, result, int64_t(room));
}

int QwiTaskPort::EventService(WaitSite& site, int32_t subFunction, int32_t a2, int32_t,
                              const uint8_t*, uint32_t, uint8_t* result, uint64_t room) {
  waitSite_ = &site;
  struct Clear {
    WaitSite*& site;
    ~Clear() { site = nullptr; }
  } clear{waitSite_};
  return QwiEventService(system_.get(), subFunction, a2, result, int64_t(room));
}

int QwiTaskPort::SetEventMask(int32_t subFunction, int32_t a2, int32_t, const uint8_t*, uint32_t,
                              const uint8_t* value, uint64_t bytes) {
  return QwiSetEventMask(system_.get(), subFunction, a2, QwiArg{value, bytes});
}

void QwiTaskPort::QueueRawEvent(int event, QwiObj* object, const int32_t arguments[4]) {
  QwiQueueEvent(system_.get(), event, object ? object->tie : 0, arguments[0], arguments[1],
                arguments[2], arguments[3], nullptr);
}

QwiObj* QwiTaskPort::HostWindowObject(int32_t number) {
  if (number == 0) return nullptr;
  for (QwiObj* child = system_->firstChild; child != nullptr; child = child->nextSibling) {
    if (child->classNumber == 0 && child->hostWindowNumber == number) return child;
  }
  return nullptr;
}

QwiObj* QwiTaskPort::WindowObjectOfForm(const void* form) {
  if (form == nullptr) return nullptr;
  for (QwiObj* child = system_->firstChild; child != nullptr; child = child->nextSibling) {
    if (child->classNumber == 0 && static_cast<const void*>(child->nativeControl) == form) return child;
  }
  return nullptr;
}

int QwiTaskPort::GetHostWindowMasks(int32_t window, uint32_t& pass, uint32_t& queue) {
  QwiObj* object = HostWindowObject(window);
  auto* form = object ? dynamic_cast<TForm*>(object->nativeControl) : nullptr;
  if (form == nullptr) return qwi_error::kNoSuchObject;
  pass = form->EventMask[0];
  queue = form->EventMask[1];
  return 0;
}

int QwiTaskPort::SetHostWindowMasks(int32_t window, uint32_t pass, uint32_t queue) {
  QwiObj* object = HostWindowObject(window);
  auto* form = object ? dynamic_cast<TForm*>(object->nativeControl) : nullptr;
  if (form == nullptr) return qwi_error::kNoSuchObject;
  form->EventMask[0] = pass;
  form->EventMask[1] = queue;
  return 0;
}

int QwiTaskPort::FireSystemEvent(int event, const int32_t arguments[4]) {
  return QwiFireEvent(system_.get(), event, arguments[0], arguments[1], arguments[2],
                      arguments[3]);
}

bool QwiTaskPort::SystemHandles(int event) {
  return QwiFindEventHandler(system_.get(), event) != nullptr;
}

// A choice in a bar of the environment's windows, where no form of the
// program is the active one: "onMenu" goes to the System object's first
// child without a native control that has a handler for it, or else to the
// System object itself (so that an object which never asked for menu
// events does not swallow them).
int QwiTaskPort::FireMenuChoice(int32_t menu, int32_t item) {
  constexpr int kEventMenu = 5;
  QwiObj* target = system_.get();
  for (QwiObj* child = system_->firstChild; child != nullptr; child = child->nextSibling) {
    if (child->nativeControl == nullptr && QwiFindEventHandler(child, kEventMenu) != nullptr) {
      target = child;
      break;
    }
  }
  return QwiFireEvent(target, kEventMenu, menu, item);
}

// --- the site ----------------------------------------------------------------

void QwiTaskPort::OpenPendingWIObject() { task_.OpenPendingWIObject(); }

// Outside the event service (a network object's wait, served on the
// interpreter thread) the task itself pauses and answers for interrupts.
void QwiTaskPort::PauseTask(uint32_t milliseconds) {
  if (waitSite_)
    waitSite_->Pause(milliseconds);
  else if (auto* console = dynamic_cast<TaskConsole*>(&task_))
    console->PauseTask(milliseconds);
}

bool QwiTaskPort::PollInterrupt() {
  if (waitSite_) return waitSite_->Interrupted();
  auto* console = dynamic_cast<TaskConsole*>(&task_);
  return console != nullptr && console->CheckTaskInterrupt();
}

void QwiTaskPort::PollSockets() { QwiSocketPoll(system_.get()); }

bool QwiTaskPort::OnTaskThread() { return tasks::Task::Current() == &task_; }

ClientGate* QwiTaskPort::Gate() { return task_.Gate(); }

bool QwiTaskPort::TakeInterrupt() {
  if (waitSite_) return waitSite_->TakeInterrupt();
  const bool was = PollInterrupt();
  task_.interruptPending = false;
  return was;
}

void QwiTaskPort::FlushTaskOutput() { task_.Flush(); }

void QwiTaskPort::SetPendingResult(uint32_t bytes) {
  task_.wiRequest.tooSmall = true;
  task_.wiRequest.sizeNeeded = bytes;
}

void QwiTaskPort::ForgetWIObject(QwiObj* object) {
  task_.ForgetWIObject(object);
  if (system_ && system_->pendingWindow == object) system_->pendingWindow = nullptr;
}

namespace {

QwiAPLTask* OwnerOf(QwiSystem& system) { return dynamic_cast<QwiAPLTask*>(system.owningAPLObject); }

}  // namespace

void QwiTaskPort::NotifyOwnerReady() {
  if (QwiAPLTask* owner = OwnerOf(*system_)) owner->ChildReady();
}

void QwiTaskPort::NotifyOwnerExecute(std::string_view internalLine) {
  if (QwiAPLTask* owner = OwnerOf(*system_)) owner->ChildExecuting(internalLine);
}

void QwiTaskPort::NotifyOwnerError(const std::string* internalMessage) {
  if (QwiAPLTask* owner = OwnerOf(*system_)) owner->ChildStopped(internalMessage);
}

void QwiTaskPort::NotifyOwnerNotStarted(const std::string& internalWhy) {
  if (QwiAPLTask* owner = OwnerOf(*system_)) owner->ChildNotStarted(internalWhy);
}

void QwiTaskPort::NotifyOwnerClosed() {
  QwiAPLTask* owner = OwnerOf(*system_);
  system_->owningAPLObject = nullptr;
  if (owner) owner->ChildClosed();
}

}  // namespace zelk
