// Forms: the one window class of the front end.  A form is a framework
// window joined with the component library's windowed-control part, so the
// rest of the program handles it as a component with properties and event
// closures, while the framework draws it, dispatches its clicks and keys and
// builds its panes from a view resource.  The form is also where clicks on
// controls become component events, where modal runs go on and where
// closing is negotiated.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "components/graphics/graphic.h"
#include "components/model/control.h"
#include "components/model/win_control.h"
#include "platform/framework/radio_group.h"
#include "platform/framework/window.h"

namespace zelk {

class TMainMenu;

// The empty marker base of forms, menu items and interface objects.
class TFirstClass {};

// Owners of a border style (forms, labels, scrollers).
class BorderStyleOwner {
 public:
  virtual ~BorderStyleOwner() = default;
  virtual int32_t GetBorderStyle() const = 0;
  virtual int32_t SetBorderStyle(int32_t style) = 0;
  Property<BorderStyleOwner, int32_t, &BorderStyleOwner::GetBorderStyle, &BorderStyleOwner::SetBorderStyle>
      BorderStyle{this};
};

// Close actions.
namespace close_action {
inline constexpr int32_t kNone = 0, kHide = 1, kFree = 2, kMinimize = 3;
}

class TForm : public TFirstClass,
              public LWindow,
              public LRadioGroup,
              public TWinControl,
              public CAligner,
              public CTabGroup,
              public BorderStyleOwner {
 public:
  // An empty form: border style 2, an empty title, the content at top 50,
  // left 80, bottom 290, right 400, hidden.
  TForm();
  // A form from the 'PPob' view resource with that id; the owner is not
  // used.  Throws LException when the resource is missing or damaged.
  TForm(TComponent* owner, int16_t view_id);
  ~TForm() override;

  // The form being destroyed now (or last), for code that ran a handler and
  // must not touch a form the handler freed.
  static TForm* BeingDestroyed() { return being_destroyed_; }
  bool IsBeingDestroyed() const { return being_destroyed_ == this; }
  // A control is going: forms forget it as their default or cancel button.
  static void ForgetControl(TControl* control);
  // Every form alive.
  static const std::vector<TForm*>& AllForms();

  virtual void NotifyMenu() {}
  virtual bool IsModal() const { return Modal; }
  void RestoreTarget() override;
  virtual void HandleNotification(MessageT message, void* parameter);
  virtual void CancelOrClose(const os::Event& event);
  virtual bool HasCloseBox() const { return HasAttribute(window_attr::kCloseBox); }
  virtual void SetCloseBox(bool on);
  virtual bool HasZoomBox() const { return HasAttribute(window_attr::kZoomable); }
  virtual void SetZoomBox(bool on);
  virtual void Release();
  virtual int32_t ShowModal();
  virtual void BringToFront();
  virtual bool CanClose() { return true; }
  virtual void Close();
  [[noreturn]] virtual void NotImplemented();
  // A new bitmap of depth 16 holding a copy of the window's content, drawn
  // first; the caller owns it.
  virtual Graphics::TBitmap* GetFormImage();

  int32_t GetBorderStyle() const override { return border_style; }
  int32_t SetBorderStyle(int32_t style) override;
  int32_t GetClientHeight() const override;
  int32_t SetClientHeight(int32_t h) override;
  int32_t GetClientWidth() const override;
  int32_t SetClientWidth(int32_t w) override;
  os::Rect GetClientRect() const override;
  os::Rect SetClientRect(os::Rect r) override;
  int32_t SetColor(int32_t color) override;
  int32_t GetHeight() const override;
  int32_t SetHeight(int32_t h) override;
  int32_t GetWidth() const override;
  int32_t SetWidth(int32_t w) override;
  int32_t GetLeft() const override;
  int32_t SetLeft(int32_t left) override;
  int32_t GetTop() const override;
  int32_t SetTop(int32_t top) override;
  void SetFocus() override { BringToFront(); }
  virtual TMainMenu* GetMenu() const { return FormMenu; }
  virtual TMainMenu* SetMenu(TMainMenu* menu);
  virtual int32_t IsCollapsed() const;
  virtual int32_t SetCollapsed(int32_t state);
  virtual int32_t GetMinHeight() const;
  virtual int32_t SetMinHeight(int32_t v);
  virtual int32_t GetMinWidth() const;
  virtual int32_t SetMinWidth(int32_t v);
  virtual int32_t GetMaxHeight() const;
  virtual int32_t SetMaxHeight(int32_t v);
  virtual int32_t GetMaxWidth() const;
  virtual int32_t SetMaxWidth(int32_t v);
  int32_t GetIntValue1() const override { return GetMinHeight(); }
  int32_t SetIntValue1(int32_t v) override { return SetMinHeight(v); }
  int32_t GetIntValue2() const override { return GetMinWidth(); }
  int32_t SetIntValue2(int32_t v) override { return SetMinWidth(v); }
  int32_t GetIntValue3() const override { return GetMaxHeight(); }
  int32_t SetIntValue3(int32_t v) override { return SetMaxHeight(v); }
  int32_t GetIntValue4() const override { return GetMaxWidth(); }
  int32_t SetIntValue4(int32_t v) override { return SetMaxWidth(v); }

  // Records that a control's mouse tracking ended, released inside or not.
  void SetControlTrackResult(bool released_inside);
  // The click of a tracked control: FireClick when released inside a single
  // click, then FireMouseUp.
  virtual void FireControlClick(bool released_inside);

  // The framework window's operations the form replaces.
  void Show() override;
  // Shows the form as Show does, but the window `front` stays in front with
  // the keyboard: the form comes up behind it.
  void ShowBehind(LWindow* front);
  void Hide() override;
  void Activate() override;
  void Deactivate() override;
  void ClickInContent(const os::Event& event) override;
  void ClickInGoAway(const os::Event& event) override;
  void EventMouseUp(const os::Event& event) override;
  void AdjustCursor(const os::Event& event) override;
  void DoClose() override;
  void DoSetZoom(bool to_standard) override;
  bool CalcStandardBounds(os::Rect& standard) const override;
  void ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) override;
  void DrawSelf(gfx::Port& port) override;
  bool ObeyCommand(CommandT command, void* parameter) override;
  void FindCommandStatus(CommandT command, CommandStatus& status) override;
  bool IsModalWindow() const override { return Modal; }
  // The aligned controls lie below the menu bar when the form shows one.
  os::Rect GetAlignArea() const override;

