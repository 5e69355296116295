// The drawing-state commands: the pen, the brush (a colour and style, or a
// pattern from a file), the text colours, the font, the mode and the
// coordinate scale; and "clear", which erases the surface or ejects a page.
#include "wi/drawing/qwi_draw_commands.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "components/graphics/canvas.h"
#include "components/graphics/fonts.h"
#include "components/graphics/graphic.h"
#include "host/exchange/exchange_arrays.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"

namespace zelk {

namespace {

using namespace qwi_error;
using namespace draw_internal;

}  // namespace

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
    std::string path;
    if (int code = QwiReadHostText(OwnerTask(), args[1], kMaxFileName, HostTextUse::kPath, path); code != 0)
      return code == kLength ? kLength : kDomain;
    if (resources.empty()) resources.resize(1);
    DrawResource& resource = resources[0];
    try {
      if (resource.kind != 3 || !resource.object) {
        std::string file = path;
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
  // The font's name goes to the font catalog in UTF-8, whole or refused.
  std::string fontName;
  if (int code = QwiReadHostText(OwnerTask(), args[0], kMaxFileName, HostTextUse::kLine, fontName); code != 0)
    return code == kLength ? kLength : kDomain;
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
    std::string charset;
    if (XArrayGetRawText(args[3].array, args[3].bytes, charset, kMaxFileName) != 0) return kDomain;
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

}  // namespace zelk
