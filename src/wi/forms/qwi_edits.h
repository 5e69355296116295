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

// A program's text area (an Edit, a RichEdit, a Document's text) draws its
// text at the size of every other control's text: left to itself its text
// takes its font's line height as its size, two points larger.
void QwiUseControlTextSize(TRichEdit* edit);

// What the edit and the rich edit share: the text, selection, border,
// style word, colours, length limit and editing commands of their edit
// component, and the change event only the user's typing fires.
class QwiTextArea : public QwiVisctrl {
 public:
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void HookEvent(int code) override;
  TRichEdit* TextEdit() const;

  // Style 0x2000: a multi-line text that keeps the Tab key (it types a
  // tab instead of moving to the next control); reported as bit 4 too.
  bool keepsTabs;
  // Style 0x20000: stored and reported back only.
  bool keepFlag20000 = false;

 protected:
  // `barsBit` is the style bit that tells the bars' hiding while there is
  // nothing to scroll: hiding when `barsBitHides`, else staying.
  QwiTextArea(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject, bool keepsTabs,
              int32_t barsBit, bool barsBitHides);

  // The style word: 1 centred and 2 right aligned, 4 and 32 word wrap, 16
  // the vertical and 64 the horizontal bar, the bars bit, 0x400 hidden,
  // 0x1000 read-only, 0x2000 and 0x20000 as above.
  int Style() const;
  void SetStyle(int32_t style);

 private:
  void ChangeClosure(TObject* sender);

  const int32_t barsBit_;
  const bool barsBitHides_;
  // Set while the program replaces the text: onChange is the user's only.
  bool programChange_ = false;
};

class QwiEdit : public QwiTextArea {
 public:
  QwiEdit(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;
  TRichEdit* Edit() const { return TextEdit(); }

 private:
  void LimitClosure(TObject* sender);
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

namespace qwi {
// An integer argument of a text control: 12 for one that does not fit.
int ReadTextInt(QwiArg argument, int32_t& value);
}  // namespace qwi

}  // namespace zelk
