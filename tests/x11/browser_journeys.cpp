// Journeys of the Browser object: an APL program puts two browsers in a
// form and loads pages from a web server on the loopback interface that
// the test starts (and ends by its process id).  The pages finish or fail,
// the program's handlers report it in the session, the members read the
// page, the user types into the page and follows a link with the mouse,
// the page is printed to a PDF file, and a page's web process and the
// helper program itself are killed and the next load recovers.  Pages in
// UTF-8 and Latin-1 read whole; a page that loops on script dialogs and a
// very large one never hold the windows, and what they cannot answer is an
// APL error.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/files/server_made_files.h"
#include "link/link_key.h"
#include "link/link_test_support.h"
#include "x11/journey.h"

namespace zelk::journey {
namespace {

// The pages: an input that puts what is typed into the title and a link,
// a second page, one that never ends, one that sets the cookie named in
// its address and one that shows the cookie it was sent in its title, and
// 404 for anything else.
const char kPageA[] =
    "<html><head><title>Page A</title></head><body style='margin:0'>"
    "<p style='position:absolute;left:10px;top:0px;margin:0;font-size:20px'>Alpha text</p>"
    "<input id=q oninput=\"document.title='typed '+this.value\" "
    "style='position:absolute;left:10px;top:60px;width:200px;height:30px'>"
    "<a href='b.html' style='position:absolute;left:10px;top:120px;font-size:30px'>to B</a>"
    "</body></html>";
const char kPageB[] =
    "<html><head><title>Page B</title></head><body><h1>Bravo</h1>"
    "<p>Second page, printed.</p></body></html>";
const char kMissing[] = "<html><head><title>Missing</title></head><body>No such page</body></html>";
// Texts in UTF-8 that say so nowhere, and in Latin-1 that the header names.
const char kCafe[] =
    "<html><head><title>Caf\xC3\xA9</title></head><body><p>caf\xC3\xA9 cr\xC3\xA8me</p></body></html>";
const char kLatin[] =
    "<html><head><title>Latin</title></head><body><p>na\xEFve caf\xE9</p></body></html>";
// A page that asks its user without end, and one whose script never ends.
const char kNagging[] =
    "<html><head><title>Nagging</title></head><body><p>Answer me</p><script>"
    "for (;;) { alert('hello'); confirm('sure?'); prompt('name?', 'x'); }</script></body></html>";
const char kBusy[] =
    "<html><head><title>Busy</title></head><body><p>Busy</p><script>"
    "setTimeout(function () { for (;;) {} }, 200);</script></body></html>";
// A page larger than the journeys' workspace (kWorkspace): its head, 6 MB
// of a comment, its tail.
const char kWorkspace[] = "*wssize: 4096\n";
const std::string kLargeHead = "<html><head><title>Large</title></head><body><p>Large</p><!--";
const std::string kLargeTail = "--></body></html>";
constexpr size_t kLargeText = size_t{6} << 20;

// What the server sends to be saved as files: the text of each, a page
// whose link asks for a download and follows itself, and a page whose
// frame is a file to save.
const char kAttached[] = "sent to be saved: ";
const char kDownloadLink[] =
    "<html><head><title>Link</title></head><body>"
    "<a id=d href='file/notes.txt' download='notes.txt'>notes</a>"
    "<script>setTimeout(function () { document.getElementById('d').click(); }, 100);</script>"
    "</body></html>";
const char kAttachedFrame[] =
    "<html><head><title>Frame</title></head><body>"
    "<iframe src='file/CONTINUE'></iframe></body></html>";
// A page that keeps what a page may keep (its response sets a cookie for a
// day): local storage at once, then a record in a database, and once that
// is written (or refused) it goes on to page A.
const char kKeeps[] =
    "<html><head><title>Keeps</title></head><body><script>"
    "localStorage.setItem('kept', 'local'); sessionStorage.setItem('kept', 'session');"
    "function on() { location.href = 'a.html'; }"
    "try {"
    " var r = indexedDB.open('kept', 1);"
    " r.onupgradeneeded = function () { r.result.createObjectStore('s'); };"
    " r.onsuccess = function () {"
    "  var t = r.result.transaction('s', 'readwrite'); t.objectStore('s').put('record', 'kept');"
    "  t.oncomplete = on; t.onerror = on; };"
    " r.onerror = on;"
    "} catch (e) { on(); }"
    "</script></body></html>";

// Pages that would have the engine show something of its own or act
// outside the page: each says what it was answered in its title, after
// "done:".  Those that need the user's click fill the page with what he
// clicks.
const char kRoadPrint[] =
    "<html><head><title>Print</title></head><body><p>print me</p><script>"
    "window.print(); document.title = 'done:printed';</script></body></html>";
const char kRoadDialogs[] =
    "<html><head><title>Dialogs</title></head><body><p>dialogs</p><script>"
    "var a = alert('seen?'); var c = confirm('sure?'); var p = prompt('name?', 'given');"
    "document.title = 'done:' + a + ' ' + c + ' ' + p;</script></body></html>";
const char kRoadAsks[] =
    "<html><head><title>Asks</title></head><body><p>asks</p><script>"
    "var said = [];"
    "function tell(what) { said.push(what); if (said.length == 4) document.title = 'done:' + said.sort().join(' '); }"
    "navigator.mediaDevices.getUserMedia({audio: true, video: true})"
    " .then(function () { tell('media-given'); }, function () { tell('media-refused'); });"
    "Notification.requestPermission().then(function (p) { tell('notification-' + p);"
    " try { new Notification('from the page'); } catch (e) {} });"
    "navigator.geolocation.getCurrentPosition(function () { tell('place-given'); },"
    " function () { tell('place-refused'); });"
    "navigator.permissions.query({name: 'geolocation'}).then(function (s) { tell('state-' + s.state); },"
    " function () { tell('state-unknown'); });"
    "</script></body></html>";
const char kRoadPopup[] =
    "<html><head><title>Popup</title></head><body><p>popup</p><script>"
    "var w = window.open('b.html', '_blank', 'width=300,height=300');"
    "document.title = 'done:' + (w ? 'opened' : 'none');</script></body></html>";
// The user's click (or right click) anywhere in the page, then the page
// says what came of it.
const std::string kClicked =
    "style='position:absolute;left:0;top:0;width:100%;height:100%;margin:0' "
    "onmousedown=\"setTimeout(function () { document.title = 'done:clicked'; }, 1500)\"";
const std::string kRoadFile = "<html><head><title>File</title></head><body><input type=file " + kClicked + "></body></html>";
const std::string kRoadColour =
    "<html><head><title>Colour</title></head><body><input type=color " + kClicked + "></body></html>";
const std::string kRoadSelect = "<html><head><title>Select</title></head><body><select " + kClicked +
                                "><option>one<option>two<option>three</select></body></html>";
const std::string kRoadMenu = "<html><head><title>Menu</title></head><body><p " + kClicked + ">menu</p></body></html>";
const char kRoadFullScreen[] =
    "<html><head><title>Full</title></head><body><p style='position:absolute;left:0;top:0;width:100%;"
    "height:100%;margin:0' onmousedown=\"try { document.documentElement.requestFullscreen().catch(function () {}); } catch (e) {}"
    "setTimeout(function () { document.title = 'done:' + (document.fullscreenElement ? 'full' : 'framed'); },"
    " 1500)\">full</p></body></html>";

// A page that takes the keys for its field again and again, as long as
// it is shown: once the user has gone to another window, none of his keys
// come to it.
const char kRoadFocus[] =
    "<html><head><title>Focus</title></head><body><input id='field' autofocus><script>"
    "setInterval(function () { window.focus(); document.getElementById('field').focus(); }, 150);"
    "setTimeout(function () { document.title = 'done:asked'; }, 1500);</script></body></html>";

void Answer(int fd) {
  char request[4096];
  ssize_t n = read(fd, request, sizeof request - 1);
  if (n <= 0) return;
  request[n] = 0;
  char path[1024] = {0};
  std::sscanf(request, "GET %1023s", path);
  const std::string p = path;
  std::string status = "200 OK";
  std::string type = "text/html";
  std::string body;
  // The cookie the request carries, as the cookie pages show it.
  std::string cookie = "none";
  if (const char* line = std::strstr(request, "\r\nCookie: ")) {
    cookie.assign(line + 10);
    cookie.resize(std::min(cookie.size(), cookie.find("\r\n")));
  }
  std::string extraHeaders;
  if (p.rfind("/file/", 0) == 0) {
    // Sent as a file to save under the name after /file/, as a server
    // that wants something on the user's disc names it.
    type = "text/plain";
    extraHeaders = "Content-Disposition: attachment; filename=\"" + p.substr(6) + "\"\r\n";
    body = kAttached + p.substr(6) + "\n";
  } else if (p == "/bytes.bin") {
    type = "application/octet-stream";
    body = kAttached + std::string("bytes\n");
  } else if (p == "/downloadlink.html") {
    body = kDownloadLink;
  } else if (p == "/attachedframe.html") {
    body = kAttachedFrame;
  } else if (p == "/keeps.html") {
    extraHeaders = "Set-Cookie: kept=1; Max-Age=86400; Path=/\r\n";
    body = kKeeps;
  } else if (p == "/road/print.html") body = kRoadPrint;
  else if (p == "/road/dialogs.html") body = kRoadDialogs;
  else if (p == "/road/asks.html") body = kRoadAsks;
  else if (p == "/road/popup.html") body = kRoadPopup;
  else if (p == "/road/file.html") body = kRoadFile;
  else if (p == "/road/colour.html") body = kRoadColour;
  else if (p == "/road/select.html") body = kRoadSelect;
  else if (p == "/road/menu.html") body = kRoadMenu;
  else if (p == "/road/full.html") body = kRoadFullScreen;
  else if (p == "/road/focus.html") body = kRoadFocus;
  else if (p == "/road/login.html") {
    // A page behind an HTTP login: the engine would ask for a name.
    status = "401 Unauthorized";
    extraHeaders = "WWW-Authenticate: Basic realm=\"members\"\r\n";
    body = "<html><head><title>Login</title></head><body>members only</body></html>";
  } else if (p == "/a.html") body = kPageA;
  else if (p.rfind("/setcookie.html?", 0) == 0) {
    // The cookie named after the question mark, as a login sets it.
    extraHeaders = "Set-Cookie: " + p.substr(16) + "; Path=/\r\n";
    body = "<html><head><title>Set</title></head><body>set</body></html>";
  } else if (p == "/showcookie.html") {
    body = "<html><head><title>cookie: " + cookie + "</title></head><body>shown</body></html>";
  }
  else if (p == "/b.html") body = kPageB;
  else if (p == "/cafe.html") body = kCafe;
  else if (p == "/nagging.html") body = kNagging;
  else if (p == "/busy.html") body = kBusy;
  else if (p == "/latin.html") {
    body = kLatin;
    type = "text/html; charset=ISO-8859-1";
  } else if (p == "/large.html") {
    body = kLargeHead + std::string(kLargeText, 'x') + kLargeTail;
  }
  else if (p == "/slow.html") {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n"
        "<html><head><title>Slow</title></head><body>start";
    if (write(fd, head.data(), head.size()) < 0) return;
    sleep(60);  // the rest never comes while the test runs
    return;
  } else {
    status = "404 Not Found";
    body = kMissing;
  }
  const std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\n" + extraHeaders +
                            "Connection: close\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body;
  for (size_t done = 0; done < reply.size();) {
    const ssize_t n = write(fd, reply.data() + done, reply.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

// The server: a process of its own (its own process group, so that the
// connections it serves end with it), on a free loopback port.
class PageServer {
 public:
  PageServer() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0) {
      close(listener);
      return;
    }
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      signal(SIGCHLD, SIG_IGN);
      for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        if (fork() == 0) {
          Answer(fd);
          close(fd);
          _exit(0);
        }
        close(fd);
      }
    }
    close(listener);
  }
  ~PageServer() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Running() const { return pid_ > 0 && port_ != 0; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The processes whose parent is `parent` and whose name begins with `name`.
std::vector<pid_t> ChildrenNamed(pid_t parent, const std::string& name) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && comm.rfind(name, 0) == 0) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

// Runs a line of the program, then (W) lets the program take its events
// until a handler ran (or 30 seconds passed) and for half a second more (so
// that an event that should not come, or a second one that should, is
// seen): answers the session text the line and its handlers wrote.
std::string Step(App& app, const std::string& line, const std::string& tag) {
  const size_t before = app.SessionText().size();
  app.TypeLine("DONE←0 ⋄ " + line + " ⋄ W '" + tag + "'");
  EXPECT_TRUE(app.WaitForSessionText("\ndone " + tag + "\n", 45000)) << app.SessionText();
  const std::string text = app.SessionText();
  return text.size() > before ? text.substr(before) : std::string();
}

// What a line prints (the line itself, as typed, is not part of it).
std::string Show(App& app, const std::string& expression, const std::string& tag) {
  const size_t before = app.SessionText().size();
  app.TypeLine("'" + tag + ":',(" + expression + ")");
  EXPECT_TRUE(app.WaitForSessionText("\n" + tag + ":", 8000)) << app.SessionText();
  app.WaitFor([&] { return app.SessionText().find("\n      ", before + 1) != std::string::npos; }, 5000);
  const std::string text = app.SessionText();
  const size_t at = text.find("\n" + tag + ":", before);
  if (at == std::string::npos) return {};
  const size_t end = text.find("\n      ", at + 1);
  return text.substr(at + 1 + tag.size() + 1, end == std::string::npos ? std::string::npos : end - at - tag.size() - 2);
}

// The session window takes the keys again (a click low in it, the caret
// to the end of its text).
void BackToSession(App& app, const std::string& title = "ZELK Session") {
  const std::optional<WindowRow> session = app.FindWindow(title);
  ASSERT_TRUE(session.has_value());
  app.Click({session->bounds.left + 30, session->bounds.bottom - 8});
  ASSERT_TRUE(app.WaitForActive(title, 10000)) << app.ActiveTitle();
  app.Key("ctrl+End");
}

// An address on a loopback port nobody listens on.
std::string FreePortUrl() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
}

// Whether a part of the screen shows text: a dark pixel among its pixels.
bool TextShownIn(const os::Rect& part) {
  return CountScreenPixels(part, [](int rgb) {
           return (rgb >> 16 & 0xFF) < 0x60 && (rgb >> 8 & 0xFF) < 0x60 && (rgb & 0xFF) < 0x60;
         }) > 0;
}

// The program's handlers: READY and FAIL say which browser, PUMPTO takes
// the program's events until a handler ran, 20 ms between looks, and W T
// takes them after a line as Step tells; U is the server's address (the
// lines the user types stay short).
void DefineHandlers(App& app, const PageServer& server) {
  app.TypeLine("⎕FX 'READY' 'DONE←1' '⎕←''ready '',⎕WSELF'");
  ASSERT_TRUE(app.WaitForSessionText("\nREADY\n", 15000)) << app.SessionText();
  app.TypeLine("⎕FX 'FAIL' 'DONE←1' '⎕←''error '',⎕WSELF'");
  ASSERT_TRUE(app.WaitForSessionText("\nFAIL\n", 15000)) << app.SessionText();
  app.TypeLine("⎕FX 'PUMPTO N' 'L:X←⎕WE 0' '→(DONE∨0≥N←N-1)/0' 'X←⎕DL 0.02' '→L'");
  ASSERT_TRUE(app.WaitForSessionText("\nPUMPTO\n", 15000)) << app.SessionText();
  app.TypeLine("⎕FX 'W T' 'PUMPTO 1500' 'DONE←0' 'PUMPTO 25' '⎕←''done '',T'");
  ASSERT_TRUE(app.WaitForSessionText("\nW\n", 15000)) << app.SessionText();
  app.TypeLine("U←'" + server.Url("/") + "' ⋄ 'served'");
  ASSERT_TRUE(app.WaitForSessionText("\nserved\n", 15000)) << app.SessionText();
}

// One window application for the journeys, beside the page server, with
// the program's handlers defined: the web-view helper it starts ahead (as
// zelk-window does) and WebKit's processes serve both journeys, each of
// which makes and deletes its own form.
class BrowserJourney : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifdef ZELK_WEBVIEW_BINARY
    server_ = new PageServer;
    // Naming the helper asks the journey program to start it ahead; the
    // journeys of other windows do without.
    setenv("ZELK_WEBVIEW", ZELK_WEBVIEW_BINARY, 1);
    app_ = new App(kWorkspace);
    unsetenv("ZELK_WEBVIEW");
#endif
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
#ifndef ZELK_WEBVIEW_BINARY
    GTEST_SKIP() << "zelk-webview is not built (no WebKitGTK development files)";
#endif
    ASSERT_TRUE(server_ != nullptr && server_->Running());
    ASSERT_TRUE(app_ != nullptr && app_->Started() && app_->Running()) << (app_ ? app_->Errors() : "");
    if (!handlersDefined_) {
      // Before any Browser is made, the helper runs with the page process
      // of its next view started.
      std::vector<pid_t> helpers;
      EXPECT_TRUE(app_->WaitFor(
          [&] {
            helpers = ChildrenNamed(app_->Pid(), "zelk-webview");
            return helpers.size() == 1 && !ChildrenNamed(helpers[0], "WebKitWebProces").empty();
          },
          30000))
          << "helpers: " << helpers.size();
      DefineHandlers(*app_, *server_);
      handlersDefined_ = !HasFatalFailure();
    }
    xErrorsBefore_ = app_->XErrors();
  }

  // The X errors the program met before this journey.
  int64_t xErrorsBefore_ = 0;
  static App* app_;
  static PageServer* server_;
  static bool handlersDefined_;
};
App* BrowserJourney::app_ = nullptr;
PageServer* BrowserJourney::server_ = nullptr;
bool BrowserJourney::handlersDefined_ = false;

