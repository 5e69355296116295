// The interface object model: the record every interface object shares
// (QwiObj), the virtual operations each class implements, the System object
// at the root of a task's tree with the task's event ring, the handler and
// event records, and the site through which the objects reach their task.
//
// Values cross as exchange arrays (host/exchange/exchange_arrays.h): a result is
// written at `result` within `room` bytes, an argument is read where it
// lies.  Every operation answers 0 or an APL error code.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/model/form.h"
#include "wi/model/qwi_tables.h"

namespace zelk {

class ClientGate;
class TComponent;
class TFont;
class DrawContext;
class ToolboxDrawing;
class QwiObj;
class QwiSystem;

// APL error codes the interface objects answer.
namespace qwi_error {
inline constexpr int kOk = 0;
inline constexpr int kWsFull = 4;
inline constexpr int kDomain = 12;
inline constexpr int kRank = 16;
inline constexpr int kLength = 20;
inline constexpr int kNonce = 24;
inline constexpr int kValue = 28;
inline constexpr int kIndex = 32;
inline constexpr int kFileNotInSystem = 40;
inline constexpr int kFileIo = 68;
inline constexpr int kFileLocked = 84;
inline constexpr int kNoSuchObject = 88;
inline constexpr int kInterrupt = 120;
// The client's gate refused what a server session asked: the server's
// program sees NONCE ERROR naming the client's refusal.
inline constexpr int kRefused = -24;
}  // namespace qwi_error

// An argument: an exchange array and the bytes that may be read of it.  A
// null array is "no argument" (a method called without one).
struct QwiArg {
  const uint8_t* array = nullptr;
  uint64_t bytes = 0;
  bool Given() const { return array != nullptr; }
};

// The four words the application's key handling stores in the task before
// a control sees the key.
struct QwiKeyWords {
  int32_t keyCode = 0;
  int32_t hostCharacter = 0;
  int32_t internalCharacter = 0;
  int32_t modifiers = 0;  // 1 shift, 2 option, 4 control, 8 command
};

// What a task gives its interface objects.  The task side implements it;
// the objects never reach the task any other way.
class QwiTaskSite {
 public:
  virtual ~QwiTaskSite() = default;
  // The task's System object; null while the task has none.
  virtual QwiSystem* WISystem() = 0;
  // Interpreter thread: when the System object holds a pending window, has
  // the main thread open it (QwiOpenPendingWindow) and waits for that.
  virtual void OpenPendingWIObject() = 0;
  // Interpreter thread: lets the main thread run for at most `milliseconds`.
  virtual void PauseTask(uint32_t milliseconds) = 0;
  // Interpreter thread: polls the interpreter; true when an interrupt is
  // pending (it stays pending).
  virtual bool PollInterrupt() = 0;
  // Interpreter thread: true when an interrupt was pending, and clears it.
  virtual bool TakeInterrupt() = 0;
  // Interpreter thread: shows the task's buffered output.
  virtual void FlushTaskOutput() = 0;
  // Interpreter thread: lets the task's Socket objects queue their events.
  virtual void PollSockets() {}
  // Whether the caller runs on the task's interpreter thread, where the
  // network objects may wait (elsewhere a wait would hold the interface).
  virtual bool OnTaskThread() { return true; }
  // A member whose value did not fit tells the request how long it is.
  virtual void SetPendingResult(uint32_t bytes) = 0;
  // Main thread: a modal window of the task began (true) or the last one
  // ended (false); the task's own windows are disabled or enabled.
  virtual void ModalStateChanged(bool /*modal*/) {}
  // The object is being destroyed: the request in progress forgets it.
  virtual void ForgetWIObject(QwiObj* /*object*/) {}
  // The mouse position in global screen coordinates.
  virtual void MousePosition(int32_t& vertical, int32_t& horizontal) {
    vertical = horizontal = 0;
  }
  // Why a request failed (a library missing, a print job the destination
  // did not take): the reason goes with the request's error, so the
  // program hears it and no box holds it.  Said by the object before its
  // request answers the error.
  virtual void ReportFailure(const std::string& /*text*/) {}
  // A note for the user in the task's session (host text): where the
  // pages of a print job that showed no dialog went.
  virtual void TellUser(const std::string& /*text*/) {}
  // The key words of the key being handled.
  virtual void KeyWords(QwiKeyWords& /*words*/) {}
  // Milliseconds since midnight.
  virtual int32_t TimeOfDay();
  // The two raw-event masks of a legacy host window: 88 when there is no
  // such window.
  virtual int GetHostWindowMasks(int32_t /*window*/, uint32_t& /*pass*/, uint32_t& /*queue*/) {
    return qwi_error::kNoSuchObject;
  }
  virtual int SetHostWindowMasks(int32_t /*window*/, uint32_t /*pass*/, uint32_t /*queue*/) {
    return qwi_error::kNoSuchObject;
  }
  // The gate of a server session's task, which decides what its objects
  // may reach on this machine; none for a task of this machine.
  virtual ClientGate* Gate() { return nullptr; }
};

// Runs an operation of a control that tells its failures in message boxes
// of its own (the text controls' files, printing and pasting): the first
// it would have shown is the task's reason instead, and `code` the answer;
// 0 when it showed none.
int QwiFailuresToTask(QwiTaskSite* task, int code, const std::function<void()>& operation);

// A handler text attached to one event code of one object.  The count is 1
// for the object's list plus 1 for every queued or handed-out event that
// refers to it; the record is freed when it falls below 1.
struct QwiHandlerRecord {
  QwiHandlerRecord* next = nullptr;  // the object's next record
  int32_t eventCode = 0;
  QwiObj* object = nullptr;  // null once the object is destroyed
  int32_t referenceCount = 1;
  std::string text;  // raw, internal characters
};

// Drops one reference; frees the record when none is left.
void QwiReleaseHandler(QwiHandlerRecord* record);

// One queued event.
struct QwiEventRecord {
  int32_t tie = 0;  // the object's tie; a raw event's host window number
  int32_t eventCode = qwi::kNoEvent;
  int32_t time = 0;  // milliseconds since midnight
  int32_t mouseVertical = 0;
  int32_t mouseHorizontal = 0;
  std::array<int32_t, 4> arguments{};
  QwiHandlerRecord* handler = nullptr;  // a counted reference, or null
  std::unique_ptr<std::vector<uint8_t>> extraData;  // an owned exchange array
};

// A user property: a member whose name begins with ∆.
struct QwiUserProperty {
  std::string name;  // the leading ∆ included
  std::vector<uint8_t> value;
  std::unique_ptr<QwiUserProperty> next;
};

// A TObject so that the closures of native controls can call into it.
class QwiObj : public TFirstClass, public TObject {
 public:
  // Without a parent: the scale mode 1 and aquaadjust off; with one, both
  // copied from it.  Finds the top-level window.
  QwiObj(QwiTaskSite* task, QwiObj* parent);
  // Releases nothing: Destroy tears an object down and ends by deleting it.
  virtual ~QwiObj();
  QwiObj(const QwiObj&) = delete;
  QwiObj& operator=(const QwiObj&) = delete;

