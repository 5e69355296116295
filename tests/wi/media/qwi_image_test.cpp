// The Image object against the real image library: its members, pixels in
// and out, the image list, the transforms with their pixel results, files
// through every format it offers, the path and size checks, and what
// happens when the library cannot be loaded.
#include <filesystem>
#include <fstream>
#include <cmath>
#include <map>
#include <set>

#include "components/base/message_box_hook.h"
#include "components/dialogs/file_dialog_form.h"
#include "components/dialogs/file_dialogs.h"
#include "components/window_test_support.h"
#include "host/exchange/host_text.h"
#include "platform/os/event_loop.h"
#include "support/temporary_folder.h"
#include "wi/media/qwi_image.h"
#include "wi/qwi_test_support.h"

namespace zelk::qwi_test {
namespace {

constexpr int kStyle = 13, kFile = 18, kBitmap = 75, kImageSize = 104, kImageIndex = 129,
              kImageCount = 135, kColorBack = 145, kFormat = 150, kFormats = 227,
              kQuality = 228, kCopy = 266, kPaste = 272, kDraw = 318, kSave = 324, kLoad = 325,
              kTransform = 352;

using Pixels = std::vector<std::vector<uint32_t>>;  // rows of colour values

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(uint8_t(c)));
  return text;
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

Bytes Matrix(const Pixels& rows) {
  std::vector<int32_t> values;
  for (const auto& row : rows)
    for (uint32_t v : row) values.push_back(int32_t(v));
  return Array(xarray::kInteger, {uint32_t(rows.size()), uint32_t(rows.empty() ? 0 : rows[0].size())},
               Data(values));
}

// A nested argument of a name and numbers.
Bytes Call(const std::string& name, const std::vector<double>& numbers) {
  std::vector<Bytes> items{Text(Internal(name))};
  for (double n : numbers) {
    if (std::fabs(n) < 2147483647.0 && n == double(int32_t(n)))
      items.push_back(Int(int32_t(n)));
    else
      items.push_back(Array(xarray::kFloat, {}, Data<double>({n})));
  }
  return Nested(items);
}

// The 2 by 3 image most tests start from: six distinct colours.
const Pixels kSix = {{0x0000FF, 0x00FF00, 0xFF0000}, {0x000000, 0xFFFFFF, 0x808080}};

class QwiImageTest : public ::testing::Test {
 protected:
  QwiImageTest() : system(&site), buffer(1 << 22) {
    site.system = &system;
    SetMessageBoxHook([this](const std::string& text, const std::string& caption, int32_t flags) {
      messages.push_back(text + "|" + caption + "|" + std::to_string(flags));
      return 1;
    });
  }
  ~QwiImageTest() override {
    system.Destroy();
    SetMessageBoxHook(nullptr);
  }
  void SetUp() override {
    std::string message;
    if (!MagickWandLibrary().Load(message)) GTEST_SKIP() << message;
  }

  QwiImage* Make(const std::string& name = "I") {
    const std::string internal = Internal(name);
    EXPECT_EQ(QwiCreateObject(&system, internal, {}, Arg(Text(Internal("Image")))), 0);
    auto* image = dynamic_cast<QwiImage*>(QwiFindObject(&site, internal, {}));
    if (image != nullptr) image->scaleMode = 3;  // sizes in pixels
    return image;
  }
  int32_t IntOf(QwiObj* object, int member) {
    EXPECT_EQ(object->Get(member, buffer.data(), int64_t(buffer.size())), 0);
    return Int32(buffer.data() + 12);
  }
  std::string TextOfMember(QwiObj* object, int member) {
    EXPECT_EQ(object->Get(member, buffer.data(), int64_t(buffer.size())), 0);
    std::string text = TextOf(buffer.data());
    for (char& c : text) c = char(InternalToHostChar(uint8_t(c)));
    return text;
  }
  Pixels Read(QwiObj* object) {
    Pixels rows;
    EXPECT_EQ(object->Get(kBitmap, buffer.data(), int64_t(buffer.size())), 0);
    EXPECT_EQ(Word(buffer.data() + 8), 0x80000u | xarray::kInteger);
    const uint32_t h = Word(buffer.data() + 12), w = Word(buffer.data() + 16);
    for (uint32_t y = 0; y < h; ++y) {
      rows.emplace_back();
      for (uint32_t x = 0; x < w; ++x) rows.back().push_back(Word(buffer.data() + 20 + 4 * (y * w + x)));
    }
    return rows;
  }
  std::pair<double, double> Size(QwiObj* object) {
    EXPECT_EQ(object->Get(kImageSize, buffer.data(), int64_t(buffer.size())), 0);
    double h, w;
    std::memcpy(&h, buffer.data() + 16, 8);
    std::memcpy(&w, buffer.data() + 24, 8);
    return {h, w};
  }
  int Transform(QwiObj* object, const std::string& name, const std::vector<double>& numbers) {
    return object->Set(kTransform, Arg(Call(name, numbers)));
  }
  int Load(QwiObj* object, const std::string& path) {
    return object->Set(kLoad, Arg(Text(Internal(path))));
  }
  int Save(QwiObj* object, const std::string& path) {
    return object->Set(kSave, Arg(Text(Internal(path))));
  }