// Types a line and waits until the session shows one of the texts after
// it (an answer or an error): the session text from the line on.
std::string Answer(App& app, const std::string& line, const std::vector<std::string>& expected) {
  const size_t before = app.SessionText().size();
  app.TypeLine(line);
  EXPECT_TRUE(app.WaitFor(
      [&] {
        const std::string said = app.SessionText().substr(before);
        for (const std::string& e : expected)
          if (said.find(e) != std::string::npos) return true;
        return false;
      },
      60000))
      << line << "\n" << app.SessionText().substr(before);
  return app.SessionText().substr(before);
}

TEST_F(BrowserJourney, PagesReadWholeAndNeverHoldTheWindows) {
  App& app = *app_;
  std::string out = Step(app,
                         "'F' ⎕WI 'new' 'Form' ('caption' 'Web text') ('scale' 3) ('size' 300 400) ⋄ "
                         "'F.B' ⎕WI 'new' 'Browser' ('where' 0 0 300 400) ('onReady' 'READY') ('onError' 'FAIL') ⋄ "
                         "X←'F.B' ⎕WI 'load' (U,'cafe.html')",
                         "cafe");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;
  ASSERT_TRUE(app.WaitForWindow("Web text"));
  BackToSession(app);
  // UTF-8 that the page does not declare, and Latin-1 that its header names.
  EXPECT_EQ(Show(app, "'F.B' ⎕WI 'caption'", "cap"), "Caf\xC3\xA9");
  EXPECT_NE(Show(app, "'F.B' ⎕WI 'text'", "text").find("caf\xC3\xA9 cr\xC3\xA8me"), std::string::npos);
  EXPECT_NE(Show(app, "'F.B' ⎕WI 'contents'", "src").find("<p>caf\xC3\xA9 cr\xC3\xA8me</p>"),
            std::string::npos);
  out = Step(app, "X←'F.B' ⎕WI 'load' (U,'latin.html')", "latin");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;
  EXPECT_NE(Show(app, "'F.B' ⎕WI 'text'", "ltext").find("na\xC3\xAFve caf\xC3\xA9"), std::string::npos);
  EXPECT_NE(Show(app, "'F.B' ⎕WI 'contents'", "lsrc").find("<p>na\xC3\xAFve caf\xC3\xA9</p>"),
            std::string::npos);

  // A source larger than the workspace: an error, never an empty text.
  out = Step(app, "X←'F.B' ⎕WI 'load' (U,'large.html')", "large");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;
  out = Answer(app, "'size:',⍴'F.B' ⎕WI 'contents'", {"\nsize:", "ERROR", "WS FULL"});
  const size_t whole = kLargeHead.size() + kLargeText + kLargeTail.size();
  EXPECT_TRUE(out.find("size: " + std::to_string(whole)) != std::string::npos ||
              out.find("WS FULL") != std::string::npos)
      << out;

  // A page that loops on its script dialogs: they are answered in the
  // helper and none shows; what the page must answer is an error, and
  // what WebKit knows by itself still answers.
  app.TypeLine("X←'F.B' ⎕WI 'load' (U,'nagging.html')");
  out = Answer(app, "'size:',⍴'F.B' ⎕WI 'contents'", {"\nsize:", "ERROR"});
  EXPECT_NE(out.find("FILE I/O ERROR"), std::string::npos) << out;
  out = Answer(app, "'text:',⍴'F.B' ⎕WI 'text'", {"\ntext:", "ERROR"});
  EXPECT_NE(out.find("FILE I/O ERROR"), std::string::npos) << out;
  EXPECT_EQ(Show(app, "⍕'F.B' ⎕WI 'status'", "busy"), "1 1 0");
  app.Screenshot("nagging-page");
  // Stopping it ends the page.
  out = Step(app, "X←'F.B' ⎕WI 'stop'", "stop");
  EXPECT_EQ(Count(out, "\nerror F.B\n"), 1u) << out;

  // A page whose script never ends answers nothing; a program waiting for
  // it is interrupted as any other, the session taking the key meanwhile.
  out = Step(app, "X←'F.B' ⎕WI 'load' (U,'busy.html')", "busy");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;
  const size_t before = app.SessionText().size();
  app.TypeLine("X←'F.B' ⎕WI 'text'");
  app.Key("ctrl+period");
  ASSERT_TRUE(app.WaitFor(
      [&] {
        const std::string said = app.SessionText().substr(before);
        return said.find("INTERRUPT") != std::string::npos || said.find("ERROR") != std::string::npos;
      },
      30000));
  EXPECT_NE(app.SessionText().find("INTERRUPT", before), std::string::npos)
      << app.SessionText().substr(before);

  // The next page replaces either.
  out = Step(app, "X←'F.B' ⎕WI 'load' (U,'cafe.html')", "after");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;
  EXPECT_EQ(Count(out, "\nerror F.B\n"), 0u) << out;
  EXPECT_EQ(Show(app, "'F.B' ⎕WI 'caption'", "capafter"), "Caf\xC3\xA9");
  app.TypeLine("'F' ⎕WI 'delete' ⋄ 'closed'");
  EXPECT_TRUE(app.WaitForSessionText("\nclosed\n", 15000)) << app.SessionText();
  EXPECT_TRUE(app.WaitForNoWindow("Web text"));
  EXPECT_EQ(app.XErrors(), xErrorsBefore_) << app.Errors();
}


