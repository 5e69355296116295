// The box of a server session's question.
#include "app/gate_question_box.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "components/application/message_box.h"
#include "components/base/text_clipboard.h"
#include "components/controls/buttons.h"
#include "components/controls/label.h"
#include "components/text/apl_rich_edit.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "platform/framework/periodical.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/key_codes.h"

namespace zelk {
namespace {

constexpr MessageT kRefuseForSessionMessage = 5201, kNoMessage = 5202, kYesMessage = 5203, kInterruptMessage = 5204;
constexpr int32_t kWidth = 540, kMargin = 16, kButtonHeight = 24;
constexpr int32_t kHeadingHeight = 50, kTextHeight = 190, kEndingHeight = 20;
constexpr int32_t kTextSize = 12;
// The face grey and the frame of the theme's panes: the box stands apart
// from the session windows behind it, with or without a window manager.
constexpr int32_t kFace = 0xDDDDDD;
constexpr gfx::RGBColor kFrame{0x4444, 0x4444, 0x4444};

bool IsReturnKey(const os::Event& event) { return event.char_code == 13 || event.char_code == 3; }
bool IsEscapeKey(const os::Event& event) {
  return event.char_code == 27 && event.key_code == os::keycode::kEscape;
}
bool IsInterruptKey(const os::Event& event) {
  return (event.modifiers & os::modifier::kCommand) != 0 &&
         (event.key_code == os::keycode::kPeriod || event.char_code == '.');
}

// The pane of the text asked about: read only, it scrolls with the cursor
// keys, and leaves the box's own keys to the box.
class QuestionText : public MRichEdit {
 public:
  explicit QuestionText(TComponent* parent) : MRichEdit(parent) {}
  bool HandleKeyPress(const os::Event& event) override {
    if (event.kind == os::EventKind::KeyDown || event.kind == os::EventKind::AutoKey)
      if (IsReturnKey(event) || IsEscapeKey(event) || IsInterruptKey(event)) return PassKeyUp(event);
    return MRichEdit::HandleKeyPress(event);
  }
};

// Takes a box that has been answered or withdrawn away at the next idle
// moment, out of whatever click or key it was answered in.
class DeferredRelease : public LPeriodical {
 public:
  explicit DeferredRelease(TForm* form) : form_(form) { StartIdling(); }
  void SpendTime(const os::Event&) override {
    StopIdling();
    for (TForm* form : TForm::AllForms())
      if (form == form_) {
        delete form_;
        break;
      }
    delete this;
  }

