// The APL object: opening a child task, its members, and the events its
// steps queue here.
#include "wi/tasks/qwi_apl_task.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/apl_task_local.h"
#include "app/apl_task_remote.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/shell_window.h"
#include "base/charset.h"
#include "components/model/timer_screen_mouse.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "host/settings/settings.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_members.h"
#include "wi/tasks/qwi_task_port.h"

namespace zelk {
namespace {

namespace member {
inline constexpr int kText = 0, kWhere = 1, kSize = 3, kExtent = 4, kVisible = 6, kScale = 17,
                     kWssize = 166, kBackground = 167, kTaskid = 168, kStatus = 169, kHost = 229,
                     kPort = 249, kHide = 270, kOpen = 271, kShow = 278, kInterrupt = 333,
                     kExecute = 334, kSignal = 335;
}  // namespace member

// The execution flags the status reads.
constexpr uint16_t kReadsEvaluated = 0x4000, kReadsCharacters = 0x2000, kExecuting = 0x0002;
// What the user is asked before a server session starts a task here.
constexpr char kLocalTaskQuestion[] =
    "asks to start an APL task on this computer. Such a task can run any command and read or change any of "
    "your files.";
// The largest workspace size read back as an integer.
constexpr double kLargestIntegerSize = 2147483647.0;

// The task of the interface objects' site, when it is an application task.
APLTask* TaskOfSite(QwiTaskSite* site) {
  auto* port = dynamic_cast<QwiTaskPort*>(site);
  return port != nullptr ? &port->Task() : nullptr;
}

QwiSystem* SystemOf(APLTask* task) {
  auto* port = task != nullptr ? dynamic_cast<QwiTaskPort*>(task->windowing.get()) : nullptr;
  return port != nullptr ? &port->System() : nullptr;
}

int EmptyMatrix(uint8_t* result, int64_t room) {
  if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
  return XArrayMakeEmptyMatrix(result);
}

// Attaches characters, as they are, to the event the system queued last
// (nothing when memory is short).
void AttachEventText(QwiSystem* system, std::string_view internal) {
  try {
    auto text = std::make_unique<std::vector<uint8_t>>(16 + internal.size() + 4);
    if (QwiRawText(text->data(), internal, int64_t(text->size())) == 0) QwiAttachEventData(system, text);
  } catch (const std::bad_alloc&) {
  }
}

// A character as a reason names it: by its Unicode number, or, for a code
// with none, by its place in ⎕AV.
std::string CharacterName(uint8_t code) {
  const uint16_t codePoint = kInternalCharacterSet[code];
  if (codePoint != 0 || code == ch::kNull) return "⎕UCS " + std::to_string(codePoint);
  return "⎕AV[⎕IO+" + std::to_string(code) + "]";
}

int Refuse(QwiTaskSite* site, const std::string& why) {
  if (site != nullptr) site->ReportFailure(why);
  return qwi_error::kDomain;
}

// What a member that drives the child says when there is none.
int NoChild(QwiTaskSite* site, std::string_view member) {
  return Refuse(site, "The APL object has no task to " + std::string(member) +
                          ": it was never opened, or its task has ended; open it first.");
}

// A host name as a program gives it (internal characters), in UTF-8: 0, or
// 12 with the reason told for a character no host name holds (a NUL among
// them, which would end the name early).
int ReadHostName(QwiTaskSite* site, std::string_view internal, std::string& name) {
  std::string out;
  for (size_t k = 0; k < internal.size(); ++k) {
    const uint8_t code = uint8_t(internal[k]);
    const uint16_t c = kInternalCharacterSet[code];
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '.' && c != '-' && c != ':' && c != '_')
      return Refuse(site, "A host name holds letters, digits, '.', '-', ':' and '_' only: its character " +
                              std::to_string(k + 1) + " (" + CharacterName(code) + ") is none of them.");
    out += char(c);
  }
  name = std::move(out);
  return qwi_error::kOk;
}

// A program's text as the session window keeps it (screen characters, CR
// between lines): 0, or 12 with the reason told for a character that would
// come back as another: one the screen gives back as another code (a
// control that the set codes twice, as the backspace; every control's text
// refuses it), and a line feed, which ends a line in the window and so
// reads back as CR.
int SessionWindowText(QwiTaskSite* site, std::string_view internal, int pair, std::string& screen) {
  const size_t lineFeed = internal.find(char(ch::kLineFeed));
  std::string why;
  if (!InternalToScreenText(internal.substr(0, lineFeed), screen, &why, pair)) return Refuse(site, why);
  if (lineFeed != std::string_view::npos)
    return Refuse(site, "The session window cannot keep the text's character " + std::to_string(lineFeed + 1) +
                            " (" + CharacterName(ch::kLineFeed) + "): a line feed ends a line there, which reads back as CR.");
  screen = InternalToScreenString(internal, pair);
  return qwi_error::kOk;
}

}  // namespace

