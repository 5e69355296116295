// What Toolbox call lists drew in one of the program's numbered windows,
// kept so that the window's next repaint draws it again.  The window system
// keeps no window's pixels: without this, whatever a list drew would vanish
// at the window's next update (brought in front, uncovered, resized).
//
// Each list that draws in the window adds a layer: the port's state as the
// list began (pen, text, colours, the program's clip) and the calls that
// changed that state or drew, in order.  A repaint replays the layers from
// the first.  The record is bounded: past its limits the oldest layers go,
// those most likely drawn over since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/toolbox_calls.h"
#include "platform/gfx/port.h"
#include "platform/gfx/region.h"

namespace zelk {

class TCanvas;
class TForm;
class ToolboxTextRecords;

class ToolboxDrawing {
 public:
  // The limits of what is kept: calls, and bytes of text and pictures.
  static constexpr size_t kMostCalls = 100000;
  static constexpr size_t kMostBytes = size_t(16) << 20;

  // A list begins drawing on `port`, whose clip is the program's.
  void BeginList(const gfx::Port& port);
  // A call of the list that drew or changed the drawing state.
  void Add(const ToolboxCall& call);
  // Draws every layer again on the form's canvas (during its paint).
  void Replay(TForm& form);
  // The task's text records, which the replay draws as they then are.
  void SetTextRecords(std::weak_ptr<ToolboxTextRecords> texts) { texts_ = std::move(texts); }

  size_t Calls() const { return calls_; }
  bool Empty() const { return layers_.empty(); }

 private:
  struct Layer {
    gfx::PenState pen;
    gfx::TextState text;
    gfx::RGBColor fore, back;
    gfx::Region clip;
    std::vector<ToolboxCall> calls;
    size_t bytes = 0;
  };
  void DropOldest();

  std::vector<Layer> layers_;
  std::weak_ptr<ToolboxTextRecords> texts_;
  size_t calls_ = 0;
  size_t bytes_ = 0;
};

// The polygons a task's lists made, by handle: numbers of this table, never
// addresses.  While one is open, the lines a list draws add its points and
// draw nothing.  Bounded in count and points; a handle the table does not
// know is refused.
class ToolboxPolygons {
 public:
  static constexpr size_t kMostPolygons = 1000;
  // As many points as a polygon record of 32,767 bytes holds.
  static constexpr size_t kMostPoints = 8189;

  // A new polygon, open: its handle, or 0 when the table is full.  One
  // still open is closed first.
  int32_t Open();
  bool IsOpen() const { return open_ != 0; }
  void Close() { open_ = 0; }
  // A line of the open polygon from one point to another: false when the
  // polygon has no room for it.
  bool AddLine(gfx::Point from, gfx::Point to);
  // The points of a polygon, or null for a handle not in the table.
  const std::vector<gfx::Point>* Find(int32_t handle) const;
  bool Kill(int32_t handle);
  bool Offset(int32_t handle, int32_t dh, int32_t dv);

 private:
  std::map<int32_t, std::vector<gfx::Point>> polygons_;
  int32_t open_ = 0;
  int32_t next_ = 1;
};

// Whether a call of a list is kept for the repaint: those that draw or
// change the port's state, not those that only read it.
bool ToolboxCallIsRetained(int32_t trap);

}  // namespace zelk
