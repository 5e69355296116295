// The task's windowing interface as the application sees it: the task's
// System object and the object tree below it, reached through this port so
// that the application does not depend on the interface-object layer.  The
// layer installs a port in every local task when the task is made (the
// front end's system-object maker); a task without one has no interface
// objects, and its windowing requests answer NONCE ERROR.
//
// Names cross in the internal character set as the interpreter sent them;
// values and results are exchange arrays.  Every operation answers 0 or an
// APL error code unless told otherwise.  Objects are the layer's own
// (QwiObj); the application only passes them back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/toolbox_calls.h"

namespace zelk {

class QwiObj;

namespace wi_member {
// Member numbers the request path decides on.
inline constexpr int kUnknown = -1;
inline constexpr int kUserProperty = 10;  // a name beginning with an opening brace or ∆
inline constexpr int kSelf = 99;
inline constexpr int kNew = 261;
inline constexpr int kSet = 262;
inline constexpr int kDelete = 268;
inline constexpr int kWait = 281;  // a window made the task's modal window
inline constexpr int kCreate = 317;
// Members 0 to this have a property-set flag.
inline constexpr int kLastFlagged = 260;
// The event code of a request for a member rather than an event.
inline constexpr int kNoEvent = 999;
}  // namespace wi_member

namespace wi_event {
inline constexpr int kOnOpen = 26;
inline constexpr int kOnAboutMenu = 37;
inline constexpr int kOnPreferencesMenu = 38;
inline constexpr int kOnQuitMenu = 39;
// Results of firing an event.
inline constexpr int kNoHandler = 1;
inline constexpr int kQueued = 3;
}  // namespace wi_event

namespace wi_class {
// Classes that take member names the table does not know, passed on by
// name (the browser among them).
inline bool TakesAnyMemberName(int cls) { return cls == 47 || cls == 48 || cls == 49 || cls == 53; }
inline constexpr int kBrowser = 53;
// The network classes, served on the interpreter thread.
inline bool ServedAtOnce(int cls) { return cls >= 55 && cls <= 59; }
}  // namespace wi_class

class TaskWindowing {
 public:
  virtual ~TaskWindowing() = default;

  // --- names and objects ---
  virtual int MemberNumber(std::string_view name) = 0;  // wi_member::kUnknown when unknown
  // The object with the dotted name (first name, rest after its first "."),
  // or null.  "#" and "⎕" name the System object.
  virtual QwiObj* FindObject(std::string_view first, std::string_view rest) = 0;
  // Why the dotted name finds no object, as a refusal tells it (UTF-8).
  virtual std::string NoSuchObjectReason(std::string_view /*first*/, std::string_view /*rest*/) { return {}; }
  virtual int ClassNumber(QwiObj* object) = 0;
  // The object's event code of the name, or wi_member::kNoEvent.
  virtual int EventCode(QwiObj* object, std::string_view name) = 0;

  // --- members (Get and Set of the object's class) ---
  virtual int Get(QwiObj* object, int member, uint8_t* result, uint64_t room) = 0;
  // Whether a read of the member is served on the task's own thread, as
  // those of the network classes are: one that waits for an answer from
  // outside, which the main thread must never wait for.
  virtual bool ReadOnTaskThread(QwiObj* /*object*/, int /*member*/) { return false; }
  virtual int Set(QwiObj* object, int member, const uint8_t* value, uint64_t bytes) = 0;
  // The by-name forms of the classes that take any member name.
  virtual int GetByName(QwiObj* object, int member, std::string_view name, uint8_t* result,
                        uint64_t room) = 0;
  virtual int SetByName(QwiObj* object, int member, std::string_view name, const uint8_t* value,
                        uint64_t bytes) = 0;
  virtual int GetEventHandler(QwiObj* object, int event, uint8_t* result, uint64_t room) = 0;
  virtual int GetUserProperty(QwiObj* object, std::string_view name, uint8_t* result,
                              uint64_t room) = 0;
  virtual int SetUserProperty(QwiObj* object, std::string_view name, const uint8_t* value,
                              uint64_t bytes) = 0;
  // Name/value pairs ("set").
  virtual int SetProperties(QwiObj* object, const uint8_t* value, uint64_t bytes) = 0;
  // "new" and "create": makes the object of that name below the System object.
  // With replacing, an object of that name is destroyed once the new one is
  // made whole; a refused request leaves it as it was.
  virtual int CreateObject(std::string_view first, std::string_view rest, const uint8_t* value,
                           uint64_t bytes, bool replacing) = 0;
  virtual void DestroyObject(QwiObj* object) = 0;
  // Stores an event's handler text; on success the object is told.
  virtual int SetEventHandler(QwiObj* object, int event, const uint8_t* value, uint64_t bytes) = 0;
  virtual void MarkPropertySet(QwiObj* object, int member) = 0;

  // --- the System object's large result ---
  // Frees an uncollected result.
  virtual void DiscardLargeResult() = 0;
  // The read without names: the saved result into the buffer (freed), 4
  // with the size needed when it does not fit (kept), the empty matrix
  // without one.
  virtual int ContinueRead(uint8_t* result, uint64_t room, uint32_t& sizeNeeded,
                           bool& tooSmall) = 0;