  FakeSite site;
  QwiSystem system;
  std::vector<uint8_t> buffer;
  std::vector<std::string> messages;
  test::TemporaryFolder folder;
};

TEST_F(QwiImageTest, ANewImageHasNoImagesAndWhiteBackground) {
  QwiImage* image = Make();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(IntOf(image, kImageCount), 0);
  EXPECT_EQ(IntOf(image, kImageIndex), 0);
  EXPECT_EQ(IntOf(image, kStyle), 0);
  EXPECT_EQ(IntOf(image, kColorBack), 16777215);
  EXPECT_EQ(Read(image), Pixels{});
  EXPECT_EQ(Size(image), std::make_pair(0.0, 0.0));
  EXPECT_EQ(TextOfMember(image, kFormat), "");
  EXPECT_TRUE(messages.empty());
}

TEST_F(QwiImageTest, SizeOfAnEmptyImageMakesABlankOneInTheBackgroundColour) {
  QwiImage* image = Make();
  ASSERT_EQ(image->Set(kImageSize, Arg(Ints({100, 200}))), 0);
  EXPECT_EQ(Size(image), std::make_pair(100.0, 200.0));
  const Pixels white = Read(image);
  ASSERT_EQ(white.size(), 100u);
  ASSERT_EQ(white[0].size(), 200u);
  for (const auto& row : white)
    for (uint32_t v : row) ASSERT_EQ(v, 0xFFFFFFu);

  QwiImage* red = Make("R");
  ASSERT_EQ(red->Set(kColorBack, Arg(Int(0x0000FF))), 0);
  ASSERT_EQ(red->Set(kImageSize, Arg(Ints({2, 3}))), 0);
  EXPECT_EQ(Read(red), (Pixels{{0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}}));
  // Scaling an existing image.
  ASSERT_EQ(red->Set(kImageSize, Arg(Ints({4, 5}))), 0);
  EXPECT_EQ(Size(red), std::make_pair(4.0, 5.0));
}

TEST_F(QwiImageTest, SizesAreCheckedBeforeAnythingIsMade) {
  QwiImage* image = Make();
  struct Case {
    Bytes argument;
    int code;
  };
  const Case cases[] = {
      {Ints({0, 10}), qwi_error::kDomain},
      {Ints({10, -1}), qwi_error::kDomain},
      {Ints({40000, 1}), qwi_error::kDomain},
      {Ints({20000, 20000}), qwi_error::kDomain},  // each side fits, the area does not
      {Ints({10}), qwi_error::kLength},
      {Ints({1, 2, 3}), qwi_error::kLength},
      {Text("ab"), qwi_error::kLength},
  };
  for (const Case& c : cases) EXPECT_EQ(image->Set(kImageSize, Arg(c.argument)), c.code);
  EXPECT_EQ(IntOf(image, kImageCount), 0);
  // The same limits hold for a matrix given as the bitmap.
  EXPECT_EQ(image->Set(kBitmap, Arg(Array(xarray::kInteger, {0, 3}, Data<int32_t>({})))),
            qwi_error::kDomain);
  EXPECT_EQ(image->Set(kBitmap, Arg(Array(xarray::kInteger, {1, 40000}, Data(std::vector<int32_t>(40000))))),
            qwi_error::kDomain);
  EXPECT_EQ(image->Set(kBitmap, Arg(Array(xarray::kFloat, {1, 1}, Data<double>({1.5})))),
            qwi_error::kDomain);
  EXPECT_EQ(image->Set(kBitmap, Arg(Ints({1, 2}))), qwi_error::kDomain);
  EXPECT_EQ(IntOf(image, kImageCount), 0);
}

TEST_F(QwiImageTest, BitmapRoundTripsItsColours) {
  QwiImage* image = Make();
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
  EXPECT_EQ(Read(image), kSix);
  EXPECT_EQ(Size(image), std::make_pair(2.0, 3.0));
  EXPECT_EQ(IntOf(image, kImageCount), 1);
  // A boolean matrix is read as the colours 0 and 1.
  ASSERT_EQ(image->Set(kBitmap, Arg(Array(xarray::kBoolean, {2, 2}, Data<uint32_t>({0x60000000})))), 0);
  EXPECT_EQ(Read(image), (Pixels{{0, 1}, {1, 0}}));
  // A result that does not fit asks for its length.
  EXPECT_EQ(image->Get(kBitmap, buffer.data(), 24), qwi_error::kWsFull);
  EXPECT_EQ(site.pendingResult, 20u + 4 * 4);
}

TEST_F(QwiImageTest, TransformsChangeThePixelsAsNamed) {
  struct Case {
    std::string name;
    std::vector<double> numbers;
    Pixels expected;
  };
  const uint32_t r = 0x0000FF, g = 0x00FF00, b = 0xFF0000, k = 0, w = 0xFFFFFF, m = 0x808080;
  const Case cases[] = {
      {"Flip", {}, {{k, w, m}, {r, g, b}}},
      {"flop", {}, {{b, g, r}, {m, w, k}}},
      {"Rotate", {90}, {{k, r}, {w, g}, {m, b}}},
      {"Rotate", {180, 7}, {{m, w, k}, {b, g, r}}},
      {"Roll", {1, 0}, {{b, r, g}, {m, k, w}}},
      {"Roll", {0, 1}, {{k, w, m}, {r, g, b}}},
      {"Crop", {1, 2, 2, 0}, {{b}, {m}}},
      {"Crop", {2, 1, 0, 1}, {{k, w}}},
      {"Scale", {6, 4}, {{r, r, g, g, b, b}, {r, r, g, g, b, b}, {k, k, w, w, m, m}, {k, k, w, w, m, m}}},
      {"Scale", {3, 2, 99}, kSix},
      // Black or white by each pixel's intensity against half the range.
      {"Threshold", {65535.0 / 2}, {{k, w, k}, {k, w, w}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system.Destroy();
    QwiImage* image = Make();
    ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
    const int code = c.numbers.empty() ? image->Set(kTransform, Arg(Text(Internal(c.name))))
                                       : Transform(image, c.name, c.numbers);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(Read(image), c.expected);
  }
}

TEST_F(QwiImageTest, EveryTransformRunsOnAnImage) {
  // Each name with a set of numbers it takes: the library call behind each
  // form must take them as given (a wrong signature shows under the
  // sanitizers) and answer success on an ordinary image.
  const std::vector<std::pair<std::string, std::vector<double>>> calls = {
      {"Despeckle", {}},       {"Enhance", {}},         {"Equalize", {}},
      {"Flip", {}},            {"Flop", {}},            {"Magnify", {}},
      {"Minify", {}},          {"Normalize", {}},       {"BlackThreshold", {0x404040}},
      {"WhiteThreshold", {0xC0C0C0}}, {"Rotate", {30}}, {"Shear", {10, 5}},
      {"Roll", {3, 4}},        {"Scale", {10, 12}},     {"Crop", {4, 4, 1, 1}},
      {"Implode", {0.5}},      {"MedianFilter", {1}},   {"Edge", {1}},
      {"Gamma", {1.5}},        {"OilPaint", {2}},       {"RadialBlur", {10}},
      {"ReduceNoise", {1}},    {"Spread", {2}},         {"Swirl", {90}},
      {"Threshold", {30000}},  {"Solarize", {30000}},   {"Blur", {1, 0.5}},
      {"Charcoal", {1, 0.5}},  {"Emboss", {1, 0.5}},    {"GaussianBlur", {1, 0.5}},
      {"Sharpen", {1, 0.5}},   {"Wave", {2, 8}},        {"MotionBlur", {2, 1, 45}},
      {"Level", {0, 1, 65535}}, {"UnsharpMask", {1, 0.5, 1}}, {"UnsharpMask", {1, 0.5, 1, 0.05}},
  };
  QwiImage* image = Make();
  for (const auto& [name, numbers] : calls) {
    SCOPED_TRACE(name);
    ASSERT_EQ(image->Set(kImageSize, Arg(Ints({16, 16}))), 0);
    const int code = numbers.empty() ? image->Set(kTransform, Arg(Text(Internal(name))))
                                     : Transform(image, name, numbers);
    EXPECT_EQ(code, 0);
    EXPECT_GT(IntOf(image, kImageCount), 0);
  }
}

TEST_F(QwiImageTest, TransformsRefuseWhatTheyCannotDo) {
  QwiImage* image = Make();
  // Without an image the library's transform fails: that is an error, not
  // success.
  EXPECT_EQ(image->Set(kTransform, Arg(Text(Internal("Flip")))), qwi_error::kDomain);
  EXPECT_EQ(Transform(image, "Rotate", {45}), qwi_error::kDomain);
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
  struct Case {
    Bytes argument;
    int code;
  };
  const Case cases[] = {
      {Call("Roll", {10, 20, 30}), qwi_error::kDomain},  // Roll takes exactly two
      {Call("Crop", {1, 1, 0}), qwi_error::kDomain},
      {Call("Nonsense", {1}), qwi_error::kDomain},
      {Text(Internal("Rotate")), qwi_error::kDomain},    // needs its angle
      {Call("Flip", {1}), qwi_error::kDomain},            // takes nothing
      {Nested({Text(Internal("Blur")), Text(Internal("x")), Int(1)}), qwi_error::kDomain},
      {Int(5), qwi_error::kDomain},
      {Call("Scale", {0, 10}), qwi_error::kDomain},
      {Call("Scale", {40000, 1}), qwi_error::kDomain},
      {Call("Scale", {20000, 20000}), qwi_error::kDomain},
      {Call("Crop", {1e9, 1, 0, 0}), qwi_error::kDomain},
      {Call("Roll", {1e12, 0}), qwi_error::kDomain},
      {Call("Blur", {1e6, 1}), qwi_error::kDomain},        // a kernel a million wide
      {Call("GaussianBlur", {0, 5000}), qwi_error::kDomain},
      {Call("Wave", {1e6, 10}), qwi_error::kDomain},
      {Text(std::string(300, 'a')), qwi_error::kLength},
  };
  for (const Case& c : cases) EXPECT_EQ(image->Set(kTransform, Arg(c.argument)), c.code);
  EXPECT_EQ(Read(image), kSix);  // none of them touched the image
  // Magnify refuses to grow past the largest image.
  ASSERT_EQ(image->Set(kImageSize, Arg(Ints({100, 17000}))), 0);
  EXPECT_EQ(image->Set(kTransform, Arg(Text(Internal("Magnify")))), qwi_error::kDomain);
}

TEST_F(QwiImageTest, BackgroundColourFillsWhatRotationUncovers) {
  QwiImage* image = Make();
  ASSERT_EQ(image->Set(kColorBack, Arg(Int(0x00FF00))), 0);
  EXPECT_EQ(IntOf(image, kColorBack), 0x00FF00);
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(Pixels(8, std::vector<uint32_t>(8, 0))))), 0);
  ASSERT_EQ(Transform(image, "Rotate", {45}), 0);
  const Pixels turned = Read(image);
  ASSERT_GT(turned.size(), 8u);
  EXPECT_EQ(turned[0][0] & 0xFFFFFF, 0x00FF00u);  // a corner: background
  EXPECT_EQ(turned[turned.size() / 2][turned[0].size() / 2], 0u);
  // The defaults read as white.
  ASSERT_EQ(image->Set(kColorBack, Arg(Int(-2))), 0);
  EXPECT_EQ(IntOf(image, kColorBack), 16777215);
  EXPECT_EQ(image->Set(kColorBack, Arg(Text("red"))), qwi_error::kDomain);
}

