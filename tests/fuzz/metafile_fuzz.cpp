// Picture files (512 header bytes, then picture data), as metafiles and
// image panes read them: the file reader and the whole image decoder.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "platform/gfx/image_codecs.h"
#include "platform/gfx/pict_codec.h"

using namespace zelk::gfx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The fuzzer's inputs are short: stand them behind a header of zeros so
  // that they reach the picture data.
  std::vector<uint8_t> file(512, 0);
  file.insert(file.end(), data, data + size);
  Picture picture;
  int e = ReadPictFile(file, picture);
  if (file.size() <= 522 && e != kIoError) std::abort();
  // Drawing a picture of a large frame takes its whole bitmap: decode only
  // those of modest frames, so that the runs stay many.
  if (e != kImageOk || int64_t(picture.Frame().Width()) * picture.Frame().Height() > 1 << 20) return 0;
  std::unique_ptr<Bitmap> image;
  int decoded = DecodeImage(file, image);
  if ((decoded == kImageOk && !image) || decoded > 0) std::abort();
  return 0;
}