  // Members every object has; classes handle their own numbers and pass
  // the rest on to their base.  Numbers nobody handles give 12.
  virtual int Get(int member, uint8_t* result, int64_t room);
  virtual int Set(int member, QwiArg argument);
  // Whether Get of the member runs on the task's own thread rather than as
  // a step of the main thread: a read that waits for an answer from
  // outside (another process), which would hold every window there.
  virtual bool ReadOnTaskThread(int /*member*/) const { return false; }
  // Marks what the class supports: memberFlags[0..353], eventFlags[0..52].
  // A class calls its base's Describe first, then sets or clears its own.
  virtual void Describe(uint8_t* memberFlags, uint8_t* eventFlags);
  // Connects the native control's event for `code` once a handler is set.
  virtual void HookEvent(int /*code*/) {}
  // Connects the events a class reports unasked, right after creation.
  virtual void HookDefaultEvents() {}
  // With false only asks (queues onClose when there is a handler); with
  // true closes.
  virtual void Close(bool closingNow);
  // Tears down the object, its children, handlers and native control, and
  // deletes it.  The System object empties itself and stays.
  virtual void Destroy();
  // New refused a pair after making the object, which is destroyed next:
  // what making it changed outside it (in its parent) is undone first.
  virtual void UndoMaking() {}
  virtual int EventCodeFromName(std::string_view name) { return QwiEventCodeFromName(name); }
  // Shows or hides the native control; objects without one do nothing.
  virtual void ShowNativeControl(bool /*show*/) {}

  // The notifications the native control's event closures call (main
  // thread).  Each queues its event only when there is a handler for it.
  virtual void NotifyFocus();
  virtual void NotifyChange();
  virtual void NotifyClick();
  virtual void NotifyDblClick();
  virtual void NotifyUnFocus();
  virtual void NotifyKeyDown();
  virtual void NotifyKeyUp();
  virtual void NotifyKeyPress(int32_t character);
  virtual void NotifyLimit();
  virtual void NotifyMenu();
  virtual void NotifyMouseDown(int32_t button, int32_t modifiers, int32_t x, int32_t y);
  virtual void NotifyMouseUp(int32_t button, int32_t modifiers, int32_t x, int32_t y);
  virtual void NotifyMouseMove(int32_t modifiers, int32_t x, int32_t y);
  virtual void NotifyPaint();
  virtual void NotifyScroll();
  virtual void NotifySelChange();

  // The System object at the root of this object's tree.
  QwiSystem* System();
  bool IsSystem() const { return parent == nullptr; }

