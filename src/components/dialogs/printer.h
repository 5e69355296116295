// TPrinter: the program's one printer.  A print job is a PDF document drawn
// with Cairo, page by page, through the printer's canvas; when the job ends
// it goes to its destination: the "PDF file" destination (always present)
// writes it to the file the print settings name, any other destination is
// a printer of the print server and gets the document as a job.  A failure
// anywhere is kept as the job's error text for the caller to show; a job
// whose printer refuses it is kept as a file, never lost.
//
// The page format (paper, orientation) and the print settings (destination,
// file) live in the application's print record (AppPrintSpec); the
// page format is kept across runs in the preference file, in the flattened
// form PageFormat::Flatten gives.  A job may name a print record of its
// own instead (a server session's, which keeps what its programs set away
// from the user's).
//
// TPrintDialog and TPrinterSetupDialog run the print and page-setup dialogs
// on the application's record or on one they are given: forms of our own,
// or a runner a test installs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "components/application/application.h"
#include "components/base/property.h"
#include "components/graphics/canvas.h"
#include "components/model/component.h"
#include "host/files/file_identity.h"
#include "platform/gfx/geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace zelk {

namespace gfx {
class Port;
}

// The destination every print dialog offers: the document is written to a
// PDF file.
inline constexpr char kPdfFileDestination[] = "PDF file";

namespace orientation {
inline constexpr int32_t kPortrait = 1;
inline constexpr int32_t kLandscape = 2;
inline constexpr int32_t kReverseLandscape = 4;
}  // namespace orientation

// The paper and how it lies, in points (1/72 inch).
struct PageFormat {
  std::string paper = "A4";
  int32_t paperWidth = 595;   // as the paper stands upright
  int32_t paperHeight = 842;
  int32_t orientation = orientation::kPortrait;
  int32_t unprintable = 0;  // the strip along every edge the device cannot reach

  bool Landscape() const {
    return orientation == orientation::kLandscape || orientation == orientation::kReverseLandscape;
  }
  // The paper as it lies, top-left at (0, 0), and the printable part of it.
  gfx::Rect PaperRect() const;
  gfx::Rect PageRect() const;
  // "A4 595 842 1 0": paper, width, height, orientation, unprintable strip.
  std::string Flatten() const;
  // None for text that is not a page format of sensible size.
  static std::optional<PageFormat> Unflatten(std::string_view text);
  friend bool operator==(const PageFormat&, const PageFormat&) = default;
};

// The paper sizes the page-setup dialog offers.
struct PaperSize {
  const char* name;
  int32_t width, height;
};
inline constexpr PaperSize kPaperSizes[] = {
    {"A4", 595, 842}, {"Letter", 612, 792}, {"Legal", 612, 1008}, {"A3", 842, 1191}, {"A5", 420, 595},
};

struct PrintSettings {
  std::string destination = kPdfFileDestination;
  std::string pdfPath;  // the file of the "PDF file" destination; empty: DefaultPdfPath()
  int32_t copies = 1;
};
// The file a PDF goes to when none was named: "ZELK print.pdf" in
// `folder`, or in the user's home folder when it is empty.
std::string DefaultPdfPath(const std::string& folder = {});
// The file of the "PDF file" destination: the one named, else the default
// (in `folder` as above).
std::string PdfPathOf(const PrintSettings& settings, const std::string& folder = {});

// The first name of the PDF files' pattern ("ZELK print.pdf", "ZELK print
// 2.pdf", ...) that nothing in `folder` has: where pages that must replace
// nothing go.  A file that takes it is written to take only a free name
// (WholeFileWriter::Place::kNewOnly), so that one put there meanwhile is
// not replaced either.
std::string FreePdfPath(const std::string& folder);
// Why pages cannot go to a file of that name: its extension asks for
// another format than PDF; empty for a name ending in ".pdf" (any case) or
// without an extension.
std::string PdfNameRefusal(const std::string& path);
// The same beside a file named: `path` itself when nothing is there, else
// the first of "NAME 2.pdf", "NAME 3.pdf" ... (NAME the path without its
// ending) that nothing is.
std::string FreePdfPathBeside(const std::string& path);

