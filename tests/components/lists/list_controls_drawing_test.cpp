// What the list, tree, grid and small controls draw, through a recording
// port whose operations are compared as lists: shapes with their colours,
// lines with their ends, text with its place.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "components/controls/colour_button.h"
#include "components/controls/panels.h"
#include "components/controls/resize_handle.h"
#include "components/grids/string_grid.h"
#include "components/lists/list_box.h"
#include "components/lists/tree_view.h"
#include "platform/gfx/gfx_test_support.h"
#include "platform/gfx/port.h"

namespace zelk {
namespace {

std::string Hex(gfx::RGBColor c) {
  char s[8];
  std::snprintf(s, sizeof s, "%02X%02X%02X", c.red >> 8, c.green >> 8, c.blue >> 8);
  return s;
}

// One line per operation: "paint rect T L B R RRGGBB", "line H1,V1-H2,V2
// RRGGBB", "text 'abc' H,V RRGGBB", ...
std::vector<std::string> Describe(const gfx::Picture& picture) {
  std::vector<std::string> out;
  for (const gfx::PictureOp& op : picture.Ops()) {
    char line[200];
    if (op.kind == gfx::PictureOp::Kind::kText) {
      std::snprintf(line, sizeof line, "text '%s' %d,%d %s", op.chars.c_str(), op.at.h, op.at.v, Hex(op.fore).c_str());
    } else if (op.kind == gfx::PictureOp::Kind::kShape && op.shape.kind == gfx::ShapeKind::kLine) {
      const auto& p = op.shape.points;
      std::snprintf(line, sizeof line, "line %d,%d-%d,%d %s", p[0].h, p[0].v, p[1].h, p[1].v, Hex(op.fore).c_str());
    } else if (op.kind == gfx::PictureOp::Kind::kShape) {
      const char* verbs[] = {"frame", "paint", "erase", "invert", "fill"};
      const char* kinds[] = {"rect", "oval", "roundrect", "arc", "poly", "region", "line"};
      const gfx::Rect& r = op.shape.rect;
      std::snprintf(line, sizeof line, "%s %s %d %d %d %d %s", verbs[int(op.verb)], kinds[int(op.shape.kind)], r.top,
                    r.left, r.bottom, r.right, Hex(op.verb == gfx::Verb::kErase ? op.back : op.fore).c_str());
    } else {
      std::snprintf(line, sizeof line, "bits");
    }
    out.push_back(line);
  }
  return out;
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override { gfx::FontCatalog::SetShared(&gfx::testing::PinnedFonts()); }
  void TearDown() override { gfx::FontCatalog::SetShared(nullptr); }
  // Draws a pane's own drawing into a recording port.
  std::vector<std::string> Record(LPane& pane) {
    gfx::Picture picture(gfx::Rect{-100, -100, 1000, 1000});
    gfx::Port port(picture, gfx::testing::PinnedFonts());
    pane.DrawSelf(port);
    return Describe(picture);
  }
};

std::vector<std::string> Lines(std::vector<std::string> all, const char* prefix) {
  std::vector<std::string> out;
  for (std::string& s : all) {
    if (s.rfind(prefix, 0) == 0) out.push_back(s);
  }
  return out;
}

TEST_F(Recording, BevelShapesAndStyles) {
  TBevel bevel(nullptr);
  bevel.ResizeFrameTo(10, 6, false);
  struct Case {
    int32_t shape, style;
    std::vector<std::string> ops;
  } cases[] = {
      // A lowered box: grey up the left and along the top, white down the
      // right and back along the bottom.
      {0, 0, {"line 0,5-0,0 808080", "line 0,0-9,0 808080", "line 9,0-9,5 FFFFFF", "line 9,5-0,5 FFFFFF"}},
      {0, 1, {"line 0,5-0,0 FFFFFF", "line 0,0-9,0 FFFFFF", "line 9,0-9,5 808080", "line 9,5-0,5 808080"}},
      {1, 1, {"frame rect 0 0 4 8 FFFFFF", "frame rect 1 1 5 9 808080"}},
      {2, 1, {"line 0,0-9,0 FFFFFF", "line 0,1-9,1 808080"}},
      {3, 1, {"line 0,4-9,4 FFFFFF", "line 0,5-9,5 808080"}},
      {4, 0, {"line 0,0-0,5 808080", "line 1,0-1,5 FFFFFF"}},
      {5, 0, {"line 8,0-8,5 808080", "line 9,0-9,5 FFFFFF"}},
      {6, 0, {}},
  };
  for (const Case& c : cases) {
    bevel.Shape.Set(c.shape);
    bevel.Style.Set(c.style);
    EXPECT_EQ(Record(bevel), c.ops) << "shape " << c.shape << " style " << c.style;
  }
}

TEST_F(Recording, PanelGrooveAndColourSwatch) {
  LStreamWriter w;
  w.WriteS32(1);
  w.WriteS16(20);
  w.WriteS16(10);
  for (int i = 0; i < 6; ++i) w.WriteU8(i < 2);
  for (int i = 0; i < 3; ++i) w.WriteS32(0);
  for (int32_t v : {20, 10, 0, 0, 1, 1}) w.WriteS32(v);
  w.WriteU8(0);
  w.WritePString("P");
  LStream stream(w.Bytes());
  TPanel panel(stream);
  EXPECT_TRUE(panel.tab_stop);
  EXPECT_EQ(Record(panel), (std::vector<std::string>{"frame rect 1 1 9 19 FFFFFF", "frame rect 0 0 8 18 808080"}));

  LStreamWriter c;
  c.WriteS32(2);
  c.WriteS16(12);
  c.WriteS16(8);
  for (int i = 0; i < 6; ++i) c.WriteU8(i < 2);
  for (int i = 0; i < 3; ++i) c.WriteS32(0);
  c.WritePString("Swatch");
  LStream swatch_stream(c.Bytes());
  MColourButton swatch(swatch_stream);
  swatch.Color.Set(0x0000FF);
  EXPECT_EQ(Record(swatch), (std::vector<std::string>{"paint rect 0 0 8 12 FF0000", "line 0,8-0,0 FFFFFF",
                                                      "line 0,0-11,0 FFFFFF", "line 11,0-11,7 808080",
                                                      "line 11,7-0,7 808080"}));
}

TEST_F(Recording, ResizeHandleEdges) {
  LStreamWriter w;
  w.WriteS32(3);
  w.WriteS16(6);
  w.WriteS16(40);
  for (int i = 0; i < 6; ++i) w.WriteU8(i < 2);
  for (int i = 0; i < 3; ++i) w.WriteS32(0);
  LStream stream(w.Bytes());
  CResizeHandle handle(stream);
  handle.FinishCreate();
  EXPECT_TRUE(handle.MovesSideways());
  EXPECT_EQ(Record(handle), (std::vector<std::string>{"erase rect 0 0 40 6 CCCCCC", "line 0,0-0,39 888888",
                                                      "line 5,0-5,39 888888"}));
}

TEST_F(Recording, ListBoxRows) {
  TListBox box(nullptr);
  for (const char* s : {"alpha", "beta", "gamma"}) box.Items().Add(s);
  box.ItemIndex.Set(1);
  box.BorderStyle.Set(1);
  std::vector<std::string> ops = Record(box);
  // The content area in the control's colour, the text 8 pixels in, the
  // selected row framed (the list is in no active window), the border.
  EXPECT_EQ(ops.front(), "paint rect 1 1 99 99 FFFFFF");
  std::vector<std::string> texts = Lines(ops, "text");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].substr(0, 15), "text 'alpha' 8,");
  EXPECT_EQ(texts[1].substr(0, 14), "text 'beta' 8,");
  EXPECT_NE(std::find(ops.begin(), ops.end(), "frame rect 18 0 36 100 B3D7FF"), ops.end());
  EXPECT_EQ(ops.back(), "frame rect 0 0 100 100 808080");
  // Outside a window nothing is shown, so the text is dimmed.
  EXPECT_EQ(texts[0].substr(texts[0].size() - 6), "7F7F7F");
}

