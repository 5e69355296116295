// Frame, Selector, Page, Splitter and ToolButton: construction and members.
#include "wi/forms/qwi_containers.h"

#include <cmath>
#include <memory>
#include <string>

#include "components/controls/label.h"
#include "components/controls/page_control.h"
#include "components/controls/paint_box_splitter.h"
#include "components/controls/speed_button.h"
#include "components/graphics/graphic.h"
#include "host/exchange/exchange_arrays.h"
#include "platform/framework/pane.h"
#include "wi/forms/qwi_ranges.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"

namespace zelk {

namespace {

constexpr int32_t kBlack = 0;
constexpr int32_t kWhite = 0xFFFFFF;

}  // namespace

// --- Frame ---------------------------------------------------------------------------

QwiFrame::QwiFrame(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = 22;
  QwiCaptionFromName(MakeComponent<TGroupBox>(this, parentObject), name);
}

TGroupBox* QwiFrame::Box() const { return dynamic_cast<TGroupBox*>(nativeControl); }

int QwiFrame::Get(int member, uint8_t* result, int64_t room) {
  TGroupBox* box = Box();
  if (box == nullptr) return QwiVisctrl::Get(member, result, room);
  switch (member) {
    case qwi::kMemberCaption: return QwiCaptionResult(box, result, room);
    case 13: return XArrayMakeInt(result, box->GetCaption().ToStdString().empty() ? 1 : 0);
    default: return QwiVisctrl::Get(member, result, room);
  }
}

int QwiFrame::Set(int member, QwiArg argument) {
  TGroupBox* box = Box();
  if (box == nullptr) return QwiVisctrl::Set(member, argument);
  switch (member) {
    case qwi::kMemberCaption: return QwiSetShortCaption(ownerTask, box, argument);
    case 13: {
      int32_t style = 0;
      if (int code = qwi::ReadOne(argument, style); code != 0) return code;
      if (style != 0) box->Caption.Set(AnsiString(""));
      return 0;
    }
    case 14: {
      int32_t fore = 0, back = 0;
      if (int code = QwiParseColours(argument, fore, back); code != 0) return code;
      if (fore != qwi::kColourNotGiven) foreground = fore;
      if (back != qwi::kColourNotGiven) background = back;
      if (fore == qwi::kColourNotGiven) return 0;
      if (fore >= 0) {
        box->Color.Set(fore);
        box->Font.Get()->SetColor(fore);
      } else {
        box->Font.Get()->SetColor(kBlack);
      }
      box->Refresh();
      return 0;
    }
    default: return QwiVisctrl::Set(member, argument);
  }
}

void QwiFrame::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {13, 21}) memberFlags[member] = 1;
}

// --- Selector ------------------------------------------------------------------------

QwiSelector::QwiSelector(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = 27;
  MakeComponent<TPageControl>(this, parentObject);
}

TPageControl* QwiSelector::Pages() const { return dynamic_cast<TPageControl*>(nativeControl); }

int QwiSelector::Get(int member, uint8_t* result, int64_t room) {
  TPageControl* pages = Pages();
  if (pages == nullptr) return QwiVisctrl::Get(member, result, room);
  switch (member) {
    case 2: {
      int32_t current = 0;
      try {
        current = pages->ActivePage.Get()->PageIndex.Get() + 1;
      } catch (...) {
        current = 0;  // no page shown
      }
      return XArrayMakeInt(result, current);
    }
    case 13: return XArrayMakeInt(result, 0);
    case 88:
    case 131: return qwi_error::kDomain;
    default: return QwiVisctrl::Get(member, result, room);
  }
}

int QwiSelector::Set(int member, QwiArg argument) {
  TPageControl* pages = Pages();
  if (pages == nullptr) return QwiVisctrl::Set(member, argument);
  switch (member) {
    case 2: {
      int32_t n = 0;
      if (XArrayGetInt(argument.array, argument.bytes, n) != 0) return qwi_error::kDomain;
      if (n < 1 || n > pages->PageCount.Get()) return qwi_error::kDomain;
      try {
        selecting_ = true;
        pages->ActivePage.Set(pages->GetPage(n - 1));
        selecting_ = false;
      } catch (...) {
        selecting_ = false;
        return qwi_error::kDomain;
      }
      return 0;
    }
    case 13: {
      int32_t style = 0;
      return XArrayGetInt(argument.array, argument.bytes, style) != 0 ? qwi_error::kDomain : 0;
    }
    case 88:
    case 131: return qwi_error::kDomain;
    default: return QwiVisctrl::Set(member, argument);
  }
}

