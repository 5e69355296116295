// The range controls' construction and members.
#include "wi/forms/qwi_ranges.h"

#include <cmath>
#include <cstring>

#include "components/controls/range_controls.h"
#include "host/exchange/exchange_arrays.h"
#include "platform/framework/pane.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"

namespace zelk {

namespace qwi {

int IntVectorResult(uint8_t* result, const int32_t* values, uint32_t n, int64_t room) {
  const uint64_t length = 16 + 4 * uint64_t(n);
  if (room < 0 || length > uint64_t(room)) return qwi_error::kWsFull;
  const uint32_t header[4] = {0, uint32_t(length), 0x40000u | xarray::kInteger, n};
  std::memcpy(result, header, sizeof header);
  if (n != 0) std::memcpy(result + sizeof header, values, 4 * size_t(n));
  return 0;
}

int ReadIntegers(QwiArg argument, int32_t* values, uint32_t most, uint32_t& count) {
  count = 0;
  double numbers[64];
  if (most > 64) most = 64;
  uint32_t n = 0;
  if (int code = QwiReadNumbers(argument, numbers, most, n); code != 0) return code;
  for (uint32_t k = 0; k < n; ++k) {
    const double x = std::nearbyint(numbers[k]);
    if (std::fabs(x - numbers[k]) > 1e-6 || x < INT32_MIN || x > INT32_MAX) return qwi_error::kDomain;
    values[k] = int32_t(x);
  }
  count = n;
  return 0;
}

int ReadOne(QwiArg argument, int32_t& value) {
  uint32_t count = 0;
  int32_t values[1];
  if (int code = ReadIntegers(argument, values, 1, count); code != 0) return code;
  if (count != 1) return qwi_error::kLength;
  value = values[0];
  return 0;
}

}  // namespace qwi

namespace {

void SetRange(TRangeControl* control, int32_t minimum, int32_t maximum) {
  control->Min.Set(minimum);
  control->Max.Set(maximum);
}

// Sets the range of a progress bar or a slider from the argument: none
// gives 0 to 100; one number v gives v to 0 below 1, else 0 to v; two
// numbers as they are.
int SetRangeFrom(TRangeControl* control, QwiArg argument) {
  int32_t values[2];
  uint32_t count = 0;
  if (int code = qwi::ReadIntegers(argument, values, 2, count); code != 0) return code;
  if (count == 0) {
    SetRange(control, 0, 100);
  } else if (count == 1) {
    SetRange(control, values[0] < 1 ? values[0] : 0, values[0] < 1 ? 0 : values[0]);
  } else {
    SetRange(control, values[0], values[1]);
  }
  return 0;
}

}  // namespace

// --- Progress ------------------------------------------------------------------------

QwiProgressBar::QwiProgressBar(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = 28;
  TProgressBar* bar = MakeComponent<TProgressBar>(this, parentObject);
  bar->Step = 10;
  SetRange(bar, 0, 100);
  bar->Position.Set(0);
  bar->StyleWord = 0;
  bar->StyleByte = 0;
}

TProgressBar* QwiProgressBar::Bar() const { return dynamic_cast<TProgressBar*>(nativeControl); }

int QwiProgressBar::Get(int member, uint8_t* result, int64_t room) {
  TProgressBar* bar = Bar();
  if (bar == nullptr) return QwiVisctrl::Get(member, result, room);
  switch (member) {
    case 2: {
      const int32_t values[4] = {bar->Position.Get(), bar->Max.Get(), bar->Step, bar->Min.Get()};
      return qwi::IntVectorResult(result, values, 4, room);
    }
    case 13: return XArrayMakeInt(result, (bar->StyleByte != 0 ? 1 : 0) + (bar->StyleWord == 1 ? 2 : 0));
    case 79: return XArrayMakeIntPair(result, bar->Min.Get(), bar->Max.Get());
    case 85: return XArrayMakeInt(result, bar->Step);
    case 314:
      bar->StepIt();
      return XArrayMakeEmptyMatrix(result);
    default: return QwiVisctrl::Get(member, result, room);
  }
}

int QwiProgressBar::Set(int member, QwiArg argument) {
  TProgressBar* bar = Bar();
  if (bar == nullptr) return QwiVisctrl::Set(member, argument);
  switch (member) {
    case 2: {
      int32_t values[4];
      uint32_t count = 0;
      if (int code = qwi::ReadIntegers(argument, values, 4, count); code != 0) return code;
      // The limits first, so that a position inside the new range stays.
      if (count >= 4) bar->Min.Set(values[3]);
      if (count >= 2) bar->Max.Set(values[1]);
      if (count >= 3) bar->Step = values[2];
      if (count >= 1) bar->Position.Set(values[0]);
      return 0;
    }
    case 13: {
      int32_t style = 0;
      if (int code = qwi::ReadOne(argument, style); code != 0) return code;
      bar->StyleByte = (style & 1) != 0 ? 1 : 0;
      bar->StyleWord = (style & 2) != 0 ? 1 : 0;
      return 0;
    }
    case 14: {
      int32_t fore = 0, back = 0;
      return QwiParseColours(argument, fore, back);
    }
    case 79: return SetRangeFrom(bar, argument);
    case 85: {
      int32_t step = 0;
      if (int code = qwi::ReadOne(argument, step); code != 0) return code;
      bar->Step = step;
      return 0;
    }
    case 314: {
      int32_t by = 0;
      if (int code = qwi::ReadOne(argument, by); code != 0) return code;
      bar->StepBy(by);
      return 0;
    }
    default: return QwiVisctrl::Set(member, argument);
  }
}

void QwiProgressBar::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {13, 2, 79, 85, 314}) memberFlags[member] = 1;
}