// The application's print record: the page format and the print
// settings, and whether a print session is open on it.
struct TPrintSpecification {
  PageFormat pageFormat;
  PrintSettings settings;
  bool sessionOpen = false;
  // The record of a session that is a stranger to this machine (a server
  // session's) has these: the folder its print dialog proposes a new file
  // in, and the check of a PDF file named in the dialog, made again at
  // each job that goes to it: the path the job may write (replacing what
  // is there), or empty with the reason it may not.  Null for the user's
  // own records.
  std::string strangerFolder;
  std::function<std::string(const std::string& path, std::string& refusal)> namedFileCheck;
  // The file the print dialog named and already checked (its answer beside
  // it), so that the user is not asked about it twice.
  std::string checkedPdfPath;
  std::string checkedPdfAllowed;
};
TPrintSpecification& AppPrintSpec();

// The system calls a print job's file is written with.  Tests put calls
// that fail in their place (a full disk, a failing flush or close) through
// SetPrintFileCalls; every call's failure is checked.
struct PrintFileCalls {
  ssize_t (*write)(int fd, const void* data, size_t count);
  int (*sync)(int fd);
  int (*close)(int fd);
};
// Installs the calls (the system's when all are null); answers the ones
// replaced.
PrintFileCalls SetPrintFileCalls(const PrintFileCalls& calls);

class PrintJobFile;
class WholeFileWatch;

class TPrinter : public TObject, public CanvasSurface {
 public:
  TPrinter();
  ~TPrinter() override;
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  TCanvas* Canvas() const { return canvas_.get(); }
  int32_t PageNumber() const { return pageNumber_; }
  bool Printing() const { return printing_; }
  bool PageOpen() const { return pageOpen_; }
  AnsiString Text;  // kept for the printer's clients

  // The origin of drawing on the page, from the printable area's corner.
  void SetOrigin(int32_t h, int32_t v) { origin_ = {h, v}; }
  gfx::Point GetOrigin() const { return origin_; }

  // Around each canvas operation.
  void BeginPageDrawing();
  void EndPageDrawing();

  virtual int32_t GetPageHeight() const;
  virtual int32_t GetPageWidth() const;
  virtual int32_t GetOrientation() const;
  virtual int32_t SetOrientation(int32_t value);
  virtual void Abort();
  virtual void BeginDoc();
  virtual void EndDoc();
  virtual void NewPage();
  virtual void EndPage();

  Property<TPrinter, int32_t, &TPrinter::GetOrientation, &TPrinter::SetOrientation> Orientation{this};
  ReadOnlyProperty<TPrinter, int32_t, &TPrinter::GetPageHeight> PageHeight{this};
  ReadOnlyProperty<TPrinter, int32_t, &TPrinter::GetPageWidth> PageWidth{this};

  // The canvas's surface.
  gfx::Port* FocusDraw() override;
  gfx::Rect SurfaceRect() const override;
  void EndDraw() override;

  // The title of the next job (the print server shows it; a job it does
  // not take is kept in a file of that name), UTF-8 host text.
  std::string jobTitle = "ZELK";
  // The print record of the next job: its page format and settings are
  // taken when it begins (null: the application's).  BeginDoc takes it and
  // leaves it null, as it does the folder below.
  const TPrintSpecification* jobRecord = nullptr;
  // The folder of the next job's PDF file when none was named, and of its
  // pages when the printer does not take them: empty for the user's home
  // folder.  BeginDoc takes it and leaves it empty, so that a job that
  // names none gets the home folder.  A server session's jobs name a
  // folder its files are confined to.
  std::string jobFolder;
  // For a job of a session that is a stranger to this machine (a server
  // session's), the watch that notes each file the job leaves here as that
  // session's, just before the file takes its name and only when it does
  // (a file it cannot note takes none).  Such a job needs a folder
  // (jobFolder), and its PDF file, unless the user named one in its print
  // dialog, replaces nothing: it takes the first free name (FreePdfPath).
  // Empty for the user's own jobs; BeginDoc takes it and leaves it empty,
  // as it does the folder.
  std::shared_ptr<WholeFileWatch> jobWatch;
  // The outcome of the last job that ended: empty when it was delivered,
  // else what went wrong (for a message), and where the document went.
  const std::string& LastError() const { return lastError_; }
  const std::string& DeliveredTo() const { return deliveredTo_; }
  // Where the last job's pages went, for the user, when that is a file he
  // did not choose for it in the print dialog (a job that showed none, or
  // one whose file changed after he chose it): "The pages went to PATH";
  // empty otherwise.
  const std::string& PlaceNotice() const { return placeNotice_; }

