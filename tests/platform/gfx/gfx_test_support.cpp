#include "platform/gfx/gfx_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/gfx/image_codecs.h"

namespace zelk::gfx::testing {

FontCatalog& PinnedFonts() {
  static FontCatalog* catalog = new FontCatalog(ZELK_TESTS_DIR "/platform/gfx/fonts.conf");
  return *catalog;
}

std::string HostText(std::string_view utf8) { return PinnedFonts().HostTextOf(utf8); }

bool ReadPng(const std::string& path, std::unique_ptr<Bitmap>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodePng(bytes, out) == kImageOk;
}

bool WritePng(const std::string& path, const Bitmap& bitmap) {
  std::vector<uint8_t> bytes;
  if (!EncodePng(bitmap, bytes)) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

::testing::AssertionResult MatchesGolden(const Bitmap& actual, const std::string& name,
                                         int tolerance) {
  std::string golden = std::string(ZELK_TESTS_DIR) + "/platform/gfx/goldens/" + name + ".png";
  const char* update = std::getenv("ZELK_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    if (!WritePng(golden, actual)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  std::unique_ptr<Bitmap> expected;
  if (!ReadPng(golden, expected))
    return ::testing::AssertionFailure() << "no golden " << golden
                                         << " (make goldens writes it; look at it before committing)";
  int64_t differing = 0, worst = 0;
  bool sameSize = expected->Width() == actual.Width() && expected->Height() == actual.Height();
  Bitmap diff(actual.Width(), actual.Height(), 32);
  for (int32_t y = 0; y < actual.Height(); ++y)
    for (int32_t x = 0; x < actual.Width(); ++x) {
      Pixel32 a = actual.ReadPixel32(x, y), e = expected->ReadPixel32(x, y);
      int d = 0;
      for (int shift = 0; shift <= 16; shift += 8)
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((e >> shift) & 0xFF)));
      worst = std::max<int64_t>(worst, d);
      if (d > tolerance) {
        ++differing;
        diff.WritePixel32(x, y, PackPixel(255, 0, 0));
      } else {
        uint8_t grey = uint8_t(192 + (((a >> 8) & 0xFF) >> 2));
        diff.WritePixel32(x, y, PackPixel(grey, grey, grey));
      }
    }
  if (sameSize && differing == 0) return ::testing::AssertionSuccess();
  std::string folder = std::string(ZELK_GOLDEN_OUT) + "/" + name;
  std::filesystem::create_directories(folder);
  WritePng(folder + "/actual.png", actual);
  WritePng(folder + "/diff.png", diff);
  std::ostringstream why;
  why << name << ": ";
  if (!sameSize)
    why << "size " << actual.Width() << "x" << actual.Height() << ", golden " << expected->Width()
        << "x" << expected->Height() << "; ";
  why << differing << " pixels differ by more than " << tolerance << " (largest difference "
      << worst << "); see " << folder;
  return ::testing::AssertionFailure() << why.str();
}

}  // namespace zelk::gfx::testing
