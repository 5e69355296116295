// The bridge between a task of the window application and its interface
// objects: the port through which the task reaches its System object and
// tree (TaskWindowing), and the site through which the objects reach their
// task (QwiTaskSite).  One is made with every local task.
#pragma once

#include <memory>

#include "app/task_windowing.h"
#include "wi/drawing/qwi_toolbox_record.h"
#include "wi/forms/qwi_windows.h"
#include "wi/model/qwi_object.h"
#include "wi/tasks/qwi_toolbox_text.h"

namespace zelk {

namespace os {
class Cursor;
}
class APLTask;
class FrontEnd;

class QwiTaskPort final : public TaskWindowing, public QwiTaskSite {
 public:
  // Makes the task's System object; throws when it cannot be made.
  explicit QwiTaskPort(APLTask& task);
  ~QwiTaskPort() override;

  QwiSystem& System() { return *system_; }
  APLTask& Task() { return task_; }

  // --- TaskWindowing ---
  int MemberNumber(std::string_view name) override;
  QwiObj* FindObject(std::string_view first, std::string_view rest) override;
  std::string NoSuchObjectReason(std::string_view first, std::string_view rest) override;
  int ClassNumber(QwiObj* object) override { return object->classNumber; }
  int EventCode(QwiObj* object, std::string_view name) override;
  int Get(QwiObj* object, int member, uint8_t* result, uint64_t room) override;
  bool ReadOnTaskThread(QwiObj* object, int member) override {
    return object->ReadOnTaskThread(member);
  }
  int Set(QwiObj* object, int member, const uint8_t* value, uint64_t bytes) override;
  int GetByName(QwiObj* object, int member, std::string_view name, uint8_t* result,
                uint64_t room) override;
  int SetByName(QwiObj* object, int member, std::string_view name, const uint8_t* value,
                uint64_t bytes) override;
  int GetEventHandler(QwiObj* object, int event, uint8_t* result, uint64_t room) override;
  int GetUserProperty(QwiObj* object, std::string_view name, uint8_t* result,
                      uint64_t room) override;
  int SetUserProperty(QwiObj* object, std::string_view name, const uint8_t* value,
                      uint64_t bytes) override;
  int SetProperties(QwiObj* object, const uint8_t* value, uint64_t bytes) override;
  int CreateObject(std::string_view first, std::string_view rest, const uint8_t* value,
                   uint64_t bytes, bool replacing) override;
  void DestroyObject(QwiObj* object) override;
  int SetEventHandler(QwiObj* object, int event, const uint8_t* value, uint64_t bytes) override;
  void MarkPropertySet(QwiObj* object, int member) override;
  void DiscardLargeResult() override;
  int ContinueRead(uint8_t* result, uint64_t room, uint32_t& sizeNeeded, bool& tooSmall) override;
  bool HasPendingWindow() override { return system_->pendingWindow != nullptr; }
  void OpenPendingWindow() override;
  void ReportFailure(const std::string& text) override;
  void TellUser(const std::string& text) override;
  void EndPrinterJobs() override;
  bool HasModalWindow() override { return system_->currentModalWindow != nullptr; }
  void RaiseModalWindow() override;
  void HoldModalWindow(QwiObj* object, uint64_t hold) override { QwiHoldModalWindow(object, hold); }
  bool ReleaseModalHolds(const std::vector<uint64_t>& holds) override {
    return QwiReleaseModalHolds(system_.get(), holds);
  }
  uint64_t LevelHoldOf(QwiObj* object) override {
    auto* window = dynamic_cast<QwiWindow*>(object);
    return window != nullptr ? window->levelHold : 0;
  }
  std::vector<uint64_t> LevelHoldsKept() override { return QwiLevelHoldsKept(system_.get()); }
  int CurrentEventObjectName(uint8_t* result, uint64_t room) override;
  int ObjectIsVisible(std::string_view object, uint8_t* result, uint64_t room) override;
  int EventService(WaitSite& site, int32_t subFunction, int32_t a2, int32_t a3,
                   const uint8_t* name, uint32_t nameLength, uint8_t* result,
                   uint64_t room) override;
  int SetEventMask(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                   uint32_t nameLength, const uint8_t* value, uint64_t bytes) override;
  void SetKeyWords(const int32_t words[4]) override {
    keyWords_ = {words[2], words[0], words[1], words[3]};
  }
  void KeyWords(QwiKeyWords& words) override { words = keyWords_; }
  void MousePosition(int32_t& vertical, int32_t& horizontal) override;
  uint32_t PassMask() override { return system_->passMask; }
  uint32_t ReportMask() override { return system_->queueMask; }
  void QueueRawEvent(int event, QwiObj* object, const int32_t arguments[4]) override;
  QwiObj* WindowObjectOfForm(const void* form) override;
  // The top-level window object with that host window number, or null.
  QwiObj* HostWindowObject(int32_t number);
  // The program's numbered windows and Toolbox call lists (qwi_host_windows.cpp).
  int HostWindowRead(int32_t subFunction, int32_t a2, uint8_t* result, uint64_t room) override;
  int HostWindowWrite(int32_t subFunction, int32_t a2, const uint8_t* value,
                      uint64_t bytes) override;
  int CloseHostWindow(int32_t number) override;
  int SetUpHostWindow(int32_t number, const int32_t* settings, const uint8_t* title,
                      int32_t titleLength) override;
  int RunToolboxList(ToolboxListRun& list) override;
  int FireSystemEvent(int event, const int32_t arguments[4]) override;
  bool SystemHandles(int event) override;
  int FireMenuChoice(int32_t menu, int32_t item) override;
  // A child task's notices, handed to its owning APL object.
  void NotifyOwnerReady() override;
  void NotifyOwnerExecute(std::string_view internalLine) override;
  void NotifyOwnerError(const std::string* internalMessage) override;
  void NotifyOwnerNotStarted(const std::string& internalWhy) override;
  void NotifyOwnerClosed() override;

  // --- QwiTaskSite ---
  QwiSystem* WISystem() override { return system_.get(); }
  void OpenPendingWIObject() override;
  void PauseTask(uint32_t milliseconds) override;
  bool PollInterrupt() override;
  bool TakeInterrupt() override;
  void FlushTaskOutput() override;
  void PollSockets() override;
  bool OnTaskThread() override;
  void SetPendingResult(uint32_t bytes) override;
  void ForgetWIObject(QwiObj* object) override;
  void ModalStateChanged(bool modal) override;
  // The pass and report masks of the program's window with that host
  // window number (its form's); 88 when there is none.
  int GetHostWindowMasks(int32_t window, uint32_t& pass, uint32_t& queue) override;
  int SetHostWindowMasks(int32_t window, uint32_t pass, uint32_t queue) override;
  ClientGate* Gate() override;

 private:
  APLTask& task_;
  std::unique_ptr<QwiSystem> system_;
  WaitSite* waitSite_ = nullptr;  // while the event service runs
  QwiKeyWords keyWords_;
  // The current window of host calls (what drawing addresses): the task's
  // host-call record holds it, so every family sees the same number.
  int32_t& CurrentHostWindow();
  // The polygons the task's Toolbox lists made, and the cursor one of them
  // set (kept while it shows).
  ToolboxPolygons polygons_;
  std::unique_ptr<os::Cursor> programCursor_;
  // The text records the task's Toolbox lists made.  What the windows keep
  // of their drawing holds them weakly: a record gone draws nothing.
  std::shared_ptr<ToolboxTextRecords> textRecords_ = std::make_shared<ToolboxTextRecords>();
};

}  // namespace zelk