// --- Spinner -------------------------------------------------------------------------

QwiSpinner::QwiSpinner(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = 30;
  TUpDown* arrows = MakeComponent<TUpDown>(this, parentObject);
  SetRange(arrows, 0, 100);
  arrows->StyleWord = 0;
}

TUpDown* QwiSpinner::Arrows() const { return dynamic_cast<TUpDown*>(nativeControl); }

int QwiSpinner::Get(int member, uint8_t* result, int64_t room) {
  TUpDown* arrows = Arrows();
  if (arrows == nullptr) return QwiVisctrl::Get(member, result, room);
  switch (member) {
    case 2: return XArrayMakeInt(result, arrows->Position.Get());
    case 13: return XArrayMakeInt(result, arrows->StyleWord == 0 ? 1 : 0);
    case 79: return XArrayMakeIntPair(result, arrows->Min.Get(), arrows->Max.Get());
    case 85: return XArrayMakeInt(result, arrows->Increment);
    case 94: return XArrayMakeBool(result, arrows->Wrap);
    default: return QwiVisctrl::Get(member, result, room);
  }
}

int QwiSpinner::Set(int member, QwiArg argument) {
  TUpDown* arrows = Arrows();
  if (arrows == nullptr) return QwiVisctrl::Set(member, argument);
  switch (member) {
    case 2: {
      int32_t value = 0;
      if (int code = qwi::ReadOne(argument, value); code != 0) return code;
      settingValue_ = true;
      arrows->Position.Set(value);
      settingValue_ = false;
      return 0;
    }
    case 13: {
      bool flag = false;
      if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return qwi_error::kDomain;
      arrows->StyleWord = flag ? 0 : 1;
      return 0;
    }
    case 79: {
      int32_t values[2];
      uint32_t count = 0;
      if (int code = qwi::ReadIntegers(argument, values, 2, count); code != 0) {
        return code == qwi_error::kLength ? qwi_error::kDomain : code;
      }
      if (count == 1) return qwi_error::kDomain;
      settingValue_ = true;
      if (count == 0) {
        SetRange(arrows, 0, 100);
      } else {
        SetRange(arrows, values[0], values[1]);
      }
      settingValue_ = false;
      return 0;
    }
    case 85: {
      int32_t increment = 0;
      if (int code = qwi::ReadOne(argument, increment); code != 0) return code;
      arrows->Increment = increment;
      return 0;
    }
    case 94: {
      bool flag = false;
      if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return qwi_error::kDomain;
      arrows->Wrap = flag;
      return 0;
    }
    default: return QwiVisctrl::Set(member, argument);
  }
}

void QwiSpinner::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {13, 2, 79, 94, 85}) memberFlags[member] = 1;
  eventFlags[23] = 1;
}

void QwiSpinner::HookEvent(int code) {
  if (code == 23) {
    if (TUpDown* arrows = Arrows()) arrows->OnChanging.Set(this, &QwiSpinner::ChangingClosure);
    return;
  }
  QwiVisctrl::HookEvent(code);
}

void QwiSpinner::ChangingClosure(TObject*, bool&) {
  if (!settingValue_) NotifyChange();
}

void QwiSpinner::NotifyChange() { QwiObj::NotifyChange(); }

// --- Scroll --------------------------------------------------------------------------

QwiScrollBar::QwiScrollBar(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = 16;
  TScrollBar* bar = MakeComponent<TScrollBar>(this, parentObject);
  bar->SmallChange = 1;
  bar->LargeChange = 1;
  bar->PageSize.Set(1);
  FollowShape();
}