TEST_F(Recording, TreeLinesAndBoxes) {
  TTreeView tree(nullptr);
  TTreeNode* a = tree.Items().AddChild(nullptr, "a");
  tree.Items().AddChild(a, "b");
  tree.Items().AddChild(a, "c");
  tree.Items().AddChild(nullptr, "d");
  tree.SetShowLines(true);
  tree.SetShowRoot(true);
  tree.SetRowHeight(16, 1, tree.TableRows());
  std::vector<std::string> lines = Lines(Record(tree), "line");
  // Indent 20, boxes 16 wide: a and d at level 0 (box 20..36), b and c at
  // level 1 (box 40..56).  The root line runs down from a's middle through
  // d's row up to its middle; b's connector joins a's column and a line
  // goes on to c; c, the last child, has only its connector.  Leaves have
  // no box, so their connectors start at the box's right edge.  The grey is
  // lightened: outside a window the tree is not shown.
  std::vector<std::string> expected = {
      "line 8,8-8,15 BFBFBF",    "line 8,8-25,8 BFBFBF",                               // a
      "line 56,24-28,24 BFBFBF", "line 28,24-28,16 BFBFBF", "line 28,16-28,31 BFBFBF",  // b
      "line 8,16-8,31 BFBFBF",                                                        // b's root line
      "line 56,40-28,40 BFBFBF", "line 28,40-28,32 BFBFBF", "line 8,32-8,47 BFBFBF",  // c
      "line 8,56-8,48 BFBFBF",   "line 8,56-25,56 BFBFBF",                             // d
  };
  EXPECT_EQ(lines, expected);
  std::vector<std::string> boxes = Lines(Record(tree), "paint poly");
  EXPECT_EQ(boxes.size(), 1u) << "only a has children";
}

