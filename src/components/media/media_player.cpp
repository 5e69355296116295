// The media player: opening, the play state, position and volume, the
// idle-time work that advances the movie and notices its end, the drawing
// of its pictures and of the controller bar, and the bar's clicks.
#include "components/media/media_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/files/host_paths.h"
#include "platform/gfx/port.h"

namespace zelk {
namespace {

constexpr gfx::RGBColor kBarFace{0xDDDD, 0xDDDD, 0xDDDD};
constexpr gfx::RGBColor kBarShadow{0x8888, 0x8888, 0x8888};
constexpr gfx::RGBColor kTrackFill{0x3333, 0x6666, 0xCCCC};

gfx::Rect ToGfx(const os::Rect& r) { return {r.top, r.left, r.bottom, r.right}; }

}  // namespace

TMediaPlayer::TMediaPlayer(TComponent* owner) : TWinControl(this, owner) {
  frame_width_ = 100;
  frame_height_ = 100;
  binding_ = SBooleanRect{true, true, false, false};
}

TMediaPlayer::~TMediaPlayer() {
  StopIdling();
  movie_.reset();
}

bool TMediaPlayer::SetShowController(bool show) {
  const bool was = show_controller_;
  show_controller_ = show;
  return was;
}

os::MovieEngine* TMediaPlayer::GetMovie() { return movie_.get(); }

int32_t TMediaPlayer::GetState() const {
  if (movie_ == nullptr) return media_state::kNoMovie;
  if (controller_) return media_state::kControlled;
  return state_;
}

int32_t TMediaPlayer::GetPosition() {
  if (movie_ == nullptr) return 0;
  return int32_t(std::clamp<int64_t>(movie_->Position(), 0, duration_));
}

int32_t TMediaPlayer::SetPosition(int32_t time) {
  if (movie_ == nullptr) return time;
  time = std::min(time, duration_);
  movie_->Seek(time);
  Refresh();
  return time;
}

int32_t TMediaPlayer::Open() {
  state_ = media_state::kNoMovie;
  movie_.reset();
  controller_ = false;
  movie_box_ = {};
  picture_serial_ = 0;
  last_error_ = 0;
  last_error_text_.clear();

  // A colon path is turned into the POSIX form the engine takes.
  std::string path;
  if (!HostPathConvert(FileName.c_str(), PathForm::kPosix, path)) path.clear();
  auto movie = std::make_unique<os::MovieEngine>();
  if (int32_t error = movie->Open(path); error != 0) {
    last_error_ = int16_t(error);
    last_error_text_ = movie->LastErrorText();
    return error;
  }
  movie_ = std::move(movie);
  state_ = media_state::kOpened;
  duration_ = int32_t(std::min<int64_t>(movie_->Duration(), INT32_MAX));
  volume_ = 0x0100;
  movie_->SetVolume(1.0);
  controller_ = show_controller_;
  movie_box_ = {0, 0, movie_->NaturalHeight() + (controller_ ? kBarHeight : 0),
                movie_->NaturalWidth()};
  ResizeFrameTo(movie_box_.Width(), movie_box_.Height(), true);
  ShowNewPicture();
  StartIdling();
  return 0;
}

void TMediaPlayer::Play() {
  if (movie_ == nullptr) return;
  movie_->Play();
  state_ = media_state::kPlaying;
  Refresh();
}

void TMediaPlayer::Stop() {
  if (movie_ == nullptr) return;
  movie_->Pause();
  state_ = media_state::kStopped;
  Refresh();
}

void TMediaPlayer::PauseResume() {
  if (movie_ == nullptr) return;
  const int32_t state = State.Get();
  if (state == media_state::kPaused || state == media_state::kStopped) {
    Play();
  } else {
    Stop();
    state_ = media_state::kPaused;
  }
}

void TMediaPlayer::Pause() {
  if (movie_ == nullptr || GetState() != media_state::kPlaying) return;
  Stop();
  state_ = media_state::kPaused;
}

void TMediaPlayer::Rewind() {
  if (movie_ == nullptr) return;
  Stop();
  movie_->Seek(0);
}

void TMediaPlayer::ShowPoster() {
  // The poster is the movie's first picture.
  if (movie_ == nullptr) return;
  Stop();
  Rewind();
  Refresh();
}

void TMediaPlayer::Preview() {
  // A movie file of ours carries no separate preview: the movie itself,
  // from its beginning, is shown.
  if (movie_ == nullptr) return;
  Stop();
  movie_->Seek(0);
  movie_->Play();
  state_ = media_state::kPlaying;
}

double TMediaPlayer::GetVolume() const {
  if (movie_ == nullptr) return 0.0;
  const int whole = int8_t(uint16_t(volume_) >> 8);
  return whole + double(uint16_t(volume_) & 0xFF) / 256.0;
}

void TMediaPlayer::SetVolume(double volume) {
  if (movie_ == nullptr || !std::isfinite(volume)) return;
  const int16_t whole = int16_t(std::clamp(std::trunc(volume), -128.0, 127.0));
  const int32_t fraction = int32_t((volume - whole) * 256.0);
  volume_ = int16_t(uint16_t(uint16_t(whole) << 8) + uint16_t(fraction));
  // A negative level is the level kept while the sound is off.
  movie_->SetVolume(std::max(0.0, double(volume_) / 256.0));
}

void TMediaPlayer::SpendTime(const os::Event&) {
  if (movie_ == nullptr) {
    StopIdling();
    return;
  }
  const os::MoviePollResult polled = movie_->Poll();
  if (polled.newFrame) ShowNewPicture();
  if (polled.failed && state_ == media_state::kPlaying) state_ = media_state::kStopped;
  if (!polled.ended) {
    if (controller_ && state_ == media_state::kPlaying) RefreshPortRect(CalcPortFrameRect());
    return;
  }
  const bool wasPlaying = state_ == media_state::kPlaying;
  state_ = media_state::kStopped;
  Refresh();
  // With a controller bar the bar has the movie in hand: no notice.
  if (wasPlaying && !controller_) OnMovieEnd.Fire(this);
}

void TMediaPlayer::ShowNewPicture() {
  if (display_pane_ != nullptr) display_pane_->Refresh();
  if (IsVisible()) Refresh();
}

os::Rect TMediaPlayer::PictureArea() const {
  os::Rect area = CalcLocalFrameRect();
  if (controller_) area.bottom = std::max(area.top, area.bottom - kBarHeight);
  return area;
}

os::Rect TMediaPlayer::BarArea() const {
  os::Rect bar = CalcLocalFrameRect();
  bar.top = std::max(bar.top, bar.bottom - kBarHeight);
  return bar;
}

void TMediaPlayer::ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) {
  LPane::ResizeFrameBy(dw, dh, refresh);
  if (movie_ != nullptr) movie_box_ = CalcLocalFrameRect();
}

