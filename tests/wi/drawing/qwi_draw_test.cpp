// The drawing commands below the window application: cached pictures of
// several parts, failures of the drawing layer, values far outside every
// surface, and the drawing on the screen against "getbitmap".
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "components/controls/label.h"
#include "components/graphics/canvas.h"
#include "components/model/form.h"
#include "components/window_test_support.h"
#include "host/exchange/char_translation.h"
#include "platform/framework/window.h"
#include "platform/os/window.h"
#include "wi/drawing/qwi_draw.h"
#include "wi/forms/qwi_visible.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/qwi_test_support.h"
#include "wi/tasks/qwi_factory.h"
#include "wi/tasks/qwi_task_port.h"

namespace zelk::qwi_test {
namespace {

// A visible object over a label of 20 by 30 pixels.
class DrawnVisible : public QwiVisbase {
 public:
  DrawnVisible(QwiTaskSite* task, QwiObj* parent, TComponent* owner) : QwiVisbase(task, "D", parent) {
    classNumber = 5;
    scaleMode = 3;
    auto* label = new TLabel(owner);
    label->Width.Set(30);
    label->Height.Set(20);
    nativeControl = label;
  }
};

// A canvas whose fills fail, as a canvas whose surface has gone bad might.
class FailingCanvas : public TCanvas {
 public:
  void Rectangle(int32_t, int32_t, int32_t, int32_t) override { throw std::runtime_error("gone"); }
};

Bytes Matrix(uint32_t rows, uint32_t columns, const std::vector<int32_t>& values) {
  return Array(xarray::kInteger, {rows, columns}, Data(values));
}
Bytes FloatMatrix(uint32_t rows, uint32_t columns, const std::vector<double>& values) {
  return Array(xarray::kFloat, {rows, columns}, Data(values));
}
Bytes Float(double v) { return Array(xarray::kFloat, {}, Data<double>({v})); }

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zelk::testing::StartHeadlessWindows();
    site.system = &system;
    form.reset(new TForm());
    object = new DrawnVisible(&site, &system, form.get());
    system.firstChild = object;
  }
  void TearDown() override {
    while (system.firstChild != nullptr) system.firstChild->Destroy();
  }
  int Draw(const Bytes& command) { return object->Set(qwi::kMemberDraw, Arg(command)); }
  // The pixel matrix "getbitmap" answers, rows of colour values.
  std::vector<std::vector<int32_t>> GetBitmap() {
    std::vector<std::vector<int32_t>> rows;
    EXPECT_EQ(Draw(Text("getbitmap")), 0);
    const auto& result = system.pendingLargeResult;
    if (!result) return rows;
    const uint8_t* a = result->data();
    EXPECT_EQ(Word(a + 8) & 0xFF, xarray::kInteger);
    const uint32_t height = Word(a + 12), width = Word(a + 16);
    for (uint32_t r = 0; r < height; ++r) {
      rows.emplace_back();
      for (uint32_t c = 0; c < width; ++c) rows.back().push_back(Int32(a + 20 + 4 * (r * width + c)));
    }
    return rows;
  }

  FakeSite site;
  QwiSystem system{&site};
  std::unique_ptr<TForm> form;
  DrawnVisible* object = nullptr;
};

TEST_F(DrawTest, EachPartOfABitmapCommandDrawsItsOwnPicture) {
  const Bytes red = Matrix(2, 2, {255, 255, 255, 255});
  const Bytes blue = Matrix(2, 2, {16711680, 16711680, 16711680, 16711680});
  ASSERT_EQ(Draw(Nested({Text("bitmap"), Nested({red, Int(0), Int(0)}), Nested({blue, Int(0), Int(10)})})), 0);
  // Drawn again from the list (each part's cached bitmap): red, then blue.
  auto pixels = GetBitmap();
  ASSERT_EQ(pixels.size(), 20u);
  EXPECT_EQ(pixels[0][0], 255);
  EXPECT_EQ(pixels[1][11], 16711680);
  EXPECT_EQ(pixels[5][5], 16777215);
  // A bare matrix part is drawn at the top-left corner with its own bitmap.
  ASSERT_EQ(Draw(Text("reset")), 0);
  ASSERT_EQ(Draw(Nested({Text("bitmap"), Nested({red, Int(5), Int(5)}), blue})), 0);
  pixels = GetBitmap();
  EXPECT_EQ(pixels[0][0], 16711680);
  EXPECT_EQ(pixels[6][6], 255);
}