TEST_F(QwiImageTest, StyleDecidesWhetherLoadsReplaceOrAdd) {
  const std::string file = folder / "one.png";
  QwiImage* maker = Make("M");
  ASSERT_EQ(maker->Set(kBitmap, Arg(Matrix(kSix))), 0);
  ASSERT_EQ(Save(maker, file), 0);

  QwiImage* adding = Make("A");
  ASSERT_EQ(adding->Set(kStyle, Arg(Int(3))), 0);
  EXPECT_EQ(IntOf(adding, kStyle), 1);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(Load(adding, file), 0);
  EXPECT_EQ(IntOf(adding, kImageCount), 3);
  EXPECT_EQ(IntOf(adding, kImageIndex), 3);
  ASSERT_EQ(adding->Set(kImageIndex, Arg(Int(1))), 0);
  EXPECT_EQ(IntOf(adding, kImageIndex), 1);
  EXPECT_EQ(adding->Set(kImageIndex, Arg(Int(0))), qwi_error::kIndex);
  EXPECT_EQ(adding->Set(kImageIndex, Arg(Int(4))), qwi_error::kIndex);

  QwiImage* replacing = Make("B");
  for (int k = 0; k < 3; ++k) ASSERT_EQ(Load(replacing, file), 0);
  EXPECT_EQ(IntOf(replacing, kImageCount), 1);
  EXPECT_EQ(Read(replacing), kSix);
  // A load that fails leaves the image that was there.
  EXPECT_EQ(Load(replacing, folder / "missing.png"), qwi_error::kDomain);
  EXPECT_EQ(IntOf(replacing, kImageCount), 1);
  EXPECT_EQ(Read(replacing), kSix);
}

