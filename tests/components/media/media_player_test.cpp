// The media player on real movie files made by the test: opening, the
// play state, the end notice, position, volume, the pictures' colours, the
// controller's rule, and what happens without the media library's plug-ins.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "components/media/media_player.h"
#include "platform/os/event.h"
#include "platform/os/movie_engine.h"
#include "support/temporary_folder.h"
#include "support/test_movies.h"

namespace zelk {
namespace {

class EndCounter : public TObject {
 public:
  void Ended(TObject*) { ++count; }
  int count = 0;
};

class MediaPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(os::MovieServicesAvailable(why)) << why;
    movie = test::MakeTestMovie(folder.path(), "bars.ogg", 20);
    ASSERT_FALSE(movie.empty());
    player.OnMovieEnd.Set(&ends, &EndCounter::Ended);
  }

  // Gives the player idle time until `done` holds (false after 20 seconds).
  bool IdleUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      player.SpendTime(os::Event{});
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Idle calls without waiting for anything: what must not change.
  void IdleTimes(int times) {
    for (int i = 0; i < times; ++i) player.SpendTime(os::Event{});
  }
  int32_t Open(bool controller) {
    player.SetShowController(controller);
    player.FileName = AnsiString(movie);
    return player.Open();
  }

  test::TemporaryFolder folder;
  std::string movie;
  TMediaPlayer player{nullptr};
  EndCounter ends;
};

TEST_F(MediaPlayerTest, FilesThatAreNoMovieLeaveNoMovie) {
  std::ofstream(folder / "notes.txt") << "not a movie at all\n";
  const struct {
    std::string path;
    int32_t error;
  } cases[] = {
      {folder / "missing.ogg", os::movie_error::kFileNotFound},
      {folder.path(), os::movie_error::kFileNotFound},
      {folder / "notes.txt", os::movie_error::kNotAMovie},
  };
  for (const auto& c : cases) {
    player.FileName = AnsiString(c.path);
    EXPECT_EQ(player.Open(), c.error) << c.path;
    EXPECT_EQ(player.GetLastError(), int16_t(c.error)) << c.path;
    EXPECT_EQ(player.GetState(), media_state::kNoMovie) << c.path;
    EXPECT_EQ(player.GetMovie(), nullptr);
  }
  // Without a movie everything is quiet and reads zero.
  player.Play();
  player.Rewind();
  player.ShowPoster();
  player.Preview();
  player.SetVolume(0.5);
  EXPECT_EQ(player.GetState(), media_state::kNoMovie);
  EXPECT_EQ(player.GetPosition(), 0);
  EXPECT_EQ(player.SetPosition(1234), 1234);
  EXPECT_EQ(player.GetVolume(), 0.0);
  EXPECT_EQ(player.GetDuration(), 0);
}

// A file that names what to play elsewhere (the manifest of a stream, a
// session's description) plays nothing of it: no address it names is
// reached, and the file is no movie.  A program's file, a server
// session's among them, reaches nothing through the player.
TEST_F(MediaPlayerTest, AFileThatNamesAddressesReachesNone) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 16), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"stream.m3u8", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n" + base +
                          "segment0.ts\n#EXTINF:10.0,\n" + base + "segment1.ts\n#EXT-X-ENDLIST\n"},
      {"variants.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\n" + base + "low.m3u8\n"},
      {"stream.mpd",
       "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
       "mediaPresentationDuration=\"PT10S\" minBufferTime=\"PT1S\" profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">"
       "<BaseURL>" + base + "</BaseURL><Period><AdaptationSet mimeType=\"video/mp4\" codecs=\"avc1.42c01e\">"
       "<Representation id=\"1\" bandwidth=\"100000\" width=\"64\" height=\"48\"><BaseURL>movie.mp4</BaseURL>"
       "<SegmentBase indexRange=\"0-100\"/></Representation></AdaptationSet></Period></MPD>\n"},
      {"stream.ism",
       "<?xml version=\"1.0\"?>\n<SmoothStreamingMedia MajorVersion=\"2\" MinorVersion=\"0\" Duration=\"100000000\">"
       "<StreamIndex Type=\"video\" Url=\"" + base + "QualityLevels({bitrate})/Fragments(video={start time})\" "
       "Chunks=\"1\" QualityLevels=\"1\"><QualityLevel Index=\"0\" Bitrate=\"100000\" FourCC=\"H264\" "
       "MaxWidth=\"64\" MaxHeight=\"48\" CodecPrivateData=\"000000016742C01E\"/><c d=\"100000000\"/>"
       "</StreamIndex></SmoothStreamingMedia>\n"},
  };
  for (const auto& file : files) {
    const std::string path = folder / file.name;
    std::ofstream(path) << file.text;
    player.FileName = AnsiString(path);
    EXPECT_NE(player.Open(), 0) << file.name;
    IdleTimes(20);
    pollfd pending{listener, POLLIN, 0};
    EXPECT_EQ(poll(&pending, 1, 200), 0) << file.name << ": an address it names was reached";
  }
  close(listener);
}

