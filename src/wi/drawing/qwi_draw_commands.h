// What the files of the "draw" method share: the command handlers (a
// friend of DrawContext, one file for each family of commands), the pixel
// limit every position passes through, and the readers of a command's
// items.  Included only by the qwi_draw*.cpp files.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/exchange/exchange_arrays.h"
#include "wi/drawing/qwi_draw.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_object.h"

namespace zelk {

namespace draw_internal {

// Pixels beyond this distance from the origin are off every surface; values
// are limited to it before they become integers, so that sums of a
// position and a length still fit.
constexpr double kPixelLimit = double(1 << 28);
constexpr uint32_t kMaxFileName = 255;

inline int32_t ToPixel(double v) {
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -kPixelLimit, kPixelLimit);
  return int32_t(std::trunc(v));
}

inline bool IsNumericType(uint8_t type) {
  return type == xarray::kBoolean || type == xarray::kInteger || type == xarray::kFloat;
}

// The readers answer 0 or an APL error code, as the commands do.

// A numeric scalar or one-element array as a number.
int ReadNumber(QwiArg arg, double& value);
// A number within 0.000001 of an integer, as an integer.
int ReadInt(QwiArg arg, int32_t& value);
// Every element of a numeric array, in ravel order.
int ReadNumbers(QwiArg arg, const QwiArrayShape& shape, std::vector<double>& values);
bool IsEmptyArray(QwiArg arg);
// The characters of a character scalar, vector or matrix (internal codes)
// and its rows; false for anything else.
bool ReadCharacters(QwiArg arg, std::string& chars, uint32_t& rows, uint32_t& columns);
// A colour value from red, green and blue items (each 0 to 255).
int ReadRgb(const QwiArg* items, int32_t& colour);
// One colour value, or a vector of red, green and blue.
int ReadColourItem(QwiArg arg, int32_t& colour);
std::string Lower(std::string s);

}  // namespace draw_internal

// The command handlers, with access to the context's state.
struct DrawCommands {
  DrawContext& ctx;
  TCanvas* canvas;
  const std::vector<QwiArg>& args;  // the items after the name

  // The task of the object drawn on: the files a command names are its.
  QwiTaskSite* OwnerTask() const { return ctx.owner_ != nullptr ? ctx.owner_->ownerTask : nullptr; }

  // The drawing state (qwi_draw_state.cpp).
  int Pen();
  int Brush(std::vector<DrawResource>& resources);
  int Colour();
  int Font();
  int Mode();
  int Scale();
  int Clear();
  // The drawing list and its renderings (qwi_draw.cpp).
  int Groups(const std::string& name);
  int State();
  int GetBitmap();
  int Copy();
  // Shapes (qwi_draw_shapes.cpp).
  int Line();
  int Seg();
  int Poly();
  int Shapes(const std::string& name);
  int Circle(bool chord);
  void ArcShape(const double* v, int count, bool chord);
  void RotatedArcShape(const double* v, bool chord);
  // Pictures (qwi_draw_pictures.cpp).
  int Pictures(std::vector<DrawResource>& resources);
  int PictureItem(QwiArg item, const double* numbers, int count, DrawResource& resource);
  // Text (qwi_draw_text.cpp).
  int Text();
  int MeasureText();
};

}  // namespace zelk
