// Image readers and the picture codec: files written by us and by
// ImageMagick (the outside oracle) read back to the same pixels; damaged
// data answers its error code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gfx/gfx_test_support.h"
#include "platform/gfx/image_codecs.h"
#include "platform/gfx/pict_codec.h"
#include "platform/gfx/port.h"

namespace zelk::gfx {
namespace {

using testing::PinnedFonts;

// A small picture of stripes and blocks in several colours.
Bitmap SampleBitmap(int32_t w = 37, int32_t h = 23) {
  Bitmap b(w, h, 32);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b.WritePixel32(x, y, PackPixel(uint8_t(x * 7), uint8_t(y * 11), uint8_t((x / 4 + y / 3) % 2 ? 255 : 0)));
  return b;
}

void ExpectSamePixels(const Bitmap& a, const Bitmap& b, int tolerance = 0) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) {
      Pixel32 p = a.ReadPixel32(x, y), q = b.ReadPixel32(x, y);
      for (int shift = 0; shift <= 16; shift += 8)
        ASSERT_LE(std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)), tolerance)
            << "at " << x << "," << y;
    }
}

// JPEG keeps pixels close on average, not each one.
void ExpectCloseOnAverage(const Bitmap& a, const Bitmap& b, int meanTolerance) {
  if (meanTolerance == 0) return ExpectSamePixels(a, b);
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  int64_t total = 0;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) {
      Pixel32 p = a.ReadPixel32(x, y), q = b.ReadPixel32(x, y);
      for (int shift = 0; shift <= 16; shift += 8)
        total += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
    }
  EXPECT_LE(total / (3 * int64_t(a.Width()) * a.Height()), meanTolerance);
}

