// The drawing of Toolbox call lists: each call on the port of the current
// window's canvas, by QuickDraw's rules, between one BeginDraw and EndDraw
// for the whole list.  What a list draws in a numbered window is kept with
// the window's object and drawn again at each repaint.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/host_call_families.h"
#include "app/shell_window.h"
#include "base/toolbox_calls.h"
#include "components/graphics/canvas.h"
#include "components/model/form.h"
#include "platform/gfx/pict_codec.h"
#include "platform/gfx/port.h"
#include "platform/gfx/region.h"
#include "platform/os/cursor.h"
#include "wi/drawing/qwi_toolbox_record.h"
#include "wi/forms/qwi_visible.h"
#include "wi/tasks/qwi_host_windows.h"
#include "wi/tasks/qwi_task_port.h"
#include "wi/tasks/qwi_toolbox_text.h"

namespace zelk {

namespace {

constexpr int kDomain = 12;
constexpr int kNotOffered = 24;
constexpr int kNotFound = 88;
constexpr int kLength = 20;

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
  // The task's polygons (null while a repaint replays: the calls then
  // carry their points).
  ToolboxPolygons* polygons = nullptr;
  // Shows a cursor from its record's bytes: 0, or 12 for a record that
  // makes none.
  std::function<int(const std::string&)> setCursor;
  // A resource's bytes copied into a new block of the memory family: its
  // handle (0 for no such resource), or 4 when the family has no room.
  std::function<int(int32_t type, int32_t id, int32_t& handle)> getResource;
  // The task's text records, and what TEGetText hands the text over in
  // (the records only, while a repaint replays).
  ToolboxTextRecords* texts = nullptr;
  HostMemoryBlocks* memory = nullptr;
  int translationPair = 0;
};

constexpr int kWsFull = 4;

bool DrawsPolygon(int32_t trap) {
  return trap >= toolbox_trap::kFramePoly && trap <= toolbox_trap::kFillPoly;
}

class FormSurface final : public ToolboxSurface {
 public:
  // `port` null: the list runs unfocused (no call of it draws).  The calls
  // that draw are kept in `record` when there is one.
  FormSurface(TForm* form, gfx::Port* port, const gfx::Rect& surface,
              const SurfaceServices& services, ToolboxDrawing* record = nullptr)
      : form_(form), port_(port), surface_(surface), services_(services), record_(record) {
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
      case toolbox_trap::kSetCursor:
        return services_.setCursor ? services_.setCursor(c.text) : 0;
      case toolbox_trap::kGetResource:
        if (!services_.getResource) return kNotOffered;
        return services_.getResource(c.number[0], c.number[1], c.results[0]);
      case toolbox_trap::kGetWindowTitle:
      case toolbox_trap::kSetWindowTitle: {
        TForm* window = services_.windowOfNumber(c.number[0] - kToolboxPortBase);
        if (window == nullptr) return kNotFound;
        if (c.trap == toolbox_trap::kGetWindowTitle) {
          c.text = window->GetCaption().ToStdString();
        } else {
          // A session window's title holds 50 characters at most: the
          // list refuses a longer one with the reason before it comes here,
          // and none is cut.
          std::string title = c.text;
          if (dynamic_cast<TAPLShellWindow*>(window) != nullptr && title.size() > kLongestSessionTitle)
            return kLength;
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
    if (toolbox_trap::IsTextEditCall(c.trap)) return TextCall(c);
    if (c.trap == toolbox_trap::kClosePicture || c.trap == toolbox_trap::kKillPicture) {
      // No picture is ever recorded (a list cannot open one): the window
      // is drawn again, as it would be after a picture.
      if (form_ != nullptr) form_->Refresh();
      return 0;
    }
    if (ToolboxPolygons* polygons = services_.polygons) {
      if (const int code = PolygonCall(*polygons, c); code >= 0) return code;
      if (polygons->IsOpen() && (c.trap == 0xA891 || c.trap == 0xA892)) {
        // A line of the open polygon: its points, no drawing.  The pen
        // moves as the line would have taken it, and so it is kept.
        const gfx::Point from = port_->GetPen();
        const gfx::Point to =
            c.trap == 0xA891 ? gfx::Point{c.number[0], c.number[1]}
                             : gfx::Point{int16_t(from.h + c.number[0]), int16_t(from.v + c.number[1])};
        if (!polygons->AddLine(from, to)) return kWsFull;
        ToolboxCall move;
        move.trap = 0xA893;
        move.number[0] = to.h;
        move.number[1] = to.v;
        const int code = Draw(move);
        if (code == 0 && record_ != nullptr) record_->Add(move);
        return code;
      }
    }
    const int code = Draw(c);
    if (code == 0 && record_ != nullptr && ToolboxCallIsRetained(c.trap)) record_->Add(c);
    return code;
  }

 private:
  // The text records' calls.  What they draw is kept as the record's
  // drawing anew in that rectangle (the text as it then is), once for a run
  // of such drawings; a text box keeps its own call.
  int TextCall(ToolboxCall& c) {
    if (c.trap == toolbox_trap::kTETextBox) {
      const int code = DrawToolboxTextBox(c, *port_);
      if (code == 0 && record_ != nullptr) record_->Add(c);
      return code;
    }
    if (services_.texts == nullptr) return kNotOffered;
    ToolboxTextRecords::Context context{port_, services_.memory, services_.translationPair};
    bool drew = false;
    gfx::Rect drawn;
    const int code = services_.texts->Perform(c, context, drew, drawn);
    if (code != 0 || !drew || record_ == nullptr) return code;
    const int32_t handle = ToolboxTextRecords::HandleOf(c);
    ToolboxCall update;
    update.trap = toolbox_trap::kTEUpdate;
    update.number[0] = handle;
    update.rect[0] = int16_t(drawn.top);
    update.rect[1] = int16_t(drawn.left);
    update.rect[2] = int16_t(drawn.bottom);
    update.rect[3] = int16_t(drawn.right);
    const bool repeated = lastTextUpdate_ && lastTextUpdate_->number[0] == handle &&
                          std::equal(update.rect, update.rect + 4, lastTextUpdate_->rect);
    if (!repeated) record_->Add(update);
    lastTextUpdate_ = update;
    return code;
  }

  // The polygon table's calls, and the polygons' drawing given its points:
  // -1 for any other call.
  int PolygonCall(ToolboxPolygons& polygons, ToolboxCall& c) {
    switch (c.trap) {
      case toolbox_trap::kOpenPoly: {
        const int32_t handle = polygons.Open();
        if (handle == 0) return kWsFull;
        c.results[0] = handle;
        return 0;
      }
      case toolbox_trap::kClosePoly:
        polygons.Close();
        return 0;
      case toolbox_trap::kKillPoly:
        return polygons.Kill(c.number[0]) ? 0 : kDomain;
      case toolbox_trap::kOffsetPoly:
        return polygons.Offset(c.number[0], c.number[1], c.number[2]) ? 0 : kDomain;
      default:
        break;
    }
    if (!DrawsPolygon(c.trap)) return -1;
    const std::vector<gfx::Point>* points = polygons.Find(c.number[0]);
    if (points == nullptr) return kDomain;
    c.points.clear();
    for (const gfx::Point& p : *points) {
      c.points.push_back(p.h);
      c.points.push_back(p.v);
    }
    const int code = Draw(c);
    if (code == 0 && record_ != nullptr) record_->Add(c);
    return code;
  }

  // The calls on the port.
  int Draw(ToolboxCall& c) {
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
      case toolbox_trap::kFramePoly:
      case toolbox_trap::kPaintPoly:
      case toolbox_trap::kErasePoly:
      case toolbox_trap::kInvertPoly:
      case toolbox_trap::kFillPoly: {
        // A polygon of fewer than two points draws nothing.
        std::vector<gfx::Point> points;
        for (size_t i = 0; i + 1 < c.points.size(); i += 2) points.push_back({c.points[i], c.points[i + 1]});
        if (points.size() < 2) return 0;
        if (c.trap == toolbox_trap::kFramePoly) p.FramePoly(points);
        if (c.trap == toolbox_trap::kPaintPoly) p.PaintPoly(points);
        if (c.trap == toolbox_trap::kErasePoly) p.ErasePoly(points);
        if (c.trap == toolbox_trap::kInvertPoly) p.InvertPoly(points);
        if (c.trap == toolbox_trap::kFillPoly) p.FillPoly(points, PatternOf(c.pattern));
        return 0;
      }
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

  gfx::Region Cut(const gfx::Region& clip) const {
    gfx::Region cut(clip);
    cut.Intersect(surface_);
    return cut;
  }

  TForm* form_;
  gfx::Port* port_;
  gfx::Rect surface_;
  const SurfaceServices& services_;
  ToolboxDrawing* record_;
  gfx::Region programClip_;
  // The last drawing of a text record this list kept.
  std::optional<ToolboxCall> lastTextUpdate_;
};

}  // namespace

// --- what lists drew, kept for the repaint ---------------------------------------------

bool ToolboxCallIsRetained(int32_t trap) {
  switch (trap) {
    case 0xA88B:  // GetFontInfo
    case 0xA88C:  // StringWidth
    case 0xA898:  // GetPenState
    case 0xA89A:  // GetPen
    case 0xAA19:  // GetForeColor
    case 0xAA1A:  // GetBackColor
    case toolbox_trap::kOpenPoly:
    case toolbox_trap::kClosePoly:
    case toolbox_trap::kKillPoly:
    case toolbox_trap::kOffsetPoly:
    case toolbox_trap::kClosePicture:
    case toolbox_trap::kKillPicture:
      return false;
    default:
      return true;
  }
}

int32_t ToolboxPolygons::Open() {
  open_ = 0;
  if (polygons_.size() >= kMostPolygons) return 0;
  // The next number no polygon holds (numbers come round again after the
  // largest).
  while (next_ <= 0 || polygons_.count(next_) != 0) next_ = next_ <= 0 ? 1 : next_ + 1;
  open_ = next_++;
  polygons_[open_];
  return open_;
}

bool ToolboxPolygons::AddLine(gfx::Point from, gfx::Point to) {
  auto found = polygons_.find(open_);
  if (found == polygons_.end()) return false;
  std::vector<gfx::Point>& points = found->second;
  const size_t adding = points.empty() ? 2 : 1;
  if (points.size() + adding > kMostPoints) return false;
  if (points.empty()) points.push_back(from);
  points.push_back(to);
  return true;
}

const std::vector<gfx::Point>* ToolboxPolygons::Find(int32_t handle) const {
  auto found = polygons_.find(handle);
  return found == polygons_.end() ? nullptr : &found->second;
}

bool ToolboxPolygons::Kill(int32_t handle) {
  if (polygons_.erase(handle) == 0) return false;
  if (open_ == handle) open_ = 0;
  return true;
}

bool ToolboxPolygons::Offset(int32_t handle, int32_t dh, int32_t dv) {
  auto found = polygons_.find(handle);
  if (found == polygons_.end()) return false;
  // Coordinates are 16-bit, as the program's are: they wrap there.
  for (gfx::Point& p : found->second) {
    p.h = int16_t(p.h + dh);
    p.v = int16_t(p.v + dv);
  }
  return true;
}

void ToolboxDrawing::BeginList(const gfx::Port& port) {
  Layer layer;
  layer.pen = port.GetPenState();
  layer.text = port.GetTextState();
  layer.fore = port.ForeColor();
  layer.back = port.BackColor();
  layer.clip = port.GetClip();
  layers_.push_back(std::move(layer));
}

void ToolboxDrawing::Add(const ToolboxCall& call) {
  if (layers_.empty()) return;
  const size_t bytes = call.text.size();
  // The oldest layers make room; a list that alone passes the limits keeps
  // what fitted (it still drew the rest, until the next repaint).
  while (layers_.size() > 1 && (calls_ + 1 > kMostCalls || bytes_ + bytes > kMostBytes))
    DropOldest();
  if (calls_ + 1 > kMostCalls || bytes_ + bytes > kMostBytes) return;
  Layer& layer = layers_.back();
  layer.calls.push_back(call);
  layer.bytes += bytes;
  calls_ += 1;
  bytes_ += bytes;
}

void ToolboxDrawing::DropOldest() {
  calls_ -= layers_.front().calls.size();
  bytes_ -= layers_.front().bytes;
  layers_.erase(layers_.begin());
}

void ToolboxDrawing::Replay(TForm& form) {
  TCanvas* canvas = form.Canvas.canvas;
  if (canvas == nullptr || layers_.empty()) return;
  gfx::RGBColor pen, brush;
  if (!canvas->BeginDraw(pen, brush)) return;
  gfx::Rect bounds;
  canvas->GetClipRect(bounds);
  gfx::Port& port = *canvas->CurrentPort();
  {
    // The port goes back to the canvas's state afterwards, so the replay
    // changes nothing the next list or drawing command starts from.
    gfx::PortState keep(port);
    // The text records draw as they now are (those gone, nothing).
    const std::shared_ptr<ToolboxTextRecords> texts = texts_.lock();
    SurfaceServices none;
    none.texts = texts.get();
    for (const Layer& layer : layers_) {
      port.SetPenState(layer.pen);
      port.SetTextState(layer.text);
      port.RGBForeColor(layer.fore);
      port.RGBBackColor(layer.back);
      port.SetClip(layer.clip);
      FormSurface surface(&form, &port, bounds, none);
      for (const ToolboxCall& call : layer.calls) {
        ToolboxCall copy = call;
        surface.Perform(copy);
      }
    }
  }
  canvas->EndDraw();
}

int QwiTaskPort::RunToolboxList(ToolboxListRun& list) {
  SurfaceServices services;
  services.windowOfNumber = [this](int32_t number) {
    return FindProgramHostWindow(system_.get(), task_, number);
  };
  services.messageBox = [this](const std::string& text, int32_t flags) {
    task_.GetFrontEnd().MessageBox(text, "", flags);
  };
  services.polygons = &polygons_;
  services.texts = textRecords_.get();
  services.memory = &HostCallStateOf(task_).memory;
  services.translationPair = HostCallStateOf(task_).translationPair;
  services.setCursor = [this](const std::string& record) {
    auto cursor = std::make_unique<os::Cursor>(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(record.data()), record.size()));
    if (!cursor->Valid()) return kDomain;
    cursor->Show();
    programCursor_ = std::move(cursor);
    // The default cursor comes back when the task next waits for input.
    HostCallStateOf(task_).cursorFlag = 1;
    return 0;
  };
  services.getResource = [this](int32_t type, int32_t id, int32_t& handle) {
    handle = 0;
    FrontEnd* frontEnd = FrontEnd::Current();
    if (frontEnd == nullptr) return 0;
    const auto bytes = CurrentResourceBytes(frontEnd->programResources, frontEnd->settings.folders,
                                            uint32_t(type), int16_t(id));
    if (!bytes) return 0;
    if (bytes->size() > uint64_t(INT32_MAX)) return kWsFull;
    HostMemoryBlocks& memory = HostCallStateOf(task_).memory;
    const int32_t made = memory.NewHandle(int32_t(bytes->size()));
    if (made == 0) return kWsFull;
    if (!bytes->empty()) {
      uint8_t* block = memory.HandleBytes(made, 0, int64_t(bytes->size()));
      if (block == nullptr) {
        memory.DisposeHandle(made);
        return kWsFull;
      }
      std::memcpy(block, bytes->data(), bytes->size());
    }
    handle = made;
    return 0;
  };
  TForm* form = FindProgramHostWindow(system_.get(), task_, CurrentHostWindow());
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
  // A numbered window keeps what the list draws, and draws it again at
  // each repaint; the session window draws its own text.
  ToolboxDrawing* record = nullptr;
  if (auto* object = dynamic_cast<QwiVisbase*>(FindHostWindowObject(system_.get(), CurrentHostWindow()))) {
    if (object->toolboxDrawing == nullptr) {
      object->toolboxDrawing = new ToolboxDrawing;
      form->OnPaint.Set(object, &QwiVisbase::PaintClosure);
    }
    record = object->toolboxDrawing;
    record->BeginList(*canvas->CurrentPort());
    record->SetTextRecords(textRecords_);
  }
  FormSurface surface(form, canvas->CurrentPort(), bounds, services, record);
  const int code = list.Run(surface);
  surface.Unfocus();
  canvas->EndDraw();
  return code;
}

}  // namespace zelk
