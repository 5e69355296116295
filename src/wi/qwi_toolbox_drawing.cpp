// The drawing of Toolbox call lists: each call on the port of the current
// window's canvas, by QuickDraw's rules, between one BeginDraw and EndDraw
// for the whole list.
#include <functional>
#include <span>
#include <string>

#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/shell_window.h"
#include "base/toolbox_calls.h"
#include "components/canvas.h"
#include "components/form.h"
#include "platform/gfx/pict_codec.h"
#include "platform/gfx/port.h"
#include "platform/gfx/region.h"
#include "wi/qwi_host_windows.h"
#include "wi/qwi_task_port.h"

namespace zelk {

namespace {

constexpr int kDomain = 12;
constexpr int kNotOffered = 24;
constexpr int kNotFound = 88;
constexpr size_t kMostShellTitle = 50;

// The eight colours of the classic colour numbers; any other is black.
gfx::RGBColor ClassicColour(int32_t number) {
  switch (number) {
    case 30: return gfx::kWhite;
    case 69: return {0xFFFF, 0xFFFF, 0};       // yellow
    case 137: return {0xFFFF, 0, 0xFFFF};      // magenta
    case 205: return {0xFFFF, 0, 0};           // red
    case 273: return {0, 0xFFFF, 0xFFFF};      // cyan
    case 341: return {0, 0xFFFF, 0};           // green
    case 409: return {0, 0, 0xFFFF};           // blue
    default: return gfx::kBlack;
  }
}

gfx::Pattern PatternOf(const uint8_t* rows) {
  gfx::Pattern p;
  for (int i = 0; i < 8; ++i) p.rows[i] = rows[i];
  return p;
}

// What the calls that need no drawing reach: the window of a port, and
// the message box.
struct SurfaceServices {
  std::function<TForm*(int32_t)> windowOfNumber;
  std::function<void(const std::string&, int32_t)> messageBox;
};

class FormSurface final : public ToolboxSurface {
 public:
  // `port` null: the list runs unfocused (no call of it draws).
  FormSurface(TForm* form, gfx::Port* port, const gfx::Rect& surface,
              const SurfaceServices& services)
      : form_(form), port_(port), surface_(surface), services_(services) {
    if (port_ != nullptr) {
      programClip_ = port_->GetClip();
      port_->SetClip(Cut(programClip_));
    }
  }
  // The program's clip goes back into the canvas, not the surface's cut.
  void Unfocus() {
    if (port_ != nullptr) port_->SetClip(programClip_);
  }

