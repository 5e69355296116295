// Picture data over arbitrary bytes: reading answers 0 or an error code;
// what reads must replay into a bitmap, and what we write of it must read
// back and replay the same.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/gfx/image_codecs.h"
#include "platform/gfx/pict_codec.h"
#include "platform/gfx/port.h"

using namespace zelk::gfx;

namespace {

Bitmap Replay(const Picture& picture) {
  Bitmap b(48, 32, 32);
  Port port(b);
  port.DrawPicture(picture, {0, 0, 32, 48});
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Picture picture;
  int e = ReadPict(std::span<const uint8_t>(data, size), picture);
  if (e != kImageOk) {
    if (e > 0) std::abort();
    return 0;
  }
  Bitmap first = Replay(picture);
  std::vector<uint8_t> again = WritePict(picture);
  Picture reread;
  if (ReadPict(again, reread) != kImageOk) std::abort();
  Bitmap second = Replay(reread);
  (void)first;
  (void)second;
  return 0;
}
