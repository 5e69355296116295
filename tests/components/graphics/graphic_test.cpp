// Pens, brushes, off-screen graphics, bitmaps with their clipboard transfer,
// fill patterns and colour icons, and metafiles.
#include "components/graphics/graphic.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "components/base/font_family_names.h"
#include "components/graphics/metafile.h"
#include "host/exchange/exchange_arrays.h"
#include "platform/gfx/gfx_test_support.h"
#include "platform/gfx/pict_codec.h"

namespace zelk {
namespace {

using gfx::kBlack;
using gfx::kWhite;

class GraphicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx::FontCatalog::SetShared(&gfx::testing::PinnedFonts());
    SetClipboardAccess({});  // the process's own store, emptied
    Clipboard().clear();
  }
  void TearDown() override { gfx::FontCatalog::SetShared(nullptr); }
};

TEST_F(GraphicTest, PenModesAndStylesChooseHostModesAndPatterns) {
  TPen pen;
  EXPECT_EQ(pen.HostMode(), 9);
  struct Case {
    int32_t mode;
    int16_t host;
  } cases[] = {{3, 9}, {4, 9}, {5, 13}, {14, 10}, {15, 14}, {0, 9}};
  for (const Case& c : cases) {
    pen.SetMode(c.mode);
    EXPECT_EQ(pen.HostMode(), c.host) << c.mode;
  }
  pen.SetStyle(2);
  gfx::Pattern dots = pen.Pattern();
  EXPECT_NE(dots, gfx::kBlackPattern);
  pen.SetStyle(5);  // no line: the pattern stays
  EXPECT_EQ(pen.Pattern(), dots);
  pen.SetStyle(6);
  EXPECT_EQ(pen.Pattern(), gfx::kBlackPattern);
  TPen copy(pen);
  EXPECT_EQ(copy.GetStyle(), 6);
  EXPECT_EQ(copy.HostMode(), pen.HostMode());
  TBrush brush;
  EXPECT_EQ(brush.GetPattern(), gfx::kBlackPattern);
  brush.SetStyle(1);
  EXPECT_FALSE(brush.GetPattern().has_value());
  brush.SetStyle(9);
  EXPECT_FALSE(brush.GetPattern().has_value());
  // A hatch whose resource is missing throws 'nilP'.
  SetPatternSource([](int16_t) { return std::optional<gfx::Pattern>(); });
  brush.SetStyle(3);
  try {
    brush.GetPattern();
    ADD_FAILURE() << "no exception";
  } catch (const LException& e) {
    EXPECT_EQ(e.Code(), kNilPointer);
  }
  pen.SetStyle(1);  // a pen keeps its pattern when the resource is missing
  EXPECT_EQ(pen.Pattern(), gfx::kBlackPattern);
  SetPatternSource(nullptr);
}

// Width assigned from another pen takes its horizontal width into both;
// Style assigned brings its pattern; a copy's properties act on the copy.
TEST_F(GraphicTest, PenAndBrushPropertiesActOnTheirOwnObject) {
  TPen source;
  source.Style.Set(2);
  source.Mode.Set(14);
  source.SetFromPort(source.Pattern(), 5, 3, source.HostMode());  // widths 5 and 3
  TPen pen;
  pen.Width.Assign(source.Width);
  EXPECT_EQ(pen.WidthH(), 5);
  EXPECT_EQ(pen.WidthV(), 5);
  pen.Style.Assign(source.Style);
  EXPECT_EQ(pen.Pattern(), source.Pattern());
  pen.Mode.Assign(source.Mode);
  EXPECT_EQ(pen.HostMode(), 10);

  TPen copy(source);
  copy.Mode.Set(5);
  copy.Width.Set(9);
  EXPECT_EQ(copy.HostMode(), 13);
  EXPECT_EQ(source.HostMode(), 10) << "the copy's properties changed the source";
  EXPECT_EQ(source.WidthH(), 5);

  TBrush brush;
  EXPECT_EQ(brush.Style.Set(1), 1);
  EXPECT_FALSE(brush.GetPattern().has_value());
}

TEST_F(GraphicTest, GraphicAndPictureSizesThroughProperties) {
  Graphics::TBitmap bitmap(16);
  TGraphic& graphic = bitmap;
  graphic.Width.Set(40);
  graphic.Height.Set(30);
  EXPECT_EQ(bitmap.GetGWorld().Width(), 40);
  EXPECT_EQ(bitmap.GetGWorld().Height(), 30);
  TPicture picture;
  picture.Width.Assign(graphic.Width);
  picture.Height.Set(12);
  EXPECT_EQ(picture.Graphic().GetWidth(), 40);
  EXPECT_EQ(picture.Graphic().GetHeight(), 12);
}

