// The drawing command language and the drawing list (see qwi_draw.h).
#include "wi/drawing/qwi_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/words.h"
#include "components/base/string_colour_helpers.h"
#include "components/graphics/canvas.h"
#include "components/graphics/fonts.h"
#include "components/graphics/graphic.h"
#include "components/graphics/metafile.h"
#include "components/model/control.h"
#include "host/char_translation.h"
#include "host/exchange_arrays.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_members.h"

namespace zelk {

namespace {

using namespace qwi_error;

// Pixels beyond this distance from the origin are off every surface; values
// are limited to it before they become integers, so that sums of a
// position and a length still fit.
constexpr double kPixelLimit = double(1 << 28);
constexpr size_t kMaxCommandName = 30;
constexpr uint32_t kMaxFileName = 255;
constexpr size_t kTextPiece = 510;

int32_t ToPixel(double v) {
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -kPixelLimit, kPixelLimit);
  return int32_t(std::trunc(v));
}

bool IsNumericType(uint8_t type) {
  return type == xarray::kBoolean || type == xarray::kInteger || type == xarray::kFloat;
}

// A numeric scalar or one-element array as a number.
int ReadNumber(QwiArg arg, double& value) {
  QwiArrayShape shape;
  if (!QwiReadShape(arg, shape) || !IsNumericType(shape.type) || shape.count != 1) return kDomain;
  bool failed = false;
  value = XArrayElementAsFloat(0, arg.array, arg.bytes, failed);
  if (failed || !std::isfinite(value)) return kDomain;
  return 0;
}

// A number within 0.000001 of an integer, as an integer.
int ReadInt(QwiArg arg, int32_t& value) {
  QwiArrayShape shape;
  if (!QwiReadShape(arg, shape) || !IsNumericType(shape.type) || shape.count != 1) return kDomain;
  bool failed = false;
  value = XArrayElementAsInt(0, arg.array, arg.bytes, xarray::kInteger, failed);
  return failed ? kDomain : 0;
}

// Every element of a numeric array, in ravel order.
int ReadNumbers(QwiArg arg, const QwiArrayShape& shape, std::vector<double>& values) {
  values.clear();
  values.reserve(size_t(std::min<uint64_t>(shape.count, 1u << 20)));
  for (uint64_t k = 0; k < shape.count; ++k) {
    bool failed = false;
    const double v = XArrayElementAsFloat(k, arg.array, arg.bytes, failed);
    if (failed || !std::isfinite(v)) return kDomain;
    values.push_back(v);
  }
  return 0;
}

bool IsEmptyArray(QwiArg arg) {
  QwiArrayShape shape;
  return QwiReadShape(arg, shape) && shape.count == 0;
}

// The characters of a character scalar, vector or matrix (internal codes)
// and its rows; false for anything else.
bool ReadCharacters(QwiArg arg, std::string& chars, uint32_t& rows, uint32_t& columns) {
  QwiArrayShape shape;
  if (!QwiReadShape(arg, shape) || shape.type != xarray::kCharacter || shape.rank > 2) return false;
  const uint64_t start = xarray::kHeaderBytes + 4ull * shape.rank;
  if (start + shape.count > shape.length) return false;
  chars.assign(reinterpret_cast<const char*>(arg.array + start), size_t(shape.count));
  rows = shape.rank == 2 ? shape.shape[0] : 1;
  columns = shape.rank == 0 ? 1 : shape.shape[shape.rank - 1];
  return true;
}

// A colour value from red, green and blue items (each 0 to 255).
int ReadRgb(const QwiArg* items, int32_t& colour) {
  int32_t c[3];
  for (int k = 0; k < 3; ++k) {
    if (ReadInt(items[k], c[k]) != 0 || c[k] < 0 || c[k] > 255) return kDomain;
  }
  colour = c[2] * 65536 + c[1] * 256 + c[0];
  return 0;
}

// One colour value, or a vector of red, green and blue.
int ReadColourItem(QwiArg arg, int32_t& colour) {
  QwiArrayShape shape;
  if (!QwiReadShape(arg, shape) || !IsNumericType(shape.type)) return kDomain;
  if (shape.count == 3 && shape.rank == 1) {
    int32_t c[3];
    for (int k = 0; k < 3; ++k) {
      bool failed = false;
      c[k] = XArrayElementAsInt(uint64_t(k), arg.array, arg.bytes, xarray::kInteger, failed);
      if (failed || c[k] < 0 || c[k] > 255) return kDomain;
    }
    colour = c[2] * 65536 + c[1] * 256 + c[0];
    return 0;
  }
  return ReadInt(arg, colour);
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}

// The command name of a character vector: LENGTH ERROR beyond 30
// characters.
int ReadName(QwiArg arg, std::string& name) {
  std::vector<char> text(kMaxCommandName + 1);
  const int code = XArrayGetString(arg.array, arg.bytes, text.data(), kMaxCommandName);
  if (code == kLength) return kLength;
  if (code != 0) return kDomain;
  name = Lower(text.data());
  return 0;
}

bool IsCharVector(QwiArg arg) {
  QwiArrayShape shape;
  return QwiReadShape(arg, shape) && shape.type == xarray::kCharacter && shape.rank == 1;
}

// A copy of an array with its tag word 0.
std::vector<uint8_t> CopyCommand(QwiArg arg) {
  QwiArrayShape shape;
  if (!QwiReadShape(arg, shape)) return {};
  std::vector<uint8_t> copy(arg.array, arg.array + shape.length);
  StoreWord(copy.data(), 0);
  return copy;
}

// The pixels of an integer or boolean matrix as a 16-bit bitmap, row by
// row; null for another array.
std::unique_ptr<Graphics::TBitmap> BitmapFromMatrix(QwiArg arg) {
  QwiArrayShape shape;
  if (!QwiReadShape(arg, shape) || shape.rank != 2) return nullptr;
  const int64_t rows = shape.shape[0], columns = shape.shape[1];
  // The last element must be there before anything is allocated.
  bool missing = false;
  if (rows * columns > 0)
    XArrayElementAsInt(uint64_t(rows * columns - 1), arg.array, arg.bytes, xarray::kInteger, missing);
  if (missing) return nullptr;
  if (rows > gfx::kMaxBitmapSide || columns > gfx::kMaxBitmapSide ||
      rows * columns > gfx::kMaxBitmapPixels)
    throw std::bad_alloc();
  auto bitmap = std::make_unique<Graphics::TBitmap>(16);
  bitmap->SetBounds({0, 0, int32_t(rows), int32_t(columns)});
  gfx::Bitmap& pixels = bitmap->GetGWorld();
  if (pixels.Width() != columns || pixels.Height() != rows) throw std::bad_alloc();
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t c = 0; c < columns; ++c) {
      bool failed = false;
      const int32_t v =
          XArrayElementAsInt(uint64_t(r * columns + c), arg.array, arg.bytes, xarray::kInteger, failed);
      if (failed) return nullptr;
      pixels.SetPixel(int32_t(c), int32_t(r), ColorToRGBColor(v & 0xFFFFFF));
    }
  }
  bitmap->PixelsChanged();
  return bitmap;
}

// Keeps the pen's width and style aside and switches the pen off (for
// fills without an outline); puts them back at the end of the scope.
class PenOff {
 public:
  explicit PenOff(TCanvas* canvas) : pen_(canvas->Pen()) {
    width_ = pen_->GetWidth();
    style_ = pen_->GetStyle();
    pen_->SetWidth(1);
    pen_->SetStyle(5);
  }
  ~PenOff() {
    pen_->SetWidth(width_);
    pen_->SetStyle(style_);
  }

