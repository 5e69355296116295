// The movie engine on GStreamer: playbin with an appsink for the pictures,
// the bus and the sink read from the main thread's idle time.
#include "platform/os/movie_engine.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace zelk::os {
namespace {

// How long Open waits for the first picture: a file the plug-ins cannot
// read fails well within it.
constexpr GstClockTime kOpenTimeout = 20 * GST_SECOND;
// The largest picture taken from a movie, each side and in all.
constexpr int32_t kLargestSide = 16384;
constexpr int64_t kLargestPixels = int64_t(1) << 26;

struct Services {
  bool ready = false;
  std::string why;
};

// Whether an element reads what a file names elsewhere: the manifests of
// streams (HLS, DASH, Smooth Streaming) and session descriptions (SDP)
// have their elements fetch other files and addresses, from the network
// or from any file of the machine.
bool FetchesWhatAFileNames(GstElementFactory* factory) {
  const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
  return klass != nullptr && (std::strstr(klass, "Adaptive") != nullptr || std::strstr(klass, "Network") != nullptr);
}

// A movie plays from its own file alone: no element that fetches what a
// file names is ever chosen to read one (a rank of none keeps it out of
// every choice the player makes).  A program's file, a server session's
// among them, then reaches no address and no other file through it.
void KeepMoviesToTheirOwnFiles() {
  GList* factories = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
  for (GList* item = factories; item != nullptr; item = item->next) {
    GstElementFactory* factory = GST_ELEMENT_FACTORY(item->data);
    if (FetchesWhatAFileNames(factory)) gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
  }
  gst_plugin_feature_list_free(factories);
}

// The library is started once in the process; its registry of plug-ins is
// read then.
const Services& StartServices() {
  static Services services;
  static std::once_flag once;
  std::call_once(once, [] {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
      services.why = std::string("GStreamer could not start: ") +
                     (error != nullptr ? error->message : "no reason given");
      if (error != nullptr) g_error_free(error);
      return;
    }
    for (const char* element : {"playbin", "appsink", "videoconvert", "audioconvert"}) {
      GstElementFactory* factory = gst_element_factory_find(element);
      if (factory == nullptr) {
        services.why = std::string("GStreamer's plug-in \"") + element +
                       "\" is missing (install the GStreamer base plug-ins)";
        return;
      }
      gst_object_unref(factory);
    }
    KeepMoviesToTheirOwnFiles();
    services.ready = true;
  });
  return services;
}

std::string MessageText(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  std::string text = error != nullptr ? error->message : "the media library failed";
  if (error != nullptr) g_error_free(error);
  g_free(debug);
  return text;
}

}  // namespace

bool MovieServicesAvailable(std::string& why) {
  const Services& services = StartServices();
  why = services.why;
  return services.ready;
}

struct MovieEngine::State {
  GstElement* pipeline = nullptr;
  GstElement* sink = nullptr;  // owned by the pipeline
  std::string error;
  int64_t duration = 0;
  int64_t position = 0;
  bool playing = false;
  bool atEnd = false;
  bool endPending = false;  // Play at the end: the end is reported again
  bool seekPending = false; // the position reads the seek's target until it is done
  int32_t naturalWidth = 0, naturalHeight = 0;
  MovieFrame frame;

  // Copies a sample's picture into the frame; false for a picture that
  // cannot be held.
  bool TakeSample(GstSample* sample) {
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (caps == nullptr || buffer == nullptr || !gst_video_info_from_caps(&info, caps)) return false;
    const int32_t width = GST_VIDEO_INFO_WIDTH(&info), height = GST_VIDEO_INFO_HEIGHT(&info);
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide ||
        int64_t(width) * height > kLargestPixels)
      return false;
    const int32_t stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return false;
    bool taken = false;
    if (stride >= 4 * width && map.size >= size_t(stride) * size_t(height - 1) + 4 * size_t(width)) {
      try {
        frame.pixels.resize(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
          std::memcpy(frame.pixels.data() + size_t(y) * size_t(width),
                      map.data + size_t(y) * size_t(stride), 4 * size_t(width));
        frame.width = width;
        frame.height = height;
        ++frame.serial;
        taken = true;
      } catch (const std::bad_alloc&) {
        frame = MovieFrame{};
      }
    }
    gst_buffer_unmap(buffer, &map);
    return taken;
  }

  void Close() {
    if (pipeline != nullptr) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(pipeline);
    }
    pipeline = nullptr;
    sink = nullptr;
    duration = position = 0;
    playing = atEnd = endPending = seekPending = false;
    naturalWidth = naturalHeight = 0;
    frame.width = frame.height = 0;
    frame.pixels.clear();
  }
};

MovieEngine::MovieEngine() : state_(std::make_unique<State>()) {}

MovieEngine::~MovieEngine() { state_->Close(); }

bool MovieEngine::IsOpen() const { return state_->pipeline != nullptr; }
const std::string& MovieEngine::LastErrorText() const { return state_->error; }
int64_t MovieEngine::Duration() const { return state_->duration; }
bool MovieEngine::IsPlaying() const { return state_->playing; }
int32_t MovieEngine::NaturalWidth() const { return state_->naturalWidth; }
int32_t MovieEngine::NaturalHeight() const { return state_->naturalHeight; }
const MovieFrame& MovieEngine::Frame() const { return state_->frame; }

void MovieEngine::Close() { state_->Close(); }

