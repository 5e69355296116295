// The "draw" method: the drawing state an object keeps for its drawing
// commands (pen, brush, font, text colours and the coordinate scale), the
// drawing list of the commands drawn so far, the interpreter of the drawing
// command language, and the replays of the list on a repaint, into a pixel
// array ("getbitmap"), into a picture on the clipboard ("copy") or onto any
// other canvas.
//
// Every command runs on the main thread.  A command answers 0 or an APL
// error code; nothing here lets an exception out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "wi/model/qwi_object.h"

namespace zelk {

class TCanvas;
class TPersistent;
namespace Graphics {
class TBitmap;
}

// What a picture or pattern command made when it was first drawn: kept
// with the command so that a file is read, or a pixel array converted, only
// once.  Kind 0 none, 1 a picture loaded from a file, 2 a bitmap made from
// a pixel array, 3 a brush pattern loaded from a file.
struct DrawResource {
  int32_t kind = 0;
  std::unique_ptr<TPersistent> object;
};

// One retained command: the command array exactly as it was given, the
// group that was current, and one cached resource for each part of the
// command (a "bitmap" command of several parts keeps one for each part).
struct DrawRecord {
  std::vector<uint8_t> command;
  int32_t group = 0;
  std::vector<DrawResource> resources;
};

// How a chart turns chart values into pixels and back, for the "scale" 7
// of a chart object; set by the chart that owns the context.
struct DrawChartUnits {
  std::function<double(double)> yToPixel, xToPixel, yLengthToPixels, xLengthToPixels;
  std::function<double(double)> pixelsToYLength, pixelsToXLength;
};

class DrawContext {
 public:
  // The context of `owner`, drawing on `canvas` (owned by the owner).
  DrawContext(QwiObj* owner, TCanvas* canvas);
  ~DrawContext();
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;

  // The "draw" method: runs a command, a list of commands or an enclosed
  // command, retaining what it drew while the owner's autodraw is on.
  int Draw(QwiArg command);
  // Draws the list again from the default state (a repaint).
  void Replay();
  // The same on another canvas; the context's own comes back afterwards.
  void ReplayOn(TCanvas* canvas);
  // The pen, brush, font, colours and scale back to their defaults; the
  // group stays unless clearGroup.
  void ResetState(bool clearGroup);

  // Pixels of the canvas from command values (truncated toward zero,
  // limited to what integer pixels can hold).
  int32_t PixelY(double y) const;
  // The same before truncation and limiting (for lines, which are cut to
  // the surface first).
  double ExactY(double y) const;
  double ExactX(double x) const;
  int32_t PixelX(double x) const;
  int32_t LengthY(double h) const;
  int32_t LengthX(double w) const;

  bool IsGroupDisabled(int32_t id) const;
  const std::vector<DrawRecord>& Records() const { return records_; }
  const std::vector<int32_t>& DisabledGroups() const { return disabledGroups_; }
  int32_t Group() const { return group_; }
  TCanvas* Canvas() const { return canvas_; }
  bool UserScaleSet() const { return userScaleSet_; }
  // A user scale taken anew from the surface's size of the moment.
  void RecomputeUserScale();
  // Set by a chart owner; null elsewhere.
  std::unique_ptr<DrawChartUnits> chartUnits;
  // Whether an owner of this class accepts ('scale' 7).
  static constexpr int32_t kChartClass = 51;
  static constexpr int32_t kPrinterClass = 20;
  // The printer's page size for owners without a native control (class 20).
  std::function<bool(int32_t& height, int32_t& width)> pageSize;
  // The printer's "eject", run by "clear" on a printer owner.
  std::function<void()> eject;

  // The command interpreter (public for the fuzz target and the tests):
  // `resources` are the command's cached resources, reused and updated.
  int Command(QwiArg command, bool record, std::vector<DrawResource>* resources);

 private:
  friend struct DrawCommands;
  int RunNamed(const std::string& name, QwiArg whole, const std::vector<QwiArg>& args,
               bool record, bool disabled, std::vector<DrawResource>& resources, bool& retain);
  void Retain(QwiArg command, std::vector<DrawResource>&& resources);
  void RedrawOwner();
  bool SurfaceSize(int32_t& height, int32_t& width) const;
  void ReplayWalk();

  QwiObj* owner_;
  TCanvas* canvas_;
  std::vector<DrawRecord> records_;
  int32_t group_ = 0;
  std::vector<int32_t> disabledGroups_;
  double originY_ = 0, originX_ = 0, scaleY_ = 1, scaleX_ = 1;
  bool chartUnitsOn_ = false;
  double ownerScaleY_ = 1, ownerScaleX_ = 1;
  bool userScale_ = false, userScaleSet_ = false;
  double userHeight_ = 0, userWidth_ = 0, userTop_ = 0, userLeft_ = 0;
  int32_t textBackColour_ = 0xFFFFFF;
  // The bitmap the brush fills with, set by ('brush' ¯2 file).
  std::unique_ptr<Graphics::TBitmap> brushPattern_;
};

// The "draw" member of an object with a native control: makes the
// object's context on the first call (its paint then replays the list).
int QwiDrawMethod(QwiObj* object, TCanvas* canvas, QwiArg argument);

}  // namespace zelk
