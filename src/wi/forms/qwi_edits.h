// The input controls that carry text: the list box (List), the edit field
// (Edit) and the combo box (Combo, PopUp).  Text crosses between the
// interpreter's characters and the host's.
#pragma once

#include <cstdint>
#include <string_view>

#include "wi/forms/qwi_visible.h"

namespace zelk {

class TListBox;
class TRichEdit;
class TComboBox;

class QwiListBox : public QwiVisctrl {
 public:
  QwiListBox(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;
  TListBox* List() const;

 private:
  void ChangeClosure(TObject* sender);
  int SetValue(QwiArg argument);
  int Style() const;
  void SetStyle(int32_t style);
};

class QwiEdit : public QwiVisctrl {
 public:
  QwiEdit(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;
  TRichEdit* Edit() const;

  // Style 0x2000: a multi-line text that keeps the Tab key (it types a
  // tab instead of moving to the next control); reported as bit 4 too.
  bool keepsTabs = false;
  // Style 0x20000: stored and reported back only.
  bool keepFlag20000 = false;
  // Set while the program replaces the text: onChange is the user's only.
  bool programChange = false;

 private:
  void TextChangeClosure(TObject* sender);
  void LimitClosure(TObject* sender);
  int Style() const;
  void SetStyle(int32_t style);
};

class QwiCombo : public QwiVisctrl {
 public:
  QwiCombo(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;
  TComboBox* Combo() const;

 private:
  void ChangeClosure(TObject* sender);
};

QwiObj* QwiMakeListBox(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeEdit(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeCombo(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
