// The text records of Toolbox call lists on the component library's text
// engine.
#include "wi/tasks/qwi_toolbox_text.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>

#include "components/graphics/fonts.h"
#include "components/text/text_edit.h"
#include "host/calls/host_call_channel.h"
#include "host/exchange/char_translation.h"
#include "platform/gfx/port.h"
#include "platform/gfx/region.h"
#include "platform/os/clock.h"
#include "platform/os/event.h"

namespace zelk {

namespace {

constexpr int kOk = 0;
constexpr int kWsFull = 4;
constexpr int kDomain = 12;
// The record as the program reads it in its block: the classic text
// record's fields, by offset (16-bit unless said otherwise; rectangles
// top, left, bottom, right).  The fields not listed stay 0.
namespace record_field {
constexpr size_t kDestRect = 0;     // 4 × 16 bits
constexpr size_t kViewRect = 8;     // 4 × 16 bits
constexpr size_t kLineHeight = 24;
constexpr size_t kFontAscent = 26;
constexpr size_t kSelStart = 32;
constexpr size_t kSelEnd = 34;
constexpr size_t kActive = 36;
constexpr size_t kJust = 58;
constexpr size_t kLength = 60;     // at most 32767
constexpr size_t kTextHandle = 62;  // 32 bits
constexpr size_t kFont = 74;
constexpr size_t kFace = 76;  // one byte
constexpr size_t kMode = 78;
constexpr size_t kSize = 80;
constexpr size_t kLineCount = 94;
constexpr size_t kLineStarts = 96;  // lines + 1 offsets
}  // namespace record_field
// The most lines the record lists (its lineStarts array).
constexpr int32_t kMostListedLines = 16000;
// The caret blinks at TEIdle this often at most.
constexpr uint64_t kBlinkMs = 500;
// The engine's justification of a paragraph, for a record's alignment
// (0 and -2 flush left, 1 centred, -1 flush right).
constexpr int16_t kFlushLeft = -2;
// The size a port's text size of 0 stands for.
constexpr int32_t kUsualTextSize = 12;

int16_t JustificationOf(int32_t alignment) {
  switch (alignment) {
    case 1: return 1;
    case -1: return -1;
    default: return kFlushLeft;
  }
}

// The place of a call's record handle among its numbers.
int HandleIndex(int32_t trap) {
  using namespace toolbox_trap;
  switch (trap) {
    case kTESetText:
    case kTEKey:
    case kTEInsert:
    case kTESetAlignment:
      return 1;
    case kTESetSelect:
    case kTEScroll:
      return 2;
    case kTEClick:
      return 3;
    default:
      return 0;
  }
}

// The view the records' engines lie in, off every window: it counts as
// shown, so that the engines lay out and take keys.
class OffWindowRoot final : public LView {
 public:
  static constexpr int32_t kSide = 32767;
  OffWindowRoot() { ResizeFrameBy(kSide, kSide, false); }
  bool IsVisible() const override { return true; }
};

gfx::Rect RectOf(const int16_t r[4]) { return {r[0], r[1], r[2], r[3]}; }

}  // namespace

// A record's engine.  It never draws by itself: the table draws it whole on
// the list's port when a call asks.
class ToolboxTextEngine final : public MTextEdit {
 public:
  ToolboxTextEngine() : MTextEdit(nullptr) {}