  int Perform(ToolboxCall& c) override {
    switch (c.trap) {
      case toolbox_trap::kWindowSize:
        if (form_ == nullptr) return kNotFound;
        c.results[0] = form_->GetClientWidth();
        c.results[1] = form_->GetClientHeight();
        return 0;
      case toolbox_trap::kHideCursor:
      case toolbox_trap::kShowCursor:
      case toolbox_trap::kObscureCursor:
        // The pointer belongs to the window system and stays as it is.
        return 0;
      case toolbox_trap::kGetWindowTitle:
      case toolbox_trap::kSetWindowTitle: {
        TForm* window = services_.windowOfNumber(c.number[0] - kToolboxPortBase);
        if (window == nullptr) return kNotFound;
        if (c.trap == toolbox_trap::kGetWindowTitle) {
          c.text = window->GetCaption().ToStdString();
        } else {
          // A session window keeps titles of 50 characters at most.
          std::string title = c.text;
          if (dynamic_cast<TAPLShellWindow*>(window) != nullptr && title.size() > kMostShellTitle)
            title.resize(kMostShellTitle);
          window->SetCaption(AnsiString(title));
        }
        return 0;
      }
      case toolbox_trap::kAlert:
      case toolbox_trap::kStopAlert:
      case toolbox_trap::kNoteAlert:
      case toolbox_trap::kCautionAlert: {
        // A message box in place of the alert resource; the button pressed
        // is not reported.
        static constexpr int32_t kFlags[] = {1, 65, 257, 129};
        services_.messageBox(c.text, kFlags[c.trap - toolbox_trap::kAlert]);
        return 0;
      }
      default:
        break;
    }
    if (port_ == nullptr) return kNotFound;
    gfx::Port& p = *port_;
    const gfx::Rect r{c.rect[0], c.rect[1], c.rect[2], c.rect[3]};
    const int32_t a = c.number[0], b = c.number[1];
    switch (c.trap) {
      case toolbox_trap::kDrawPicture: {
        gfx::Picture picture;
        if (gfx::ReadPict(std::span<const uint8_t>(
                              reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()),
                          picture) != 0)
          return kDomain;
        p.DrawPicture(picture, r);
        return 0;
      }
      case 0xA862: p.RGBForeColor(ClassicColour(a)); return 0;
      case 0xA863: p.RGBBackColor(ClassicColour(a)); return 0;
      case 0xA87B:
        programClip_ = gfx::Region(r);
        p.SetClip(Cut(programClip_));
        return 0;
      case 0xA87C: p.BackPat(PatternOf(c.pattern)); return 0;
      case 0xA885:
        p.DrawText(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
        return 0;
      case 0xA887: p.TextFont(int16_t(a)); return 0;
      case 0xA888: p.TextFace(uint16_t(a & 0xFF)); return 0;
      case 0xA889: p.TextMode(int16_t(a)); return 0;
      case 0xA88A: p.TextSize(a); return 0;
      case 0xA88B: {
        const gfx::FontMetrics m = p.GetFontInfo();
        c.fontInfo[0] = int16_t(m.ascent);
        c.fontInfo[1] = int16_t(m.descent);
        c.fontInfo[2] = int16_t(m.widMax);
        c.fontInfo[3] = int16_t(m.leading);
        return 0;
      }
      case 0xA88C: c.results[0] = p.StringWidth(c.text); return 0;
      case 0xA891: p.LineTo(a, b); return 0;
      case 0xA892: p.Line(a, b); return 0;
      case 0xA893: p.MoveTo(a, b); return 0;
      case 0xA894: p.Move(a, b); return 0;
      case 0xA898: {
        const gfx::PenState& s = p.GetPenState();
        c.pen[0] = int16_t(s.location.v);
        c.pen[1] = int16_t(s.location.h);
        c.pen[2] = int16_t(s.height);
        c.pen[3] = int16_t(s.width);
        c.pen[4] = s.mode;
        for (int i = 0; i < 8; ++i) c.penPattern[i] = s.pattern.rows[i];
        return 0;
      }
      case 0xA899: {
        gfx::PenState s;
        s.location = {c.pen[1], c.pen[0]};
        s.height = c.pen[2];
        s.width = c.pen[3];
        s.mode = c.pen[4];
        s.pattern = PatternOf(c.penPattern);
        p.SetPenState(s);
        return 0;
      }
      case 0xA89A:
        c.point[0] = int16_t(p.GetPen().v);
        c.point[1] = int16_t(p.GetPen().h);
        return 0;
      case 0xA89B: p.PenSize(a, b); return 0;
      case 0xA89C: p.PenMode(int16_t(a)); return 0;
      case 0xA89D: p.PenPat(PatternOf(c.pattern)); return 0;
      case 0xA89E: p.PenNormal(); return 0;
      case 0xA8A1: p.FrameRect(r); return 0;
      case 0xA8A2: p.PaintRect(r); return 0;
      case 0xA8A3: p.EraseRect(r); return 0;
      case 0xA8A4: p.InvertRect(r); return 0;
      case 0xA8A5: p.FillRect(r, PatternOf(c.pattern)); return 0;
      case 0xA8B0: p.FrameRoundRect(r, a, b); return 0;
      case 0xA8B1: p.PaintRoundRect(r, a, b); return 0;
      case 0xA8B2: p.EraseRoundRect(r, a, b); return 0;
      case 0xA8B3: p.InvertRoundRect(r, a, b); return 0;
      case 0xA8B4: p.FillRoundRect(r, a, b, PatternOf(c.pattern)); return 0;
      case 0xA8B7: p.FrameOval(r); return 0;
      case 0xA8B8: p.PaintOval(r); return 0;
      case 0xA8B9: p.EraseOval(r); return 0;
      case 0xA8BA: p.InvertOval(r); return 0;
      case 0xA8BB: p.FillOval(r, PatternOf(c.pattern)); return 0;
      case 0xA8BE: p.FrameArc(r, a, b); return 0;
      case 0xA8BF: p.PaintArc(r, a, b); return 0;
      case 0xA8C0: p.EraseArc(r, a, b); return 0;
      case 0xA8C1: p.InvertArc(r, a, b); return 0;
      case 0xA8C2: p.FillArc(r, a, b, PatternOf(c.pattern)); return 0;
      case 0xAA14: p.RGBForeColor({c.rgb[0], c.rgb[1], c.rgb[2]}); return 0;
      case 0xAA15: p.RGBBackColor({c.rgb[0], c.rgb[1], c.rgb[2]}); return 0;
      case 0xAA19:
      case 0xAA1A: {
        const gfx::RGBColor colour = c.trap == 0xAA19 ? p.ForeColor() : p.BackColor();
        c.rgb[0] = colour.red;
        c.rgb[1] = colour.green;
        c.rgb[2] = colour.blue;
        return 0;
      }
      default:
        return kNotOffered;
    }
  }

 private:
  gfx::Region Cut(const gfx::Region& clip) const {
    gfx::Region cut(clip);
    cut.Intersect(surface_);
    return cut;
  }

  TForm* form_;
  gfx::Port* port_;
  gfx::Rect surface_;
  const SurfaceServices& services_;
  gfx::Region programClip_;
};

}  // namespace

int QwiTaskPort::RunToolboxList(ToolboxListRun& list) {
  SurfaceServices services;
  services.windowOfNumber = [this](int32_t number) {
    return FindProgramHostWindow(system_.get(), task_, number);
  };
  services.messageBox = [this](const std::string& text, int32_t flags) {
    task_.GetFrontEnd().MessageBox(text, "", flags);
  };
  TForm* form = FindProgramHostWindow(system_.get(), task_, currentHostWindow_);
  if (!list.NeedsFocus()) {
    FormSurface surface(form, nullptr, {}, services);
    return list.Run(surface);
  }
  if (form == nullptr) return kNotFound;
  TCanvas* canvas = form->Canvas.canvas;
  gfx::RGBColor pen, brush;
  if (canvas == nullptr || !canvas->BeginDraw(pen, brush)) return kNotFound;
  gfx::Rect bounds;
  canvas->GetClipRect(bounds);
  FormSurface surface(form, canvas->CurrentPort(), bounds, services);
  const int code = list.Run(surface);
  surface.Unfocus();
  canvas->EndDraw();
  return code;
}

}  // namespace zelk
