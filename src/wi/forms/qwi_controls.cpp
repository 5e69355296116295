// The simple controls' construction and members.
#include "wi/forms/qwi_controls.h"

#include <string>

#include "components/controls/label.h"
#include "components/model/form.h"
#include "host/exchange/exchange_arrays.h"
#include "platform/framework/pane.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"

namespace zelk {

namespace {

constexpr int32_t kBlack = 0;
constexpr int32_t kWhite = 0xFFFFFF;

// The stored colours: the foreground to the caption, the background to
// the control.
int SetCaptionAndControlColours(QwiObj* object, TControl* control, QwiArg argument) {
  int32_t fore = 0, back = 0;
  if (int code = QwiResolveColours(object, argument, fore, back); code != 0) return code;
  control->Font.Get()->SetColor(fore == qwi::kColourDefault ? kBlack : fore);
  control->Color.Set(back == qwi::kColourDefault ? kWhite : back);
  return 0;
}

int ReadFlag(QwiArg argument, bool& flag) {
  return XArrayGetBool(argument.array, argument.bytes, flag) != 0 ? qwi_error::kDomain : 0;
}

}  // namespace

// --- TGroupedRadioButton -------------------------------------------------------------

void TGroupedRadioButton::SetGroupedValue(int32_t value) {
  const bool on = value != 0;
  if (on == checked) return;
  checked = on;
  LControl::SetValue(on ? 1 : 0);
  if (!on) return;
  LView* view = GetSuperView();
  if (view == nullptr) return;
  for (LPane* pane : view->GetSubPanes()) {
    auto* other = dynamic_cast<TGroupedRadioButton*>(pane);
    if (other != nullptr && other != this && other->group == group) other->SetGroupedValue(0);
  }
}

bool TGroupedRadioButton::SetChecked(bool value) {
  SetGroupedValue(value ? 1 : 0);
  return value;
}

LView* TGroupedRadioButton::SetParentControl(LView* view) {
  TSimpleControl::SetParentControl(view);
  return view;
}

void TGroupedRadioButton::HotSpotResult(int16_t hotSpot) {
  // A click checks the button the same way, so the group stays exclusive.
  SetGroupedValue(1);
  LControl::HotSpotResult(hotSpot);
}

// --- Button --------------------------------------------------------------------------

QwiButton::QwiButton(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = 3;
  QwiCaptionFromName(MakeComponent<TButton>(this, parentObject), name);
}

int QwiButton::Get(int member, uint8_t* result, int64_t room) {
  auto* button = dynamic_cast<TButton*>(nativeControl);
  if (button == nullptr) return QwiVisctrl::Get(member, result, room);
  switch (member) {
    case qwi::kMemberCaption: return QwiCaptionResult(button, result, room);
    case 13: return XArrayMakeInt(result, button->GetDefault() ? 1 : button->GetCancel() ? 2 : 0);
    default: return QwiVisctrl::Get(member, result, room);
  }
}

int QwiButton::Set(int member, QwiArg argument) {
  auto* button = dynamic_cast<TButton*>(nativeControl);
  if (button == nullptr) return QwiVisctrl::Set(member, argument);
  switch (member) {
    case qwi::kMemberCaption: return QwiSetShortCaption(ownerTask, button, argument);
    case 13: {
      int32_t style = 0;
      if (XArrayGetInt(argument.array, argument.bytes, style) != 0 || style < 0 || style > 2)
        return qwi_error::kDomain;
      button->Default.Set(style == 1);
      button->Cancel.Set(style == 2);
      return 0;
    }
    case 14: {
      // Only the caption's colour; the stored colours stay as they were.
      int32_t fore = 0, back = 0;
      if (int code = QwiParseColours(argument, fore, back); code != 0) return code;
      if (fore == qwi::kColourNotGiven) return 0;
      const bool defaultColour = fore == qwi::kColourDefault || fore == qwi::kColourFromParent;
      button->Font.Get()->SetColor(defaultColour ? kBlack : fore);
      return 0;
    }
    default: return QwiVisctrl::Set(member, argument);
  }
}

void QwiButton::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {13, 21, 107}) memberFlags[member] = 1;
}

// --- Label ---------------------------------------------------------------------------

QwiLabel::QwiLabel(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisbase(task, objectName, parentObject) {
  classNumber = 4;
  TLabel* label = MakeComponent<TLabel>(this, parentObject);
  label->WordWrap.Set(false);
  label->AutoSize.Set(true);
  QwiCaptionFromName(label, name);
}

int QwiLabel::Get(int member, uint8_t* result, int64_t room) {
  auto* label = dynamic_cast<TLabel*>(nativeControl);
  if (label == nullptr) return QwiVisbase::Get(member, result, room);
  switch (member) {
    case qwi::kMemberCaption: return QwiCaptionResult(label, result, room);
    case 12: return XArrayMakeBool(result, label->GetBorderStyle() == 1);
    case 13: {
      int32_t style = 0;
      if (!label->WordWrap.Get()) style |= 8;
      if (!label->AutoSize.Get()) style |= 32;
      if (label->GetStyleBit128()) style |= 128;
      return XArrayMakeInt(result, style);
    }
    default: return QwiVisbase::Get(member, result, room);
  }
}

int QwiLabel::Set(int member, QwiArg argument) {
  auto* label = dynamic_cast<TLabel*>(nativeControl);
  if (label == nullptr) return QwiVisbase::Set(member, argument);
  switch (member) {
    case qwi::kMemberCaption: {
      // Any length.
      std::string text;
      if (int code = QwiGetStringNoAmpersandsAnyLength(ownerTask, argument, text); code != 0) return code;
      label->Caption.Set(AnsiString(text));
      return 0;
    }
    case 12: {
      bool flag = false;
      if (int code = ReadFlag(argument, flag); code != 0) return code;
      label->BorderStyle.Set(flag ? 1 : 0);
      return 0;
    }
    case 13: {
      int32_t style = 0;
      if (XArrayGetInt(argument.array, argument.bytes, style) != 0) return qwi_error::kDomain;
      label->WordWrap.Set((style & 8) == 0);
      label->AutoSize.Set((style & 32) == 0);
      label->SetStyleBit128((style & 128) != 0);
      label->SizeToText();
      label->Refresh();
      return 0;
    }
    case 14: return SetCaptionAndControlColours(this, label, argument);
    default: return QwiVisbase::Set(member, argument);
  }
}

void QwiLabel::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisbase::Describe(memberFlags, eventFlags);
  for (int member : {12, 21, 13}) memberFlags[member] = 1;
}

