// The Browser object and its control: the view in the web-view helper,
// the embedder it is shown in, the members and the events.
#include "wi/net/qwi_browser.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/dialogs/printer.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/files/whole_files.h"
#include "platform/framework/periodical.h"
#include "platform/framework/window.h"
#include "platform/os/clipboard.h"
#include "platform/os/event_loop.h"
#include "platform/os/print_queue.h"
#include "platform/os/window_system.h"
#include "platform/os/x11_embed.h"
#include "platform/tasks/task.h"
#include "platform/webview/webview_host.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_members.h"
#include "wi/model/qwi_object_tree.h"
#include "wi/model/qwi_system_object.h"
#include "wi/net/net_text.h"
#include "wi/net/web_text.h"

namespace zelk {

namespace {

using webview::Host;
using webview::Op;

// How long a question to the helper may take while nothing of its answer
// comes (a busy page, a loaded machine), in milliseconds.
constexpr int kAnswerMs = 10000;
// A page printed: WebKit lays the whole document out first.
constexpr int kPrintMs = 60000;
// The pause of a program waiting for the helper between its looks.
constexpr uint32_t kAnswerSlice = 10;

uint64_t NowMs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// The browsers by view number (main thread only).
std::map<uint32_t, MWebBrowser*>& Browsers() {
  static std::map<uint32_t, MWebBrowser*> browsers;
  return browsers;
}
uint32_t nextView = 1;

// What the main thread waits for without waiting: embedders that go once
// the helper has let go of their views, and selections asked for the Copy
// command (main thread only).
std::vector<std::pair<uint32_t, unsigned long>>& RetiringEmbedders() {
  static std::vector<std::pair<uint32_t, unsigned long>> retiring;
  return retiring;
}
std::vector<uint32_t>& PendingCopies() {
  static std::vector<uint32_t> copies;
  return copies;
}

// The page's selection (UTF-8) replaces the clipboard's contents, its line
// ends made CR.
void PutSelectionOnClipboard(const std::string& selection) {
  std::string text;
  for (char c : selection) text += c == '\n' ? '\r' : c;
  os::ClearClipboard();
  os::PutClipboardFlavor(os::kFlavorText, os::Latin1FromUtf8(text));
  os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8(text));
}

// Hands the helper's events to the browsers, takes the answers the main
// thread asked for, and keeps the embedded views where their panes are:
// after every event of the main loop (the helper's thread wakes the loop
// when something comes).
class BrowserService final : public LPeriodical {
 public:
  void SpendTime(const os::Event&) override;
};

BrowserService* service = nullptr;

void StartService() {
  if (service != nullptr) return;
  service = new BrowserService;
  service->StartRepeating();
  Host::Instance().SetNotifier([] { os::Wake(); });
}

// Fires an event of the browser's object; a reason given (UTF-8) goes
// with it as its argument (⎕WARG), so that the program is told why.
void Fire(MWebBrowser* browser, int code, std::string_view reason = {}) {
  if (browser == nullptr || browser->Owner == nullptr) return;
  if (QwiFireEvent(browser->Owner, code) != qwi::kQueued || reason.empty()) return;
  try {
    const std::string internal = HostTextToInternal(reason);
    // The vector's header and its characters, padded to a word.
    auto text = std::make_unique<std::vector<uint8_t>>(16 + internal.size() + 4);
    if (QwiRawText(text->data(), internal, int64_t(text->size())) == 0)
      QwiAttachEventData(browser->Owner->System(), text);
  } catch (const std::bad_alloc&) {
    // Without memory for it the event goes without its reason.
  }
}

void TakeMainThreadAnswers() {
  Host& host = Host::Instance();
  webview::Message reply;
  auto& retiring = RetiringEmbedders();
  for (size_t k = 0; k < retiring.size();) {
    if (host.TakeReply(retiring[k].first, reply) == Host::Answer::kWaiting) {
      ++k;
      continue;
    }
    os::X11DestroyEmbedder(retiring[k].second);
    retiring.erase(retiring.begin() + std::ptrdiff_t(k));
  }
  auto& copies = PendingCopies();
  for (size_t k = 0; k < copies.size();) {
    const Host::Answer answer = host.TakeReply(copies[k], reply);
    if (answer == Host::Answer::kWaiting) {
      ++k;
      continue;
    }
    if (answer == Host::Answer::kAnswered && reply.number == webview::kAnswered)
      PutSelectionOnClipboard(reply.text);
    copies.erase(copies.begin() + std::ptrdiff_t(k));
  }
  std::vector<MWebBrowser*> failed;
  for (auto& [view, browser] : Browsers())
    if (!browser->TakeMadeView()) failed.push_back(browser);
  for (MWebBrowser* browser : failed) Fire(browser, qwi_browser::kOnError, "the page view could not be made");
}

void BrowserService::SpendTime(const os::Event&) {
  for (webview::Message& m : Host::Instance().TakeEvents()) {
    if (m.op == Op::Crashed && m.view == webview::kAllViews) {
      // The helper ended: every view went with it; the next load makes them anew.
      std::vector<MWebBrowser*> all;
      for (auto& [view, browser] : Browsers()) all.push_back(browser);
      for (MWebBrowser* browser : all) {
        browser->ViewLost();
        Fire(browser, qwi_browser::kOnError, m.text.empty() ? std::string_view("the page viewer ended") : m.text);
      }
      continue;
    }
    auto found = Browsers().find(m.view);
    if (found == Browsers().end()) continue;
    MWebBrowser* browser = found->second;
    switch (m.op) {
      case Op::Finished:
        Fire(browser, qwi_browser::kOnReady);
        break;
      case Op::Failed:
      case Op::Crashed:
        Fire(browser, qwi_browser::kOnError, m.text);
        break;
      case Op::FocusWanted:
        browser->SetFocus();
        break;
      case Op::KeyUnhandled:
        browser->ForwardKey(m.number);
        break;
      case Op::SelectionChanged:
        browser->SelectionChanged(m.number != 0);
        break;
      default:
        break;
    }
  }
  TakeMainThreadAnswers();
  for (auto& [view, browser] : Browsers()) browser->UpdateWebViewFrame();
}

// Forgets a question whose answer nobody will take (the wait was left by
// an error, an interrupt, or the task's end).
struct AskedQuestion {
  uint32_t serial = 0;
  ~AskedQuestion() {
    if (serial != 0) Host::Instance().Forget(serial);
  }
};

// Asks the helper on the program's thread and waits for the answer in
// slices, the program pausing between its looks so that the windows and
// the other tasks go on: 0 with the reply, or the APL error (FILE I/O
// ERROR when the helper does not answer in time or ends, INTERRUPT).  The
// time counts while nothing of the answer arrives: a long one that keeps
// coming is waited for.
int AskHelper(QwiTaskSite* task, Op op, uint32_t view, int64_t number, std::string text,
              int limitMs, webview::Message& reply) {
  Host& host = Host::Instance();
  AskedQuestion asked{host.Post(op, view, number, std::move(text), true)};
  if (asked.serial == 0) return qwi_error::kFileIo;
  uint64_t start = NowMs();
  size_t arrived = 0;
  for (;;) {
    if (const size_t now = host.Arriving(asked.serial); now > arrived) {
      arrived = now;
      start = NowMs();
    }
    switch (host.TakeReply(asked.serial, reply)) {
      case Host::Answer::kAnswered:
        asked.serial = 0;
        return reply.number == webview::kNoView || reply.number == webview::kNoAnswer
                   ? qwi_error::kFileIo
                   : 0;
      case Host::Answer::kGone:
        asked.serial = 0;
        return qwi_error::kFileIo;
      case Host::Answer::kWaiting: break;
    }
    if (NowMs() - start >= uint64_t(limitMs)) return qwi_error::kFileIo;
    if (task != nullptr) {
      if (task->PollInterrupt()) {
        task->TakeInterrupt();
        return qwi_error::kInterrupt;
      }
      task->PauseTask(kAnswerSlice);
    } else {
      usleep(1000);
    }
  }
}

// Internal characters of a page's text as a character vector: CR LF pairs
// become CR, and with lineEndsToCr every other LF too.  4 (with the length
// told to the task, and the result kept for a read that brings the room)
// when it does not fit.
int PageTextResult(QwiSystem* system, QwiTaskSite* task, const std::string& internal,
                   uint8_t* result, int64_t room, bool lineEndsToCr) {
  std::string text;
  text.reserve(internal.size());
  for (size_t i = 0; i < internal.size(); ++i) {
    const char c = internal[i];
    if (c == char(ch::kNewline) && i + 1 < internal.size() &&
        internal[i + 1] == char(ch::kLineFeed)) {
      text += char(ch::kNewline);
      ++i;
    } else if (c == char(ch::kLineFeed) && lineEndsToCr) {
      text += char(ch::kNewline);
    } else {
      text += c;
    }
  }
  const uint64_t bytes = 16 + ((uint64_t(text.size()) + 3) & ~uint64_t(3));
  if (bytes > 0x7FFFFFFF) return qwi_error::kWsFull;
  if (room >= 0 && bytes <= uint64_t(room)) return QwiRawText(result, text, room);
  if (system != nullptr) {
    system->pendingLargeResult.reset();
    try {
      system->pendingLargeResult.emplace(bytes);
      if (QwiRawText(system->pendingLargeResult->data(), text, int64_t(bytes)) != 0)
        system->pendingLargeResult.reset();
    } catch (const std::bad_alloc&) {
      system->pendingLargeResult.reset();
    }
  }
  if (task != nullptr) task->SetPendingResult(uint32_t(bytes));
  return qwi_error::kWsFull;
}

int BooleanVectorResult(uint8_t* result, const bool* flags, uint32_t n, int64_t room) {
  const uint32_t words = (n + 31) / 32;
  const uint32_t length = 16 + 4 * words;
  if (room < int64_t(length)) return qwi_error::kWsFull;
  std::vector<uint32_t> packed(words, 0);
  for (uint32_t i = 0; i < n; ++i)
    if (flags[i]) packed[i / 32] |= 0x80000000u >> (i % 32);
  const uint32_t header[4] = {0, length, 0x40000u | xarray::kBoolean, n};
  std::memcpy(result, header, sizeof header);
  std::memcpy(result + sizeof header, packed.data(), 4 * size_t(words));
  return 0;
}

std::string LowerScheme(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!std::isalnum(uint8_t(c)) && c != '+' && c != '-' && c != '.') return {};
    scheme += char(std::tolower(uint8_t(c)));
  }
  return scheme;
}

}  // namespace