  // --- the record ---
  int32_t classNumber = -1;  // window classes all record 0
  TComponent* nativeControl = nullptr;  // owned; deleted by Destroy
  TFont* font = nullptr;  // the native control's font, or null
  QwiTaskSite* ownerTask = nullptr;
  QwiObj* parent = nullptr;  // null only for the System object
  std::string name;  // at most 35 characters, compared exactly
  bool opened = false;
  bool visible = false;
  bool shownWithOpening = false;
  bool aquaadjust = false;
  QwiObj* topLevelWindow = nullptr;
  int32_t tie = 0;
  int32_t hostWindowNumber = 0;
  std::unique_ptr<std::vector<uint8_t>> data;  // the member "data"
  std::unique_ptr<QwiUserProperty> userProperties;
  int32_t scaleMode = 1;  // 1 to 6
  int32_t foreground = -1;
  int32_t background = -1;
  std::string_view className;  // the class table's spelling
  QwiObj* nextSibling = nullptr;
  QwiObj* firstChild = nullptr;  // children in creation order
  QwiHandlerRecord* handlers = nullptr;  // newest first
  DrawContext* drawContext = nullptr;
  bool autodraw = false;
  // What Toolbox call lists drew in a numbered window (null: nothing).
  ToolboxDrawing* toolboxDrawing = nullptr;
  std::bitset<qwi::kPropertyCount> propertySet;  // read by "state"
  int32_t nextTie = 10000;  // only the System object's is used

  static constexpr size_t kMaxName = 35;
  // The window classes (Form, Dialog, Document) and the top-level test.
  static bool IsWindowClass(int32_t classNumber) { return classNumber >= 0 && classNumber <= 2; }

 protected:
  // Offers an event to the top-level window first (when there is one), then
  // queues it for this object; each only with a handler.
  void NotifyWindowFirst(int code, int32_t a1, int32_t a2, int32_t a3, int32_t a4);
  // A point in the native control's coordinates as its top-level window's
  // (both the window's and the object's mouse events carry it); unchanged
  // for an object without a control or a window.
  void WindowPoint(int32_t& x, int32_t& y) const;
  // Releases the handler list, frees data and user properties, and clears
  // the references to the object that its task holds.
  void ReleaseOwnedState();
};

// The number of slots of the event ring.
inline constexpr int kQwiRingSize = 200;

// The root of a task's tree (class 19), holder of the task's event ring.
class QwiSystem : public QwiObj {
 public:
  explicit QwiSystem(QwiTaskSite* task);
  // The task empties its System object (Destroy) while it stands; what is
  // left at deletion is freed without telling the task.
  ~QwiSystem() override;

  // The System object's own members.  For now these pass everything on to
  // QwiObj: the task side fills in the System object's members.
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

  // The event ring.
  std::array<QwiEventRecord, kQwiRingSize> ring;
  int32_t head = 0;   // the oldest record
  int32_t count = 0;  // records queued
  // The event last handed to APL with its handler text; code 999 when none.
  QwiEventRecord currentEvent;
  std::string currentEventText;
  QwiObj* currentEventObject = nullptr;  // ⎕WSELF
  QwiObj* pendingWindow = nullptr;       // made by new/create, not opened yet
  QwiObj* currentModalWindow = nullptr;
  // The value of a method called through the assignment form, collected by
  // the interpreter's next read without names.  Its array's length word
  // gives the bytes used (QwiTrimLargeResult cuts the buffer to them).
  std::optional<std::vector<uint8_t>> pendingLargeResult;
  // For the System object of a child task: the child-task object in the
  // parent task that started it.
  QwiObj* owningAPLObject = nullptr;
  uint32_t passMask = 0xFFFFFFFFu;  // bit k-1: raw events of kind k go on
  uint32_t queueMask = 0;           // bit k-1: raw events of kind k are queued
  // Connections a Socket object's accept handed out that no Socket object
  // has taken as its handle yet; those left are closed with the System
  // object.
  std::vector<int32_t> acceptedDescriptors;
  // The screen cursor the program of a server session set with the System
  // object's pointer (0: none): its own windows show it, the user's keep
  // theirs.  Shared with the forms of its windows.
  std::shared_ptr<int32_t> programCursor = std::make_shared<int32_t>(0);

  // The handler references handed to APL (the event service's handles).
  int32_t HandOutHandler(QwiHandlerRecord* record);
  QwiHandlerRecord* TakeHandedOutHandler(int32_t handle);

  // The makers the factory uses (see qwi_factory.h); the built-in table
  // unless a caller gave another.
  const struct QwiMakerTable* makers = nullptr;

 private:
  std::map<int32_t, QwiHandlerRecord*> handedOut_;
  int32_t nextHandle_ = 1;
};

}  // namespace zelk
