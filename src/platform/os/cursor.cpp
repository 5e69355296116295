// Standard and bitmap cursors on SDL.
#include "platform/os/cursor.h"

#include <SDL.h>

#include <algorithm>

#include "platform/os/window_system.h"

namespace zelk::os {

namespace {

const Cursor* current = nullptr;
bool obscured = false;

SDL_SystemCursor SystemShapeOf(StandardCursor shape) {
  switch (shape) {
    case StandardCursor::Arrow: return SDL_SYSTEM_CURSOR_ARROW;
    case StandardCursor::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case StandardCursor::Watch: return SDL_SYSTEM_CURSOR_WAIT;
    case StandardCursor::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case StandardCursor::Hand: return SDL_SYSTEM_CURSOR_HAND;
    case StandardCursor::No: return SDL_SYSTEM_CURSOR_NO;
    case StandardCursor::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case StandardCursor::Plus: return SDL_SYSTEM_CURSOR_CROSSHAIR;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

uint16_t BigEndian16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

Cursor::Cursor(StandardCursor shape) : valid_(true), standard_(true), shape_(shape) {
  if (WindowSystemStarted()) system_cursor_ = SDL_CreateSystemCursor(SystemShapeOf(shape));
}

Cursor::Cursor(std::span<const uint8_t> data) {
  if (data.size() != 68) return;
  for (int row = 0; row < 16; ++row) {
    image_[row] = BigEndian16(&data[static_cast<size_t>(row) * 2]);
    mask_[row] = BigEndian16(&data[32 + static_cast<size_t>(row) * 2]);
  }
  int v = static_cast<int16_t>(BigEndian16(&data[64]));
  int h = static_cast<int16_t>(BigEndian16(&data[66]));
  // A hot spot outside the 16 × 16 square is pinned to its edge.
  hot_spot_ = {std::clamp(h, 0, 15), std::clamp(v, 0, 15)};
  valid_ = true;
  if (WindowSystemStarted()) {
    // SDL's data and mask bits mean what the 'CURS' bits mean: image and
    // mask black, mask alone white, neither transparent, image alone
    // inverted where the system can.
    system_cursor_ = SDL_CreateCursor(&data[0], &data[32], 16, 16, hot_spot_.h, hot_spot_.v);
  }
}

Cursor::~Cursor() {
  if (current == this) current = nullptr;
  if (system_cursor_) SDL_FreeCursor(static_cast<SDL_Cursor*>(system_cursor_));
}

void Cursor::Show() const {
  current = this;
  if (system_cursor_) SDL_SetCursor(static_cast<SDL_Cursor*>(system_cursor_));
}

const Cursor* CurrentCursor() { return current; }

void HideCursor(bool hidden) {
  obscured = false;
  if (WindowSystemStarted()) SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
}

void ObscureCursor() {
  if (obscured || !WindowSystemStarted()) return;
  obscured = true;
  SDL_ShowCursor(SDL_DISABLE);
}

bool CursorObscured() { return obscured; }

void MouseMovedForCursor() {
  if (!obscured) return;
  obscured = false;
  SDL_ShowCursor(SDL_ENABLE);
}

}  // namespace zelk::os