std::string Scratch(const std::string& name) {
  std::string folder = std::string(ZELK_GOLDEN_OUT) + "/../codec-scratch";
  std::filesystem::create_directories(folder);
  return folder + "/" + name;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ImageMagick's own convert (not whatever stands first on the path).
bool Convert(const std::string& from, const std::string& to, const std::string& options = "") {
  std::string command = "/usr/bin/convert '" + from + "' " + options + " '" + to + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

TEST(ImageCodecs, FilesImageMagickWritesReadToTheSamePixels) {
  Bitmap sample = SampleBitmap();
  std::string png = Scratch("sample.png");
  ASSERT_TRUE(testing::WritePng(png, sample));
  struct Case {
    const char* extension;
    int tolerance;
  } cases[] = {{"gif", 0}, {"bmp", 0}, {"bmp3", 0}, {"ico", 0}, {"png", 0}, {"jpg", 8}};
  for (const Case& c : cases) {
    std::string path = Scratch(std::string("sample.") + c.extension);
    std::string target = std::string(c.extension) == "bmp3" ? "bmp3:" + path : path;
    ASSERT_TRUE(Convert(png, target)) << c.extension;
    std::unique_ptr<Bitmap> read;
    ASSERT_EQ(DecodeImage(ReadFile(path), read), kImageOk) << c.extension;
    if (std::string(c.extension) == "gif") {
      // GIF holds 256 colours: compare with ImageMagick's own reading.
      std::unique_ptr<Bitmap> oracle;
      ASSERT_TRUE(Convert(path, Scratch("sample-gif.png")));
      ASSERT_TRUE(testing::ReadPng(Scratch("sample-gif.png"), oracle));
      ExpectSamePixels(*read, *oracle);
    } else {
      ExpectCloseOnAverage(*read, sample, c.tolerance);
    }
  }
}

TEST(ImageCodecs, OurPngAndJpegReadBack) {
  Bitmap sample = SampleBitmap();
  std::vector<uint8_t> png, jpeg;
  ASSERT_TRUE(EncodePng(sample, png));
  ASSERT_TRUE(EncodeJpeg(sample, 95, jpeg));
  std::unique_ptr<Bitmap> a, b;
  ASSERT_EQ(DecodePng(png, a), kImageOk);
  ExpectSamePixels(*a, sample);
  ASSERT_EQ(DecodeJpeg(jpeg, b), kImageOk);
  ExpectCloseOnAverage(*b, sample, 8);
  int32_t w = 0, h = 0;
  ASSERT_EQ(JpegFrameSize(jpeg, w, h), kImageOk);
  EXPECT_EQ(w, 37);
  EXPECT_EQ(h, 23);
}

TEST(ImageCodecs, DamagedDataAnswersItsCode) {
  Bitmap sample = SampleBitmap();
  std::vector<uint8_t> png, jpeg;
  ASSERT_TRUE(EncodePng(sample, png));
  ASSERT_TRUE(EncodeJpeg(sample, 90, jpeg));
  std::unique_ptr<Bitmap> out;
  EXPECT_EQ(DecodePng(std::vector<uint8_t>(png.begin(), png.begin() + 60), out), kCodecBadData);
  EXPECT_EQ(DecodePng(jpeg, out), kParamError);
  // A segment whose length runs past the data stops the frame scan.
  std::vector<uint8_t> cut = {0xFF, 0xD8, 0xFF, 0xE0, 0x40, 0x00, 0x4A, 0x46};
  int32_t w, h;
  EXPECT_EQ(JpegFrameSize(cut, w, h), kCodecBadData);
  EXPECT_EQ(DecodeJpeg(cut, out), kCodecBadData);
  // Cut inside the headers: bad data; cut inside the scan: libjpeg fills
  // the rest and the image stands.
  EXPECT_EQ(DecodeJpeg(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 30), out), kCodecBadData);
  size_t scan = 0;
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) scan = i;
  ASSERT_GT(scan, 0u);
  EXPECT_EQ(DecodeJpeg(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + scan + 40), out), kImageOk);
  std::vector<uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                              0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 1, 0, 24, 0};
  bmp.resize(54, 0);
  EXPECT_EQ(DecodeBmp(bmp, out), kMemoryFull);  // 65535 square
  bmp[18] = 4;
  bmp[19] = 0;
  bmp[22] = 4;
  bmp[23] = 0;
  EXPECT_EQ(DecodeBmp(bmp, out), kCodecBadData);  // no pixels follow
  std::vector<uint8_t> ico = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0xFF, 0xFF, 0, 0, 22, 0, 0, 0};
  EXPECT_EQ(DecodeIco(ico, out), kCodecBadData);
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0x7F, 0xFF, 0x7F, 0, 0, 0};
  EXPECT_EQ(DecodeGif(gif, out), kMemoryFull);
  EXPECT_EQ(DecodeImage(std::vector<uint8_t>{1, 2, 3}, out), kParamError);
}

// Pictures: what we record reads back through our reader and draws the same.
Picture SamplePicture() {
  Picture picture(Rect{0, 0, 60, 90});
  Port port(picture, PinnedFonts());
  port.RGBForeColor({0x8000, 0x2000, 0});
  port.PenSize(2, 3);
  port.FrameRect({4, 4, 30, 40});
  port.PenMode(patXor);
  port.PaintOval({10, 20, 50, 80});
  port.PenNormal();
  port.RGBForeColor({0, 0, 0xFFFF});
  port.FrameRoundRect({35, 5, 58, 45}, 10, 8);
  port.FillArc({30, 50, 58, 88}, 30, 200, kGrayPattern);
  port.PaintPoly({{50, 5}, {60, 25}, {45, 20}});
  port.InvertRgn(Region(Rect{0, 60, 10, 90}) | Region(Rect{5, 55, 15, 70}));
  port.MoveTo(2, 2);
  port.LineTo(88, 58);
  port.ClipRect({0, 0, 60, 45});
  port.TextFont(kAplFontNumber);
  port.TextSize(10);
  port.MoveTo(5, 27);
  port.DrawString("PICT text");
  port.ClipRect({0, 0, 60, 90});
  Bitmap small = SampleBitmap(12, 9);
  port.CopyBits(small, small.Bounds(), {45, 70, 54, 82}, srcCopy);
  return picture;
}