TEST_F(DrawTest, FailuresOfTheCanvasFailTheCommandAndSkipThePaint) {
  FailingCanvas canvas;
  DrawContext context(object, &canvas);
  const Bytes rect = Nested({Text("rect"), Int(1), Int(1), Int(5), Int(5)});
  EXPECT_NE(context.Command(Arg(rect), true, nullptr), 0);
  EXPECT_TRUE(context.Records().empty());
  // A record that fails on a replay is skipped; the others still draw.
  object->autodraw = true;
  DrawContext drawn(object, object->Control()->Canvas.canvas);
  ASSERT_EQ(drawn.Command(Arg(rect), true, nullptr), 0);
  EXPECT_NO_THROW(drawn.ReplayOn(&canvas));
  EXPECT_EQ(drawn.Records().size(), 1u);
}

TEST_F(DrawTest, ValuesFarOutsideTheSurfaceAreClipped) {
  // Huge positions, lengths and user extents, and extents so small that
  // every position overflows: nothing drawn on the surface, nothing fails.
  const struct {
    const char* what;
    Bytes command;
  } cases[] = {
      {"line", Nested({Text("line"), FloatMatrix(2, 2, {0, 0, 1e300, -1e300})})},
      {"rect", Nested({Text("rect"), Float(1e18), Float(-1e18), Float(1e300), Float(1e300)})},
      {"ellipse", Nested({Text("ellipse"), Float(-1e12), Float(-1e12), Float(3e12), Float(3e12)})},
      {"circle", Nested({Text("circle"), Float(5), Float(5), Float(1e200), Int(1), Int(10), Int(80), Int(7), Int(30)})},
      {"poly", Nested({Text("poly"), FloatMatrix(3, 2, {1e100, 0, 0, 1e100, -1e100, -1e100})})},
      {"scale", Nested({Text("scale"), Float(1e-300), Float(1e-300)})},
      {"text", Nested({Text("text"), Text("abc"), Float(1e300), Float(-1e300)})},
      {"rect in tiny units", Nested({Text("rect"), Int(1), Int(1), Int(5), Int(5)})},
  };
  for (const auto& c : cases) EXPECT_EQ(Draw(c.command), 0) << c.what;
  const auto pixels = GetBitmap();
  ASSERT_EQ(pixels.size(), 20u);
  // A surface of no pixels: an empty matrix, and a user scale over it.
  object->Control()->Width.Set(0);
  object->Control()->Height.Set(0);
  EXPECT_EQ(Draw(Nested({Text("scale"), Int(100), Int(100)})), 0);
  EXPECT_EQ(Draw(Nested({Text("line"), Matrix(2, 2, {0, 0, 50, 50})})), 0);
  EXPECT_TRUE(GetBitmap().empty());
}

TEST_F(DrawTest, DestroyingTheObjectFreesItsDrawing) {
  const Bytes red = Matrix(1, 1, {255});
  ASSERT_EQ(Draw(Nested({Text("bitmap"), red, Int(1), Int(1)})), 0);
  ASSERT_NE(object->drawContext, nullptr);
  EXPECT_EQ(object->drawContext->Records().size(), 1u);
  // The sanitizer build reports what is left behind.
  object->Destroy();
  object = nullptr;
}

}  // namespace
}  // namespace zelk::qwi_test

