// TCanvas: the component library's drawing surface.  A pen, a brush, a font
// and a pen position, and a fixed set of operations (lines, rectangles,
// rounded rectangles, ellipses, arcs, chords, pies, polygons, text, rotated
// text, copies of graphics), drawn through a gfx::Port on one of four
// surfaces: a control's pane, a printer page, an off-screen bitmap or a
// picture being recorded.
//
// Every operation is bracketed alike: BeginDraw saves the port's state,
// focuses the surface and applies the canvas's own state; the operation
// draws; EndDraw copies back what the drawing changed (pen position, pen,
// font, colours, clip) and restores the port.  So a canvas keeps its state
// between operations although the port is shared.
//
// Coordinates are relative to the top-left corner of the surface rectangle
// (GetClipRect).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "components/graphics/fonts.h"
#include "components/graphics/pens_brushes.h"
#include "platform/gfx/port.h"

namespace zelk {

class TGraphic;

// What a canvas draws on: a control's pane or a printer page.  The control
// and printer classes implement it.
class CanvasSurface {
 public:
  virtual ~CanvasSurface() = default;
  // False while the pane or any view enclosing it is hidden.
  virtual bool IsShowing() const { return true; }
  // The port, focused on the surface (origin and clip set for it); null
  // when nothing can be drawn.
  virtual gfx::Port* FocusDraw() = 0;
  // The surface rectangle in the port's coordinates: a pane's frame, a
  // page's rectangle.
  virtual gfx::Rect SurfaceRect() const = 0;
  // After each operation (a printer ends its page drawing here).
  virtual void EndDraw() {}
};

class TCanvas : public TPersistent, public CFontOwner {
 public:
  TCanvas();
  TCanvas(const TCanvas& source);
  TCanvas& operator=(const TCanvas&) = delete;
  ~TCanvas() override;

  void SetControl(CanvasSurface* control) { control_ = control; }
  void SetPrinter(CanvasSurface* printer) { printer_ = printer; }

  FontProperty Font{this};

  TPen* Pen() const { return pen_.get(); }
  TBrush* Brush() const { return brush_.get(); }
  gfx::Point PenPos() const { return penPos_; }
  uint32_t clientFlags = 0;  // bit 0 the drawing commands' opaque-text flag
  gfx::RGBColor ForeColor() const { return fore_; }
  gfx::RGBColor BackColor() const { return back_; }