TEST_F(BrowserJourney, PagesLoadFailRecoverAndTakeInput) {
  App& app = *app_;
  const PageServer& server = *server_;

  // Two browsers side by side, each with its own handlers.
  std::string out = Step(app,
                         "'F' ⎕WI 'new' 'Form' ('caption' 'Web journey') ('scale' 3) ('size' 300 600) ⋄ "
                         "'F.B' ⎕WI 'new' 'Browser' ('where' 0 0 300 290) ('onReady' 'READY') ('onError' 'FAIL') ⋄ "
                         "'F.C' ⎕WI 'new' 'Browser' ('where' 0 300 300 290) ('onReady' 'READY') ('onError' 'FAIL') ⋄ "
                         "X←'F.B' ⎕WI 'load' (U,'a.html')",
                         "first");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;
  EXPECT_EQ(Count(out, " F.C\n"), 0u) << out;
  ASSERT_TRUE(app.WaitForWindow("Web journey"));
  BackToSession(app);
  EXPECT_EQ(Show(app, "'F.B' ⎕WI 'caption'", "cap"), "Page A");
  EXPECT_EQ(Show(app, "'F.B' ⎕WI 'url'", "url"), server.Url("/a.html"));
  EXPECT_NE(Show(app, "'F.B' ⎕WI 'text'", "text").find("Alpha text"), std::string::npos);
  EXPECT_NE(Show(app, "'F.B' ⎕WI 'contents'", "src").find("<title>Page A</title>"), std::string::npos);
  EXPECT_EQ(Show(app, "⍕'F.B' ⎕WI 'status'", "st"), "0 0 0");
  EXPECT_EQ(Show(app, "⍕'F.C' ⎕WI 'status'", "stc"), "0 0 0");

  // The second browser gets its own events; a second finish of the first
  // page never comes.
  out = Step(app, "X←'F.C' ⎕WI 'load' (U,'b.html')", "second");
  EXPECT_EQ(Count(out, "\nready F.C\n"), 1u) << out;
  EXPECT_EQ(Count(out, " F.B\n"), 0u) << out;
  EXPECT_EQ(Show(app, "'F.C' ⎕WI 'caption'", "capc"), "Page B");

  // A refused port and one WebKit will not reach fail; a missing page
  // finishes (the server's own page).
  // (WebKit keeps a blank page in the history for the port it will not
  // reach, so that one goes to the second browser.)
  const struct {
    std::string browser, url;
  } refusals[] = {{"F.B", FreePortUrl()}, {"F.C", "http://127.0.0.1:1/"}};
  for (const auto& r : refusals) {
    out = Step(app, "X←'" + r.browser + "' ⎕WI 'load' '" + r.url + "'", "refused " + r.browser);
    EXPECT_EQ(Count(out, "\nerror " + r.browser + "\n"), 1u) << r.url << out;
    EXPECT_EQ(Count(out, "\nready "), 0u) << r.url << out;
  }
  out = Step(app, "X←'F.B' ⎕WI 'load' (U,'missing.html')", "missing");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;
  EXPECT_EQ(Show(app, "'F.B' ⎕WI 'caption'", "cap404"), "Missing");
  // Addresses other than web pages and files are not loaded.
  out = Step(app, "X←'F.B' ⎕WI 'load' 'javascript:alert(1)'", "script");
  EXPECT_EQ(Count(out, "\nerror F.B\n"), 1u) << out;
  // An address with a NUL in it is refused whole, with the reason; the
  // part before the NUL is not loaded in its place.
  out = Answer(app, "X←'F.B' ⎕WI 'load' (U,'a.html',(⎕UCS 0),'x')", {"ERROR"});
  EXPECT_NE(out.find("DOMAIN ERROR"), std::string::npos) << out;
  EXPECT_NE(out.find("⎕UCS 0"), std::string::npos) << out;
  EXPECT_EQ(Show(app, "'F.B' ⎕WI 'url'", "urlnul"), server.Url("/missing.html"));

  // Back, forward and refresh.
  EXPECT_EQ(Show(app, "⍕'F.B' ⎕WI 'status'", "st2"), "0 1 0");
  out = Step(app, "X←'F.B' ⎕WI 'back'", "back");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;
  EXPECT_EQ(Show(app, "'F.B' ⎕WI 'url'", "urlback"), server.Url("/a.html"));
  EXPECT_EQ(Show(app, "⍕'F.B' ⎕WI 'status'", "st3"), "0 0 1");
  out = Step(app, "X←'F.B' ⎕WI 'forward'", "forward");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;
  EXPECT_EQ(Show(app, "'F.B' ⎕WI 'url'", "urlfwd"), server.Url("/missing.html"));
  out = Step(app, "X←'F.B' ⎕WI 'refresh'", "refresh");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;

  // A page that never ends loads until it is stopped.
  app.TypeLine("X←'F.B' ⎕WI 'load' (U,'slow.html')");
  EXPECT_TRUE(app.WaitFor([&] { return Show(app, "⍕1↑'F.B' ⎕WI 'status'", "busy") == "1"; }, 20000));
  out = Step(app, "X←'F.B' ⎕WI 'stop'", "stop");
  EXPECT_EQ(Count(out, "\nerror F.B\n"), 1u) << out;
  EXPECT_EQ(Show(app, "⍕1↑'F.B' ⎕WI 'status'", "idle"), "0");

  // The user types into the page's field and follows its link.
  out = Step(app, "X←'F.B' ⎕WI 'load' (U,'a.html')", "again");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;
  ASSERT_TRUE(app.ClickIn("Web journey", {.h = 10 + 100, .v = 60 + 15}));
  EXPECT_TRUE(app.WaitFor([&] { return app.FocusTitle() == "(other)"; }, 10000)) << app.FocusTitle();
  app.Type("hello");
  app.Screenshot("typed");
  BackToSession(app);
  EXPECT_EQ(Show(app, "'F.B' ⎕WI 'caption'", "typed"), "typed hello");
  ASSERT_TRUE(app.ClickIn("Web journey", {.h = 10 + 20, .v = 120 + 15}));
  BackToSession(app);
  out = Step(app, "X←0", "link");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;
  EXPECT_EQ(Show(app, "'F.B' ⎕WI 'caption'", "linked"), "Page B");

  // The whole page selected and copied.
  ASSERT_TRUE(app.ClickIn("Web journey", {.h = 100, .v = 250}));
  app.Key("ctrl+a");
  BackToSession(app);
  app.TypeLine("X←'F.B' ⎕WI 'copy'");
  EXPECT_NE(Show(app, "'#' ⎕WI 'text'", "clip").find("Second page, printed."), std::string::npos);
  app.Screenshot("two-pages");

  // Printed to the PDF file the print dialog would offer.
  const std::string pdf = app.Home() + "/ZELK print.pdf";
  std::remove(pdf.c_str());
  app.TypeLine("X←'F.B' ⎕WI 'print' ⋄ 'printed'");
  ASSERT_TRUE(app.WaitForSessionText("\nprinted\n", 60000)) << app.SessionText();
  std::string pdfText;
  EXPECT_EQ(RunTool({"pdftotext", pdf, "-"}, 20000, &pdfText), 0);
  EXPECT_NE(pdfText.find("Second page, printed."), std::string::npos) << pdfText;
  // Printed again without a dialog: the first page stays, the second takes
  // the next free name, and the session says where it went.
  const std::string first = test::ReadWholeFile(pdf);
  app.TypeLine("X←'F.B' ⎕WI 'print' ⋄ 'printed again'");
  ASSERT_TRUE(app.WaitForSessionText("\nprinted again\n", 60000)) << app.SessionText();
  EXPECT_TRUE(test::ReadWholeFile(pdf) == first) << "the page printed before was written over";
  EXPECT_NE(app.SessionText().find("The pages went to " + app.Home() + "/ZELK print 2.pdf\n"), std::string::npos)
      << app.SessionText();

  // The page's web process killed: onError, and the next load recovers.
  std::vector<pid_t> helpers;
  app.WaitFor([&] { return !(helpers = ChildrenNamed(app.Pid(), "zelk-webview")).empty(); });
  ASSERT_EQ(helpers.size(), 1u);
  std::vector<pid_t> pages = ChildrenNamed(helpers[0], "WebKitWebProces");
  ASSERT_FALSE(pages.empty());
  for (pid_t page : pages) kill(page, SIGKILL);
  out = Step(app, "X←0", "killed");
  EXPECT_GE(Count(out, "\nerror F."), 1u) << out;
  out = Step(app, "X←'F.B' ⎕WI 'load' (U,'a.html')", "recovered");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;

  // The helper itself killed: both browsers hear of it; the next load
  // starts a new helper and shows the page again.
  kill(helpers[0], SIGKILL);
  out = Step(app, "X←0", "helper");
  EXPECT_EQ(Count(out, "\nerror F.B\n"), 1u) << out;
  EXPECT_EQ(Count(out, "\nerror F.C\n"), 1u) << out;
  out = Step(app, "X←'F.B' ⎕WI 'load' (U,'b.html')", "restarted");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;
  EXPECT_EQ(Show(app, "'F.B' ⎕WI 'caption'", "again"), "Page B");
  app.Screenshot("after-restart");

  // Closing the form ends the views and the helper keeps running.
  app.TypeLine("'F' ⎕WI 'delete' ⋄ 'closed'");
  EXPECT_TRUE(app.WaitForSessionText("\nclosed\n", 15000)) << app.SessionText();
  EXPECT_TRUE(app.WaitForNoWindow("Web journey"));
  EXPECT_EQ(app.XErrors(), xErrorsBefore_) << app.Errors();
}