 private:
  TPen* pen_;
  int32_t width_, style_;
};

// Lines are cut to this box around the surface before they are drawn: the
// part of a line beyond it is off every surface, and a line of a few
// hundred million pixels would take the drawing layer that many steps.
constexpr double kLineBox = 65536;

// Draws the line from (x1, y1) to (x2, y2), pixels of the canvas, with
// what lies outside the box cut off (the slope kept).
void ClippedLine(TCanvas* canvas, double x1, double y1, double x2, double y2) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  // Points are whole pixels, truncated toward zero, as every position is.
  if (std::abs(x1) < kPixelLimit) x1 = std::trunc(x1);
  if (std::abs(y1) < kPixelLimit) y1 = std::trunc(y1);
  if (std::abs(x2) < kPixelLimit) x2 = std::trunc(x2);
  if (std::abs(y2) < kPixelLimit) y2 = std::trunc(y2);
  double t0 = 0, t1 = 1;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 + kLineBox, kLineBox - x1, y1 + kLineBox, kLineBox - y1};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return;
      continue;
    }
    const double r = q[k] / p[k];
    if (p[k] < 0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
    if (t0 > t1) return;
  }
  canvas->MoveTo(ToPixel(x1 + t0 * dx), ToPixel(y1 + t0 * dy));
  canvas->LineTo(ToPixel(x1 + t1 * dx), ToPixel(y1 + t1 * dy));
}

// A closed polygon (points in pixels of the canvas) cut to the same box,
// edge by edge, so that its outline stays within reach as well.
void ClippedPolygon(TCanvas* canvas, std::vector<std::pair<double, double>> points) {
  for (int side = 0; side < 4 && !points.empty(); ++side) {
    auto inside = [&](const std::pair<double, double>& p) {
      switch (side) {
        case 0: return p.first >= -kLineBox;
        case 1: return p.first <= kLineBox;
        case 2: return p.second >= -kLineBox;
        default: return p.second <= kLineBox;
      }
    };
    auto cross = [&](const std::pair<double, double>& a, const std::pair<double, double>& b) {
      const double edge = side == 0 || side == 2 ? -kLineBox : kLineBox;
      const bool vertical = side < 2;
      const double da = vertical ? a.first : a.second, db = vertical ? b.first : b.second;
      const double t = (edge - da) / (db - da);
      return std::pair<double, double>{a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)};
    };
    std::vector<std::pair<double, double>> out;
    for (size_t k = 0; k < points.size(); ++k) {
      const auto& a = points[k];
      const auto& b = points[(k + 1) % points.size()];
      if (inside(a)) {
        out.push_back(a);
        if (!inside(b)) out.push_back(cross(a, b));
      } else if (inside(b)) {
        out.push_back(cross(a, b));
      }
    }
    points = std::move(out);
  }
  if (points.size() < 2) return;
  std::vector<int32_t> flat;
  for (const auto& p : points) {
    flat.push_back(ToPixel(p.first));
    flat.push_back(ToPixel(p.second));
  }
  canvas->Polygon(flat.data(), int32_t(points.size()) - 1);
}

}  // namespace

// The command handlers, with access to the context's state.
struct DrawCommands {
  DrawContext& ctx;
  TCanvas* canvas;
  const std::vector<QwiArg>& args;  // the items after the name

  // The task of the object drawn on: the files a command names are its.
  QwiTaskSite* OwnerTask() const { return ctx.owner_ != nullptr ? ctx.owner_->ownerTask : nullptr; }

  int Pen();
  int Brush(std::vector<DrawResource>& resources);
  int Colour();
  int Font();
  int Mode();
  int Scale();
  int Clear();
  int MeasureText();
  int Groups(const std::string& name);
  int State();
  int Line();
  int Seg();
  int Poly();
  int Shapes(const std::string& name);
  int Circle(bool chord);
  int Pictures(std::vector<DrawResource>& resources);
  int Text();
  int GetBitmap();
  int Copy();

  void ArcShape(const double* v, int count, bool chord);
  void RotatedArcShape(const double* v, bool chord);
  int PictureItem(QwiArg item, const double* numbers, int count, DrawResource& resource);
};

// --- the context ----------------------------------------------------------------

DrawContext::DrawContext(QwiObj* owner, TCanvas* canvas) : owner_(owner), canvas_(canvas) {
  QwiScaleUnits(owner, ownerScaleX_, ownerScaleY_, false);
  ResetState(true);
}

// The canvas belongs to the owner and may already be gone: it is not
// touched here.
DrawContext::~DrawContext() = default;

void DrawContext::ResetState(bool clearGroup) {
  if (clearGroup) group_ = 0;
  textBackColour_ = 0xFFFFFF;
  originY_ = originX_ = 0;
  scaleY_ = ownerScaleY_;
  scaleX_ = ownerScaleX_;
  userScale_ = false;
  chartUnitsOn_ = false;
  if (canvas_ == nullptr) return;
  TPen* pen = canvas_->Pen();
  pen->SetColor(0);
  pen->SetMode(4);
  pen->SetStyle(0);
  pen->SetWidth(1);
  TBrush* brush = canvas_->Brush();
  brush->SetBitmap(nullptr);
  brushPattern_.reset();
  brush->SetColor(0xFFFFFF);
  brush->SetStyle(0);
  canvas_->clientFlags &= ~1u;
  TFont* font = canvas_->Font.Get();
  if (font != nullptr) {
    font->Color.Set(0);
    font->Size.Set(10);
    font->Name.Set(AnsiString("Arial"));
    font->Style.Set(0);
    font->angle = 0;
  }
}

double DrawContext::ExactY(double y) const {
  if (chartUnitsOn_ && chartUnits) return chartUnits->yToPixel(y);
  return y * scaleY_ + originY_;
}
double DrawContext::ExactX(double x) const {
  if (chartUnitsOn_ && chartUnits) return chartUnits->xToPixel(x);
  return x * scaleX_ + originX_;
}
int32_t DrawContext::PixelY(double y) const { return ToPixel(ExactY(y)); }
int32_t DrawContext::PixelX(double x) const { return ToPixel(ExactX(x)); }
int32_t DrawContext::LengthY(double h) const {
  if (chartUnitsOn_ && chartUnits) return ToPixel(chartUnits->yLengthToPixels(h));
  return ToPixel(h * scaleY_);
}
int32_t DrawContext::LengthX(double w) const {
  if (chartUnitsOn_ && chartUnits) return ToPixel(chartUnits->xLengthToPixels(w));
  return ToPixel(w * scaleX_);
}

bool DrawContext::IsGroupDisabled(int32_t id) const {
  return std::find(disabledGroups_.begin(), disabledGroups_.end(), id) != disabledGroups_.end();
}

bool DrawContext::SurfaceSize(int32_t& height, int32_t& width) const {
  height = width = 0;
  if (owner_->classNumber == kPrinterClass && pageSize) return pageSize(height, width);
  auto* control = dynamic_cast<TControl*>(owner_->nativeControl);
  if (control == nullptr) return false;
  height = std::max(0, int32_t(control->ClientHeight.Get()));
  width = std::max(0, int32_t(control->ClientWidth.Get()));
  return true;
}

void DrawContext::RecomputeUserScale() {
  if (!userScale_) return;
  int32_t height = 0, width = 0;
  // A surface that cannot be measured keeps the scale it had.
  if (!SurfaceSize(height, width)) return;
  // Extents are never 0 (the "scale" command refuses them).
  scaleX_ = double(width) / userWidth_;
  scaleY_ = double(height) / userHeight_;
  originY_ = -scaleY_ * userTop_;
  originX_ = -scaleX_ * userLeft_;
}

