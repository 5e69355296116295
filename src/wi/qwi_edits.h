// The input controls that carry text: the list box (List), the edit field
// (Edit) and the combo box (Combo, PopUp).  Text crosses between the
// interpreter's characters and the host's.
#pragma once

#include <cstdint>
#include <string_view>

#include "wi/qwi_visible.h"

namespace zelk {

class BorderStyleOwner;
class TControl;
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

// What the text controls (these and the rich edit) read and set alike.
namespace qwi {
// An integer argument: 12 for one that does not fit.
int ReadTextInt(QwiArg argument, int32_t& value);
// The control's border on (1) or off (0): 12 for anything but a boolean.
int SetBorderFlag(BorderStyleOwner& control, QwiArg argument);
// The colours of a text control: the foreground to its font (black by
// default), the background to the control (white by default).
int SetTextColours(QwiObj* object, TControl& control, QwiArg argument);
// The style word of an edit and a rich edit: 1 centred and 2 right
// aligned, 4 and 32 word wrap, 16 the vertical and 64 the horizontal bar,
// 0x400 hidden, 0x1000 read-only, 0x2000 Tab kept (reported as 4 too),
// 0x20000 kept only.  `barsBit` tells the bars' hiding while there is
// nothing to scroll: hiding when `barsBitHides`, else staying.
int32_t EditStyle(TRichEdit& edit, int32_t barsBit, bool barsBitHides, bool keepsTabs, bool keepFlag20000);
void SetEditStyle(TRichEdit& edit, int32_t style, int32_t barsBit, bool barsBitHides);
}  // namespace qwi

}  // namespace zelk