// What a page leaves in the browser (a login's cookie) is the user's in
// his own sessions and a server session's in its own: a server session's
// Browser is not sent the cookie the user's page set, the user's is not
// sent the one the server session's page set, and the next server session
// starts with none.  The zelk-server runs on loopback, started and ended
// by its PID; the network is allowed to server sessions for the journey.
TEST(BrowserDataJourney, AServerSessionsBrowserHasWebDataOfItsOwn) {
#ifndef ZELK_WEBVIEW_BINARY
  GTEST_SKIP() << "zelk-webview is not built (no WebKitGTK development files)";
#else
  PageServer pages;
  ASSERT_TRUE(pages.Running());
  test::ServerProcess server;
  setenv("ZELK_WEBVIEW", ZELK_WEBVIEW_BINARY, 1);
  App app("*server_network: allow\n");
  unsetenv("ZELK_WEBVIEW");
  ASSERT_TRUE(app.Started()) << app.Errors();
  DefineHandlers(app, pages);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // The program, saved for the server sessions to load: OPEN makes a form
  // with a browser, LOAD loads a page and takes the events until it is
  // ready, CAP is the page's title.
  for (const char* line :
       {"⎕FX 'Z←CAP' 'Z←''F.B'' ⎕WI ''caption'''",
        "⎕FX 'LOAD P' 'DONE←0' 'X←''F.B'' ⎕WI ''load'' P' 'PUMPTO 1500'",
        "⎕FX 'OPEN' '''F'' ⎕WI ''new'' ''Form'' (''caption'' ''Pages'') (''scale'' 3) (''size'' 200 300)' "
        "'''F.B'' ⎕WI ''new'' ''Browser'' (''where'' 0 0 200 300) (''onReady'' ''READY'')'"})
    app.TypeLine(line);
  app.TypeLine(")SAVE CK");
  app.TypeLine("'saved'");
  ASSERT_TRUE(app.WaitForSessionText("\nsaved\n", 15000)) << app.SessionText();

  // The user's page sets his login cookie, and his next page is sent it.
  std::string out = Step(app, "OPEN ⋄ LOAD U,'setcookie.html?login=user-secret'", "set");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;
  ASSERT_TRUE(app.WaitForWindow("Pages"));
  const unsigned long userForm = app.FindWindow("Pages")->handle;
  BackToSession(app);
  out = Step(app, "LOAD U,'showcookie.html'", "show");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;
  EXPECT_EQ(Show(app, "CAP", "user"), "cookie: login=user-secret");

  // A child session on the server loads the program and shows what cookie
  // its browser's page was sent.
  ASSERT_TRUE(test::WriteLinkKeyFile(app.Home() + "/config/ZELK", server.Key()));
  const auto openChild = [&](int number) {
    const std::string name = "T" + std::to_string(number);
    app.TypeLine("'" + name + "' ⎕WI 'New' 'APL' ('host' '127.0.0.1') ('port' " + std::to_string(server.port()) +
                 ") ('visible' 1) ⋄ '" + name + "' ⎕WI 'open'");
    if (!app.WaitForSessionTextOf(number, "CLEAR WS\n      ", 15000)) return false;
    app.TypeLine(")LOAD CK");
    return app.WaitForSessionTextOf(number, "\nSAVED ", 15000);
  };
  // Types a line in the child and answers the page's title after it.
  const auto childLine = [&](int number, const std::string& line, const std::string& tag) {
    app.TypeLine(line + " ⋄ '" + tag + ":',CAP");
    EXPECT_TRUE(app.WaitForSessionTextOf(number, "\n" + tag + ":", 45000)) << app.SessionTextOf(number);
    const std::string text = app.SessionTextOf(number);
    const size_t at = text.rfind("\n" + tag + ":");
    if (at == std::string::npos) return std::string();
    const size_t from = at + tag.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
  };
  const auto toFront = [&](const std::string& title) {
    const std::optional<WindowRow> window = app.FindWindow(title);
    if (!window) return false;
    app.Click({window->bounds.left + 30, window->bounds.bottom - 8});
    if (!app.WaitForActive(window->title, 10000)) return false;
    app.Key("ctrl+End");
    return true;
  };
  ASSERT_TRUE(openChild(1)) << app.SessionTextOf(1) << server.ErrorText();
  EXPECT_EQ(childLine(1, "OPEN ⋄ LOAD U,'showcookie.html'", "first"), "cookie: none");
  // The server session's page shows in its form, in front of the rest:
  // its text ("cookie: none") stands at the page's top left, where the
  // form has nothing of its own.  The page's process, started for the
  // session's web data, paints a moment after the page is ready.
  std::optional<WindowRow> serverForm;
  for (const WindowRow& row : app.Windows())
    if (row.visible && row.title.ends_with(": Pages") && row.handle != userForm) serverForm = row;
  ASSERT_TRUE(serverForm);
  const os::Rect pageText{serverForm->bounds.top, serverForm->bounds.left, serverForm->bounds.top + 30,
                          serverForm->bounds.left + 60};
  bool shownText = TextShownIn(pageText);
  for (int i = 0; i < 40 && !shownText; ++i) {
    usleep(250000);
    shownText = TextShownIn(pageText);
  }
  app.Screenshot("server-browser");
  EXPECT_TRUE(shownText) << "the server session's page is blank";
  // Its own login is its own, and the user's stays his.
  ASSERT_TRUE(toFront(SessionTitle(2, true))) << app.ActiveTitle();
  EXPECT_EQ(childLine(1, "LOAD U,'setcookie.html?login=server-secret' ⋄ LOAD U,'showcookie.html'", "own"),
            "cookie: login=server-secret");
  // Its page printed: to a file of its own in Documents, next to the
  // user's "ZELK print.pdf", which stays as it was; the client's record
  // names the new file as the server session's.
  const std::string documents = app.Home() + "/Documents";
  std::filesystem::create_directories(documents);
  { std::ofstream(documents + "/ZELK print.pdf") << "the user's pages"; }
  EXPECT_EQ(childLine(1, "X←'F.B' ⎕WI 'print'", "printed"), "cookie: login=server-secret");
  std::string printed;
  EXPECT_EQ(RunTool({"pdftotext", documents + "/ZELK print 2.pdf", "-"}, 20000, &printed), 0);
  EXPECT_NE(printed.find("shown"), std::string::npos) << printed;
  std::ifstream users(documents + "/ZELK print.pdf");
  std::stringstream usersText;
  usersText << users.rdbuf();
  EXPECT_TRUE(usersText.str() == "the user's pages") << "the user's file was written over";
  EXPECT_EQ(ServerThatMadeFile(app.Home() + "/config/ZELK/" + kServerMadeFilesName, documents + "/ZELK print 2.pdf"),
            "127.0.0.1 port " + std::to_string(server.port()));

  ASSERT_TRUE(toFront("ZELK Session 1")) << app.ActiveTitle();
  out = Step(app, "LOAD U,'showcookie.html'", "again");
  EXPECT_EQ(Count(out, "\nready F.B\n"), 1u) << out;
  EXPECT_EQ(Show(app, "CAP", "user2"), "cookie: login=user-secret");

  // The next server session starts with nothing.
  ASSERT_TRUE(openChild(2)) << app.SessionTextOf(2) << server.ErrorText();
  EXPECT_EQ(childLine(2, "OPEN ⋄ LOAD U,'showcookie.html'", "next"), "cookie: none");
  EXPECT_TRUE(app.Running()) << app.Errors();
#endif
}

