// The Movie object: a movie file played in a window.  Its native control
// is an empty pane that marks where the movie is shown; the media player
// beside it opens the file, draws the pictures (into the pane, or itself
// with a controller bar) and tells the object when the movie has ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "components/media/media_player.h"
#include "components/model/win_control.h"
#include "platform/framework/pane.h"
#include "wi/forms/qwi_visible.h"

namespace zelk {

class QwiMovie;

namespace qwi_movie {
inline constexpr int kMovieClass = 10;
inline constexpr const char* kOpenFilter = "Movies|MooV|All files|****";
// Style bits: either of these, no controller bar (and the player's own
// pane stays hidden); the second also plays the movie again at its end.
inline constexpr int32_t kNoController = 1, kLooping = 2;
inline constexpr int kEventMovieEnd = 21;
}  // namespace qwi_movie

// The pane that marks the movie's place; the pictures are drawn into it
// while the player's own pane is hidden.
class TMovieShape : public LPane, public TWinControl {
 public:
  explicit TMovieShape(TComponent* owner);
  void Draw(const os::Rect* update_port_rect) override;
  void DrawSelf(gfx::Port& port) override;

  QwiMovie* movie = nullptr;
};

class QwiMovie final : public QwiVisctrl {
 public:
  QwiMovie(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  ~QwiMovie() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void ShowNativeControl(bool show) override;

  // The player's end notice: loops when asked, then queues onMovieEnd.
  void MovieEnded(TObject* sender);

  TMediaPlayer* player = nullptr;
  TMovieShape* shape = nullptr;
  int32_t style = 0;
  bool stoppedByProgram = false;
  int32_t moviesOpened = 0;  // the movie reference: which of the object's movies is open

 private:
  int OpenFile(QwiArg argument);
  int32_t Playing();
  int32_t PlayMethod();
  int SetVolume(QwiArg argument);
  // The player lies over the shape and follows its frame, binding and
  // alignment; it shows only with a controller bar.
  void FitPlayerToShape();
  void UpdatePlayerVisibility();
  // The open movie's file as the program named it (the player is given
  // the file to open: for a server session the real path its gate
  // confined it to, which is the client's own business).
  std::string fileNamed_;
};

QwiObj* QwiMakeMovie(QwiTaskSite* task, std::string_view name, QwiObj* parent);
// Whether the movie services are there; when not, the task is told why
// (the reason goes with the program's error) and the factory refuses the
// class.
bool QwiMovieServicesAvailable(QwiTaskSite* task);
// What stands in for the media library's answer (tests: services that are
// missing); none, the library is asked.  Main thread.
using MovieServicesCheck = std::function<bool(std::string& why)>;
void QwiSetMovieServicesCheck(MovieServicesCheck check);

}  // namespace zelk