TEST_F(MediaPlayerTest, OpenedMovieHasItsSizeLengthAndFirstPicture) {
  ASSERT_EQ(Open(false), 0);
  EXPECT_EQ(player.GetState(), media_state::kOpened);
  EXPECT_NEAR(player.GetDuration(), 1000, 60);
  EXPECT_EQ(player.GetPosition(), 0);
  EXPECT_EQ(player.GetFrameWidth(), 64);
  EXPECT_EQ(player.GetFrameHeight(), 48);
  EXPECT_EQ(player.GetVolume(), 1.0);
  // The bars' colours: the first is white, the second yellow, the sixth
  // red (the words are 0xAARRGGBB).
  const os::MovieFrame& frame = player.GetMovie()->Frame();
  ASSERT_EQ(frame.width, 64);
  ASSERT_EQ(frame.height, 48);
  auto pixel = [&](int x, int y) { return frame.pixels[size_t(y) * 64 + size_t(x)]; };
  auto channel = [](uint32_t p, int shift) { return int((p >> shift) & 0xFF); };
  const uint32_t white = pixel(4, 10), yellow = pixel(13, 10), red = pixel(49, 10);
  EXPECT_EQ(channel(white, 24), 255);
  for (int shift : {16, 8, 0}) EXPECT_GT(channel(white, shift), 220);
  EXPECT_GT(channel(yellow, 16), 150);
  EXPECT_GT(channel(yellow, 8), 150);
  EXPECT_LT(channel(yellow, 0), 60);
  EXPECT_GT(channel(red, 16), 150);
  EXPECT_LT(channel(red, 8), 60);
  EXPECT_LT(channel(red, 0), 60);
}

TEST_F(MediaPlayerTest, PlayingToTheEndTellsOnceAndStops) {
  ASSERT_EQ(Open(false), 0);
  player.Play();
  EXPECT_EQ(player.GetState(), media_state::kPlaying);
  ASSERT_TRUE(IdleUntil([&] { return ends.count > 0; }));
  EXPECT_EQ(player.GetState(), media_state::kStopped);
  EXPECT_EQ(player.GetPosition(), player.GetDuration());
  IdleTimes(50);
  EXPECT_EQ(ends.count, 1);
  // Played again at the end, it ends again at once.
  player.Play();
  ASSERT_TRUE(IdleUntil([&] { return ends.count == 2; }));
  // Stopped at the end and idling: nothing more.
  player.Stop();
  IdleTimes(50);
  EXPECT_EQ(ends.count, 2);
  // Rewound and played, the movie runs through once more.
  player.Rewind();
  EXPECT_EQ(player.GetPosition(), 0);
  player.Play();
  ASSERT_TRUE(IdleUntil([&] { return ends.count == 3; }));
  EXPECT_EQ(player.GetPosition(), player.GetDuration());
}

TEST_F(MediaPlayerTest, StoppedPartWayTellsNothing) {
  ASSERT_EQ(Open(false), 0);
  player.Play();
  ASSERT_TRUE(IdleUntil([&] { return player.GetPosition() >= 200; }));
  player.Stop();
  const int32_t stoppedAt = player.GetPosition();
  EXPECT_GT(stoppedAt, 0);
  EXPECT_LT(stoppedAt, player.GetDuration());
  IdleTimes(100);
  EXPECT_EQ(player.GetPosition(), stoppedAt);
  EXPECT_EQ(ends.count, 0);
  EXPECT_EQ(player.GetState(), media_state::kStopped);
}