TEST_F(Recording, TreeWithOneTopNodeDrawsNoRootLine) {
  TTreeView tree(nullptr);
  tree.Items().AddChild(nullptr, "only");
  tree.SetShowLines(true);
  tree.SetShowRoot(true);
  EXPECT_TRUE(Lines(Record(tree), "line").empty());
}

TEST_F(Recording, GridBandsCornerAndLines) {
  TStringGrid grid(nullptr);
  grid.RowCount.Set(2);
  grid.ColCount.Set(2);
  grid.Cells[1][1].Set("x");
  std::vector<std::string> ops = Record(grid);
  // The corner block in the head colour with black and raised edges, after
  // the body and the bands.
  auto corner = std::find(ops.rbegin(), ops.rend(), "paint rect 0 0 24 64 BBBBBB");
  ASSERT_NE(corner, ops.rend());
  std::vector<std::string> after(std::next(corner).base(), ops.end());
  EXPECT_EQ(after, (std::vector<std::string>{"paint rect 0 0 24 64 BBBBBB", "line 0,23-63,23 000000",
                                             "line 63,0-63,23 000000", "line 0,0-62,0 FFFFFF", "line 0,0-0,22 FFFFFF",
                                             "line 0,22-62,22 808080", "line 62,0-62,22 808080",
                                             "frame rect 0 0 120 320 808080"}));
  // The body cell's text 8 pixels in, its grid lines in grey.
  EXPECT_EQ(Lines(ops, "text").size(), 1u);
  EXPECT_NE(std::find(ops.begin(), ops.end(), "line 64,47-127,47 808080"), ops.end());
  EXPECT_NE(std::find(ops.begin(), ops.end(), "line 127,24-127,47 808080"), ops.end());
  grid.GridLineWidth.Set(0);
  EXPECT_TRUE(Lines(Record(grid), "line").empty()) << "no lines and no raised edges";
  grid.GridLineWidth.Set(1);
  grid.HeadRaised.Set(false);
  EXPECT_TRUE(Lines(Record(grid), "line 0,0-62,0").empty());
  grid.HeadRows.Set(0);
  ops = Record(grid);
  EXPECT_EQ(std::find(ops.begin(), ops.end(), "paint rect 0 0 0 64 BBBBBB"), ops.end()) << "no corner without head rows";
}

}  // namespace
}  // namespace zelk