void DrawContext::RedrawOwner() {
  if (auto* control = dynamic_cast<TControl*>(owner_->nativeControl)) control->Invalidate();
}

void DrawContext::Retain(QwiArg command, std::vector<DrawResource>&& resources) {
  DrawRecord record;
  record.command = CopyCommand(command);
  record.group = group_;
  record.resources = std::move(resources);
  records_.push_back(std::move(record));
}

// Each command draws at once (what the canvas draws reaches the screen);
// a repaint later draws the retained list again.
int DrawContext::Draw(QwiArg command) { return Command(command, true, nullptr); }

void DrawContext::ReplayWalk() {
  ResetState(false);
  for (DrawRecord& record : records_) {
    if (IsGroupDisabled(record.group)) continue;
    // A record that fails is skipped; the walk goes on.
    Command(QwiArg{record.command.data(), record.command.size()}, false, &record.resources);
  }
}

void DrawContext::Replay() { ReplayWalk(); }

void DrawContext::ReplayOn(TCanvas* canvas) {
  TCanvas* own = canvas_;
  // The own canvas's brush keeps its pattern: a pattern made during the
  // walk belongs to the other canvas and goes with the walk.
  std::unique_ptr<Graphics::TBitmap> ownPattern = std::move(brushPattern_);
  canvas_ = canvas;
  try {
    ReplayWalk();
  } catch (...) {
  }
  if (canvas_ != nullptr) canvas_->Brush()->SetBitmap(nullptr);
  canvas_ = own;
  brushPattern_ = std::move(ownPattern);
}

int DrawContext::Command(QwiArg command, bool record, std::vector<DrawResource>* resources) {
  try {
    const bool disabled = record && IsGroupDisabled(group_);
    QwiArrayShape shape;
    if (!QwiReadShape(command, shape)) return kDomain;
    std::string name;
    std::vector<QwiArg> items;
    QwiArg whole = command;
    if (shape.type == xarray::kCharacter) {
      if (shape.rank != 1) return kDomain;
      if (int code = ReadName(command, name); code != 0) return code;
      static const char* const kSimple[] = {"state", "reset", "copy", "getbitmap", "clear", "default"};
      if (std::find_if(std::begin(kSimple), std::end(kSimple),
                       [&](const char* s) { return name == s; }) == std::end(kSimple))
        return kDomain;
    } else if (shape.type == xarray::kNested) {
      if (shape.rank >= 2) return kRank;
      if (!QwiNestedItems(command, items)) return kDomain;
      if (shape.rank == 0) {
        // An enclosed command: its item runs (and is retained) as it is.
        whole = items[0];
        if (IsCharVector(whole)) {
          if (int code = ReadName(whole, name); code != 0) return code;
          items.clear();
          std::vector<QwiArg> none;
          std::vector<DrawResource> local;
          std::vector<DrawResource>& cache = resources ? *resources : local;
          bool retain = false;
          const int code = RunNamed(name, whole, none, record, disabled, cache, retain);
          if (code == 0 && retain && record && owner_->autodraw) Retain(whole, std::move(cache));
          return code;
        }
        QwiArrayShape inner;
        if (!QwiReadShape(whole, inner) || inner.type != xarray::kNested || inner.rank != 1)
          return kDomain;
        if (!QwiNestedItems(whole, items)) return kDomain;
        if (items.empty()) return 0;
        if (!IsCharVector(items[0])) return kDomain;
      } else {
        if (items.empty()) return 0;
        QwiArrayShape first;
        if (!QwiReadShape(items[0], first)) return kDomain;
        if (first.type == xarray::kNested) {
          // A list: each item in turn, the first failure ends it.
          for (const QwiArg& item : items) {
            if (int code = Command(item, record, nullptr); code != 0) return code;
          }
          return 0;
        }
        if (!IsCharVector(items[0])) return kDomain;
      }
      if (int code = ReadName(items[0], name); code != 0) return code;
      items.erase(items.begin());
    } else {
      return kDomain;
    }
    std::vector<DrawResource> local;
    std::vector<DrawResource>& cache = resources ? *resources : local;
    bool retain = false;
    const int code = RunNamed(name, whole, items, record, disabled, cache, retain);
    if (code == 0 && retain && record && owner_->autodraw) Retain(whole, std::move(cache));
    return code;
  } catch (const std::bad_alloc&) {
    return kFileIo;
  } catch (...) {
    // A failure of the drawing layer (a resource that cannot be freed or
    // made, a canvas gone bad) fails this command only.
    return kDomain;
  }
}

int DrawContext::RunNamed(const std::string& name, QwiArg whole, const std::vector<QwiArg>& args,
                          bool record, bool disabled, std::vector<DrawResource>& resources,
                          bool& retain) {
  (void)whole;
  DrawCommands c{*this, canvas_, args};
  // Commands that are never retained and run whatever the group.
  if (name == "state") return c.State();
  if (name == "reset") {
    records_.clear();
    disabledGroups_.clear();
    userScaleSet_ = false;
    ResetState(true);
    RedrawOwner();
    return 0;
  }
  if (name == "copy") return c.Copy();
  if (name == "getbitmap") return c.GetBitmap();
  if (name == "textsize" || name == "?text") return c.MeasureText();
  if (name == "deletegroup" || name == "disablegroup" || name == "enablegroup") return c.Groups(name);
  if (name == "group") {
    retain = true;
    if (!record) return 0;
    if (args.size() != 1) return kLength;
    int32_t id = 0;
    if (ReadInt(args[0], id) != 0 || id < 0) return kDomain;
    group_ = id;
    return 0;
  }
  static const char* const kRetained[] = {"clear", "default", "bitmap", "icon", "picture", "chord",
                                          "circle", "ellipse", "line", "poly", "rect", "seg",
                                          "text", "brush", "color", "colour", "font", "mode",
                                          "pen", "scale"};
  const bool known = std::find_if(std::begin(kRetained), std::end(kRetained),
                                  [&](const char* s) { return name == s; }) != std::end(kRetained);
  const bool unbuilt = name == "clip" || name == "point" || name == "window";
  if (!known && !unbuilt) return kDomain;
  if (disabled) {
    // Accepted unchecked; drawn once the group is enabled again.
    retain = known;
    return 0;
  }
  if (unbuilt) return kNonce;
  retain = true;
  if (canvas_ == nullptr) return kNonce;
  if (name == "clear") return c.Clear();
  if (name == "default") {
    ResetState(false);
    return 0;
  }
  if (name == "bitmap" || name == "icon" || name == "picture") return c.Pictures(resources);
  if (name == "circle" || name == "chord") return c.Circle(name == "chord");
  if (name == "line") return c.Line();
  if (name == "seg") return c.Seg();
  if (name == "poly") return c.Poly();
  if (name == "rect" || name == "ellipse") return c.Shapes(name);
  if (name == "text") return c.Text();
  if (name == "brush") return c.Brush(resources);
  if (name == "color" || name == "colour") return c.Colour();
  if (name == "font") return c.Font();
  if (name == "mode") return c.Mode();
  if (name == "pen") return c.Pen();
  return c.Scale();
}

// --- drawing-state commands --------------------------------------------------------