bool QwiBrowserUrlAllowed(std::string_view url) {
  for (char c : url)
    if (uint8_t(c) < 0x20 || c == 0x7F) return false;
  const std::string scheme = LowerScheme(url);
  return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "about";
}

int QwiInitWebAdapter(QwiTaskSite* task) {
  // Without the X Window System or the helper the program's NONCE ERROR
  // says why; no box comes up, which would hold the program's own loop.
  std::string why;
  if (os::VideoDriver() != "x11") {
    why = "The Browser object needs the X Window System: pages are shown by embedding "
          "(XEmbed), which this display (" +
          (os::VideoDriver().empty() ? std::string("none") : os::VideoDriver()) + ") does not offer.";
  } else if (!Host::Instance().Start(why)) {
    why = "The Browser object cannot show pages: " + why + ".";
  }
  if (why.empty()) {
    StartService();
    return 1;
  }
  if (task != nullptr) task->ReportFailure(why);
  return 0;
}

namespace {

// The web data of the server sessions' browsers by task, each a name of
// its own (main thread only).
std::map<QwiTaskSite*, std::string>& SessionWebData() {
  static std::map<QwiTaskSite*, std::string> names;
  return names;
}
uint64_t nextWebData = 1;

}  // namespace

std::string QwiWebDataOf(QwiTaskSite* task) {
  if (!QwiIsServerSession(task)) return {};
  std::string& name = SessionWebData()[task];
  if (name.empty()) name = "session " + std::to_string(nextWebData++);
  return name;
}

