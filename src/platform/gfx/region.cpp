// Region on cairo_region_t (pixman's banded rectangles).
#include "platform/gfx/region.h"

#include <cairo.h>

#include <climits>
#include <new>

namespace zelk::gfx {
namespace {

cairo_rectangle_int_t ToCairo(const Rect& r) { return {r.left, r.top, r.Width(), r.Height()}; }

Rect FromCairo(const cairo_rectangle_int_t& c) {
  return {c.y, c.x, c.y + c.height, c.x + c.width};
}

cairo_region_t* Checked(cairo_region_t* r) {
  if (cairo_region_status(r) != CAIRO_STATUS_SUCCESS) {
    cairo_region_destroy(r);
    throw std::bad_alloc();
  }
  return r;
}

cairo_region_t* CreateRectangle(const Rect& r) {
  cairo_rectangle_int_t c = ToCairo(r);
  return cairo_region_create_rectangle(&c);
}

void CheckStatus(cairo_status_t s) {
  if (s != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
}

}  // namespace

Region::Region() : region_(Checked(cairo_region_create())) {}

Region::Region(const Rect& r)
    : region_(r.IsEmpty() ? Checked(cairo_region_create())
                          : Checked(CreateRectangle(r))) {}

Region Region::FromRects(const std::vector<Rect>& rects) {
  std::vector<cairo_rectangle_int_t> native;
  native.reserve(rects.size());
  for (const Rect& r : rects)
    if (!r.IsEmpty()) native.push_back(ToCairo(r));
  return Region(Checked(cairo_region_create_rectangles(native.data(), int(native.size()))));
}

Region Region::WideOpen() {
  // pixman keeps coordinates in 32 bits but sums them: stay well inside.
  return Region(Rect{-(1 << 28), -(1 << 28), 1 << 28, 1 << 28});
}

Region::~Region() { cairo_region_destroy(region_); }
Region::Region(const Region& other) : region_(Checked(cairo_region_copy(other.region_))) {}
Region::Region(Region&& other) noexcept : region_(other.region_) {
  // The moved-from region stays usable, empty.
  other.region_ = cairo_region_create();
}
Region& Region::operator=(const Region& other) {
  if (this != &other) {
    cairo_region_t* copy = Checked(cairo_region_copy(other.region_));
    cairo_region_destroy(region_);
    region_ = copy;
  }
  return *this;
}
Region& Region::operator=(Region&& other) noexcept {
  std::swap(region_, other.region_);
  return *this;
}

bool Region::IsEmpty() const { return cairo_region_is_empty(region_); }

Rect Region::Bounds() const {
  if (IsEmpty()) return {};
  cairo_rectangle_int_t e;
  cairo_region_get_extents(region_, &e);
  return FromCairo(e);
}

bool Region::Contains(Point p) const { return cairo_region_contains_point(region_, p.h, p.v); }
bool Region::IsRectangular() const { return cairo_region_num_rectangles(region_) <= 1; }
int Region::RectCount() const { return cairo_region_num_rectangles(region_); }

Rect Region::RectAt(int i) const {
  cairo_rectangle_int_t e;
  cairo_region_get_rectangle(region_, i, &e);
  return FromCairo(e);
}

std::vector<Rect> Region::Rects() const {
  std::vector<Rect> out(static_cast<size_t>(RectCount()));
  for (int i = 0; i < int(out.size()); ++i) out[size_t(i)] = RectAt(i);
  return out;
}

Region& Region::Union(const Region& other) {
  CheckStatus(cairo_region_union(region_, other.region_));
  return *this;
}
Region& Region::Intersect(const Region& other) {
  CheckStatus(cairo_region_intersect(region_, other.region_));
  return *this;
}
Region& Region::Subtract(const Region& other) {
  CheckStatus(cairo_region_subtract(region_, other.region_));
  return *this;
}
Region& Region::Xor(const Region& other) {
  CheckStatus(cairo_region_xor(region_, other.region_));
  return *this;
}
Region& Region::Intersect(const Rect& r) {
  if (r.IsEmpty()) return *this = Region();
  cairo_rectangle_int_t c = ToCairo(r);
  CheckStatus(cairo_region_intersect_rectangle(region_, &c));
  return *this;
}
Region& Region::Offset(int32_t dh, int32_t dv) {
  cairo_region_translate(region_, dh, dv);
  return *this;
}

bool operator==(const Region& a, const Region& b) { return cairo_region_equal(a.region_, b.region_); }

}  // namespace zelk::gfx