int DrawCommands::Pen() {
  const size_t n = args.size() + 1;
  if (n < 2 || n > 6) return kLength;
  int32_t style = 0, colour = -1, width = -1;
  if (ReadInt(args[0], style) != 0) return kDomain;
  if (n == 3 || n == 4) {
    if (ReadInt(args[1], colour) != 0) return kDomain;
    if (n == 4 && ReadInt(args[2], width) != 0) return kDomain;
  } else if (n >= 5) {
    if (int code = ReadRgb(&args[1], colour); code != 0) return code;
    if (n == 6 && ReadInt(args[4], width) != 0) return kDomain;
  }
  static const int32_t kStyles[] = {5, 0, 6, 1, 2, 3, 4};
  if (style < 0 || style > 6) return kNonce;
  TPen* pen = canvas->Pen();
  pen->SetStyle(kStyles[style]);
  if (colour != -1) pen->SetColor(colour);
  if (width != -1) {
    // Wide pens draw solid lines whatever style was asked for.
    if (width != 1) pen->SetStyle(0);
    pen->SetWidth(std::clamp(width, 0, 1 << 16));
  }
  return 0;
}

int DrawCommands::Brush(std::vector<DrawResource>& resources) {
  const size_t n = args.size() + 1;
  if (n != 2 && n != 3 && n != 5) return kLength;
  int32_t style = 0;
  if (ReadInt(args[0], style) != 0) return kDomain;
  TBrush* brush = canvas->Brush();
  if (style == -2) {
    if (n != 3) return kLength;
    std::vector<char> path(kMaxFileName + 1);
    if (int code = XArrayGetString(args[1].array, args[1].bytes, path.data(), kMaxFileName); code != 0)
      return code == kLength ? kLength : kDomain;
    if (resources.empty()) resources.resize(1);
    DrawResource& resource = resources[0];
    try {
      if (resource.kind != 3 || !resource.object) {
        std::string file = path.data();
        if (int code = QwiConfinePath(OwnerTask(), file); code != 0) return code;
        auto loaded = std::make_unique<Graphics::TBitmap>(8);
        if (loaded->LoadFromFile(file) != 0) throw 0;
        resource.object = std::move(loaded);
        resource.kind = 3;
      }
      auto pattern = std::make_unique<Graphics::TBitmap>(8);
      pattern->Assign(static_cast<Graphics::TBitmap*>(resource.object.get()));
      brush->SetBitmap(pattern.get());
      ctx.brushPattern_ = std::move(pattern);
    } catch (...) {
      resource.object.reset();
      resource.kind = 0;
      return kDomain;
    }
    return 0;
  }
  int32_t colour = -1;
  if (n == 3) {
    if (int code = ReadColourItem(args[1], colour); code != 0) return code;
  } else if (n == 5) {
    if (int code = ReadRgb(&args[1], colour); code != 0) return code;
  }
  brush->SetBitmap(nullptr);
  ctx.brushPattern_.reset();
  if (style < 0 || style > 7) return kNonce;
  brush->SetStyle(style == 0 ? 1 : style == 1 ? 0 : style);
  if (colour != -1) brush->SetColor(colour);
  return 0;
}

int DrawCommands::Colour() {
  const size_t n = args.size() + 1;
  int32_t text = 0, back = -999;
  if (n == 2 || n == 3) {
    if (ReadInt(args[0], text) != 0) return kDomain;
    if (n == 3 && ReadInt(args[1], back) != 0) return kDomain;
  } else if (n == 4) {
    if (int code = ReadRgb(&args[0], text); code != 0) return code;
  } else if (n == 7) {
    if (int code = ReadRgb(&args[0], text); code != 0) return code;
    if (int code = ReadRgb(&args[3], back); code != 0) return code;
  } else {
    return kLength;
  }
  if (TFont* font = canvas->Font.Get()) font->Color.Set(text);
  if (back != -999) ctx.textBackColour_ = back;
  return 0;
}

int DrawCommands::Font() {
  const size_t n = args.size() + 1;
  if (n > 6) return kLength;
  TFont* font = canvas->Font.Get();
  if (n < 2 || font == nullptr) return 0;
  std::vector<char> text(kMaxFileName + 1);
  if (int code = XArrayGetString(args[0].array, args[0].bytes, text.data(), kMaxFileName); code != 0)
    return code == kLength ? kLength : kDomain;
  std::string fontName = text.data();
  if (Lower(fontName) == "zelk upright") fontName = "ZELK Mac";
  if (!fontName.empty()) font->Name.Set(AnsiString(fontName));
  if (n >= 3 && !IsEmptyArray(args[1])) {
    double size = 0;
    if (ReadNumber(args[1], size) != 0) return kDomain;
    const int32_t pixels = ctx.chartUnitsOn_ && ctx.chartUnits
                               ? ToPixel(ctx.chartUnits->yLengthToPixels(size))
                               : ToPixel(size * ctx.scaleY_);
    font->Size.Set(std::min(std::abs(pixels), 32767));
  }
  if (n >= 4 && !IsEmptyArray(args[2])) {
    int32_t style = 0;
    if (ReadInt(args[2], style) != 0) return kDomain;
    font->Style.Set(style & 15);
  }
  if (n >= 5) {
    if (XArrayGetString(args[3].array, args[3].bytes, text.data(), kMaxFileName) != 0) return kDomain;
  }
  if (n >= 6 && !IsEmptyArray(args[4])) {
    int32_t angle = 0;
    if (ReadInt(args[4], angle) != 0) return kDomain;
    font->angle = angle;
  }
  return 0;
}

int DrawCommands::Mode() {
  const size_t n = args.size() + 1;
  if (n > 4) return kLength;
  int32_t background = -1, raster = -1, extra = -1;
  if (n >= 2 && ReadInt(args[0], background) != 0) return kDomain;
  if (n >= 3 && ReadInt(args[1], raster) != 0) return kDomain;
  if (n >= 4 && ReadInt(args[2], extra) != 0) return kDomain;
  if (background < -1 || background > 1) return kDomain;
  if (raster != -1 && (raster < 1 || raster > 16)) return kDomain;
  if (extra < -1 || extra > 1) return kDomain;
  if (background == 1) canvas->clientFlags |= 1u;
  if (background == 0) canvas->clientFlags &= ~1u;
  static const int32_t kPenModes[] = {0, 11, 9, 5, 7, 3, 14, 13, 12, 15, 2, 8, 4, 6, 10, 1};
  if (raster != -1) canvas->Pen()->SetMode(kPenModes[raster - 1]);
  return 0;
}

int DrawCommands::Scale() {
  const size_t n = args.size() + 1;
  std::vector<double> v(args.size());
  for (size_t k = 0; k < args.size(); ++k) {
    if (ReadNumber(args[k], v[k]) != 0) return kDomain;
  }
  if (n == 2) {
    int32_t mode = 0;
    if (ReadInt(args[0], mode) != 0) return kDomain;
    if (mode == 7) {
      if (ctx.owner_->classNumber != DrawContext::kChartClass) return kDomain;
      ctx.chartUnitsOn_ = true;
      ctx.userScale_ = false;
      return 0;
    }
    if (mode < 1 || mode > 6) return kDomain;
    // The unit factors of the mode, the owner's own scale left as it was.
    const int32_t ownMode = ctx.owner_->scaleMode;
    ctx.owner_->scaleMode = mode;
    QwiScaleUnits(ctx.owner_, ctx.scaleX_, ctx.scaleY_, false);
    ctx.owner_->scaleMode = ownMode;
    ctx.originX_ = ctx.originY_ = 0;
    ctx.userScale_ = ctx.chartUnitsOn_ = false;
    return 0;
  }
  double top = 0, left = 0, height = 0, width = 0;
  if (n == 3) {
    height = v[0];
    width = v[1];
  } else if (n == 5) {
    top = v[0], left = v[1], height = v[2], width = v[3];
  } else if (n == 6) {
    if (v[0] != 0) return kDomain;
    top = v[1], left = v[2], height = v[3], width = v[4];
  } else {
    return kLength;
  }
  if (height == 0 || width == 0) return kDomain;
  ctx.userTop_ = top;
  ctx.userLeft_ = left;
  ctx.userHeight_ = height;
  ctx.userWidth_ = width;
  ctx.userScale_ = ctx.userScaleSet_ = true;
  ctx.chartUnitsOn_ = false;
  ctx.RecomputeUserScale();
  return 0;
}

