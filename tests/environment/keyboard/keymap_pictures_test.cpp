// The keymap editor's pictures in resources/keymap_pictures.zr: the two
// instructional pictures ('PICT' 130 and 131) and the palette's eraser
// ('PICT' 132).  They load from the application's resource file, decode and
// are the drawings made here; the instructional ones show whole in their
// panes, which cover no other pane of the editor, and the eraser fits the
// blank's cell of the palette.
//
// The drawings below are the pictures' source.  After changing one, write
// the resource file again with
//   ZELK_WRITE_KEYMAP_PICTURES=resources/keymap_pictures.zr \
//     build/zelk_unit_tests --gtest_filter='KeymapPictures.*'
// (run from the repository's top folder), then rebuild.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/front_end.h"
#include "components/media/image_pane.h"
#include "components/window_test_support.h"
#include "environment/dialogs/form_panes.h"
#include "environment/keyboard/keymap_edit_window.h"
#include "host/resources/resource_store.h"
#include "host/resources/stream.h"
#include "platform/gfx/font_catalog.h"
#include "platform/gfx/pict_codec.h"
#include "platform/gfx/picture.h"
#include "platform/gfx/port.h"

namespace zelk {
namespace {

using gfx::Point;
using gfx::Rect;
using gfx::RGBColor;

// The legend colours the keyboard picture uses.
constexpr RGBColor kShiftRed{0xFFFF, 0, 0}, kOptionShiftBlue{0, 0, 0xFFFF}, kOptionGreen{0, 0x8000, 0},
    kPlainBlack{0, 0, 0}, kPickedGrey{0xC000, 0xC000, 0xC000}, kFrameGrey{0x8000, 0x8000, 0x8000};
constexpr int32_t kPictureWidth = 200, kPictureHeight = 64;
// The eraser: a rubber block with its sleeve.
constexpr RGBColor kRubberPink{0xFFFF, 0xA0A0, 0xC0C0}, kSleeveBlue{0x4040, 0xA0A0, 0xE0E0},
    kEraserOutline{0x4040, 0x4040, 0x4040};
constexpr int32_t kEraserWidth = 16, kEraserHeight = 10;

void Text(gfx::Port& port, RGBColor colour, int32_t h, int32_t v, const std::string& text) {
  port.RGBForeColor(colour);
  port.MoveTo(h, v);
  port.DrawString(text);
}

void KeyCap(gfx::Port& port, const Rect& key) {
  port.RGBForeColor(gfx::kWhite);
  port.PaintRoundRect(key, 8, 8);
  port.RGBForeColor(kFrameGrey);
  port.FrameRoundRect(key, 8, 8);
}

// Drawn with shapes so that they need no APL font: the circle and the delta.
void Circle(gfx::Port& port, RGBColor colour, int32_t h, int32_t v) {
  port.RGBForeColor(colour);
  port.PenSize(2, 2);
  port.FrameOval({v, h, v + 13, h + 13});
  port.PenNormal();
}
void Delta(gfx::Port& port, RGBColor colour, int32_t h, int32_t v) {
  port.RGBForeColor(colour);
  port.FramePoly({{h + 6, v}, {h + 13, v + 13}, {h, v + 13}, {h + 6, v}});
}

// 130: one key and where its four legends stand, named by the modifier
// that types each.
gfx::Picture LegendsPicture() {
  gfx::Picture picture(Rect{0, 0, kPictureHeight, kPictureWidth});
  gfx::Port port(picture);
  port.TextFont(gfx::kSystemFontNumber);
  port.TextSize(12);
  const Rect key{6, 72, 58, 128};
  KeyCap(port, key);
  Text(port, kShiftRed, key.left + 7, key.top + 19, "A");
  Text(port, kPlainBlack, key.left + 7, key.bottom - 8, "a");
  Circle(port, kOptionShiftBlue, key.right - 20, key.top + 7);
  Delta(port, kOptionGreen, key.right - 20, key.bottom - 20);
  Text(port, kShiftRed, key.left - 6 - port.StringWidth("Shift"), key.top + 19, "Shift");
  Text(port, kPlainBlack, key.left - 6 - port.StringWidth("Key"), key.bottom - 8, "Key");
  Text(port, kOptionShiftBlue, key.right + 6, key.top + 19, "Alt+Shift");
  Text(port, kOptionGreen, key.right + 6, key.bottom - 8, "Alt");
  return picture;
}

// 131: a symbol picked from the palette and dropped on a key's Alt
// position, which shows its frame while the symbol is over it.
gfx::Picture DragPicture() {
  gfx::Picture picture(Rect{0, 0, kPictureHeight, kPictureWidth});
  gfx::Port port(picture);
  port.TextFont(gfx::kSystemFontNumber);
  port.TextSize(12);
  // A corner of the palette: two rows of three cells, the middle top one picked.
  constexpr int32_t kCell = 20, kLeft = 6, kTop = 12;
  port.RGBForeColor(gfx::kWhite);
  port.PaintRect({kTop, kLeft, kTop + 2 * kCell, kLeft + 3 * kCell});
  port.RGBForeColor(kPickedGrey);
  port.PaintRect({kTop, kLeft + kCell, kTop + kCell, kLeft + 2 * kCell});
  port.RGBForeColor(kFrameGrey);
  for (int32_t row = 0; row <= 2; ++row) {
    port.MoveTo(kLeft, kTop + row * kCell);
    port.LineTo(kLeft + 3 * kCell, kTop + row * kCell);
  }
  for (int32_t column = 0; column <= 3; ++column) {
    port.MoveTo(kLeft + column * kCell, kTop);
    port.LineTo(kLeft + column * kCell, kTop + 2 * kCell);
  }
  const char* symbols[] = {"+", "", "<", "=", ">", "*"};
  for (int cell = 0; cell < 6; ++cell)
    if (*symbols[cell])
      Text(port, kOptionShiftBlue, kLeft + cell % 3 * kCell + 6, kTop + cell / 3 * kCell + 15, symbols[cell]);
  Circle(port, kOptionShiftBlue, kLeft + kCell + 4, kTop + 4);

  // The way it goes: a line and its arrow head.
  port.RGBForeColor(kPlainBlack);
  port.PenSize(2, 2);
  port.MoveTo(72, 26);
  port.LineTo(116, 40);
  port.PenNormal();
  port.PaintPoly({{126, 44}, {112, 45}, {117, 34}, {126, 44}});

  // The key, its legends, and the symbol over its Alt position.
  const Rect key{6, 132, 58, 188};
  KeyCap(port, key);
  Text(port, kShiftRed, key.left + 7, key.top + 19, "Q");
  Text(port, kPlainBlack, key.left + 7, key.bottom - 8, "q");
  const Rect target{key.top + 27, key.left + 29, key.bottom - 3, key.right - 3};
  port.RGBForeColor(kOptionGreen);
  port.PenSize(2, 2);
  port.FrameRect(target);
  port.PenNormal();
  Circle(port, kOptionGreen, target.left + 6, target.top + 6);
  return picture;
}

// 132: the eraser the palette shows in the blank's cell; dropped on a
// key's quadrant it clears that legend.
gfx::Picture EraserPicture() {
  const Rect rubber{0, 0, kEraserHeight, kEraserWidth};
  const Rect sleeve{0, kEraserWidth / 2, kEraserHeight, kEraserWidth};
  gfx::Picture picture(rubber);
  gfx::Port port(picture);
  port.RGBForeColor(kRubberPink);
  port.PaintRect(rubber);
  port.RGBForeColor(kSleeveBlue);
  port.PaintRect(sleeve);
  port.RGBForeColor(kEraserOutline);
  port.FrameRect(rubber);
  port.FrameRect(sleeve);
  return picture;
}

struct DrawnPicture {
  int16_t id;
  const char* name;
  gfx::Picture (*draw)();
  int32_t width, height;
};
const DrawnPicture kPictures[] = {
    {130, "Keymap editor: the legends of a key", &LegendsPicture, kPictureWidth, kPictureHeight},
    {131, "Keymap editor: dragging a symbol onto a key", &DragPicture, kPictureWidth, kPictureHeight},
    {132, "Keymap editor: the palette's eraser", &EraserPicture, kEraserWidth, kEraserHeight},
};

std::string HexLines(const std::vector<uint8_t>& bytes) {
  std::string out;
  char digits[4];
  for (size_t i = 0; i < bytes.size(); i += 32) {
    out += "  hex \"";
    for (size_t j = i; j < std::min(bytes.size(), i + 32); ++j) {
      std::snprintf(digits, sizeof digits, "%02x", bytes[j]);
      out += digits;
    }
    out += "\"\n";
  }
  return out;
}

// Writes the resource file of the pictures when asked to (see the top).
void WritePicturesWhenAsked() {
  const char* path = std::getenv("ZELK_WRITE_KEYMAP_PICTURES");
  if (!path || !*path) return;
  std::ofstream out(path, std::ios::binary);
  out << "# The keymap editor's pictures: the instructional ones (panes 1004 and\n"
         "# 1005) and the eraser of the palette's blank.\n"
         "# Generated from the drawings in tests/environment/keyboard/keymap_pictures_test.cpp;\n"
         "# change them there and write this file again as that file says.\n";
  for (const DrawnPicture& drawn : kPictures)
    out << "\nresource 'PICT' " << drawn.id << " \"" << drawn.name << "\" {\n"
        << HexLines(gfx::WritePict(drawn.draw())) << "}\n";
  ASSERT_TRUE(out.good()) << path;
}

TEST(KeymapPictures, LoadFromTheResourceFileAndFitTheirPanes) {
  WritePicturesWhenAsked();
  setenv("XKB_DEFAULT_LAYOUT", "us", 1);
  testing::StartHeadlessWindows();
  testing::TestApplication app;
  FrontEnd frontEnd;
  frontEnd.settings.block.apl_keyboard = true;
  frontEnd.keymaps.Load(frontEnd.settings.block);
  TAPLKeymapEditWin editor(frontEnd, nullptr);
  for (const DrawnPicture& drawn : kPictures) {
    SCOPED_TRACE(drawn.id);
    auto data = ResourceStore::Application().Find(OSType("PICT"), drawn.id);
    ASSERT_TRUE(data.has_value());
    // The stored bytes are the drawing's: nothing edited by hand, nothing stale.
    EXPECT_EQ(std::vector<uint8_t>(data->begin(), data->end()), gfx::WritePict(drawn.draw()));
    gfx::Picture read;
    ASSERT_EQ(gfx::ReadPict(*data, read), 0);
    EXPECT_EQ(read.Frame().Width(), drawn.width);
    EXPECT_EQ(read.Frame().Height(), drawn.height);
    EXPECT_FALSE(read.IsEmpty());
    if (drawn.id == TAPLKeymapEditWin::kEraserPictureId) {
      // The palette draws it inside the blank's cell.
      ASSERT_NE(editor.EraserPicture(), nullptr);
      EXPECT_EQ(editor.EraserPicture()->Ops().size(), read.Ops().size());
      EXPECT_LT(drawn.width, editor.CellWidth());
      EXPECT_LT(drawn.height, editor.CellHeight());
      continue;
    }
    // The editor shows it whole, in its own pane.
    const TImage* pane = editor.PicturePane(drawn.id);
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->GetPicture(), nullptr);
    EXPECT_EQ(pane->GetPicture()->Ops().size(), read.Ops().size());
    EXPECT_GE(pane->Width.Get(), kPictureWidth);
    EXPECT_GE(pane->Height.Get(), kPictureHeight);
  }
  // They stand in the window, clear of every other pane but the background.
  auto bounds = [](const TControl& c) {
    return Rect{c.Top.Get(), c.Left.Get(), c.Top.Get() + c.Height.Get(), c.Left.Get() + c.Width.Get()};
  };
  const PaneIDT others[] = {1001, 1002, 1003, 1006, 5001, 5002};
  for (PaneIDT id : {TAPLKeymapEditWin::kLegendsPicturePane, TAPLKeymapEditWin::kDragPicturePane}) {
    SCOPED_TRACE(id);
    const Rect mine = bounds(*RequiredPane<TControl>(editor, id));
    EXPECT_GE(mine.left, 0);
    EXPECT_GE(mine.top, 0);
    EXPECT_LE(mine.right, editor.GetClientWidth());
    EXPECT_LE(mine.bottom, editor.GetClientHeight());
    std::vector<PaneIDT> clear(std::begin(others), std::end(others));
    clear.push_back(id == TAPLKeymapEditWin::kLegendsPicturePane ? TAPLKeymapEditWin::kDragPicturePane
                                                                 : TAPLKeymapEditWin::kLegendsPicturePane);
    for (PaneIDT other : clear) {
      const Rect theirs = bounds(*RequiredPane<TControl>(editor, other));
      EXPECT_TRUE(mine.right <= theirs.left || theirs.right <= mine.left || mine.bottom <= theirs.top ||
                  theirs.bottom <= mine.top)
          << "overlaps pane " << other;
    }
  }
}

}  // namespace
}  // namespace zelk
