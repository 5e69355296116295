// The printer: PDF documents drawn with Cairo and delivered to a file or to
// a printer of the print server.
#include "components/dialogs/printer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "components/base/message_box_hook.h"
#include "components/dialogs/print_dialog_form.h"
#include "host/files/hangup_signals.h"
#include "host/files/host_folders.h"
#include "host/resources/exception.h"
#include "host/resources/stream.h"
#include "platform/gfx/port.h"
#include "platform/os/print_queue.h"

namespace zelk {

namespace {

// Gives the file at `from` the name `to` unless something (a link
// included) is there already; false with errno EEXIST when it is.  The one
// step that looks and moves, so that a file come in between is never
// replaced.
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system that cannot rename so: a second name made only when
  // there is none, then the first taken away.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

// Pages of more than a few square metres are no paper.
constexpr int32_t kLargestPaperSide = 14400;  // 200 inches

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::optional<int32_t> WholeNumber(std::string_view word) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

PrintFileCalls& FileCalls() {
  static PrintFileCalls calls{::write, ::fsync, ::close};
  return calls;
}

}  // namespace

PrintFileCalls SetPrintFileCalls(const PrintFileCalls& calls) {
  const PrintFileCalls replaced = FileCalls();
  if (calls.write == nullptr && calls.sync == nullptr && calls.close == nullptr)
    FileCalls() = {::write, ::fsync, ::close};
  else
    FileCalls() = calls;
  return replaced;
}

// The file a job's document is written to: a new file beside its
// destination (or among the user's files) that only this process knows,
// written through a buffer of its own.  Every write, the flush, the sync
// and the close are checked; the first failure is kept with its cause, and
// a document with a failure is never delivered.
class PrintJobFile {
 public:
  // Makes the file; its path, or empty with errno set.
  std::string Make(const std::string& pattern) {
    std::string name = pattern + "XXXXXX";
    fd_ = mkstemp(name.data());
    if (fd_ < 0) return {};
    // An ending that cannot wait for the job (a hangup's grace period
    // over) takes the unfinished file with it.
    underWay_ = std::make_unique<hangup::SaveUnderWay>(name);
    return name;
  }
  ~PrintJobFile() {
    if (fd_ >= 0) FileCalls().close(fd_);
  }
  PrintJobFile() = default;
  PrintJobFile(const PrintJobFile&) = delete;
  PrintJobFile& operator=(const PrintJobFile&) = delete;

  void Write(const unsigned char* data, size_t count) {
    if (error_ != 0) return;
    buffer_.insert(buffer_.end(), data, data + count);
    if (buffer_.size() >= kBufferBytes) Flush();
  }
  // Writes what the buffer holds, then syncs and closes the file: 0, or
  // the error number of the first failure.
  int Finish() {
    Flush();
    if (error_ == 0 && FileCalls().sync(fd_) != 0) Fail();
    const int fd = fd_;
    fd_ = -1;
    if (FileCalls().close(fd) != 0) Fail();
    return error_;
  }
  int Error() const { return error_; }

 private:
  static constexpr size_t kBufferBytes = 64 * 1024;

  void Fail() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  }
  void Flush() {
    size_t done = 0;
    while (error_ == 0 && done < buffer_.size()) {
      errno = 0;
      const ssize_t n = FileCalls().write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n > 0) {
        done += size_t(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // A write that stores nothing is a full disk.
        if (n == 0) errno = ENOSPC;
        Fail();
      }
    }
    buffer_.clear();
  }

  int fd_ = -1;
  int error_ = 0;
  std::vector<unsigned char> buffer_;
  std::unique_ptr<hangup::SaveUnderWay> underWay_;
};

namespace {

cairo_status_t WriteToJobFile(void* closure, const unsigned char* data, unsigned int length) {
  auto* file = static_cast<PrintJobFile*>(closure);
  file->Write(data, length);
  return file->Error() == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Where a job the printer refused is kept: the user's home folder, else
// the temporary folder.
std::string KeptJobFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  return TemporaryFolderBase();
}

PrintDialogRunner& DialogRunner() {
  static PrintDialogRunner runner;
  return runner;
}

}  // namespace

