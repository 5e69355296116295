// Printing in the environment.  Two ways, kept apart by one printer-in-use
// flag:
//  - page printing of a window's text or of a workspace listing: the lines
//    are laid out inside the margins of the settings, with an optional
//    header line and a "Page %d" footer, after the print dialog;
//  - session printing (hard copy, ⎕HC): while a task has it on, its session
//    output and the lines typed are drawn straight onto an open print job,
//    line by line, with page breaks by position.
// Page setup runs the page-setup dialog and keeps the page format in the
// preference file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "environment/editor/apl_text_scan.h"

namespace zelk {

class APLTask;
class APLTaskLocal;
class FrontEnd;
class TPrinter;
struct ColourSpan;
struct SettingsBlock;

// --- the printer-in-use flag ---
bool AcquirePrinter();
void ReleasePrinter();
bool IsPrinterInUse();
bool CreatePrinterLock();

// --- margins ---
// Hundredths of a millimetre to thousandths of an inch (rounded), and
// thousandths of an inch to points (truncated).
int32_t MarginToThousandths(int32_t hundredthsOfMm);
int32_t ThousandthsToPoints(int32_t thousandths);

// --- the page format kept with the preferences ---
// The application's page format from the preference file's text (once per
// front end), and back after page setup.
void LoadPageFormat(FrontEnd& frontEnd);
// The page-setup dialog; when confirmed the preference file is written.
// False when it was cancelled or the file could not be written (the
// message is shown).
bool DoPageSetup(FrontEnd& frontEnd);

// --- session printing ---
// The service behind ⎕HC for a task (see SessionPrintControl in the task
// services for the codes).  Runs on the task's thread.
int SessionPrintControl(FrontEnd& frontEnd, APLTask* task, int code);
// Draws host text on the session print job (lines wrap at the text width).
int PrintSessionText(FrontEnd& frontEnd, std::string_view hostText);
// Ends the task's session print job.
int StopSessionPrinting(FrontEnd& frontEnd, APLTask* task);
// Installs the three into the front end's printing hooks.
void InstallPrinting(FrontEnd& frontEnd);
// After a job that followed the print dialog: where its pages went, in a
// box, when that is not the file the user chose (it changed after he
// chose it, and the pages took a free name beside it).
void TellWherePagesWent(FrontEnd& frontEnd);

// --- page printing ---
// A run of one colour (0x00BBGGRR) within a printed line.
struct PrintColourRun {
  size_t start = 0;
  size_t length = 0;
  int32_t colour = 0;
};
struct PrintedLine {
  std::string text;  // host characters; tabs expand to the tab stops
  std::vector<PrintColourRun> runs;  // none: black
};

// How a document is laid out on its pages.
struct PrintLayout {
  std::string header;  // empty: no header line
  bool footer = true;
  bool wrap = true;
  // A line that is continued breaks after its last blank that leaves at
  // least half the line's room used (a number or a word stays whole).
  bool breakAtBlanks = false;
  int32_t tabWidth = 8;     // characters
  int32_t wrapIndent = 0;   // characters before a continued line
  int32_t fontSize = 12;
  // Thousandths of an inch.
  int32_t leftMargin = 1000, rightMargin = 1000, topMargin = 1000, bottomMargin = 1000;
};

// Begins a job on the printer under the title.  Empty when it began, else
// the failure's text.
std::string BeginPrintJob(TPrinter& printer, const std::string& title);

// Prints the lines on the printer as one job (no dialog).  Empty when it
// was delivered, else the failure's text.
std::string PrintDocument(const std::vector<PrintedLine>& lines, const PrintLayout& layout,
                          const std::string& title);

// Lines with their syntax colouring: each span of a line in the colour the
// settings give its kind (a line without spans prints black).
std::vector<PrintedLine> SyntaxColouredLines(const std::vector<std::string>& lines,
                                             const std::vector<std::vector<ColourSpan>>& spans,
                                             const SettingsBlock& settings);

// What the printing needs of a workspace for its listing.
class ListingSource {
 public:
  virtual ~ListingSource() = default;
  // Host characters.
  virtual std::string WorkspaceName() = 0;
  virtual std::vector<std::string> FunctionNames() = 0;
  virtual std::vector<std::string> VariableNames() = 0;
  enum class Fetch { kListed, kLocked, kNoRoom, kNotFound };
  // The definition's lines (host characters) or why there are none.
  virtual Fetch Definition(const std::string& name, std::vector<std::string>& lines) = 0;
  // What the workspace's names are, for the syntax colours; none: every
  // name outside a function's header is undefined.
  virtual const NameClassLookup* NameLookup() { return nullptr; }
};
// A local task's workspace, read while the task waits for input.
std::unique_ptr<ListingSource> MakeTaskListingSource(APLTaskLocal& task);

// The lines of a workspace listing: each function with a del before its
// header, its lines numbered in brackets (with line numbers), a closing del,
// two empty lines after each name; two empty lines per variable.  With the
// settings given, each function's text is in their syntax colours.
std::vector<PrintedLine> WorkspaceListing(ListingSource& source, bool lineNumbers,
                                          const SettingsBlock* colours = nullptr);

// The layout the settings give (margins, header, footer, wrap).
PrintLayout LayoutFromSettings(const SettingsBlock& settings, bool lineNumbers, size_t lineCount);

// --- the session on paper ---
// The print font's size for the session: kSessionPrintSize points, smaller
// (not below kSmallestPrintSize) until `columns` characters fit in a text
// width of `points`.  The session's own font size plays no part.
inline constexpr int32_t kSessionPrintSize = 10;
inline constexpr int32_t kSmallestPrintSize = 6;
int32_t SessionPrintSize(int32_t columns, int32_t points);
// The width between the margins of the layout on the page format in use,
// in points.
int32_t PageTextWidth(const PrintLayout& layout);
// How a session prints: the print font at the size its print width fits,
// and a row too long for the page continued under itself, indented six
// columns and broken at a blank.
PrintLayout SessionPrintLayout(const SettingsBlock& settings, int32_t printWidth);
inline constexpr int32_t kSessionContinuationIndent = 6;

// The window print commands: each takes the printer flag (telling the user
// when it is busy), runs the print dialog and prints, showing any failure.
// Answers true when the document was delivered.
bool PrintWorkspaceListing(FrontEnd& frontEnd, ListingSource& source);
bool PrintTextLines(FrontEnd& frontEnd, const std::vector<std::string>& lines,
                    const std::string& title, bool lineNumbers);
// The session window's text, laid out as SessionPrintLayout says.
bool PrintSessionLines(FrontEnd& frontEnd, const std::vector<std::string>& lines, const std::string& title,
                       int32_t printWidth);
// The same with colours (a window printed with its syntax colouring): each
// line i gets "[i]" and a tab before it with line numbers.
bool PrintColouredLines(FrontEnd& frontEnd, std::vector<PrintedLine> lines, const std::string& title,
                        bool lineNumbers);

// What the session window hands the hard copy: a typed line (without the
// prompt's leading blanks) and its line end, and a form feed when the
// session is cleared.  Nothing unless the task's hard copy is printing.
void PrintTypedLine(FrontEnd& frontEnd, APLTask& task, std::string_view hostLine);
void PrintSessionCleared(FrontEnd& frontEnd, APLTask& task);

}  // namespace zelk