TScrollBar* QwiScrollBar::Bar() const { return dynamic_cast<TScrollBar*>(nativeControl); }

void QwiScrollBar::FollowShape() {
  TScrollBar* bar = Bar();
  if (bar == nullptr || style != -1) return;
  vertical = bar->GetHeight() > bar->GetWidth();
  bar->Kind = vertical ? 0 : 1;
}

int QwiScrollBar::Get(int member, uint8_t* result, int64_t room) {
  TScrollBar* bar = Bar();
  if (bar == nullptr) return QwiVisctrl::Get(member, result, room);
  switch (member) {
    case 2: {
      const int32_t values[5] = {bar->Position.Get(), bar->Max.Get(), bar->LargeChange, bar->Min.Get(), 0};
      return qwi::IntVectorResult(result, values, 5, room);
    }
    case 13: return XArrayMakeInt(result, style == -1 ? 0 : style);
    default: return QwiVisctrl::Get(member, result, room);
  }
}

int QwiScrollBar::Set(int member, QwiArg argument) {
  TScrollBar* bar = Bar();
  if (bar == nullptr) return QwiVisctrl::Set(member, argument);
  switch (member) {
    case qwi::kMemberWhere:
    case qwi::kMemberSize:
    case qwi::kMemberExtent: {
      const int code = QwiVisctrl::Set(member, argument);
      FollowShape();
      return code;
    }
    case 2: {
      int32_t values[5];
      uint32_t count = 0;
      if (int code = qwi::ReadIntegers(argument, values, 5, count); code != 0) return code;
      if (count >= 4) {
        bar->SetParams(values[0], values[3], values[1]);
        bar->LargeChange = values[2];
        return 0;
      }
      if (count >= 2) bar->Max.Set(values[1]);
      if (count >= 1) bar->Position.Set(values[0]);
      if (count >= 3) bar->LargeChange = values[2];
      return 0;
    }
    case 13: {
      int32_t value = 0;
      if (int code = qwi::ReadOne(argument, value); code != 0) return code;
      style = value;
      vertical = 1 - ((value % 2 + 2) % 2) == 1;
      bar->Kind = vertical ? 0 : 1;
      return 0;
    }
    case 14: return 0;
    default: return QwiVisctrl::Set(member, argument);
  }
}

void QwiScrollBar::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {13, 2}) memberFlags[member] = 1;
  eventFlags[23] = 1;
}

void QwiScrollBar::HookEvent(int code) {
  if (code == 23) {
    if (TScrollBar* bar = Bar()) bar->OnScroll.Set(this, &QwiScrollBar::ChangeClosure);
    return;
  }
  QwiVisctrl::HookEvent(code);
}

void QwiScrollBar::ChangeClosure(TObject*) { NotifyChange(); }

// --- Trackbar ------------------------------------------------------------------------

QwiTrackBar::QwiTrackBar(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = 33;
  TTrackBar* slider = MakeComponent<TTrackBar>(this, parentObject);
  slider->Max.Set(100);
  slider->Orientation = 1;
}

TTrackBar* QwiTrackBar::Slider() const { return dynamic_cast<TTrackBar*>(nativeControl); }

double QwiTrackBar::SliderFactor() const {
  double h = 1, v = 1;
  QwiScaleUnits(this, h, v, false);
  const TTrackBar* slider = Slider();
  return slider != nullptr && slider->Orientation == 1 ? v : h;
}

int QwiTrackBar::Get(int member, uint8_t* result, int64_t room) {
  TTrackBar* slider = Slider();
  if (slider == nullptr) return QwiVisctrl::Get(member, result, room);
  switch (member) {
    case 2: return XArrayMakeInt(result, slider->Position.Get());
    case 7:
      if (slider->SelStart == slider->SelEnd) return qwi::IntVectorResult(result, nullptr, 0, room);
      return XArrayMakeIntPair(result, slider->SelStart, slider->SelEnd);
    case 13: {
      int32_t style = 0;
      if (slider->Orientation == 0) style |= 1;
      if (tickSide == 1) style |= 2;
      if (tickSide == 2) style |= 4;
      if (tickStyle == 0) style |= 8;
      if (slider->SelStart != slider->SelEnd) style |= 32;
      return XArrayMakeInt(result, style);
    }
    case 79: return XArrayMakeIntPair(result, slider->Min.Get(), slider->Max.Get());
    case 80:
      if (slider->ThumbLength == 0) return XArrayMakeInt(result, 0);
      return XArrayMakeFloat(result, slider->ThumbLength / SliderFactor());
    case 81:
    case 83: return qwi_error::kDomain;
    case 82: return XArrayMakeInt(result, frequency != 0 ? frequency : slider->TickInterval.Get());
    case 84: return qwi::IntVectorResult(result, ticks.data(), uint32_t(tickCount), room);
    case 85: return XArrayMakeIntPair(result, slider->LineSize, slider->PageSize.Get());
    default: return QwiVisctrl::Get(member, result, room);
  }
}