namespace zelk::testing {
namespace {

// The drawing on the screen, pixel for pixel, is what "getbitmap" answers,
// also after the window was covered and drawn again.
class ScreenDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWindowingObjects(h.frontEnd);
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.SessionReady());
  }
  QwiObj* Find(const std::string& name) {
    auto* port = dynamic_cast<QwiTaskPort*>(h.frontEnd.FirstShell()->task->windowing.get());
    if (port == nullptr) return nullptr;
    return QwiFindObjectIn(&port->System(), HostToInternalString(name), "");
  }
  // The form's content as colour values quantised to five bits a
  // component, as "getbitmap" stores them.
  std::vector<int32_t> Screen(QwiObj* object) {
    auto* form = dynamic_cast<TForm*>(object->nativeControl);
    EXPECT_NE(form, nullptr);
    form->Select();
    EXPECT_TRUE(h.Settle());
    std::vector<int32_t> pixels;
    for (uint32_t p : form->GetSystemWindow()->Snapshot()) {
      const int32_t r = (p >> 16) & 0xF8, g = (p >> 8) & 0xF8, b = p & 0xF8;
      pixels.push_back(r | g << 8 | b << 16);
    }
    return pixels;
  }
  std::vector<int32_t> GetBitmap(QwiObj* object, int32_t& height, int32_t& width) {
    std::vector<int32_t> pixels;
    EXPECT_EQ(object->drawContext->Command(qwi_test::Arg(qwi_test::Text("getbitmap")), true, nullptr), 0);
    const auto& result = object->System()->pendingLargeResult;
    if (!result) return pixels;
    const uint8_t* a = result->data();
    height = int32_t(qwi_test::Word(a + 12));
    width = int32_t(qwi_test::Word(a + 16));
    for (int64_t k = 0; k < int64_t(height) * width; ++k) {
      const int32_t v = qwi_test::Int32(a + 20 + 4 * k);
      pixels.push_back(v & 0xF8F8F8);
    }
    return pixels;
  }
  AppHarness h;
};

TEST_F(ScreenDrawing, GetBitmapEqualsTheScreenAndAResizeRedrawsTheDrawing) {
  using namespace qwi_test;
  ASSERT_TRUE(h.TypeLine("'F' ⎕WI 'new' 'Form' ⋄ 'F' ⎕WI 'scale' 3 ⋄ 'F' ⎕WI 'border' 0 ⋄ 'F' ⎕WI 'size' 80 120"));
  QwiObj* form = Find("F");
  ASSERT_NE(form, nullptr);
  // The program's drawing, as its "draw" requests hand it over.
  const Bytes drawing = Nested({
      Nested({Text("scale"), Int(100), Int(100)}),
      Nested({Text("brush"), Int(1), Int(255)}),
      Nested({Text("circle"), Int(50), Int(50), Int(30)}),
      Nested({Text("pen"), Int(1), Int(16711680), Int(3)}),
      Nested({Text("line"), Array(xarray::kInteger, {3, 2}, Data<int32_t>({10, 10, 90, 50, 10, 90}))}),
      Nested({Text("mode"), Int(-1), Int(7)}),
      Nested({Text("brush"), Int(1), Int(65280)}),
      Nested({Text("rect"), Int(20), Int(20), Int(40), Int(40)}),
  });
  ASSERT_EQ(form->Set(qwi::kMemberDraw, Arg(drawing)), 0);
  ASSERT_NE(form->drawContext, nullptr);
  int32_t height = 0, width = 0;
  std::vector<int32_t> bitmap = GetBitmap(form, height, width);
  std::vector<int32_t> screen = Screen(form);
  ASSERT_EQ(height * width, int32_t(screen.size()));
  EXPECT_EQ(bitmap, screen);
  // Covered and uncovered: a repaint of the whole content shows the same.
  auto* control = dynamic_cast<TForm*>(form->nativeControl);
  control->GetSystemWindow()->InvalidateAll();
  EXPECT_EQ(Screen(form), bitmap);
  // Resized: "getbitmap" draws at the new size.  (The screen after a
  // resize is compared with a fresh drawing by the drawing transcript.)
  ASSERT_EQ(form->Set(qwi::kMemberSize, Arg(Ints({100, 60}))), 0);
  bitmap = GetBitmap(form, height, width);
  EXPECT_EQ(height, 100);
  EXPECT_EQ(width, 60);
}

}  // namespace
}  // namespace zelk::testing