  WriteOnlyProperty<TForm, TMainMenu*, &TForm::SetMenu> Menu{this};
  Property<TForm, int32_t, &TForm::IsCollapsed, &TForm::SetCollapsed> Collapsed{this};

  int32_t ModalResult = 0;
  // The form's help context number (handed to TApplication::ContextRequest).
  int32_t HelpContext = 0;
  EventClosure<> OnActivate;
  EventClosure<> OnDeactivate;
  EventClosure<> OnShow;
  EventClosure<> OnHide;
  EventClosure<bool&> OnCloseQuery;     // allow the close (preset true)
  EventClosure<int32_t&> OnClose;       // the close action
  EventClosure<> OnDestroy;
  EventClosure<> OnResize;
  EventClosure<> OnMove;
  EventClosure<bool, bool&> OnZoom;     // to the standard state, allow (preset true)
  TControl* DefaultButton = nullptr;
  TControl* CancelButton = nullptr;
  bool CloseClicksCancel = false;
  bool ControlTracked = false;
  bool ReleasedInside = false;
  bool InClick = false;
  bool ClosePending = false;
  bool Modal = false;
  TMainMenu* FormMenu = nullptr;
  int32_t border_style = 2;
  uint32_t EventMask[2] = {0xFFFFFFFF, 0};
  int32_t HostWindowNumber = 0;
  // The height of the menu bar drawn at the top of the window (0: none).
  int32_t MenuBarHeight = 0;
  // A cursor shown over this form in place of the screen's, when it is not
  // 0 (the cursor a program set for its own windows only).
  std::shared_ptr<const int32_t> ProgramCursor;

  // What the menu layer supplies: command handling and status of a form's
  // menu, and installing a form's menu bar (null: the default one).
  static bool (*menu_obey_command)(TMainMenu* menu, CommandT command, void* parameter);
  static bool (*menu_command_status)(TMainMenu* menu, CommandT command, CommandStatus& status);
  static void (*install_form_menu)(TMainMenu* menu);

 protected:
  void SystemMoved() override;

 private:
  struct ViewHeader;
  explicit TForm(const ViewHeader& header);
  void InitFields();
  // The component a pane stands for: the pane itself, or for a control's
  // sub-pane, its view.
  static TComponent* ComponentOfPane(LPane* pane);
  bool PaneLive(LPane* pane) const;
  // The frame's share of the window's size.
  int32_t FrameHeightShare() const;
  int32_t FrameWidthShare() const;
  void CloseNow();

  os::Point last_mouse_point_{-32768, -32768};
  // While ShowBehind runs: the window that stays in front.
  LWindow* keep_in_front_ = nullptr;

  static TForm* being_destroyed_;
};

// --- the runs of dialogs' forms ----------------------------------------------------------

// What runs a dialog's form in place of its modal run (RunDialogForm): the
// window application sets one while it serves a request of a server
// session's program, whose dialogs must hold nothing but that session.
class DialogFormRunner {
 public:
  virtual ~DialogFormRunner() = default;
  // Takes the form, made and placed but not shown.  Answers a form of the
  // same kind that has been run, with its answer (the runner keeps it for
  // as long as its caller reads it), or null when the run is put off.
  virtual TForm* Run(std::unique_ptr<TForm> form, int32_t& answer) = 0;
};
// Sets the runner for the moment (null: none); answers the one it replaces.
DialogFormRunner* SetDialogFormRunner(DialogFormRunner* runner);
// Runs a dialog's form and answers the form that ran, its modal result in
// `answer`: the form itself, run modally, while no runner is set; else
// whatever the runner answers (the form is the runner's then).  Null when
// the run was put off: the dialog takes it as cancelled.
TForm* RunDialogForm(std::unique_ptr<TForm>& form, int32_t& answer);

}  // namespace zelk
