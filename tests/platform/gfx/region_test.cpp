// Regions and shape rasterisation against a plain model of pixels.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

#include "platform/gfx/region.h"
#include "platform/gfx/shapes.h"

namespace zelk::gfx {
namespace {

using Pixels = std::set<std::pair<int32_t, int32_t>>;  // (x, y)

Pixels PixelsOf(const Region& r) {
  Pixels p;
  for (const Rect& band : r.Rects())
    for (int32_t y = band.top; y < band.bottom; ++y)
      for (int32_t x = band.left; x < band.right; ++x) p.insert({x, y});
  return p;
}

Pixels PixelsOf(const Rect& r) {
  Pixels p;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) p.insert({x, y});
  return p;
}

TEST(Region, SetOperationsAgreeWithThePixelModel) {
  std::mt19937 random(56);
  std::uniform_int_distribution<int32_t> coordinate(-8, 24);
  auto randomRegion = [&](Pixels& model) {
    Region r;
    for (int k = 0; k < 4; ++k) {
      int32_t a = coordinate(random), b = coordinate(random), c = coordinate(random), d = coordinate(random);
      Rect rect{std::min(a, b), std::min(c, d), std::max(a, b), std::max(c, d)};
      r.Union(Region(rect));
      Pixels p = PixelsOf(rect);
      model.insert(p.begin(), p.end());
    }
    return r;
  };
  for (int round = 0; round < 200; ++round) {
    Pixels ma, mb;
    Region a = randomRegion(ma), b = randomRegion(mb);
    Pixels both, either, aOnly, oneOf;
    for (const auto& p : ma) (mb.count(p) ? both : aOnly).insert(p);
    either = ma;
    either.insert(mb.begin(), mb.end());
    for (const auto& p : either)
      if (ma.count(p) != mb.count(p)) oneOf.insert(p);
    ASSERT_EQ(PixelsOf(a | b), either);
    ASSERT_EQ(PixelsOf(a & b), both);
    ASSERT_EQ(PixelsOf(a - b), aOnly);
    ASSERT_EQ(PixelsOf(a ^ b), oneOf);
    ASSERT_EQ(PixelsOf(Region(a).Offset(3, -2)).size(), ma.size());
    ASSERT_EQ(a.IsEmpty(), ma.empty());
    for (const auto& [x, y] : ma) ASSERT_TRUE(a.Contains({x, y}));
  }
}

TEST(Region, EmptyRectanglesMakeEmptyRegions) {
  EXPECT_TRUE(Region(Rect{10, 10, 10, 20}).IsEmpty());
  EXPECT_TRUE(Region(Rect{10, 20, 15, 10}).IsEmpty());
  EXPECT_EQ(Region(Rect{1, 2, 3, 4}).Bounds(), (Rect{1, 2, 3, 4}));
  EXPECT_EQ(Region().Bounds(), Rect{});
}

// An oval covers the pixels whose centres lie inside the ellipse, and so
// is symmetric in both axes; its frame lies inside it.
TEST(Shapes, OvalsAreSymmetricAndHoldTheirFrames) {
  for (Rect r : {Rect{0, 0, 1, 1}, Rect{0, 0, 7, 7}, Rect{3, 5, 20, 40}, Rect{0, 0, 31, 8}, Rect{-4, -9, 12, 2}}) {
    Pixels oval = PixelsOf(OvalRegion(r));
    for (const auto& [x, y] : oval) {
      EXPECT_TRUE(oval.count({r.left + r.right - 1 - x, y})) << "left-right " << x << "," << y;
      EXPECT_TRUE(oval.count({x, r.top + r.bottom - 1 - y})) << "top-bottom " << x << "," << y;
      double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
      double dx = (x + 0.5 - cx) / (r.Width() / 2.0), dy = (y + 0.5 - cy) / (r.Height() / 2.0);
      EXPECT_LE(dx * dx + dy * dy, 1.0 + 1e-9);
    }
    for (int32_t pen : {1, 2, 5}) {
      Pixels frame = PixelsOf(OvalFrameRegion(r, pen, pen));
      for (const auto& p : frame) EXPECT_TRUE(oval.count(p));
    }
  }
  // Every row of a tall oval has pixels: no gaps at the ends.
  Region tall = OvalRegion({0, 0, 40, 6});
  for (int32_t y = 0; y < 40; ++y) EXPECT_FALSE((Region(tall) & Region(Rect{y, 0, y + 1, 6})).IsEmpty()) << y;
}

TEST(Shapes, RectangleFramesHangInsideByThePen) {
  struct Case {
    Rect r;
    int32_t pw, ph;
    size_t pixels;
  } cases[] = {
      {{0, 0, 10, 10}, 1, 1, 36},  {{0, 0, 10, 10}, 2, 3, 10 * 10 - 6 * 4},
      {{0, 0, 4, 10}, 3, 3, 40},   // pens wider than half the rectangle fill it
      {{0, 0, 10, 10}, 0, 0, 0},   // a pen of no size draws nothing
  };
  for (const Case& c : cases) {
    Region frame = RectFrameRegion(c.r, c.pw, c.ph);
    EXPECT_EQ(PixelsOf(frame).size(), c.pixels);
    if (c.pixels) EXPECT_EQ(frame.Bounds(), c.r);
  }
}

TEST(Shapes, LinesIncludeBothEndsAndHangThePenRightAndBelow) {
  Pixels line = PixelsOf(LineRegion({0, 0}, {9, 0}, 1, 1));
  EXPECT_EQ(line, PixelsOf(Rect{0, 0, 1, 10}));
  // A 3 by 2 pen from (5, 5) to (5, 8): columns 5 to 7, rows 5 to 9.
  EXPECT_EQ(PixelsOf(LineRegion({5, 5}, {5, 8}, 3, 2)), PixelsOf(Rect{5, 5, 10, 8}));
  // A diagonal covers one pixel per column, from end to end, either way.
  Pixels down = PixelsOf(LineRegion({0, 0}, {6, 3}, 1, 1));
  EXPECT_EQ(down.size(), 7u);
  EXPECT_TRUE(down.count({0, 0}) && down.count({6, 3}));
  EXPECT_EQ(PixelsOf(LineRegion({6, 3}, {0, 0}, 1, 1)), down);
}

// Angles count clockwise from twelve o'clock on the bounding rectangle.
TEST(Shapes, ArcsRunClockwiseFromTwelve) {
  Rect r{0, 0, 40, 40};
  Pixels quarter = PixelsOf(ArcRegion(r, 0, 90));  // the top-right quarter
  for (const auto& [x, y] : quarter) {
    EXPECT_GE(x, 20);
    EXPECT_LT(y, 20);
  }
  EXPECT_EQ(PixelsOf(ArcRegion(r, 90, -90)), quarter);  // the same quarter backwards
  Pixels whole = PixelsOf(OvalRegion(r));
  EXPECT_EQ(PixelsOf(ArcRegion(r, 30, 360)), whole);
  Pixels halves = PixelsOf(ArcRegion(r, 0, 180));
  Pixels other = PixelsOf(ArcRegion(r, 180, 180));
  halves.insert(other.begin(), other.end());
  EXPECT_EQ(halves, whole);
  // On a wide rectangle 45 degrees meets the corner's direction.
  EXPECT_TRUE(ArcRegion({0, 0, 20, 80}, 40, 10).Contains({64, 3}));
}

TEST(Shapes, PolygonsFillByEvenOdd) {
  // A square with its corners given twice round: the pixel centres inside.
  Region square = PolygonRegion({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  EXPECT_EQ(PixelsOf(square), PixelsOf(Rect{0, 0, 10, 10}));
  // A bow tie: two triangles meeting at the middle.
  Region bow = PolygonRegion({{0, 0}, {20, 20}, {20, 0}, {0, 20}});
  EXPECT_TRUE(bow.Contains({1, 10}));
  EXPECT_FALSE(bow.Contains({10, 2}));
  EXPECT_TRUE(PolygonRegion({{0, 0}, {5, 5}}).IsEmpty());
}

TEST(Shapes, RoundRectCornersAreQuarterOvals) {
  Rect r{0, 0, 30, 50};
  Pixels round = PixelsOf(RoundRectRegion(r, 16, 12));
  Pixels corner = PixelsOf(OvalRegion({0, 0, 12, 16}));
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(round.count({x, y}), corner.count({x, y})) << x << "," << y;
  EXPECT_TRUE(round.count({25, 0}) && round.count({0, 15}));
  EXPECT_EQ(PixelsOf(RoundRectRegion(r, 0, 0)), PixelsOf(r));
}

}  // namespace
}  // namespace zelk::gfx

namespace zelk::gfx {
namespace {

// Insetting a region erodes it by the pen on each side: a rectangle by its
// inset, an L shape by the inset of each of its arms.
TEST(Region, InsetErodesByThePen) {
  EXPECT_TRUE(InsetRegion(Region(Rect{0, 0, 20, 30}), 3, 2) == Region(Rect{2, 3, 18, 27}));
  EXPECT_TRUE(InsetRegion(Region(Rect{0, 0, 4, 30}), 1, 2).IsEmpty());
  Region ell = Region(Rect{0, 0, 10, 40}) | Region(Rect{0, 0, 40, 10});
  Region inner = InsetRegion(ell, 2, 2);
  Region expected = Region(Rect{2, 2, 8, 38}) | Region(Rect{2, 2, 38, 8});
  EXPECT_TRUE(inner == expected);
  for (int32_t n : {1, 5, 13, 100}) {
    Region wide(Rect{0, 0, 300, 300});
    EXPECT_TRUE(InsetRegion(wide, n, n) == Region(Rect{n, n, 300 - n, 300 - n})) << n;
  }
}

// Shapes far larger than what shows are rasterised only where they show.
TEST(Shapes, LimitsKeepHugeShapesCheap) {
  Rect limit{0, 0, 50, 50};
  Rect huge{-30000, -30000, 30000, 30000};
  EXPECT_TRUE((OvalRegion(huge, &limit) & Region(limit)) == Region(limit));
  EXPECT_FALSE(ArcRegion(huge, 90, 90, &limit).IsEmpty());
  EXPECT_TRUE(ArcRegion(huge, 90, 90, &limit).Bounds().left >= 0);
  EXPECT_TRUE(LineRegion({-30000, 25}, {30000, 25}, 3, 30000, &limit).Bounds().bottom <= 50);
}

}  // namespace
}  // namespace zelk::gfx
