// The rich edit object.
#include "wi/forms/qwi_rich_edit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/words.h"
#include "components/base/string_colour_helpers.h"
#include "components/dialogs/file_dialogs.h"
#include "components/dialogs/printer.h"
#include "components/graphics/fonts.h"
#include "components/text/apl_rich_edit.h"
#include "components/text/rich_edit.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/files/host_paths.h"
#include "platform/gfx/font_catalog.h"
#include "platform/gfx/port.h"
#include "platform/gfx/region.h"
#include "wi/forms/qwi_edits.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_tables.h"

namespace zelk {

namespace {

using qwi_error::kDomain;
using qwi_error::kFileIo;
using qwi_error::kLength;

constexpr int32_t kBlack = 0;
constexpr uint32_t kLongestString = 255;
// Style bit: the scroll bars are shown only while there is something to
// scroll.
constexpr int32_t kBarsWhenNeeded = 0x10000;
constexpr uint32_t kMostTabs = 32;
// The face bits selstyle reads and sets: bold, italic, underline.
constexpr int32_t kFaceBits[3] = {1, 2, 4};

constexpr const char* kPlainFilter = "Plain text|TEXT;*.txt";
constexpr const char* kStyledFilter = "Styled text|TEXT;*.txt";
constexpr const char* kBothFilter = "Plain text|TEXT;*.txt|Styled text|TEXT;*.txt";
constexpr const char* kOpenFilter = "Text files|TEXT|All files|****";

// A word of a member that takes one of a few ("right", "bullet"): at most
// 255 characters, every one read (a NUL among them is refused, never the
// end of the word).
int ReadWord(QwiTaskSite* task, QwiArg argument, std::string& text) {
  return QwiReadHostText(task, argument, kLongestString, HostTextUse::kLine, text);
}

// A file name (or a job's title) of at most 255 characters, as UTF-8 host
// text; refused with the reason when it cannot go whole.
int ReadFileName(QwiTaskSite* task, QwiArg argument, std::string& name) {
  return QwiReadHostText(task, argument, kLongestString, HostTextUse::kPath, name);
}

std::string Lowered(std::string text) {
  for (char& c : text) c = char(std::tolower(uint8_t(c)));
  return text;
}

// A boolean vector of the flags.
int BoolVectorResult(uint8_t* result, int64_t room, const bool* flags, uint32_t n) {
  const uint32_t bytes = xarray::kHeaderBytes + 4 + 4 * ((n + 31) / 32);
  if (room < int64_t(bytes)) return qwi_error::kWsFull;
  StoreWord(result, 0);
  StoreWord(result + 4, bytes);
  StoreWord(result + 8, 0x40000u | xarray::kBoolean);
  StoreWord(result + 12, n);
  for (uint32_t w = 0; w < (n + 31) / 32; ++w) {
    uint32_t word = 0;
    for (uint32_t k = 32 * w; k < n && k < 32 * (w + 1); ++k)
      if (flags[k]) word |= 0x80000000u >> (k % 32);
    StoreWord(result + 16 + 4 * w, word);
  }
  return 0;
}

// A file name from the argument of save or load (empty: none given).
std::string PosixName(const std::string& name) {
  std::string path;
  if (!HostPathConvert(name, PathForm::kPosix, path)) return {};
  return path;
}

}  // namespace

QwiRichEdit::QwiRichEdit(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiTextArea(task, objectName, parentObject, true, kBarsWhenNeeded, true) {
  classNumber = 29;
  MRichEdit* edit = MakeComponent<MRichEdit>(this, parentObject);
  QwiUseControlTextSize(edit);
  // Copying and pasting carry the styles beside the text.
  edit->SetCopyStyles(true);
  edit->SetPasteStyles(true);
  try {
    selectionFont_ = std::make_unique<TFont>();
  } catch (...) {
    throw 0;
  }
  selectionFont_->Assign(*font);
  edit->WordWrap.Set(true);
  edit->ScrollBars.Set(2);
}

QwiRichEdit::~QwiRichEdit() = default;

MRichEdit* QwiRichEdit::Edit() const { return dynamic_cast<MRichEdit*>(nativeControl); }

// --- the selection's attributes ------------------------------------------------------

void QwiRichEdit::LoadSelectionFont() {
  MRichEdit* edit = Edit();
  int32_t start = 0, end = 0;
  edit->GetSelection(start, end);
  const int32_t at = start == end ? edit->GetCaret() : end - 1;
  const int32_t number = edit->GetFontAt(at);
  selectionFont_->SetName(AnsiString(gfx::FontCatalog::Shared().FontName(int16_t(number))));
  ControlFontStyleRec* traits = selectionFont_->TextTraits();
  traits->font = int16_t(number);
  traits->size = int16_t(edit->GetSizeAt(at));
  traits->style = uint16_t(edit->GetFaceAt(at));
  traits->foreColor = ColorToRGBColor(edit->GetColorAt(at));
}

int QwiRichEdit::GetSelFont(uint8_t* result, int64_t room) {
  LoadSelectionFont();
  TFont* own = font;
  font = selectionFont_.get();
  const int code = QwiVisctrl::Get(21, result, room);
  font = own;
  return code;
}

int QwiRichEdit::SetSelFont(QwiArg argument) {
  LoadSelectionFont();
  TFont* own = font;
  font = selectionFont_.get();
  const int code = QwiVisctrl::Set(21, argument);
  font = own;
  if (code == 0) Edit()->SelAttributes.Assign(*selectionFont_);
  return code;
}

// The selection colour is the selection's own: the object's stored colours
// (what `color` reads) are left alone.
int QwiRichEdit::SetSelColour(QwiArg argument) {
  int32_t fore = 0, back = 0;
  if (int code = QwiParseColours(argument, fore, back); code != 0) return code;
  if (fore == qwi::kColourNotGiven) return 0;
  if (fore == qwi::kColourFromParent) fore = parent != nullptr ? parent->foreground : qwi::kColourDefault;
  if (fore < 0) fore = kBlack;
  Edit()->SelAttributes.SetColor(fore);
  return 0;
}

int QwiRichEdit::SetSelStyle(QwiArg argument) {
  double numbers[5];
  uint32_t count = 0;
  if (int code = QwiReadNumbers(argument, numbers, 5, count); code != 0) return code;
  int32_t values[5] = {-1, -1, -1, -1, -1};
  for (uint32_t k = 0; k < count; ++k) {
    if (numbers[k] != -1 && numbers[k] != 0 && numbers[k] != 1) return kDomain;
    values[k] = int32_t(numbers[k]);
  }
  MRichEdit* edit = Edit();
  int32_t face = edit->SelAttributes.GetStyle();
  for (uint32_t k = 0; k < 3 && k < count; ++k) {
    if (values[k] == 0) face &= ~kFaceBits[k];
    if (values[k] == 1) face |= kFaceBits[k];
  }
  // The fourth element means nothing; the fifth (protected) is accepted
  // and has no effect on the text.
  edit->SelAttributes.SetStyle(face);
  return 0;
}

int QwiRichEdit::SetSelAlign(QwiArg argument) {
  std::string text;
  if (int code = ReadWord(ownerTask, argument, text); code != 0) return code;
  text = Lowered(text);
  int32_t alignment = 0;
  if (text == "right") {
    alignment = -1;
  } else if (text == "center" || text == "centre") {
    alignment = 1;
  } else if (text == "left") {
    alignment = -2;
  } else {
    return kDomain;
  }
  Edit()->Paragraph.Alignment.Set(alignment);
  return 0;
}

int QwiRichEdit::SetSelBullet(QwiArg argument) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return kDomain;
  bool on = false;
  if (shape.type == xarray::kCharacter) {
    std::string text;
    if (int code = ReadWord(ownerTask, argument, text); code != 0) return code;
    text = Lowered(text);
    if (text == "bullet") {
      on = true;
    } else if (text != "none") {
      return kDomain;
    }
  } else if (XArrayGetBool(argument.array, argument.bytes, on) != 0) {
    return kDomain;
  }
  Edit()->Paragraph.Numbering.Set(on ? 1 : 0);
  return 0;
}

int QwiRichEdit::GetSelIndents(uint8_t* result, int64_t room) {
  double horizontal = 1, vertical = 1;
  QwiScaleUnits(this, horizontal, vertical, false);
  const TParaAttributes& paragraph = Edit()->Paragraph;
  const double values[3] = {paragraph.GetLeftIndent() / horizontal,
                            paragraph.GetFirstIndent() / horizontal,
                            paragraph.GetRightIndent() / horizontal};
  return XArrayMakeFloatVector(result, values, 3, room);
}

int QwiRichEdit::SetSelIndents(QwiArg argument) {
  double values[3] = {0, 0, 0};
  uint32_t count = 0;
  if (int code = QwiReadNumbers(argument, values, 3, count); code != 0) return code;
  if (count != 3) return kLength;
  double horizontal = 1, vertical = 1;
  QwiScaleUnits(this, horizontal, vertical, false);
  int32_t points[3];
  for (int k = 0; k < 3; ++k) {
    const double scaled = std::trunc(values[k] * horizontal);
    if (std::fabs(scaled) > 32767) return kDomain;
    points[k] = int32_t(scaled);
  }
  TParaAttributes& paragraph = Edit()->Paragraph;
  paragraph.LeftIndent.Set(points[0]);
  paragraph.FirstIndent.Set(points[1]);
  paragraph.RightIndent.Set(points[2]);
  return 0;
}

int QwiRichEdit::GetSelTabs(uint8_t* result, int64_t room) {
  double horizontal = 1, vertical = 1;
  QwiScaleUnits(this, horizontal, vertical, false);
  std::vector<double> values;
  for (int32_t stop : Edit()->Paragraph.GetTabs()) values.push_back(stop / horizontal);
  return XArrayMakeFloatVector(result, values.data(), values.size(), room);
}

int QwiRichEdit::SetSelTabs(QwiArg argument) {
  double values[kMostTabs];
  uint32_t count = 0;
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return kDomain;
  if (shape.count > 0) {
    if (int code = QwiReadNumbers(argument, values, kMostTabs, count); code != 0) return code;
  }
  double horizontal = 1, vertical = 1;
  QwiScaleUnits(this, horizontal, vertical, false);
  std::vector<int32_t> stops;
  for (uint32_t k = 0; k < count; ++k) {
    const double scaled = std::trunc(values[k] * horizontal);
    if (std::fabs(scaled) > 32767) return kDomain;
    stops.push_back(int32_t(scaled));
  }
  Edit()->Paragraph.SetTabs(std::move(stops));
  return 0;
}

// --- lines, printing, files -----------------------------------------------------------

int QwiRichEdit::LineQuery(int member, QwiArg argument) {
  int32_t n = 0;
  if (int code = qwi::ReadTextInt(argument, n); code != 0) return code;
  MRichEdit* edit = Edit();
  int32_t answer = 0;
  if (member == 301) {
    answer = edit->LineOfOffset(std::clamp(n, 0, edit->GetTextLength()));
  } else if (member == 302) {
    answer = n < 0 ? 0 : n >= edit->GetLineCount() ? edit->GetTextLength() : edit->GetLineStart(n);
  } else {
    answer = edit->GetLineLength(n);
  }
  uint8_t* out = QwiAllocLargeResult(this, xarray::kIntegerScalarBytes);
  if (out == nullptr) return kFileIo;
  return XArrayMakeInt(out, answer);
}

namespace {

// The rich edit's print job: the text a page at a time into a document of
// the printer, drawn as the control draws itself.  The control keeps its
// width, so the lines wrap as they do on the screen, and is made as high
// as the page for the job (TRichEdit::Print puts the rest back); each page
// ends on a whole line.  Any failure is thrown for TRichEdit::Print to show.
void PrintRichEditPages(TRichEdit& control) {
  if (!TakePrinterFlag()) throw std::runtime_error("the printer is busy");
  struct Release {
    ~Release() { ReleasePrinterFlag(); }
  } release;
  TPrinter& printer = Printer();
  const os::Rect frame = control.CalcLocalFrameRect();
  struct Restore {
    TRichEdit& control;
    int32_t width, height;
    ~Restore() { control.ResizeFrameTo(width, height, false); }
  } restore{control, frame.Width(), frame.Height()};
  try {
    printer.BeginDoc();
  } catch (const std::exception&) {
    throw std::runtime_error(printer.LastError().empty() ? "Cannot open the printer" : printer.LastError());
  }
  try {
    // No selection and no caret on paper (the selection is put back after).
    control.SetSelection(0, 0);
    control.HideCaret();
    const int32_t paperHeight = printer.PageHeight.Get();
    if (paperHeight > 0) control.ResizeFrameTo(frame.Width(), paperHeight, false);
    // A page is the control's frame across (the image is as wide as the
    // frame unless lines run past it) and its text area down.
    const int32_t pageWidth = control.GetVisibleImageRect().Width();
    const int32_t pageHeight = control.GetTextArea().Height();
    int32_t across = 1, down = 1;
    control.CountPages(pageWidth, pageHeight, across, down);
    bool first = true;
    for (int32_t v = 1; v <= down; ++v) {
      for (int32_t h = 1; h <= across; ++h) {
        if (!control.ScrollToPage(h, v, pageWidth, pageHeight)) continue;
        if (!first) printer.NewPage();
        first = false;
        // The control's top-left on the page's printable corner.
        const gfx::Rect shown = control.GetVisibleImageRect();
        printer.SetOrigin(-shown.left, -shown.top);
        gfx::Port* port = printer.FocusDraw();
        if (port == nullptr) throw std::runtime_error("no page to draw on");
        port->SetClip(gfx::Region(shown));
        control.DrawSelf(*port);
        printer.EndPageDrawing();
      }
    }
    printer.SetOrigin(0, 0);
    printer.EndDoc();
  } catch (...) {
    printer.SetOrigin(0, 0);
    printer.DiscardDoc();
    throw std::runtime_error("the pages could not be drawn");
  }
  if (!printer.LastError().empty()) throw std::runtime_error(printer.LastError());
}

}  // namespace

int QwiRichEdit::Print(const std::string& title) {
  SetRichEditPrintJob(PrintRichEditPages);
  TPrinter& printer = Printer();
  const std::string before = printer.jobTitle;
  printer.jobTitle = title;
  printer.jobFolder = QwiPrintFolder(ownerTask);
  printer.jobRecord = &QwiPrintRecord(ownerTask);
  // A server session's pages are its own, noted as they take their name.
  printer.jobWatch = QwiPrintWatch(ownerTask);
  const int code = QwiFailuresToTask(ownerTask, kFileIo, [&] { Edit()->Print(); });
  // Pages that took a file the user did not choose for them: he is told where.
  if (code == 0 && ownerTask != nullptr && !printer.PlaceNotice().empty()) ownerTask->TellUser(printer.PlaceNotice());
  // A job that never began leaves the folder and the record to no other.
  printer.jobFolder.clear();
  printer.jobRecord = nullptr;
  printer.jobWatch = nullptr;
  printer.jobTitle = before;
  return code;
}

int QwiRichEdit::Save(QwiArg argument) {
  QwiArrayShape shape;
  if (argument.Given() && !QwiReadShape(argument, shape)) return kDomain;
  std::string name;
  int32_t format = -1;  // none given
  if (shape.type == xarray::kNested) {
    std::vector<QwiArg> items;
    if (shape.rank != 1 || !QwiNestedItems(argument, items)) return kDomain;
    if (items.size() != 2) return kLength;
    if (int code = ReadFileName(ownerTask, items[0], name); code != 0) return code;
    if (int code = qwi::ReadTextInt(items[1], format); code != 0) return code;
    if (format < 0 || format > 2) return kDomain;
  } else if (shape.count > 0) {
    if (int code = ReadFileName(ownerTask, argument, name); code != 0) return code;
  }
  // Styled text without its resource form is not made; said before a
  // dialog asks for a name that would not be used.
  if (format == 1)
    return QwiRefusal(ownerTask, qwi_error::kNonce,
                      "save does not write format 1: give 0 for plain text, or 2 for the text with its styles.");
  const bool named = !name.empty();
  if (!named) {
    TSaveDialog dialog;
    dialog.Filter = format == 0 ? kPlainFilter : format == 2 ? kStyledFilter : kBothFilter;
    dialog.DefaultExt = "txt";
    dialog.FileName = "";
    if (!dialog.Execute()) return 0;
    if (format < 0) format = dialog.FilterIndex == 2 ? 2 : 0;
    name = dialog.FileName.ToStdString();
  }
  if (format < 0) format = 0;
  std::string path = PosixName(name);
  if (path.empty()) return kDomain;
  // The text and the styles beside it (written, or an older text's
  // removed) are both the program's to change.
  QwiWrittenFiles written(ownerTask);
  if (named) {
    if (int code = written.Confine(path); code != 0) return code;
    std::string sidecar = StyleSidecarPath(path);
    if (int code = written.Confine(sidecar, format == 2 ? FileChange::kReplace : FileChange::kDelete); code != 0)
      return code;
  }
  // A file that cannot be written is the program's FILE I/O ERROR.
  return QwiFailuresToTask(ownerTask, kFileIo, [&] { Edit()->SaveStyledText(path, format); });
}

int QwiRichEdit::Load(QwiArg argument) {
  QwiArrayShape shape;
  if (argument.Given() && !QwiReadShape(argument, shape)) return kDomain;
  std::string name;
  if (shape.count > 0) {
    if (int code = ReadFileName(ownerTask, argument, name); code != 0) return code;
  }
  const bool named = !name.empty();
  if (!named) {
    TOpenDialog dialog;
    dialog.Filter = kOpenFilter;
    dialog.FileName = "";
    AnsiString chosen;
    if (!dialog.Execute() || !dialog.GetFile(0, chosen)) return 0;
    name = chosen.ToStdString();
  }
  std::string path = PosixName(name);
  if (path.empty()) return kDomain;
  if (named)
    if (int code = QwiConfinePath(ownerTask, path); code != 0) return code;
  // A file that cannot be read (the text stays as it was), or styles that
  // cannot be applied (the text comes without them), is the program's
  // FILE I/O ERROR.
  return QwiFailuresToTask(ownerTask, kFileIo, [&] { Edit()->LoadFromFile(path); });
}

// --- members ---------------------------------------------------------------------------

int QwiRichEdit::Get(int member, uint8_t* result, int64_t room) {
  MRichEdit* edit = Edit();
  if (edit == nullptr) return QwiVisctrl::Get(member, result, room);
  const bool method = QwiIsMethod(member);
  if (method && room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
  switch (member) {
    case 64: return XArrayMakeInt(result, edit->SelAttributes.GetColor());
    case 65: return GetSelFont(result, room);
    case 66: {
      const int32_t face = edit->SelAttributes.GetStyle();
      const bool flags[5] = {(face & 1) != 0, (face & 2) != 0, (face & 4) != 0, false, false};
      return BoolVectorResult(result, room, flags, 5);
    }
    case 67:
    case 68: return kDomain;
    case 69: {
      const int32_t alignment = edit->Paragraph.GetAlignment();
      return XArrayMakeString(result, alignment == -1 ? "right" : alignment == 1 ? "center" : "left",
                              room);
    }
    case 70: return XArrayMakeString(result, edit->Paragraph.GetNumbering() != 0 ? "bullet" : "none", room);
    case 71: return GetSelIndents(result, room);
    case 72: return GetSelTabs(result, room);
    case 79: {
      if (room < int64_t(xarray::kIntegerPairBytes)) return qwi_error::kWsFull;
      int32_t start = 0, end = 0;
      edit->GetSelection(start, end);
      const int32_t first = edit->LineOfOffset(start);
      return XArrayMakeIntPair(result, first, edit->LineOfOffset(end) - first + 1);
    }
    case 128: return XArrayMakeInt(result, edit->GetLineCount());
    case 283:
      if (int code = Print(InternalToHostTextMarked(name, HostTextUse::kPath)); code != 0) return code;
      break;
    case 324:
    case 325: {
      // Without an argument the file is asked for with a dialog.
      if (int code = member == 324 ? Save(QwiArg{}) : Load(QwiArg{}); code != 0) return code;
      break;
    }
    default: return QwiTextArea::Get(member, result, room);
  }
  return XArrayMakeEmptyMatrix(result);
}

int QwiRichEdit::Set(int member, QwiArg argument) {
  if (Edit() == nullptr) return QwiVisctrl::Set(member, argument);
  switch (member) {
    case 64: return SetSelColour(argument);
    case 65: return SetSelFont(argument);
    case 66: return SetSelStyle(argument);
    case 67:
    case 68: return kDomain;
    case 69: return SetSelAlign(argument);
    case 70: return SetSelBullet(argument);
    case 71: return SetSelIndents(argument);
    case 72: return SetSelTabs(argument);
    case 283: {
      // The job's title, which the print server shows and a job it did not
      // take is kept under.
      std::string title;
      if (int code = ReadFileName(ownerTask, argument, title); code != 0) return code;
      return Print(title);
    }
    case 301:
    case 302:
    case 303: return LineQuery(member, argument);
    case 324: return Save(argument);
    case 325: return Load(argument);
    default: return QwiTextArea::Set(member, argument);
  }
}

void QwiRichEdit::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  for (int member : {0, 63, 7, 13, 12, 64, 65, 66, 69, 70, 71, 72, 77, 21, 26, 128, 79, 263, 267, 266,
                     272, 297, 283, 301, 302, 303, 324, 325})
    memberFlags[member] = 1;
  eventFlags[23] = eventFlags[40] = 1;
}

void QwiRichEdit::SelChangeClosure(TObject*) { NotifySelChange(); }

void QwiRichEdit::HookEvent(int code) {
  MRichEdit* edit = Edit();
  if (edit != nullptr && code == 40) {
    edit->OnSelectionChange.Set(this, &QwiRichEdit::SelChangeClosure);
    return;
  }
  QwiTextArea::HookEvent(code);
}

QwiObj* QwiMakeRichEdit(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  return new QwiRichEdit(task, name, parent);
}

}  // namespace zelk