TEST_F(GraphicTest, ANewGraphicShowsThePlaceholder) {
  Graphics::TBitmap bitmap(16);
  EXPECT_EQ(bitmap.GetWidth(), 128);
  EXPECT_EQ(bitmap.GetHeight(), 128);
  gfx::Bitmap& px = bitmap.GetGWorld();
  EXPECT_EQ(px.Depth(), 16);
  EXPECT_EQ(px.GetPixel(0, 64), kBlack);    // frame
  EXPECT_EQ(px.GetPixel(64, 64), kBlack);   // diagonals cross
  EXPECT_EQ(px.GetPixel(20, 20), kBlack);
  EXPECT_EQ(px.GetPixel(108, 20), kBlack);
  EXPECT_EQ(px.GetPixel(40, 20), kWhite);
  bitmap.SetWidth(300);
  EXPECT_EQ(px.Width(), 300);
  try {
    bitmap.SaveToFile("/tmp/never");
    ADD_FAILURE() << "saving a bitmap is not supported";
  } catch (const LException& e) {
    EXPECT_EQ(e.Code(), -1);
  }
}

TEST_F(GraphicTest, PixelPatternsTakeThePowerOfTwoTopLeft) {
  Graphics::TBitmap bitmap(32);
  bitmap.SetBounds({0, 0, 50, 100});
  bitmap.GetGWorld().SetPixel(3, 2, {0xFFFF, 0, 0});
  const gfx::Bitmap* pattern = bitmap.GetPixPat();
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(pattern->Width(), 64);
  EXPECT_EQ(pattern->Height(), 32);
  EXPECT_EQ(pattern->GetPixel(3, 2), (gfx::RGBColor{0xFFFF, 0, 0}));
  EXPECT_EQ(bitmap.GetPixPat(), pattern);  // made once
  bitmap.Clear();
  EXPECT_EQ(bitmap.GetPixPat()->GetPixel(3, 2), kWhite);  // dropped by Clear
}

TEST_F(GraphicTest, ColourIconsFromAStrip) {
  Graphics::TBitmap strip(32);
  strip.SetBounds({0, 0, 16, 64});
  gfx::Bitmap& px = strip.GetGWorld();
  px.Fill({0, 0xFFFF, 0});                 // green: the transparent colour
  px.SetPixel(17, 3, {0xFFFF, 0, 0});     // image 1's pixel (1, 3)
  px.SetPixel(20, 5, kBlack);
  px.SetPixel(2, 2, {0, 0, 0xFFFF});      // image 0 only
  std::vector<uint8_t> icon = strip.MakeColorIcon(1, 4);
  ASSERT_FALSE(icon.empty());
  auto u16 = [&](size_t at) {
    uint16_t v;
    std::memcpy(&v, &icon[at], 2);
    return v;
  };
  EXPECT_EQ(u16(4), 0x8000 | 16);  // row bytes
  EXPECT_EQ(u16(10), 16);          // bounds bottom
  EXPECT_EQ(u16(12), 16);          // bounds right: one image of four
  size_t maskSize = 16 * 2;
  size_t table = 82 + 2 * maskSize;
  EXPECT_EQ(u16(table + 6), 2);  // three colours: green, red, black
  EXPECT_EQ(icon.size(), 90 + 8 * 3 + 2 * maskSize + 16 * 16);
  size_t pixels = table + 8 + 8 * 3;
  EXPECT_EQ(icon[pixels + 3 * 16 + 1], 1);  // red, the first colour met
  EXPECT_EQ(icon[pixels + 5 * 16 + 4], 2);
  EXPECT_EQ(icon[pixels], 0);
  EXPECT_EQ(icon[82 + 3 * 2], 0x40);  // the mask bit of (1, 3)
  // More than 255 further colours: the surplus is transparent.
  Graphics::TBitmap many(32);
  many.SetBounds({0, 0, 20, 20});
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) many.GetGWorld().SetPixel(x, y, {uint16_t(x * 3000), uint16_t(y * 3000), 0});
  std::vector<uint8_t> full = many.MakeColorIcon(0, 1);
  size_t fullMask = 20 * 3;
  size_t fullTable = 82 + 2 * fullMask;
  uint16_t last;
  std::memcpy(&last, &full[fullTable + 6], 2);
  EXPECT_EQ(last, 255);
  size_t fullPixels = fullTable + 8 + 8 * 256;
  EXPECT_EQ(full[fullPixels + 19 * 24 + 19], 0);  // the 400th colour found no room
}

TEST_F(GraphicTest, BitmapsGoToTheClipboardAsPicturesAndComeBack) {
  Graphics::TBitmap empty(32);
  EXPECT_EQ(empty.PasteFromClipboard(), kNoTypeError);
  EXPECT_EQ(empty.GetWidth(), 128);  // unchanged

  Graphics::TBitmap source(32);
  source.SetBounds({0, 0, 20, 30});
  source.GetGWorld().Fill({0x3333, 0x6666, 0x9999});
  source.GetGWorld().SetPixel(7, 5, kBlack);
  source.CopyToClipboard();
  Graphics::TBitmap target(32);
  ASSERT_EQ(target.PasteFromClipboard(), 0);
  EXPECT_EQ(target.GetWidth(), 30);
  EXPECT_EQ(target.GetHeight(), 20);
  EXPECT_EQ(target.GetGWorld().GetPixel(7, 5), kBlack);
  EXPECT_EQ(target.GetGWorld().GetPixel(8, 5), (gfx::RGBColor{0x3333, 0x6666, 0x9999}));
  // Damaged picture data on the clipboard: -108, the bitmap unchanged.
  Clipboard().put(kPictFlavor, std::vector<uint8_t>(40, 0xEE));
  EXPECT_EQ(target.PasteFromClipboard(), kMemoryFullError);
  EXPECT_EQ(target.GetWidth(), 30);
  // Assign copies size and pixels.
  Graphics::TBitmap copy(&source);
  EXPECT_EQ(copy.GetWidth(), 30);
  EXPECT_EQ(copy.GetGWorld().GetPixel(7, 5), kBlack);
}

