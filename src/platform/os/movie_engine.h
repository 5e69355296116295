// The movie engine: one movie file played by GStreamer's playbin, its
// pictures handed to the caller as 32-bit pixels (an appsink; no foreign
// window), its sound to the system's audio output.  Everything runs on the
// main thread: the pipeline's own threads are reached only through its bus
// and its sink, which Poll reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelk::os {

// The host errors Open answers.
namespace movie_error {
inline constexpr int32_t kNoServices = -2000;   // the media library or its plug-ins are missing
inline constexpr int32_t kFileNotFound = -43;   // no regular file of that name
inline constexpr int32_t kNotAMovie = -2048;    // the file holds nothing the plug-ins can play
inline constexpr int32_t kNoMemory = -108;      // a picture too large to hold
}  // namespace movie_error

// Whether movies can be played here: the media library starts and offers
// the player and the picture sink.  When not, `why` names what is missing.
bool MovieServicesAvailable(std::string& why);

// One decoded picture, rows of 0xAARRGGBB pixels, top row first.
struct MovieFrame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  uint64_t serial = 0;  // grows with every new picture
};

// What one Poll found.
struct MoviePollResult {
  bool newFrame = false;
  bool ended = false;   // the movie played to its end since the last poll
  bool failed = false;  // the pipeline reported an error while playing
};

class MovieEngine {
 public:
  MovieEngine();
  ~MovieEngine();
  MovieEngine(const MovieEngine&) = delete;
  MovieEngine& operator=(const MovieEngine&) = delete;

  // Opens a file (a POSIX path) and waits until its first picture is ready;
  // 0, or a movie_error code with the library's reason in LastErrorText.
  // Whatever was open before is closed first.
  int32_t Open(const std::string& path);
  void Close();
  bool IsOpen() const;
  const std::string& LastErrorText() const;

  // Milliseconds.
  int64_t Duration() const;
  int64_t Position();
  // Goes to a time (limited to 0 .. the duration), keeping the play state.
  void Seek(int64_t milliseconds);
  void Play();
  void Pause();
  bool IsPlaying() const;
  // The sound level: 0 silent, 1 the file's own level (above 1 louder).
  void SetVolume(double level);

  // The movie's own picture size (0 0 for sound alone).
  int32_t NaturalWidth() const;
  int32_t NaturalHeight() const;

  // Takes in what the pipeline reported since the last call: pictures,
  // the end, errors.  Call it often (from idle time) while a movie is open.
  MoviePollResult Poll();
  // The latest picture (empty before the first).
  const MovieFrame& Frame() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zelk::os