Bitmap Render(const Picture& picture, const Rect& dst, int32_t w, int32_t h) {
  Bitmap b(w, h, 32);
  Port port(b, PinnedFonts());
  port.DrawPicture(picture, dst);
  return b;
}

TEST(Pict, OurPicturesReadBackToTheSamePixels) {
  Picture picture = SamplePicture();
  std::vector<uint8_t> data = WritePict(picture, PinnedFonts());
  Picture read;
  ASSERT_EQ(ReadPict(data, read), kImageOk);
  EXPECT_EQ(read.Frame(), picture.Frame());
  ExpectSamePixels(Render(read, {0, 0, 60, 90}, 90, 60), Render(picture, {0, 0, 60, 90}, 90, 60));
  // Scaled replay: the same either way too.
  ExpectSamePixels(Render(read, {0, 0, 120, 45}, 45, 120), Render(picture, {0, 0, 120, 45}, 45, 120));
  // The file form: 512 zero bytes, then the data.
  std::vector<uint8_t> file = WritePictFile(picture, PinnedFonts());
  ASSERT_EQ(file.size(), 512 + data.size());
  EXPECT_TRUE(std::all_of(file.begin(), file.begin() + 512, [](uint8_t b) { return b == 0; }));
  Picture fromFile;
  ASSERT_EQ(ReadPictFile(file, fromFile), kImageOk);
}

TEST(Pict, BitmapPicturesReadTheSameInImageMagick) {
  for (Rect size : {Rect{0, 0, 23, 37}, Rect{0, 0, 3, 1}, Rect{0, 0, 40, 300}}) {
    Bitmap sample = SampleBitmap(size.right, size.bottom);
    Picture picture(sample.Bounds());
    {
      Port port(picture, PinnedFonts());
      port.CopyBits(sample, sample.Bounds(), sample.Bounds(), srcCopy);
    }
    SCOPED_TRACE(size.right);
    std::string stem = "bitmap-" + std::to_string(size.right);
    std::string pict = Scratch(stem + ".pict"), png = Scratch(stem + "-from-pict.png");
    WriteFile(pict, WritePictFile(picture, PinnedFonts()));
    ASSERT_TRUE(Convert(pict, png)) << size.right;
    std::unique_ptr<Bitmap> oracle, ours;
    ASSERT_TRUE(testing::ReadPng(png, oracle));
    ExpectSamePixels(*oracle, sample);
    ASSERT_EQ(DecodeImage(ReadFile(pict), ours), kImageOk);
    ExpectSamePixels(*ours, sample);
  }
}

TEST(Pict, PicturesImageMagickWritesReadBack) {
  Bitmap sample = SampleBitmap();
  std::string png = Scratch("for-magick.png"), pict = Scratch("from-magick.pict");
  ASSERT_TRUE(testing::WritePng(png, sample));
  ASSERT_TRUE(Convert(png, pict));
  std::unique_ptr<Bitmap> read;
  ASSERT_EQ(DecodeImage(ReadFile(pict), read), kImageOk);
  ExpectSamePixels(*read, sample);
}