std::string DefaultPdfPath(const std::string& folder) {
  if (!folder.empty()) return folder + "/ZELK print.pdf";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home != '\0' ? home : ".") + "/ZELK print.pdf";
}

std::string PdfPathOf(const PrintSettings& settings, const std::string& folder) {
  return settings.pdfPath.empty() ? DefaultPdfPath(folder) : settings.pdfPath;
}

std::string DeliverPdfFile(const std::string& written, const std::string& target, bool replace) {
  if (replace) return std::rename(written.c_str(), target.c_str()) == 0 ? target : std::string();
  constexpr std::string_view kExtension = ".pdf";
  const std::string base = target.ends_with(kExtension) ? target.substr(0, target.size() - kExtension.size()) : target;
  std::string name = target;
  bool moved = RenameWithoutReplacing(written, name);
  for (int n = 2; !moved && errno == EEXIST && n < 1000; ++n) {
    name = base + " " + std::to_string(n) + std::string(kExtension);
    moved = RenameWithoutReplacing(written, name);
  }
  return moved ? name : std::string();
}

std::string FreePdfPath(const std::string& folder) {
  const std::string base = (folder.empty() || folder.back() == '/' ? folder : folder + "/") + "ZELK print";
  std::string name = base + ".pdf";
  struct stat there {};
  for (int n = 2; lstat(name.c_str(), &there) == 0 && n < 1000; ++n) name = base + " " + std::to_string(n) + ".pdf";
  return name;
}

// ----- the page format

gfx::Rect PageFormat::PaperRect() const {
  if (Landscape()) return {0, 0, paperWidth, paperHeight};
  return {0, 0, paperHeight, paperWidth};
}

gfx::Rect PageFormat::PageRect() const {
  const gfx::Rect paper = PaperRect();
  gfx::Rect page = paper.Inset(unprintable, unprintable);
  if (page.bottom < page.top || page.right < page.left) return {0, 0, 0, 0};
  return page;
}

std::string PageFormat::Flatten() const {
  return paper + " " + std::to_string(paperWidth) + " " + std::to_string(paperHeight) + " " +
         std::to_string(orientation) + " " + std::to_string(unprintable);
}

std::optional<PageFormat> PageFormat::Unflatten(std::string_view text) {
  const std::vector<std::string_view> words = Words(text);
  if (words.size() != 5) return std::nullopt;
  PageFormat format;
  format.paper = std::string(words[0]);
  const auto width = WholeNumber(words[1]);
  const auto height = WholeNumber(words[2]);
  const auto turn = WholeNumber(words[3]);
  const auto strip = WholeNumber(words[4]);
  if (!width || !height || !turn || !strip) return std::nullopt;
  if (*width < 72 || *height < 72 || *width > kLargestPaperSide || *height > kLargestPaperSide)
    return std::nullopt;
  if (*turn != orientation::kPortrait && *turn != orientation::kLandscape &&
      *turn != orientation::kReverseLandscape)
    return std::nullopt;
  if (*strip < 0 || *strip * 2 >= std::min(*width, *height)) return std::nullopt;
  format.paperWidth = *width;
  format.paperHeight = *height;
  format.orientation = *turn;
  format.unprintable = *strip;
  return format;
}

TPrintSpecification& AppPrintSpec() {
  static TPrintSpecification spec;
  return spec;
}

// ----- the printer

TPrinter::TPrinter() : canvas_(std::make_unique<TCanvas>()) { canvas_->SetPrinter(this); }

TPrinter::~TPrinter() {
  if (printing_) EndDoc();
}

TPrinter& Printer() {
  static TPrinter* printer = new TPrinter();  // lives to the end of the program
  return *printer;
}

namespace {
bool& PrinterFlag() {
  static bool taken = false;
  return taken;
}
}  // namespace

bool TakePrinterFlag() {
  if (PrinterFlag()) return false;
  PrinterFlag() = true;
  return true;
}
void ReleasePrinterFlag() { PrinterFlag() = false; }
bool PrinterFlagTaken() { return PrinterFlag(); }

