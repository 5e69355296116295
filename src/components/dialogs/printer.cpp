// The printer: PDF documents drawn with Cairo and delivered to a file or to
// a printer of the print server.
#include "components/dialogs/printer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
#include "host/exchange/host_error_text.h"
#include "host/files/file_identity.h"
#include "host/files/hangup_signals.h"
#include "host/files/host_folders.h"
#include "host/files/whole_files.h"
#include "host/resources/exception.h"
#include "host/resources/stream.h"
#include "platform/gfx/port.h"
#include "platform/os/print_queue.h"

namespace zelk {

namespace {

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

// The calls a job's document file is written, flushed and closed with:
// the printer's own (SetPrintFileCalls).
class PrintJobCalls final : public WorkspaceFileCalls {
 public:
  ssize_t Write(int fd, const void* data, size_t count) override { return FileCalls().write(fd, data, count); }
  int Sync(int fd) override { return FileCalls().sync(fd); }
  int Close(int fd) override { return FileCalls().close(fd); }
};

// The file a job's document is written to: for a file, a WholeFileWriter's
// temporary beside it, which takes its name only when the document is
// whole; for a printer, a new file among the user's files that only this
// process knows.  Writes go through a buffer of its own.  Every write, the
// flush, the sync and the close are checked; the first failure is kept
// with its cause, and a document with a failure is never delivered.
class PrintJobFile {
 public:
  // Makes the file for a document that goes to `pdfPath`: 0, or the error
  // number.
  // `watch`, when given, is told before the document takes the name; a
  // document that must replace nothing takes the name only where no file
  // is (`newOnly`).
  int MakeForFile(const std::string& pdfPath, std::shared_ptr<WholeFileWatch> watch, bool newOnly) {
    writer_ = std::make_unique<WholeFileWriter>(
        pdfPath, newOnly ? WholeFileWriter::Place::kNewOnly : WholeFileWriter::Place::kReplace, 0644, calls_);
    if (watch) writer_->Watch(watch);
    // Whole pages that cannot take the file's place are kept beside it;
    // what the drawing library wrote must be a PDF document.
    writer_->KeepWhenUnplaced();
    writer_->ExpectContent("%PDF-");
    if (const int error = writer_->Begin(); error != 0) return error;
    // A stranger's unfinished pages are its own from their beginning too.
    if (watch) {
      if (const int refused = watch->BeforePlacing(writer_->TemporaryPath(), writer_->Descriptor()); refused != 0) {
        writer_->Abandon();
        return refused;
      }
      temporaryWatch_ = std::move(watch);
      notedTemporary_ = writer_->TemporaryPath();
    }
    fd_ = writer_->Descriptor();
    path_ = writer_->TemporaryPath();
    return 0;
  }
  // Makes the file for a document that waits for a printer, in `folder`.
  int MakeForPrinter(const std::string& folder) {
    std::string name = folder + "/.zelk-print-XXXXXX";
    fd_ = mkstemp(name.data());
    if (fd_ < 0) return errno != 0 ? errno : EIO;
    // An ending that cannot wait for the job (a hangup's grace period
    // over) takes the unfinished file with it.
    underWay_ = std::make_unique<hangup::SaveUnderWay>(name);
    path_ = name;
    return 0;
  }
  ~PrintJobFile() { Discard(); }
  PrintJobFile() = default;
  PrintJobFile(const PrintJobFile&) = delete;
  PrintJobFile& operator=(const PrintJobFile&) = delete;

  const std::string& Path() const { return path_; }
  bool ForFile() const { return writer_ != nullptr; }