void QwiEndWebData(QwiTaskSite* task) {
  const auto found = SessionWebData().find(task);
  if (found == SessionWebData().end()) return;
  // A helper that does not run holds no data of it.
  Host::Instance().Post(Op::ForgetData, webview::kAllViews, 0, found->second, false);
  SessionWebData().erase(found);
}

void QwiStartWebAdapterAhead() {
  if (os::VideoDriver() != "x11") return;
  if (access(Host::HelperPath().c_str(), X_OK) != 0) return;
  std::string why;
  Host::Instance().Start(why);
}

void QwiStopWebAdapter() { Host::Instance().Stop(); }

// --- the control ----------------------------------------------------------------------

MWebBrowser::MWebBrowser(TComponent* owner)
    : LCommander(LCommander::GetDefaultCommander()), TWinControl(this, owner) {
  frame_width_ = 100;
  frame_height_ = 100;
}

MWebBrowser::~MWebBrowser() {
  Host& host = Host::Instance();
  if (making_ != 0) host.Forget(making_);
  // The helper lets go of its view first, then the window it lay in goes:
  // meanwhile that window is hidden and out of the form.
  const uint32_t destroying = HasView() ? host.Post(Op::Destroy, view_, 0, {}, true) : 0;
  if (embedder_ != 0) {
    if (destroying != 0) {
      os::X11RetireEmbedder(embedder_);
      RetiringEmbedders().emplace_back(destroying, embedder_);
    } else {
      os::X11DestroyEmbedder(embedder_);
    }
  }
  if (view_ != 0) Browsers().erase(view_);
}

