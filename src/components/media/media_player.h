// The media player: a pane that plays one movie file, with or without a
// controller bar (a play and stop button and a track to click a time on),
// and tells its client when a movie it started has played to its end.
// The movie advances in the player's idle-time calls; its pictures are
// drawn into the player's frame, or into a display pane the client names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "components/base/ansi_string.h"
#include "components/base/property.h"
#include "components/model/win_control.h"
#include "platform/framework/pane.h"
#include "platform/framework/periodical.h"
#include "platform/gfx/bitmap.h"
#include "platform/os/movie_engine.h"

namespace zelk {

namespace media_state {
inline constexpr int32_t kNoMovie = 0, kStopped = 1, kPlaying = 2, kPaused = 5, kOpened = 6,
                         kControlled = 7;
}

class TMediaPlayer : public LPane, public LPeriodical, public TWinControl {
 public:
  // 100 by 100 at (0, 0), bound to the left and top of its view.
  explicit TMediaPlayer(TComponent* owner);
  ~TMediaPlayer() override;

  void SpendTime(const os::Event& event) override;
  // Whether the next Open gives the movie a controller bar; answers the
  // flag it had.
  virtual bool SetShowController(bool show);
  // The movie's engine, or null without a movie.
  virtual os::MovieEngine* GetMovie();
  virtual bool GetController() const { return movie_ != nullptr && controller_; }
  virtual int32_t GetState() const;
  // Times are in milliseconds.
  virtual int32_t GetPosition();
  // Limited to the duration; answers the time set (the time unchanged
  // without a movie).
  virtual int32_t SetPosition(int32_t time);
  int32_t GetDuration() const { return movie_ != nullptr ? duration_ : 0; }
  // Opens FileName; 0 or the host error (the player then has no movie).
  virtual int32_t Open();
  virtual void Play();
  virtual void Stop();
  virtual void PauseResume();
  virtual void Pause();
  virtual void Rewind();
  virtual void ShowPoster();
  virtual void Preview();
  virtual double GetVolume() const;
  virtual void SetVolume(double volume);
  // The volume as the fixed-point word it is kept in (whole part in the
  // high byte, 256ths in the low byte).
  int16_t GetFixedVolume() const { return movie_ != nullptr ? volume_ : 0; }
  int16_t GetLastError() const { return last_error_; }
  // Why the last Open failed, in the media library's words; empty after one
  // that did not.
  const std::string& GetLastErrorText() const { return last_error_text_; }
  // The movie's own box (top left 0 0).
  os::Rect GetMovieBox() const { return movie_box_; }

  // The pane the pictures are drawn into besides the player (null: the
  // player alone); it calls DrawMovie from its own drawing.
  void SetDisplayPane(LPane* pane) { display_pane_ = pane; }
  LPane* GetDisplayPane() const { return display_pane_; }
  // Draws the current picture scaled into a rectangle of the port (black
  // before the first picture).
  void DrawMovie(gfx::Port& port, const os::Rect& where);

  void ResizeFrameBy(int32_t dw, int32_t dh, bool refresh) override;
  void MoveBy(int32_t dh, int32_t dv, bool refresh) override;
  void Draw(const os::Rect* update_port_rect) override;
  void DrawSelf(gfx::Port& port) override;
  void ClickSelf(const SMouseDownEvent& event) override;

  int32_t GetStateProperty() const { return GetState(); }
  int32_t GetPositionProperty() const { return const_cast<TMediaPlayer*>(this)->GetPosition(); }
  ReadOnlyProperty<TMediaPlayer, int32_t, &TMediaPlayer::GetStateProperty> State{this};
  Property<TMediaPlayer, int32_t, &TMediaPlayer::GetPositionProperty, &TMediaPlayer::SetPosition>
      Position{this};

  AnsiString FileName;
  EventClosure<> OnMovieEnd;

  // The controller bar's height in pixels.
  static constexpr int32_t kBarHeight = 16;

 private:
  // The frame in local coordinates, split into the picture and the bar.
  os::Rect PictureArea() const;
  os::Rect BarArea() const;
  void DrawBar(gfx::Port& port, const os::Rect& bar);
  void ShowNewPicture();

  os::Rect movie_box_{};
  int16_t last_error_ = 0;
  std::string last_error_text_;
  int32_t duration_ = 0;
  int32_t state_ = media_state::kNoMovie;
  std::unique_ptr<os::MovieEngine> movie_;
  bool controller_ = false;
  bool show_controller_ = true;
  int16_t volume_ = 0x0100;
  LPane* display_pane_ = nullptr;
  gfx::Bitmap picture_{1, 1, 32};
  uint64_t picture_serial_ = 0;
};

}  // namespace zelk