int DrawCommands::Clear() {
  if (ctx.owner_->classNumber == DrawContext::kPrinterClass && ctx.eject) {
    ctx.eject();
    return 0;
  }
  int32_t height = 0, width = 0;
  if (!ctx.SurfaceSize(height, width)) {
    // Without a native control the canvas's own surface is erased.
    gfx::Rect r{0, 0, 0, 0};
    canvas->GetClipRect(r);
    height = r.bottom - r.top;
    width = r.right - r.left;
  }
  canvas->FillRect(0, 0, height, width);
  return 0;
}

namespace {

// Walks a text the way "text" and "textsize" do: pieces of at most 510
// host characters between control characters.
struct TextWalk {
  int32_t lineHeight = 0;
  int32_t backWidth = 0;
  // piece(x, y, text) draws or measures and answers the piece's width.
  template <typename Piece>
  void Run(const std::string& chars, uint32_t rows, uint32_t columns, int32_t x0, int32_t y0,
           int32_t leftEdge, Piece piece, int32_t& maxX, int32_t& lines) {
    int32_t x = x0, y = y0;
    std::string pending;
    lines = chars.empty() ? 0 : 1;
    maxX = x0;
    auto flush = [&](bool move) {
      if (!pending.empty()) {
        const int32_t w = piece(x, y, pending);
        if (move) x += w;
        maxX = std::max(maxX, x + (move ? 0 : w));
      }
      pending.clear();
    };
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t c = 0; c < columns; ++c) {
        const uint8_t ch = uint8_t(chars[size_t(r) * columns + c]);
        switch (ch) {
          case 13:
            flush(false);
            y += lineHeight;
            x = x0;
            ++lines;
            break;
          case 10:
          case 138:
            flush(true);
            y += lineHeight;
            ++lines;
            break;
          case 141:
            flush(true);
            x = leftEdge;
            break;
          case 140: flush(true); break;
          case 8:
          case 136:
            flush(true);
            x = std::max(leftEdge, x - backWidth);
            break;
          default:
            pending.push_back(char(InternalToHostChar(ch)));
            if (pending.size() >= kTextPiece) flush(true);
        }
      }
      if (rows > 1 && r + 1 < rows) {
        flush(false);
        y += lineHeight;
        x = x0;
        ++lines;
      }
    }
    flush(false);
  }
};

}  // namespace

int DrawCommands::MeasureText() {
  // Texts are all checked before anything is measured.
  struct Item {
    std::string chars;
    uint32_t rows, columns;
  };
  std::vector<Item> texts;
  for (const QwiArg& arg : args) {
    Item item;
    if (!ReadCharacters(arg, item.chars, item.rows, item.columns)) return kDomain;
    texts.push_back(std::move(item));
  }
  if (canvas == nullptr) return kNonce;
  TextWalk walk;
  walk.lineHeight = canvas->TextHeight(std::string("MyMy"));
  walk.backWidth = canvas->TextWidth(std::string("M"));
  std::vector<std::pair<double, double>> sizes;
  for (const Item& item : texts) {
    int32_t maxX = 0, lines = 0;
    walk.Run(item.chars, item.rows, item.columns, 0, 0, 0,
             [&](int32_t, int32_t, const std::string& piece) { return canvas->TextWidth(piece); }, maxX,
             lines);
    if (item.rows > 1 || item.chars.empty()) lines = std::max<int32_t>(lines, int32_t(item.rows));
    const double h = double(walk.lineHeight) * lines, w = maxX;
    if (ctx.chartUnitsOn_ && ctx.chartUnits)
      sizes.emplace_back(ctx.chartUnits->pixelsToYLength(h), ctx.chartUnits->pixelsToXLength(w));
    else
      sizes.emplace_back(h / ctx.scaleY_, w / ctx.scaleX_);
  }
  uint8_t* out = QwiAllocLargeResult(ctx.owner_, 36 * uint64_t(sizes.size()) + 80);
  if (out == nullptr) return kFileIo;
  const int64_t room = 36 * int64_t(sizes.size()) + 80;
  if (sizes.size() == 1) {
    const double pair[2] = {sizes[0].first, sizes[0].second};
    return XArrayMakeFloatVector(out, pair, 2, room);
  }
  if (sizes.empty()) return XArrayMakeFloatVector(out, nullptr, 0, room);
  QwiNestedWriter writer(out, room, {uint32_t(sizes.size())});
  for (const auto& s : sizes) {
    const double pair[2] = {s.first, s.second};
    if (int code = writer.Commit(XArrayMakeFloatVector(writer.Next(), pair, 2, writer.RoomLeft()));
        code != 0)
      return code;
  }
  return writer.Finish();
}

