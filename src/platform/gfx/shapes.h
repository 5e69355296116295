// The pixels of QuickDraw's shapes, as regions.  Every rule here is exact
// and integer-stable, so the same shape covers the same pixels on every
// machine:
//  - a shape's interior holds the pixels whose centres lie inside it;
//  - a frame is the shape minus the same shape inset by the pen (the pen
//    hangs right and below the path, so the frame stays inside the shape);
//  - a line moves the pen rectangle (width by height, hanging right and
//    below its point) along the Bresenham pixels of the line, both ends
//    included;
//  - arc angles count whole degrees clockwise from twelve o'clock, measured
//    on the shape's bounding rectangle (45 degrees points at its corner).
// A limit, when given, is the only part of the plane wanted (a port passes
// its visible bounds): the work stays within it however large the shape.
#pragma once

#include <vector>

#include "platform/gfx/geometry.h"
#include "platform/gfx/region.h"

namespace zelk::gfx {

Region RectFrameRegion(const Rect& r, int32_t penWidth, int32_t penHeight);
// The region less its inset by the pen (QuickDraw's InsetRgn).
Region InsetRegion(const Region& r, int32_t dh, int32_t dv);
Region OvalRegion(const Rect& r, const Rect* limit = nullptr);
Region OvalFrameRegion(const Rect& r, int32_t penWidth, int32_t penHeight, const Rect* limit = nullptr);
Region RoundRectRegion(const Rect& r, int32_t ovalWidth, int32_t ovalHeight, const Rect* limit = nullptr);
Region RoundRectFrameRegion(const Rect& r, int32_t ovalWidth, int32_t ovalHeight,
                            int32_t penWidth, int32_t penHeight, const Rect* limit = nullptr);
// The wedge of the oval in r from startAngle through arcAngle degrees
// (negative runs anticlockwise); 360 or more is the whole oval.
Region ArcRegion(const Rect& r, int32_t startAngle, int32_t arcAngle, const Rect* limit = nullptr);
// The arc's stretch of the oval's frame.
Region ArcFrameRegion(const Rect& r, int32_t startAngle, int32_t arcAngle, int32_t penWidth,
                      int32_t penHeight, const Rect* limit = nullptr);
// Even-odd interior of a closed polygon (the last point joins the first).
Region PolygonRegion(const std::vector<Point>& points, const Rect* limit = nullptr);
Region LineRegion(Point from, Point to, int32_t penWidth, int32_t penHeight,
                  const Rect* limit = nullptr);

// Whether a pixel centre relative to the centre of a w by h rectangle lies
// within the arc's angles (the oval test is separate).
bool AngleWithinArc(double dx, double dy, double w, double h, int32_t startAngle,
                    int32_t arcAngle);

}  // namespace zelk::gfx
