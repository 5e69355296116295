// The window objects: construction, members, the modal state and the
// form's notifications.
#include "wi/forms/qwi_windows.h"

#include <memory>
#include <new>
#include <string>

#include "components/application/menus.h"
#include "components/model/form.h"
#include "components/text/rich_edit.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "platform/framework/periodical.h"
#include "wi/drawing/qwi_draw.h"
#include "wi/forms/qwi_edits.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"

namespace zelk {

namespace {

constexpr uint32_t kMaxWindowCaption = 1023;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0;

// Border values 0 to 6 to the form's border styles; 7 has none.
constexpr int32_t kStyleOfBorder[] = {0, 1, 2, 3, 3, 4, 5};
// The form's border styles 0 to 5 read back as these values.
constexpr int32_t kBorderOfStyle[] = {0, 1, 2, 4, 5, 6};

// Every top-level window of the task.
template <typename Action>
void ForEachTopLevelWindow(QwiSystem* system, Action action) {
  for (QwiObj* child = system->firstChild; child != nullptr; child = child->nextSibling) {
    if (child->classNumber == 0)
      if (auto* window = dynamic_cast<QwiWindow*>(child)) action(window);
  }
}

// A window's form brought to the front and activated; a failure there
// leaves it where it is.
void SelectForm(TForm* form) {
  try {
    form->Select();
  } catch (...) {
  }
}

}  // namespace

// Destroys a window once the notification that decided it has returned
// and the form's close processing is over: the next turn of the loop.
class QwiPostedDestroy final : public LPeriodical {
 public:
  // The next event's turn or the next idle turn, whichever comes first.
  explicit QwiPostedDestroy(QwiWindow* window) : window_(window) {
    StartRepeating();
    StartIdling();
  }
  void SpendTime(const os::Event&) override {
    StopRepeating();
    StopIdling();
    // The window owns this step: nothing of it is touched after this.
    window_->Destroy();
  }