void QwiSelector::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {13, 2}) memberFlags[member] = 1;
  eventFlags[23] = 1;
}

void QwiSelector::HookEvent(int code) {
  if (code == 23) {
    if (TPageControl* pages = Pages()) pages->OnChange.Set(this, &QwiSelector::ChangeClosure);
    return;
  }
  QwiVisctrl::HookEvent(code);
}

void QwiSelector::ChangeClosure(TObject*) {
  if (!selecting_) NotifyChange();
}

// --- Page ----------------------------------------------------------------------------

QwiPage::QwiPage(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = 26;
  // The sheet goes into the tab control as its last tab, not into the view
  // the tab control sits in.
  auto* pages = dynamic_cast<TPageControl*>(parentObject ? parentObject->nativeControl : nullptr);
  if (pages == nullptr) throw 0;
  TTabSheet* sheet = nullptr;
  try {
    sheet = new TTabSheet(pages);
  } catch (...) {
    throw 0;
  }
  nativeControl = sheet;
  font = sheet->Font.Get();
  sheet->PageControl.Set(pages);
  QwiCaptionFromName(sheet, name);
}

TTabSheet* QwiPage::Sheet() const { return dynamic_cast<TTabSheet*>(nativeControl); }

void QwiPage::Destroy() {
  if (TTabSheet* sheet = Sheet()) {
    sheet->OnShow.Clear();
    sheet->OnHide.Clear();
    if (TPageControl* pages = sheet->PageControl.Get()) pages->RemovePage(sheet);
  }
  QwiVisctrl::Destroy();
}

void QwiPage::ShowTab(bool show) {
  // The tab control shows the current page's panel itself; a page only
  // keeps its tab.
  if (TTabSheet* sheet = Sheet()) sheet->SetTabVisible(show);
}

void QwiPage::ShowNativeControl(bool show) { ShowTab(show); }

int QwiPage::Get(int member, uint8_t* result, int64_t room) {
  TTabSheet* sheet = Sheet();
  if (sheet == nullptr) return QwiVisctrl::Get(member, result, room);
  switch (member) {
    case qwi::kMemberCaption: return QwiCaptionResult(sheet, result, room);
    case 60: return XArrayMakeInt(result, sheet->PageIndex.Get() + 1);
    case 129: return qwi_error::kDomain;
    case 270:
    case 278:
      if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
      visible = member == 278;
      if (member == 270) propertySet.set(qwi::kMemberVisible);
      if (opened) ShowTab(visible);
      return XArrayMakeEmptyMatrix(result);
    default: return QwiVisctrl::Get(member, result, room);
  }
}

int QwiPage::Set(int member, QwiArg argument) {
  TTabSheet* sheet = Sheet();
  if (sheet == nullptr) return QwiVisctrl::Set(member, argument);
  switch (member) {
    case qwi::kMemberVisible: {
      int32_t value = 0;
      if (XArrayGetInt(argument.array, argument.bytes, value) != 0) return qwi_error::kDomain;
      if (value != -1 && value != 0 && value != 1) return qwi_error::kDomain;
      visible = value == 1;
      if (!visible) {
        ShowTab(false);
      } else if (opened) {
        ShowTab(true);
      }
      return 0;
    }
    case qwi::kMemberCaption: return QwiSetShortCaption(ownerTask, sheet, argument);
    case 60: {
      double values[2];
      uint32_t count = 0;
      if (int code = QwiReadNumbers(argument, values, 2, count); code != 0)
        return code == qwi_error::kLength ? 0 : code;
      if (count != 1) return 0;
      const double index = std::ceil(values[0]) - 1;
      if (index < 0 || index >= double(sheet->PageControl.Get() ? sheet->PageControl.Get()->PageCount.Get() : 0))
        return 0;
      sheet->PageIndex.Set(int32_t(index));
      return 0;
    }
    case 129: return qwi_error::kDomain;
    default: return QwiVisctrl::Set(member, argument);
  }
}