// --- Check ---------------------------------------------------------------------------

QwiCheckBox::QwiCheckBox(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = 9;
  QwiCaptionFromName(MakeComponent<TCheckBox>(this, parentObject), name);
}

int QwiCheckBox::Get(int member, uint8_t* result, int64_t room) {
  auto* box = dynamic_cast<TCheckBox*>(nativeControl);
  if (box == nullptr) return QwiVisctrl::Get(member, result, room);
  switch (member) {
    case 2: return XArrayMakeBool(result, box->GetChecked());
    case qwi::kMemberCaption: return QwiCaptionResult(box, result, room);
    default: return QwiVisctrl::Get(member, result, room);
  }
}

int QwiCheckBox::Set(int member, QwiArg argument) {
  auto* box = dynamic_cast<TCheckBox*>(nativeControl);
  if (box == nullptr) return QwiVisctrl::Set(member, argument);
  switch (member) {
    case 2: {
      bool flag = false;
      if (int code = ReadFlag(argument, flag); code != 0) return code;
      box->Checked.Set(flag);
      return 0;
    }
    case qwi::kMemberCaption: return QwiSetShortCaption(ownerTask, box, argument);
    case 14: return SetCaptionAndControlColours(this, box, argument);
    default: return QwiVisctrl::Set(member, argument);
  }
}

void QwiCheckBox::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {2, 21, 107}) memberFlags[member] = 1;
}

// --- Radio ---------------------------------------------------------------------------

QwiRadioButton::QwiRadioButton(QwiTaskSite* task, std::string_view objectName,
                               QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = 8;
  TGroupedRadioButton* button = MakeComponent<TGroupedRadioButton>(this, parentObject);
  QwiCaptionFromName(button, name);
  // Radio buttons one after another form a group whose first starts
  // checked; any other object between them starts a new group.
  int32_t lastRadioGroup = -1;
  int32_t candidate = 0;
  for (QwiObj* child = parentObject ? parentObject->firstChild : nullptr; child != nullptr;
       child = child->nextSibling) {
    if (auto* radio = dynamic_cast<QwiRadioButton*>(child); radio && radio->Button()) {
      lastRadioGroup = radio->Button()->group;
      candidate = lastRadioGroup;
    } else {
      candidate = lastRadioGroup + 1;
    }
  }
  button->group = candidate;
  if (candidate != lastRadioGroup) button->SetGroupedValue(1);
}

TGroupedRadioButton* QwiRadioButton::Button() const {
  return dynamic_cast<TGroupedRadioButton*>(nativeControl);
}

int QwiRadioButton::Get(int member, uint8_t* result, int64_t room) {
  TGroupedRadioButton* button = Button();
  if (button == nullptr) return QwiVisctrl::Get(member, result, room);
  switch (member) {
    case 2: return XArrayMakeBool(result, button->checked);
    case qwi::kMemberCaption: return QwiCaptionResult(button, result, room);
    case 25: return XArrayMakeInt(result, button->group);
    default: return QwiVisctrl::Get(member, result, room);
  }
}

int QwiRadioButton::Set(int member, QwiArg argument) {
  TGroupedRadioButton* button = Button();
  if (button == nullptr) return QwiVisctrl::Set(member, argument);
  switch (member) {
    case 2: {
      bool flag = false;
      if (int code = ReadFlag(argument, flag); code != 0) return code;
      button->SetGroupedValue(flag ? 1 : 0);
      return 0;
    }
    case qwi::kMemberCaption: return QwiSetShortCaption(ownerTask, button, argument);
    case 14: return SetCaptionAndControlColours(this, button, argument);
    case 25: {
      int32_t group = 0;
      if (XArrayGetInt(argument.array, argument.bytes, group) != 0 || group < 0 || group > 255)
        return qwi_error::kDomain;
      button->group = group;
      return 0;
    }
    default: return QwiVisctrl::Set(member, argument);
  }
}

void QwiRadioButton::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {2, 21, 107, 25}) memberFlags[member] = 1;
}

// --- the makers ------------------------------------------------------------------------

QwiObj* QwiMakeButton(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiButton(task, name, parent);
}
QwiObj* QwiMakeLabel(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiLabel(task, name, parent);
}
QwiObj* QwiMakeCheckBox(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiCheckBox(task, name, parent);
}
QwiObj* QwiMakeRadioButton(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiRadioButton(task, name, parent);
}

}  // namespace zelk
