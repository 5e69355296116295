// The simple controls: push button (Button), static text (Label, Static),
// check box (Check) and radio button (Radio, Option).  Radio buttons made one
// after another under one parent form a numbered group in which one at most
// is checked.
#pragma once

#include <cstdint>
#include <string_view>

#include "components/controls/buttons.h"
#include "wi/forms/qwi_visible.h"

namespace zelk {

// A radio button of a numbered group: checking it unchecks the buttons of
// its group in the same view, and only those.
class TGroupedRadioButton : public TRadioButton {
 public:
  explicit TGroupedRadioButton(TComponent* owner) : TRadioButton(owner) {}

  // Stores 0 or 1; with 1, every other button of the group in the view
  // goes to 0.
  void SetGroupedValue(int32_t value);
  bool SetChecked(bool value) override;
  // The groups are the buttons' own: the view's radio group is not joined.
  void FinishCreateSelf() override {}
  LView* SetParentControl(LView* view) override;

  int32_t group = 0;
  bool checked = false;

 protected:
  void HotSpotResult(int16_t hotSpot) override;
};

class QwiButton : public QwiVisctrl {
 public:
  QwiButton(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
};

class QwiLabel : public QwiVisbase {
 public:
  QwiLabel(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
};

class QwiCheckBox : public QwiVisctrl {
 public:
  QwiCheckBox(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
};

class QwiRadioButton : public QwiVisctrl {
 public:
  QwiRadioButton(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  TGroupedRadioButton* Button() const;
};

QwiObj* QwiMakeButton(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeLabel(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeCheckBox(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeRadioButton(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