  // --- pending windows, events and visibility ---
  virtual bool HasPendingWindow() = 0;
  // The program's modal window (main thread): whether there is one, and
  // showing it enabled in front of the others.
  virtual bool HasModalWindow() { return false; }
  virtual void RaiseModalWindow() {}
  // Main thread: the object, when "wait" has made it the modal window,
  // keeps the number its program's level is held by; the windows kept by
  // released numbers leave the modal state (their levels went without
  // completing), and the answer is whether any did.
  virtual void HoldModalWindow(QwiObj* /*object*/, uint64_t /*hold*/) {}
  virtual bool ReleaseModalHolds(const std::vector<uint64_t>& /*holds*/) { return false; }
  // The number the object keeps (0: none), and those every window of the
  // task keeps.
  virtual uint64_t LevelHoldOf(QwiObj* /*object*/) { return 0; }
  virtual std::vector<uint64_t> LevelHoldsKept() { return {}; }
  // Main thread: opens the pending window (with onOpen).
  virtual void OpenPendingWindow() = 0;
  // Ends the print job of every printer object of the task that has one
  // open (the end of the task's printing).
  virtual void EndPrinterJobs() {}
  virtual int CurrentEventObjectName(uint8_t* result, uint64_t room) = 0;
  virtual int ObjectIsVisible(std::string_view object, uint8_t* result, uint64_t room) = 0;
  // The event service (family 15), with where the task pauses and checks
  // for an interrupt while it waits for events.
  struct WaitSite {
    virtual ~WaitSite() = default;
    // Pauses the task up to `milliseconds`; the time it paused.
    virtual uint32_t Pause(uint32_t milliseconds) = 0;
    // True when an interrupt is pending (it stays pending).
    virtual bool Interrupted() = 0;
    // True when an interrupt was pending, and clears it.
    virtual bool TakeInterrupt() = 0;
  };
  virtual int EventService(WaitSite& site, int32_t subFunction, int32_t a2, int32_t a3,
                           const uint8_t* name, uint32_t nameLength, uint8_t* result,
                           uint64_t room) = 0;
  virtual int SetEventMask(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                           uint32_t nameLength, const uint8_t* value, uint64_t bytes) = 0;

  // --- host windows and Toolbox call lists (main thread) ---
  // The program's numbered windows and the current window's drawing; the
  // operations of TaskServices of the same names.  Without them, NONCE
  // ERROR.
  virtual int HostWindowRead(int32_t /*subFunction*/, int32_t /*a2*/, uint8_t* /*result*/,
                             uint64_t /*room*/) {
    return 24;
  }
  virtual int HostWindowWrite(int32_t /*subFunction*/, int32_t /*a2*/, const uint8_t* /*value*/,
                              uint64_t /*bytes*/) {
    return 24;
  }
  virtual int CloseHostWindow(int32_t /*number*/) { return 24; }
  virtual int SetUpHostWindow(int32_t /*number*/, const int32_t* /*settings*/,
                              const uint8_t* /*title*/, int32_t /*titleLength*/) {
    return 24;
  }
  virtual int RunToolboxList(ToolboxListRun& /*list*/) { return 24; }

  // --- what the application does with the System object ---
  // The System object's pass and report masks (bit k-1 for event k).
  // The words of the key being handled (main thread): host character,
  // internal character, key code, modifiers.
  virtual void SetKeyWords(const int32_t /*words*/[4]) {}
  virtual uint32_t PassMask() = 0;
  virtual uint32_t ReportMask() = 0;
  // Queues a raw platform event on the System object's ring, without a
  // handler record (`object` null for none).
  virtual void QueueRawEvent(int event, QwiObj* object, const int32_t arguments[4]) = 0;
  // The program's top-level window object whose form is `form` (main
  // thread), or null: the form's masks and its events are the program's.
  // The form is only compared, never reached through.
  virtual QwiObj* WindowObjectOfForm(const void* /*form*/) { return nullptr; }
  // Fires an event of the System object: wi_event::kQueued when it has a
  // handler for it, wi_event::kNoHandler otherwise.
  virtual int FireSystemEvent(int event, const int32_t arguments[4]) = 0;
  // Whether the System object has a handler with text for the event.
  virtual bool SystemHandles(int event) = 0;
  // The user chose item `item` of the program's menu `menu` in a bar of the
  // task's windows (main thread): "onMenu" with the menu and the item for
  // the program.  wi_event::kQueued when a handler takes it.
  virtual int FireMenuChoice(int32_t /*menu*/, int32_t /*item*/) { return wi_event::kNoHandler; }

  // --- a child task's notices to the object that started it (main thread) ---
  // When the System object belongs to a child task, its owning child-task
  // object in the parent task hears of the child: it waits for a line, a
  // line has come, it stopped on an error (the message, if any) or lost
  // its server, it could not be started (why: its session then ends), its
  // session has ended (the object then forgets the child).  Every text is
  // in internal characters, whole.  Nothing for any other task.
  virtual void NotifyOwnerReady() {}
  virtual void NotifyOwnerExecute(std::string_view /*internalLine*/) {}
  virtual void NotifyOwnerError(const std::string* /*internalMessage*/) {}
  virtual void NotifyOwnerNotStarted(const std::string& /*internalWhy*/) {}
  virtual void NotifyOwnerClosed() {}
};

}  // namespace zelk