TEST_F(GraphicTest, PicturesLoadImageFilesOrKeepThePlaceholder) {
  std::string folder = std::string(ZELK_GOLDEN_OUT) + "/../graphic-scratch";
  std::filesystem::create_directories(folder);
  gfx::Bitmap image(40, 30, 32);
  image.Fill({0, 0, 0xFFFF});
  ASSERT_TRUE(gfx::testing::WritePng(folder + "/blue.png", image));
  TPicture picture;
  EXPECT_EQ(picture.LoadFromFile(folder + "/blue.png"), 0);
  EXPECT_EQ(picture.GetWidth(), 40);
  EXPECT_EQ(picture.Graphic().GetGWorld().GetPixel(10, 10), (gfx::RGBColor{0, 0, 0xFFFF}));
  std::ofstream(folder + "/junk.png") << "not an image";
  EXPECT_EQ(picture.LoadFromFile(folder + "/junk.png"), 0);
  EXPECT_EQ(picture.Graphic().GetGWorld().GetPixel(0, 10), kBlack);  // the placeholder's frame
  EXPECT_EQ(picture.LoadFromFile(folder + "/missing.png"), -43);
}

TEST_F(GraphicTest, MetafilesRecordSaveAndCopy) {
  std::string folder = std::string(ZELK_GOLDEN_OUT) + "/../graphic-scratch";
  std::filesystem::create_directories(folder);
  std::string path = folder + "/drawing.pict";
  std::filesystem::remove(path);
  TMetafile metafile;
  metafile.SaveToFile(path);  // no picture: nothing written
  EXPECT_FALSE(std::filesystem::exists(path));
  metafile.CopyToClipboard();
  EXPECT_FALSE(Clipboard().get(kPictFlavor).has_value());

  metafile.SetWidth(300);
  metafile.SetHeight(200);
  {
    TMetafileCanvas canvas(&metafile);
    canvas.Brush()->SetColor(0x0000FF);
    canvas.Rectangle(10, 10, 100, 50);
    canvas.TextOut(20, 60, "metafile");
  }
  ASSERT_NE(metafile.GetPicture(), nullptr);
  EXPECT_EQ(metafile.GetPicture()->Frame(), (gfx::Rect{0, 0, 200, 300}));
  metafile.SaveToFile(path);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> data = gfx::WritePict(*metafile.GetPicture());
  ASSERT_EQ(file.size(), 512 + data.size());
  EXPECT_TRUE(std::all_of(file.begin(), file.begin() + 512, [](uint8_t b) { return b == 0; }));
  char type[4] = {0}, creator[4] = {0};
  if (getxattr(path.c_str(), "user.zelk.type", type, 4) == 4) {  // where the file system keeps them
    EXPECT_EQ(std::string(type, 4), "PICT");
    ASSERT_EQ(getxattr(path.c_str(), "user.zelk.creator", creator, 4), 4);
    EXPECT_EQ(std::string(creator, 4), "????");
  }
  metafile.CopyToClipboard();
  EXPECT_EQ(Clipboard().get(kPictFlavor), data);
  try {
    metafile.SaveToFile(folder + "/no/such/folder/x.pict");
    ADD_FAILURE() << "no exception";
  } catch (const LException& e) {
    EXPECT_EQ(e.Code(), -1);
  }
}

TEST_F(GraphicTest, FontFamilyNamesAsAnExchangeArray) {
  std::vector<uint8_t> buffer(4096);
  ASSERT_EQ(FontFamilyNames(buffer.data(), int64_t(buffer.size())), xarray::kOk);
  auto word = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, &buffer[at], 4);
    return v;
  };
  std::vector<std::string> names = gfx::testing::PinnedFonts().FamilyNames();
  EXPECT_EQ(word(8), 0x4000Fu);
  ASSERT_EQ(word(12), names.size());
  uint32_t first = word(16);
  EXPECT_EQ(first, 16 + 4 * names.size());
  EXPECT_EQ(word(first + 8), xarray::kCharacterVectorType);
  EXPECT_EQ(word(first + 12), names[0].size());
  // Room for the header but not for all the names.
  EXPECT_EQ(FontFamilyNames(buffer.data(), 16 + 4 * int64_t(names.size()) + 20), xarray::kWsFull);
  EXPECT_EQ(FontFamilyNames(buffer.data(), 8), xarray::kWsFull);
}

}  // namespace
}  // namespace zelk