  void Write(const unsigned char* data, size_t count) {
    if (error_ != 0) return;
    buffer_.insert(buffer_.end(), data, data + count);
    if (buffer_.size() >= kBufferBytes) Flush();
  }
  // Writes what the buffer holds; a printer's file is synced and closed
  // too (a file's is when it is delivered): 0, or the error number of the
  // first failure.
  int Finish() {
    Flush();
    if (writer_ || fd_ < 0) return error_;
    if (error_ == 0 && FileCalls().sync(fd_) != 0) Fail();
    if (FileCalls().close(std::exchange(fd_, -1)) != 0) Fail();
    return error_;
  }
  // Gives the whole document the file's name: 0, or the error number, with
  // the pages kept at KeptPath when only the name could not be taken.
  int Deliver() {
    fd_ = -1;
    const int error = writer_->Commit();
    ForgetTemporary();
    return error;
  }
  const std::string& KeptPath() const { return writer_->KeptPath(); }
  // Takes the unfinished or undelivered document away.
  void Discard() {
    if (writer_) {
      writer_->Abandon();
      ForgetTemporary();
    } else if (!path_.empty()) {
      if (fd_ >= 0) FileCalls().close(std::exchange(fd_, -1));
      unlink(path_.c_str());
    }
    fd_ = -1;
    path_.clear();
  }
  // The printer's file has gone where it goes: nothing is taken away.
  void Release() {
    path_.clear();
    underWay_.reset();
  }
  int Error() const { return error_; }

 private:
  static constexpr size_t kBufferBytes = 64 * 1024;

  void Fail() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  }
  void Flush() {
    if (error_ == 0 && !buffer_.empty()) {
      error_ = writer_ ? writer_->Write(buffer_.data(), buffer_.size()) : WriteSpool();
    }
    buffer_.clear();
  }
  int WriteSpool() {
    size_t done = 0;
    while (done < buffer_.size()) {
      errno = 0;
      const ssize_t n = FileCalls().write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n > 0) {
        done += size_t(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // A write that stores nothing is a full disk.
        return n == 0 ? ENOSPC : (errno != 0 ? errno : EIO);
      }
    }
    return 0;
  }

  // The temporary's note goes once it is gone (its pages took their name
  // or were dropped).
  void ForgetTemporary() {
    if (temporaryWatch_) temporaryWatch_->Removed(notedTemporary_);
    temporaryWatch_.reset();
  }