QwiAPLTask::QwiAPLTask(QwiTaskSite* site, QwiObj* parentObject) : QwiObj(site, parentObject) {
  classNumber = qwi_apl_task::kClass;
  APLTask* owner = TaskOfSite(site);
  const Settings* settings = owner != nullptr ? &owner->GetFrontEnd().settings : nullptr;
  const int32_t screenWidth = Screen ? Screen->GetWidth() : 0;
  const int32_t screenHeight = Screen ? Screen->GetHeight() : 0;
  if (settings == nullptr || settings->block.session_win_default_w < 1) {
    // Half the main screen, centred.
    width = screenWidth / 2;
    height = screenHeight / 2;
    left = (screenWidth - width) / 2;
    top = (screenHeight - height) / 2;
  } else {
    left = settings->block.session_win_default_x;
    top = settings->block.session_win_default_y;
    width = settings->block.session_win_default_w;
    height = settings->block.session_win_default_h;
  }
  // A child made from a remote session starts on the same server.
  if (auto* remote = dynamic_cast<APLTaskRemote*>(owner)) {
    host = remote->HostName();
    port = remote->Port();
  } else {
    port = settings != nullptr && settings->block.port > 0 ? settings->block.port : kDefaultServerPort;
  }
}

QwiAPLTask::~QwiAPLTask() { DetachChild(); }

QwiObj* QwiMakeAPLTask(QwiTaskSite* task, std::string_view, QwiObj* parent) {
  return new QwiAPLTask(task, parent);
}

void QwiAPLTask::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiObj::Describe(memberFlags, eventFlags);
  for (int m : {member::kText, member::kWhere, member::kSize, member::kExtent, member::kScale,
                member::kVisible, member::kWssize, member::kBackground, member::kTaskid,
                member::kStatus, member::kHost, member::kPort, member::kShow, member::kHide,
                member::kInterrupt, member::kExecute, member::kSignal})
    memberFlags[m] = 1;
  for (int e : {qwi_apl_task::kOnError, qwi_apl_task::kOnReady, qwi_apl_task::kOnSignal,
                qwi_apl_task::kOnExecute})
    eventFlags[e] = 1;
}

void QwiAPLTask::Close(bool closingNow) {
  if (closingNow) DetachChild();
  QwiObj::Close(closingNow);
}

void QwiAPLTask::DetachChild() {
  APLTask* child = child_;
  if (child == nullptr) return;
  child_ = nullptr;
  if (QwiSystem* system = SystemOf(child)) {
    if (system->owningAPLObject == this) system->owningAPLObject = nullptr;
  }
  // The child ends its session at its next wait, as after Quit.
  child->RequestSessionEnd();
}

int QwiAPLTask::TranslationPair() const {
  APLTask* owner = TaskOfSite(ownerTask);
  return owner != nullptr ? owner->GetFrontEnd().settings.translationPair : kDefaultTranslationPair;
}

TAPLShellWindow* QwiAPLTask::SessionWindow() const {
  if (child_ == nullptr || backgroundTask || child_->shell == nullptr) return nullptr;
  return child_->shell->sessionWindow;
}

// --- the child's events --------------------------------------------------------------------

void QwiAPLTask::ChildReady() {
  if (child_ == nullptr) return;
  // A child on a server has the workspace the server made, which may be
  // less than the size asked for; the server tells it once the session
  // waits for its first line, not while the link is being made.
  if (child_->Kind() == task_kind::kRemote)
    if (const double got = child_->GetWorkspaceSize(); got > 0) workspaceSize = got;
  QwiFireEvent(this, qwi_apl_task::kOnReady, int32_t(child_->identification));
}

void QwiAPLTask::ChildExecuting(std::string_view internalLine) {
  if (child_ == nullptr) return;
  if (QwiFireEvent(this, qwi_apl_task::kOnExecute, int32_t(child_->identification)) != qwi::kQueued)
    return;
  // The line as it came, untranslated.
  AttachEventText(System(), internalLine);
}