TEST_F(QwiImageTest, FilesRoundTripThroughEachFormat) {
  // Four colours: every format here keeps them exactly, JPEG nearly.
  const Pixels four = {{0x0000FF, 0x00FF00, 0xFF0000, 0x000000},
                       {0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000},
                       {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00},
                       {0xFF0000, 0x000000, 0xFFFFFF, 0x0000FF}};
  QwiImage* maker = Make("M");
  ASSERT_EQ(maker->Set(kBitmap, Arg(Matrix(Pixels(16, std::vector<uint32_t>(16, 0))))), 0);
  ASSERT_EQ(maker->Set(kBitmap, Arg(Matrix(four))), 0);
  const std::map<std::string, std::string> formats = {
      {"png", "PNG"}, {"bmp", "BMP"}, {"gif", "GIF"}, {"jpg", "JPEG"},
      {"ico", "ICO"}, {"pict", "PICT"}, {"xpm", "XPM"}};
  for (const auto& [extension, format] : formats) {
    SCOPED_TRACE(extension);
    const std::string file = folder / ("four." + extension);
    ASSERT_EQ(Save(maker, file), 0);
    QwiImage* reader = Make("R" + extension);
    ASSERT_EQ(Load(reader, file), 0);
    EXPECT_EQ(TextOfMember(reader, kFormat), format);
    const Pixels back = Read(reader);
    ASSERT_EQ(back.size(), 4u);
    ASSERT_EQ(back[0].size(), 4u);
    const int tolerance = extension == "jpg" ? 40 : 0;
    for (size_t y = 0; y < 4; ++y)
      for (size_t x = 0; x < 4; ++x)
        for (int shift : {0, 8, 16}) {
          const int got = int((back[y][x] >> shift) & 0xFF), want = int((four[y][x] >> shift) & 0xFF);
          ASSERT_LE(std::abs(got - want), tolerance) << y << " " << x;
        }
  }
  // The format member changes what a name without a known extension gets.
  ASSERT_EQ(maker->Set(kFormat, Arg(Text(Internal("GIF")))), 0);
  EXPECT_EQ(TextOfMember(maker, kFormat), "GIF");
  ASSERT_EQ(Save(maker, folder / "plain"), 0);
  std::ifstream in(folder / "plain", std::ios::binary);
  char magic[4] = {};
  in.read(magic, 3);
  EXPECT_EQ(std::string(magic, 3), "GIF");
  EXPECT_EQ(maker->Set(kFormat, Arg(Text(Internal("NOSUCHFORMAT")))), qwi_error::kFileIo);
}