int32_t MovieEngine::Open(const std::string& path) {
  State& s = *state_;
  s.Close();
  s.error.clear();
  if (std::string why; !MovieServicesAvailable(why)) {
    s.error = why;
    return movie_error::kNoServices;
  }
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    s.error = "no such file";
    return movie_error::kFileNotFound;
  }
  GError* uriError = nullptr;
  gchar* uri = gst_filename_to_uri(path.c_str(), &uriError);
  if (uri == nullptr) {
    s.error = uriError != nullptr ? uriError->message : "the file name cannot be read";
    if (uriError != nullptr) g_error_free(uriError);
    return movie_error::kFileNotFound;
  }
  GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  if (pipeline == nullptr || sink == nullptr) {
    g_free(uri);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    if (sink != nullptr) gst_object_unref(sink);
    s.error = "the movie player cannot be made";
    return movie_error::kNoServices;
  }
  // The sink keeps only the newest picture: a slow main thread drops
  // pictures instead of holding the movie back.
  GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRA");
  g_object_set(sink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", TRUE, nullptr);
  gst_caps_unref(caps);
  // Sound goes to the system's output; where there is none the automatic
  // sink stands in with a silent one that keeps the clock.
  GstElement* audio = gst_element_factory_make("autoaudiosink", nullptr);
  g_object_set(pipeline, "uri", uri, "video-sink", sink, nullptr);
  if (audio != nullptr) g_object_set(pipeline, "audio-sink", audio, nullptr);
  g_free(uri);
  s.pipeline = pipeline;
  s.sink = sink;

  GstBus* bus = gst_element_get_bus(pipeline);
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  bool ready = false;
  GstClockTime waited = 0;
  while (!ready && s.error.empty() && waited < kOpenTimeout) {
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 100 * GST_MSECOND,
        GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    waited += 100 * GST_MSECOND;
    if (message == nullptr) continue;
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_ERROR: s.error = MessageText(message); break;
      case GST_MESSAGE_EOS: s.error = "the file holds no movie"; break;
      default: ready = true; break;
    }
    gst_message_unref(message);
  }
  gst_object_unref(bus);
  if (!ready) {
    if (s.error.empty()) s.error = "the file did not open in time";
    const std::string why = s.error;
    s.Close();
    s.error = why;
    return movie_error::kNotAMovie;
  }
  gint64 nanoseconds = 0;
  if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &nanoseconds) && nanoseconds > 0)
    s.duration = nanoseconds / GST_MSECOND;
  if (GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 0)) {
    if (s.TakeSample(sample)) {
      s.naturalWidth = s.frame.width;
      s.naturalHeight = s.frame.height;
    }
    gst_sample_unref(sample);
  }
  return 0;
}

int64_t MovieEngine::Position() {
  State& s = *state_;
  if (s.pipeline == nullptr) return 0;
  if (s.atEnd) return s.duration;
  if (s.seekPending) return s.position;
  gint64 nanoseconds = 0;
  if (gst_element_query_position(s.pipeline, GST_FORMAT_TIME, &nanoseconds) && nanoseconds >= 0)
    s.position = std::min<int64_t>(nanoseconds / GST_MSECOND, s.duration);
  return s.position;
}

void MovieEngine::Seek(int64_t milliseconds) {
  State& s = *state_;
  if (s.pipeline == nullptr) return;
  milliseconds = std::clamp<int64_t>(milliseconds, 0, s.duration);
  if (gst_element_seek_simple(s.pipeline, GST_FORMAT_TIME,
                              GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                              gint64(milliseconds) * GST_MSECOND)) {
    s.atEnd = false;
    s.endPending = false;
    s.seekPending = true;
    s.position = milliseconds;
  }
}

void MovieEngine::Play() {
  State& s = *state_;
  if (s.pipeline == nullptr) return;
  s.playing = true;
  // At the end nothing is left to play: the end is reported once more.
  if (s.atEnd) {
    s.endPending = true;
    return;
  }
  gst_element_set_state(s.pipeline, GST_STATE_PLAYING);
}

void MovieEngine::Pause() {
  State& s = *state_;
  if (s.pipeline == nullptr) return;
  if (!s.atEnd) s.position = Position();
  s.playing = false;
  s.endPending = false;
  gst_element_set_state(s.pipeline, GST_STATE_PAUSED);
}

void MovieEngine::SetVolume(double level) {
  if (state_->pipeline == nullptr) return;
  g_object_set(state_->pipeline, "volume", std::clamp(level, 0.0, 10.0), nullptr);
}

MoviePollResult MovieEngine::Poll() {
  State& s = *state_;
  MoviePollResult result;
  if (s.pipeline == nullptr) return result;
  GstBus* bus = gst_element_get_bus(s.pipeline);
  while (GstMessage* message = gst_bus_pop(bus)) {
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS:
        if (s.playing) {
          s.atEnd = true;
          s.playing = false;
          result.ended = true;
        }
        break;
      case GST_MESSAGE_ERROR:
        s.error = MessageText(message);
        result.failed = true;
        break;
      case GST_MESSAGE_ASYNC_DONE: s.seekPending = false; break;
      default: break;
    }
    gst_message_unref(message);
  }
  gst_object_unref(bus);
  if (s.endPending) {
    s.endPending = false;
    s.playing = false;
    result.ended = true;
  }
  if (result.ended || result.failed) {
    // Held where it stopped: the last picture stays, the clock stops.
    gst_element_set_state(s.pipeline, GST_STATE_PAUSED);
    s.playing = false;
  }
  GstSample* newest = nullptr;
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(s.sink), 0)) {
    if (newest != nullptr) gst_sample_unref(newest);
    newest = sample;
  }
  if (newest == nullptr) newest = gst_app_sink_try_pull_preroll(GST_APP_SINK(s.sink), 0);
  if (newest != nullptr) {
    result.newFrame = s.TakeSample(newest);
    gst_sample_unref(newest);
  }
  return result;
}

}  // namespace zelk::os
