// Short movie files for the tests, made on the spot by the media library's
// own command-line tool from its test sources: colour bars and a tone.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zelk::test {

// Writes an Ogg movie of `frames` pictures of width by height at 20 a
// second (with a tone as long, when `sound`) and answers its path, or an
// empty string when the tool failed.
inline std::string MakeTestMovie(const std::string& folder, const std::string& name, int frames,
                                 bool sound = true, int width = 64, int height = 48) {
  const std::string path = folder + "/" + name;
  std::string command =
      "gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(frames) +
      " pattern=smpte100 ! video/x-raw,width=" + std::to_string(width) +
      ",height=" + std::to_string(height) + ",framerate=20/1 ! theoraenc ! "
      "oggmux name=mux ! filesink location='" + path + "'";
  if (sound)
    command += " audiotestsrc num-buffers=" + std::to_string(frames) +
               " samplesperbuffer=2205 ! audio/x-raw,rate=44100,channels=1 ! audioconvert ! "
               "vorbisenc ! mux.";
  command += " > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) return {};
  return path;
}

}  // namespace zelk::test
