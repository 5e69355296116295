// The Browser object and its control: the view in the web-view helper,
// the embedder it is shown in, the members and the events.
#include "wi/qwi_browser.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "components/printer.h"
#include "host/exchange_arrays.h"
#include "host/host_text.h"
#include "platform/framework/periodical.h"
#include "platform/framework/window.h"
#include "platform/os/clipboard.h"
#include "platform/os/event_loop.h"
#include "platform/os/print_queue.h"
#include "platform/os/window_system.h"
#include "platform/os/x11_embed.h"
#include "platform/webview/webview_host.h"
#include "wi/qwi_arrays.h"
#include "wi/qwi_events.h"
#include "wi/qwi_factory.h"
#include "wi/qwi_members.h"

namespace zelk {

namespace {

using webview::Host;
using webview::Op;

// How long a question to the helper may take (a busy page, a loaded machine).
constexpr int kAnswerMs = 10000;
// A page printed: WebKit lays the whole document out first.
constexpr int kPrintMs = 60000;

// The browsers by view number (main thread only).
std::map<uint32_t, MWebBrowser*>& Browsers() {
  static std::map<uint32_t, MWebBrowser*> browsers;
  return browsers;
}
uint32_t nextView = 1;

// Hands the helper's events to the browsers, and keeps the embedded views
// where their panes are: after every event of the main loop (the helper's
// reader wakes the loop when an event comes).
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

void Fire(MWebBrowser* browser, int code) {
  if (browser != nullptr && browser->Owner != nullptr) QwiFireEvent(browser->Owner, code);
}

void BrowserService::SpendTime(const os::Event&) {
  for (webview::Message& m : Host::Instance().TakeEvents()) {
    if (m.op == Op::Crashed && m.view == webview::kAllViews) {
      // The helper ended: every view went with it; the next load makes them anew.
      std::vector<MWebBrowser*> all;
      for (auto& [view, browser] : Browsers()) all.push_back(browser);
      for (MWebBrowser* browser : all) {
        browser->ViewLost();
        Fire(browser, qwi_browser::kOnError);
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
        Fire(browser, qwi_browser::kOnError);
        break;
      case Op::FocusWanted:
        browser->SetFocus();
        break;
      case Op::KeyUnhandled:
        browser->ForwardKey(m.number);
        break;
      default:
        break;
    }
  }
  for (auto& [view, browser] : Browsers()) browser->UpdateWebViewFrame();
}

// Internal characters of a page's text as a character vector: CR LF pairs
// become CR, and with lineEndsToCr every other LF too.  4 (with the length
// told to the task) when it does not fit.
int PageTextResult(QwiObj* object, const std::string& utf8, uint8_t* result, int64_t room,
                   bool lineEndsToCr) {
  const std::string internal = HostTextToInternal(utf8);
  std::string text;
  text.reserve(internal.size());
  for (size_t i = 0; i < internal.size(); ++i) {
    const char c = internal[i];
    if (c == '\r' && i + 1 < internal.size() && internal[i + 1] == '\n') {
      text += '\r';
      ++i;
    } else if (c == '\n' && lineEndsToCr) {
      text += '\r';
    } else {
      text += c;
    }
  }
  const uint64_t bytes = 16 + ((uint64_t(text.size()) + 3) & ~uint64_t(3));
  if (bytes > 0x7FFFFFFF) return qwi_error::kWsFull;
  if (room < 0 || bytes > uint64_t(room)) {
    if (object->ownerTask != nullptr) object->ownerTask->SetPendingResult(uint32_t(bytes));
    return qwi_error::kWsFull;
  }
  return QwiRawText(result, text, room);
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
  std::string why;
  if (os::VideoDriver() != "x11") {
    why = "The Browser object needs the X Window System: pages are shown by embedding "
          "(XEmbed), which this display (" +
          (os::VideoDriver().empty() ? std::string("none") : os::VideoDriver()) +
          ") does not offer.";
  } else if (!Host::Instance().Start(why)) {
    why = "The Browser object cannot show pages: " + why + ".";
  }
  if (why.empty()) {
    StartService();
    return 1;
  }
  // The program gets its error at once; the user is told why in a box
  // nobody waits for.
  if (task != nullptr) task->ReportFailure(why);
  return 0;
}

// --- the control ----------------------------------------------------------------------

MWebBrowser::MWebBrowser(TComponent* owner)
    : LCommander(LCommander::GetDefaultCommander()), TWinControl(this, owner) {
  frame_width_ = 100;
  frame_height_ = 100;
}

MWebBrowser::~MWebBrowser() {
  // The helper lets go of its view first, then the window it lay in goes.
  if (HasView()) Host::Instance().Request(Op::Destroy, view_, 0, {}, kAnswerMs);
  if (embedder_ != 0) os::X11DestroyEmbedder(embedder_);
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
// Menus ask often: a page that does not answer soon has no selection.
constexpr int kStatusAnswerMs = 500;

std::optional<std::string> Selection(const MWebBrowser* browser, int timeout) {
  if (!browser->HasView()) return std::nullopt;
  auto reply = Host::Instance().Request(Op::GetString, browser->ViewNumber(),
                                        int64_t(webview::StringKey::Selection), {}, timeout);
  if (!reply) return std::nullopt;
  return std::move(reply->text);
}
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
  std::optional<std::string> selection = Selection(this, kStatusAnswerMs);
  status.enabled = selection && !selection->empty();
}

void MWebBrowser::CopySelection() {
  std::optional<std::string> selection = Selection(this, kAnswerMs);
  if (!selection) return;  // a failed query copies nothing
  std::string text;
  for (char c : *selection) text += c == '\n' ? '\r' : c;
  os::ClearClipboard();
  os::PutClipboardFlavor(os::kFlavorText, os::Latin1FromUtf8(text));
  os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8(text));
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
    placed_ = CalcPortFrameRect();
    shown_ = true;
  }
  if (view_ == 0) {
    view_ = nextView++;
    Browsers()[view_] = this;
  }
  std::optional<webview::Message> reply =
      host.Request(Op::Create, view_, int64_t(embedder_), {}, kAnswerMs);
  if (!reply || reply->number <= 0) {
    why = "the web-view helper made no view";
    return false;
  }
  os::X11EmbedPlug(embedder_, static_cast<unsigned long>(reply->number));
  generation_ = host.Generation();
  shown_ = !shown_;  // placed anew below
  UpdateWebViewFrame();
  return true;
}

void MWebBrowser::ForwardKey(int64_t keyAndModifiers) {
  if (embedder_ == 0) return;
  os::X11ForwardKey(embedder_, static_cast<unsigned long>(keyAndModifiers & 0xFFFFFFFF),
                    static_cast<unsigned>(keyAndModifiers >> 32));
}

void MWebBrowser::UpdateWebViewFrame() {
  if (embedder_ == 0) return;
  const os::Rect frame = CalcPortFrameRect();
  const bool show = IsVisible() && frame.Width() > 0 && frame.Height() > 0;
  if (show && !(frame == placed_)) {
    os::X11PlaceEmbedder(embedder_, frame);
    placed_ = frame;
  }
  if (show != shown_) {
    os::X11ShowEmbedder(embedder_, show);
    shown_ = show;
  }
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

int QwiBrowser::TextMember(int64_t key, uint8_t* result, int64_t room, bool lineEndsToCr) {
  MWebBrowser* browser = Browser();
  std::string text;
  if (browser != nullptr && browser->HasView()) {
    if (auto reply = Host::Instance().Request(Op::GetString, browser->ViewNumber(), key, {},
                                              kAnswerMs))
      text = std::move(reply->text);
  }
  return PageTextResult(this, text, result, room, lineEndsToCr);
}

int QwiBrowser::Get(int member, uint8_t* result, int64_t room) {
  using namespace qwi_browser;
  using webview::CommandCode;
  using webview::FlagKey;
  using webview::StringKey;
  MWebBrowser* browser = Browser();
  const bool live = browser != nullptr && browser->HasView();
  auto command = [&](CommandCode code) {
    if (live)
      Host::Instance().Request(Op::Command, browser->ViewNumber(), int64_t(code), {}, kAnswerMs);
    return XArrayMakeEmptyMatrix(result);
  };
  switch (member) {
    case kText:
      return TextMember(int64_t(StringKey::Text), result, room, true);
    case kCaption:
      return TextMember(int64_t(StringKey::Caption), result, room, false);
    case kContents:
      return TextMember(int64_t(StringKey::Html), result, room, false);
    case kUrl:
      return TextMember(int64_t(StringKey::Url), result, room, false);
    case kStatus: {
      bool flags[3] = {false, false, false};
      const FlagKey keys[3] = {FlagKey::Loading, FlagKey::Back, FlagKey::Forward};
      for (int i = 0; i < 3 && live; ++i) {
        auto reply = Host::Instance().Request(Op::GetFlag, browser->ViewNumber(),
                                              int64_t(keys[i]), {}, kAnswerMs);
        flags[i] = reply && reply->number != 0;
      }
      return BooleanVectorResult(result, flags, 3, room);
    }
    case kOffline:
      return XArrayMakeBool(result, browser != nullptr && browser->Offline != 0);
    case kCopy:
      if (browser != nullptr) browser->CopySelection();
      return XArrayMakeEmptyMatrix(result);
    case kStop:
      return command(CommandCode::Abort);
    case kRefresh:
      return command(CommandCode::Reload);
    case kForward:
      return command(CommandCode::Forward);
    case kBack:
      return command(CommandCode::Back);
    case kPrint:
      if (int code = Print(); code != 0) return code;
      return XArrayMakeEmptyMatrix(result);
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
  uint8_t raw[qwi_browser::kLongestUrl + 1];
  if (int code = XArrayGetRawString(argument.array, argument.bytes, raw, qwi_browser::kLongestUrl);
      code != 0)
    return code;
  std::string url;
  if (!InternalToHostText(raw, std::strlen(reinterpret_cast<const char*>(raw)), url))
    return qwi_error::kDomain;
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
        !Host::Instance().Request(Op::Load, browser->ViewNumber(), 0, url, kAnswerMs))
      QwiFireEvent(this, qwi_browser::kOnError);
  }
  uint8_t* place = QwiAllocLargeResult(this, 64);
  if (place == nullptr) return qwi_error::kFileIo;
  return XArrayMakeInt(place, 0);
}

int QwiBrowser::Print() {
  MWebBrowser* browser = Browser();
  if (browser == nullptr || !browser->HasView()) return 0;
  PrintSettings settings = AppPrintSpec().settings;
  const bool toFile = settings.destination == kPdfFileDestination;
  std::string written;
  if (toFile) {
    // Printed without a dialog: to the file the print dialog would offer.
    settings.pdfPath = PdfPathOf(settings);
    written = settings.pdfPath + ".part";
  } else {
    char pattern[] = "/tmp/zelk-page-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) {
      if (ownerTask != nullptr) ownerTask->ReportFailure("Cannot keep the pages for the printer");
      return 0;
    }
    close(fd);
    written = pattern;
  }
  auto reply = Host::Instance().Request(Op::Print, browser->ViewNumber(), 0, written, kPrintMs);
  std::string failure;
  if (!reply) failure = "the web-view helper did not answer";
  else if (reply->number != 0) failure = reply->text;
  if (failure.empty() && toFile && std::rename(written.c_str(), settings.pdfPath.c_str()) != 0)
    failure = "Cannot write " + settings.pdfPath + ": " + std::strerror(errno);
  if (failure.empty() && !toFile) {
    const os::PrintQueueResult queued =
        os::SubmitToPrintQueue(settings.destination, written, "Web page");
    if (!queued.submitted)
      failure = "The printer " + settings.destination + " did not take the job (" + queued.error + ")";
  }
  if (!toFile || !failure.empty()) unlink(written.c_str());
  if (!failure.empty() && ownerTask != nullptr)
    ownerTask->ReportFailure("The page was not printed: " + failure);
  return 0;
}

QwiObj* QwiMakeBrowser(QwiTaskSite* task, std::string_view name, QwiObj* parent) {
  if (QwiInitWebAdapter(task) != 1) throw 0;
  return new QwiBrowser(task, name, parent);
}

}  // namespace zelk