void MWebBrowser::DrawSelf(gfx::Port& port) {
  // What shows before the page does (and where the page cannot).
  os::Rect f = CalcLocalFrameRect();
  port.RGBForeColor(gfx::kWhite);
  port.PaintRect(gfx::Rect{f.top, f.left, f.bottom, f.right});
}

void MWebBrowser::SetFocus() {
  LCommander* super = GetSuperCommander();
  if (!super || super->IsOnDuty()) {
    SetFocusedControl(this);
    LCommander::SwitchTarget(this);
  } else {
    super->SetLatentSub(this);
  }
}

namespace {
// The framework's Copy command.
constexpr CommandT kCopyCommand = 13;
}  // namespace

bool MWebBrowser::ObeyCommand(CommandT command, void* parameter) {
  if (command != kCopyCommand) return LCommander::ObeyCommand(command, parameter);
  CopySelection();
  return true;
}

void MWebBrowser::FindCommandStatus(CommandT command, CommandStatus& status) {
  if (command != kCopyCommand) {
    LCommander::FindCommandStatus(command, status);
    return;
  }
  status.enabled = HasView() && hasSelection_;
}

void MWebBrowser::CopySelection() {
  if (!HasView()) return;
  const uint32_t serial = Host::Instance().Post(
      Op::GetString, view_, int64_t(webview::StringKey::Selection), {}, true);
  if (serial != 0) PendingCopies().push_back(serial);
}

bool MWebBrowser::HasView() const {
  return view_ != 0 && generation_ != 0 && generation_ == Host::Instance().Generation() &&
         Host::Instance().Running();
}