void TMediaPlayer::MoveBy(int32_t dh, int32_t dv, bool refresh) {
  LPane::MoveBy(dh, dv, refresh);
  if (movie_ != nullptr) movie_box_ = CalcLocalFrameRect();
}

void TMediaPlayer::Draw(const os::Rect* update_port_rect) {
  LPane::Draw(update_port_rect);
  if (IsVisible()) FirePaint();
}

void TMediaPlayer::DrawMovie(gfx::Port& port, const os::Rect& where) {
  if (where.IsEmpty()) return;
  const gfx::RGBColor fore = port.ForeColor(), back = port.BackColor();
  const os::MovieFrame* frame = movie_ != nullptr ? &movie_->Frame() : nullptr;
  if (frame == nullptr || frame->width <= 0 || frame->height <= 0) {
    port.RGBForeColor(gfx::kBlack);
    port.PaintRect(ToGfx(where));
    port.RGBForeColor(fore);
    return;
  }
  if (frame->serial != picture_serial_ || picture_.Width() != frame->width ||
      picture_.Height() != frame->height) {
    if (picture_.Width() != frame->width || picture_.Height() != frame->height)
      picture_.Resize(frame->width, frame->height);
    for (int32_t y = 0; y < frame->height; ++y) {
      // The frame's pixels are opaque 0xAARRGGBB words, as the bitmap keeps them.
      std::memcpy(picture_.Row(y), frame->pixels.data() + size_t(y) * size_t(frame->width),
                  4 * size_t(frame->width));
    }
    picture_serial_ = frame->serial;
  }
  port.RGBForeColor(gfx::kBlack);
  port.RGBBackColor(gfx::kWhite);
  port.CopyBits(picture_, picture_.Bounds(), ToGfx(where), gfx::srcCopy);
  port.RGBForeColor(fore);
  port.RGBBackColor(back);
}

void TMediaPlayer::DrawSelf(gfx::Port& port) {
  // Without a movie the pane shows nothing of its own.
  if (movie_ == nullptr) return;
  DrawMovie(port, PictureArea());
  if (controller_) DrawBar(port, BarArea());
}

void TMediaPlayer::DrawBar(gfx::Port& port, const os::Rect& bar) {
  const gfx::RGBColor fore = port.ForeColor();
  port.PenNormal();
  port.RGBForeColor(kBarFace);
  port.PaintRect(ToGfx(bar));
  port.RGBForeColor(kBarShadow);
  port.FrameRect(ToGfx(bar));
  // The button: a triangle while stopped, two bars while playing.
  const int32_t top = bar.top + 4, bottom = bar.bottom - 4, left = bar.left + 5;
  port.RGBForeColor(gfx::kBlack);
  if (state_ == media_state::kPlaying) {
    port.PaintRect({top, left, bottom, left + 2});
    port.PaintRect({top, left + 4, bottom, left + 6});
  } else {
    port.PaintPoly({{left, top}, {left + 7, (top + bottom) / 2}, {left, bottom}});
  }
  // The track, filled to the position.
  const gfx::Rect track{bar.top + 5, bar.left + kBarHeight + 2, bar.bottom - 5, bar.right - 6};
  if (track.right <= track.left) {
    port.RGBForeColor(fore);
    return;
  }
  port.RGBForeColor(kBarShadow);
  port.FrameRect(track);
  const int64_t width = track.right - track.left - 2;
  const int64_t filled = duration_ > 0 ? width * GetPosition() / duration_ : 0;
  port.RGBForeColor(kTrackFill);
  port.PaintRect({track.top + 1, track.left + 1, track.bottom - 1, int32_t(track.left + 1 + filled)});
  port.RGBForeColor(fore);
}

void TMediaPlayer::ClickSelf(const SMouseDownEvent& event) {
  if (movie_ == nullptr || !controller_) return;
  const os::Rect bar = BarArea();
  const os::Point at = event.whereLocal;
  if (!bar.Contains(at)) return;
  if (at.h < bar.left + kBarHeight) {
    if (state_ == media_state::kPlaying) {
      Stop();
    } else {
      if (GetPosition() >= duration_) movie_->Seek(0);
      Play();
    }
    return;
  }
  // A click on the track goes to the time under it.
  const int32_t left = bar.left + kBarHeight + 3, right = bar.right - 7;
  if (right <= left || duration_ <= 0) return;
  const int64_t x = std::clamp<int64_t>(at.h, left, right) - left;
  SetPosition(int32_t(x * duration_ / (right - left)));
}

}  // namespace zelk