  // The print dialog's word for the job that follows it: the user chose
  // the PDF file `path` for `record` there, and was asked before it was
  // to be replaced.  The record's next job (the one the dialog was shown
  // for) replaces that file, and only while it is the one he saw then.
  // Every other job to a file (a program's, the session's hard copy, one
  // of another record) replaces nothing: its pages take the first free
  // name beside the file named (FreePdfPathBeside), and PlaceNotice says
  // where.
  void AgreeToReplace(const TPrintSpecification& record, const std::string& path);
  // Takes the agreement for a job of `record` to `path`: true when it
  // holds (the file is as the user saw it, or still not there); a job of
  // that record spends it either way.  BeginDoc takes it; a road that
  // writes its pages itself (a web page's) takes it too.
  bool TakeAgreement(const TPrintSpecification& record, const std::string& path);
  // Pages the last job held.
  int32_t LastPageCount() const { return lastPageCount_; }
  // The job ends without being delivered (Abort): its document is dropped.
  void DiscardDoc();

 private:
  // The format pages are measured by: the job's while printing, else the
  // print record's.
  const PageFormat& CurrentFormat() const;
  void FinishDocument(bool deliver);
  std::string Deliver(PrintJobFile& file);

  std::unique_ptr<TCanvas> canvas_;
  int32_t pageNumber_ = 1;
  bool printing_ = false;
  bool pageOpen_ = false;
  gfx::Point origin_{0, 0};
  PageFormat jobFormat_;  // the format the job began with
  PrintSettings jobSettings_;  // the settings it began with: where it goes
  cairo_surface_t* surface_ = nullptr;
  cairo_t* context_ = nullptr;
  std::unique_ptr<gfx::Port> pagePort_;
  bool drawing_ = false;
  std::string jobPath_;  // the document being written
  std::string pdfPath_;  // the job's PDF file (the "PDF file" destination)
  std::string keptFolder_;  // where the job's pages stay when the printer refuses them
  std::shared_ptr<WholeFileWatch> jobWatch_;  // the job's jobWatch
  std::unique_ptr<PrintJobFile> jobFile_;
  int32_t pagesShown_ = 0;
  std::string lastError_;
  std::string deliveredTo_;
  std::string placeNotice_;
  bool unasked_ = false;  // the job's file is none the user chose for it
  // The dialog's agreement (AgreeToReplace): whose, which file, and the
  // file as it stood then (present or not, and which it was).
  struct Agreement {
    const TPrintSpecification* record = nullptr;
    std::string path;
    bool present = false;
    std::optional<FileIdentity> file;  // nothing for a name that holds no regular file
  } agreement_;
  int32_t lastPageCount_ = 0;
};

// The printer, made on first use.
TPrinter& Printer();

// The printer-in-use flag: one print job at a time in the whole
// application, whoever prints (the session, a program's printer object).
// Taking it fails while it is taken.
bool TakePrinterFlag();
void ReleasePrinterFlag();
bool PrinterFlagTaken();

// What a print or page-setup dialog shows and answers, so that tests and
// scripts can stand in for the forms: true when the user accepted (the
// print record then holds the choice).
using PrintDialogRunner = std::function<bool(TPrintSpecification& spec, bool pageSetup)>;
// Installs a runner in place of the forms (an empty one brings the forms
// back); answers the one it replaces.
PrintDialogRunner SetPrintDialogRunner(PrintDialogRunner runner);

class TPrintDialog : public TCommonDialog {
 public:
  explicit TPrintDialog(TComponent* owner = nullptr) : owner_(owner) {}
  bool Execute() override;
  int32_t reserved = 1;
  // The print record the dialog shows and sets: null for the
  // application's.
  TPrintSpecification* record = nullptr;

 private:
  TComponent* owner_;
};

class TPrinterSetupDialog : public TCommonDialog {
 public:
  explicit TPrinterSetupDialog(TComponent* owner = nullptr) : owner_(owner) {}
  bool Execute() override;
  // As the print dialog's.
  TPrintSpecification* record = nullptr;

 private:
  TComponent* owner_;
};

}  // namespace zelk