bool MWebBrowser::MakeView(std::string& why) {
  Host& host = Host::Instance();
  if (!host.Start(why)) return false;
  if (HasView()) return true;
  LWindow* window = GetWindow();
  os::Window* system = window != nullptr ? window->GetSystemWindow() : nullptr;
  if (embedder_ == 0) {
    embedder_ = os::X11MakeEmbedder(system, CalcPortFrameRect());
    if (embedder_ == 0) {
      why = "no X window could be made for the page";
      return false;
    }
    embedderState_ = EmbedderState(CalcPortFrameRect());
  }
  if (view_ == 0) {
    view_ = nextView++;
    Browsers()[view_] = this;
  }
  if (making_ != 0) host.Forget(making_);
  // The requests that follow reach the view after it is made: the helper
  // takes them in order.
  making_ = host.Post(Op::Create, view_, int64_t(embedder_), webData, true);
  if (making_ == 0) {
    why = "the web-view helper made no view";
    return false;
  }
  generation_ = host.Generation();
  hasSelection_ = false;
  return true;
}

bool MWebBrowser::TakeMadeView() {
  if (making_ == 0) return true;
  webview::Message reply;
  const Host::Answer answer = Host::Instance().TakeReply(making_, reply);
  if (answer == Host::Answer::kWaiting) return true;
  making_ = 0;
  if (answer == Host::Answer::kGone) return true;  // the helper's end is told by its event
  if (reply.number <= 0) {
    generation_ = 0;
    return false;
  }
  os::X11EmbedPlug(embedder_, static_cast<unsigned long>(reply.number));
  UpdateWebViewFrame(true);
  return true;
}

void MWebBrowser::ForwardKey(int64_t keyAndModifiers) {
  if (embedder_ == 0) return;
  os::X11ForwardKey(embedder_, static_cast<unsigned long>(keyAndModifiers & 0xFFFFFFFF),
                    static_cast<unsigned>(keyAndModifiers >> 32));
}

EmbedderState::Told EmbedderState::Update(const os::Rect& frame, bool visible, bool anew) {
  const bool show = visible && frame.Width() > 0 && frame.Height() > 0;
  Told told;
  if (show && (anew || !(frame == placed_))) {
    told.place = true;
    placed_ = frame;
  }
  if (anew || show != shown_) {
    (show ? told.show : told.hide) = true;
    shown_ = show;
  }
  return told;
}

void MWebBrowser::UpdateWebViewFrame(bool anew) {
  if (embedder_ == 0) return;
  const os::Rect frame = CalcPortFrameRect();
  const EmbedderState::Told told = embedderState_.Update(frame, IsVisible(), anew);
  if (told.place) os::X11PlaceEmbedder(embedder_, frame);
  if (told.show || told.hide) os::X11ShowEmbedder(embedder_, told.show);
}

// --- the object -----------------------------------------------------------------------

QwiBrowser::QwiBrowser(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject)
    : QwiVisctrl(task, objectName, parentObject) {
  classNumber = qwi_browser::kClass;
  TComponent* owner = parentObject != nullptr ? parentObject->nativeControl : nullptr;
  MWebBrowser* browser = nullptr;
  try {
    browser = new MWebBrowser(owner);
  } catch (...) {
    throw 0;
  }
  nativeControl = browser;
  if (LView* view = QwiParentView(owner)) browser->ParentControl.Set(view);
  font = browser->Font.Get();
  browser->Owner = this;
  browser->webData = QwiWebDataOf(task);
  std::string why;
  if (!browser->MakeView(why)) {
    nativeControl = nullptr;
    font = nullptr;
    delete browser;
    if (ownerTask != nullptr) ownerTask->ReportFailure("The Browser object cannot show pages: " + why + ".");
    throw 0;
  }
}

QwiBrowser::~QwiBrowser() {
  if (MWebBrowser* browser = Browser()) browser->Owner = nullptr;
}

MWebBrowser* QwiBrowser::Browser() const { return dynamic_cast<MWebBrowser*>(nativeControl); }