// Every file below a folder (links as links), by its path there: its
// size and a hash of its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
  for (; !error && it != end; it.increment(error)) {
    const fs::path path = it->path();
    std::string bytes;
    if (it->is_symlink(error)) {
      bytes = "link to " + fs::read_symlink(path, error).string();
    } else if (it->is_regular_file(error)) {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
      continue;
    }
    files[fs::relative(path, folder).string()] =
        std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
  }
  return files;
}

// What changed between two listings: "made X", "changed X", "removed X".
std::vector<std::string> FileChanges(const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after) {
  std::vector<std::string> changes;
  for (const auto& [path, what] : after) {
    const auto was = before.find(path);
    if (was == before.end()) changes.push_back("made " + path);
    else if (was->second != what) changes.push_back("changed " + path);
  }
  for (const auto& [path, what] : before)
    if (!after.count(path)) changes.push_back("removed " + path);
  return changes;
}

// A browser shows pages and saves none, for the user's own session and a
// server session alike: a response sent as a file to save (an attachment
// named like a hangup save, a shell's file, a note of the user's), one of
// a type no page shows, a link that asks for its download, and a frame
// that is a file to save all fail with onError, which tells the program
// why (⎕WARG), and nothing in the home
// folder is made, changed or removed, the user's own note standing byte
// for byte.  Nothing of WebKit's own (caches, cookies, storage) is written
// there either.  The zelk-server runs on loopback, started and ended by its
// PID; server sessions may reach the network but not the user's files.
TEST(BrowserFilesJourney, NoPageSavesAFileForAnySession) {
#ifndef ZELK_WEBVIEW_BINARY
  GTEST_SKIP() << "zelk-webview is not built (no WebKitGTK development files)";
#else
  PageServer pages;
  ASSERT_TRUE(pages.Running());
  test::ServerProcess server;
  setenv("ZELK_WEBVIEW", ZELK_WEBVIEW_BINARY, 1);
  App app("*server_network: allow\n*server_user_files: refuse\n");
  unsetenv("ZELK_WEBVIEW");
  ASSERT_TRUE(app.Started()) << app.Errors();
  // SAW writes each event of the browser and counts them; TRY K P loads
  // the page P and takes the events until K came (or 30 seconds passed);
  // CALM takes them half a second more.  Saved for the server session.
  app.TypeLine("U←'" + pages.Url("/") + "' ⋄ 'served'");
  ASSERT_TRUE(app.WaitForSessionText("\nserved\n", 15000)) << app.SessionText();
  for (const char* line :
       {"⎕FX 'SAW E' 'N←N+1' '⎕←E,'' '',⎕WSELF' '→(''r''=1↑E)/0' 'WHY←WHY,⊂⎕WARG'",
        "⎕FX 'OPEN' '''F'' ⎕WI ''new'' ''Form'' (''caption'' ''Saves'') (''scale'' 3) (''size'' 200 300)' "
        "'''F.B'' ⎕WI ''new'' ''Browser'' (''where'' 0 0 200 300) (''onReady'' ''SAW ''''ready'''''') "
        "(''onError'' ''SAW ''''error'''''')'",
        "⎕FX 'K TRY P;I' 'N←0' 'I←1500' 'X←''F.B'' ⎕WI ''load'' (U,P)' 'L:X←⎕WE 0' '→((N≥K)∨0≥I←I-1)/E' "
        "'X←⎕DL 0.02' '→L' 'E:⎕←''tried '',P'",
        "⎕FX 'CALM;I' 'I←25' 'L:X←⎕WE 0' '→(0≥I←I-1)/0' 'X←⎕DL 0.02' '→L'"})
    app.TypeLine(line);
  app.TypeLine(")SAVE SAVES");
  app.TypeLine("'saved'");
  ASSERT_TRUE(app.WaitForSessionText("\nsaved\n", 15000)) << app.SessionText();
  test::WriteWholeFile(app.Home() + "/notes.txt", "the user's own notes\n");
  ASSERT_TRUE(test::WriteLinkKeyFile(app.Home() + "/config/ZELK", server.Key()));
  const std::map<std::string, std::string> before = FilesBelow(app.Home());

  // Each file fails; each page that asks for one shows and fails, in
  // either order; nothing more comes.
  const struct {
    std::string page;
    size_t ready, error;
  } tries[] = {{"file/CONTINUE", 0, 1}, {"file/.bash_aliases", 0, 1}, {"file/notes.txt", 0, 1},
               {"bytes.bin", 0, 1},     {"downloadlink.html", 1, 1},  {"attachedframe.html", 1, 1},
               {"keeps.html", 2, 0}};
  // Each error tells the program why (⎕WARG): the browser saves no file.
  std::string line = "WHY←0⍴⊂'' ⋄ OPEN";
  size_t errors = 0;
  for (const auto& t : tries) {
    line += " ⋄ " + std::to_string(t.ready + t.error) + " TRY '" + t.page + "'";
    errors += t.error;
  }
  line += " ⋄ CALM ⋄ 'reasons ',⍕(⍴WHY),+/∨/¨(⊂'saves no')⍷¨WHY";
  const std::string reasons = "\nreasons " + std::to_string(errors) + " " + std::to_string(errors) + "\n";
  const auto checkTries = [&](const std::string& said, const std::string& who) {
    size_t from = said.find(line);
    ASSERT_NE(from, std::string::npos) << who << "\n" << said;
    for (const auto& t : tries) {
      const size_t to = said.find("\ntried " + t.page + "\n", from);
      ASSERT_NE(to, std::string::npos) << who << " " << t.page << "\n" << said;
      const std::string events = said.substr(from, to + 1 - from);
      EXPECT_EQ(Count(events, "\nready F.B\n"), t.ready) << who << " " << t.page << "\n" << said;
      EXPECT_EQ(Count(events, "\nerror F.B\n"), t.error) << who << " " << t.page << "\n" << said;
      from = to + 1;
    }
    EXPECT_EQ(said.find(" F.B\n", from), std::string::npos) << who << "\n" << said;
  };
  app.TypeLine(line + " ⋄ 'local done'");
  EXPECT_TRUE(app.WaitForSessionText("\nlocal done\n", 120000)) << app.SessionText();
  checkTries(app.SessionText(), "the user's session");
  EXPECT_NE(app.SessionText().find(reasons), std::string::npos) << app.SessionText();
  ASSERT_TRUE(app.WaitForWindow("Saves"));
  app.Screenshot("local-saves");
  BackToSession(app);

  // A server session on the zelk-server does the same.
  app.TypeLine("'T1' ⎕WI 'New' 'APL' ('host' '127.0.0.1') ('port' " + std::to_string(server.port()) +
               ") ('visible' 1) ⋄ 'T1' ⎕WI 'open'");
  ASSERT_TRUE(app.WaitForSessionTextOf(1, "CLEAR WS\n      ", 15000))
      << app.SessionTextOf(1) << server.ErrorText() << app.SessionText();
  app.TypeLine(")LOAD SAVES");
  ASSERT_TRUE(app.WaitForSessionTextOf(1, "\nSAVED ", 15000)) << app.SessionTextOf(1);
  app.TypeLine(line + " ⋄ 'server done'");
  EXPECT_TRUE(app.WaitForSessionTextOf(1, "\nserver done\n", 120000)) << app.SessionTextOf(1);
  checkTries(app.SessionTextOf(1), "the server session");
  EXPECT_NE(app.SessionTextOf(1).find(reasons), std::string::npos) << app.SessionTextOf(1);
  app.Screenshot("server-saves");

  // Nothing below the home folder was made, changed or removed (but the
  // application's own standard error, which the journey keeps there).
  std::map<std::string, std::string> expected = before;
  expected.erase("stderr.txt");
  const auto changesSince = [&] {
    std::map<std::string, std::string> after = FilesBelow(app.Home());
    after.erase("stderr.txt");
    return FileChanges(expected, after);
  };
  EXPECT_EQ(changesSince(), std::vector<std::string>{});
  EXPECT_EQ(test::ReadWholeFile(app.Home() + "/notes.txt"), "the user's own notes\n");
  EXPECT_TRUE(app.Running()) << app.Errors();

  // Nor once the sessions end, the application with them, and the helper
  // and its page processes with it (what they would keep on leaving): the
  // application keeps its own places and choices as it quits, and nothing
  // more.
  ASSERT_NO_FATAL_FAILURE(BackToSession(app, SessionTitle(2, true)));
  app.TypeLine(")OFF");
  ASSERT_TRUE(app.WaitFor([&] { return !app.FindWindow(SessionTitle(2, true)); }, 15000)) << app.ActiveTitle();
  ASSERT_NO_FATAL_FAILURE(BackToSession(app));
  app.TypeLine(")OFF");
  ASSERT_TRUE(app.WaitFor([&] { return !app.Running(); }, 20000)) << app.ActiveTitle() << app.Errors();
  std::vector<std::string> quitting = changesSince();
  std::erase_if(quitting, [](const std::string& change) {
    return change == "made config/ZELK/ZELK Desktop Preferences" || change == "made config/ZELK/ZELK Other Preferences";
  });
  EXPECT_EQ(quitting, std::vector<std::string>{});
#endif
}

