// Mouse cursors: the system's standard shapes and bitmap cursors in the
// 16 × 16 'CURS' format (32 bytes of image, 32 bytes of mask, each row two
// bytes with the leftmost pixel in the top bit, then the hot spot as two
// big-endian 16-bit numbers, vertical first).  The cursor shown is kept here
// as well as set on the system, so it can be read back where no pointer is
// shown (the offscreen driver).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/os/geometry.h"

namespace zelk::os {

enum class StandardCursor : uint8_t { Arrow, IBeam, Watch, Crosshair, Hand, No, SizeAll, Plus };

class Cursor {
 public:
  // A standard shape.
  explicit Cursor(StandardCursor shape);
  // A bitmap cursor from 68 bytes of 'CURS' data; Valid() is false for
  // data of any other size.
  explicit Cursor(std::span<const uint8_t> curs_data);
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  bool Valid() const { return valid_; }
  bool IsStandard() const { return standard_; }
  StandardCursor Shape() const { return shape_; }
  Point HotSpot() const { return hot_spot_; }
  // The 16 rows of image and mask bits of a bitmap cursor.
  const uint16_t* ImageRows() const { return image_; }
  const uint16_t* MaskRows() const { return mask_; }

  // Makes this the cursor shown.
  void Show() const;

 private:
  void* system_cursor_ = nullptr;  // SDL_Cursor, when the system gives one
  bool valid_ = false;
  bool standard_ = false;
  StandardCursor shape_ = StandardCursor::Arrow;
  Point hot_spot_;
  uint16_t image_[16] = {};
  uint16_t mask_[16] = {};
};

// The cursor shown now (the last one shown), or null before any was.
const Cursor* CurrentCursor();
void HideCursor(bool hidden);
// Hides the cursor while the user types: it shows again at the next move
// of the mouse.
void ObscureCursor();
bool CursorObscured();
// The event loop's word that the mouse moved.
void MouseMovedForCursor();

}  // namespace zelk::os
