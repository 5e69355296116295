// Feeds arbitrary bytes to an Image object as the value of the members
// that reach our own code before or after the image library: the pixel
// matrix, the sizes, the image index, the background colour, the quality,
// the style and every transform argument; then reads the bitmap and the
// sizes back into rooms that end where their buffers do.  The object holds
// a small image first so that transforms have something to work on; every
// member must answer a code, and none may read outside the value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/exchange/char_translation.h"
#include "wi/media/qwi_image.h"
#include "wi/model/qwi_object.h"
#include "wi/tasks/qwi_factory.h"

namespace {

class FuzzSite : public zelk::QwiTaskSite {
 public:
  zelk::QwiSystem* WISystem() override { return system; }
  void OpenPendingWIObject() override {}
  void PauseTask(uint32_t) override {}
  bool PollInterrupt() override { return false; }
  bool TakeInterrupt() override { return false; }
  void FlushTaskOutput() override {}
  void SetPendingResult(uint32_t) override {}
  int32_t TimeOfDay() override { return 0; }
  zelk::QwiSystem* system = nullptr;
};

// The members a value may go to, by the selector byte.
constexpr int kMembers[] = {75, 104, 76, 129, 145, 228, 13, 352, 352, 352, 352, 150};

std::vector<uint8_t> CharacterVector(const std::string& text) {
  const uint32_t length = uint32_t((16 + text.size() + 3) / 4 * 4);
  std::vector<uint8_t> bytes(length, 0);
  const uint32_t words[4] = {0, length, 0x4000B, uint32_t(text.size())};
  std::memcpy(bytes.data(), words, 16);
  // In the internal character set, as the interpreter passes text.
  for (size_t k = 0; k < text.size(); ++k) bytes[16 + k] = zelk::HostToInternalChar(uint8_t(text[k]));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string message;
  if (!zelk::MagickWandLibrary().Load(message)) return 0;
  const uint8_t selector = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  static uint8_t dummy[1];
  const zelk::QwiArg value{bytes.empty() ? dummy : bytes.data(), bytes.size()};

  FuzzSite site;
  zelk::QwiSystem system(&site);
  site.system = &system;
  const std::vector<uint8_t> className = CharacterVector("Image");
  if (zelk::QwiCreateObject(&system, "I", "", zelk::QwiArg{className.data(), className.size()}) != 0)
    std::abort();
  zelk::QwiObj* image = zelk::QwiFindObject(&site, "I", "");
  // A 4 by 5 image to start from.
  const uint32_t size45[6] = {0, 24, 0x40007, 2, 4, 5};
  std::vector<uint8_t> sizeValue(reinterpret_cast<const uint8_t*>(size45),
                                 reinterpret_cast<const uint8_t*>(size45) + 24);
  if (image->Set(104, zelk::QwiArg{sizeValue.data(), sizeValue.size()}) != 0) std::abort();

  image->Set(kMembers[selector % (sizeof kMembers / sizeof kMembers[0])], value);
  for (int member : {75, 104, 129, 135, 145, 150, 228}) {
    for (size_t room : {size_t(24), size_t(300), size_t(1) << 16}) {
      std::vector<uint8_t> result(room);
      image->Get(member, result.data(), int64_t(room));
    }
  }
  system.Destroy();
  return 0;
}
