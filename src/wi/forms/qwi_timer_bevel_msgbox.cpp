// The timer, the bevel and the message box objects.
#include "wi/forms/qwi_timer_bevel_msgbox.h"

#include <array>
#include <string>

#include "components/base/message_box_hook.h"
#include "components/controls/panels.h"
#include "components/model/timer_screen_mouse.h"
#include "host/exchange/exchange_arrays.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"

namespace zelk {

namespace {

constexpr int kEventTimer = 18;
constexpr int kMemberText = 0;
constexpr int kMemberStyle = 13;
constexpr int kMemberInterval = 33;
constexpr int kMemberIcon = 34;
constexpr int kMemberDefault = 90;
constexpr int kMethodShow = 278;

// The message box's button flags by style 0 to 5.
constexpr std::array<int32_t, 6> kButtonsOfStyle = {1, 2, 16, 4, 8, 32};
// Its icon flags by icon -1 to 3.
constexpr std::array<int32_t, 5> kIconFlags = {0, 64, 128, 256, 512};

int ReadInt(QwiArg argument, int32_t& value) {
  return XArrayGetInt(argument.array, argument.bytes, value) != 0 ? qwi_error::kDomain : 0;
}

}  // namespace

// --- Timer ---------------------------------------------------------------------------

QwiTimer::QwiTimer(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiObj(task, parentObject) {
  classNumber = 15;
  name = std::string(objectName);
  TComponent* owner = parentObject != nullptr ? parentObject->nativeControl : nullptr;
  try {
    nativeControl = new TTimer(owner);
  } catch (...) {
    throw 0;
  }
}

TTimer* QwiTimer::Timer() const { return dynamic_cast<TTimer*>(nativeControl); }

int QwiTimer::Get(int member, uint8_t* result, int64_t room) {
  TTimer* timer = Timer();
  if (timer == nullptr || (member != qwi::kMemberEnabled && member != kMemberInterval))
    return QwiObj::Get(member, result, room);
  if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
  if (member == qwi::kMemberEnabled) return XArrayMakeBool(result, timer->Enabled.Get());
  return XArrayMakeInt(result, timer->Interval);
}

int QwiTimer::Set(int member, QwiArg argument) {
  TTimer* timer = Timer();
  if (timer == nullptr) return QwiObj::Set(member, argument);
  switch (member) {
    case qwi::kMemberEnabled: {
      bool on = false;
      if (XArrayGetBool(argument.array, argument.bytes, on) != 0) return qwi_error::kDomain;
      timer->Enabled.Set(on);
      return 0;
    }
    case kMemberInterval: {
      // A running timer keeps counting from its last tick.
      int32_t interval = 0;
      if (int code = ReadInt(argument, interval); code != 0) return code;
      if (interval < 0) return qwi_error::kDomain;
      timer->Interval = interval;
      return 0;
    }
    default: return QwiObj::Set(member, argument);
  }
}

void QwiTimer::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiObj::Describe(memberFlags, eventFlags);
  memberFlags[kMemberInterval] = memberFlags[qwi::kMemberEnabled] = 1;
  eventFlags[kEventTimer] = 1;
}

void QwiTimer::HookEvent(int code) {
  if (code != kEventTimer) return QwiObj::HookEvent(code);
  if (TTimer* timer = Timer()) timer->OnTimer.Set(this, &QwiTimer::TimerClosure);
}

void QwiTimer::TimerClosure(TObject*) { NotifyTimer(); }

void QwiTimer::NotifyTimer() {
  if (opened) QwiFireEvent(this, kEventTimer);
}

// --- Bevel ---------------------------------------------------------------------------

QwiBevel::QwiBevel(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisbase(task, objectName, parentObject) {
  classNumber = 37;
  TComponent* owner = parentObject != nullptr ? parentObject->nativeControl : nullptr;
  TBevel* bevel = nullptr;
  try {
    bevel = new TBevel(owner);
  } catch (...) {
    throw 0;
  }
  nativeControl = bevel;
  if (LView* view = QwiParentView(owner)) bevel->ParentControl.Set(view);
  font = bevel->Font.Get();
}

TBevel* QwiBevel::Bevel() const { return dynamic_cast<TBevel*>(nativeControl); }

int QwiBevel::Get(int member, uint8_t* result, int64_t room) {
  TBevel* bevel = Bevel();
  if (bevel == nullptr || member != kMemberStyle) return QwiVisbase::Get(member, result, room);
  if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
  const int32_t shape = bevel->Shape.Get();
  return XArrayMakeInt(result, (shape >= 1 && shape <= 6 ? shape : 0) + (bevel->Style.Get() == 1 ? 8 : 0));
}

int QwiBevel::Set(int member, QwiArg argument) {
  TBevel* bevel = Bevel();
  if (bevel == nullptr || member != kMemberStyle) return QwiVisbase::Set(member, argument);
  int32_t value = 0;
  if (int code = ReadInt(argument, value); code != 0) return code;
  // The low three bits are the shape (7 has none), bit 8 the style.
  if ((value & 7) == 7) return qwi_error::kDomain;
  bevel->Shape.Set(value & 7);
  bevel->Style.Set((value & 8) != 0 ? 1 : 0);
  return 0;
}

void QwiBevel::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisbase::Describe(memberFlags, eventFlags);
  memberFlags[kMemberStyle] = 1;
}

// --- MsgBox --------------------------------------------------------------------------

QwiMsgBox::QwiMsgBox(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiObj(task, parentObject) {
  classNumber = 39;
  name = std::string(objectName);
}

int QwiMsgBox::Get(int member, uint8_t* result, int64_t room) {
  switch (member) {
    case kMemberText: return QwiScreenTextResult(result, text, room);
    case qwi::kMemberCaption: return QwiScreenTextResult(result, caption, room);
    case kMemberStyle:
    case kMemberIcon:
    case kMemberDefault:
    case kMethodShow: break;
    default: return QwiObj::Get(member, result, room);
  }
  if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
  switch (member) {
    case kMemberStyle: {
      int32_t style = 0;
      for (size_t k = 0; k < kButtonsOfStyle.size(); ++k) {
        if (kButtonsOfStyle[k] == buttons) style = int32_t(k);
      }
      return XArrayMakeInt(result, style);
    }
    case kMemberIcon: {
      // 64 (the stop icon) reads as 0 like any flag the table does not hold.
      int32_t value = 0;
      if (icon == 0) value = -1;
      for (int32_t k = 2; k < int32_t(kIconFlags.size()); ++k) {
        if (kIconFlags[size_t(k)] == icon) value = k - 1;
      }
      return XArrayMakeInt(result, value);
    }
    case kMemberDefault: {
      int32_t value = 0;
      for (int32_t k = 0; k < 4; ++k) {
        if (defaultButton == (1024 << k)) value = k + 1;
      }
      return XArrayMakeInt(result, value);
    }
    default: {
      const int32_t answer = ShowMessageBox(text, caption, icon + buttons + defaultButton);
      return XArrayMakeInt(result, answer);
    }
  }
}

int QwiMsgBox::Set(int member, QwiArg argument) {
  switch (member) {
    case kMemberText:
    case qwi::kMemberCaption: {
      // Any length; on an error the old text stays.  The caption is the
      // box's title, which holds no NUL.
      std::string value, title;
      if (member == qwi::kMemberCaption)
        if (int code = QwiReadHostText(ownerTask, argument, kAnyLength, HostTextUse::kTitle, title); code != 0)
          return code;
      if (int code = QwiReadScreenText(ownerTask, argument, kAnyLength, value); code != 0) return code;
      (member == kMemberText ? text : caption) = std::move(value);
      return 0;
    }
    case kMemberStyle: {
      int32_t style = 0;
      if (int code = ReadInt(argument, style); code != 0) return code;
      if (style < 0 || style > 5) return qwi_error::kDomain;
      buttons = kButtonsOfStyle[size_t(style)];
      return 0;
    }
    case kMemberIcon: {
      int32_t value = 0;
      if (int code = ReadInt(argument, value); code != 0) return code;
      if (value < -1 || value > 3) return qwi_error::kDomain;
      icon = kIconFlags[size_t(value + 1)];
      return 0;
    }
    case kMemberDefault: {
      int32_t value = 0;
      if (int code = ReadInt(argument, value); code != 0) return code;
      if (value < 1 || value > 4) return qwi_error::kDomain;
      defaultButton = 1024 << (value - 1);
      return 0;
    }
    default: return QwiObj::Set(member, argument);
  }
}

void QwiMsgBox::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiObj::Describe(memberFlags, eventFlags);
  for (int member : {qwi::kMemberCaption, kMethodShow, kMemberText, kMemberIcon, kMemberStyle, kMemberDefault})
    memberFlags[member] = 1;
}

QwiObj* QwiMakeTimer(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiTimer(task, name, parent);
}

QwiObj* QwiMakeBevel(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiBevel(task, name, parent);
}

QwiObj* QwiMakeMsgBox(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiMsgBox(task, name, parent);
}

}  // namespace zelk