void QwiBrowser::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiVisctrl::Describe(memberFlags, eventFlags);
  using namespace qwi_browser;
  for (int m : {kText, kCaption, kContents, kStatus, kUrl, kOffline, kCopy, kStop, kPrint, kLoad,
                kRefresh, kForward, kBack})
    memberFlags[m] = 1;
  eventFlags[kOnReady] = 1;
  eventFlags[kOnError] = 1;
}

bool QwiBrowser::ReadOnTaskThread(int member) const {
  using namespace qwi_browser;
  return member == kText || member == kCaption || member == kContents || member == kUrl ||
         member == kStatus || member == kCopy || member == kPrint;
}

namespace {

// The page's answer to a text question as internal characters: UTF-8, or
// the source's bytes in the charset the page was read in.
std::string PageText(int64_t key, const std::string& answer) {
  if (key != int64_t(webview::StringKey::Html)) return WebTextToInternal(answer, "utf-8");
  const size_t newline = answer.find('\n');
  if (newline == std::string::npos) return WebTextToInternal(answer, {});
  return WebTextToInternal(std::string_view(answer).substr(newline + 1),
                           std::string_view(answer).substr(0, newline));
}

// Prints the page: to the PDF file the print dialog would offer, or to the
// printer chosen; a failure is the program's FILE I/O ERROR, with why.
int PrintPage(QwiTaskSite* task, uint32_t view) {
  const TPrintSpecification& record = QwiPrintRecord(task);
  PrintSettings settings = record.settings;
  const bool toFile = settings.destination == kPdfFileDestination;
  // A file named in a server session's print dialog is asked about again:
  // what the user put there since is his (TPrinter::BeginDoc does the same).
  if (toFile && record.namedFileCheck && !settings.pdfPath.empty()) {
    std::string refusal;
    settings.pdfPath = record.namedFileCheck(settings.pdfPath, refusal);
    if (settings.pdfPath.empty()) {
      task->ReportFailure("The page was not printed: " + refusal);
      return qwi_error::kRefused;
    }
  }
  // A server session's pages go into the folders its files are confined
  // to, as files of its own (noted just before they take their name), and
  // replace nothing the user did not name: they take the first free name.
  const std::shared_ptr<WholeFileWatch> watch = QwiPrintWatch(task);
  const bool named = !settings.pdfPath.empty();
  std::string pages;
  // A file's pages are written beside it and take its name only when whole.
  std::unique_ptr<WholeFileWriter> file;
  bool newOnly = false;
  if (toFile) {
    // Printed without a dialog: to the file the print dialog would offer.
    const std::string folder = QwiPrintFolder(task);
    if (watch && folder.empty() && !named) {
      task->ReportFailure("The page was not printed: there is no folder for the session's pages");
      return qwi_error::kFileIo;
    }
    // Only the job the user chose its file for in the print dialog
    // replaces it (as he saw it); every other takes a free name beside it,
    // and the user is told where.
    settings.pdfPath = PdfPathOf(settings, folder);
    newOnly = !Printer().TakeAgreement(record, settings.pdfPath);
    if (newOnly) settings.pdfPath = FreePdfPathBeside(settings.pdfPath);
    // Pages go to a file only in the format its name asks for.
    if (const std::string refusal = PdfNameRefusal(settings.pdfPath); !refusal.empty()) {
      if (task != nullptr) task->ReportFailure("The page was not printed: Cannot write " + settings.pdfPath + ": " + refusal);
      return qwi_error::kFileIo;
    }
    file = std::make_unique<WholeFileWriter>(
        settings.pdfPath, newOnly ? WholeFileWriter::Place::kNewOnly : WholeFileWriter::Place::kReplace);
    if (watch) file->Watch(watch);
    // What the helper wrote must be a PDF document: nothing, or anything
    // else, replaces no file.
    file->ExpectContent("%PDF-");
    if (const int error = file->Begin(); error != 0) {
      if (task != nullptr)
        task->ReportFailure("The page was not printed: Cannot write " + settings.pdfPath + ": " +
                            HostErrorText(error));
      return qwi_error::kFileIo;
    }
    pages = file->TemporaryPath();
  } else {
    char pattern[] = "/tmp/zelk-page-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) {
      if (task != nullptr) task->ReportFailure("Cannot keep the pages for the printer");
      return qwi_error::kFileIo;
    }
    close(fd);
    pages = pattern;
  }
  webview::Message reply;
  const int code = AskHelper(task, Op::Print, view, 0, pages, kPrintMs, reply);
  std::string failure;
  if (code == qwi_error::kInterrupt) {
    if (!toFile) unlink(pages.c_str());
    return code;
  }
  if (code != 0) failure = "the web-view helper did not answer";
  else if (reply.number != 0) failure = reply.text;
  if (failure.empty() && toFile) {
    const int error = file->Commit();
    if (error == own_error::kNothingWritten || error == own_error::kNotTheFormatAsked)
      failure = "the web-view helper wrote no PDF document for it";
    else if (error != 0)
      failure = "Cannot write " + settings.pdfPath + ": " + HostErrorText(error);
  }
  if (failure.empty() && !toFile) {
    const os::PrintQueueResult queued =
        os::SubmitToPrintQueue(settings.destination, pages, "Web page");
    if (!queued.submitted)
      failure = "The printer " + settings.destination + " did not take the job (" + queued.error + ")";
  }
  if (!toFile) unlink(pages.c_str());
  if (failure.empty()) {
    if (toFile && newOnly && task != nullptr) task->TellUser("The pages went to " + settings.pdfPath);
    return 0;
  }
  if (task != nullptr) task->ReportFailure("The page was not printed: " + failure);
  return qwi_error::kFileIo;
}

}  // namespace