TEST_F(QwiImageTest, FileNamesReachTheLibraryOnlyAsPlainPaths) {
  struct Case {
    std::string name;
    bool taken;
    std::string path;
  };
  const Case cases[] = {
      {"picture.png", true, "./picture.png"},
      {"/tmp/picture.png", true, "/tmp/picture.png"},
      {"dir/picture.png", true, "./dir/picture.png"},
      {":dir:picture.png", true, "./dir/picture.png"},
      {"tmp:picture.png", true, "/tmp/picture.png"},  // a colon path
      {"png:/tmp/picture.png", false, ""},
      {"text:/etc/passwd", false, ""},
      {"msl:./x", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    std::string path;
    EXPECT_EQ(QwiImagePlainPath(c.name, path), c.taken) << c.name;
    if (c.taken) EXPECT_EQ(path, c.path) << c.name;
  }
  QwiImage* image = Make();
  EXPECT_EQ(Load(image, "text:/etc/hostname"), qwi_error::kDomain);
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
  EXPECT_EQ(Save(image, "png:" + folder.path() + "/x.png"), qwi_error::kDomain);
  EXPECT_FALSE(std::filesystem::exists(folder / "x.png"));
}

TEST_F(QwiImageTest, ThePolicyKeepsTheLibraryToImageFiles) {
  QwiImage* image = Make();
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
  // Text, vector drawings and scripts dressed as images are not read; a
  // format outside the list is not written.
  const std::map<std::string, std::string> files = {
      {"words.png", "plain words\n"},
      {"drawing.png", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
                      "<image href='/etc/hostname'/></svg>"},
      {"script.png", "push graphic-context\nviewbox 0 0 4 4\nimage over 0,0 0,0 '/etc/hostname'\n"
                     "pop graphic-context\n"},
      {"drawing.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>"},
  };
  for (const auto& [name, content] : files) {
    std::ofstream(folder / name) << content;
    EXPECT_EQ(Load(image, folder / name), qwi_error::kDomain) << name;
  }
  EXPECT_EQ(Save(image, folder / "out.txt"), qwi_error::kDomain);
  EXPECT_EQ(Save(image, folder / "out.tiff"), qwi_error::kDomain);
  EXPECT_EQ(Read(image), kSix);
}

// Every format a save offers, by the extension that asks for it, over a
// file of the user's: the file holds that format whole, or (a format the
// library here does not write) the save is refused with the reason and the
// old file stays as it was, with nothing left beside it.  The raster
// formats, which the policy lets the library read and write, are written.
TEST_F(QwiImageTest, ASaveWritesTheFormatItsNameAsksForOrLeavesTheOldFile) {
  QwiImage* image = Make();
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
  const std::string ownFormat = TextOfMember(image, kFormat);
  const std::string precious = "precious\n";
  for (const QwiImageSaveFormat& row : kQwiImageSaveFormats) {
    for (const char* extension : row.extensions) {
      if (extension == nullptr) continue;
      for (const std::string& spelled : {std::string(extension), Upper(extension)}) {
        SCOPED_TRACE(spelled);
        const std::string path = folder / ("old." + spelled);
        std::ofstream(path) << precious;
        const auto before = NamesIn(folder.path());
        site.failures.clear();
        const int code = Save(image, path);
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (code == 0) {
          ASSERT_GE(bytes.size(), row.at + row.signature.size());
          EXPECT_EQ(bytes.substr(row.at, row.signature.size()), row.signature);
        } else {
          EXPECT_FALSE(row.raster) << "the policy lets the library write " << row.format;
          EXPECT_EQ(code, qwi_error::kDomain);
          EXPECT_EQ(bytes, precious);
          ASSERT_EQ(site.failures.size(), 1u);
          EXPECT_EQ(site.failures[0].rfind("Cannot write the image file " + path +
                                               ": the image library here does not write " + row.format + " files",
                                           0),
                    0u)
              << site.failures[0];
          // In the user's words: not the library's own message, which
          // names its source files and lines.
          for (const char* library : {" @ ", "error/", ".c/", "`"})
            EXPECT_EQ(site.failures[0].find(library), std::string::npos) << site.failures[0];
        }
        EXPECT_EQ(NamesIn(folder.path()), before);
      }
    }
  }
  // The image keeps its own format through the saves.
  EXPECT_EQ(TextOfMember(image, kFormat), ownFormat);
  // A name that asks for no format the object writes is refused before
  // anything is written; one without an extension, from an image without
  // a format of its own, too.
  for (const std::string& name : {std::string("old.tiff"), std::string("plain")}) {
    const std::string path = folder / name;
    std::ofstream(path) << precious;
    site.failures.clear();
    EXPECT_EQ(Save(image, path), qwi_error::kDomain) << name;
    ASSERT_EQ(site.failures.size(), 1u) << name;
    EXPECT_EQ(site.failures[0].rfind("Cannot write the image file " + path + ": ", 0), 0u) << site.failures[0];
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), precious);
  }
}