const PageFormat& TPrinter::CurrentFormat() const {
  return printing_ ? jobFormat_ : AppPrintSpec().pageFormat;
}

int32_t TPrinter::GetPageHeight() const {
  const gfx::Rect page = CurrentFormat().PageRect();
  return page.bottom - page.top;
}

int32_t TPrinter::GetPageWidth() const {
  const gfx::Rect page = CurrentFormat().PageRect();
  return page.right - page.left;
}

int32_t TPrinter::GetOrientation() const { return CurrentFormat().Landscape() ? 1 : 0; }

int32_t TPrinter::SetOrientation(int32_t value) {
  const int32_t turn = value == 1 ? orientation::kLandscape : orientation::kPortrait;
  // A job's pages already begun keep their size; the next page takes it.
  if (printing_) jobFormat_.orientation = turn;
  AppPrintSpec().pageFormat.orientation = turn;
  return value;
}

void TPrinter::Abort() { EndDoc(); }

void TPrinter::BeginDoc() {
  if (printing_) EndDoc();
  lastError_.clear();
  deliveredTo_.clear();
  // What the next job was given is this job's, whether it begins or not.
  const TPrintSpecification& record = jobRecord != nullptr ? *jobRecord : AppPrintSpec();
  jobRecord = nullptr;
  const std::string folder = std::move(jobFolder);
  jobFolder.clear();
  jobNote_ = std::move(jobFileMade);
  jobFileMade = nullptr;
  jobFormat_ = record.pageFormat;
  jobSettings_ = record.settings;
  const gfx::Rect paper = jobFormat_.PaperRect();
  if (paper.right <= 0 || paper.bottom <= 0) {
    jobNote_ = nullptr;
    throw LException(OSType("nilP"));
  }
  // The document is written beside its file, or kept among the user's
  // files while it waits for the printer.
  const PrintSettings& settings = jobSettings_;
  // A job begun without the print dialog (a program's, the session's)
  // goes where the dialog would have offered, in the job's folder.
  // A stranger's pages never go to the user's home folder for want of one
  // of their own.
  if (jobNote_ && folder.empty()) {
    lastError_ = "Cannot print: there is no folder for the session's pages";
    jobNote_ = nullptr;
    throw LException(-EACCES);
  }
  // A file named in a stranger's dialog is asked about again at each job:
  // what the user put there since is his.
  if (jobNote_ && record.namedFileCheck && settings.destination == kPdfFileDestination &&
      !settings.pdfPath.empty()) {
    std::string refusal;
    const std::string allowed = record.namedFileCheck(settings.pdfPath, refusal);
    if (allowed.empty()) {
      lastError_ = refusal;
      jobNote_ = nullptr;
      throw LException(-EACCES);
    }
    jobSettings_.pdfPath = allowed;
  }
  pdfPath_ = PdfPathOf(settings, folder);
  keptFolder_ = folder.empty() ? KeptJobFolder() : folder;
  std::string pattern;
  if (settings.destination == kPdfFileDestination) {
    pattern = pdfPath_ + ".";
  } else {
    pattern = keptFolder_ + "/.zelk-print-";
  }
  jobFile_ = std::make_unique<PrintJobFile>();
  jobPath_ = jobFile_->Make(pattern);
  if (jobPath_.empty()) {
    const int reason = errno != 0 ? errno : EIO;
    jobFile_.reset();
    lastError_ = settings.destination == kPdfFileDestination
                     ? "Cannot write " + pdfPath_ + ": " + std::strerror(reason)
                     : "Cannot keep the pages for the printer: " + std::string(std::strerror(reason));
    jobNote_ = nullptr;
    throw LException(-reason);
  }
  // A stranger's file is noted as the session's from its beginning: its
  // mark is the file itself, which keeps it under the name it then takes.
  if (jobNote_ && !jobNote_(jobPath_)) {
    jobFile_.reset();
    unlink(jobPath_.c_str());
    jobPath_.clear();
    lastError_ = "Cannot write " + pdfPath_ + ": the record of files made by sessions on servers cannot note it";
    jobNote_ = nullptr;
    throw LException(-EACCES);
  }
  surface_ = cairo_pdf_surface_create_for_stream(WriteToJobFile, jobFile_.get(), paper.right, paper.bottom);
  context_ = cairo_create(surface_);
  if (cairo_status(context_) != CAIRO_STATUS_SUCCESS) {
    FinishDocument(false);
    throw LException(OSType("nilP"));
  }
  pageNumber_ = 1;
  pagesShown_ = 0;
  origin_ = {0, 0};
  printing_ = true;
  NewPage();
}