// A JPEG inside a picture: the QuickTime compressed-image opcode, its
// matrix moving the image to (10, 5) within a frame of 60 by 40.
TEST(Pict, JpegImagesInPicturesDraw) {
  Bitmap sample = SampleBitmap();
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(EncodeJpeg(sample, 95, jpeg));
  std::vector<uint8_t> d;
  auto u16 = [&](uint32_t v) {
    d.push_back(uint8_t(v >> 8));
    d.push_back(uint8_t(v));
  };
  auto u32 = [&](uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  };
  u16(0);
  u16(0), u16(0), u16(40), u16(60);  // frame
  u16(0x0011), u16(0x02FF);
  u16(0x8200);
  size_t lengthAt = d.size();
  u32(0);
  size_t start = d.size();
  u16(0);  // version
  const uint32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 10 << 16, 5 << 16, 0x40000000};
  for (uint32_t m : matrix) u32(m);
  u32(0);                                   // matte size
  u16(0), u16(0), u16(0), u16(0);           // matte rectangle
  u16(0);                                   // mode
  u16(0), u16(0), u16(23), u16(37);         // source rectangle
  u32(0);                                   // accuracy
  u32(0);                                   // mask size
  size_t description = d.size();
  u32(86);
  u32(0x6A706567);  // 'jpeg'
  d.resize(description + 86, 0);
  d.insert(d.end(), jpeg.begin(), jpeg.end());
  uint32_t length = uint32_t(d.size() - start);
  d[lengthAt] = uint8_t(length >> 24);
  d[lengthAt + 1] = uint8_t(length >> 16);
  d[lengthAt + 2] = uint8_t(length >> 8);
  d[lengthAt + 3] = uint8_t(length);
  if (d.size() & 1) d.push_back(0);
  u16(0x00FF);
  Picture picture;
  ASSERT_EQ(ReadPict(d, picture), kImageOk);
  ASSERT_EQ(picture.Ops().size(), 1u);
  EXPECT_EQ(picture.Ops()[0].dstRect, (Rect{5, 10, 28, 47}));
  Bitmap drawn = Render(picture, picture.Frame(), 60, 40);
  Bitmap part(37, 23, 32);
  Port port(part, PinnedFonts());
  port.CopyBits(drawn, {5, 10, 28, 47}, part.Bounds(), srcCopy);
  ExpectCloseOnAverage(part, sample, 8);
  EXPECT_EQ(drawn.GetPixel(2, 2), kWhite);
  // A damaged JPEG inside: bad data.
  d[description + 86 + 2] = 0x00;
  EXPECT_EQ(ReadPict(d, picture), kCodecBadData);
}

TEST(Pict, ShortOrDamagedPicturesAreRefused) {
  Picture out;
  std::vector<uint8_t> data = WritePict(SamplePicture(), PinnedFonts());
  EXPECT_EQ(ReadPict(std::vector<uint8_t>(data.begin(), data.begin() + 15), out), kParamError);
  EXPECT_EQ(ReadPict(std::vector<uint8_t>(16, 0), out), kParamError);  // no version opcode
  EXPECT_EQ(ReadPictFile(std::vector<uint8_t>(522, 0), out), kIoError);
  // Cut inside an opcode: bad data, and the picture given is unchanged.
  out.SetFrame({1, 2, 3, 4});
  EXPECT_EQ(ReadPict(std::vector<uint8_t>(data.begin(), data.begin() + data.size() - 40), out), kCodecBadData);
  EXPECT_EQ(out.Frame(), (Rect{1, 2, 3, 4}));
}

TEST(Pict, OpcodesWeDoNotDrawAreSkippedByTheirLength) {
  // Frame, version 2, then a long comment, a reserved opcode with a length
  // word, one of the 0x0100 range, one of the 0x8100 range, a paint rect
  // and the end.
  std::vector<uint8_t> data = {0, 0, 0, 0, 0, 0, 0, 20, 0, 20, 0x00, 0x11, 0x02, 0xFF,
                               0x00, 0xA1, 0, 100, 0, 3, 'a', 'b', 'c', 0,
                               0x00, 0x92, 0, 2, 9, 9,
                               0x02, 0x00, 1, 2, 3, 4,
                               0x81, 0x00, 0, 0, 0, 1, 7, 0,
                               0x00, 0x31, 0, 2, 0, 2, 0, 5, 0, 5,
                               0x00, 0xFF};
  Picture out;
  ASSERT_EQ(ReadPict(data, out), kImageOk);
  ASSERT_EQ(out.Ops().size(), 1u);
  EXPECT_EQ(out.Ops()[0].shape.rect, (Rect{2, 2, 5, 5}));
  // An opcode whose length cannot be known stops the reading.
  data[36] = 0x00;
  data[37] = 0x13;  // a pen pixel pattern of the full kind follows nothing sane
  data[38] = 0;
  data[39] = 1;
  EXPECT_EQ(ReadPict(data, out), kCodecBadData);
}

}  // namespace
}  // namespace zelk::gfx