// A name is the file written, character for character: the library is
// never handed a name it might read a pattern or a scene in ("%d", "[1]"),
// and a file such a pattern would name stays as it was.
TEST_F(QwiImageTest, TheFileWrittenIsTheFileNamed) {
  QwiImage* image = Make();
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
  ASSERT_EQ(image->Set(kFormat, Arg(Text(Internal("PNG")))), 0);
  const struct {
    const char* name;
    const char* lookalike;  // what the library would have made of it
  } cases[] = {{"PIC%d.png", "PIC0.png"}, {"ACCT%d.gif", "ACCT0.gif"}, {"MYWS%d", "MYWS0"},
               {"T1%d.png", "T10.png"},   {"x[1].png", "x.png"},      {"*ü%s.bmp", "*ü.bmp"}};
  int readers = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder / c.lookalike) << "the user's";
    auto expected = NamesIn(folder.path());
    expected.insert(c.name);
    ASSERT_EQ(image->Set(kSave, Arg(Text(HostTextToInternal(folder / c.name)))), 0);
    EXPECT_EQ(NamesIn(folder.path()), expected);
    std::ifstream kept(folder / c.lookalike);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "the user's");
    QwiImage* reader = Make("R" + std::to_string(++readers));
    ASSERT_EQ(reader->Set(kLoad, Arg(Text(HostTextToInternal(folder / c.name)))), 0);
    EXPECT_EQ(Read(reader), kSix);
  }
}