  // The surface rectangle; `r` is left as it was without a surface.
  virtual void GetClipRect(gfx::Rect& r);
  virtual void LoadTextTraits(int16_t id);
  void FontColorChanged() override;
  virtual void Draw(int32_t x, int32_t y, TGraphic& graphic);
  virtual void DrawCropped(int32_t top, int32_t left, int32_t bottom, int32_t right, TGraphic& graphic);
  virtual void StretchDraw(int32_t top, int32_t left, int32_t bottom, int32_t right, TGraphic& graphic);
  // Draws a picture at its own size, its top-left corner at (x, y).
  void DrawPicture(int32_t x, int32_t y, const gfx::Picture& picture);
  virtual int32_t TextHeight(const std::string& text);
  virtual int32_t TextWidth(const std::string& text);
  virtual gfx::Point TextExtent(const std::string& text);  // h width, v height
  virtual void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
  virtual void Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
  virtual void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  virtual void Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
  virtual void FillRect(int32_t top, int32_t left, int32_t bottom, int32_t right);
  virtual void FrameRect(int32_t top, int32_t left, int32_t bottom, int32_t right);
  virtual void LineTo(int32_t x, int32_t y);
  virtual void MoveTo(int32_t x, int32_t y);
  // points: pairs of x and y; lastIndex the index of the last point.
  virtual void Polygon(const int32_t* points, int32_t lastIndex);
  virtual void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  virtual void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t ovalWidth, int16_t ovalHeight);
  virtual void TextOut(int32_t x, int32_t y, const std::string& text);
  virtual void TextRect(int32_t top, int32_t left, int32_t bottom, int32_t right, int32_t x, int32_t y,
                        const std::string& text);
  virtual bool DrawRotatedText(int32_t x, int32_t y, const std::string& text);
  virtual bool DrawRotatedTextBitmap(int32_t x, int32_t y, const std::string& text);
  virtual void DrawArcShape(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                            int32_t y4, int kind);
  virtual void AngleArc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t start, int32_t sweep, bool fill);
  // The text operations with C strings and AnsiStrings (a null C string is
  // empty text).
  int32_t TextHeight(const char* text) { return TextHeight(std::string(text ? text : "")); }
  int32_t TextHeight(const AnsiString& text) { return TextHeight(text.ToStdString()); }
  int32_t TextWidth(const char* text) { return TextWidth(std::string(text ? text : "")); }
  int32_t TextWidth(const AnsiString& text) { return TextWidth(text.ToStdString()); }
  gfx::Point TextExtent(const char* text) { return TextExtent(std::string(text ? text : "")); }
  gfx::Point TextExtent(const AnsiString& text) { return TextExtent(text.ToStdString()); }
  void TextOut(int32_t x, int32_t y, const char* text) { TextOut(x, y, std::string(text ? text : "")); }
  void TextOut(int32_t x, int32_t y, const AnsiString& text) { TextOut(x, y, text.ToStdString()); }
  void TextRect(int32_t top, int32_t left, int32_t bottom, int32_t right, int32_t x, int32_t y,
                const AnsiString& text) {
    TextRect(top, left, bottom, right, x, y, text.ToStdString());
  }
  void TextRect(int32_t top, int32_t left, int32_t bottom, int32_t right, int32_t x, int32_t y, const char* text) {
    TextRect(top, left, bottom, right, x, y, std::string(text ? text : ""));
  }
  bool DrawRotatedText(int32_t x, int32_t y, const AnsiString& text) { return DrawRotatedText(x, y, text.ToStdString()); }
  bool DrawRotatedTextBitmap(int32_t x, int32_t y, const AnsiString& text) {
    return DrawRotatedTextBitmap(x, y, text.ToStdString());
  }
  bool DrawRotatedText(int32_t x, int32_t y, const char* text) {
    return DrawRotatedText(x, y, std::string(text ? text : ""));
  }
  bool DrawRotatedTextBitmap(int32_t x, int32_t y, const char* text) {
    return DrawRotatedTextBitmap(x, y, std::string(text ? text : ""));
  }
  // False: nothing may be drawn.  Fills the colours the pen mode gives the
  // outline and the fill.
  virtual bool BeginDraw(gfx::RGBColor& penColour, gfx::RGBColor& brushColour);
  // Makes the surface's port current; false when there is none.
  virtual bool FocusDraw();
  virtual void EndDraw();

  // The port between BeginDraw and EndDraw.
  gfx::Port* CurrentPort() const { return port_; }

  // A rectangle (canvas coordinates) that lines and shapes are clipped to
  // besides the surface's edges, as a chart keeps its marks inside its plot
  // area; none for the surface alone.
  void SetClipRect(const std::optional<gfx::Rect>& r) { clipRect_ = r; }
  const std::optional<gfx::Rect>& ClipRectSet() const { return clipRect_; }

 protected:
  // Sets the port for FocusDraw (bitmap and metafile canvases).
  void SetFocusedPort(gfx::Port* port) { port_ = port; }
  virtual bool IsRecording() const { return false; }

 private:
  gfx::Point Origin();
  // The bracket of the shape operations: the shape (in canvas coordinates)
  // filled and outlined by the shape rules.
  void ShapeOperation(const gfx::Shape& shape, bool fill, bool outline);
  void ClipToSurface();
  void FillShape(const gfx::Shape& shape, const gfx::RGBColor& brushColour);
  void FillRegion(const gfx::Region& region, const gfx::RGBColor& brushColour);
  void OutlineShape(const gfx::Shape& shape, const gfx::RGBColor& penColour, const gfx::RGBColor& brushColour);
  void CopyGraphic(TGraphic& graphic, const gfx::Rect& src, const gfx::Rect& dst);
  void ApplyFontToPort(gfx::Port& port);

  std::unique_ptr<TPen> pen_;
  gfx::Point penPos_;
  std::unique_ptr<TBrush> brush_;
  CanvasSurface* control_ = nullptr;
  CanvasSurface* printer_ = nullptr;
  gfx::Port* port_ = nullptr;
  std::unique_ptr<gfx::PortState> saved_;
  gfx::RGBColor fore_ = gfx::kBlack, back_ = gfx::kWhite;
  std::optional<gfx::Region> clip_;
  std::optional<gfx::Rect> clipRect_;
};

}  // namespace zelk