  PrintJobCalls calls_;
  std::unique_ptr<WholeFileWriter> writer_;
  std::shared_ptr<WholeFileWatch> temporaryWatch_;
  std::string notedTemporary_;
  int fd_ = -1;
  int error_ = 0;
  std::string path_;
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

std::string PdfNameRefusal(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = char(std::tolower(uint8_t(c)));
  if (extension == "pdf") return {};
  if (!name.empty() && std::isspace(uint8_t(name.back())))
    return "the name ends in a blank, and printed pages are written only as PDF (a name ending in .pdf)";
  return "printed pages are written only as PDF (.pdf), not as ." + name.substr(dot + 1);
}

std::string FreePdfPath(const std::string& folder) {
  return FreePdfPathBeside((folder.empty() || folder.back() == '/' ? folder : folder + "/") + "ZELK print.pdf");
}

std::string FreePdfPathBeside(const std::string& path) {
  // NAME and its ending: the ending is the last dot's part of the last
  // name, when that name is more than it.
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool ended = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string base = ended ? path.substr(0, dot) : path;
  const std::string ending = ended ? path.substr(dot) : std::string();
  std::string name = path;
  struct stat there {};
  for (int n = 2; lstat(name.c_str(), &there) == 0 && n < 1000; ++n) name = base + " " + std::to_string(n) + ending;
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

void TPrinter::AgreeToReplace(const TPrintSpecification& record, const std::string& path) {
  agreement_ = Agreement{};
  agreement_.record = &record;
  agreement_.path = path;
  // A name that leads to nothing (a link to nothing too) is agreed as
  // empty: the job may make the file there while it is still so.
  struct stat there {};
  if (stat(path.c_str(), &there) != 0) return;
  agreement_.present = true;
  agreement_.file = IdentityOfName(path);
}

bool TPrinter::TakeAgreement(const TPrintSpecification& record, const std::string& path) {
  if (agreement_.record != &record) return false;
  const Agreement agreed = std::move(agreement_);
  agreement_ = Agreement{};
  if (agreed.path != path) return false;
  struct stat there {};
  if (stat(path.c_str(), &there) != 0) return errno == ENOENT && !agreed.present;
  // What stands there now is what the user saw and agreed to replace:
  // the same file (a file that took a freed inode is another), unchanged.
  const std::optional<FileIdentity> now = IdentityOfName(path);
  return agreed.present && agreed.file && now && *now == *agreed.file;
}

void TPrinter::BeginDoc() {
  if (printing_) EndDoc();
  lastError_.clear();
  deliveredTo_.clear();
  placeNotice_.clear();
  // What the next job was given is this job's, whether it begins or not.
  const TPrintSpecification& record = jobRecord != nullptr ? *jobRecord : AppPrintSpec();
  jobRecord = nullptr;
  const std::string folder = std::move(jobFolder);
  jobFolder.clear();
  jobWatch_ = std::move(jobWatch);
  jobWatch = nullptr;
  jobFormat_ = record.pageFormat;
  jobSettings_ = record.settings;
  const gfx::Rect paper = jobFormat_.PaperRect();
  if (paper.right <= 0 || paper.bottom <= 0) {
    jobWatch_ = nullptr;
    throw LException(OSType("nilP"));
  }
  // The document is written beside its file, or kept among the user's
  // files while it waits for the printer.
  const PrintSettings& settings = jobSettings_;
  // A job begun without the print dialog (a program's, the session's)
  // goes where the dialog would have offered, in the job's folder.
  // A stranger's pages never go to the user's home folder for want of one
  // of their own.
  if (jobWatch_ && folder.empty()) {
    lastError_ = "Cannot print: there is no folder for the session's pages";
    jobWatch_ = nullptr;
    throw LException(-EACCES);
  }
  // A file named in a stranger's dialog is asked about again at each job:
  // what the user put there since is his.
  if (jobWatch_ && record.namedFileCheck && settings.destination == kPdfFileDestination &&
      !settings.pdfPath.empty()) {
    std::string refusal;
    const std::string allowed = record.namedFileCheck(settings.pdfPath, refusal);
    if (allowed.empty()) {
      lastError_ = refusal;
      jobWatch_ = nullptr;
      throw LException(-EACCES);
    }
    jobSettings_.pdfPath = allowed;
  }
  pdfPath_ = PdfPathOf(settings, folder);
  // Only the job the user chose its file for in the print dialog replaces
  // what is there, as he saw it; every other takes a free name beside it.
  const bool toFile = settings.destination == kPdfFileDestination;
  // A name that holds no file (a folder, a pipe, a device) takes no pages,
  // nor a name beside it: the job is refused by what the name holds.
  struct stat named {};
  if (toFile && stat(pdfPath_.c_str(), &named) == 0)
    if (const int why = NotAFileError(uint32_t(named.st_mode)); why != 0) {
      agreement_ = Agreement{};
      lastError_ = "Cannot write " + pdfPath_ + ": " + HostErrorText(why);
      jobWatch_ = nullptr;
      throw LException(-EINVAL);
    }
  const bool agreed = toFile && TakeAgreement(record, pdfPath_);
  const bool newOnly = !agreed;
  unasked_ = toFile && !agreed;
  if (newOnly) pdfPath_ = FreePdfPathBeside(pdfPath_);
  // Pages go to a file only in the format its name asks for.
  if (toFile)
    if (const std::string refusal = PdfNameRefusal(pdfPath_); !refusal.empty()) {
      lastError_ = "Cannot write " + pdfPath_ + ": " + refusal;
      jobWatch_ = nullptr;
      throw LException(-EINVAL);
    }
  keptFolder_ = folder.empty() ? KeptJobFolder() : folder;
  jobFile_ = std::make_unique<PrintJobFile>();
  const int made = settings.destination == kPdfFileDestination ? jobFile_->MakeForFile(pdfPath_, jobWatch_, newOnly)
                                                               : jobFile_->MakeForPrinter(keptFolder_);
  if (made != 0) {
    jobFile_.reset();
    lastError_ = settings.destination == kPdfFileDestination
                     ? "Cannot write " + pdfPath_ + ": " + HostErrorText(made)
                     : "Cannot keep the pages for the printer: " + HostErrorText(made);
    jobWatch_ = nullptr;
    throw LException(-made);
  }
  jobPath_ = jobFile_->Path();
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
  // The file's own failure tells the cause (a full disk), where Cairo
  // only knows that a write failed.
  if (jobFile_)
    if (const int error = jobFile_->Finish(); error != 0) failure = HostErrorText(error);
  lastPageCount_ = pagesShown_;
  std::unique_ptr<PrintJobFile> file = std::move(jobFile_);
  if (jobPath_.empty() || !file) {
    jobWatch_ = nullptr;
    return;
  }
  jobPath_.clear();
  if (!deliver) {
    file->Discard();
  } else if (!failure.empty()) {
    // The destination is left as it was: the document never reaches it.
    file->Discard();
    const PrintSettings& settings = jobSettings_;
    lastError_ = settings.destination == kPdfFileDestination
                     ? "Cannot write " + pdfPath_ + ": " + failure
                     : "Cannot keep the pages for the printer: " + failure;
  } else {
    lastError_ = Deliver(*file);
  }
  // The watch is the job's alone: it goes with it.
  jobWatch_ = nullptr;
}

std::string TPrinter::Deliver(PrintJobFile& file) {
  const PrintSettings& settings = jobSettings_;
  if (file.ForFile()) {
    if (const int error = file.Deliver(); error != 0) {
      const std::string failure = "Cannot write " + pdfPath_ + ": " + HostErrorText(error);
      // Whole pages that could not take the file's place stay beside it,
      // and the user is told where.
      if (file.KeptPath().empty()) return failure;
      deliveredTo_ = file.KeptPath();
      return failure + ". The pages were kept in " + deliveredTo_;
    }
    deliveredTo_ = pdfPath_;
    if (unasked_) placeNotice_ = "The pages went to " + pdfPath_;
    return {};
  }
  const std::string written = file.Path();
  file.Release();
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
  // A stranger's pages are noted as its own just before they take the
  // name, and only when they do.
  const int fd = jobWatch_ ? open(written.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
  auto place = [&](const std::string& name) {
    if (jobWatch_ && (fd < 0 || jobWatch_->BeforePlacing(name, fd) != 0)) {
      errno = EACCES;
      return false;
    }
    const bool moved = RenameWithoutReplacing(written, name);
    const int error = errno;
    if (!moved && jobWatch_) jobWatch_->NotPlaced(name);
    errno = error;
    return moved;
  };
  std::string kept = keptFolder_ + "/" + title + " (not printed).pdf";
  bool moved = place(kept);
  for (int n = 2; !moved && errno == EEXIST && n < 1000; ++n) {
    kept = keptFolder_ + "/" + title + " (not printed " + std::to_string(n) + ").pdf";
    moved = place(kept);
  }
  if (fd >= 0) close(fd);
  if (!moved) kept = written;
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
      const bool checked = !copy.checkedPdfPath.empty() && copy.checkedPdfPath == copy.settings.pdfPath;
      const std::string allowed =
          checked ? copy.checkedPdfAllowed : spec.namedFileCheck(copy.settings.pdfPath, refusal);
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
    // The file chosen is the next job's to replace, as it stands now (the
    // dialog asked before it let a file be named that is there).
    // A stranger's pages the user named no file for take a free name.
    if (!pageSetup && spec.settings.destination == kPdfFileDestination && !spec.settings.pdfPath.empty())
      Printer().AgreeToReplace(spec, spec.settings.pdfPath);
  }
  return accepted;
}

}  // namespace

bool TPrintDialog::Execute() { return RunDialog(owner_, false, record); }
bool TPrinterSetupDialog::Execute() { return RunDialog(owner_, true, record); }

}  // namespace zelk