TEST_F(QwiImageTest, AFileClaimingAHugeImageIsRefusedBeforeItsPixelsAreRead) {
  // A PNG header of 100000 by 2 pixels (with a good check sum) and no data.
  auto crc = [](const std::vector<uint8_t>& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t byte : bytes) {
      c ^= byte;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  auto big = [](std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
  };
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
  big(chunk, 100000);
  big(chunk, 2);
  chunk.insert(chunk.end(), {8, 2, 0, 0, 0});
  big(file, 13);
  file.insert(file.end(), chunk.begin(), chunk.end());
  big(file, crc(chunk));
  std::ofstream(folder / "huge.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  QwiImage* image = Make();
  EXPECT_EQ(Load(image, folder / "huge.png"), qwi_error::kDomain);
  EXPECT_EQ(IntOf(image, kImageCount), 0);
}

TEST_F(QwiImageTest, QualityFormatsAndFileName) {
  QwiImage* image = Make();
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
  ASSERT_EQ(image->Set(kQuality, Arg(Int(40))), 0);
  EXPECT_EQ(IntOf(image, kQuality), 40);
  EXPECT_EQ(image->Set(kQuality, Arg(Int(-1))), qwi_error::kDomain);
  EXPECT_EQ(image->Set(kQuality, Arg(Int(101))), qwi_error::kDomain);
  ASSERT_EQ(image->Get(kFormats, buffer.data(), int64_t(buffer.size())), 0);
  std::vector<std::string> names = TextsOf(buffer.data());
  for (std::string& name : names)
    for (char& c : name) c = char(InternalToHostChar(uint8_t(c)));
  for (const char* wanted : {"PNG", "JPEG", "GIF", "BMP"})
    EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
  // Too little room asks for enough.
  EXPECT_EQ(image->Get(kFormats, buffer.data(), 64), qwi_error::kWsFull);
  EXPECT_GT(site.pendingResult, 64u);
  EXPECT_EQ(image->Get(kFormats, buffer.data(), int64_t(site.pendingResult)), 0);

  const std::string file = folder / "named.png";
  ASSERT_EQ(Save(image, file), 0);
  ASSERT_EQ(image->Set(kFile, Arg(Text(Internal(file)))), 0);
  EXPECT_EQ(TextOfMember(image, kFile), file);
}

// A file that cannot be written is refused with the system's reason (it
// was a bare DOMAIN ERROR); a file chosen in the dialog whose name is
// longer than the object takes is refused with the reason, never cut to
// another name (nothing happened, and the program was told nothing).
TEST_F(QwiImageTest, WhatCannotBeWrittenOrNamedIsRefusedWithTheReason) {
  QwiImage* image = Make();
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
  std::filesystem::create_directories(folder / "taken.png");
  const struct {
    std::string name, reason;
  } unwritable[] = {
      {folder / "no such folder/x.png", "No such file or directory"},
      {folder / "taken.png", "Is a directory"},
  };
  for (const auto& c : unwritable) {
    site.failures.clear();
    EXPECT_EQ(Save(image, c.name), qwi_error::kDomain) << c.name;
    EXPECT_EQ(site.failures, std::vector<std::string>{"Cannot write the image file " + c.name + ": " + c.reason});
  }

  // A folder whose path alone is longer than the 998 characters a name
  // may have, with an image in it.
  zelk::testing::StartHeadlessWindows();
  std::filesystem::path deep = folder.path();
  for (char c : std::string("abcde")) deep /= std::string(200, c);
  std::filesystem::create_directories(deep);
  ASSERT_EQ(Save(image, folder / "six.png"), 0);
  std::filesystem::copy_file(folder / "six.png", deep / "six.png");
  // Saved under a new name, loaded from the image there.
  for (const auto& choice : {std::pair{kSave, "new.png"}, std::pair{kLoad, "six.png"}}) {
    const std::string name = choice.second;
    SCOPED_TRACE(name);
    const uint64_t timer = os::AddTimer(0, 20, [&] {
      if (TFileDialogForm* form = RunningFileDialog()) {
        form->GoTo(deep.string());
        form->SetName(name);
        form->Confirm();
      }
    });
    site.failures.clear();
    EXPECT_EQ(image->Set(choice.first, Arg(Text(""))), qwi_error::kDomain);
    os::CancelTimer(timer);
    // The path as this system writes it, not the dialog's colon form.
    EXPECT_EQ(site.failures, std::vector<std::string>{"The file chosen, " + (deep / name).string() +
                                                      ", has a name longer than the 998 characters an Image "
                                                      "object takes"});
  }
  EXPECT_FALSE(std::filesystem::exists(deep / "new.png"));
  EXPECT_EQ(IntOf(image, kImageCount), 1) << "nothing was loaded";
}

// The format chosen in the save dialog is the one written for a name
// without an extension of its own, whatever dots the folders hold.
TEST_F(QwiImageTest, TheDialogsFormatNamesTheFormatOfANameWithoutExtension) {
  QwiImage* image = Make();
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
  zelk::testing::StartHeadlessWindows();
  for (const char* where : {"plain", "my.dir"}) {
    SCOPED_TRACE(where);
    const std::filesystem::path inside = folder / where;
    std::filesystem::create_directories(inside);
    const uint64_t timer = os::AddTimer(0, 20, [&] {
      if (TFileDialogForm* form = RunningFileDialog()) {
        form->GoTo(inside.string());
        form->ChooseFilterEntry(1);  // JPEG
        form->SetName("pic");
        form->Confirm();
      }
    });
    site.failures.clear();
    EXPECT_EQ(image->Set(kSave, Arg(Text(""))), 0);
    os::CancelTimer(timer);
    EXPECT_EQ(site.failures, std::vector<std::string>{});
    std::ifstream in(inside / "pic", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");
  }
}

// A name chosen in the save dialog that the object refuses is told as the
// path this system writes (not the dialog's colon form).
TEST_F(QwiImageTest, ARefusalOfADialogsChoiceShowsItsPath) {
  QwiImage* image = Make();
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
  zelk::testing::StartHeadlessWindows();
  const uint64_t timer = os::AddTimer(0, 20, [&] {
    if (TFileDialogForm* form = RunningFileDialog()) {
      form->GoTo(folder.path());
      form->SetName("picture.tiff");
      form->Confirm();
    }
  });
  site.failures.clear();
  EXPECT_EQ(image->Set(kSave, Arg(Text(""))), qwi_error::kDomain);
  os::CancelTimer(timer);
  ASSERT_EQ(site.failures.size(), 1u);
  EXPECT_EQ(site.failures[0].rfind("Cannot write the image file " + (folder / "picture.tiff") + ": ", 0), 0u)
      << site.failures[0];
}

// An ICO file holds images up to 256 pixels across and down: a larger
// image is refused with the size the format holds, and nothing is written.
TEST_F(QwiImageTest, AnIconTooLargeIsRefusedWithTheSizeItHolds) {
  QwiImage* image = Make();
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(Pixels(400, std::vector<uint32_t>(600, 0x808080u))))), 0);
  site.failures.clear();
  EXPECT_EQ(Save(image, folder / "big.ico"), qwi_error::kDomain);
  ASSERT_EQ(site.failures.size(), 1u);
  EXPECT_NE(site.failures[0].find("an ICO file holds an image of at most 256 by 256 pixels, and this one is 600 by 400"),
            std::string::npos)
      << site.failures[0];
  EXPECT_FALSE(std::filesystem::exists(folder / "big.ico"));
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
  EXPECT_EQ(Save(image, folder / "small.ico"), 0);
}

TEST_F(QwiImageTest, DrawingIsWrittenBackWhenTheImageIsNextNeeded) {
  QwiImage* image = Make();
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
  int code = 0;
  Graphics::TBitmap* canvas = image->BeginDrawing(code);
  ASSERT_NE(canvas, nullptr);
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(image->drawn);
  ASSERT_EQ(canvas->GetWidth(), 3);
  ASSERT_EQ(canvas->GetHeight(), 2);
  // The bitmap holds the image exactly; paint one pixel yellow.
  EXPECT_EQ(canvas->GetGWorld().ReadPixel32(2, 1) & 0xFFFFFF, 0x808080u);
  canvas->GetGWorld().WritePixel32(0, 1, 0xFFFFFF00u);
  EXPECT_EQ(image->BeginDrawing(code), canvas);  // further draws paint on it
  Pixels expected = kSix;
  expected[1][0] = 0x00FFFF;
  EXPECT_EQ(Read(image), expected);
  EXPECT_FALSE(image->drawn);
  EXPECT_EQ(canvas->GetWidth(), 0);  // emptied until the next draw

  // With style 0 a new image drops pending drawing instead.
  canvas = image->BeginDrawing(code);
  canvas->GetGWorld().WritePixel32(0, 0, 0xFF000000u);
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
  EXPECT_EQ(Read(image), kSix);

  // The draw method paints on the image itself; a bad command changes nothing.
  const Bytes red = Nested({Nested({Text("pen"), Int(1), Int(255)}),
                            Nested({Text("brush"), Int(1), Int(255)}),
                            Nested({Text("rect"), Int(0), Int(0), Int(2), Int(3)})});
  ASSERT_EQ(image->Set(kDraw, Arg(red)), 0);
  EXPECT_EQ(Read(image), Pixels(2, std::vector<uint32_t>(3, 0x0000FFu)));
  EXPECT_NE(image->Set(kDraw, Arg(Text("nosuchcommand"))), 0);
  EXPECT_EQ(Read(image), Pixels(2, std::vector<uint32_t>(3, 0x0000FFu)));
}

