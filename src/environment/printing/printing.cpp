// Page printing, session printing and page setup.
#include "environment/printing/printing.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/apl_task_local.h"
#include "app/client_gate.h"
#include "app/front_end.h"
#include "app/reports.h"
#include "components/base/text_clipboard.h"
#include "components/dialogs/printer.h"
#include "components/graphics/canvas.h"
#include "components/graphics/fonts.h"
#include "environment/editor/syntax_colouring.h"
#include "environment/inspection/editor_task_link.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "host/resources/exception.h"
#include "host/resources/stream.h"
#include "host/settings/preference_file.h"
#include "host/settings/settings.h"
#include "interpreter/engine/image.h"
#include "interpreter/sysfn/host_name_services.h"
#include "platform/gfx/font_catalog.h"
#include "platform/tasks/task.h"

namespace zelk {

namespace {

// The flag and the session job's pen, for the whole program (main thread
// and the cooperative task threads: one runs at a time).
struct SessionPrintState {
  int32_t textHeight = 0;   // points: paper height less the top and bottom margins
  int32_t textWidth = 0;    // paper width less the left and right margins
  int32_t currentY = 0, currentX = 0;
  int32_t topOffset = 0, leftOffset = 0;
  int32_t bottomMargin = 0;
  int32_t lineHeight = 12;
  int32_t fontSize = kSessionPrintSize;  // the job's print size
  APLTask* task = nullptr;  // the task whose job is open
};

SessionPrintState& SessionState() {
  static SessionPrintState state;
  return state;
}

constexpr char kPrintFont[] = "ZELK Mac";
constexpr int kRunLength = 510;
constexpr char kBusyMessage[] = "Cannot open printer - it is already in use";
constexpr int kWarningFlags = 0x81;
constexpr int kErrorFlags = 0x41;

// The printer's canvas is shared by every job: a chart may have left a
// bold or turned font on it, so the listing font is set whole.
void SetPrintFont(TCanvas& canvas, int32_t size, int32_t colour) {
  TFont* font = canvas.Font.Get();
  font->SetName(AnsiString(kPrintFont));
  font->SetSize(size);
  font->SetStyle(0);
  font->angle = 0;
  font->SetColor(colour);
}

const gfx::Font& PrintFont(int32_t size) {
  return gfx::FontCatalog::Shared().Resolve(gfx::kAplMacFontNumber, size, 0);
}

// A control code of the text (not one of the screen set's characters
// below 32).
bool IsControlCode(char c) { return uint8_t(c) < 32 && UnicodeOfHostCharacter(uint8_t(c)) < 32; }

// Text that is shown as it is on paper: control codes become blanks.
std::string Printable(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (IsControlCode(c)) c = ' ';
  return shown;
}

int32_t SessionTextColour(FrontEnd& frontEnd) {
  const SettingsBlock& settings = frontEnd.settings.block;
  APLShell* shell = frontEnd.FirstShell();
  if (shell && shell->task && shell->task->IsWaitingForInput()) return settings.session_user_input_color;
  return settings.session_apl_output_color;
}

void NewSessionPage(SessionPrintState& state) {
  Printer().NewPage();
  state.currentY = 0;
}

void NextSessionLine(SessionPrintState& state) {
  state.currentY += state.lineHeight;
  if (state.currentY > state.textHeight - state.lineHeight) NewSessionPage(state);
}

// Draws a run at the pen, wrapping at the text width.
void DrawSessionRun(SessionPrintState& state, std::string_view run) {
  if (run.empty()) return;
  TCanvas& canvas = *Printer().Canvas();
  const gfx::Font& font = PrintFont(canvas.Font.Get()->GetSize());
  while (!run.empty()) {
    // As much as fits the rest of the line (at least one character on an
    // empty line, so a narrow page still makes progress).
    size_t fits = 0;
    int32_t width = 0;
    while (fits < run.size()) {
      const int32_t w = font.CharWidth(uint8_t(run[fits]));
      if (state.currentX + width + w > state.textWidth && (fits > 0 || state.currentX > 0)) break;
      width += w;
      ++fits;
    }
    if (fits > 0) {
      const std::string piece = Printable(run.substr(0, fits));
      canvas.TextOut(state.currentX + state.leftOffset, state.currentY + state.topOffset, piece);
      state.currentX += width;
      run.remove_prefix(fits);
    }
    if (!run.empty()) {
      // The rest of a row too long for the paper goes under it, indented.
      state.currentX = kSessionContinuationIndent * font.CharWidth(' ');
      NextSessionLine(state);
    }
  }
}

// Message boxes are the main thread's: a task (the hard copy runs on the
// interpreter's thread) hands the message there and waits for it.
// A failure of a server session's request (`from`, a session with a
// gate) is told in a box nobody waits for, named as the session's and
// holding nothing: the request answers at once, and the box goes with the
// session, at its ending too, as its other boxes do.
void ShowFailure(FrontEnd& frontEnd, const std::string& text, APLTask* from = nullptr) {
  if (from != nullptr && from->Gate() != nullptr) {
    const auto tell = [&frontEnd, text, from] { frontEnd.Notify(text, "ZELK Error", from); };
    if (tasks::Task* task = tasks::Task::Current())
      task->OnMain(tell);
    else
      tell();
    return;
  }
  if (tasks::Task* task = tasks::Task::Current()) {
    task->OnMain([&frontEnd, text] { frontEnd.MessageBox(text, "ZELK Error", kErrorFlags); });
    return;
  }
  frontEnd.MessageBox(text, "ZELK Error", kErrorFlags);
}

// Expands tabs to the stops every `tabWidth` characters.
std::string ExpandTabs(std::string_view text, int32_t tabWidth, std::vector<int32_t>* columnOf) {
  std::string out;
  if (columnOf) columnOf->assign(text.size() + 1, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (columnOf) (*columnOf)[i] = int32_t(out.size());
    if (text[i] == '\t') {
      const size_t stop = (out.size() / size_t(std::max(tabWidth, 1)) + 1) * size_t(std::max(tabWidth, 1));
      out.append(stop - out.size(), ' ');
    } else {
      out += IsControlCode(text[i]) ? ' ' : text[i];
    }
  }
  if (columnOf) (*columnOf)[text.size()] = int32_t(out.size());
  return out;
}

int DigitsOf(size_t n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

void TellWherePagesWent(FrontEnd& frontEnd) {
  const std::string& notice = Printer().PlaceNotice();
  if (!notice.empty()) frontEnd.MessageBox(notice, kWarningCaption, kWarningFlags);
}

// ----- the flag

// The flag lives with the printer, where the printer objects take it too.
bool AcquirePrinter() { return TakePrinterFlag(); }
void ReleasePrinter() { ReleasePrinterFlag(); }
bool IsPrinterInUse() { return PrinterFlagTaken(); }
bool CreatePrinterLock() { return true; }

// ----- margins

int32_t MarginToThousandths(int32_t hundredthsOfMm) {
  return int32_t(std::trunc(double(hundredthsOfMm) * 10.0 / 25.4 + 0.5));
}

int32_t ThousandthsToPoints(int32_t thousandths) { return int32_t(int64_t(thousandths) * 72 / 1000); }

// ----- page format

void LoadPageFormat(FrontEnd& frontEnd) {
  if (auto format = PageFormat::Unflatten(frontEnd.settings.pageFormat)) AppPrintSpec().pageFormat = *format;
}

bool DoPageSetup(FrontEnd& frontEnd) {
  TPrinterSetupDialog dialog;
  if (!dialog.Execute()) return false;
  frontEnd.settings.pageFormat = AppPrintSpec().pageFormat.Flatten();
  std::string failure;
  if (!frontEnd.settings.runtimeMode && !WritePreferenceFile(frontEnd.settings, &failure)) {
    ShowFailure(frontEnd, "Cannot save the page setup in the preference file " +
                              frontEnd.settings.preferenceFilePath + ": " + failure);
    return false;
  }
  return true;
}

// ----- session printing

int SessionPrintControl(FrontEnd& frontEnd, APLTask* task, int code) {
  if (task == nullptr) return TaskServices::kPrintNoTask;
  switch (code) {
    case 0:
      StopSessionPrinting(frontEnd, task);
      return TaskServices::kPrintDone;
    case 1:
    case -1: {
      const int32_t mode = task->sessionPrinting;
      if (mode == -code) {
        task->sessionPrinting = code;
        return TaskServices::kPrintDone;
      }
      if (mode == code) return TaskServices::kPrintDone;
      if (!AcquirePrinter()) return TaskServices::kPrintBusy;
      TPrinter& printer = Printer();
      printer.jobTitle = "ZELK Session";
      // A server session's pages stay inside the folders its files reach,
      // printed as its own print record says.
      ClientGate* gate = task->Gate();
      const TPrintSpecification& record = gate != nullptr ? gate->PrintRecord() : AppPrintSpec();
      if (gate != nullptr) {
        printer.jobFolder = gate->PrintFolder();
        printer.jobWatch = gate->WatchWrites();
      }
      printer.jobRecord = &record;
      try {
        printer.BeginDoc();
      } catch (const LException&) {
        // No job could be opened (its file cannot be written): the user
        // is told why, the program that it failed (not that the printer
        // is busy), and the printer stays free.
        ReleasePrinter();
        ShowFailure(frontEnd, printer.LastError().empty() ? "Cannot open the printer" : printer.LastError(), task);
        return TaskServices::kPrintFailed;
      }
      task->sessionPrinting = code;
      TCanvas& canvas = *printer.Canvas();
      canvas.Pen()->SetColor(0);
      canvas.Brush()->SetColor(0xFFFFFF);
      canvas.Brush()->SetStyle(1);  // clear: text leaves the paper as it is
      const SettingsBlock& settings = frontEnd.settings.block;
      const int32_t top = ThousandthsToPoints(MarginToThousandths(settings.print_margin_top));
      const int32_t bottom = ThousandthsToPoints(MarginToThousandths(settings.print_margin_bottom));
      const int32_t left = ThousandthsToPoints(MarginToThousandths(settings.print_margin_left));
      const int32_t right = ThousandthsToPoints(MarginToThousandths(settings.print_margin_right));
      const PageFormat& format = record.pageFormat;
      const gfx::Rect paper = format.PaperRect();
      const gfx::Rect page = format.PageRect();
      SessionPrintState& state = SessionState();
      state = SessionPrintState{};
      state.task = task;
      state.bottomMargin = bottom;
      state.textHeight = (paper.bottom - paper.top) - top - bottom;
      state.topOffset = top - (page.top - paper.top);
      state.leftOffset = std::max(0, left - (page.left - paper.left));
      state.textWidth = std::max(1, (paper.right - paper.left) - left - right);
      // The print font at the size the task's rows fit, whatever size the
      // session shows them in.
      state.fontSize = SessionPrintSize(task->GetPrintWidth(), state.textWidth);
      SetPrintFont(canvas, state.fontSize, 0);
      state.lineHeight = std::max(1, std::abs(PrintFont(state.fontSize).Metrics().LineHeight()));
      return TaskServices::kPrintDone;
    }
    case 99:
      return task->sessionPrinting;
    case 1000:
      if (task->sessionPrinting == 0) return TaskServices::kPrintNotPrinting;
      task->screenOutputSuppressed = true;
      return TaskServices::kPrintDone;
    case -1000:
      task->screenOutputSuppressed = false;
      return TaskServices::kPrintDone;
    default:
      return TaskServices::kPrintNoTask;
  }
}

int PrintSessionText(FrontEnd& frontEnd, std::string_view text) {
  SessionPrintState& state = SessionState();
  TPrinter& printer = Printer();
  if (!printer.Printing()) return 0;
  SetPrintFont(*printer.Canvas(), state.fontSize, SessionTextColour(frontEnd));
  std::string run;
  auto flush = [&] {
    DrawSessionRun(state, run);
    run.clear();
  };
  for (size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
    const char c = text[i];
    switch (c) {
      case '\r':
        flush();
        state.currentX = 0;
        if (i + 1 < text.size() && text[i + 1] == '\n') break;  // the LF moves down
        NextSessionLine(state);
        break;
      case '\n':
        flush();
        NextSessionLine(state);
        break;
      case '\f':
        flush();
        NewSessionPage(state);
        state.currentX = 0;
        break;
      case '\b':
        flush();
        state.currentX = std::max(0, state.currentX - PrintFont(printer.Canvas()->Font.Get()->GetSize()).CharWidth('M'));
        break;
      default:
        run += c;
        if (run.size() >= size_t(kRunLength)) flush();
        break;
    }
  }
  flush();
  return 0;
}

int StopSessionPrinting(FrontEnd& frontEnd, APLTask* task) {
  if (task == nullptr) return 0;
  task->screenOutputSuppressed = false;
  if (task->sessionPrinting != 0) {
    TPrinter& printer = Printer();
    try {
      printer.EndDoc();
    } catch (const std::exception&) {
    }
    task->sessionPrinting = 0;
    SessionState().task = nullptr;
    ReleasePrinter();
    if (!printer.LastError().empty()) ShowFailure(frontEnd, printer.LastError(), task);
    // The hard copy shows no dialog: its pages take a free name, and the
    // user reads in the session where they went.
    if (!printer.PlaceNotice().empty()) task->TellInSession(printer.PlaceNotice());
  }
  return 0;
}

void PrintTypedLine(FrontEnd& frontEnd, APLTask& task, std::string_view hostLine) {
  if (task.sessionPrinting <= 0) return;
  while (!hostLine.empty() && hostLine.front() == ' ') hostLine.remove_prefix(1);
  PrintSessionText(frontEnd, std::string(hostLine) + "\r\n");
}

void PrintSessionCleared(FrontEnd& frontEnd, APLTask& task) {
  if (task.sessionPrinting > 0) PrintSessionText(frontEnd, "\f");
}

void InstallPrinting(FrontEnd& frontEnd) {
  FrontEnd* front = &frontEnd;
  frontEnd.sessionPrinting.control = [front](APLTask* task, int code) {
    return SessionPrintControl(*front, task, code);
  };
  frontEnd.sessionPrinting.print = [front](std::string_view text) { PrintSessionText(*front, text); };
  frontEnd.sessionPrinting.stop = [front](APLTask* task) { StopSessionPrinting(*front, task); };
  LoadPageFormat(frontEnd);
}

// ----- page printing

PrintLayout LayoutFromSettings(const SettingsBlock& settings, bool lineNumbers, size_t lineCount) {
  PrintLayout layout;
  layout.footer = settings.print_footer;
  layout.wrap = settings.print_wrap_lines;
  layout.fontSize = settings.text_font_size;
  layout.leftMargin = MarginToThousandths(settings.print_margin_left);
  layout.rightMargin = MarginToThousandths(settings.print_margin_right);
  layout.topMargin = MarginToThousandths(settings.print_margin_top);
  layout.bottomMargin = MarginToThousandths(settings.print_margin_bottom);
  if (lineNumbers) {
    const int d = DigitsOf(lineCount > 0 ? lineCount - 1 : 0);
    layout.tabWidth = d + 3;
    layout.wrapIndent = d + 3;
  }
  return layout;
}

int32_t SessionPrintSize(int32_t columns, int32_t points) {
  int32_t size = kSessionPrintSize;
  while (size > kSmallestPrintSize && int64_t(std::max(columns, 1)) * PrintFont(size).CharWidth('M') > points) --size;
  return size;
}

int32_t PageTextWidth(const PrintLayout& layout) {
  const PageFormat& format = AppPrintSpec().pageFormat;
  const gfx::Rect paper = format.PaperRect();
  const gfx::Rect printable = format.PageRect();
  const int32_t left = std::max(ThousandthsToPoints(layout.leftMargin), printable.left);
  const int32_t right = std::min(printable.right, paper.right - ThousandthsToPoints(layout.rightMargin));
  return std::max(right - left, 0);
}

PrintLayout SessionPrintLayout(const SettingsBlock& settings, int32_t printWidth) {
  PrintLayout layout = LayoutFromSettings(settings, false, 0);
  layout.fontSize = SessionPrintSize(printWidth, PageTextWidth(layout));
  layout.wrapIndent = kSessionContinuationIndent;
  layout.breakAtBlanks = true;
  return layout;
}

std::string BeginPrintJob(TPrinter& printer, const std::string& title) {
  // A window's title is screen text; the job's goes to the print server
  // (and names the file a job it did not take is kept in) as host text.
  printer.jobTitle = ScreenToHostTextMarked(title, HostTextUse::kPath);
  try {
    printer.BeginDoc();
  } catch (const LException& e) {
    if (!printer.LastError().empty()) return printer.LastError();
    return "Cannot begin printing (error " + std::to_string(e.Code()) + ")";
  }
  return "";
}

std::string PrintDocument(const std::vector<PrintedLine>& lines, const PrintLayout& layout,
                          const std::string& title) {
  TPrinter& printer = Printer();
  if (std::string failure = BeginPrintJob(printer, title.empty() ? "ZELK" : title); !failure.empty()) return failure;
  const PageFormat& format = AppPrintSpec().pageFormat;
  const gfx::Rect paper = format.PaperRect();
  const gfx::Rect printable = format.PageRect();
  const gfx::Font& font = PrintFont(layout.fontSize);
  const int32_t L = std::max(1, font.Metrics().LineHeight());
  const int32_t charWidth = std::max(1, font.CharWidth('M'));
  // The text area in paper coordinates.
  int32_t left = std::max(ThousandthsToPoints(layout.leftMargin), printable.left);
  int32_t top = std::max(ThousandthsToPoints(layout.topMargin), printable.top);
  const int32_t right = std::min(printable.right, paper.right - ThousandthsToPoints(layout.rightMargin));
  int32_t bottom = std::min(paper.bottom - ThousandthsToPoints(layout.bottomMargin), printable.bottom);
  const int32_t H = std::max(L, 20);
  const int32_t headerTop = top;
  const int32_t footerTop = bottom - H;
  if (!layout.header.empty()) top += 2 * L;
  if (layout.footer) bottom -= 2 * L;
  const int32_t linesPerPage = top > bottom ? 0 : std::max(1, (bottom - top) / L);
  const int32_t columns = std::max(1, (std::max(left, right) - left) / charWidth);

  // The visual lines: each printed line expanded and wrapped (or cut).
  struct VisualLine {
    std::string text;
    std::vector<PrintColourRun> runs;  // in columns of the text
  };
  std::vector<VisualLine> visual;
  for (const PrintedLine& line : lines) {
    std::vector<int32_t> columnOf;
    const std::string expanded = ExpandTabs(line.text, layout.tabWidth, &columnOf);
    std::vector<PrintColourRun> runs;
    for (const PrintColourRun& run : line.runs) {
      if (run.start >= line.text.size()) continue;
      const size_t end = std::min(line.text.size(), run.start + run.length);
      runs.push_back({size_t(columnOf[run.start]), size_t(columnOf[end] - columnOf[run.start]), run.colour});
    }
    size_t at = 0;
    bool first = true;
    do {
      const size_t indent = first ? 0 : size_t(std::min(layout.wrapIndent, columns - 1));
      const size_t room = size_t(columns) - indent;
      size_t take = room;
      if (layout.wrap && layout.breakAtBlanks && at + room < expanded.size()) {
        const size_t blank = expanded.rfind(' ', at + room - 1);
        if (blank != std::string::npos && blank >= at + room / 2) take = blank + 1 - at;
      }
      VisualLine piece;
      piece.text = std::string(indent, ' ') + expanded.substr(at, take);
      for (const PrintColourRun& run : runs) {
        const size_t s = std::max(run.start, at), e = std::min(run.start + run.length, at + take);
        if (s < e) piece.runs.push_back({s - at + indent, e - s, run.colour});
      }
      visual.push_back(std::move(piece));
      at += take;
      first = false;
    } while (layout.wrap && at < expanded.size());
  }

  TCanvas& canvas = *printer.Canvas();
  canvas.Brush()->SetStyle(1);
  // The canvas draws from the printable corner; the text area is placed
  // from the paper's.
  const int32_t dx = -printable.left, dy = -printable.top;
  const size_t total = visual.size();
  size_t next = 0;
  do {
    if (!layout.header.empty()) {
      SetPrintFont(canvas, layout.fontSize, 0);
      canvas.TextOut(left + dx, headerTop + dy, Printable(layout.header));
    }
    if (layout.footer) {
      SetPrintFont(canvas, layout.fontSize, 0);
      canvas.TextOut(left + dx, footerTop + dy, "Page " + std::to_string(printer.PageNumber()));
    }
    for (int32_t row = 0; row < linesPerPage && next < total; ++row, ++next) {
      const VisualLine& line = visual[next];
      const int32_t y = top + row * L + dy;
      size_t column = 0;
      auto draw = [&](size_t from, size_t to, int32_t colour) {
        if (from >= to) return;
        SetPrintFont(canvas, layout.fontSize, colour);
        canvas.TextOut(left + dx + int32_t(from) * charWidth, y, line.text.substr(from, to - from));
      };
      for (const PrintColourRun& run : line.runs) {
        draw(column, std::min(run.start, line.text.size()), 0);
        draw(run.start, std::min(run.start + run.length, line.text.size()), run.colour);
        column = std::max(column, std::min(run.start + run.length, line.text.size()));
      }
      draw(column, line.text.size(), 0);
    }
    if (next < total) printer.NewPage();
  } while (next < total && linesPerPage > 0);
  try {
    printer.EndDoc();
  } catch (const LException& e) {
    return "Printing failed (error " + std::to_string(e.Code()) + ")";
  }
  return printer.LastError();
}

// ----- listings

namespace {

class TaskListingSource : public ListingSource {
 public:
  explicit TaskListingSource(APLTaskLocal& task) : task_(task), link_(MakeEditorTaskLink(&task)) {
    if (EditorTaskLink* link = link_.get())
      lookup_ = [link](std::string_view hostName) { return link->NameClass(std::string(hostName)); };
  }
  const NameClassLookup* NameLookup() override { return lookup_ ? &lookup_ : nullptr; }

  std::string WorkspaceName() override { return task_.GetWorkspaceName(); }
  std::vector<std::string> FunctionNames() override { return Names(kHostFunctionClass); }
  std::vector<std::string> VariableNames() override { return Names(kHostVariableClass); }

  Fetch Definition(const std::string& name, std::vector<std::string>& lines) override {
    Workspace* ws = task_.GetWorkspace();
    if (!ws) return Fetch::kNotFound;
    std::string internal;
    for (char c : name) internal += char(HostToInternalChar(uint8_t(c), Pair()));
    const HostListing listing =
        ListObjectForHost(*ws, reinterpret_cast<const uint8_t*>(internal.data()), uint32_t(internal.size()));
    switch (listing.code) {
      case HostListing::kListed: break;
      case HostListing::kNoRoom: return Fetch::kNoRoom;
      case HostListing::kNoValue: return Fetch::kNotFound;
      default: return Fetch::kLocked;
    }
    if (listing.kind != 0 || listing.text.empty()) return Fetch::kLocked;
    lines.assign(1, std::string());
    for (uint8_t c : listing.text) {
      if (c == kNewline) {
        lines.emplace_back();
        continue;
      }
      lines.back() += char(InternalToScreenChar(c, Pair()));
    }
    return Fetch::kListed;
  }

 private:
  static constexpr uint8_t kNewline = 13;
  int Pair() const { return task_.GetFrontEnd().settings.translationPair; }

  std::vector<std::string> Names(int nameClass) {
    std::vector<std::string> names;
    Workspace* ws = task_.GetWorkspace();
    if (!ws) return names;
    // Rows wide enough for any name; as many rows as the symbol table could hold.
    constexpr uint32_t kWidth = 256;
    for (uint32_t rows = 256;; rows *= 4) {
      std::vector<uint8_t> buffer(size_t(rows) * kWidth);
      const uint32_t count = ListNamesForHost(*ws, nameClass, buffer.data(), buffer.size(), rows, kWidth);
      if (count >= rows && rows < (1u << 20)) continue;
      for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        for (uint32_t k = 0; k < kWidth; ++k) {
          const uint8_t c = buffer[size_t(i) * kWidth + k];
          if (c == HostToInternalChar(' ', Pair())) break;
          name += char(InternalToHostChar(c, Pair()));
        }
        names.push_back(std::move(name));
      }
      return names;
    }
  }

  APLTaskLocal& task_;
  std::unique_ptr<EditorTaskLink> link_;
  NameClassLookup lookup_;
};

// Puts a prefix (black) before a printed line, its colours moving with the text.
void PrefixPrintedLine(PrintedLine& line, const std::string& prefix) {
  line.text.insert(0, prefix);
  for (PrintColourRun& run : line.runs) run.start += prefix.size();
}

constexpr char kDel = char(199);  // ∇ in the ZELK Mac font's host characters

}  // namespace

std::unique_ptr<ListingSource> MakeTaskListingSource(APLTaskLocal& task) {
  return std::make_unique<TaskListingSource>(task);
}

std::vector<PrintedLine> WorkspaceListing(ListingSource& source, bool lineNumbers, const SettingsBlock* colours) {
  std::vector<PrintedLine> out;
  for (const std::string& name : source.FunctionNames()) {
    std::vector<std::string> lines;
    switch (source.Definition(name, lines)) {
      case ListingSource::Fetch::kListed: {
        std::vector<PrintedLine> text =
            SyntaxColouredLines(lines, colours ? FunctionLineSpans(lines, source.NameLookup())
                                               : std::vector<std::vector<ColourSpan>>{},
                                colours ? *colours : SettingsBlock{});
        for (size_t k = 0; k < text.size(); ++k) {
          if (k == 0) {
            PrefixPrintedLine(text[k], std::string("\t") + kDel);
          } else {
            PrefixPrintedLine(text[k], lineNumbers ? "[" + std::to_string(k) + "]\t" : "\t");
          }
          out.push_back(std::move(text[k]));
        }
        out.push_back({std::string("\t") + kDel, {}});
        break;
      }
      case ListingSource::Fetch::kLocked:
        out.push_back({name + "  *** Locked ***", {}});
        break;
      case ListingSource::Fetch::kNoRoom:
        out.push_back({name + "  *** Cannot be listed: the workspace is full ***", {}});
        break;
      case ListingSource::Fetch::kNotFound:
        out.push_back({name + "  *** Cannot be listed: it has no definition ***", {}});
        break;
    }
    out.push_back({});
    out.push_back({});
  }
  for (size_t i = 0, n = source.VariableNames().size(); i < n; ++i) {
    out.push_back({});
    out.push_back({});
  }
  return out;
}

namespace {

// Takes the flag (telling the user when it is busy), runs the print dialog
// and prints; the flag is released whatever happens.
bool PrintWithDialog(FrontEnd& frontEnd, const std::vector<PrintedLine>& lines, const PrintLayout& layout,
                     const std::string& title) {
  if (!AcquirePrinter()) {
    frontEnd.MessageBox(kBusyMessage, kWarningCaption, kWarningFlags);
    return false;
  }
  struct Release {
    ~Release() { ReleasePrinter(); }
  } release;
  TPrintDialog dialog;
  if (!dialog.Execute()) return false;
  const std::string failure = PrintDocument(lines, layout, title);
  if (!failure.empty()) {
    ShowFailure(frontEnd, failure);
    return false;
  }
  // The file chosen changed after the dialog: the pages took a free name.
  TellWherePagesWent(frontEnd);
  return true;
}

}  // namespace

bool PrintWorkspaceListing(FrontEnd& frontEnd, ListingSource& source) {
  const SettingsBlock& settings = frontEnd.settings.block;
  const std::vector<PrintedLine> lines =
      WorkspaceListing(source, true, settings.print_syntax_color ? &settings : nullptr);
  PrintLayout layout = LayoutFromSettings(settings, true, lines.size());
  if (settings.print_header) layout.header = "Workspace Listing: " + source.WorkspaceName();
  return PrintWithDialog(frontEnd, lines, layout, "Workspace Listing");
}

std::vector<PrintedLine> SyntaxColouredLines(const std::vector<std::string>& lines,
                                             const std::vector<std::vector<ColourSpan>>& spans,
                                             const SettingsBlock& settings) {
  std::vector<PrintedLine> out;
  out.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    PrintedLine line{lines[i], {}};
    if (i < spans.size()) {
      for (const ColourSpan& span : spans[i]) {
        if (span.start < 0 || span.end <= span.start || size_t(span.start) >= line.text.size()) continue;
        line.runs.push_back({size_t(span.start), size_t(span.end - span.start), SyntaxColourOfKind(span.kind, settings)});
      }
    }
    out.push_back(std::move(line));
  }
  return out;
}

bool PrintTextLines(FrontEnd& frontEnd, const std::vector<std::string>& text, const std::string& title,
                    bool lineNumbers) {
  std::vector<PrintedLine> lines;
  for (const std::string& line : text) lines.push_back({line, {}});
  return PrintColouredLines(frontEnd, std::move(lines), title, lineNumbers);
}

bool PrintSessionLines(FrontEnd& frontEnd, const std::vector<std::string>& text, const std::string& title,
                       int32_t printWidth) {
  std::vector<PrintedLine> lines;
  for (const std::string& line : text) lines.push_back({line, {}});
  PrintLayout layout = SessionPrintLayout(frontEnd.settings.block, printWidth);
  if (frontEnd.settings.runtimeMode) {
    layout.footer = false;
    layout.wrap = true;
  } else if (frontEnd.settings.block.print_header) {
    layout.header = title;
  }
  return PrintWithDialog(frontEnd, lines, layout, title);
}

bool PrintColouredLines(FrontEnd& frontEnd, std::vector<PrintedLine> lines, const std::string& title,
                        bool lineNumbers) {
  const SettingsBlock& settings = frontEnd.settings.block;
  if (lineNumbers) {
    for (size_t i = 0; i < lines.size(); ++i) PrefixPrintedLine(lines[i], "[" + std::to_string(i) + "]\t");
  }
  PrintLayout layout = LayoutFromSettings(settings, lineNumbers, lines.size());
  if (frontEnd.settings.runtimeMode) {
    layout.footer = false;
    layout.wrap = true;
  } else if (settings.print_header) {
    layout.header = title;
  }
  return PrintWithDialog(frontEnd, lines, layout, title);
}

}  // namespace zelk
