// The range controls: progress bar (Progress), spin arrows (Spinner),
// scroll bar (Scroll) and slider (Trackbar).  Each answers `value`,
// `range`, `increment` and `style` in a layout of its own; the values live
// in the components, every integer going to them unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "wi/forms/qwi_visible.h"

namespace zelk {

class TProgressBar;
class TUpDown;
class TScrollBar;
class TTrackBar;

class QwiProgressBar : public QwiVisctrl {
 public:
  QwiProgressBar(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  TProgressBar* Bar() const;
};

class QwiSpinner : public QwiVisctrl {
 public:
  QwiSpinner(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;
  // Queues onChange for a change the user made with the arrows.
  void NotifyChange() override;
  void ChangingClosure(TObject* sender, bool& allow);
  TUpDown* Arrows() const;

 private:
  // A value the program sets is not the user's change.
  bool settingValue_ = false;
};

class QwiScrollBar : public QwiVisctrl {
 public:
  QwiScrollBar(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;
  void ChangeClosure(TObject* sender);
  TScrollBar* Bar() const;

  int32_t style = -1;  // -1 until the program sets it
  bool vertical = false;

 private:
  // While the style is unset the longer side decides the direction.
  void FollowShape();
};

class QwiTrackBar : public QwiVisctrl {
 public:
  static constexpr uint32_t kMaxTicks = 50;
  QwiTrackBar(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;
  void ChangeClosure(TObject* sender);
  TTrackBar* Slider() const;

  std::array<int32_t, kMaxTicks> ticks{};
  int32_t tickCount = 0;
  int32_t tickSide = 0;   // 0 both, 1 or 2 one side
  int32_t tickStyle = 2;  // 0 none, 1 by frequency, 2 the tick list
  int32_t frequency = 0;

 private:
  double SliderFactor() const;
};

QwiObj* QwiMakeProgressBar(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeSpinner(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeScrollBar(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeTrackBar(QwiTaskSite* task, std::string_view name, QwiObj* parent);

// Integer results and arguments the control classes share.
namespace qwi {
// An integer vector of n values (any n): 4 when it does not fit the room.
int IntVectorResult(uint8_t* result, const int32_t* values, uint32_t n, int64_t room);
// At most `most` integers of a numeric list (or a vector of numeric
// scalars): 16 for another shape, 20 for more, 12 for a non-integer.
int ReadIntegers(QwiArg argument, int32_t* values, uint32_t most, uint32_t& count);
// Exactly one integer: 20 for none or more than one, else as ReadIntegers.
int ReadOne(QwiArg argument, int32_t& value);
}  // namespace qwi

}  // namespace zelk