TEST_F(QwiImageTest, CopyAndPasteGoThroughTheClipboardAsAPicture) {
  QwiImage* image = Make();
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
  ASSERT_EQ(image->Get(kCopy, buffer.data(), int64_t(buffer.size())), 0);
  QwiImage* other = Make("O");
  ASSERT_EQ(other->Get(kPaste, buffer.data(), int64_t(buffer.size())), 0);
  EXPECT_EQ(IntOf(other, kImageCount), 1);
  EXPECT_EQ(Read(other), kSix);
  // Nothing on the clipboard: nothing happens.
  Clipboard().clear();
  ASSERT_EQ(other->Get(kPaste, buffer.data(), int64_t(buffer.size())), 0);
  EXPECT_EQ(IntOf(other, kImageCount), 1);
}

// A viewer that counts what it is told.
class CountingViewer : public QwiImageViewer {
 public:
  void ImageAttached(QwiImage*) override {}
  bool ImageUpdating() const override { return updating; }
  void ImageChanged() override { ++changes; }
  void ImageGone(QwiImage*) override { ++gone; }
  bool updating = true;
  int changes = 0;
  int gone = 0;
};

TEST_F(QwiImageTest, ChangesReachTheViewerWhileItUpdates) {
  CountingViewer viewer;
  QwiImage* image = Make();
  image->viewer = &viewer;
  ASSERT_EQ(image->Set(kBitmap, Arg(Matrix(kSix))), 0);
  EXPECT_EQ(viewer.changes, 1);
  viewer.updating = false;
  ASSERT_EQ(image->Set(kTransform, Arg(Text(Internal("Flip")))), 0);
  EXPECT_EQ(viewer.changes, 1);
  viewer.updating = true;
  ASSERT_EQ(Transform(image, "Rotate", {90}), 0);
  EXPECT_EQ(viewer.changes, 2);
  // A failed transform tells nothing.
  EXPECT_EQ(Transform(image, "Roll", {1, 2, 3}), qwi_error::kDomain);
  EXPECT_EQ(viewer.changes, 2);
  image->Destroy();
  EXPECT_EQ(viewer.gone, 1);
}

TEST(QwiImageLibrary, AMissingLibraryIsNamedInItsMessage) {
  std::string message;
  // Without the policy file the library is not started (checked while
  // no loader of the process has set the policy folder yet).
  MagickWandLoader unguarded({"libMagickWand-6.Q16.so.6"}, "/nonexistent");
  if (!MagickWandLibrary().Loaded()) {
    EXPECT_FALSE(unguarded.Load(message));
    EXPECT_NE(message.find("/nonexistent/policy.xml"), std::string::npos);
  }
  MagickWandLoader nowhere({"/nonexistent/libMagickWand-6.Q16.so.6"});
  EXPECT_FALSE(nowhere.Load(message));
  EXPECT_FALSE(nowhere.Loaded());
  EXPECT_EQ(message,
            "Could not load the ImageMagick library (/nonexistent/libMagickWand-6.Q16.so.6) - "
            "check ImageMagick is properly installed");
  // A library without the entry points is closed again, without a message.
  MagickWandLoader wrong({"libc.so.6"});
  EXPECT_FALSE(wrong.Load(message));
  EXPECT_EQ(message, "");
}

TEST_F(QwiImageTest, WithoutTheLibraryNoImageIsMadeAndTheTaskIsTold) {
  MagickWandLoader& library = MagickWandLibrary();
  const std::vector<std::string> names = library.Names();
  library.Forget();
  library.SetNames({"/nonexistent/libMagickWand-6.Q16.so.6"});
  const int code = QwiCreateObject(&system, "I", {}, Arg(Text(Internal("Image"))));
  library.SetNames(names);
  std::string message;
  ASSERT_TRUE(library.Load(message));
  EXPECT_EQ(code, qwi_error::kFileNotInSystem);
  EXPECT_EQ(QwiFindObject(&site, "I", {}), nullptr);
  // Told to the task, whose request's error carries it: no box is run.
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(site.failures.size(), 1u);
  EXPECT_EQ(site.failures[0],
            "Could not load the ImageMagick library (/nonexistent/libMagickWand-6.Q16.so.6) - "
            "check ImageMagick is properly installed");
  // Loaded again, images are made as before.
  EXPECT_NE(Make("J"), nullptr);
}

}  // namespace
}  // namespace zelk::qwi_test