// The windows of a process (by the process id X windows carry) that stand
// on their own on the screen: mapped, and a child of the root window or
// managed by the window manager (a view's page embedded in a form is
// neither).  Each as its id and name.
std::vector<std::string> TopLevelWindowsOf(pid_t pid) {
  std::vector<std::string> found;
  std::string ids;
  RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, 10000, &ids);
  std::istringstream lines(ids);
  for (std::string id; std::getline(lines, id);) {
    if (id.empty()) continue;
    std::string tree, state, name;
    RunTool({"xwininfo", "-id", id, "-tree"}, 10000, &tree);
    const auto idAfter = [&](const std::string& label) {
      const size_t at = tree.find(label);
      if (at == std::string::npos) return std::string();
      std::istringstream rest(tree.substr(at + label.size()));
      std::string value;
      rest >> value;
      return value;
    };
    RunTool({"xprop", "-id", id, "WM_STATE"}, 10000, &state);
    RunTool({"xdotool", "getwindowname", id}, 10000, &name);
    if (idAfter("Parent window id:") == idAfter("Root window id:") || state.find("window state:") != std::string::npos)
      found.push_back(id + " " + name);
  }
  return found;
}

// Whatever a page does, the web engine shows nothing of its own and acts
// nowhere but in the page: a server session's pages print themselves, ask
// through script dialogs, ask for a login, for the microphone, the camera,
// notifications and the place, open a popup, and (with the user's click)
// open a file chooser, a colour chooser, a select's list, the context menu
// and full screen.  Each is answered as dismissed or refused, and after
// each the helper has no window of its own on the screen, what the user
// types in his own session all reaches it, the helper answers the program
// again, and nothing in the home folder was made or changed.  With and
// without a window manager; the zelk-server runs on loopback, started and
// ended by its PID.
TEST(BrowserEngineJourney, NoPageHasTheEngineShowOrWriteAnythingOfItsOwn) {
#ifndef ZELK_WEBVIEW_BINARY
  GTEST_SKIP() << "zelk-webview is not built (no WebKitGTK development files)";
#else
  PageServer pages;
  ASSERT_TRUE(pages.Running());
  test::ServerProcess server;
  setenv("ZELK_WEBVIEW", ZELK_WEBVIEW_BINARY, 1);
  App app("*server_network: allow\n*server_user_files: refuse\n");
  unsetenv("ZELK_WEBVIEW");
  ASSERT_TRUE(app.Started()) << app.Errors();
  // OPEN makes the form and its browser; GO P loads the page P and takes
  // the events until one came; SEE takes them until the page's title says
  // it is done (or 30 seconds passed) and shows the title.
  app.TypeLine("U←'" + pages.Url("/road/") + "' ⋄ 'served'");
  ASSERT_TRUE(app.WaitForSessionText("\nserved\n", 15000)) << app.SessionText();
  for (const char* line :
       {"⎕FX 'SAW E' 'N←N+1' '⎕←E,'' '',⎕WSELF'",
        "⎕FX 'OPEN' '''F'' ⎕WI ''new'' ''Form'' (''caption'' ''Engine'') (''scale'' 3) (''size'' 200 300)' "
        "'''F.B'' ⎕WI ''new'' ''Browser'' (''where'' 0 0 200 300) (''onReady'' ''SAW ''''ready'''''') "
        "(''onError'' ''SAW ''''error'''''')'",
        "⎕FX 'GO P;I' 'N←0' 'I←1500' 'X←''F.B'' ⎕WI ''load'' (U,P)' 'L:X←⎕WE 0' '→((N≥1)∨0≥I←I-1)/E' "
        "'X←⎕DL 0.02' '→L' 'E:⎕←''went '',P'",
        "⎕FX 'SEE;I;C' 'I←1500' 'L:X←⎕WE 0' 'C←''F.B'' ⎕WI ''caption''' '→((''done:''≡5↑C)∨0≥I←I-1)/E' "
        "'X←⎕DL 0.02' '→L' 'E:⎕←''seen '',C'"})
    app.TypeLine(line);
  app.TypeLine(")SAVE ENGINE");
  app.TypeLine("'saved'");
  ASSERT_TRUE(app.WaitForSessionText("\nsaved\n", 15000)) << app.SessionText();
  ASSERT_TRUE(test::WriteLinkKeyFile(app.Home() + "/config/ZELK", server.Key()));
  app.TypeLine("'T1' ⎕WI 'New' 'APL' ('host' '127.0.0.1') ('port' " + std::to_string(server.port()) +
               ") ('visible' 1) ⋄ 'T1' ⎕WI 'open'");
  ASSERT_TRUE(app.WaitForSessionTextOf(1, "CLEAR WS\n      ", 15000))
      << app.SessionTextOf(1) << server.ErrorText() << app.SessionText();
  app.TypeLine(")LOAD ENGINE");
  ASSERT_TRUE(app.WaitForSessionTextOf(1, "\nSAVED ", 15000)) << app.SessionTextOf(1);
  const std::map<std::string, std::string> before = FilesBelow(app.Home());

  // A session in front: the user's own by a click low in it, the server
  // session chosen in his session's Window menu (the form may cover it).
  const auto toFront = [&](const std::string& title) {
    if (title == "ZELK Session 1") {
      const std::optional<WindowRow> window = app.FindWindow(title);
      if (!window) return false;
      app.Click({window->bounds.left + 30, window->bounds.bottom - 8});
    } else if (!app.ChooseMenu("Window", title)) {
      return false;
    }
    if (!app.WaitForActive(title, 10000)) return false;
    app.Key("ctrl+End");
    return true;
  };
  // Types a line in the server session and answers what it showed after
  // `said`, to the end of that line.
  const auto serverLine = [&](const std::string& line, const std::string& said) {
    const size_t from = app.SessionTextOf(1).size();
    app.TypeLine(line);
    EXPECT_TRUE(app.WaitFor([&] { return app.SessionTextOf(1).find("\n" + said, from) != std::string::npos; }, 60000))
        << line << "\n" << app.SessionTextOf(1);
    const std::string text = app.SessionTextOf(1);
    const size_t at = text.find("\n" + said, from);
    if (at == std::string::npos) {
      app.Screenshot("stuck");
      return std::string("(none)");
    }
    return text.substr(at + 1 + said.size(), text.find('\n', at + 1) - at - 1 - said.size());
  };
  const struct {
    std::string page;
    int click;             // the mouse button the user clicks in the page with, 0 none
    std::string event;     // what the load told the program
    std::string answered;  // the page's title after, "" when it failed
  } roads[] = {
      {"print.html", 0, "ready", "done:printed"},
      {"dialogs.html", 0, "ready", "done:undefined false null"},
      {"login.html", 0, "error", ""},
      {"asks.html", 0, "ready", "done:media-refused notification-denied place-refused state-denied"},
      {"popup.html", 0, "ready", "done:none"},
      {"file.html", 1, "ready", "done:clicked"},
      {"colour.html", 1, "ready", "done:clicked"},
      {"select.html", 1, "ready", "done:clicked"},
      {"menu.html", 3, "ready", "done:clicked"},
      {"full.html", 1, "ready", "done:framed"},
      {"focus.html", 1, "ready", "done:asked"},
  };
  pid_t helper = 0;
  for (const auto& road : roads) {
    SCOPED_TRACE(road.page);
    ASSERT_TRUE(toFront(SessionTitle(2, true))) << app.ActiveTitle();
    EXPECT_EQ(serverLine((helper == 0 ? "OPEN ⋄ GO '" : "GO '") + road.page + "'", road.event + " F.B"), "");
    const std::vector<pid_t> helpers = ChildrenNamed(app.Pid(), "zelk-webview");
    ASSERT_EQ(helpers.size(), 1u);
    // The same helper serves every page.
    if (helper == 0) helper = helpers[0];
    EXPECT_EQ(helpers[0], helper);
    if (road.click != 0) {
      // The user clicks in the server session's page.
      std::optional<WindowRow> form;
      for (const WindowRow& row : app.Windows())
        if (row.visible && row.title.ends_with(": Engine")) form = row;
      ASSERT_TRUE(form);
      app.Click({form->bounds.left + 60, form->bounds.top + 40}, road.click);
      usleep(500000);
    }
    // The user types in his own session meanwhile, and all of it arrives.
    const std::string typed = "typed " + road.page;
    ASSERT_TRUE(toFront("ZELK Session 1")) << app.ActiveTitle();
    app.TypeLine("'" + typed + "'");
    EXPECT_TRUE(app.WaitForSessionText("\n" + typed + "\n", 15000)) << app.SessionText();
    EXPECT_EQ(TopLevelWindowsOf(helper), std::vector<std::string>{});
    app.Screenshot("engine-" + road.page);
    // The page was answered, and the helper answers the program.
    ASSERT_TRUE(toFront(SessionTitle(2, true))) << app.ActiveTitle();
    if (!road.answered.empty()) EXPECT_EQ(serverLine("SEE", "seen "), road.answered);
    EXPECT_NE(serverLine("'alive ',⍕⍴'F.B' ⎕WI 'text'", "alive "), "(none)");
  }

  // Nothing below the home folder was made, changed or removed (but the
  // application's own standard error).
  std::map<std::string, std::string> after = FilesBelow(app.Home());
  std::map<std::string, std::string> expected = before;
  expected.erase("stderr.txt");
  after.erase("stderr.txt");
  EXPECT_EQ(FileChanges(expected, after), std::vector<std::string>{});
  EXPECT_TRUE(app.Running()) << app.Errors();

#endif
}

}  // namespace
}  // namespace zelk::journey
