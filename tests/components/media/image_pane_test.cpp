// The image pane: how a file's kind is decided, pictures handed over as
// bytes in either word order, JPEG data, files, and the clipped, centred
// and stretched looks.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "components/media/image_pane.h"
#include "components/window_test_support.h"
#include "platform/gfx/image_codecs.h"
#include "platform/gfx/pict_codec.h"
#include "platform/gfx/port.h"
#include "support/temporary_folder.h"

namespace zelk::testing {
namespace {

std::vector<uint8_t> SamplePict() {
  gfx::Picture picture(gfx::Rect{0, 0, 40, 60});
  gfx::Port recorder(picture);
  recorder.RGBForeColor({0xCCCC, 0x2222, 0x2222});
  recorder.PaintOval({2, 2, 38, 58});
  recorder.RGBForeColor({0x2222, 0x2222, 0xCCCC});
  recorder.PaintRect({15, 20, 25, 40});
  return gfx::WritePict(picture);
}

std::vector<uint8_t> SampleJpeg(int32_t width, int32_t height) {
  gfx::Bitmap bitmap(width, height, 32);
  gfx::Port port(bitmap);
  port.RGBForeColor({0x2222, 0x8888, 0x2222});
  port.PaintRect({0, 0, height, width});
  std::vector<uint8_t> out;
  EXPECT_TRUE(gfx::EncodeJpeg(bitmap, 90, out));
  return out;
}

TEST(ImageFiles, TheKindComesFromTheTypeTheNameThenTheBytes) {
  const uint8_t jpeg_head[] = {0xFF, 0xD8};
  const uint8_t other_head[] = {0x00, 0x11};
  struct Case {
    const char* name;
    const char* type;
    bool jpeg_bytes;
    ImageFileKind kind;
  };
  const Case cases[] = {
      {"photo.JPG", "PICT", true, ImageFileKind::kPicture},
      {"photo.Jpg", "", true, ImageFileKind::kJpeg},
      {"photo.Jpg", "", false, ImageFileKind::kPicture},
      {"shape.pict", "", true, ImageFileKind::kPicture},
      {"photo.jpeg", "", false, ImageFileKind::kJpeg},
      {"x.jpg", "JPEG", false, ImageFileKind::kJpeg},
      {".jpg", "", false, ImageFileKind::kPicture},
  };
  for (const Case& c : cases) {
    std::span<const uint8_t> head = c.jpeg_bytes ? std::span<const uint8_t>(jpeg_head) : std::span<const uint8_t>(other_head);
    EXPECT_EQ(ImageKindOf(c.name, c.type, head), c.kind) << c.name << " " << c.type;
  }
}

class ImagePanes : public ::testing::Test {
 protected:
  void SetUp() override { StartHeadlessWindows(); }
  TestApplication app_;
};

TEST_F(ImagePanes, PicturesInEitherWordOrderAndJpegData) {
  std::vector<uint8_t> pict = SamplePict();
  EXPECT_FALSE(PictureBytesReversed(pict));
  std::vector<uint8_t> reversed = pict;
  reversed.resize((reversed.size() + 3) / 4 * 4, 0);
  for (size_t i = 0; i < reversed.size(); i += 4) std::reverse(reversed.begin() + i, reversed.begin() + i + 4);
  EXPECT_TRUE(PictureBytesReversed(reversed));

  TImage normal(nullptr), swapped(nullptr);
  EXPECT_EQ(normal.SetPictureData(pict.data(), static_cast<int32_t>(pict.size())), 0);
  EXPECT_EQ(swapped.SetPictureData(reversed.data(), static_cast<int32_t>(reversed.size())), 0);
  ASSERT_NE(normal.GetPicture(), nullptr);
  ASSERT_NE(swapped.GetPicture(), nullptr);
  EXPECT_EQ(normal.GetPictureWidth(), 60);
  EXPECT_EQ(swapped.GetPictureHeight(), 40);
  EXPECT_EQ(normal.GetWidth(), 60) << "the frame takes the picture's size";
  EXPECT_EQ(gfx::WritePict(*normal.GetPicture()), gfx::WritePict(*swapped.GetPicture()));
  EXPECT_EQ(normal.SetPictureData(pict.data(), 0), image_error::kBadLength);

  std::vector<uint8_t> jpeg = SampleJpeg(30, 20);
  TImage photo(nullptr);
  EXPECT_EQ(photo.SetPictureData(jpeg.data(), static_cast<int32_t>(jpeg.size())), 0);
  EXPECT_EQ(photo.GetPictureWidth(), 30);
  EXPECT_EQ(photo.GetPictureHeight(), 20);
  std::vector<uint8_t> broken = {0xFF, 0xD8, 0x00};
  EXPECT_EQ(photo.SetPictureData(broken.data(), 3), 0);
  EXPECT_EQ(photo.GetPicture(), nullptr) << "undecodable JPEG data clears the pane";
}

TEST_F(ImagePanes, FilesByNameAndContent) {
  test::TemporaryFolder folder;
  std::vector<uint8_t> jpeg = SampleJpeg(16, 12);
  std::ofstream(folder / "photo.Jpg", std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                              static_cast<std::streamsize>(jpeg.size()));
  std::vector<uint8_t> pict(512, 0);
  std::vector<uint8_t> body = SamplePict();
  pict.insert(pict.end(), body.begin(), body.end());
  std::ofstream(folder / "shape.pict", std::ios::binary).write(reinterpret_cast<const char*>(pict.data()),
                                                               static_cast<std::streamsize>(pict.size()));
  TImage image(nullptr);
  EXPECT_EQ(image.LoadFromFile(AnsiString((folder / "photo.Jpg").c_str())), 0);
  EXPECT_EQ(image.GetPictureWidth(), 16);
  EXPECT_EQ(image.LoadFromFile(AnsiString((folder / "shape.pict").c_str())), 0);
  EXPECT_EQ(image.GetPictureWidth(), 60);
  EXPECT_EQ(image.LoadFromFile(AnsiString((folder / "missing.pict").c_str())), image_error::kCannotOpen);
}

TEST_F(ImagePanes, ClippedCentredAndStretched) {
  TForm form;
  form.SetClientWidth(330);
  form.SetClientHeight(100);
  std::vector<uint8_t> pict = SamplePict();
  TImage* panes[3];
  for (int i = 0; i < 3; ++i) {
    panes[i] = new TImage(&form);
    panes[i]->SetPictureData(pict.data(), static_cast<int32_t>(pict.size()));
    panes[i]->ParentControl.Set(&form);
    panes[i]->ResizeFrameTo(100, 80, false);
    panes[i]->Left.Set(10 + 105 * i);
    panes[i]->Top.Set(10);
  }
  panes[1]->Center = true;
  panes[2]->Stretch = true;
  gfx::Bitmap big(150, 120, 32);
  gfx::Port port(big);
  port.RGBForeColor({0x2222, 0x8888, 0x2222});
  port.PaintOval({0, 0, 120, 150});
  panes[0]->SetBitmap(&big);
  panes[0]->ResizeFrameTo(100, 80, false);
  form.Show();
  Drain(app_);
  EXPECT_TRUE(WindowMatchesGolden(form, "image_panes", 8));
}

}  // namespace
}  // namespace zelk::testing
