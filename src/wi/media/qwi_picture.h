// The Picture object (a scrolling pane that shows an image file, a
// picture, a pixel matrix or the Image object placed under it) and the
// Icon object (one colour icon of the application's resources).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "components/controls/scroll_box.h"
#include "components/media/image_pane.h"
#include "wi/forms/qwi_visible.h"
#include "wi/media/qwi_image.h"

namespace zelk {

namespace qwi_picture {
inline constexpr int kPictureClass = 18;
inline constexpr int kIconClass = 5;
inline constexpr uint32_t kLongestName = 254;
inline constexpr const char* kOpenFilter =
    "Image files|JPEG;*.jpeg;*.jpg;PICT;*.pict;*.gif;*.bmp;*.ico|All files|****";
// Style bits.
inline constexpr int32_t kStretch = 4, kFill = 8, kVertical = 16, kHorizontal = 64,
                         kBarsWhenNeeded = 128;
}  // namespace qwi_picture

// The Picture's scroll box: before it draws, its owner brings the shown
// image up to date.
class TPictureBox : public TScrollBox {
 public:
  using TScrollBox::TScrollBox;
  void Draw(const os::Rect* update_port_rect) override;
  std::function<void()> beforeDraw;
};

class QwiPicture final : public QwiVisbase, public QwiImageViewer {
 public:
  QwiPicture(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  ~QwiPicture() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;
  void HookDefaultEvents() override;

  void ImageAttached(QwiImage* image) override { shownImage = image; }
  bool ImageUpdating() const override { return !updateSuspended; }
  void ImageChanged() override;
  void ImageGone(QwiImage* image) override;

  // The Image object's latest state copied into the pane, when it changed.
  void Rebuild(bool redraw);

  TPictureBox* box = nullptr;
  TImage* pane = nullptr;
  QwiImage* shownImage = nullptr;
  bool updateSuspended = false;
  std::string fileName;  // host text; empty when the graphic came from elsewhere

 private:
  int Load(QwiArg argument);
  int SetStyle(QwiArg argument);
  int32_t Style() const;
  int SetPictureBytes(QwiArg argument);
  int PictureResult(uint8_t* result, int64_t room);
  int BitmapResult(uint8_t* result, int64_t room);
  int SetBitmapMatrix(QwiArg argument);
  // The scrollable area follows the graphic's natural size.
  void FitScrollArea(bool redraw);
};

class QwiIcon final : public QwiVisbase {
 public:
  QwiIcon(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

  int32_t iconNumber = -1;
};

// The colour icon resource an icon number shows.
int32_t QwiIconResource(int32_t number);

QwiObj* QwiMakePicture(QwiTaskSite* task, std::string_view name, QwiObj* parent);
QwiObj* QwiMakeIcon(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