 private:
  TForm* form_;
};

// The characters that would not show as themselves although the pane has
// a glyph for some: the format characters (bidirectional embeddings,
// overrides and isolates, zero-width joiners and spaces, the byte order
// mark, soft hyphen, invisible operators, tags; general category Cf of
// Unicode 14), the line and paragraph separators, and the spaces other
// than the blank, which look like it.  Each is named, by its short name
// where it has a common one, else by its code point.
struct InvisibleRange {
  uint32_t first, last;
};
constexpr InvisibleRange kInvisibleRanges[] = {
    {0x00A0, 0x00A0}, {0x00AD, 0x00AD}, {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F}, {0x0890, 0x0891}, {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},
    {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},
    {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x13438},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};
struct ShortName {
  uint32_t codePoint;
  const char* name;
};
constexpr ShortName kShortNames[] = {
    {0x00A0, "NBSP"}, {0x00AD, "SHY"},  {0x061C, "ALM"},  {0x180E, "MVS"},  {0x200B, "ZWSP"}, {0x200C, "ZWNJ"},
    {0x200D, "ZWJ"},  {0x200E, "LRM"},  {0x200F, "RLM"},  {0x2028, "LS"},   {0x2029, "PS"},   {0x202A, "LRE"},
    {0x202B, "RLE"},  {0x202C, "PDF"},  {0x202D, "LRO"},  {0x202E, "RLO"},  {0x2060, "WJ"},   {0x2066, "LRI"},
    {0x2067, "RLI"},  {0x2068, "FSI"},  {0x2069, "PDI"},  {0xFEFF, "BOM"},
};

bool Invisible(uint32_t codePoint) {
  for (const InvisibleRange& range : kInvisibleRanges)
    if (codePoint >= range.first && codePoint <= range.last) return true;
  return false;
}

// A character's mark: its name in angle brackets (<CR>, <RLO>), else its
// code in hexadecimal (two digits below U+0100, else U+ and four or more).
std::string MarkOf(uint32_t codePoint) {
  switch (codePoint) {
    case 0: return "<NUL>";
    case 9: return "<TAB>";
    case 10: return "<LF>";
    case 13: return "<CR>";
    case 27: return "<ESC>";
    default: break;
  }
  for (const ShortName& named : kShortNames)
    if (named.codePoint == codePoint) return std::string("<") + named.name + ">";
  char name[16];
  if (codePoint < 0x100)
    std::snprintf(name, sizeof name, "<%02X>", unsigned(codePoint));
  else
    std::snprintf(name, sizeof name, "<U+%04X>", unsigned(codePoint));
  return name;
}

// Whether a character ends a line: the pane's own line ends after its mark.
bool EndsLine(uint32_t codePoint) {
  return codePoint == 10 || codePoint == 13 || codePoint == 0x85 || codePoint == 0x2028 || codePoint == 0x2029;
}

TButton* MakeButton(TForm* form, const char* caption, MessageT message, int32_t left, int32_t top, int32_t width) {
  auto* button = new TButton(form);
  button->Caption.Set(AnsiString(caption));
  button->ParentControl.Set(form);
  button->Left.Set(left);
  button->Top.Set(top);
  button->Width.Set(width);
  button->SetValueMessage(message);
  button->AddListener(form);
  return button;
}

TLabel* MakeLabel(TForm* form, const std::string& text, int32_t top, int32_t height) {
  auto* label = new TLabel(form);
  label->AutoSize.Set(false);
  label->WordWrap.Set(true);
  label->ParentControl.Set(form);
  label->Left.Set(kMargin);
  label->Top.Set(top);
  label->Width.Set(kWidth - 2 * kMargin);
  label->Height.Set(height);
  label->Caption.Set(AnsiString(text.c_str()));
  return label;
}

}  // namespace

bool ShownAsMark(uint32_t codePoint) {
  return codePoint < 0x20 || codePoint == ' ' || (codePoint >= 0x7F && codePoint < 0xA0) || Invisible(codePoint) ||
         HostCharacterOfUnicode(codePoint) == 0;
}

std::vector<ShownRun> ShownRuns(std::string_view what, char dot) {
  std::vector<ShownRun> runs;
  auto add = [&](std::string text, bool mark) {
    if (!runs.empty() && runs.back().mark == mark && !runs.back().lineBreak) {
      runs.back().text += text;
      return;
    }
    runs.push_back({std::move(text), mark, false});
  };
  for (size_t i = 0; i < what.size();) {
    size_t used = 0;
    const uint32_t c = DecodeUtf8(what.substr(i), used);
    if (c == kReplacementCharacter && used == 1) {
      // A byte that is no UTF-8 is named as a byte.
      char name[16];
      std::snprintf(name, sizeof name, "<byte %02X>", unsigned(uint8_t(what[i])));
      add(name, true);
      i += used;
      continue;
    }
    i += used;
    if (c == ' ') {
      add(std::string(1, dot), true);
    } else if (ShownAsMark(c)) {
      add(MarkOf(c), true);
      // A line end ends the pane's line too (CR LF as one).
      const bool crThenLf = c == 13 && i < what.size() && what[i] == 10;
      if (EndsLine(c) && !crThenLf) runs.push_back({"\r", false, true});
    } else {
      add(std::string(1, char(HostCharacterOfUnicode(c))), false);
    }
  }
  return runs;
}

GateQuestionBox::GateQuestionBox(const ServerQuestion& question, std::function<void(ServerAnswer)> answered)
    : answered_(std::move(answered)) {
  const std::string session = question.session.empty() ? std::string("A session") : question.session;
  // The server's name is host text; the box shows the screen set's.
  const std::string server = HostTextToScreenText(question.server);
  std::string title = "Question from " + session + " on " + server;
  if (title.size() > 255) title.resize(255);
  SetDescriptor(title);
  SetCloseBox(true);
  SetColor(kFace);

  int32_t top = 12;
  // A session without a window of its own (a program's child in the
  // background) has no name to quote.
  const std::string who =
      question.session.empty() ? std::string("A session") : "The session \"" + question.session + "\"";
  heading_ = MakeLabel(this, who + " on the interpreter server at " + server + " " + question.asks, top,
                       kHeadingHeight);
  top += kHeadingHeight + 4;
  if (!question.what.empty()) {
    text_ = new QuestionText(this);
    text_->ParentControl.Set(this);
    text_->Left.Set(kMargin);
    text_->Top.Set(top);
    text_->Width.Set(kWidth - 2 * kMargin);
    text_->Height.Set(kTextHeight);
    text_->WordWrap.Set(true);
    text_->ScrollBars.Set(2);
    Fill(question.what);
    text_->ReadOnly.Set(true);
    top += kTextHeight + 8;
  }
  ending_ = MakeLabel(this, question.ending, top, kEndingHeight);
  top += kEndingHeight + 12;
  refuseForSession_ = MakeButton(this, kRefuseForSessionCaption, kRefuseForSessionMessage, kMargin, top, 150);
  interrupt_ = MakeButton(this, kInterruptCaption, kInterruptMessage, kMargin + 150 + 10, top, 150);
  no_ = MakeButton(this, "No", kNoMessage, kWidth - kMargin - 2 * 88 - 12, top, 88);
  yes_ = MakeButton(this, "Yes", kYesMessage, kWidth - kMargin - 88, top, 88);
  // No is the answer of Return: a key pressed by habit allows nothing.
  no_->SetDefaultOutline(true);
  SetClientWidth(kWidth);
  SetClientHeight(top + kButtonHeight + 14);
  Renumber();
}

GateQuestionBox::~GateQuestionBox() = default;

void GateQuestionBox::Fill(const std::string& what) {
  // A blank shows as a small circle (the host set has no middle dot).
  const std::string dots = gfx::FontCatalog::Shared().HostTextOf("\u2218");
  const char dot = dots.size() == 1 && dots[0] != '?' ? dots[0] : '_';
  const std::vector<ShownRun> runs = ShownRuns(what, dot);
  std::string all;
  for (const ShownRun& run : runs) all += run.text;
  text_->SetText(all.c_str());
  const int32_t length = text_->GetTextLength();
  text_->SetRangeFont(0, length, gfx::kAplFontNumber);
  text_->SetRangeSize(0, length, kTextSize);
  int32_t at = 0;
  for (const ShownRun& run : runs) {
    if (run.mark) text_->SetRangeColor(at, int32_t(run.text.size()), int32_t(kMarkColour));
    at += int32_t(run.text.size());
  }
  text_->SetSelection(0, 0);
}

void GateQuestionBox::DrawSelf(gfx::Port& port) {
  TForm::DrawSelf(port);
  const os::Rect f = CalcLocalFrameRect();
  const gfx::RGBColor fore = port.ForeColor();
  port.PenNormal();
  port.RGBForeColor(kFrame);
  port.FrameRect({f.top, f.left, f.bottom, f.right});
  port.RGBForeColor(fore);
}

void GateQuestionBox::Open() {
  PlaceOverFrontWindow(*this);
  Show();
  // The keys go to the text, which they scroll; the box's own keys pass.
  if (text_) text_->SetFocus();
}

std::string GateQuestionBox::ShownText() const { return text_ ? text_->CopyText() : std::string(); }

TButton* GateQuestionBox::ButtonFor(ServerAnswer answer) const {
  switch (answer) {
    case ServerAnswer::kNo: return no_;
    case ServerAnswer::kYes: return yes_;
    case ServerAnswer::kRefuseForSession: return refuseForSession_;
    case ServerAnswer::kInterrupt: return interrupt_;
  }
  return nullptr;
}

void GateQuestionBox::Answer(ServerAnswer answer) {
  if (done_) return;
  done_ = true;
  const std::function<void(ServerAnswer)> answered = std::move(answered_);
  Hide();
  new DeferredRelease(this);
  if (answered) answered(answer);
}

void GateQuestionBox::Withdraw() {
  if (done_) return;
  done_ = true;
  answered_ = nullptr;
  Hide();
  new DeferredRelease(this);
}

void GateQuestionBox::ListenToMessage(MessageT message, void* parameter) {
  switch (message) {
    case kRefuseForSessionMessage: Answer(ServerAnswer::kRefuseForSession); return;
    case kNoMessage: Answer(ServerAnswer::kNo); return;
    case kYesMessage: Answer(ServerAnswer::kYes); return;
    case kInterruptMessage: Answer(ServerAnswer::kInterrupt); return;
    default: TForm::HandleNotification(message, parameter);
  }
}

bool GateQuestionBox::HandleKeyPress(const os::Event& event) {
  if (event.kind == os::EventKind::KeyDown || event.kind == os::EventKind::AutoKey) {
    if (IsInterruptKey(event)) {
      Answer(ServerAnswer::kInterrupt);
      return true;
    }
    if (IsReturnKey(event) || IsEscapeKey(event)) {
      Answer(ServerAnswer::kNo);
      return true;
    }
  }
  return TForm::HandleKeyPress(event);
}

void GateQuestionBox::Close() { Answer(ServerAnswer::kNo); }

}  // namespace zelk