TEST_F(MediaPlayerTest, PositionIsLimitedToTheMovie) {
  ASSERT_EQ(Open(false), 0);
  const int32_t length = player.GetDuration();
  const struct {
    int32_t asked, set;
  } cases[] = {{500, 500}, {length + 5000, length}, {0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(player.SetPosition(c.asked), c.set) << c.asked;
    EXPECT_EQ(player.GetPosition(), c.set) << c.asked;
  }
  EXPECT_EQ(player.Position.Get(), 0);
  player.Position.Set(300);
  EXPECT_EQ(player.Position.Get(), 300);
}

TEST_F(MediaPlayerTest, VolumeIsKeptAsEightPointEight) {
  ASSERT_EQ(Open(false), 0);
  const struct {
    double asked;
    uint16_t fixed;
    double read;
  } cases[] = {{1.5, 0x0180, 1.5}, {0.5, 0x0080, 0.5}, {0.0, 0, 0.0}, {-0.5, 0xFF80, -0.5},
               {1.0 / 3, 0x0055, 0x55 / 256.0}, {-1.0, 0xFF00, -1.0}};
  for (const auto& c : cases) {
    player.SetVolume(c.asked);
    EXPECT_EQ(uint16_t(player.GetFixedVolume()), c.fixed) << c.asked;
    EXPECT_EQ(player.GetVolume(), c.read) << c.asked;
  }
}

TEST_F(MediaPlayerTest, PauseResumeAndPause) {
  ASSERT_EQ(Open(false), 0);
  player.PauseResume();  // opened, not started: stopped and marked paused
  EXPECT_EQ(player.GetState(), media_state::kPaused);
  player.PauseResume();
  EXPECT_EQ(player.GetState(), media_state::kPlaying);
  player.Pause();
  EXPECT_EQ(player.GetState(), media_state::kPaused);
  player.Pause();  // only a playing movie pauses
  EXPECT_EQ(player.GetState(), media_state::kPaused);
  player.ShowPoster();
  EXPECT_EQ(player.GetState(), media_state::kStopped);
  EXPECT_EQ(player.GetPosition(), 0);
}

TEST_F(MediaPlayerTest, WithAControllerTheBarHasTheMovie) {
  ASSERT_EQ(Open(true), 0);
  EXPECT_EQ(player.GetState(), media_state::kControlled);
  EXPECT_EQ(player.GetFrameHeight(), 48 + TMediaPlayer::kBarHeight);
  // Changing the flag leaves the open movie as it is until the next Open.
  player.SetShowController(false);
  EXPECT_EQ(player.GetState(), media_state::kControlled);
  player.Play();
  EXPECT_EQ(player.GetState(), media_state::kControlled);
  ASSERT_TRUE(IdleUntil([&] { return player.GetPosition() == player.GetDuration(); }));
  IdleTimes(50);
  EXPECT_EQ(ends.count, 0);
  player.FileName = AnsiString(movie);
  ASSERT_EQ(player.Open(), 0);
  EXPECT_EQ(player.GetState(), media_state::kOpened);
  EXPECT_EQ(player.GetFrameHeight(), 48);
}

// Without the plug-ins (the library pointed at an empty plug-in folder, in
// a process of its own since the library reads its registry once) the
// services say what is missing.
TEST(MovieServicesDeathTest, MissingPlugInsAreNamed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TemporaryFolder empty;
  EXPECT_EXIT(
      {
        setenv("GST_PLUGIN_SYSTEM_PATH_1_0", empty.path().c_str(), 1);
        setenv("GST_PLUGIN_PATH_1_0", empty.path().c_str(), 1);
        setenv("GST_REGISTRY_1_0", (empty / "registry.bin").c_str(), 1);
        std::string why;
        const bool available = os::MovieServicesAvailable(why);
        os::MovieEngine engine;
        const int32_t opened = engine.Open("/dev/null");
        std::fprintf(stderr, "%s|%d", why.c_str(), opened);
        std::exit(available ? 1 : 0);
      },
      ::testing::ExitedWithCode(0),
      "GStreamer's plug-in \"playbin\" is missing \\(install the GStreamer base plug-ins\\)\\|-2000");
}

}  // namespace
}  // namespace zelk