 protected:
  gfx::Port* FocusTextPort() override { return nullptr; }
  void TextPortDrawn(const gfx::Rect&) override {}
};

struct ToolboxTextRecords::Record {
  OffWindowRoot root;
  std::unique_ptr<ToolboxTextEngine> engine;
  gfx::Rect destination;
  gfx::Rect view;  // where the text shows, in the port's coordinates
  int16_t alignment = 0;  // as the program gave it
  bool active = false;
  bool caretOn = true;
  uint64_t lastBlink = 0;
  int32_t textHandle = 0;  // the memory family's block of the text (0: none)
};

namespace {

// A record's engine for the view rectangle, its text wrapped within the
// destination rectangle (the room between the two is the engine's
// margins), in the port's text font and size and its colours.
std::unique_ptr<ToolboxTextEngine> MakeEngine(LView& root, const gfx::Rect& view, const gfx::Rect& destination,
                                              const gfx::Port& port) {
  auto engine = std::make_unique<ToolboxTextEngine>();
  engine->PutInside(&root);
  engine->SetScrollBars(0);
  const int32_t width = std::max(view.right - view.left, 0), height = std::max(view.bottom - view.top, 0);
  engine->ResizeFrameBy(width - engine->GetFrameWidth(), height - engine->GetFrameHeight(), false);
  const gfx::TextState text = port.GetTextState();
  TextTraitsRecord traits;
  traits.fontNumber = text.font;
  // A port's size 0 stands for the font's usual size, as its drawing has it.
  traits.size = int16_t(text.size <= 0 ? kUsualTextSize : std::min<int32_t>(text.size, 0x7FFF));
  traits.color = port.ForeColor();
  engine->SetDefaultTraits(traits);
  engine->SetBackColor(port.BackColor());
  engine->SetMargins(std::max(destination.top - view.top, 0), std::max(destination.left - view.left, 0), 0,
                     std::max(view.right - destination.right, 0));
  engine->SetOption(text_option::kWordWrap, true);
  return engine;
}

// The engine's whole text replaced by `screen` (the screen's characters).
void ReplaceText(MTextEdit& engine, const std::string& screen) {
  engine.SetSelection(0, engine.GetTextLength());
  engine.InsertText(reinterpret_cast<const uint8_t*>(screen.data()), int32_t(screen.size()), -1);
}

// Draws an engine where it meets `area` (the port's coordinates), its frame
// at the view rectangle's place.
void DrawEngine(MTextEdit& engine, const gfx::Rect& view, gfx::Port& port, const gfx::Rect& area, bool caret) {
  gfx::PortState keep(port);
  const os::Rect frame = engine.CalcLocalFrameRect();
  const int32_t dh = frame.left - view.left, dv = frame.top - view.top;
  gfx::Region clip = port.GetClip();
  clip.Intersect(view.Intersect(area));
  if (clip.IsEmpty()) return;
  clip.Offset(dh, dv);
  const gfx::Point origin = port.Origin();
  port.SetOrigin(origin.h + dh, origin.v + dv);
  port.SetClip(clip);
  engine.DrawSelf(port);
  if (caret) engine.DrawCaretLine(port);
}

}  // namespace

int32_t ToolboxTextRecords::HandleOf(const ToolboxCall& call) { return call.number[HandleIndex(call.trap)]; }

ToolboxTextRecords::ToolboxTextRecords() = default;
ToolboxTextRecords::~ToolboxTextRecords() = default;

ToolboxTextRecords::Record* ToolboxTextRecords::Find(int32_t handle, const Context& context) {
  auto found = records_.find(handle);
  if (found == records_.end()) return nullptr;
  if (context.memory != nullptr && !context.memory->IsHandle(handle)) {
    // The program gave the record's block back: the record and its text go.
    const int32_t text = found->second->textHandle;
    if (text != 0 && context.memory->IsHandle(text)) context.memory->DisposeHandle(text);
    records_.erase(found);
    return nullptr;
  }
  return found->second.get();
}

namespace {

void PutBig16(uint8_t* p, int32_t v) {
  p[0] = uint8_t(uint32_t(v) >> 8);
  p[1] = uint8_t(v);
}
void PutBig32(uint8_t* p, int32_t v) {
  PutBig16(p, int32_t(uint32_t(v) >> 16));
  PutBig16(p + 2, v);
}
void PutRect(uint8_t* p, const gfx::Rect& r) {
  PutBig16(p, r.top);
  PutBig16(p + 2, r.left);
  PutBig16(p + 4, r.bottom);
  PutBig16(p + 6, r.right);
}

}  // namespace

int ToolboxTextRecords::WriteBlocks(int32_t handle, Record& record, const Context& context, bool text) {
  if (context.memory == nullptr) return kOk;
  HostMemoryBlocks& memory = *context.memory;
  const MTextEdit& engine = *record.engine;
  const int32_t length = engine.GetTextLength();
  if (text) {
    // The text's block, made anew when the program gave it back.
    if (record.textHandle == 0 || !memory.IsHandle(record.textHandle)) {
      record.textHandle = memory.NewHandle(length);
      if (record.textHandle == 0) return kWsFull;
    } else if (memory.Resize(record.textHandle, length) != 0) {
      return kWsFull;
    }
    if (length > 0) {
      uint8_t* block = memory.HandleBytes(record.textHandle, 0, length);
      if (block == nullptr) return kWsFull;
      // The engine holds the text as the screen shows it; the program
      // reads it back as it gave it.
      engine.CopyRange(0, length, block);
      for (int32_t i = 0; i < length; ++i) block[i] = ScreenToInternalChar(block[i], context.translationPair);
    }
  }
  using namespace record_field;
  const int32_t lines = std::min(engine.GetLineCount(), kMostListedLines);
  const int32_t bytes = int32_t(kLineStarts) + 2 * (lines + 1);
  if (memory.Resize(handle, bytes) != 0) return kWsFull;
  uint8_t* p = memory.HandleBytes(handle, 0, bytes);
  if (p == nullptr) return kWsFull;
  std::fill(p, p + bytes, uint8_t(0));
  int32_t start = 0, end = 0;
  engine.GetSelection(start, end);
  const TextStyle& style = engine.GetStyle(0);
  PutRect(p + kDestRect, record.destination);
  PutRect(p + kViewRect, record.view);
  PutBig16(p + kLineHeight, engine.GetLineHeight(-1));
  PutBig16(p + kFontAscent, style.ascent);
  PutBig16(p + kSelStart, std::min(start, 0x7FFF));
  PutBig16(p + kSelEnd, std::min(end, 0x7FFF));
  PutBig16(p + kActive, record.active ? 1 : 0);
  PutBig16(p + kJust, record.alignment);
  PutBig16(p + kLength, std::min(length, 0x7FFF));
  PutBig32(p + kTextHandle, record.textHandle);
  PutBig16(p + kFont, style.font);
  p[kFace] = uint8_t(style.face);
  PutBig16(p + kMode, 1);  // srcOr
  PutBig16(p + kSize, style.size);
  PutBig16(p + kLineCount, lines);
  for (int32_t line = 0; line <= lines; ++line)
    PutBig16(p + kLineStarts + 2 * size_t(line), std::min(engine.GetLineStart(line), 0x7FFF));
  return kOk;
}

void ToolboxTextRecords::Draw(Record& record, gfx::Port& port, const gfx::Rect& area) {
  MTextEdit& engine = *record.engine;
  int32_t start = 0, end = 0;
  engine.GetSelection(start, end);
  // An active record shows its selection filled, an inactive one framed.
  engine.SetInvertWhenInactive(record.active);
  DrawEngine(engine, record.view, port, area, record.active && record.caretOn && start == end);
}

void ToolboxTextRecords::Redraw(int32_t handle, gfx::Port& port, const gfx::Rect& area) {
  auto found = records_.find(handle);
  if (found != records_.end()) Draw(*found->second, port, area);
}

int ToolboxTextRecords::New(ToolboxCall& call, const Context& context) {
  if (records_.size() >= kMostRecords || context.port == nullptr || context.memory == nullptr) return kWsFull;
  const int32_t handle = context.memory->NewHandle(int32_t(record_field::kLineStarts));
  if (handle == 0) return kWsFull;
  try {
    auto record = std::make_unique<Record>();
    record->destination = RectOf(call.rect);
    record->view = RectOf(call.secondRect);
    record->engine = MakeEngine(record->root, record->view, record->destination, *context.port);
    Record& made = *record;
    records_[handle] = std::move(record);
    if (WriteBlocks(handle, made, context, true) != kOk) {
      Dispose(handle, context);
      return kWsFull;
    }
  } catch (const std::bad_alloc&) {
    records_.erase(handle);
    context.memory->DisposeHandle(handle);
    return kWsFull;
  }
  call.results[0] = handle;
  return kOk;
}

int ToolboxTextRecords::Dispose(int32_t handle, const Context& context) {
  auto found = records_.find(handle);
  if (found == records_.end()) return kDomain;
  // The record's blocks go with it.
  const int32_t text = found->second->textHandle;
  if (context.memory != nullptr) {
    if (text != 0 && context.memory->IsHandle(text)) context.memory->DisposeHandle(text);
    if (context.memory->IsHandle(handle)) context.memory->DisposeHandle(handle);
  }
  records_.erase(found);
  return kOk;
}

int ToolboxTextRecords::Perform(ToolboxCall& c, const Context& context, bool& drew, gfx::Rect& drawn) {
  using namespace toolbox_trap;
  drew = false;
  if (c.trap == kTENew) return New(c, context);
  const int32_t handle = HandleOf(c);
  if (c.trap == kTEDispose) {
    Find(handle, context);
    return Dispose(handle, context);
  }
  Record* record = Find(handle, context);
  if (record == nullptr) return kDomain;
  MTextEdit& engine = *record->engine;
  const int32_t length = engine.GetTextLength();
  // Whether the call changed the text (its paragraphs take the record's
  // alignment) and whether it changed what shows.
  bool edited = false, shows = true;
  try {
    switch (c.trap) {
      case kTEGetText:
        c.results[0] = record->textHandle;
        shows = false;
        break;
      case kTECalText:
        // The engine keeps its lines laid out as the text changes.
        shows = false;
        break;
      case kTESetText:
        ReplaceText(engine, c.text);
        engine.SetSelection(0, 0);
        edited = true;
        shows = false;
        break;
      case kTESetSelect:
        engine.SetSelection(std::clamp(c.number[0], 0, length), std::clamp(c.number[1], 0, length));
        record->caretOn = true;
        break;
      case kTEUpdate:
        if (context.port != nullptr) Draw(*record, *context.port, RectOf(c.rect));
        drew = true;
        drawn = record->view.Intersect(RectOf(c.rect));
        return kOk;
      case kTEClick: {
        // The point (v, h) in the port's coordinates, as the text's.
        const os::Rect frame = engine.CalcLocalFrameRect();
        int32_t offset = 0;
        engine.OffsetFromPoint(c.number[1] - record->view.left + frame.left,
                               c.number[0] - record->view.top + frame.top, offset);
        int32_t start = 0, end = 0;
        engine.GetSelection(start, end);
        if (c.number[2] == 0)
          engine.SetSelection(offset, offset);
        else if (offset <= start)
          engine.SetSelection(offset, end);
        else
          engine.SetSelection(start, offset);
        record->caretOn = true;
        break;
      }
      case kTECopy:
        engine.Copy();
        shows = false;
        break;
      case kTECut:
        engine.Cut();
        edited = true;
        break;
      case kTEDelete:
        engine.Clear();
        edited = true;
        break;
      case kTEPaste:
        engine.Paste();
        edited = true;
        break;
      case kTEActivate:
        record->active = true;
        record->caretOn = true;
        break;
      case kTEDeactivate:
        record->active = false;
        break;
      case kTEIdle: {
        // The caret of an active record blinks.
        const uint64_t now = os::Milliseconds();
        shows = record->active && now - record->lastBlink >= kBlinkMs;
        if (shows) {
          record->caretOn = !record->caretOn;
          record->lastBlink = now;
        }
        break;
      }
      case kTEKey: {
        os::Event key;
        key.kind = os::EventKind::KeyDown;
        key.char_code = uint8_t(c.number[0]);
        engine.HandleKeyPress(key);
        record->caretOn = true;
        edited = true;
        break;
      }
      case kTEScroll:
        // Positive numbers move the text right and down.
        engine.ScrollImageBy(-c.number[0], -c.number[1], false);
        break;
      case kTEInsert: {
        // Before the selection, which moves along with the text after it.
        int32_t start = 0, end = 0;
        engine.GetSelection(start, end);
        engine.SetSelection(start, start);
        const int32_t before = engine.GetTextLength();
        engine.InsertText(reinterpret_cast<const uint8_t*>(c.text.data()), int32_t(c.text.size()), -1);
        const int32_t added = engine.GetTextLength() - before;
        engine.SetSelection(start + added, end + added);
        edited = true;
        break;
      }
      case kTESetAlignment:
        record->alignment = int16_t(c.number[0]);
        edited = true;
        shows = false;
        break;
      default:
        return 24;
    }
  } catch (const std::bad_alloc&) {
    return kWsFull;
  }
  if (edited) engine.SetParaJustification(0, engine.GetTextLength(), JustificationOf(record->alignment));
  if (shows && context.port != nullptr) {
    Draw(*record, *context.port, record->view);
    drew = true;
    drawn = record->view;
  }
  const int code = WriteBlocks(handle, *record, context, edited || c.trap == kTEGetText);
  if (c.trap == kTEGetText) c.results[0] = record->textHandle;
  return code;
}

int DrawToolboxTextBox(const ToolboxCall& call, gfx::Port& port) {
  // The text wrapped in the box, which is erased first; no record stays.
  try {
    OffWindowRoot root;
    const gfx::Rect box = RectOf(call.rect);
    std::unique_ptr<ToolboxTextEngine> engine = MakeEngine(root, box, box, port);
    ReplaceText(*engine, call.text);
    engine->SetSelection(0, 0);
    engine->SetParaJustification(0, engine->GetTextLength(), JustificationOf(call.number[1]));
    DrawEngine(*engine, box, port, box, false);
  } catch (const std::bad_alloc&) {
    return kWsFull;
  }
  return kOk;
}

}  // namespace zelk