void QwiAPLTask::ChildStopped(const std::string* internalMessage) {
  if (child_ == nullptr) return;
  if (QwiFireEvent(this, qwi_apl_task::kOnError, int32_t(child_->identification)) != qwi::kQueued)
    return;
  if (internalMessage != nullptr) AttachEventText(System(), *internalMessage);
}

void QwiAPLTask::ChildNotStarted(const std::string& internalWhy) {
  if (child_ == nullptr) return;
  notStarted_ = true;
  ChildStopped(&internalWhy);
}

void QwiAPLTask::ChildClosed() {
  if (child_ == nullptr) return;
  const int32_t id = int32_t(child_->identification);
  child_ = nullptr;
  QwiFireEvent(this, qwi_apl_task::kOnClose, id);
}

// --- open ---------------------------------------------------------------------------------------

int QwiAPLTask::Open() {
  if (child_ != nullptr) return qwi_error::kOk;
  notStarted_ = false;
  APLTask* owner = TaskOfSite(ownerTask);
  if (owner == nullptr) return qwi_error::kFileIo;
  // A task of this machine can do anything its user can: a server session
  // starts one only as the user allows.  A child on a server is a server
  // session of its own, behind its own gate; but reaching that server is a
  // connection from this machine, with this machine's key, to a server
  // the first one may not reach itself: a server session makes it only as
  // the user allows the network.
  if (host.empty() && !QwiMayStartLocalTask(ownerTask, {kLocalTaskQuestion, {}, "Start it?"}))
    return qwi_error::kRefused;
  if (!host.empty() &&
      !QwiMayReachNetwork(ownerTask, {"asks to open an APL task on this interpreter server from this computer, "
                                      "with this computer's key:",
                                      host, "Allow it?"}))
    return qwi_error::kRefused;
  ChildSessionRequest request;
  request.host = host;
  request.port = port;
  request.background = backgroundTask;
  request.workspaceBytes = workspaceSize;
  request.left = left;
  request.top = top;
  request.width = width;
  request.height = height;
  request.show = showWindow;
  request.parent = dynamic_cast<APLTaskLocal*>(owner);
  request.beforeStart = [this](APLTask& child) {
    // The child's events come here from now on.
    if (QwiSystem* system = SystemOf(&child)) system->owningAPLObject = this;
    child_ = &child;
  };
  double got = 0;
  if (OpenChildSession(owner->GetFrontEnd(), request, got) == nullptr) {
    child_ = nullptr;
    workspaceSize = 0;
    return qwi_error::kFileIo;
  }
  workspaceSize = got;
  return qwi_error::kOk;
}

// --- the session window ----------------------------------------------------------------------

void QwiAPLTask::ShowSession(bool show) {
  showWindow = show;
  TAPLShellWindow* window = SessionWindow();
  if (window == nullptr) return;
  QwiFireEvent(this, show ? qwi_apl_task::kOnShow : qwi_apl_task::kOnHide);
  if (!show) {
    window->Hide();
    return;
  }
  window->Show();
  if (window->IsEnabled() && window->IsVisible()) window->Select();
}

void QwiAPLTask::ApplyGeometry() {
  TAPLShellWindow* window = SessionWindow();
  if (window == nullptr) return;
  window->MoveWindowTo(left, top);
  if (width > 0 && height > 0) window->ResizeWindowTo(width, height);
}

bool QwiAPLTask::ChildConnecting() const {
  const auto* remote = dynamic_cast<const APLTaskRemote*>(child_);
  return remote != nullptr && remote->Connecting();
}

int32_t QwiAPLTask::Status() {
  if (notStarted_) return qwi_apl_task::kStatusNotStarted;
  if (child_ == nullptr) return -1;
  if (ChildConnecting()) return qwi_apl_task::kStatusConnecting;
  // A child at its stopped dialog waits with its line stopped: the value
  // of a task that waits while a line executes.  (A child on a server is
  // not asked for its state then: the server waits for the answer.)
  if (child_->atStoppedDialog) return 4;
  if (!child_->IsWaitingForInput()) return 0;
  const uint16_t state = child_->GetState();
  if (state & kReadsEvaluated) return 3;
  if (state & kReadsCharacters) return 2;
  if (state & kExecuting) return 4;
  return 1;
}