int QwiBrowser::AskPage(int member, uint8_t* result, int64_t room) {
  using namespace qwi_browser;
  using webview::FlagKey;
  using webview::StringKey;
  // The main thread never waits for the helper.
  if (ownerTask != nullptr && !ownerTask->OnTaskThread()) return NetworkWaitRefused(ownerTask);
  // Nothing of the object is touched once the wait has begun: the window
  // may close meanwhile.
  MWebBrowser* browser = Browser();
  const bool live = browser != nullptr && browser->HasView();
  const uint32_t view = live ? browser->ViewNumber() : 0;
  QwiTaskSite* const task = ownerTask;
  QwiSystem* const system = System();
  webview::Message reply;
  switch (member) {
    case kText:
    case kCaption:
    case kContents:
    case kUrl: {
      const StringKey key = member == kText      ? StringKey::Text
                            : member == kCaption ? StringKey::Caption
                            : member == kContents ? StringKey::Html
                                                  : StringKey::Url;
      std::string text;
      if (live) {
        if (int code = AskHelper(task, Op::GetString, view, int64_t(key), {}, kAnswerMs, reply);
            code != 0)
          return code;
        // More than a message can carry: more than any workspace holds.
        if (reply.number == webview::kTooLong) return qwi_error::kWsFull;
        text = PageText(int64_t(key), reply.text);
      }
      return PageTextResult(system, task, text, result, room, member == kText);
    }
    case kStatus: {
      bool flags[3] = {false, false, false};
      const FlagKey keys[3] = {FlagKey::Loading, FlagKey::Back, FlagKey::Forward};
      for (int i = 0; i < 3 && live; ++i) {
        if (int code = AskHelper(task, Op::GetFlag, view, int64_t(keys[i]), {}, kAnswerMs, reply);
            code != 0)
          return code;
        flags[i] = reply.number != 0;
      }
      return BooleanVectorResult(result, flags, 3, room);
    }
    case kCopy: {
      if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
      if (int code = QwiMayUseClipboard(task, ClipboardUse::kReplace); code != 0) return code;
      if (live) {
        if (int code = AskHelper(task, Op::GetString, view, int64_t(StringKey::Selection), {},
                                 kAnswerMs, reply);
            code != 0)
          return code;
        if (reply.number == webview::kTooLong) return qwi_error::kWsFull;
        // The clipboard is the main thread's.
        const std::string selection = std::move(reply.text);
        if (tasks::Task* current = tasks::Task::Current())
          current->OnMain([&selection] { PutSelectionOnClipboard(selection); });
        else
          PutSelectionOnClipboard(selection);
      }
      return XArrayMakeEmptyMatrix(result);
    }
    case kPrint:
      if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
      if (live) {
        if (int code = PrintPage(task, view); code != 0) return code;
      }
      return XArrayMakeEmptyMatrix(result);
    default:
      return qwi_error::kDomain;
  }
}

