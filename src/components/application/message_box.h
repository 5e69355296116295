// The message box: the modal form behind every error, warning, question and
// confirmation.  One layout (view resource 128: the text, three buttons and
// an icon) adapts to six button sets chosen by flag bits, four icons, a
// caption and a text of up to 254 characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "components/controls/label.h"
#include "components/model/form.h"

namespace zelk {

class TButton;

// Answers of a message box.
namespace mb_result {
inline constexpr int32_t kOK = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7;
}

// Flag bits of a message box.
namespace mb_flag {
inline constexpr int32_t kOK = 1, kOKCancel = 2, kYesNo = 4, kYesNoCancel = 8, kRetryCancel = 16,
                         kAbortRetryIgnore = 32;
inline constexpr int32_t kIcon0 = 64, kIcon2 = 0x80, kIcon1 = 0x100, kIcon3 = 0x200;
inline constexpr int32_t kDefault1 = 0x400, kDefault2 = 0x800, kDefault3 = 0x1000, kDefault4 = 0x2000;
}  // namespace mb_flag

// What the flags make of the three buttons (left, middle, right): each
// button's result (0: not shown) and caption (null: the layout's own), and
// which of them (0, 1, 2; -1 none) is the default and the cancel button.
struct MessageBoxButtons {
  std::array<int32_t, 3> results{0, 0, 0};
  std::array<const char*, 3> captions{nullptr, nullptr, nullptr};
  int32_t default_button = -1;
  int32_t cancel_button = -1;
};
MessageBoxButtons ChooseMessageBoxButtons(int32_t flags);
// The icon number of the flags, -1 for none.
int32_t MessageBoxIcon(int32_t flags);
// The text as the box shows it: a single line end (CR, LF or CR LF) becomes
// a blank, a line end followed by a CR (with an LF after it) two CRs; at
// most 254 characters.
std::string MessageBoxText(const char* text);
// Breaks each word (a run without blanks, tabs and line ends) wider than
// `width` into lines that fit, with a CR between them: after the last "/"
// that fits, so that a path breaks between its folders, else after the last
// character that fits.  Nothing else changes: the text still wraps at its
// blanks wherever the box's width puts them.
std::string BreakLongWords(std::string_view text, int32_t width, MeasureText measure, void* context);

// Where a box of a frame size opens: centred over the frame of the window
// it belongs to (the work area's centre when there is none), and moved onto
// the work area where it would run off it.
os::Rect MessageBoxFrame(const os::Rect& owner, int32_t width, int32_t height, const os::Rect& workArea);
// The frame of the window in front other than `except` (menus, tooltips
// and floating windows left out): the one a box or dialog opening now
// belongs to.  Empty when there is none.
os::Rect FrontWindowFrame(const LWindow* except);
// Puts a form that is about to open centred over that window, on the work
// area, as a message box opens.
void PlaceOverFrontWindow(TForm& form);

class TMessageBox : public TForm {
 public:
  static constexpr int16_t kViewId = 128;
  static constexpr PaneIDT kTextPane = 1001, kLeftButton = 1002, kMiddleButton = 1003, kRightButton = 1004,
                           kIconPane = 1005;

  explicit TMessageBox(TComponent* owner);

  // Shows the box centred over the window in front (the one it belongs
  // to) and runs it modally; answers the button pressed.
  int32_t Execute(const char* text, const char* caption, int32_t flags);
  // The two halves of Execute around its run: the box made ready (its
  // buttons, icon, text and title) and placed; and, once it has run, the
  // answer (0 when it was closed without a button).
  void Prepare(const char* text, const char* caption, int32_t flags);
  int32_t Answer();
  // Messages 1 to 7 (a button's answer) end the modal run with that answer.
  void HandleNotification(MessageT message, void* parameter) override;
  void ListenToMessage(MessageT message, void* parameter) override;

  int32_t Result = 0;
  int32_t Flags = 0;

 private:
  // The frame of the window the box belongs to (empty: none).
  os::Rect OwnerFrame() const;
  std::array<TButton*, 3> buttons_{nullptr, nullptr, nullptr};
};

// The icon pane of message boxes: colour icon 0 (stop), 1 (note),
// 2 (caution) or 3 (question); -1 shows nothing.
class TMessageIcon : public LPane {
 public:
  explicit TMessageIcon(LStream& stream) : LPane(stream) {}
  void SetIcon(int32_t icon);
  int32_t GetIcon() const { return icon_; }
  void DrawSelf(gfx::Port& port) override;

 private:
  int32_t icon_ = -1;
};

}  // namespace zelk