void QwiPage::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {60, 21}) memberFlags[member] = 1;
  eventFlags[qwi::kEventShow] = 1;
  eventFlags[qwi::kEventHide] = 1;
}

void QwiPage::HookEvent(int code) {
  TTabSheet* sheet = Sheet();
  if (sheet != nullptr && code == qwi::kEventShow) {
    sheet->OnShow.Set(this, &QwiPage::ShowClosure);
    return;
  }
  if (sheet != nullptr && code == qwi::kEventHide) {
    sheet->OnHide.Set(this, &QwiPage::HideClosure);
    return;
  }
  QwiVisctrl::HookEvent(code);
}

void QwiPage::NotifyShow() { QwiFireEvent(this, qwi::kEventShow); }
void QwiPage::NotifyHide() { QwiFireEvent(this, qwi::kEventHide); }
void QwiPage::ShowClosure(TObject*) { NotifyShow(); }
void QwiPage::HideClosure(TObject*) { NotifyHide(); }

// --- Splitter ------------------------------------------------------------------------

QwiSplitter::QwiSplitter(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisbase(task, objectName, parentObject) {
  classNumber = 38;
  TSplitter* bar = MakeComponent<TSplitter>(this, parentObject, false);
  bar->Flag1 = true;
  bar->MinSize = 30;
}

TSplitter* QwiSplitter::Bar() const { return dynamic_cast<TSplitter*>(nativeControl); }

double QwiSplitter::LimitFactor() const {
  double h = 1, v = 1;
  QwiScaleUnits(this, h, v, false);
  const TSplitter* bar = Bar();
  const int32_t align = bar != nullptr ? bar->GetAlign() : align::kNone;
  return align == align::kLeft || align == align::kRight ? h : v;
}

int QwiSplitter::Get(int member, uint8_t* result, int64_t room) {
  TSplitter* bar = Bar();
  if (bar == nullptr) return QwiVisbase::Get(member, result, room);
  switch (member) {
    case 13: return XArrayMakeInt(result, bar->Flag1 ? 0 : 1);
    case 26: return XArrayMakeFloat(result, bar->MinSize / LimitFactor());
    default: return QwiVisbase::Get(member, result, room);
  }
}

int QwiSplitter::Set(int member, QwiArg argument) {
  TSplitter* bar = Bar();
  if (bar == nullptr) return QwiVisbase::Set(member, argument);
  switch (member) {
    case 13: {
      bool flag = false;
      if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return qwi_error::kDomain;
      bar->Flag1 = !flag;
      return 0;
    }
    case 14: {
      int32_t fore = 0, back = 0;
      if (int code = QwiParseColours(argument, fore, back); code != 0) return code;
      if (back != qwi::kColourNotGiven) {
        bar->Color.Set(back < 0 ? kWhite : back);
        bar->Refresh();
      }
      return 0;
    }
    case 26: {
      double limit = 0;
      uint32_t count = 0;
      if (int code = QwiReadNumbers(argument, &limit, 1, count); code != 0) return code;
      if (count != 1) return qwi_error::kLength;
      const double pixels = std::trunc(limit * LimitFactor());
      if (pixels < 0 || pixels > INT32_MAX) return qwi_error::kDomain;
      bar->MinSize = int32_t(pixels);
      return 0;
    }
    default: return QwiVisbase::Set(member, argument);
  }
}

void QwiSplitter::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisbase::Describe(memberFlags, eventFlags);
  for (int member : {13, 26}) memberFlags[member] = 1;
  eventFlags[23] = 1;
}

void QwiSplitter::HookEvent(int code) {
  if (code == 23) {
    if (TSplitter* bar = Bar()) bar->OnMoved.Set(this, &QwiSplitter::MovedClosure);
    return;
  }
  QwiVisbase::HookEvent(code);
}

void QwiSplitter::MovedClosure(TObject*) { NotifyChange(); }

// --- ToolButton ----------------------------------------------------------------------