 private:
  QwiWindow* window_;
};

void QwiEndModalOf(QwiObj* object) {
  if (auto* window = dynamic_cast<QwiWindow*>(object)) window->EndModal();
}

void QwiHoldModalWindow(QwiObj* object, uint64_t hold) {
  auto* window = dynamic_cast<QwiWindow*>(object);
  if (window != nullptr && window->System()->currentModalWindow == window) window->levelHold = hold;
}

std::vector<uint64_t> QwiLevelHoldsKept(QwiSystem* system) {
  std::vector<uint64_t> kept;
  for (QwiObj* object = system; object != nullptr; object = QwiNextObject(object))
    if (auto* window = dynamic_cast<QwiWindow*>(object); window != nullptr && window->levelHold != 0)
      kept.push_back(window->levelHold);
  return kept;
}

bool QwiReleaseModalHolds(QwiSystem* system, const std::vector<uint64_t>& holds) {
  bool left = false;
  for (const uint64_t hold : holds) {
    if (hold == 0) continue;
    for (QwiObj* object = system; object != nullptr; object = QwiNextObject(object))
      if (auto* window = dynamic_cast<QwiWindow*>(object); window != nullptr && window->levelHold == hold) {
        window->LeaveModalState();
        left = true;
      }
  }
  return left;
}

// --- QwiWindow ----------------------------------------------------------------------

QwiWindow::QwiWindow(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisbase(task, objectName, nullptr) {
  // The parent is stored only now: a window has no top-level window of its
  // own, so only handlers connect its mouse and keys.
  classNumber = 0;
  parent = parentObject;
  if (parent != nullptr) {
    scaleMode = parent->scaleMode;
    aquaadjust = parent->aquaadjust;
  }
  TForm* form = nullptr;
  try {
    form = new TForm();
  } catch (...) {
    throw 0;
  }
  nativeControl = form;
  font = form->Font.Get();
  form->Caption.Set(AnsiString(InternalToScreenString(name)));
  form->Color.Set(kWhite);
  foreground = background = qwi::kColourDefault;
  form->OnCloseQuery.Set(this, &QwiWindow::CloseQueryClosure);
  form->OnClose.Set(this, &QwiWindow::ClosedClosure);
  form->OnResize.Set(this, &QwiWindow::ResizeClosure);
  // A server session's program sets the cursor over its own windows only,
  // and the title it gives a window says whose the window is.
  if (parent != nullptr && QwiIsServerSession(task)) {
    form->ProgramCursor = System()->programCursor;
    form->MarkTitle();
  }
  form->Hide();
}

QwiWindow::~QwiWindow() { delete menuBar; }

TForm* QwiWindow::Form() const { return dynamic_cast<TForm*>(nativeControl); }

void QwiWindow::PixelSize(int32_t& height, int32_t& width) const {
  height = width = 0;
  if (TForm* form = Form()) {
    height = form->GetClientHeight();
    width = form->GetClientWidth();
  }
}

void QwiWindow::ShowForm(bool show) {
  TForm* form = Form();
  if (form == nullptr) return;
  quietShowHide_ = true;
  try {
    if (show)
      form->Show();
    else
      form->Hide();
  } catch (...) {
  }
  quietShowHide_ = false;
}

void QwiWindow::ShowNativeControl(bool show) { ShowForm(show); }

void QwiWindow::Close(bool closingNow) {
  // A window closed or destroyed leaves the modal state wherever it holds
  // it: a window made modal after it never comes back to it.
  if (closingNow) LeaveModalState();
  QwiObj::Close(closingNow);
}

void QwiWindow::BeginModal() {
  QwiSystem* system = System();
  if (system->currentModalWindow != nullptr && system->currentModalWindow != this)
    previousModal = dynamic_cast<QwiWindow*>(system->currentModalWindow);
  system->currentModalWindow = this;
  if (ownerTask != nullptr) ownerTask->ModalStateChanged(true);
  ForEachTopLevelWindow(system, [&](QwiWindow* window) {
    if (window != this)
      if (TForm* form = window->Form()) form->Enabled.Set(false);
  });
  if (TForm* form = Form()) {
    form->Enabled.Set(true);
    SelectForm(form);
  }
  // The modality is the disabling of the task's other windows: the
  // session's windows take it up from the broadcast, and enable themselves
  // again whenever the task waits for a line, so that the user can always
  // type to a program whose modal window stays open.
}

void QwiWindow::EndModal() {
  QwiSystem* system = System();
  if (system->currentModalWindow != this) return;
  system->currentModalWindow = previousModal;
  previousModal = nullptr;
  if (system->currentModalWindow == nullptr) {
    if (ownerTask != nullptr) ownerTask->ModalStateChanged(false);
    ForEachTopLevelWindow(system, [](QwiWindow* window) {
      if (TForm* form = window->Form()) form->Enabled.Set(true);
    });
  } else if (auto* again = dynamic_cast<QwiWindow*>(system->currentModalWindow)) {
    if (TForm* form = again->Form()) {
      form->Enabled.Set(true);
      again->ShowForm(true);
    }
  }
}

void QwiWindow::LeaveModalState() {
  levelHold = 0;
  QwiSystem* system = System();
  if (system->currentModalWindow == this) {
    EndModal();
    return;
  }
  // Further down the chain of windows made modal one after another: it
  // drops out of it.
  for (auto* later = dynamic_cast<QwiWindow*>(system->currentModalWindow); later != nullptr;
       later = later->previousModal) {
    if (later->previousModal == this) {
      later->previousModal = previousModal;
      previousModal = nullptr;
      return;
    }
  }
}

int QwiWindow::Wait(uint8_t* result, int64_t room) {
  if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
  if (!opened) {
    opened = true;
    QwiFireEvent(this, 26);
  }
  visible = true;
  ShowForm(true);
  QwiSystem* system = System();
  if (system->pendingWindow == this) system->pendingWindow = nullptr;
  BeginModal();
  return XArrayMakeEmptyMatrix(result);
}

int QwiWindow::SetVisibleState(QwiArg argument) {
  int32_t value = 0;
  if (XArrayGetInt(argument.array, argument.bytes, value) != 0 || value < -3 || value > 3)
    return qwi_error::kDomain;
  TForm* form = Form();
  const int32_t magnitude = value < 0 ? -value : value;
  if (form != nullptr) {
    try {
      form->Collapsed.Set(magnitude == 3 ? 2 : magnitude == 2 ? 1 : 0);
    } catch (...) {
    }
  }
  if (value <= 0) {
    EndModal();
    visible = false;
    QwiFireEvent(this, qwi::kEventHide);
    ShowForm(false);
    return 0;
  }
  visible = true;
  if (opened) {
    QwiFireEvent(this, qwi::kEventShow);
    if (value != 2) ShowForm(true);
  }
  return 0;
}

int QwiWindow::GetBorder(uint8_t* result) {
  TForm* form = Form();
  if (form == nullptr) return qwi_error::kDomain;
  const int32_t style = form->GetBorderStyle();
  int32_t value = style >= 0 && style <= 5 ? kBorderOfStyle[style] : 7;
  if (form->HasCloseBox()) value += 16;
  if (form->HasZoomBox()) value += 64;
  return XArrayMakeInt(result, value);
}

int QwiWindow::SetBorder(QwiArg argument) {
  TForm* form = Form();
  if (form == nullptr) return qwi_error::kDomain;
  int32_t value = 0;
  if (XArrayGetInt(argument.array, argument.bytes, value) != 0) return qwi_error::kDomain;
  const int32_t low = value & 7;
  if (low == 7) return qwi_error::kDomain;
  form->BorderStyle.Set(kStyleOfBorder[low]);
  form->SetCloseBox((value & 16) != 0);
  form->SetZoomBox((value & 64) != 0);
  return 0;
}

int QwiWindow::SetWindowColour(QwiArg argument) {
  int32_t fore = 0, back = 0;
  if (int code = QwiResolveColours(this, argument, fore, back); code != 0) return code;
  if (TForm* form = Form()) form->Color.Set(back == qwi::kColourDefault ? kWhite : back);
  // Children that take their parent's colour follow it.
  int code = 0;
  for (QwiObj* child = firstChild; child != nullptr; child = child->nextSibling) {
    try {
      child->Set(14, QwiArg{});
    } catch (...) {
      code = qwi_error::kDomain;
    }
  }
  return code;
}

int QwiWindow::Get(int member, uint8_t* result, int64_t room) {
  TForm* form = Form();
  switch (member) {
    case qwi::kMemberVisible: {
      int32_t state = 0;
      if (form != nullptr && form->IsVisible()) state = form->IsCollapsed() == 1 ? 2 : 1;
      return XArrayMakeInt(result, state);
    }
    case qwi::kMemberCaption:
      if (form == nullptr) return qwi_error::kDomain;
      return QwiScreenTextResult(result, form->GetCaption(), room);
    case 12: return GetBorder(result);
    case 28: return XArrayMakeInt(result, hostWindowNumber);
    case 29: return XArrayMakeInt(result, tie);
    case 75: {
      // A snapshot of the window's content as colour values.
      if (form == nullptr) return qwi_error::kFileIo;
      std::unique_ptr<Graphics::TBitmap> snapshot;
      try {
        snapshot.reset(form->GetFormImage());
      } catch (...) {
        return qwi_error::kFileIo;
      }
      return QwiMatrixFromBitmap(this, result, snapshot.get(), room);
    }
    case 115: return XArrayMakeBool(result, true);
    case 130: return qwi_error::kDomain;
    case 269:
      if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
      if (form != nullptr && form->IsEnabled() && form->IsVisible()) SelectForm(form);
      return XArrayMakeEmptyMatrix(result);
    case 270:
      // hide: the modal state ends, then as every visible object.
      EndModal();
      return QwiVisbase::Get(member, result, room);
    case 281: return Wait(result, room);
    default: return QwiVisbase::Get(member, result, room);
  }
}

int QwiWindow::Set(int member, QwiArg argument) {
  switch (member) {
    case qwi::kMemberVisible: return SetVisibleState(argument);
    case qwi::kMemberCaption: {
      TForm* form = Form();
      if (form == nullptr) return qwi_error::kDomain;
      // The caption is the window's title: one the title bar cannot show
      // whole is refused with the reason.
      std::string title;
      if (int code = QwiReadHostText(ownerTask, argument, kMaxWindowCaption, HostTextUse::kTitle, title);
          code != 0)
        return code;
      std::string text;
      if (int code = QwiGetStringNoAmpersands(ownerTask, argument, text, kMaxWindowCaption); code != 0)
        return code;
      form->Caption.Set(AnsiString(text));
      return 0;
    }
    case 12: return SetBorder(argument);
    case 14: return SetWindowColour(argument);
    case 115: {
      bool flag = false;
      return XArrayGetBool(argument.array, argument.bytes, flag) != 0 ? qwi_error::kDomain : 0;
    }
    case 130: return qwi_error::kDomain;
    default: return QwiVisbase::Set(member, argument);
  }
}

void QwiWindow::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisbase::Describe(memberFlags, eventFlags);
  for (int member : {12, 28, 29, 75, 115, 269, 281, 318}) memberFlags[member] = 1;
  for (int code : {7, 8, 28, 9, 12, 5, 11}) eventFlags[code] = 1;
}

void QwiWindow::HookEvent(int code) {
  TForm* form = Form();
  if (form == nullptr) return;
  switch (code) {
    case 1: form->OnKeyDown.Set(static_cast<QwiVisbase*>(this), &QwiVisbase::KeyDownClosure); break;
    case 2: form->OnKeyUp.Set(static_cast<QwiVisbase*>(this), &QwiVisbase::KeyUpClosure); break;
    case 3:
      form->OnMouseDown.Set(static_cast<QwiVisbase*>(this), &QwiVisbase::MouseDownClosure);
      break;
    case 4: form->OnMouseUp.Set(static_cast<QwiVisbase*>(this), &QwiVisbase::MouseUpClosure); break;
    case 7: form->OnActivate.Set(static_cast<QwiVisbase*>(this), &QwiVisbase::FocusClosure); break;
    case 8:
      form->OnDeactivate.Set(static_cast<QwiVisbase*>(this), &QwiVisbase::UnFocusClosure);
      break;
    case 9: form->OnPaint.Set(static_cast<QwiVisbase*>(this), &QwiVisbase::PaintClosure); break;
    case 11: form->OnMove.Set(this, &QwiWindow::MoveClosure); break;
    case 13: form->OnZoom.Set(this, &QwiWindow::ZoomClosure); break;
    case 15:
      form->OnMouseMove.Set(static_cast<QwiVisbase*>(this), &QwiVisbase::MouseMoveClosure);
      break;
    case 28: form->OnShow.Set(this, &QwiWindow::ShowClosure); break;
    case 29: form->OnHide.Set(this, &QwiWindow::HideClosure); break;
    case 30:
      form->OnKeyPress.Set(static_cast<QwiVisbase*>(this), &QwiVisbase::KeyPressClosure);
      break;
    default: HookCommonEvent(code); break;
  }
}

void QwiWindow::NotifyShow() {
  // A show the window's own member made has queued the window's event.
  if (!quietShowHide_) QwiFireEvent(this, qwi::kEventShow);
  for (QwiObj* child = firstChild; child != nullptr; child = child->nextSibling)
    QwiFireEvent(child, qwi::kEventShow);
}

void QwiWindow::NotifyHide() {
  if (!quietShowHide_) QwiFireEvent(this, qwi::kEventHide);
  for (QwiObj* child = firstChild; child != nullptr; child = child->nextSibling)
    QwiFireEvent(child, qwi::kEventHide);
}

void QwiWindow::NotifyResize() {
  TForm* form = Form();
  if (form == nullptr) return;
  // A user scale spans the new client area from now on (the repaint
  // draws the list again in it).
  if (drawContext != nullptr && drawContext->UserScaleSet()) drawContext->RecomputeUserScale();
  QwiFireEvent(this, 12, form->GetWidth(), form->GetHeight());
}

void QwiWindow::NotifyMove() {
  TForm* form = Form();
  if (form == nullptr) return;
  QwiFireEvent(this, 11, form->GetTop(), form->GetLeft());
}

void QwiWindow::NotifyCloseQuery(bool& allow) {
  if (!opened) {
    allow = true;
    return;
  }
  // The program decides when it has a handler; without one the window
  // goes, once the form has finished with this close.
  allow = false;
  if (QwiFireEvent(this, 10) == qwi::kQueued || postedDestroy_) return;
  postedDestroy_.reset(new (std::nothrow) QwiPostedDestroy(this));
}

void QwiWindow::NotifyClosed(int32_t& action) {
  EndModal();
  opened = false;
  action = close_action::kHide;
}

void QwiWindow::NotifyZoom(bool toStandard, bool& allow) {
  TForm* form = Form();
  allow = false;
  if (form == nullptr) return;
  QwiFireEvent(this, 13, form->GetWidth(), form->GetHeight(), toStandard ? 2 : 1);
}

// A notification that fails loses its event; the failure never leaves the
// main thread's loop.
void QwiWindow::ShowClosure(TObject*) {
  try {
    NotifyShow();
  } catch (...) {
  }
}
void QwiWindow::HideClosure(TObject*) {
  try {
    NotifyHide();
  } catch (...) {
  }
}
void QwiWindow::ResizeClosure(TObject*) {
  try {
    NotifyResize();
  } catch (...) {
  }
}
void QwiWindow::MoveClosure(TObject*) {
  try {
    NotifyMove();
  } catch (...) {
  }
}
void QwiWindow::CloseQueryClosure(TObject*, bool& allow) {
  try {
    NotifyCloseQuery(allow);
  } catch (...) {
    allow = false;
  }
}
void QwiWindow::ClosedClosure(TObject*, int32_t& action) {
  try {
    NotifyClosed(action);
  } catch (...) {
    action = close_action::kHide;
  }
}
void QwiWindow::ZoomClosure(TObject*, bool toStandard, bool& allow) {
  try {
    NotifyZoom(toStandard, allow);
  } catch (...) {
    allow = false;
  }
}

// --- QwiDialog -------------------------------------------------------------------------

QwiDialog::QwiDialog(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiWindow(task, objectName, parentObject) {
  if (TForm* form = Form()) form->BorderStyle.Set(3);
}

// --- QwiDocument -----------------------------------------------------------------------

QwiDocument::QwiDocument(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiWindow(task, objectName, parentObject) {
  TForm* form = Form();
  try {
    textArea = new TRichEdit(form);
  } catch (...) {
    delete form;
    nativeControl = nullptr;
    throw 0;
  }
  textArea->ParentControl.Set(form);
  textArea->Align.Set(align::kClient);
  textArea->BorderStyle.Set(0);
  textArea->WordWrap.Set(true);
  QwiUseControlTextSize(textArea);
  font = textArea->Font.Get();
  ConnectKeys(textArea);
  ConnectMouse(textArea);
}

QwiDocument::~QwiDocument() = default;

void QwiDocument::Destroy() {
  delete textArea;
  textArea = nullptr;
  QwiWindow::Destroy();
}

int QwiDocument::Get(int member, uint8_t* result, int64_t room) {
  if (textArea == nullptr) return QwiWindow::Get(member, result, room);
  const bool method = QwiIsMethod(member);
  if (method && room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
  switch (member) {
    case 0: return QwiGetEditText(textArea, result, room, false);
    case 63: return QwiGetEditText(textArea, result, room, true);
    case 7: return QwiGetEditSelection(textArea, result, room);
    case 77: return XArrayMakeBool(result, textArea->CanUndo());
    case 263: textArea->SelText.Set(AnsiString()); break;
    case 266:
    case 267:
    case 272:
      if (int code = QwiEditClipboard(ownerTask, textArea, member); code != 0) return code;
      break;
    case 297: textArea->Undo(); break;
    default: return QwiWindow::Get(member, result, room);
  }
  return XArrayMakeEmptyMatrix(result);
}

int QwiDocument::Set(int member, QwiArg argument) {
  if (textArea == nullptr) return QwiWindow::Set(member, argument);
  switch (member) {
    case 0: return QwiSetEditText(ownerTask, textArea, argument, false);
    case 63: return QwiSetEditText(ownerTask, textArea, argument, true);
    case 7: return QwiSetEditSelection(textArea, argument);
    case 14: {
      int32_t fore = 0, back = 0;
      if (int code = QwiResolveColours(this, argument, fore, back); code != 0) return code;
      textArea->Font.Get()->SetColor(fore == qwi::kColourDefault ? kBlack : fore);
      textArea->Color.Set(back == qwi::kColourDefault ? kWhite : back);
      return 0;
    }
    default: return QwiWindow::Set(member, argument);
  }
}

void QwiDocument::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiWindow::Describe(memberFlags, eventFlags);
  for (int member : {0, 63, 7, 77, 21, 263, 266, 267, 272, 297}) memberFlags[member] = 1;
  eventFlags[23] = eventFlags[24] = 1;
}

void QwiDocument::TextChangeClosure(TObject*) {
  if (textArea == nullptr || !textArea->GetModified()) return;
  QwiFireEvent(this, 23);
  textArea->SetModified(false);
}

void QwiDocument::HookEvent(int code) {
  if (code == 23 && textArea != nullptr) {
    textArea->OnChange.Set(this, &QwiDocument::TextChangeClosure);
    return;
  }
  if (code == 25 && textArea != nullptr) {
    textArea->OnDblClick.Set(static_cast<QwiVisbase*>(this), &QwiVisbase::DblClickClosure);
    return;
  }
  QwiWindow::HookEvent(code);
}

// --- the makers ------------------------------------------------------------------------

QwiObj* QwiMakeForm(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiWindow(task, name, parent);
}

QwiObj* QwiMakeDialog(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiDialog(task, name, parent);
}

QwiObj* QwiMakeDocument(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiDocument(task, name, parent);
}

}  // namespace zelk