int DrawCommands::Groups(const std::string& name) {
  std::vector<int32_t> ids;
  if (args.size() == 1) {
    QwiArrayShape shape;
    if (!QwiReadShape(args[0], shape)) return kDomain;
    if (shape.rank >= 2) return kRank;
    if (shape.type == xarray::kNested || !IsNumericType(shape.type)) {
      if (shape.count != 0 || shape.type == xarray::kNested) return kDomain;
    }
    for (uint64_t k = 0; k < shape.count; ++k) {
      bool failed = false;
      const int32_t id = XArrayElementAsInt(k, args[0].array, args[0].bytes, xarray::kInteger, failed);
      if (failed || id < 0) return kDomain;
      ids.push_back(id);
    }
  } else {
    for (const QwiArg& arg : args) {
      int32_t id = 0;
      if (ReadInt(arg, id) != 0 || id < 0) return kDomain;
      ids.push_back(id);
    }
  }
  auto listed = [&](int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  if (name == "deletegroup") {
    if (ctx.records_.empty()) return 0;
    std::erase_if(ctx.records_, [&](const DrawRecord& r) { return listed(r.group); });
    if (ctx.records_.empty()) return 0;
  } else if (name == "disablegroup") {
    const std::vector<int32_t> before = ctx.disabledGroups_;
    for (int32_t id : ids) {
      if (std::find(before.begin(), before.end(), id) == before.end()) ctx.disabledGroups_.push_back(id);
    }
  } else {
    if (ctx.disabledGroups_.empty()) return 0;
    std::erase_if(ctx.disabledGroups_, listed);
  }
  ctx.RedrawOwner();
  return 0;
}

int DrawCommands::State() {
  const bool anyDisabled = !ctx.disabledGroups_.empty();
  const uint64_t n = ctx.records_.size() + (anyDisabled ? 1 : 0);
  // Room: every record (a simple name comes back enclosed), the disabled
  // groups' item, and the header.
  uint64_t size = 16 + 4 * n + 64;
  for (const DrawRecord& r : ctx.records_) size += r.command.size() + 24;
  if (anyDisabled) size += 64 + 20 * ctx.disabledGroups_.size() + 4 * ctx.disabledGroups_.size();
  if (n == 0) {
    uint8_t* out = QwiAllocLargeResult(ctx.owner_, 32);
    if (out == nullptr) return kFileIo;
    return XArrayMakeBytes(out, nullptr, 0, 32);
  }
  uint8_t* out = QwiAllocLargeResult(ctx.owner_, size);
  if (out == nullptr) return kFileIo;
  QwiNestedWriter writer(out, int64_t(size), {uint32_t(n)});
  for (const DrawRecord& r : ctx.records_) {
    uint8_t* place = writer.Next();
    QwiArrayShape shape;
    QwiArg stored{r.command.data(), r.command.size()};
    if (QwiReadShape(stored, shape) && shape.type == xarray::kCharacter) {
      // A nested scalar holding the name.
      const uint32_t length = 16 + uint32_t(r.command.size());
      StoreWord(place, 0);
      StoreWord(place + 4, length);
      StoreWord(place + 8, xarray::kNested);
      StoreWord(place + 12, 16);
      std::memcpy(place + 16, r.command.data(), r.command.size());
    } else {
      std::memcpy(place, r.command.data(), r.command.size());
    }
    if (int code = writer.Commit(0); code != 0) return code;
  }
  if (anyDisabled) {
    const uint32_t count = 1 + uint32_t(ctx.disabledGroups_.size());
    QwiNestedWriter inner(writer.Next(), writer.RoomLeft(), {count});
    if (int code = inner.Commit(XArrayMakeString(inner.Next(), "DisableGroup", inner.RoomLeft()));
        code != 0)
      return code;
    for (int32_t id : ctx.disabledGroups_) {
      if (inner.RoomLeft() < 16) return kWsFull;
      if (int code = inner.Commit(XArrayMakeInt(inner.Next(), id)); code != 0) return code;
    }
    inner.Finish();
    if (int code = writer.Commit(0); code != 0) return code;
  }
  return writer.Finish();
}

// --- shapes ---------------------------------------------------------------------------

namespace {

// The rows of a numeric matrix of `columns` columns; the checks of "line",
// "seg" and "poly".
int ReadMatrix(QwiArg arg, QwiArrayShape& shape, std::vector<double>& values) {
  if (!QwiReadShape(arg, shape)) return kDomain;
  if (shape.rank != 2) return kRank;
  if (!IsNumericType(shape.type)) return kDomain;
  return ReadNumbers(arg, shape, values);
}

}  // namespace

int DrawCommands::Line() {
  for (const QwiArg& arg : args) {
    QwiArrayShape shape;
    std::vector<double> v;
    if (int code = ReadMatrix(arg, shape, v); code != 0) return code;
    if (shape.shape[1] != 2) return kLength;
    const uint32_t rows = shape.shape[0];
    if (rows < 2) continue;
    for (uint32_t r = 1; r < rows; ++r)
      ClippedLine(canvas, ctx.ExactX(v[2 * r - 1]), ctx.ExactY(v[2 * r - 2]), ctx.ExactX(v[2 * r + 1]),
                  ctx.ExactY(v[2 * r]));
  }
  return 0;
}

int DrawCommands::Seg() {
  for (const QwiArg& arg : args) {
    QwiArrayShape shape;
    std::vector<double> v;
    if (int code = ReadMatrix(arg, shape, v); code != 0) return code;
    const uint32_t columns = shape.shape[1];
    if (columns % 2 != 0) return kLength;
    if (columns < 4) return 0;
    for (uint32_t r = 0; r < shape.shape[0]; ++r) {
      const double* row = v.data() + size_t(r) * columns;
      for (uint32_t c = 2; c < columns; c += 2)
        ClippedLine(canvas, ctx.ExactX(row[c - 1]), ctx.ExactY(row[c - 2]), ctx.ExactX(row[c + 1]),
                    ctx.ExactY(row[c]));
    }
  }
  return 0;
}

int DrawCommands::Poly() {
  for (const QwiArg& arg : args) {
    QwiArrayShape shape;
    std::vector<double> v;
    if (int code = ReadMatrix(arg, shape, v); code != 0) return code;
    if (shape.shape[1] != 2) return kLength;
    const uint32_t rows = shape.shape[0];
    if (rows < 3) continue;
    std::vector<std::pair<double, double>> points;
    for (uint32_t r = 0; r < rows; ++r) {
      const double x = ctx.ExactX(v[2 * r + 1]), y = ctx.ExactY(v[2 * r]);
      if (!std::isfinite(x) || !std::isfinite(y)) return 0;
      points.emplace_back(std::abs(x) < kPixelLimit ? std::trunc(x) : x,
                          std::abs(y) < kPixelLimit ? std::trunc(y) : y);
    }
    ClippedPolygon(canvas, std::move(points));
  }
  return 0;
}

namespace {

// The shapes of a command in its three forms: values, vectors or one
// matrix.  accept(n) tells whether a shape of n numbers is allowed; each
// shape is handed to draw in turn.  A boolean matrix draws nothing.
template <typename Accept, typename DrawOne>
int ForEachShape(const std::vector<QwiArg>& args, Accept accept, DrawOne draw, bool floorStyle = false) {
  (void)floorStyle;
  if (args.empty()) return 0;
  QwiArrayShape first;
  if (!QwiReadShape(args[0], first)) return kDomain;
  if (first.rank == 2) {
    if (args.size() != 1) return kLength;
    if (first.type == xarray::kBoolean) return 0;
    if (first.type != xarray::kInteger && first.type != xarray::kFloat) return kDomain;
    const uint32_t columns = first.shape[1];
    if (!accept(int(std::min<uint32_t>(columns, 99)))) return kLength;
    std::vector<double> v;
    if (int code = ReadNumbers(args[0], first, v); code != 0) return code;
    for (uint32_t r = 0; r < first.shape[0]; ++r) {
      if (int code = draw(v.data() + size_t(r) * columns, int(columns), first.type == xarray::kFloat);
          code != 0)
        return code;
    }
    return 0;
  }
  if (first.rank == 0) {
    // Values: every item one number.
    if (!accept(int(std::min<size_t>(args.size(), 99)))) return kLength;
    std::vector<double> v(args.size());
    for (size_t k = 0; k < args.size(); ++k) {
      QwiArrayShape s;
      if (!QwiReadShape(args[k], s)) return kDomain;
      if (s.rank != 0) return kRank;
      if (ReadNumber(args[k], v[k]) != 0) return kDomain;
    }
    return draw(v.data(), int(v.size()), false);
  }
  for (const QwiArg& arg : args) {
    QwiArrayShape s;
    if (!QwiReadShape(arg, s)) return kDomain;
    if (s.rank != 1) return kRank;
    if (!IsNumericType(s.type)) return kDomain;
    if (!accept(int(std::min<uint64_t>(s.count, 99)))) return kLength;
    std::vector<double> v;
    if (int code = ReadNumbers(arg, s, v); code != 0) return code;
    if (int code = draw(v.data(), int(v.size()), false); code != 0) return code;
  }
  return 0;
}

}  // namespace

int DrawCommands::Shapes(const std::string& name) {
  const bool rect = name == "rect";
  auto accept = [&](int n) { return rect ? (n == 4 || n == 6) : n == 4; };
  return ForEachShape(args, accept, [&](const double* v, int n, bool) {
    int32_t y = ctx.PixelY(v[0]), x = ctx.PixelX(v[1]);
    int32_t bottom = y + ctx.LengthY(v[2]), right = x + ctx.LengthX(v[3]);
    // On an upward scale (a negative extent) the box runs up from its
    // corner: the same box, named from its other edge.
    if (bottom < y) std::swap(y, bottom);
    if (right < x) std::swap(x, right);
    if (!rect)
      canvas->Ellipse(x, y, right, bottom);
    else if (n == 4)
      canvas->Rectangle(x, y, right, bottom);
    else
      canvas->RoundRect(x, y, right, bottom, int16_t(std::clamp(ctx.LengthX(v[5]), -32768, 32767)),
                        int16_t(std::clamp(ctx.LengthY(v[4]), -32768, 32767)));
    return 0;
  });
}

int DrawCommands::Circle(bool chord) {
  auto accept = [](int n) { return n == 3 || n == 4 || n == 6 || n == 7 || n == 8; };
  return ForEachShape(args, accept, [&](const double* v, int n, bool floatMatrix) {
    double values[8] = {0, 0, 0, 1, 0, 360, 1, 0};
    for (int k = 0; k < n; ++k) values[k] = v[k];
    if (n >= 7) {
      const double s = floatMatrix ? std::floor(values[6] + 0.00001) : values[6];
      if (std::abs(s - std::round(s)) > 0.000001 || s < 0 || s > 7) return kDomain;
      values[6] = std::round(s);
    }
    if (n == 8 && values[7] != 0)
      RotatedArcShape(values, chord);
    else
      ArcShape(values, n, chord);
    return 0;
  });
}

namespace {
constexpr double kPi = 3.141592654;
void Radii(const DrawContext& ctx, const double* v, int32_t& rx, int32_t& ry) {
  const double r = std::abs(v[2]), ratio = v[3];
  if (ratio > 0) {
    rx = ctx.LengthX(r);
    ry = ctx.LengthY(r * ratio);
  } else {
    ry = ctx.LengthY(r);
    rx = ctx.LengthX(r * -ratio);
  }
}
}  // namespace

void DrawCommands::ArcShape(const double* v, int count, bool chord) {
  const int32_t cy = ctx.PixelY(v[0]), cx = ctx.PixelX(v[1]);
  int32_t rx = 0, ry = 0;
  Radii(ctx, v, rx, ry);
  const int32_t left = cx - rx, top = cy - ry, right = cx + rx, bottom = cy + ry;
  if (count <= 4) {
    canvas->Ellipse(left, top, right, bottom);
    return;
  }
  const double start = v[4], end = v[5];
  const int style = int(v[6]);
  const bool full = start == end || (start == 0 && end == 360);
  auto point = [&](double degrees, int32_t& px, int32_t& py) {
    const double a = degrees * kPi / 180;
    px = ToPixel(cx + rx * std::cos(a));
    py = ToPixel(cy + ry * std::sin(-a));
  };
  int32_t sx, sy, ex, ey;
  point(start, sx, sy);
  point(end, ex, ey);
  if (!chord) {
    if (full) {
      if (style & 1) canvas->Ellipse(left, top, right, bottom);
      return;
    }
    if (style == 7) {
      canvas->Pie(left, top, right, bottom, sx, sy, ex, ey);
      return;
    }
    {
      PenOff off(canvas);
      canvas->Pie(left, top, right, bottom, sx, sy, ex, ey);
    }
    if (style & 2) ClippedLine(canvas, cx, cy, sx, sy);
    if (style & 1) canvas->Arc(left, top, right, bottom, sx, sy, ex, ey);
    if (style & 4) ClippedLine(canvas, ex, ey, cx, cy);
    return;
  }
  if (style == 3) {
    if (full)
      canvas->Ellipse(left, top, right, bottom);
    else
      canvas->Chord(left, top, right, bottom, sx, sy, ex, ey);
    return;
  }
  {
    PenOff off(canvas);
    if (full)
      canvas->Ellipse(left, top, right, bottom);
    else
      canvas->Chord(left, top, right, bottom, sx, sy, ex, ey);
  }
  if (style & 1) {
    if (full)
      canvas->Arc(left, top, right, bottom, sx, sy, sx, sy);
    else
      canvas->Arc(left, top, right, bottom, sx, sy, ex, ey);
  }
  if ((style & 2) && !full) ClippedLine(canvas, sx, sy, ex, ey);
}

void DrawCommands::RotatedArcShape(const double* v, bool chord) {
  const int32_t cy = ctx.PixelY(v[0]), cx = ctx.PixelX(v[1]);
  int32_t rx = 0, ry = 0;
  Radii(ctx, v, rx, ry);
  double start = v[4], end = v[5];
  const int style = int(v[6]);
  const double theta = v[7] * kPi / 180;
  if (start > end) std::swap(start, end);
  bool full = false;
  if (start == end || (start == 0 && end == 360)) {
    full = true;
    start = 0;
    end = 360;
  }
  const double span = std::min(end - start, 360.0 * 1000);
  int n = int(std::trunc(span * 50 / 360));
  double step = 7.2;
  if (span < 7.2) {
    n = 1;
    step = span;
  }
  std::vector<gfx::Point> points;
  auto add = [&](double degrees) {
    const double a = degrees * kPi / 180;
    const double ox = rx * std::cos(a), oy = ry * std::sin(-a);
    const double X = ox * std::cos(theta) + oy * std::sin(theta);
    const double Y = -ox * std::sin(theta) + oy * std::cos(theta);
    points.push_back({ToPixel(cx + std::trunc(X)), ToPixel(cy + std::trunc(Y))});
  };
  for (int k = 0; k < n && points.size() < 52; ++k) {
    const double a = start + k * step;
    if (a > end) break;
    add(a);
  }
  if (!full) add(end);
  const size_t arcPoints = points.size();
  if (!chord && !full) points.push_back({cx, cy});
  if (points.empty()) return;
  std::vector<std::pair<double, double>> outline;
  for (const gfx::Point& p : points) outline.emplace_back(p.h, p.v);
  const bool solid = chord ? style == 3 : style == 7;
  if (solid) {
    ClippedPolygon(canvas, outline);
    return;
  }
  {
    PenOff off(canvas);
    ClippedPolygon(canvas, outline);
  }
  auto line = [&](const gfx::Point& a, const gfx::Point& b) { ClippedLine(canvas, a.h, a.v, b.h, b.v); };
  auto polyline = [&](size_t from, size_t to, bool close) {
    if (to <= from) return;
    for (size_t k = from + 1; k < to; ++k) line(points[k - 1], points[k]);
    if (close) line(points[to - 1], points[from]);
  };
  const gfx::Point centre{cx, cy};
  if (!chord) {
    if ((style & 2) && !full) line(centre, points[0]);
    if (style & 1) polyline(0, arcPoints, full);
    if ((style & 4) && !full) line(points[arcPoints - 1], centre);
  } else {
    if (style & 1) polyline(0, arcPoints, full);
    if (style & 2) line(points[arcPoints - 1], points[0]);
  }
}

// --- pictures and text -------------------------------------------------------------

int DrawCommands::PictureItem(QwiArg item, const double* numbers, int count, DrawResource& resource) {
  int32_t y = 0, x = 0, h = 0, w = 0;
  bool stretch = false;
  if (count >= 2) {
    y = ctx.PixelY(numbers[0]);
    x = ctx.PixelX(numbers[1]);
  }
  if (count >= 4) {
    h = ctx.LengthY(numbers[2]);
    w = ctx.LengthX(numbers[3]);
  }
  if (count == 5) {
    if (numbers[4] != 0 && numbers[4] != 1) return kDomain;
    stretch = numbers[4] == 1;
  }
  QwiArrayShape shape;
  if (!QwiReadShape(item, shape)) return kDomain;
  TGraphic* graphic = nullptr;
  int failure = kFileIo;
  try {
    if (shape.type == xarray::kCharacter) {
      failure = kNoSuchObject;
      std::vector<char> path(kMaxFileName + 1);
      if (int code = XArrayGetString(item.array, item.bytes, path.data(), kMaxFileName); code != 0)
        return code == kLength ? kLength : kDomain;
      if (resource.kind != 1 || !resource.object) {
        resource.object.reset();
        resource.kind = 0;
        std::string file = path.data();
        if (int code = QwiConfinePath(OwnerTask(), file); code != 0) return code;
        auto picture = std::make_unique<TPicture>();
        if (picture->LoadFromFile(file) != 0) return kNoSuchObject;
        resource.object = std::move(picture);
        resource.kind = 1;
      }
      graphic = &static_cast<TPicture*>(resource.object.get())->Graphic();
    } else {
      if (shape.rank != 2 || (shape.type != xarray::kInteger && shape.type != xarray::kBoolean))
        return kDomain;
      if (resource.kind != 2 || !resource.object) {
        resource.object.reset();
        resource.kind = 0;
        auto bitmap = BitmapFromMatrix(item);
        if (!bitmap) return kDomain;
        resource.object = std::move(bitmap);
        resource.kind = 2;
      }
      graphic = static_cast<Graphics::TBitmap*>(resource.object.get());
    }
    if (count >= 4) {
      if (stretch)
        canvas->StretchDraw(y, x, y + h, x + w, *graphic);
      else
        canvas->DrawCropped(y, x, y + h, x + w, *graphic);
    } else {
      canvas->Draw(x, y, *graphic);
    }
  } catch (...) {
    resource.object.reset();
    resource.kind = 0;
    return failure;
  }
  return 0;
}

int DrawCommands::Pictures(std::vector<DrawResource>& resources) {
  if (args.empty()) return 0;
  // ('bitmap' item [y x [h w [stretch]]]): the item and only numbers.
  bool single = true;
  for (size_t k = 1; k < args.size(); ++k) {
    QwiArrayShape s;
    if (!QwiReadShape(args[k], s) || s.rank != 0 || !IsNumericType(s.type)) single = false;
  }
  QwiArrayShape first;
  if (!QwiReadShape(args[0], first)) return kDomain;
  if (first.type == xarray::kNested) single = false;
  if (single && !(first.rank == 1 && IsNumericType(first.type))) {
    const int count = int(args.size()) - 1;
    if (count > 5) return kLength;
    if (count == 1 || count == 3) return kDomain;
    double numbers[5] = {0, 0, 0, 0, 0};
    for (int k = 0; k < count; ++k) {
      if (ReadNumber(args[size_t(k) + 1], numbers[k]) != 0) return kDomain;
    }
    if (resources.empty()) resources.resize(1);
    return PictureItem(args[0], numbers, count, resources[0]);
  }
  // ('bitmap' part part …): each part keeps a resource of its own.
  if (resources.size() < args.size()) resources.resize(args.size());
  for (size_t k = 0; k < args.size(); ++k) {
    QwiArrayShape s;
    if (!QwiReadShape(args[k], s)) return kDomain;
    if (s.type == xarray::kNested) {
      if (s.rank != 1) return kRank;
      std::vector<QwiArg> inner;
      if (!QwiNestedItems(args[k], inner) || inner.empty()) return kDomain;
      const int count = int(inner.size()) - 1;
      if (count > 5) return kLength;
      if (count == 1 || count == 3) return kDomain;
      double numbers[5] = {0, 0, 0, 0, 0};
      for (int j = 0; j < count; ++j) {
        if (ReadNumber(inner[size_t(j) + 1], numbers[j]) != 0) return kDomain;
      }
      if (int code = PictureItem(inner[0], numbers, count, resources[k]); code != 0) return code;
    } else if (s.type == xarray::kCharacter && s.rank <= 1) {
      if (int code = PictureItem(args[k], nullptr, 0, resources[k]); code != 0) return code;
    } else if (s.rank == 2 && (s.type == xarray::kInteger || s.type == xarray::kBoolean)) {
      if (int code = PictureItem(args[k], nullptr, 0, resources[k]); code != 0) return code;
    } else if (s.rank == 1 && IsNumericType(s.type)) {
      return kDomain;
    } else {
      return kRank;
    }
  }
  return 0;
}

int DrawCommands::Text() {
  const size_t n = args.size() + 1;
  if (n < 4 || n > 6) return kLength;
  if (n == 5) return kDomain;
  std::string chars;
  uint32_t rows = 0, columns = 0;
  if (!ReadCharacters(args[0], chars, rows, columns)) return kDomain;
  double y = 0, x = 0, extra = 0;
  if (ReadNumber(args[1], y) != 0 || ReadNumber(args[2], x) != 0) return kDomain;
  if (n == 6 && (ReadNumber(args[3], extra) != 0 || ReadNumber(args[4], extra) != 0)) return kDomain;
  const int32_t y0 = ctx.PixelY(y), x0 = ctx.PixelX(x);
  TBrush* brush = canvas->Brush();
  const int32_t style = brush->GetStyle(), colour = brush->Color();
  Graphics::TBitmap* pattern = brush->Bitmap();
  brush->SetBitmap(nullptr);
  if (canvas->clientFlags & 1u) {
    brush->SetStyle(0);
    brush->SetColor(ctx.textBackColour_);
  } else {
    brush->SetStyle(1);
  }
  struct Restore {
    TBrush* brush;
    int32_t style, colour;
    Graphics::TBitmap* pattern;
    ~Restore() {
      brush->SetStyle(style);
      brush->SetColor(colour);
      brush->SetBitmap(pattern);
    }
  } restore{brush, style, colour, pattern};
  if (chars.empty()) return 0;
  TextWalk walk;
  walk.lineHeight = canvas->TextHeight(std::string("MyMy"));
  walk.backWidth = canvas->TextWidth(std::string("M"));
  int32_t maxX = 0, lines = 0;
  walk.Run(chars, rows, columns, x0, y0, 0,
           [&](int32_t px, int32_t py, const std::string& piece) {
             canvas->TextOut(px, py, piece);
             return canvas->TextWidth(piece);
           },
           maxX, lines);
  return 0;
}

// --- renderings ---------------------------------------------------------------------

int DrawCommands::GetBitmap() {
  int32_t height = 0, width = 0;
  if (!ctx.SurfaceSize(height, width)) return kNonce;
  const uint64_t bytes = uint64_t(height) * uint64_t(width) * 4 + 32;
  uint8_t* out = QwiAllocLargeResult(ctx.owner_, bytes);
  if (out == nullptr) return kFileIo;
  std::unique_ptr<Graphics::TBitmap> bitmap;
  try {
    bitmap = std::make_unique<Graphics::TBitmap>(16);
    bitmap->SetBounds({0, 0, height, width});
    if (bitmap->GetGWorld().Width() != width || bitmap->GetGWorld().Height() != height) return kFileIo;
    bitmap->GetGWorld().Fill(gfx::kWhite);
  } catch (...) {
    return kFileIo;
  }
  ctx.ReplayOn(bitmap->Canvas());
  bitmap->PixelsChanged();
  return QwiMatrixFromBitmap(ctx.owner_, out, bitmap.get(), int64_t(bytes));
}

int DrawCommands::Copy() {
  int32_t height = 0, width = 0;
  if (!ctx.SurfaceSize(height, width)) return kNonce;
  TMetafile metafile;
  metafile.SetBounds({0, 0, height, width});
  {
    TMetafileCanvas recorder(&metafile);
    ctx.ReplayOn(&recorder);
  }
  metafile.CopyToClipboard();
  return 0;
}

// --- the method ------------------------------------------------------------------------

int QwiDrawMethod(QwiObj* object, TCanvas* canvas, QwiArg argument) {
  if (!argument.Given()) return kDomain;
  if (object->drawContext == nullptr) {
    try {
      object->drawContext = new DrawContext(object, canvas);
    } catch (...) {
      return kFileIo;
    }
  }
  return object->drawContext->Draw(argument);
}

}  // namespace zelk