int QwiTrackBar::Set(int member, QwiArg argument) {
  TTrackBar* slider = Slider();
  if (slider == nullptr) return QwiVisctrl::Set(member, argument);
  switch (member) {
    case 2: {
      int32_t value = 0;
      if (int code = qwi::ReadOne(argument, value); code != 0) return code;
      slider->Position.Set(value);
      return 0;
    }
    case 7: {
      int32_t values[2];
      uint32_t count = 0;
      if (int code = qwi::ReadIntegers(argument, values, 2, count); code != 0) return code;
      if (count == 1) return qwi_error::kLength;
      slider->SelStart = count == 0 ? 0 : values[0];
      slider->SelEnd = count == 0 ? 0 : values[1];
      slider->Refresh();
      return 0;
    }
    case 13: {
      int32_t style = 0;
      if (int code = qwi::ReadOne(argument, style); code != 0) return code;
      slider->Orientation = (style & 1) != 0 ? 0 : 1;
      if ((style & 2) != 0) {
        tickSide = 1;
      } else if ((style & 4) != 0) {
        tickSide = 2;
      } else {
        tickSide = 0;
      }
      if ((style & 8) != 0) tickStyle = 0;
      slider->Refresh();
      return 0;
    }
    case 14: {
      int32_t fore = 0, back = 0;
      return QwiParseColours(argument, fore, back);
    }
    case 79: return SetRangeFrom(slider, argument);
    case 80: {
      double length = 0;
      uint32_t count = 0;
      if (int code = QwiReadNumbers(argument, &length, 1, count); code != 0) return code;
      if (count != 1) return qwi_error::kLength;
      const double pixels = std::trunc(length * SliderFactor());
      if (pixels < INT32_MIN || pixels > INT32_MAX) return qwi_error::kDomain;
      slider->ThumbLength = length == 0 ? 0 : int32_t(pixels);
      slider->Refresh();
      return 0;
    }
    case 81:
    case 83: return qwi_error::kDomain;
    case 82: {
      int32_t n = 0;
      if (int code = qwi::ReadOne(argument, n); code != 0) return code;
      if (n != 0) {
        tickCount = 0;
        frequency = n;
        slider->TickInterval.Set(n);
      }
      tickStyle = n != 0 ? 1 : 2;
      return 0;
    }
    case 84: {
      int32_t values[kMaxTicks];
      uint32_t count = 0;
      if (int code = qwi::ReadIntegers(argument, values, kMaxTicks, count); code != 0) return code;
      std::copy(values, values + count, ticks.begin());
      tickCount = int32_t(count);
      tickStyle = 2;
      slider->TickMarks = tickCount;
      return 0;
    }
    case 85: {
      int32_t values[2];
      uint32_t count = 0;
      if (int code = qwi::ReadIntegers(argument, values, 2, count); code != 0) return code;
      if (count >= 1 && values[0] != -1) slider->LineSize = values[0];
      if (count >= 2 && values[1] != -1) slider->PageSize.Set(values[1]);
      return 0;
    }
    default: return QwiVisctrl::Set(member, argument);
  }
}

void QwiTrackBar::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {13, 2, 79, 82, 85, 84, 7, 80}) memberFlags[member] = 1;
  eventFlags[23] = 1;
}

void QwiTrackBar::HookEvent(int code) {
  if (code == 23) {
    if (TTrackBar* slider = Slider()) slider->OnChange.Set(this, &QwiTrackBar::ChangeClosure);
    return;
  }
  QwiVisctrl::HookEvent(code);
}

void QwiTrackBar::ChangeClosure(TObject*) { NotifyChange(); }

// --- the makers ------------------------------------------------------------------------

QwiObj* QwiMakeProgressBar(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiProgressBar(task, name, parent);
}
QwiObj* QwiMakeSpinner(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiSpinner(task, name, parent);
}
QwiObj* QwiMakeScrollBar(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiScrollBar(task, name, parent);
}
QwiObj* QwiMakeTrackBar(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiTrackBar(task, name, parent);
}

}  // namespace zelk
