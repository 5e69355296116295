// The Printer object (see qwi_printer.h).
#include "wi/drawing/qwi_printer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "components/dialogs/printer.h"
#include "components/graphics/canvas.h"
#include "components/graphics/fonts.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "wi/drawing/qwi_draw.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"

namespace zelk {
namespace {

using namespace qwi_error;

namespace member {
inline constexpr int kSize = 3, kExtent = 4, kCaption = 8, kColour = 14, kWinPtr = 28, kHandle = 29,
                     kPage = 39, kPosition = 40, kMargin = 55, kOrientation = 56, kCopies = 57,
                     kPrinterName = 59, kPrinters = 127, kFonts = 164, kPitch = 171,
                     kLineHeight = 172, kClose = 265, kOpen = 271, kEject = 282, kPrint = 283,
                     kSetup = 284, kJob = 285, kAbort = 313, kDraw = 318, kFont = 21, kUnits = 58,
                     kScale = 17;
}  // namespace member

constexpr size_t kPiece = 510;
constexpr uint32_t kMaxTitle = 511;

int32_t ToPoints(double units, double factor) {
  const double v = std::trunc(units * factor);
  if (!std::isfinite(v)) return 0;
  return int32_t(std::clamp(v, -2147483647.0, 2147483647.0));
}

int FloatsResult(uint8_t* result, int64_t room, std::initializer_list<double> values) {
  const std::vector<double> v(values);
  return XArrayMakeFloatVector(result, v.data(), v.size(), room);
}

}  // namespace

QwiObj* QwiMakePrinter(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiPrinter(task, name, parent);
}

QwiPrinter::QwiPrinter(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiObj(task, parentObject), record_(QwiPrintRecord(task)) {
  name = std::string(objectName.substr(0, kMaxName));
  classNumber = qwi_printer::kClass;
  TPrinter& printer = Printer();
  // Begun as the printer's canvas is, drawing on the printer's pages.
  if (OwnRecord()) ownCanvas_ = std::make_unique<TCanvas>(*printer.Canvas());
  font = Canvas()->Font.Get();
  drawContext = new DrawContext(this, Canvas());
  drawContext->pageSize = [this](int32_t& height, int32_t& width) {
    PageSize(height, width);
    return true;
  };
  drawContext->eject = [this] {
    if (StartJob() == 0) {
      Printer().NewPage();
      x = y = 0;
    }
  };
  printDialog_ = std::make_unique<TPrintDialog>();
  setupDialog_ = std::make_unique<TPrinterSetupDialog>();
  printDialog_->record = &record_;
  setupDialog_->record = &record_;
}

QwiPrinter::~QwiPrinter() {
  if (opened) {
    try {
      FinishJob(false);
    } catch (...) {
    }
  }
  delete drawContext;
  drawContext = nullptr;
  font = nullptr;  // the canvas's
}

void QwiPrinter::Close(bool closingNow) {
  // The base marks the object closed, and a job under way would then be
  // left open with the printer held and its file unwritten.
  if (closingNow && opened) {
    try {
      FinishJob(false);
    } catch (...) {
    }
  }
  QwiObj::Close(closingNow);
}

void QwiPrinter::Units(double& horizontal, double& vertical, bool parentUnits) const {
  QwiScaleUnits(this, horizontal, vertical, parentUnits);
}

bool QwiPrinter::OwnRecord() const { return &record_ != &AppPrintSpec(); }

TCanvas* QwiPrinter::Canvas() const { return ownCanvas_ ? ownCanvas_.get() : Printer().Canvas(); }

AnsiString& QwiPrinter::Title() { return ownCanvas_ ? ownTitle_ : Printer().Text; }

void QwiPrinter::PageSize(int32_t& height, int32_t& width) const {
  if (OwnRecord() && !opened) {
    const gfx::Rect page = record_.pageFormat.PageRect();
    height = page.bottom - page.top;
    width = page.right - page.left;
    return;
  }
  height = Printer().PageHeight.Get();
  width = Printer().PageWidth.Get();
}

void QwiPrinter::SetRecordOrientation(int32_t value) {
  // The application's record through the printer, whose job under way
  // turns its next pages too; a record of the session's own turns only
  // its own jobs.
  if (!OwnRecord()) {
    Printer().Orientation.Set(value);
    return;
  }
  record_.pageFormat.orientation = value == 1 ? orientation::kLandscape : orientation::kPortrait;
}

bool QwiPrinter::RecordLandscape() const {
  return OwnRecord() ? record_.pageFormat.Landscape() : Printer().Orientation.Get() == 1;
}

int QwiPrinter::StartJob() {
  if (opened) return 0;
  if (!TakePrinterFlag()) return kFileLocked;
  TPrinter& printer = Printer();
  printer.jobTitle = name.empty() ? "ZELK" : InternalToHostTextMarked(name, HostTextUse::kPath);
  printer.jobFolder = QwiPrintFolder(ownerTask);
  printer.jobRecord = &record_;
  // A server session's pages are its own, noted as they take their name.
  printer.jobWatch = QwiPrintWatch(ownerTask);
  try {
    printer.BeginDoc();
  } catch (...) {
    ReleasePrinterFlag();
    if (ownerTask != nullptr)
      ownerTask->ReportFailure(printer.LastError().empty() ? "Cannot open the printer" : printer.LastError());
    return kFileIo;
  }
  opened = true;
  return 0;
}

int QwiPrinter::FinishJob(bool abort) {
  x = y = 0;
  if (!opened) return 0;
  opened = false;
  TPrinter& printer = Printer();
  try {
    if (abort)
      printer.Abort();
    else
      printer.EndDoc();
  } catch (...) {
  }
  ReleasePrinterFlag();
  // Pages that took a file the user did not choose for them: he is told where.
  if (ownerTask != nullptr && !printer.PlaceNotice().empty()) ownerTask->TellUser(printer.PlaceNotice());
  // A job the destination did not take is kept as a file; the task is
  // told why and where.
  if (printer.LastError().empty()) return 0;
  if (ownerTask != nullptr) ownerTask->ReportFailure(printer.LastError());
  return kFileIo;
}

int QwiPrinter::EndJob() { return FinishJob(false); }
int QwiPrinter::AbortJob() { return FinishJob(true); }

int QwiPrinter::Setup(bool& accepted) {
  SetRecordOrientation(orientation);
  accepted = setupDialog_->Execute();
  if (accepted) orientation = RecordLandscape() ? 1 : 0;
  return 0;
}

int QwiPrinter::Get(int m, uint8_t* result, int64_t room) {
  double h = 1, v = 1;
  Units(h, v, false);
  TPrinter& printer = Printer();
  switch (m) {
    case member::kSize:
    case member::kExtent: {
      if (m == member::kExtent) Units(h, v, true);
      int32_t height = 0, width = 0;
      PageSize(height, width);
      return FloatsResult(result, room, {height / v, width / h});
    }
    case member::kCaption: return QwiStringResult(result, Title(), room);
    case member::kWinPtr:
    case member::kHandle:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return kWsFull;
      return XArrayMakeInt(result, opened && printer.PageOpen() ? printer.PageNumber() : 0);
    case member::kPage:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return kWsFull;
      return XArrayMakeInt(result, printer.PageNumber());
    case member::kPosition: return FloatsResult(result, room, {y / v, x / h});
    case member::kMargin:
      return FloatsResult(result, room, {leftMargin / h, rightMargin / h, topMargin / v, bottomMargin / v});
    case member::kOrientation:
      if (room < 16) return kWsFull;
      return XArrayMakeBool(result, orientation == 1);
    case member::kCopies:
      if (room < 16) return kWsFull;
      return XArrayMakeInt(result, copies);
    case member::kPrinterName:
    case member::kPrinters:
    case member::kFonts: return kDomain;
    case member::kPitch:
      if (room < 20) return kWsFull;
      return XArrayMakeFloat(result, pitch == -1 ? -1.0 : pitch / h);
    case member::kLineHeight:
      if (room < 20) return kWsFull;
      return XArrayMakeFloat(result, lineHeight == -1 ? -1.0 : lineHeight / v);
    case member::kClose:
    case member::kAbort:
    case member::kOpen:
    case member::kEject: {
      if (room < int64_t(xarray::kEmptyMatrixBytes)) return kWsFull;
      if (int code = Set(m, QwiArg{}); code != 0) return code;
      return XArrayMakeEmptyMatrix(result);
    }
    case member::kSetup:
    case member::kJob: {
      if (room < 16) return kWsFull;
      bool accepted = false;
      if (m == member::kSetup) {
        Setup(accepted);
      } else {
        record_.settings.copies = copies;
        accepted = printDialog_->Execute();
        if (accepted) copies = record_.settings.copies;
      }
      return XArrayMakeBool(result, accepted);
    }
    case member::kPrint:
    case member::kDraw: return kDomain;
    default: return QwiObj::Get(m, result, room);
  }
}

int QwiPrinter::Set(int m, QwiArg argument) {
  double h = 1, v = 1;
  Units(h, v, false);
  TPrinter& printer = Printer();
  switch (m) {
    case member::kCaption: {
      std::string text;
      if (int code = QwiReadHostText(ownerTask, argument, kMaxTitle, HostTextUse::kText, text); code != 0)
        return code;
      Title() = AnsiString(text);
      return 0;
    }
    case member::kColour: {
      int32_t foreground = qwi::kColourNotGiven, background = qwi::kColourNotGiven;
      if (int code = QwiResolveColours(this, argument, foreground, background); code != 0) return code;
      if (foreground != qwi::kColourNotGiven) {
        this->foreground = foreground;
        Canvas()->Font.Get()->Color.Set(foreground == qwi::kColourDefault ? 0 : foreground);
      }
      if (background != qwi::kColourNotGiven) this->background = background;
      return 0;
    }
    case member::kPosition:
    case member::kMargin: {
      double values[4];
      uint32_t count = 0;
      const uint32_t wanted = m == member::kPosition ? 2 : 4;
      if (int code = QwiReadNumbers(argument, values, 4, count); code != 0) return code;
      if (count != wanted) return kLength;
      if (m == member::kPosition) {
        y = ToPoints(values[0], v);
        x = ToPoints(values[1], h);
      } else {
        leftMargin = ToPoints(values[0], h);
        rightMargin = ToPoints(values[1], h);
        topMargin = ToPoints(values[2], v);
        bottomMargin = ToPoints(values[3], v);
      }
      return 0;
    }
    case member::kOrientation: {
      bool flag = false;
      if (XArrayGetBool(argument.array, argument.bytes, flag) != 0 || opened) return kDomain;
      orientation = flag ? 1 : 0;
      SetRecordOrientation(orientation);
      return 0;
    }
    case member::kCopies: {
      int32_t value = 0;
      if (XArrayGetInt(argument.array, argument.bytes, value) != 0 || opened) return kDomain;
      copies = value;
      return 0;
    }
    case member::kPrinterName: return kDomain;
    case member::kPitch:
    case member::kLineHeight: {
      double value = 0;
      uint32_t count = 0;
      if (int code = QwiReadNumbers(argument, &value, 1, count); code != 0) return code;
      if (count != 1) return kLength;
      int32_t stored = -1;
      if (value != -1) {
        if (value < 0) return kDomain;
        stored = ToPoints(value, m == member::kPitch ? h : v);
      }
      (m == member::kPitch ? pitch : lineHeight) = stored;
      return 0;
    }
    case member::kOpen: {
      if (opened) return kFileLocked;
      if (int code = StartJob(); code != 0) return code;
      // Drawing coordinates start at the paper's top-left corner.
      const PageFormat& format = record_.pageFormat;
      const gfx::Rect paper = format.PaperRect(), page = format.PageRect();
      printer.SetOrigin(paper.left - page.left, paper.top - page.top);
      return 0;
    }
    case member::kClose: return FinishJob(false);
    case member::kAbort: return AbortJob();
    case member::kEject: {
      if (int code = StartJob(); code != 0) return code;
      try {
        printer.NewPage();
      } catch (...) {
        return kFileIo;
      }
      x = y = 0;
      return 0;
    }
    case member::kSetup: {
      if (argument.Given()) {
        bool flag = false;
        if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return kDomain;
      }
      bool accepted = false;
      Setup(accepted);
      uint8_t* out = QwiAllocLargeResult(this, 16);
      if (out == nullptr) return kFileIo;
      return XArrayMakeBool(out, accepted);
    }
    case member::kPrint: return Print(argument);
    case member::kDraw: {
      if (drawContext == nullptr) return kNonce;
      if (int code = StartJob(); code != 0) return code;
      return drawContext->Draw(argument);
    }
    default: return QwiObj::Set(m, argument);
  }
}

int QwiPrinter::Print(QwiArg argument) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape) || shape.type != xarray::kCharacter) return kDomain;
  if (shape.rank > 2) return kRank;
  const uint64_t start = xarray::kHeaderBytes + 4ull * shape.rank;
  if (start + shape.count > shape.length) return kDomain;
  const uint8_t* chars = argument.array + start;
  const uint64_t columns = shape.rank == 2 ? shape.shape[1] : shape.count;
  const bool matrix = shape.rank == 2;

  if (int code = StartJob(); code != 0) return code;
  TPrinter& printer = Printer();
  TCanvas* canvas = Canvas();
  printer.BeginPageDrawing();
  const int32_t available = record_.pageFormat.PaperRect().bottom - bottomMargin - topMargin;
  const int32_t line = lineHeight != -1 ? lineHeight : std::abs(canvas->Font.Get()->Size.Get());
  const int32_t startX = x;
  const bool proportional = pitch == -1;
  std::string pending;
  auto draw = [&] {
    if (!pending.empty()) {
      canvas->TextOut(x + leftMargin, y + topMargin, pending);
      pending.clear();
      x = canvas->PenPos().h - leftMargin;
    }
  };
  auto newPage = [&] {
    try {
      printer.NewPage();
    } catch (...) {
    }
    printer.BeginPageDrawing();
  };
  uint64_t rowPosition = 0;
  uint64_t k = 0;
  while (k < shape.count) {
    if (matrix && rowPosition == columns && columns > 0) {
      if (proportional) draw();
      x = startX;
      y += line;
      rowPosition = 0;
    } else {
      const uint8_t c = chars[k];
      if (c == 13) {
        if (proportional) draw();
        x = startX;
        y += line;
        ++k;
        rowPosition = 0;
      } else if (c == 10 || c == 0x8A || c == 0x8D || c == 0x8C || c == 8 || c == 0x88) {
        if (proportional) draw();
        if (c == 10 || c == 0x8A) {
          y += line;
        } else if (c == 0x8D) {
          x = 0;
        } else if (c == 8 || c == 0x88) {
          x = std::max(0, x - (proportional ? canvas->TextWidth(std::string("M")) : pitch));
        } else {
          x = y = 0;
          newPage();
        }
        ++k;
        rowPosition = 0;
      } else {
        const char host = char(InternalToScreenChar(c));
        if (proportional) {
          pending.push_back(host);
          if (pending.size() >= kPiece) draw();
        } else {
          if (host != ' ') canvas->TextOut(x + leftMargin, y + topMargin, std::string(1, host));
          x = std::max(0, x + pitch);
        }
        ++k;
        ++rowPosition;
      }
    }
    if (y + line > available) {
      if (proportional) draw();
      newPage();
      y = 0;
    }
  }
  if (proportional) draw();
  printer.EndPageDrawing();
  return 0;
}

void QwiPrinter::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiObj::Describe(memberFlags, eventFlags);
  for (int m : {member::kPage, member::kSize, member::kExtent, member::kHandle, member::kWinPtr,
                member::kFont, member::kColour, member::kPosition, member::kPitch, member::kLineHeight,
                member::kCaption, member::kMargin, member::kOrientation, member::kCopies, member::kUnits,
                member::kScale, member::kOpen, member::kClose, member::kPrint, member::kEject,
                member::kAbort, member::kJob, member::kSetup, member::kDraw})
    memberFlags[m] = 1;
}

}  // namespace zelk
