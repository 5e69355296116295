// The drawing context and its drawing list (see qwi_draw.h): the state a
// context starts from and its coordinate scale, the retained commands and
// their replays (a repaint, "getbitmap", "copy"), the choice of a command's
// handler, the list's own commands ("reset", "state", the groups) and the
// method itself.
#include "wi/drawing/qwi_draw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/words.h"
#include "components/graphics/canvas.h"
#include "components/graphics/fonts.h"
#include "components/graphics/graphic.h"
#include "components/graphics/metafile.h"
#include "components/model/control.h"
#include "host/exchange/exchange_arrays.h"
#include "wi/drawing/qwi_draw_commands.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_members.h"

namespace zelk {

namespace {

using namespace qwi_error;
using namespace draw_internal;

// A copy of an array with its tag word 0.
std::vector<uint8_t> CopyCommand(QwiArg arg) {
  QwiArrayShape shape;
  if (!QwiReadShape(arg, shape)) return {};
  std::vector<uint8_t> copy(arg.array, arg.array + shape.length);
  StoreWord(copy.data(), 0);
  return copy;
}

}  // namespace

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

// --- the list's commands ---------------------------------------------------------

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
  if (int code = QwiMayUseClipboard(OwnerTask(), ClipboardUse::kReplace); code != 0) return code;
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
