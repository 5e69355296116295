// The image pane: one picture (recorded, from PICT or JPEG files or bytes),
// one off-screen bitmap or one colour icon, drawn clipped, centred or
// stretched.  At most one of picture and bitmap is held; an icon drops both.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "components/model/control.h"
#include "platform/framework/pane.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/picture.h"

namespace zelk {

// Host error codes of the loaders.
namespace image_error {
inline constexpr int32_t kCannotOpen = -43, kReadFailed = -36, kBadLength = -50, kNoMemory = -108;
}

// How a file's bytes are read: the type attribute first, then the name's
// exact ending, then the first two bytes.
enum class ImageFileKind { kPicture, kJpeg };
ImageFileKind ImageKindOf(const std::string& name, const std::string& type, std::span<const uint8_t> head);
// Whether picture bytes (without the 512-byte file header) are stored in
// reversed 32-bit words, judged from bytes 8 to 15.
bool PictureBytesReversed(std::span<const uint8_t> data);
// A picture of JPEG bytes (the decoded image as one bits operation), or
// null when they cannot be decoded.
std::unique_ptr<gfx::Picture> JPEGToPicture(std::span<const uint8_t> data);

class TImage : public LPane, public TControl {
 public:
  explicit TImage(TComponent* owner);
  // The pane, then the name.
  explicit TImage(LStream& stream);
  ~TImage() override;

  virtual int32_t GetPictureHeight() const;
  virtual int32_t GetPictureWidth() const;
  virtual int32_t LoadFromFile(const AnsiString& path);
  virtual int32_t SetPictureData(const uint8_t* bytes, int32_t length);
  // Takes the picture over (null clears).
  virtual void SetPicture(std::unique_ptr<gfx::Picture> picture);
  virtual void SetBitmap(const gfx::Bitmap* source);
  virtual gfx::Bitmap* GetBitmap() const { return bitmap_.get(); }
  // Loads colour icon 'cicn' id (an image resource); answers whether there
  // is one.
  virtual bool SetIconID(int16_t id);
  virtual const gfx::Picture* GetPicture() const { return picture_.get(); }
  int16_t GetIconID() const { return icon_id_; }

  void Draw(const os::Rect* update_port_rect) override;
  void DrawSelf(gfx::Port& port) override;

  bool Center = false;
  bool Stretch = false;

 protected:
  void EnableSelf() override { Refresh(); }
  void DisableSelf() override { Refresh(); }

 private:
  int16_t icon_id_ = -1;
  std::unique_ptr<gfx::Bitmap> icon_;
  std::unique_ptr<gfx::Picture> picture_;
  std::unique_ptr<gfx::Bitmap> bitmap_;
};

}  // namespace zelk