int QwiAPLTask::Execute(QwiArg argument) {
  if (child_ == nullptr) return NoChild(ownerTask, "execute a line");
  // The characters cross as they are, every one (a NUL too): both sides
  // use the interpreter's own set.  A line the child's input buffer cannot
  // hold whole is refused rather than cut.
  std::string line;
  const std::string longest = "execute takes a line of at most " + std::to_string(qwi_apl_task::kLongestLine) +
                              " characters, which the task's input line holds whole.";
  if (int code = XArrayGetRawText(argument.array, argument.bytes, line, qwi_apl_task::kLongestLine); code != 0)
    return code == qwi_error::kLength ? QwiRefusal(ownerTask, code, longest) : code;
  // The line shows in the child's session as if it had been typed there:
  // at once when the child waits for it, else when its turn comes (after
  // the lines given before it, at the child's next waits).
  TAPLShellWindow* window = SessionWindow();
  const std::string echo = window != nullptr ? InternalToScreenString(line, TranslationPair()) : std::string();
  const bool takenNow = child_->IsWaitingForInput() && child_->WaitingLines() == 0;
  switch (child_->SubmitLine(line, takenNow ? std::string() : echo)) {
    case 0: break;
    case APLTask::kTooManyLines:
      return Refuse(ownerTask, "The child task has " + std::to_string(APLTask::kMostWaitingLines) +
                                   " lines waiting to run already: wait for its onReady before giving it more.");
    default: return QwiRefusal(ownerTask, qwi_error::kLength, longest);
  }
  if (takenNow && window != nullptr) window->ShowSubmittedLine(echo);
  return qwi_error::kOk;
}

int QwiAPLTask::Signal(QwiArg argument) {
  if (child_ == nullptr) return NoChild(ownerTask, "signal");
  QwiSystem* system = SystemOf(child_);
  if (system == nullptr) return qwi_error::kOk;
  if (QwiFireEvent(system, qwi_apl_task::kOnSignal) != qwi::kQueued || !argument.Given())
    return qwi_error::kOk;
  std::unique_ptr<std::vector<uint8_t>> copy;
  try {
    copy = std::make_unique<std::vector<uint8_t>>(argument.array, argument.array + argument.bytes);
  } catch (const std::bad_alloc&) {
    return qwi_error::kFileIo;
  }
  QwiAttachEventData(system, copy);
  return qwi_error::kOk;
}

// --- members ----------------------------------------------------------------------------------

int QwiAPLTask::Get(int m, uint8_t* result, int64_t room) {
  double horizontal = 1, vertical = 1;
  switch (m) {
    case member::kText: {
      // The session's characters whole, as the window shows them.
      std::string text;
      if (TAPLShellWindow* window = SessionWindow()) {
        try {
          text = ScreenToInternalString(window->WholeText(), TranslationPair());
        } catch (const std::bad_alloc&) {
          return qwi_error::kFileIo;
        }
      }
      return QwiRawText(result, text, room);
    }
    case member::kWhere: {
      QwiScaleUnits(this, horizontal, vertical, true);
      const double where[4] = {top / vertical, left / horizontal, height / vertical, width / horizontal};
      return XArrayMakeFloatVector(result, where, 4, room);
    }
    case member::kSize:
    case member::kExtent: {
      QwiScaleUnits(this, horizontal, vertical, m == member::kExtent);
      const double size[2] = {height / vertical, width / horizontal};
      return XArrayMakeFloatVector(result, size, 2, room);
    }
    case member::kVisible:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      if (TAPLShellWindow* window = SessionWindow()) showWindow = window->IsVisible();
      return XArrayMakeBool(result, showWindow);
    case member::kWssize:
      if (room < int64_t(xarray::kFloatScalarBytes)) return qwi_error::kWsFull;
      if (workspaceSize < kLargestIntegerSize) return XArrayMakeInt(result, int32_t(workspaceSize));
      return XArrayMakeFloat(result, workspaceSize);
    case member::kBackground:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeBool(result, backgroundTask);
    case member::kTaskid:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      // No task to name until it has started.
      return XArrayMakeInt(result, child_ != nullptr && !ChildConnecting() && !notStarted_
                                       ? int32_t(child_->identification)
                                       : 0);
    case member::kStatus:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeInt(result, Status());
    case member::kHost:
      return QwiRawText(result, HostTextToInternal(host), room);
    case member::kPort:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeInt(result, port);
    case member::kOpen:
      if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
      if (int code = Open(); code != 0) return code;
      return XArrayMakeEmptyMatrix(result);
    case member::kShow:
      ShowSession(true);
      return EmptyMatrix(result, room);
    case member::kHide:
      ShowSession(false);
      propertySet.set(member::kVisible);
      return EmptyMatrix(result, room);
    case member::kInterrupt:
      if (child_ == nullptr) return NoChild(ownerTask, "interrupt");
      if (!child_->IsWaitingForInput()) child_->Interrupt(true);
      return EmptyMatrix(result, room);
    case member::kSignal:
      if (int code = Signal(QwiArg{}); code != 0) return code;
      return EmptyMatrix(result, room);
    case member::kExecute:
      return Refuse(ownerTask, "execute takes the line the task is to run.");
    default:
      return QwiObj::Get(m, result, room);
  }
}

