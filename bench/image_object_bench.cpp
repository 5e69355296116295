// The Image object beside the image library called directly: a 4000 by
// 3000 JPEG loaded, turned a quarter and written again.  The object's way
// measures the file first, reads into a wand of its own and adds the
// image to its list; the plain way is the library's three calls.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/exchange/char_translation.h"
#include "support/temporary_folder.h"
#include "wi/media/qwi_image.h"
#include "wi/model/qwi_object.h"
#include "wi/tasks/qwi_factory.h"

namespace zelk {
namespace {

class BenchSite : public QwiTaskSite {
 public:
  QwiSystem* WISystem() override { return system; }
  void OpenPendingWIObject() override {}
  void PauseTask(uint32_t) override {}
  bool PollInterrupt() override { return false; }
  bool TakeInterrupt() override { return false; }
  void FlushTaskOutput() override {}
  void SetPendingResult(uint32_t) override {}
  int32_t TimeOfDay() override { return 0; }
  QwiSystem* system = nullptr;
};

std::vector<uint8_t> CharacterVector(const std::string& text) {
  const uint32_t length = uint32_t((16 + text.size() + 3) / 4 * 4);
  std::vector<uint8_t> bytes(length, 0);
  const uint32_t words[4] = {0, length, 0x4000B, uint32_t(text.size())};
  std::memcpy(bytes.data(), words, 16);
  // In the internal character set, as the interpreter passes text.
  for (size_t k = 0; k < text.size(); ++k) bytes[16 + k] = zelk::HostToInternalChar(uint8_t(text[k]));
  return bytes;
}

QwiArg Arg(const std::vector<uint8_t>& bytes) { return QwiArg{bytes.data(), bytes.size()}; }

// The folder of the benchmark's files, with the photograph-sized JPEG made
// once by an Image object: a gradient scaled up.
struct Files {
  test::TemporaryFolder folder;
  std::string input, output;
  Files() {
    input = folder / "big.jpg";
    output = folder / "out.jpg";
    BenchSite site;
    QwiSystem system(&site);
    site.system = &system;
    if (QwiCreateObject(&system, "I", "", Arg(CharacterVector("Image"))) != 0) std::abort();
    QwiObj* image = QwiFindObject(&site, "I", "");
    image->scaleMode = 3;  // sizes in pixels
    // A 300 by 400 gradient scaled up to 3000 by 4000.
    std::vector<int32_t> pixels(300 * 400);
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) pixels[size_t(y * 400 + x)] = (x % 256) | ((y % 256) << 8) | (((x + y) % 256) << 16);
    std::vector<uint8_t> matrix(20 + 4 * pixels.size());
    const uint32_t header[5] = {0, uint32_t(matrix.size()), 0x80007, 300, 400};
    std::memcpy(matrix.data(), header, 20);
    std::memcpy(matrix.data() + 20, pixels.data(), 4 * pixels.size());
    const uint32_t size[6] = {0, 24, 0x40007, 2, 3000, 4000};
    std::vector<uint8_t> sizeValue(reinterpret_cast<const uint8_t*>(size),
                                   reinterpret_cast<const uint8_t*>(size) + 24);
    if (image->Set(75, Arg(matrix)) != 0 || image->Set(104, Arg(sizeValue)) != 0 ||
        image->Set(324, Arg(CharacterVector(input))) != 0)
      std::abort();
    system.Destroy();
  }
};

Files& BenchFiles() {
  static Files files;
  return files;
}

void BM_ImageObjectLoadRotateSave(benchmark::State& state) {
  Files& files = BenchFiles();
  BenchSite site;
  QwiSystem system(&site);
  site.system = &system;
  if (QwiCreateObject(&system, "I", "", Arg(CharacterVector("Image"))) != 0) std::abort();
  QwiObj* image = QwiFindObject(&site, "I", "");
  const std::vector<uint8_t> load = CharacterVector(files.input);
  const std::vector<uint8_t> save = CharacterVector(files.output);
  // ('Rotate' 90)
  std::vector<uint8_t> rotate = {0, 0, 0, 0, 0, 0, 0, 0, 0x0F, 0, 4, 0, 2, 0, 0, 0};
  const size_t first = rotate.size() + 8;
  std::vector<uint8_t> name = CharacterVector("Rotate");
  const uint32_t ninety[4] = {0, 16, 7, 90};
  uint32_t offsets[2] = {uint32_t(first), uint32_t(first + name.size())};
  rotate.resize(first);
  std::memcpy(rotate.data() + 16, offsets, 8);
  rotate.insert(rotate.end(), name.begin(), name.end());
  rotate.insert(rotate.end(), reinterpret_cast<const uint8_t*>(ninety),
                reinterpret_cast<const uint8_t*>(ninety) + 16);
  const uint32_t length = uint32_t(rotate.size());
  std::memcpy(rotate.data() + 4, &length, 4);
  for (auto _ : state) {
    if (image->Set(325, Arg(load)) != 0 || image->Set(352, Arg(rotate)) != 0 ||
        image->Set(324, Arg(save)) != 0)
      std::abort();
  }
  system.Destroy();
}
BENCHMARK(BM_ImageObjectLoadRotateSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainMagickWandLoadRotateSave(benchmark::State& state) {
  Files& files = BenchFiles();
  std::string message;
  if (!MagickWandLibrary().Load(message)) std::abort();
  const MagickWandEntries& m = MagickWandLibrary().Entries();
  auto rotate = reinterpret_cast<magick::Bool (*)(MagickWandHandle*, const PixelWandHandle*, double)>(
      MagickWandLibrary().Find("MagickRotateImage"));
  PixelWandHandle* white = m.NewPixelWand();
  m.PixelSetRed(white, 1);
  m.PixelSetGreen(white, 1);
  m.PixelSetBlue(white, 1);
  MagickWandHandle* wand = m.NewMagickWand();
  for (auto _ : state) {
    m.MagickRemoveImage(wand);
    if (!m.MagickReadImage(wand, files.input.c_str()) || !rotate(wand, white, 90) ||
        !m.MagickWriteImage(wand, files.output.c_str()))
      std::abort();
  }
  m.DestroyMagickWand(wand);
  m.DestroyPixelWand(white);
}
BENCHMARK(BM_PlainMagickWandLoadRotateSave)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zelk
