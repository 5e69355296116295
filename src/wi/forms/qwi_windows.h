// The window objects: Form (and Window), Dialog and Document.  Each owns a
// form, made hidden; all three record class 0.  A window made by a program
// is held pending until it opens; "wait" makes it the task's modal window,
// which disables the task's other windows until it is hidden or closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "wi/forms/qwi_visible.h"

namespace zelk {

class TForm;
class TMainMenu;
class TRichEdit;
class QwiPostedDestroy;

class QwiWindow : public QwiVisbase {
 public:
  // Throws the integer 0 when the form cannot be made.
  QwiWindow(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  ~QwiWindow() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;
  void Close(bool closingNow) override;
  void ShowNativeControl(bool show) override;
  void PixelSize(int32_t& height, int32_t& width) const override;

  TForm* Form() const;
  // The modal state of "wait"; leaving it does nothing unless this window
  // holds it.
  void BeginModal();
  void EndModal();
  // The window leaves the modal state, whether it holds it now or a window
  // made modal after it does (which then comes back to the one before this
  // window): the level of the program that made it modal has gone without
  // completing (its state indicator was cleared or cut back), or the
  // window is closed or destroyed.
  void LeaveModalState();

  // The form's notifications.
  virtual void NotifyShow();
  virtual void NotifyHide();
  virtual void NotifyResize();
  virtual void NotifyMove();
  virtual void NotifyCloseQuery(bool& allow);
  virtual void NotifyClosed(int32_t& action);
  virtual void NotifyZoom(bool toStandard, bool& allow);

  // The closures' targets.
  void ShowClosure(TObject* sender);
  void HideClosure(TObject* sender);
  void ResizeClosure(TObject* sender);
  void MoveClosure(TObject* sender);
  void CloseQueryClosure(TObject* sender, bool& allow);
  void ClosedClosure(TObject* sender, int32_t& action);
  void ZoomClosure(TObject* sender, bool toStandard, bool& allow);

  QwiWindow* previousModal = nullptr;
  // The number the task held the program's level by when "wait" made this
  // window modal (0: none).
  uint64_t levelHold = 0;
  // The form's menu bar, made by the window's first Menu; owned.
  TMainMenu* menuBar = nullptr;

 protected:
  // Shows or hides the form without the form's own notification queuing
  // the window's event a second time.
  void ShowForm(bool show);

 private:
  int SetVisibleState(QwiArg argument);
  int GetBorder(uint8_t* result);
  int SetBorder(QwiArg argument);
  int SetWindowColour(QwiArg argument);
  int Wait(uint8_t* result, int64_t room);
  // Set while the window's own member shows or hides the form.
  bool quietShowHide_ = false;
  std::unique_ptr<QwiPostedDestroy> postedDestroy_;
};

class QwiDialog : public QwiWindow {
 public:
  QwiDialog(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
};

class QwiDocument : public QwiWindow {
 public:
  QwiDocument(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  ~QwiDocument() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;
  void Destroy() override;

  void TextChangeClosure(TObject* sender);
  TRichEdit* textArea = nullptr;  // owned
};

// Ends the modal state when the object is its task's modal window.
void QwiEndModalOf(QwiObj* object);
// The task's modal window takes the number its program's level is held by
// (QwiWindow::levelHold); nothing when the object is not the modal window.
void QwiHoldModalWindow(QwiObj* object, uint64_t hold);
// Every window of the task's tree held by one of the numbers, in their
// order, leaves the modal state (QwiWindow::LeaveModalState); answers
// whether any did.
bool QwiReleaseModalHolds(QwiSystem* system, const std::vector<uint64_t>& holds);
// The numbers the windows of the task's tree keep.
std::vector<uint64_t> QwiLevelHoldsKept(QwiSystem* system);

// The makers of the three window classes.
QwiObj* QwiMakeForm(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeDialog(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeDocument(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