int QwiBrowser::Get(int member, uint8_t* result, int64_t room) {
  using namespace qwi_browser;
  using webview::CommandCode;
  if (ReadOnTaskThread(member)) return AskPage(member, result, room);
  MWebBrowser* browser = Browser();
  const bool live = browser != nullptr && browser->HasView();
  // Commands are sent; their answers are not waited for.
  auto command = [&](CommandCode code) {
    if (live) Host::Instance().Post(Op::Command, browser->ViewNumber(), int64_t(code), {}, false);
    return XArrayMakeEmptyMatrix(result);
  };
  switch (member) {
    case kOffline:
      return XArrayMakeBool(result, browser != nullptr && browser->Offline != 0);
    case kStop:
      return command(CommandCode::Abort);
    case kRefresh:
      return command(CommandCode::Reload);
    case kForward:
      return command(CommandCode::Forward);
    case kBack:
      return command(CommandCode::Back);
    default:
      return QwiVisctrl::Get(member, result, room);
  }
}

int QwiBrowser::Set(int member, QwiArg argument) {
  using namespace qwi_browser;
  switch (member) {
    case kOffline: {
      bool value = false;
      // A value that is not a boolean is let be.
      if (XArrayGetBool(argument.array, argument.bytes, value) == 0 && Browser() != nullptr)
        Browser()->Offline = value ? 1 : 0;
      return 0;
    }
    case kLoad:
      return Load(argument);
    default:
      return QwiVisctrl::Set(member, argument);
  }
}

int QwiBrowser::Load(QwiArg argument) {
  if (!argument.Given()) return qwi_error::kValue;
  // The address whole: a NUL or a line end in it is refused with the
  // reason, never taken for its end.
  std::string url;
  if (int code = QwiReadHostText(ownerTask, argument, qwi_browser::kLongestUrl, HostTextUse::kLine, url);
      code != 0)
    return code;
  MWebBrowser* browser = Browser();
  if (browser == nullptr) return qwi_error::kNoSuchObject;
  // A page of this machine's files is not a server session's to show: its
  // text could be read back, and its scripts could go on to other files.
  if (ownerTask != nullptr && ownerTask->Gate() != nullptr && LowerScheme(url) == "file")
    return qwi_error::kRefused;
  if (!QwiBrowserUrlAllowed(url)) {
    // Not an address a page is loaded from: the load fails as any other.
    QwiFireEvent(this, qwi_browser::kOnError);
  } else {
    // After the helper ended, the view is made anew in a new helper.
    std::string why;
    if (!browser->MakeView(why) ||
        Host::Instance().Post(Op::Load, browser->ViewNumber(), 0, url, false) == 0)
      QwiFireEvent(this, qwi_browser::kOnError);
  }
  uint8_t* place = QwiAllocLargeResult(this, 64);
  if (place == nullptr) return qwi_error::kFileIo;
  return XArrayMakeInt(place, 0);
}

QwiObj* QwiMakeBrowser(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  if (QwiInitWebAdapter(task) != 1) throw 0;
  return new QwiBrowser(task, name, parent);
}

}  // namespace zelk
