// The task's windowing requests: a read or assignment of an interface
// object's member, decided on the interpreter thread.  Members that touch
// only what that thread may read (user properties, "self", handler texts,
// the network objects that keep their state in their own engines, the
// questions a browser puts to its page) are served at once; everything that touches controls, and every creation and
// destruction, goes to the main thread as one posted step while the task
// waits.
#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/chartable_arrays.h"
#include "app/client_gate.h"
#include "app/front_end.h"
#include "app/shell_window.h"
#include "base/error_codes.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "platform/tasks/task.h"

namespace zelk {
namespace {

constexpr int kNotFound = 88;  // LOGICAL UNIT NOT FOUND: no such object
constexpr int kNoWindowing = 24;
// A failure inside the main thread's part of a request: FILE I/O ERROR.
constexpr int kStepFailed = 68;

// The reason of a name that is no member of the object's class.
std::string NoSuchMember(std::string_view name) {
  // A name of letters is told; another (control characters, a long one)
  // is not written into the message.
  const bool plain = !name.empty() && name.size() <= 64 &&
                     std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
  return plain ? "There is no member " + std::string(name) + "." : std::string("There is no such member.");
}

}  // namespace

int APLTask::WIGet() {
  QwiRequest& r = wiRequest;
  r.object = nullptr;
  r.tooSmall = false;
  r.sizeNeeded = 0;
  TaskWindowing* w = windowing.get();
  if (!w) return kNoWindowing;
  // No names: the result an assignment left, or one that did not fit.
  if (r.memberName.empty() && r.firstName.empty() && r.rest.empty())
    return w->ContinueRead(r.result, r.room, r.sizeNeeded, r.tooSmall);
  w->DiscardLargeResult();
  QwiObj* object = w->FindObject(r.firstName, r.rest);
  if (object) {
    const int event = w->EventCode(object, r.memberName);
    if (event != wi_member::kNoEvent) return w->GetEventHandler(object, event, r.result, r.room);
  }
  const int member = w->MemberNumber(r.memberName);
  if (!object) {
    // Deleting what does not exist succeeds; "self" of it is empty.
    if (member == wi_member::kDelete) return XArrayMakeEmptyMatrix(r.result);
    if (member == wi_member::kSelf) return XArrayMakeBytes(r.result, nullptr, 0, int64_t(r.room));
    ReportWindowingFailure(w->NoSuchObjectReason(r.firstName, r.rest));
    return kNotFound;
  }
  if (member == wi_member::kSelf) return w->Get(object, member, r.result, r.room);
  if (member == wi_member::kUserProperty)
    return w->GetUserProperty(object, r.memberName, r.result, r.room);
  const int cls = w->ClassNumber(object);
  if (member == wi_member::kUnknown && !wi_class::TakesAnyMemberName(cls)) {
    ReportWindowingFailure(NoSuchMember(r.memberName));
    return xarray::kDomain;
  }
  if ((wi_class::ServedAtOnce(cls) || w->ReadOnTaskThread(object, member)) &&
      member != wi_member::kDelete)
    return w->Get(object, member, r.result, r.room);
  r.member = member;
  r.object = object;
  r.resultCode = 0;
  // A window made modal keeps one number for the level that made it so.
  r.levelHold = 0;
  if (member == wi_member::kWait) {
    uint64_t hold = w->LevelHoldOf(object);
    if (hold == 0) hold = ++lastLevelHold;
    if (HoldRunningLevel(hold, w->LevelHoldsKept())) r.levelHold = hold;
  }
  // Served as every step that may wait for a person: a box, a dialog or a
  // menu its member shows that an ending takes away leaves the program at
  // the request (INTERRUPT).
  return ServeInMainThread([this] {
    WIGetInMainThread();
    return wiRequest.resultCode;
  });
}

void APLTask::WIGetInMainThread() {
  QwiRequest& r = wiRequest;
  // Output written before the request shows before its effects.
  FlushOutputInMainThread();
  TaskWindowing* w = windowing.get();
  if (!w || !r.object) {
    r.resultCode = kNotFound;
    return;
  }
  // A server session's dialogs hold nothing but the session.
  ClientGate::HeldDialogs held(Gate());
  try {
    r.resultCode = w->ClassNumber(r.object) == wi_class::kBrowser
                       ? w->GetByName(r.object, r.member, r.memberName, r.result, r.room)
                       : w->Get(r.object, r.member, r.result, r.room);
    if (r.levelHold != 0 && r.resultCode == 0 && r.object) w->HoldModalWindow(r.object, r.levelHold);
  } catch (...) {
    // Nothing thrown here crosses back to the task's thread.
    r.resultCode = kStepFailed;
  }
}

int APLTask::WISet() {
  QwiRequest& r = wiRequest;
  r.object = nullptr;
  TaskWindowing* w = windowing.get();
  if (!w) return kNoWindowing;
  w->DiscardLargeResult();
  QwiObj* object = w->FindObject(r.firstName, r.rest);
  int member = wi_member::kUnknown;
  int event = object ? w->EventCode(object, r.memberName) : wi_member::kNoEvent;
  if (event == wi_member::kNoEvent) {
    member = w->MemberNumber(r.memberName);
    if (member == wi_member::kUserProperty) {
      if (!object) {
        ReportWindowingFailure(w->NoSuchObjectReason(r.firstName, r.rest));
        return xarray::kDomain;
      }
      return w->SetUserProperty(object, r.memberName, r.value, r.valueBytes);
    }
    const int cls = object ? w->ClassNumber(object) : 0;
    if (object && member == wi_member::kUnknown && !wi_class::TakesAnyMemberName(cls)) {
      ReportWindowingFailure(NoSuchMember(r.memberName));
      return xarray::kDomain;
    }
    // The network objects take their members at once; making and
    // destroying objects stays with the main thread.
    if (object && wi_class::ServedAtOnce(cls) && member != wi_member::kNew &&
        member != wi_member::kCreate && member != wi_member::kSet)
      return w->Set(object, member, r.value, r.valueBytes);
  }
  r.member = member;
  r.eventCode = event;
  r.object = object;
  r.resultCode = 0;
  return ServeInMainThread([this] {
    WISetInMainThread();
    return wiRequest.resultCode;
  });
}

void APLTask::WISetInMainThread() {
  QwiRequest& r = wiRequest;
  TaskWindowing* w = windowing.get();
  if (!w) {
    r.resultCode = kNoWindowing;
    return;
  }
  ClientGate::HeldDialogs held(Gate());
  try {
    if (r.eventCode != wi_member::kNoEvent) {
      r.resultCode = r.object ? w->SetEventHandler(r.object, r.eventCode, r.value, r.valueBytes)
                              : kNotFound;
      if (!r.object) ReportWindowingFailure(w->NoSuchObjectReason(r.firstName, r.rest));
      return;
    }
    FlushOutputInMainThread();
    if (r.member == wi_member::kNew || r.member == wi_member::kCreate) {
      // create puts the new object in the old one's place only when it is
      // made whole: a refused create leaves the old object as it was.
      const bool replacing = r.member == wi_member::kCreate && r.object != nullptr;
      r.object = nullptr;
      r.resultCode = w->CreateObject(r.firstName, r.rest, r.value, r.valueBytes, replacing);
      return;
    }
    if (!r.object) {
      ReportWindowingFailure(w->NoSuchObjectReason(r.firstName, r.rest));
      r.resultCode = kNotFound;
      return;
    }
    if (r.member == wi_member::kSet)
      r.resultCode = w->SetProperties(r.object, r.value, r.valueBytes);
    else if (w->ClassNumber(r.object) == wi_class::kBrowser)
      r.resultCode = w->SetByName(r.object, r.member, r.memberName, r.value, r.valueBytes);
    else
      r.resultCode = w->Set(r.object, r.member, r.value, r.valueBytes);
    if (r.resultCode == 0 && r.object && r.member >= 0 && r.member <= wi_member::kLastFlagged)
      w->MarkPropertySet(r.object, r.member);
  } catch (...) {
    // Nothing thrown here crosses back to the task's thread.
    r.resultCode = kStepFailed;
  }
}

template <typename Request>
int APLTask::ServeWIRequest(Request request) {
  windowingFailure_.clear();
  servingWIRequest_ = true;
  ClientGate* gate = Gate();
  if (gate) gate->ForgetDeferredQuestion();
  int code = request();
  // A question of a server session's gate that came up where the request
  // ran on the main thread (which waits for nobody's answer) is put now,
  // on this thread, and the request made again when the user allows it;
  // so is a dialog of the session's program shown, and the request made
  // again once it is answered.
  while (gate && (gate->RunDeferredForm() || gate->AskDeferredQuestion())) {
    windowingFailure_.clear();
    code = request();
  }
  if (gate) {
    // A dialog interrupted before its answer, or the gate's question
    // withdrawn so: the request is what stops.
    if (gate->FormInterrupted() || gate->QuestionWithdrawn()) code = errc::kInterrupt;
    gate->ForgetDeferredQuestion();
    gate->ForgetForms();
  }
  servingWIRequest_ = false;
  if (code == 0 && !windowingFailure_.empty()) {
    laterWindowingFailures_.push_back(std::move(windowingFailure_));
    windowingFailure_.clear();
  }
  return code;
}

void APLTask::ReportWindowingFailure(const std::string& text) {
  if (!servingWIRequest_) {
    frontEnd_.Notify(text, "ZELK Error", this);
    return;
  }
  // The first reason is the one the request's error tells.
  if (windowingFailure_.empty()) windowingFailure_ = text;
}

void APLTask::TellInSession(const std::string& hostText) {
  const std::string shown = HostTextToScreenText(hostText);
  auto tell = [this, shown] {
    if (shell && shell->sessionWindow) shell->sessionWindow->AppendNote(shown);
  };
  if (tasks::Task::Current() != nullptr) {
    tasks::Task::Current()->OnMain(tell);
    return;
  }
  tell();
}

std::string APLTask::TakeWindowingFailureText() { return std::exchange(windowingFailure_, std::string()); }

void APLTask::TellLaterWindowingFailures() {
  for (const std::string& text : laterWindowingFailures_) frontEnd_.Notify(text, "ZELK Error", this);
  laterWindowingFailures_.clear();
}

int APLTask::ReadWIMember(std::string_view member, std::string_view object, std::string_view rest,
                          uint8_t* result, uint64_t room) {
  if (!windowing) return kNoWindowing;
  if (room < kLeastWIReadRoom) return xarray::kWsFull;
  XArrayMakeEmptyMatrix(result);
  wiRequest.memberName.assign(member);
  wiRequest.firstName.assign(object);
  wiRequest.rest.assign(rest);
  wiRequest.result = result;
  wiRequest.room = room;
  wiRequest.value = nullptr;
  wiRequest.valueBytes = 0;
  return ServeWIRequest([this] { return WIGet(); });
}

int APLTask::AssignWIMember(std::string_view member, std::string_view object, std::string_view rest,
                            const uint8_t* value, uint64_t bytes) {
  if (!windowing) return kNoWindowing;
  wiRequest.memberName.assign(member);
  wiRequest.firstName.assign(object);
  wiRequest.rest.assign(rest);
  wiRequest.result = nullptr;
  wiRequest.room = 0;
  wiRequest.value = value;
  wiRequest.valueBytes = bytes;
  return ServeWIRequest([this] { return WISet(); });
}

int APLTask::WICurrentEventObjectName(uint8_t* result, uint64_t room) {
  if (!windowing) return kNoWindowing;
  return windowing->CurrentEventObjectName(result, room);
}

int APLTask::WIObjectIsVisible(std::string_view object, uint8_t* result, uint64_t room) {
  if (!windowing) return kNoWindowing;
  OpenPendingWIObject();
  return windowing->ObjectIsVisible(object, result, room);
}

int APLTask::WIEventService(TaskWindowing::WaitSite& site, int32_t subFunction, int32_t a2, int32_t a3,
                            const uint8_t* name, uint32_t nameLength, uint8_t* result, uint64_t room) {
  if (!windowing) return kNoWindowing;
  OpenPendingWIObject();
  return windowing->EventService(site, subFunction, a2, a3, name, nameLength, result, room);
}

int APLTask::OpenChart(const uint8_t* data, uint64_t bytes, const uint8_t* description,
                       uint64_t descriptionBytes, std::string_view hostTitle) {
  windowingFailure_.clear();
  if (data == nullptr) return errc::kDomain;
  // A value that makes no chart is refused with the reason, which goes
  // with the request's error.
  if (std::string refusal = ChartRefusal(data, bytes); !refusal.empty()) {
    windowingFailure_ = std::move(refusal);
    return errc::kDomain;
  }
  chartRequestData.assign(data, data + bytes);
  chartRequestDescription.clear();
  if (description) chartRequestDescription.assign(description, description + descriptionBytes);
  // The name becomes the window's title: at most 127 characters.
  constexpr size_t kLongestTitle = 127;
  chartRequestName.assign(hostTitle.substr(0, kLongestTitle));
  Flush();
  requestResult = 0;
  CallInMainThread(&APLTask::ChartRequestInMainThread);
  chartRequestData.clear();
  chartRequestDescription.clear();
  return requestResult;
}

void APLTask::OpenPendingWIObject() {
  if (windowing && windowing->HasPendingWindow())
    CallInMainThread(&APLTask::OpenWIObjectInMainThread);
}

void APLTask::OpenWIObjectInMainThread() {
  try {
    if (windowing && windowing->HasPendingWindow()) windowing->OpenPendingWindow();
  } catch (...) {
    // A window that fails to open stays unopened; the task goes on.
  }
}

int RaiseSystemEventOn(APLTask& task, int event) {
  if (!task.windowing) return 0;
  const int32_t none[4] = {0, 0, 0, 0};
  return task.windowing->FireSystemEvent(event, none);
}

int RaiseQuitMenuOn(APLTask& task) { return RaiseSystemEventOn(task, wi_event::kOnQuitMenu); }

bool QuitMenuHandled(APLTask& task) {
  return task.windowing && task.windowing->SystemHandles(wi_event::kOnQuitMenu);
}

}  // namespace zelk