void TPrinter::NewPage() {
  if (!printing_) return;
  if (pageOpen_) EndPage();
  if (context_ == nullptr) throw LException(OSType("nilP"));
  const gfx::Rect paper = jobFormat_.PaperRect();
  cairo_pdf_surface_set_size(surface_, paper.right, paper.bottom);
  pageOpen_ = true;
}

void TPrinter::EndPage() {
  if (!printing_) return;
  if (context_ == nullptr) throw LException(OSType("nilP"));
  pagePort_.reset();
  cairo_show_page(context_);
  ++pagesShown_;
  pageOpen_ = false;
  ++pageNumber_;
}

void TPrinter::EndDoc() {
  if (!printing_) return;
  if (pageOpen_) EndPage();
  printing_ = false;
  FinishDocument(true);
  pageNumber_ = 1;
}

void TPrinter::DiscardDoc() {
  if (!printing_) return;
  pagePort_.reset();
  pageOpen_ = false;
  printing_ = false;
  FinishDocument(false);
  pageNumber_ = 1;
}

void TPrinter::FinishDocument(bool deliver) {
  pagePort_.reset();
  std::string failure;
  if (context_ != nullptr) {
    cairo_destroy(context_);
    context_ = nullptr;
  }
  if (surface_ != nullptr) {
    cairo_surface_finish(surface_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
      failure = cairo_status_to_string(cairo_surface_status(surface_));
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }
  if (jobFile_) {
    // The file's own failure tells the cause (a full disk), where Cairo
    // only knows that a write failed.
    if (const int error = jobFile_->Finish(); error != 0) failure = std::strerror(error);
    jobFile_.reset();
  }
  lastPageCount_ = pagesShown_;
  if (jobPath_.empty()) {
    jobNote_ = nullptr;
    return;
  }
  if (!deliver) {
    unlink(jobPath_.c_str());
  } else if (!failure.empty()) {
    // The destination is left as it was: the document never reaches it.
    unlink(jobPath_.c_str());
    const PrintSettings& settings = jobSettings_;
    lastError_ = settings.destination == kPdfFileDestination
                     ? "Cannot write " + pdfPath_ + ": " + failure
                     : "Cannot keep the pages for the printer: " + failure;
  } else {
    lastError_ = Deliver(jobPath_);
  }
  jobPath_.clear();
  // The note is the job's alone: it goes with it.
  jobNote_ = nullptr;
}

std::string TPrinter::Deliver(const std::string& written) {
  const PrintSettings& settings = jobSettings_;
  if (settings.destination == kPdfFileDestination) {
    // A stranger's job replaces no file, unless the user named it.
    const std::string delivered = DeliverPdfFile(written, pdfPath_, !jobNote_ || !settings.pdfPath.empty());
    if (delivered.empty()) {
      // The pages are whole in the file written beside the destination:
      // they stay there, and the user is told where.
      const std::string reason = std::strerror(errno);
      deliveredTo_ = written;
      return "Cannot write " + pdfPath_ + ": " + reason + ". The pages were kept in " + written;
    }
    chmod(delivered.c_str(), 0644);
    if (jobNote_) (void)jobNote_(delivered);
    deliveredTo_ = delivered;
    return {};
  }
  const os::PrintQueueResult result =
      os::SubmitToPrintQueue(settings.destination, written, jobTitle);
  if (result.submitted) {
    unlink(written.c_str());
    deliveredTo_ = settings.destination;
    return {};
  }
  // The printer did not take it: the pages stay in a file the user can
  // print later.
  // They never take the place of a file of the user's: a name that is
  // taken is passed by for the next.  The title is a name in that folder,
  // never a path that leads out of it.
  std::string title = jobTitle;
  std::replace(title.begin(), title.end(), '/', '-');
  if (title.empty()) title = "ZELK";
  std::string kept = keptFolder_ + "/" + title + " (not printed).pdf";
  bool moved = RenameWithoutReplacing(written, kept);
  for (int n = 2; !moved && errno == EEXIST && n < 1000; ++n) {
    kept = keptFolder_ + "/" + title + " (not printed " + std::to_string(n) + ").pdf";
    moved = RenameWithoutReplacing(written, kept);
  }
  if (!moved) kept = written;
  if (jobNote_) (void)jobNote_(kept);
  deliveredTo_ = kept;
  return "The printer " + settings.destination + " did not take the job (" + result.error +
         "). The pages were kept in " + kept;
}

void TPrinter::BeginPageDrawing() {
  if (!pageOpen_ || context_ == nullptr) return;
  if (!pagePort_) {
    const gfx::Rect paper = jobFormat_.PaperRect();
    pagePort_ = std::make_unique<gfx::Port>(context_, paper);
  }
  const gfx::Rect page = jobFormat_.PageRect();
  // The canvas draws from the printable corner, moved by the origin.
  pagePort_->SetOrigin(-(page.left + origin_.h), -(page.top + origin_.v));
  drawing_ = true;
}

void TPrinter::EndPageDrawing() {
  drawing_ = false;
  if (pagePort_) pagePort_->Flush();
}

gfx::Port* TPrinter::FocusDraw() {
  BeginPageDrawing();
  return drawing_ ? pagePort_.get() : nullptr;
}

gfx::Rect TPrinter::SurfaceRect() const { return {0, 0, GetPageHeight(), GetPageWidth()}; }

void TPrinter::EndDraw() { EndPageDrawing(); }

// ----- the dialogs

PrintDialogRunner SetPrintDialogRunner(PrintDialogRunner runner) {
  PrintDialogRunner old = std::move(DialogRunner());
  DialogRunner() = std::move(runner);
  return old;
}

namespace {

// OK alone, with the stop icon.
constexpr int32_t kRefusalBox = 65;

bool RunDialog(TComponent* owner, bool pageSetup, TPrintSpecification* record) {
  TPrintSpecification& spec = record != nullptr ? *record : AppPrintSpec();
  Printer();
  spec.sessionOpen = true;
  struct CloseSession {
    TPrintSpecification& spec;
    ~CloseSession() { spec.sessionOpen = false; }
  } closer{spec};
  // The dialog works on a copy: a cancelled one leaves the settings alone.
  TPrintSpecification copy = spec;
  // A stranger's dialog proposes a new file in its own folder, which its
  // jobs then take afresh each time (a free name, replacing nothing).
  const bool stranger = bool(spec.namedFileCheck);
  std::string proposed;
  if (stranger && copy.settings.pdfPath.empty()) copy.settings.pdfPath = proposed = FreePdfPath(spec.strangerFolder);
  bool accepted = DialogRunner() ? DialogRunner()(copy, pageSetup) : RunPrintDialogForm(owner, copy, pageSetup);
  if (accepted && stranger && !pageSetup && copy.settings.destination == kPdfFileDestination) {
    if (copy.settings.pdfPath == proposed) {
      copy.settings.pdfPath.clear();
    } else {
      // A file the user named: replaced only as the session may change it.
      std::string refusal;
      const std::string allowed = spec.namedFileCheck(copy.settings.pdfPath, refusal);
      if (allowed.empty()) {
        ShowMessageBox(refusal, "ZELK Error", kRefusalBox);
        accepted = false;
      } else {
        copy.settings.pdfPath = allowed;
      }
    }
  }
  if (accepted) {
    spec.pageFormat = copy.pageFormat;
    spec.settings = copy.settings;
  }
  return accepted;
}

}  // namespace

bool TPrintDialog::Execute() { return RunDialog(owner_, false, record); }
bool TPrinterSetupDialog::Execute() { return RunDialog(owner_, true, record); }

}  // namespace zelk