QwiToolButton::QwiToolButton(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisbase(task, objectName, parentObject) {
  classNumber = 60;
  TSpeedButton* button = MakeComponent<TSpeedButton>(this, parentObject);
  button->Behaviour.Set(2);
}

TSpeedButton* QwiToolButton::Button() const { return dynamic_cast<TSpeedButton*>(nativeControl); }

int QwiToolButton::Get(int member, uint8_t* result, int64_t room) {
  TSpeedButton* button = Button();
  if (button == nullptr) return QwiVisbase::Get(member, result, room);
  switch (member) {
    case 2: return XArrayMakeInt(result, button->Down.Get() ? 1 : 0);
    case qwi::kMemberCaption: return QwiCaptionResult(button, result, room);
    case 13: {
      static constexpr int32_t kStyleOfBehaviour[4] = {3, 2, 0, 1};
      const int32_t behaviour = button->Behaviour.Get();
      int32_t style = behaviour >= 0 && behaviour <= 3 ? kStyleOfBehaviour[behaviour] : 0;
      if (button->StyleBit4.Get()) style += 4;
      if (button->GroupSharedFlag.Get()) style += 8;
      if (button->StyleBit16.Get()) style += 16;
      return XArrayMakeInt(result, style);
    }
    case 25: return XArrayMakeInt(result, button->GroupIndex.Get());
    case 75: return QwiMatrixFromBitmap(this, result, button->Glyph.Get(), room);
    case 135: return XArrayMakeInt(result, button->ImageCount.Get());
    default: return QwiVisbase::Get(member, result, room);
  }
}

int QwiToolButton::Set(int member, QwiArg argument) {
  TSpeedButton* button = Button();
  if (button == nullptr) return QwiVisbase::Set(member, argument);
  switch (member) {
    case 2: {
      int32_t n = 0;
      if (int code = qwi::ReadOne(argument, n); code != 0) return code;
      button->Down.Set(n != 0);
      return 0;
    }
    case qwi::kMemberCaption: return QwiSetShortCaption(ownerTask, button, argument);
    case 13: {
      int32_t style = 0;
      if (int code = qwi::ReadOne(argument, style); code != 0) return code;
      static constexpr int32_t kBehaviourOfStyle[4] = {2, 3, 1, 0};
      button->Behaviour.Set(kBehaviourOfStyle[style & 3]);
      button->StyleBit4.Set((style & 4) != 0);
      button->GroupSharedFlag.Set((style & 8) != 0);
      button->StyleBit16.Set((style & 16) != 0);
      button->Refresh();
      return 0;
    }
    case 14: {
      int32_t fore = 0, back = 0;
      if (int code = QwiParseColours(argument, fore, back); code != 0) return code;
      if (fore != qwi::kColourNotGiven) {
        button->Font.Get()->SetColor(fore < 0 ? kBlack : fore);
        button->Refresh();
      }
      return 0;
    }
    case 25: {
      int32_t group = 0;
      if (int code = qwi::ReadOne(argument, group); code != 0) return code;
      button->GroupIndex.Set(group);
      return 0;
    }
    case 75: {
      const int32_t images = button->ImageCount.Get();
      std::unique_ptr<Graphics::TBitmap> picture;
      try {
        picture = std::make_unique<Graphics::TBitmap>(16);
      } catch (...) {
        return qwi_error::kFileIo;
      }
      if (int code = QwiBitmapFromMatrix(picture.get(), argument); code != 0) return code;
      try {
        button->Glyph.Set(picture.get());
      } catch (...) {
        return qwi_error::kFileIo;
      }
      button->ImageCount.Set(images);
      button->Refresh();
      return 0;
    }
    case 135: {
      int32_t count = 0;
      if (int code = qwi::ReadOne(argument, count); code != 0) return code;
      if (count < 1 || count > 4) return qwi_error::kDomain;
      button->ImageCount.Set(count);
      button->Refresh();
      return 0;
    }
    default: return QwiVisbase::Set(member, argument);
  }
}

void QwiToolButton::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisbase::Describe(memberFlags, eventFlags);
  for (int member : {13, 75, 25, 2, 8, 135, 21}) memberFlags[member] = 1;
}

// --- the makers ------------------------------------------------------------------------

QwiObj* QwiMakeFrame(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiFrame(task, name, parent);
}
QwiObj* QwiMakeSelector(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiSelector(task, name, parent);
}
QwiObj* QwiMakePage(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiPage(task, name, parent);
}
QwiObj* QwiMakeSplitter(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiSplitter(task, name, parent);
}
QwiObj* QwiMakeToolButton(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiToolButton(task, name, parent);
}

}  // namespace zelk