int QwiAPLTask::Set(int m, QwiArg argument) {
  double horizontal = 1, vertical = 1;
  switch (m) {
    case member::kText: {
      TAPLShellWindow* window = SessionWindow();
      if (window == nullptr && child_ == nullptr) return NoChild(ownerTask, "show a text");
      if (window == nullptr) return Refuse(ownerTask, "The APL object's task runs in the background: it has no "
                                                      "session window to show a text.");
      QwiArrayShape shape;
      if (!QwiReadShape(argument, shape) || shape.type != xarray::kCharacter || shape.rank > 2)
        return qwi_error::kDomain;
      if (shape.rank == 2 && shape.shape[0] != 1) return qwi_error::kRank;
      std::string text, screen;
      if (int code = XArrayGetRawText(argument.array, argument.bytes, text, UINT32_MAX); code != 0) return code;
      if (int code = SessionWindowText(ownerTask, text, TranslationPair(), screen); code != 0) return code;
      return window->ReplaceWholeText(screen) ? qwi_error::kOk : qwi_error::kFileIo;
    }
    case member::kWhere: {
      double values[4] = {};
      uint32_t count = 0;
      if (int code = QwiReadNumbers(argument, values, 4, count); code != 0) return code;
      if (count != 2 && count != 4) return qwi_error::kLength;
      QwiScaleUnits(this, horizontal, vertical, true);
      top = int32_t(values[0] * vertical);
      left = int32_t(values[1] * horizontal);
      if (count == 4) {
        height = int32_t(values[2] * vertical);
        width = int32_t(values[3] * horizontal);
      }
      ApplyGeometry();
      return qwi_error::kOk;
    }
    case member::kSize:
    case member::kExtent: {
      double values[2] = {};
      uint32_t count = 0;
      if (int code = QwiReadNumbers(argument, values, 2, count); code != 0) return code;
      if (count != 2) return qwi_error::kLength;
      QwiScaleUnits(this, horizontal, vertical, m == member::kExtent);
      height = int32_t(values[0] * vertical);
      width = int32_t(values[1] * horizontal);
      ApplyGeometry();
      return qwi_error::kOk;
    }
    case member::kVisible: {
      bool flag = false;
      if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return qwi_error::kDomain;
      if (SessionWindow() != nullptr)
        ShowSession(flag);
      else
        showWindow = flag;
      return qwi_error::kOk;
    }
    case member::kWssize: {
      if (child_ != nullptr) return Refuse(ownerTask, "The workspace size is given before the task opens.");
      double size = 0;
      uint32_t count = 0;
      if (int code = QwiReadNumbers(argument, &size, 1, count); code != 0) return code;
      if (count != 1) return qwi_error::kDomain;
      workspaceSize = size == 0 ? 0 : std::max(size, qwi_apl_task::kSmallestWorkspace);
      return qwi_error::kOk;
    }
    case member::kBackground: {
      if (child_ != nullptr) return Refuse(ownerTask, "Whether the task runs in the background is given before it opens.");
      bool flag = false;
      if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return qwi_error::kDomain;
      backgroundTask = flag;
      return qwi_error::kOk;
    }
    case member::kHost: {
      // A name or an address: nothing that could be taken for something else.
      std::string text;
      if (int code = XArrayGetRawText(argument.array, argument.bytes, text, qwi_apl_task::kLongestHost);
          code != 0)
        return code;
      return ReadHostName(ownerTask, text, host);
    }
    case member::kPort: {
      int32_t value = 0;
      if (XArrayGetInt(argument.array, argument.bytes, value) != 0) return qwi_error::kDomain;
      port = value;
      return qwi_error::kOk;
    }
    case member::kExecute:
      return Execute(argument);
    case member::kSignal:
      return Signal(argument);
    case member::kTaskid:
    case member::kStatus:
      return Refuse(ownerTask, std::string(m == member::kTaskid ? "taskid" : "status") + " is only read.");
    default:
      return QwiObj::Set(m, argument);
  }
}

}  // namespace zelk
