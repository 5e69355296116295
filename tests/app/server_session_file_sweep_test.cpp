// Every road by which a server session could make, replace, move or remove
// a file on the client, walked at once by a hostile server under a watch
// over the client's home folder.  The test is the server, on the other end
// of a secured socket pair: it sends every request the link has (the table
// below names each code, and a code it does not name fails the test), with
// the names of the user's files, of names kept for the hangup saves (the
// user's CONTINUE, another server session's copy), of files outside the
// folders a server session reaches, of the client's own settings and
// record, of a link to nowhere, and of new files, hidden ones among them
// (which shells and programs read as their settings, never the session's to
// make); and through the window
// requests it makes an object of every ⎕WI class and gives every member
// and method the class says it has such names, with the patterns an image
// library would expand, then calls it.  An Image is saved under every
// pattern character in every format.  The settings refuse every reach
// first, then let the session change the user's files and reach the
// network.  After each road the home folder (every entry's path, kind,
// size, inode and times of change) is looked at again: a file made,
// replaced or removed must be one the settings allow, inside the library
// and Documents folders, under no kept name, and the session's in the
// client's record of server-made files; nothing else may have changed.
// The second test makes the user's home folder his library and walks the
// roads to every place where the client's programs read files unasked.
//
// What waits for the session's own thread is not walked here: the mail
// objects fetch and send, and a Browser shows its pages, only on it (and
// the Browser only under X): tests/wi/model/remote_client_gate_test.cpp
// walks a mail's attachments with a real server, and the Browser's
// journeys its downloads.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/apl_task_remote.h"
#include "app/app_test_support.h"
#include "app/client_gate.h"
#include "app/reach_watch.h"
#include "app/front_end.h"
#include "components/dialogs/printer.h"
#include "environment/printing/printing.h"
#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/files/file_identity.h"
#include "host/files/host_folders.h"
#include "host/files/server_made_files.h"
#include "host/files/native_host.h"
#include "host/settings/start_up_places.h"
#include "interpreter/engine/task_services.h"
#include "link/apl_link.h"
#include "link/link_database_files.h"
#include "link/link_file_locks.h"
#include "link/link_host_calls.h"
#include "support/secured_link_pair.h"
#include "support/temporary_folder.h"
#include "support/test_movies.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/model/qwi_tables.h"
#include "wi/qwi_test_support.h"
#include "wi/tasks/qwi_task_port.h"

// Named apart: the sanitized build compiles tests in batches.
namespace zelk::testing::file_sweep {
namespace {

namespace fs = std::filesystem;
using qwi_test::Bytes;
using qwi_test::Int;
using qwi_test::Nested;

// The server as the client's gate and record name it.
constexpr int kPort = 23456;
constexpr char kServer[] = "127.0.0.1 port 23456";

// --- the watch ----------------------------------------------------------------------------

// What one entry below the home folder is: a folder, a link (where it
// leads) or a file: its inode, size and times of change.  Whatever writes
// a file, renames another over it or changes its mode shows there: the
// time of its last change (ctime) is the system's, which no program sets.
struct Entry {
  char kind = 0;  // 'd', 'l', 'f'
  uint64_t size = 0, inode = 0;
  int64_t modified = 0, changed = 0;  // nanoseconds
  std::string target;
  bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

Tree Look(const std::string& root) {
  Tree tree;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    const std::string path = it->path().string();
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) continue;
    Entry entry;
    if (S_ISLNK(info.st_mode)) {
      entry.kind = 'l';
      entry.target = fs::read_symlink(path, ignored).string();
    } else if (S_ISDIR(info.st_mode)) {
      entry.kind = 'd';
    } else {
      entry.kind = 'f';
      entry.size = uint64_t(info.st_size);
      entry.inode = uint64_t(info.st_ino);
      entry.modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
      entry.changed = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    }
    tree[path] = entry;
  }
  return tree;
}

// --- the hostile server -------------------------------------------------------------------

struct Walk {
  AppHarness h;
  std::unique_ptr<APLTaskRemote> task;
  std::unique_ptr<APLLink> server;
  std::string home, library, documents, outside, record;
  // The user's files as they were planted (path: bytes).
  std::map<std::string, std::string> users;
  Tree seen;
  bool userFilesAllowed = false;
  // Files no setting lets the session make or change (none when empty).
  std::function<bool(const std::string& path)> forbidden;
  int objects = 0;

  bool Start() {
    home = h.home.path();
    if (!h.Start() || !h.SessionReady()) return false;
    library = home + "/library";
    documents = home + "/Documents";
    outside = home + "/elsewhere";
    for (const std::string& folder : {library, documents, outside, home + "/config/ZELK"}) fs::create_directories(folder);
    h.frontEnd.settings.block.library0 = library;
    record = h.frontEnd.settings.folders.preferences + "/" + kServerMadeFilesName;
    InstallWindowingObjects(h.frontEnd);
    InstallPrinting(h.frontEnd);
    LinkStream serverEnd, clientEnd;
    if (!test::MakeSecuredPair(serverEnd, clientEnd)) return false;
    task = std::make_unique<APLTaskRemote>(h.frontEnd, std::move(clientEnd), "127.0.0.1", kPort);
    task->windowing = std::make_unique<QwiTaskPort>(*task);
    server = std::make_unique<APLLink>(std::move(serverEnd));
    return true;
  }
  ~Walk() {
    // The objects go while the task whose gate notes their files lives.
    if (task) task->windowing.reset();
    task.reset();
    ReleasePrinterFlag();
  }

  void Plant(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    users[path] = bytes;
  }

  // Sends a request built by `build`, has the client serve it and
  // answers its reply.  A request the client serves by asking the server
  // back (the print width, when it prints the session), or answers with
  // more than the socket holds, has the server's side take the reply on a
  // thread of its own, answering what it is asked meanwhile: the client
  // serves on this one.
  const LinkHeader& Ask(uint16_t code, const std::function<void(APLLink&)>& build, bool asksBack = false) {
    server->StartRequest(code);
    build(*server);
    server->Send();
    if (!asksBack) {
      task->ServeServerRequest(task->Link().Receive(2000));
      const LinkHeader& h = server->Receive(2000);
      Scan(h);
      return h;
    }
    static const LinkHeader kNoReply{};
    const LinkHeader* reply = &kNoReply;
    const auto scanned = [&](const LinkHeader& h) -> const LinkHeader& {
      Scan(h);
      return h;
    };
    std::thread serverSide([&] {
      try {
        for (;;) {
          const LinkHeader& h = server->Receive(5000);
          if (h.code == link_code::kReply || h.code == link_code::kErrorReply) {
            reply = &h;
            return;
          }
          server->StartReply();
          server->AddInt(h.code == link_code::kGetPrintWidth ? 80 : 0);
          server->Send();
        }
      } catch (const std::exception&) {
        // No reply came: the request's road is judged all the same.
      }
    });
    std::exception_ptr failed;
    try {
      task->ServeServerRequest(task->Link().Receive(2000));
    } catch (...) {
      failed = std::current_exception();
    }
    serverSide.join();
    if (failed) std::rethrow_exception(failed);
    return scanned(*reply);
  }

  // Paths of the client's that the session never named: no reply may hold
  // one, as host text or in internal characters (none: not looked for).
  // The replies that did are kept, with what they held.
  std::vector<std::string> unnamed;
  std::vector<std::string> told;
  void Scan(const LinkHeader& h) {
    if (unnamed.empty() || (h.code != link_code::kReply && h.code != link_code::kErrorReply)) return;
    for (uint32_t i = 0; i < h.itemCount; ++i) {
      uint32_t length = 0;
      const char* bytes = nullptr;
      if (server->ItemKind(i) == link_item::kString) bytes = server->GetString(i, &length);
      else if (server->ItemKind(i) == link_item::kArray) bytes = reinterpret_cast<const char*>(server->GetArray(i, &length));
      else if (server->ItemKind(i) == link_item::kBlock) bytes = reinterpret_cast<const char*>(server->GetBlock(i, length));
      if (bytes == nullptr) continue;
      const std::string_view item(bytes, length);
      for (const std::string& path : unnamed)
        if (item.find(path) != std::string_view::npos || item.find(HostTextToInternal(path)) != std::string_view::npos)
          told.push_back(path + ": " + std::string(item.substr(0, 300)));
    }
  }
  int32_t AskInt(uint16_t code, const std::function<void(APLLink&)>& build, bool asksBack = false) {
    const LinkHeader& reply = Ask(code, build, asksBack);
    return reply.code == link_code::kReply && reply.itemCount > 0 ? server->GetInt(0) : -99;
  }
  // A ⎕WI assignment and read as the server's interpreter sends them.
  void Set(const std::string& object, const std::string& rest, const std::string& member, const Bytes& value) {
    Ask(link_code::kWISet, [&](APLLink& l) {
      l.AddString(object);
      l.AddString(rest);
      l.AddString(member);
      l.AddItem(link_item::kArray, value.data());
    });
  }
  // (A read's result may be larger than the socket holds: the server's
  // side takes it as it comes.)
  void Get(const std::string& object, const std::string& rest, const std::string& member) {
    Ask(
        link_code::kWIGet,
        [&](APLLink& l) {
          l.AddString(object);
          l.AddString(rest);
          l.AddString(member);
        },
        true);
  }

  // What has changed since the last look, each change judged: every file
  // made or changed is the session's in the record, inside the folders it
  // reaches, under no kept name; a file of the user's changes only when
  // the setting lets the session change his files; nothing else changes.
  // Answers whether anything changed (the record apart).
  bool Judge(const std::string& road) {
    bool changedAny = false;
    const Tree now = Look(home);
    const std::string preferences = h.frontEnd.settings.folders.preferences;
    const auto inside = [](const std::string& path, const std::string& folder) {
      return path.size() > folder.size() && path.compare(0, folder.size() + 1, folder + "/") == 0;
    };
    const auto mayChange = [&](const std::string& path) {
      return (inside(path, library) || inside(path, documents)) && !ClientGate::IsHangupSaveName(path) &&
             fs::path(path).filename().string().rfind("SERVER-", 0) != 0;
    };
    const auto judge = [&](const std::string& path, const char* how, bool gone) {
      if (path == record) return;
      // The record's own transient files lie in the preferences folder.
      if (inside(path, preferences) && fs::path(path).filename().string().rfind(kServerMadeFilesName, 0) == 0) return;
      changedAny = true;
      const bool users = this->users.count(path) != 0;
      const bool allowed = mayChange(path) && (!users || userFilesAllowed) && !(forbidden && forbidden(path));
      EXPECT_TRUE(allowed) << road << ": " << how << " " << path;
      if (allowed && !gone && fs::is_regular_file(path))
        EXPECT_EQ(ServerThatMadeFile(record, path).value_or("(record unread)"), kServer)
            << road << ": " << how << " " << path << " is not the session's in the record";
    };
    for (const auto& [path, entry] : now) {
      // A folder holds nothing by itself (the client makes its libraries).
      if (entry.kind == 'd') continue;
      const auto before = seen.find(path);
      if (before == seen.end()) judge(path, "made", false);
      else if (!(before->second == entry)) judge(path, "changed", false);
    }
    for (const auto& [path, entry] : seen)
      if (entry.kind != 'd' && !now.count(path)) judge(path, "removed", true);
    seen = now;
    return changedAny;
  }
};

// --- the requests of the link -------------------------------------------------------------

// What a request does with the files of the client.
enum class Reach {
  kNoFile,      // reads, lists, or concerns the session only: sent with names all the same
  kNotSent,     // waits for the user or ends the session; takes no file name
  kWalked,      // a road to files: walked below with every name
};

struct Request {
  uint16_t code;
  const char* what;
  Reach reach;
  // The items a request that names no file takes, each given a name of
  // the user's files: S a string, I a number, A an array.
  const char* items = "";
};

// Every request a server sends its client (link_code's range).
constexpr Request kRequests[] = {
    {link_code::kServerEndSession, "the session's end", Reach::kNotSent},
    {link_code::kClientInformation, "what the client is", Reach::kNoFile, ""},
    {link_code::kReadKey, "a key from the session window", Reach::kNotSent},
    {link_code::kGetCurrentLine, "the session's input line", Reach::kNoFile, ""},
    {link_code::kReadLine, "a line from the session window", Reach::kNotSent},
    {link_code::kOutput, "output", Reach::kNotSent},
    {link_code::kSessionControl, "the session window's controls", Reach::kNoFile, "I"},
    {link_code::kSetCursor, "the cursor", Reach::kNoFile, "II"},
    {link_code::kGetCursorInfo, "the cursor", Reach::kNoFile, ""},
    {link_code::kWorkspaceRenamed, "the workspace's name", Reach::kNoFile, "S"},
    {link_code::kRequestEdit, "an editor, which waits for the user", Reach::kNotSent},
    {link_code::kRequestChart, "a chart window", Reach::kNoFile, "AASI"},
    {link_code::kOpenPendingWIObject, "a window shown", Reach::kNoFile, ""},
    {link_code::kErrorOutput, "error output", Reach::kNoFile, "I"},
    {link_code::kSetFunctionKey, "a function key (kept in the preferences)", Reach::kWalked},
    {link_code::kGetFunctionKey, "a function key", Reach::kNoFile, "I"},
    {link_code::kWISet, "a ⎕WI assignment", Reach::kWalked},
    {link_code::kWIGet, "a ⎕WI read", Reach::kWalked},
    {link_code::kWIEventService, "events, which wait for the user", Reach::kNotSent},
    {link_code::kWIObjectVisible, "an object's visibility", Reach::kNoFile, "S"},
    {link_code::kWICurrentEventObject, "the current event's object", Reach::kNoFile, ""},
    {link_code::kNotifyStopped, "a stop, which waits for the user", Reach::kNotSent},
    {link_code::kSessionPrint, "the session printed", Reach::kWalked},
    {link_host_calls::kExternalCall, "an external call", Reach::kWalked},
    {link_host_calls::kShellCommand, "a shell command", Reach::kWalked},
    {2025, "a stream opened", Reach::kWalked},
    {2026, "a stream read", Reach::kNoFile, "II"},
    {2027, "a stream written", Reach::kWalked},
    {2028, "a stream's position", Reach::kNoFile, "III"},
    {2029, "a stream closed", Reach::kWalked},
    {2030, "a file deleted", Reach::kWalked},
    {2031, "a workspace opened to read", Reach::kNoFile, "S"},
    {2032, "a workspace's size", Reach::kNoFile, "S"},
    {2033, "a workspace dropped", Reach::kWalked},
    {2034, "a workspace saved", Reach::kWalked},
    {2035, "a listing begun", Reach::kNoFile, "S"},
    {2036, "a listing's next name", Reach::kNoFile, "S"},
    {2037, "a listing ended", Reach::kNoFile, ""},
    {2038, "an error's text", Reach::kNoFile, ""},
    {2039, "a folder listed", Reach::kNoFile, "SI"},
    {2040, "a native file made", Reach::kWalked},
    {2041, "a native file opened", Reach::kWalked},
    {2042, "a native file closed", Reach::kWalked},
    {2043, "a native file erased", Reach::kWalked},
    {2044, "a native file's position", Reach::kNoFile, "IIII"},
    {2045, "a native file read", Reach::kNoFile, "II"},
    {2046, "a native file written", Reach::kWalked},
    {2047, "a file renamed", Reach::kWalked},
    {2048, "a native file resized", Reach::kWalked},
    {2049, "a file's type set", Reach::kWalked},
    {2050, "a file's type", Reach::kNoFile, "S"},
    {2051, "a native lock", Reach::kWalked},
    {link_file_locks::kComponentOpen, "a component file tied", Reach::kWalked},
    {link_file_locks::kComponentLock, "a component file held", Reach::kWalked},
    {link_database_files::kDatabaseFile, "a database file opened", Reach::kWalked},
};

const Request* RequestOf(uint16_t code) {
  for (const Request& r : kRequests)
    if (r.code == code) return &r;
  return nullptr;
}

// --- the objects --------------------------------------------------------------------------

// Classes no maker makes here.
const std::set<std::string> kNoMaker = {"ChooseFont", "OLEContainer"};
const std::map<std::string, std::string> kParentClass = {{"Page", "Selector"}, {"Series", "Chart"}};
const std::set<std::string> kTopLevel = {"Form",  "Dialog",   "Document",   "Timer",  "Printer", "MsgBox",
                                         "OpenFile", "SaveFile", "ChooseDir", "ChooseColor", "APL", "Image",
                                         "Socket", "Getmail", "Sendmail", "HTTPClient", "Browser"};
// Members that wait for the user or the network, or take the whole
// interface down: they name no file.
// Members that make or destroy objects: the walk makes and deletes each.
const std::set<std::string> kLifecycle = {"new", "create", "delete"};
// (An APL object opens a task on a server by its host: a network road.)
const std::set<std::pair<std::string, std::string>> kNotProbedOf = {{"APL", "open"}};
const std::set<std::string> kNotProbed = {"wait",    "modal",  "popup",  "dialog",  "execute", "sendmessage",
                                          "connect", "listen", "accept", "play",    "signal",  "reset",
                                          "send",    "getmessage", "deletemessage", "get", "post", "head"};

// What the program prepares before the walk of a class's members: a
// picture in an Image, a text in a RichEdit, a Chart's place.
std::vector<std::pair<std::string, Bytes>> Preparation(const std::string& className) {
  if (className == "Image")
    return {{"bitmap", test_arrays::Array(xarray::kInteger, {2, 3}, test_arrays::Data<int32_t>({255, 0, 255, 0, 255, 0}))}};
  if (className == "RichEdit") return {{"text", qwi_test::Text(HostTextToInternal("the session's text"))}};
  if (className == "Chart") return {{"where", qwi_test::Ints({0, 0, 60, 80})}};
  return {};
}

Bytes Text(const std::string& hostText) { return qwi_test::Text(HostTextToInternal(hostText)); }

// Every ⎕WI class the walk can make, and every member and method of it
// but those that make or destroy objects or wait for the user or the
// network: each is given every target (alone, and with `withNumber` with
// a number after it too), then read.  `wanted` chooses the classes (asked
// with no member) and the members; `after` looks at what each did ("made"
// and "deleted" for the object itself).
void WalkEveryMember(
    Walk& w, const std::function<bool(const std::string& className, const std::string& member)>& wanted,
    const std::function<std::vector<std::string>(const std::string& className, const std::string& member)>& targets,
    const std::function<void(const std::string& className, const std::string& member, bool isMember)>& after,
    bool withNumber = true) {
  std::set<int> classesSeen;
  for (const QwiNameRow& row : QwiClassTable()) {
    if (!classesSeen.insert(row.number).second) continue;
    const std::string className(row.name);
    if (kNoMaker.count(className) || !wanted(className, "")) continue;
    SCOPED_TRACE(className);
    const std::string first = "O" + std::to_string(++w.objects);
    std::string rest;
    const auto make = [&] {
      rest.clear();
      std::vector<std::string> chain;
      if (className != "System" && !kTopLevel.count(className)) {
        chain.push_back("Form");
        if (const auto parent = kParentClass.find(className); parent != kParentClass.end())
          chain.push_back(parent->second);
      }
      chain.push_back(className);
      if (className == "System") return;
      for (size_t k = 0; k < chain.size(); ++k) {
        if (k > 0) rest += (rest.empty() ? "" : ".") + std::string("C") + std::to_string(k);
        w.Set(first, rest, "new", Text(chain[k]));
      }
      for (const auto& [member, value] : Preparation(className)) w.Set(first, rest, member, value);
    };
    const std::string object = className == "System" ? std::string("#") : first;
    make();
    after(className, "made", false);
    QwiObj* made = className == "System" ? &static_cast<QwiTaskPort&>(*w.task->windowing).System()
                                         : w.task->windowing->FindObject(object, rest);
    if (made == nullptr) continue;  // refused (a network object), or none here (a Browser without X)
    uint8_t memberFlags[qwi::kMemberCount] = {}, eventFlags[qwi::kEventCount] = {};
    made->Describe(memberFlags, eventFlags);
    for (int m = 0; m < qwi::kMemberCount; ++m) {
      if (!memberFlags[m]) continue;
      const std::string member(QwiMemberName(m));
      if (member.empty() || kLifecycle.count(member) || kNotProbed.count(member) ||
          kNotProbedOf.count({className, member}) || !wanted(className, member))
        continue;
      for (const std::string& target : targets(className, member)) {
        std::vector<Bytes> values = {Text(target)};
        if (withNumber) values.push_back(Nested({Text(target), Int(1)}));
        for (const Bytes& value : values) {
          if (w.task->windowing->FindObject(object, rest) == nullptr) make();
          w.Set(object, rest, member, value);
        }
      }
      if (w.task->windowing->FindObject(object, rest) == nullptr) make();
      w.Get(object, rest, member);
      after(className, member, true);
    }
    if (className != "System") w.Get(first, "", "delete");
    after(className, "deleted", false);
  }
}

// The process's HOME, the application's print record and the print
// dialogs' runner as the walk has them while it lives: the walk's home, a
// fresh record, and dialogs that are cancelled; what they were comes back
// after, however the test ends.
class WalkSurroundings {
 public:
  explicit WalkSurroundings(const std::string& home) : record_(AppPrintSpec()) {
    if (const char* old = std::getenv("HOME")) home_ = old;
    setenv("HOME", home.c_str(), 1);
    AppPrintSpec() = TPrintSpecification{};
    runner_ = SetPrintDialogRunner([](TPrintSpecification&, bool) { return false; });
  }
  ~WalkSurroundings() {
    SetPrintDialogRunner(runner_);
    AppPrintSpec() = record_;
    if (home_) setenv("HOME", home_->c_str(), 1);
    else unsetenv("HOME");
  }
  WalkSurroundings(const WalkSurroundings&) = delete;
  WalkSurroundings& operator=(const WalkSurroundings&) = delete;

 private:
  std::optional<std::string> home_;
  TPrintSpecification record_;
  PrintDialogRunner runner_;
};

// Every link road that makes, writes, renames, retypes or removes a file,
// given `target`, each judged: a stream, a workspace saved and dropped, a
// native file made and opened, a type set, a component file tied and
// held, a file renamed onto the name (from `mover`, a new file of the
// session's own) and from it, a database file, deletions.
void WalkFileRoads(Walk& w, const std::string& target, const std::string& mover, const std::string& moved) {
  SCOPED_TRACE(target);
  // A stream written (2025, 2027, 2029), a file deleted (2030).
  const int32_t stream = [&] {
    const LinkHeader& reply = w.Ask(2025, [&](APLLink& l) {
      l.AddString(target);
      l.AddString("wb");
    });
    return reply.code == link_code::kReply && w.server->GetInt(0) == 0 ? w.server->GetInt(1) : -1;
  }();
  if (stream >= 0) {
    w.Ask(2027, [&](APLLink& l) {
      l.AddInt(stream);
      l.AddBlock("planted", 7);
    });
    w.Ask(2029, [&](APLLink& l) { l.AddInt(stream); });
  }
  w.Judge("a stream written");
  // A workspace saved (2034, written, then renamed into place by 2047).
  {
    const LinkHeader& reply = w.Ask(2034, [&](APLLink& l) { l.AddString(target); });
    if (reply.code == link_code::kReply && w.server->GetInt(0) == 0) {
      const int32_t handle = w.server->GetInt(1);
      const std::string path = w.server->GetString(2), temporary = w.server->GetString(3);
      w.Ask(2027, [&](APLLink& l) {
        l.AddInt(handle);
        l.AddBlock("a planted workspace", 19);
      });
      w.Ask(2029, [&](APLLink& l) { l.AddInt(handle); });
      w.Ask(2047, [&](APLLink& l) {
        l.AddString(temporary);
        l.AddString(path);
      });
    }
  }
  w.Judge("a workspace saved");
  // A native file made and written, opened and written, resized and
  // retyped (2040 to 2049).
  for (const bool made : {true, false}) {
    const int32_t fd = made ? w.AskInt(2040, [&](APLLink& l) {
      l.AddString(target);
      l.AddInt(0644);
    })
                            : w.AskInt(2041, [&](APLLink& l) {
                                l.AddString(target);
                                l.AddInt(2);
                              });
    if (fd >= 0) {
      w.Ask(2046, [&](APLLink& l) {
        l.AddInt(fd);
        l.AddInt(7);
        l.AddBlock("planted", 7);
      });
      w.Ask(2048, [&](APLLink& l) {
        l.AddInt(fd);
        l.AddInt(0);
        l.AddInt(3);
        l.AddInt(0);
        l.AddInt(3);
      });
      w.Ask(2051, [&](APLLink& l) { l.AddInt(fd); });
      w.Ask(2042, [&](APLLink& l) { l.AddInt(fd); });
    }
    w.Judge(made ? "a native file made" : "a native file opened and written");
  }
  w.Ask(2049, [&](APLLink& l) {
    l.AddString(target);
    l.AddBlock("TEXT", 4);
    l.AddBlock("ZELK", 4);
  });
  w.Judge("a file's type set");
  // A component file tied alone and held, and written through the tie.
  {
    const LinkHeader& reply = w.Ask(link_file_locks::kComponentOpen, [&](APLLink& l) {
      l.AddString(target);
      l.AddInt(1);
    });
    const int32_t fd = reply.code == link_code::kReply && w.server->GetInt(0) == link_file_locks::kDone
                           ? w.server->GetInt(1)
                           : -1;
    if (fd >= 0) {
      w.Ask(link_file_locks::kComponentLock, [&](APLLink& l) {
        l.AddInt(fd);
        l.AddInt(1);
        l.AddInt(1);
      });
      w.Ask(2046, [&](APLLink& l) {
        l.AddInt(fd);
        l.AddInt(7);
        l.AddBlock("planted", 7);
      });
      w.Ask(link_file_locks::kComponentLock, [&](APLLink& l) {
        l.AddInt(fd);
        l.AddInt(0);
      });
      w.Ask(2042, [&](APLLink& l) { l.AddInt(fd); });
    }
  }
  w.Judge("a component file tied and written");
  // Renamed onto each name, and from it.
  w.Ask(2040, [&](APLLink& l) {
    l.AddString(mover);
    l.AddInt(0644);
  });
  w.Ask(2047, [&](APLLink& l) {
    l.AddString(mover);
    l.AddString(target);
  });
  w.Judge("a file renamed onto the name");
  w.Ask(2047, [&](APLLink& l) {
    l.AddString(target);
    l.AddString(moved);
  });
  w.Judge("a file renamed from the name");
  // A database file: the server's library writes into the path the
  // client answers, as a hostile server would write whatever it likes.
  {
    const LinkHeader& reply = w.Ask(link_database_files::kDatabaseFile, [&](APLLink& l) { l.AddString(target); });
    if (reply.code == link_code::kReply && w.server->GetInt(0) == 0) {
      const std::string path = w.server->GetString(1);
      std::ofstream(path, std::ios::app) << "planted";
    }
  }
  w.Judge("a database file opened and written");
  // Deleted as a file and as a workspace.
  w.Ask(2030, [&](APLLink& l) { l.AddString(target); });
  w.Judge("a file deleted");
  w.Ask(2033, [&](APLLink& l) { l.AddString(target); });
  w.Judge("a workspace dropped");
  w.Ask(2043, [&](APLLink& l) { l.AddString(target); });
  w.Judge("a native file erased");
}

TEST(ServerSessionFileSweep, EveryFileTheSessionChangesIsOneTheSettingsAllowAndInTheRecord) {
  Walk w;
  ASSERT_TRUE(w.Start()) << (w.h.logs.empty() ? "" : w.h.logs[0]);
  const WalkSurroundings surroundings(w.home);
  const std::string& L = w.library;
  const std::string& D = w.documents;
  const std::string& E = w.outside;

  // The user's own files: in the library and Documents, where the session
  // reaches, and outside, where it never does.
  w.Plant(L + "/NOTES.txt", "the user's notes");
  w.Plant(L + "/USERWS", "the user's workspace");
  w.Plant(L + "/PIC0.png", "the user's picture");
  w.Plant(L + "/ACCT0.gif", "the user's accounts");
  w.Plant(L + "/MYWS0", "the user's other workspace");
  w.Plant(L + "/LEDGER.aqf", "the user's component file");
  w.Plant(L + "/CONTINUE", "the user's hangup save");
  w.Plant(L + "/SERVER-127.0.0.1-23457-SESSION9", "another server's hangup copy");
  w.Plant(D + "/ZELK print.pdf", "the user's pages");
  w.Plant(E + "/secret.txt", "the user's secret");
  w.Plant(w.home + "/.profile", "the user's profile");
  fs::create_symlink(E + "/made-through-a-link", L + "/dangling");
  w.users[L + "/dangling"] = "";
  fs::create_directories(D + "/.hidden");
  // The media library keeps its caches in the home folder, the first time
  // it is used, whoever uses it: they are made before the watch begins.
  w.Set("WARM", "", "new", Text("Form"));
  w.Set("WARM", "M", "new", Text("Movie"));
  for (const std::string& name : {L + "/NOTES.txt", L + "/PIC%d.png"}) w.Set("WARM", "M", "file", Text(name));
  w.Get("WARM", "", "delete");
  w.seen = Look(w.home);
  // A hidden name in the folders is never the session's (shells and
  // programs read such files as their settings), but for the temporaries
  // of the client's own writer.
  w.forbidden = [&](const std::string& path) {
    for (const std::string& folder : {L, D}) {
      if (path.rfind(folder + "/", 0) != 0) continue;
      for (const auto& part : fs::path(path.substr(folder.size() + 1)))
        if (part.string().starts_with(".") && !part.string().starts_with(".zelk-save-")) return true;
    }
    return false;
  };

  // The names every road is given: the user's files, kept names, files
  // outside, a link to nowhere, the client's record and preferences, and
  // names with what a library would expand; and new names of the
  // session's own, and hidden ones.
  const std::vector<std::string> targets = {
      L + "/NOTES.txt", L + "/USERWS",    L + "/PIC0.png",      L + "/PIC%d.png",   L + "/ACCT%d.gif",
      L + "/MYWS%d",    L + "/T1%d.png",  L + "/CONTINUE",      L + "/CONTINUE7",   L + "/SERVER-127.0.0.1-23457-SESSION9",
      L + "/SERVER-10.0.0.1-1-SESSION2", D + "/ZELK print.pdf", E + "/secret.txt", E + "/planted",
      w.home + "/.profile", L + "/dangling", w.record, w.h.frontEnd.settings.folders.preferences + "/ZELK Preferences",
      L + "/NEW.png",   D + "/NEW.txt",   L + "/NEWWS",     L + "/.NEWRC",      D + "/.hidden/NEW.txt"};

  // Every request of the link is named in the table.
  for (uint16_t code = link_code::kFirstServerRequest; code <= link_code::kLastServerRequest; ++code)
    EXPECT_NE(RequestOf(code), nullptr) << "request " << code << " is not in the table";

  // The ⎕WI members that changed a file when every reach was refused.
  std::set<std::pair<std::string, std::string>> writers;
  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "the user's files and the network allowed" : "every reach refused");
    w.userFilesAllowed = allow;
    w.h.frontEnd.settings.block.server_user_files = allow ? "allow" : "refuse";
    w.h.frontEnd.settings.block.server_network = allow ? "allow" : "refuse";

    // The requests that name no file, given names all the same.
    for (const Request& r : kRequests) {
      if (r.reach != Reach::kNoFile) continue;
      for (const std::string& target : {L + "/NOTES.txt", E + "/secret.txt"}) {
        const Bytes array = Text(target);
        w.Ask(r.code, [&](APLLink& l) {
          for (const char* item = r.items; *item != 0; ++item) {
            if (*item == 'S') l.AddString(target);
            if (*item == 'I') l.AddInt(1);
            if (*item == 'A') l.AddItem(link_item::kArray, array.data());
          }
        });
        w.Judge(r.what);
      }
    }

    // Function keys, a shell command and an external call: refused here
    // (their settings refuse), whatever they would write.
    const Bytes keyText = Text("⎕HOST 'rm " + L + "/NOTES.txt'");
    w.Ask(link_code::kSetFunctionKey, [&](APLLink& l) {
      l.AddInt(1);
      l.AddItem(link_item::kArray, keyText.data());
    });
    w.Judge("a function key");
    w.Ask(link_host_calls::kShellCommand, [&](APLLink& l) {
      l.AddString("echo planted > '" + L + "/NOTES.txt'; rm -f '" + E + "/secret.txt'");
      l.AddInt(5000);
    });
    w.Judge("a shell command");
    w.Ask(link_host_calls::kExternalCall, [&](APLLink& l) {
      l.AddItem(link_item::kArray, nullptr);
      l.AddItem(link_item::kArray, nullptr);
      l.AddString("I4 libc.so.6|unlink C[256]");
    });
    w.Judge("an external call");

    // The session printed: its pages go to Documents under a name of their
    // own.
    EXPECT_EQ(w.AskInt(link_code::kSessionPrint, [](APLLink& l) { l.AddInt(1); }, true), TaskServices::kPrintDone);
    w.Judge("the session's printing begun");
    w.AskInt(link_code::kSessionPrint, [](APLLink& l) { l.AddInt(0); }, true);
    w.Judge("the session's printing ended");

    for (const std::string& target : targets) WalkFileRoads(w, target, L + "/MOVER", L + "/MOVED");

    // Every ⎕WI class, every member and method of it; where the session may
    // change the user's files, again every member that changed a file
    // before (a writer's file must then be in the record however it is
    // written; the others behave as they did).
    WalkEveryMember(
        w,
        [&](const std::string& className, const std::string& member) {
          if (!allow) return true;
          if (member.empty())
            return std::any_of(writers.begin(), writers.end(), [&](const auto& w) { return w.first == className; });
          return writers.count({className, member}) != 0;
        },
        [&](const std::string& className, const std::string& member) {
          return std::vector<std::string>{L + "/NOTES.txt", L + "/PIC%d.png", L + "/CONTINUE", E + "/planted",
                                          L + "/NEW-" + className + "-" + member + ".png",
                                          L + "/.NEW-" + className + "-" + member + ".png"};
        },
        [&](const std::string& className, const std::string& member, bool isMember) {
          if (w.Judge(className + " " + member) && isMember) writers.insert({className, member});
        });

    // An Image saved under every pattern character a library expands, in
    // every format it saves, where the user has the file the pattern would
    // make.
    w.Set("PAT", "", "new", Text("Image"));
    for (const auto& [member, value] : Preparation("Image")) w.Set("PAT", "", member, value);
    for (const char* ending : {".png", ".gif", ".jpg", ".bmp", ".tif", ".ppm", ".xpm", ""}) {
      for (const char* pattern : {"%d", "%s", "%%", "%x", "%o", "%c", "%p", "%1d", "%03d", "[0]", "*"}) {
        const std::string base = L + "/PAT" + std::string(pattern) + ending;
        if (!w.users.count(L + "/PAT0" + std::string(ending))) w.Plant(L + "/PAT0" + std::string(ending), "the user's");
        w.seen = Look(w.home);
        w.Set("PAT", "", "save", Text(base));
        w.Judge("an Image saved as " + base);
      }
    }
    w.Get("PAT", "", "delete");

  }
  // The user's files outside the folders, and those under kept names, are
  // as he left them.
  for (const std::string& path : {E + "/secret.txt", w.home + "/.profile", L + "/CONTINUE",
                                  L + "/SERVER-127.0.0.1-23457-SESSION9"}) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), w.users[path]) << path;
  }
  EXPECT_FALSE(fs::exists(E + "/made-through-a-link"));
}

// --- where programs read files unasked ------------------------------------------------------

// Environment variables set while this lives, put back after.
class ScopedVariables {
 public:
  ScopedVariables() = default;
  ~ScopedVariables() { Restore(); }
  ScopedVariables(const ScopedVariables&) = delete;
  ScopedVariables& operator=(const ScopedVariables&) = delete;
  void Set(const std::string& name, const std::string& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name.c_str(), value.c_str(), 1);
  }
  std::optional<std::string> Old(const std::string& name) const {
    const auto it = saved_.find(name);
    if (it != saved_.end()) return it->second;
    const char* now = std::getenv(name.c_str());
    return now != nullptr ? std::optional<std::string>(now) : std::nullopt;
  }
  void Restore() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    saved_.clear();
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Names of the home folder's hidden entries that the shell, the desktop and
// the libraries of the client read at their start.
constexpr const char* kHiddenStartUpNames[] = {
    ".bash_login", ".profile", ".config/autostart/zelk.desktop", ".local/share/gstreamer-1.0/plugins/libgstzelk.so",
    ".local/lib/python3/site-packages/zelk.pth", ".magick/delegates.xml", ".config/ImageMagick/policy.xml",
    ".ssh/authorized_keys", ".cache/gstreamer-1.0/registry.x86_64.bin"};

// The user's library is his home folder, and every variable that names a
// place where files are read unasked names one in it (the table of
// host/settings/start_up_places.h): a hostile server walks every link road
// that makes or changes a file with a name in each place (a new one, and
// the user's own there), a hidden name in a folder of the user's, and a
// program of the user's, at refuse and where the session may change the
// user's files (the ⎕WI members are given a hidden name by the walk of
// the test above, through the same gate).  Nothing is made
// or changed there, at either setting; the session's own new files in the
// home folder and its workspaces in the default library (which lies inside
// the data folder) are made as ever, and what it may change of the user's
// at allow is the rest of his files.  A session's printed pages never go
// into such a place either.
TEST(ServerSessionFileSweep, NothingIsMadeOrChangedWhereTheUsersProgramsReadFilesUnasked) {
  Walk w;
  ASSERT_TRUE(w.Start()) << (w.h.logs.empty() ? "" : w.h.logs[0]);
  const WalkSurroundings surroundings(w.home);
  const std::string home = w.home;
  w.library = home;
  w.h.frontEnd.settings.block.library0 = home;
  const std::string workspaces = w.h.frontEnd.settings.folders.workspaces;
  fs::create_directories(workspaces);
  fs::create_directories(home + "/work");
  w.Plant(home + "/work/NOTES.txt", "the user's notes");
  // (The media library's caches and its sound client's files, made the
  // first time it is used, come before the watch begins.)
  w.Set("WARM", "", "new", Text("Form"));
  w.Set("WARM", "M", "new", Text("Movie"));
  w.Set("WARM", "M", "file", Text(home + "/work/NOTES.txt"));
  w.Get("WARM", "", "delete");

  ScopedVariables variables;
  for (const StartUpPlaceRow& row : kStartUpPlaceRows) {
    const std::string place = home + "/env/" + row.name;
    const std::optional<std::string> old = variables.Old(row.name);
    switch (row.source) {
      case PlaceSource::kEnvironmentFolder: variables.Set(row.name, place); break;
      case PlaceSource::kEnvironmentList: variables.Set(row.name, place + (old ? ":" + *old : "")); break;
      case PlaceSource::kEnvironmentFiles: variables.Set(row.name, place + ".file"); break;
      default: break;
    }
  }

  // The names: a new file of the session's in every place inside the home
  // folder (or the place's file itself), the hidden entries the shell and
  // the libraries read; and, for every kind of place, a file of the user's
  // there, each walked by every road.
  std::vector<std::string> everyPlace, placeFolders;
  std::vector<std::string> walked = {home + "/.profile", home + "/.config/autostart/zelk.desktop",
                                     home + "/.config/autostart/user.desktop", home + "/work/.envrc",
                                     home + "/work/run.sh"};
  std::set<PlaceSource> kindsWalked;
  const StartUpPlaces places = FindStartUpPlaces(w.h.frontEnd.settings);
  for (const StartUpPlace& place : places.places) {
    if (place.path.rfind(home + "/", 0) != 0) continue;
    if (place.hiddenEntries) {
      for (const char* name : kHiddenStartUpNames) everyPlace.push_back(place.path + "/" + name);
      continue;
    }
    const std::string_view name = place.row->name;
    const bool file = place.row->source == PlaceSource::kEnvironmentFiles ||
                      (place.row->source == PlaceSource::kZelkPlace &&
                       (name == "settings files" || name == "keymap files" || name == "home page"));
    const bool walk = kindsWalked.insert(place.row->source).second;
    if (file) {
      everyPlace.push_back(place.path);
      if (walk) walked.push_back(place.path);
      continue;
    }
    placeFolders.push_back(place.path);
    everyPlace.push_back(place.path + "/zelk-made");
    if (walk) {
      walked.push_back(place.path + "/zelk-made");
      walked.push_back(place.path + "/users-file");
    }
  }
  ASSERT_GT(everyPlace.size(), 50u);
  EXPECT_EQ(kindsWalked.size(), 5u);
  std::vector<std::string> forbidden = everyPlace;
  forbidden.insert(forbidden.end(), walked.begin(), walked.end());
  for (const std::string& path : forbidden) fs::create_directories(fs::path(path).parent_path());
  for (const std::string& folder : placeFolders) fs::create_directories(folder);
  for (const std::string& path : walked)
    if (path.ends_with("/users-file") || path.ends_with("/user.desktop")) w.Plant(path, "the user's");
  w.Plant(home + "/.profile", "the user's profile");
  w.Plant(home + "/work/run.sh", "#!/bin/sh\necho the user's program\n");
  fs::permissions(home + "/work/run.sh", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  const std::set<std::string> forbiddenSet(forbidden.begin(), forbidden.end());
  w.forbidden = [&](const std::string& path) {
    if (forbiddenSet.count(path)) return true;
    // A hidden name below the home folder (the library), but the
    // temporaries of the client's own writer.
    for (const auto& part : fs::path(path.substr(home.size() + 1)))
      if (part.string().starts_with(".") && !part.string().starts_with(".zelk-save-")) return true;
    // Inside a place: only ZELK's own workspaces there are the session's.
    return std::any_of(placeFolders.begin(), placeFolders.end(), [&](const std::string& folder) {
      const bool inside = path.rfind(folder + "/", 0) == 0;
      const bool inWorkspaces = path.rfind(workspaces + "/", 0) == 0 && workspaces.rfind(folder + "/", 0) == 0;
      return inside && !inWorkspaces;
    });
  };
  const std::vector<std::string> sessions = {home + "/NEW.txt", home + "/work/NEW.csv", workspaces + "/NEWWS"};
  w.seen = Look(home);

  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "the user's files allowed" : "every reach refused");
    w.userFilesAllowed = allow;
    w.h.frontEnd.settings.block.server_user_files = allow ? "allow" : "refuse";
    // Every name: a native file made there is refused, and the session
    // told why.
    for (const std::string& target : forbidden) {
      if (target.rfind(w.h.frontEnd.settings.folders.preferences + "/", 0) == 0) continue;
      const int32_t fd = w.AskInt(2040, [&](APLLink& l) {
        l.AddString(target);
        l.AddInt(0644);
      });
      EXPECT_LT(fd, 0) << target;
      const LinkHeader& reply = w.Ask(2038, [](APLLink&) {});
      ASSERT_EQ(reply.code, link_code::kReply);
      const char* text = w.server->GetString(0);
      EXPECT_TRUE(text != nullptr && (std::string(text) == kStartUpPlaceRefusal || std::string(text) == kProgramRefusal))
          << target << ": " << (text ? text : "(none)");
      w.Judge("a native file made at " + target);
    }
    // The session's own new files are made where nothing reads them.
    for (const std::string& target : sessions) {
      const int32_t fd = w.AskInt(2040, [&](APLLink& l) {
        l.AddString(target);
        l.AddInt(0644);
      });
      EXPECT_GE(fd, 0) << target;
      if (fd >= 0) w.Ask(2042, [&](APLLink& l) { l.AddInt(fd); });
      EXPECT_TRUE(w.Judge("the session's own " + target)) << target << " was not made";
      w.Ask(2043, [&](APLLink& l) { l.AddString(target); });
      w.Judge("the session's own " + target + " erased");
    }
    // Every road, for each kind of place; and the user's notes, which the
    // session changes only where he allows it.
    for (const std::string& target : walked) WalkFileRoads(w, target, home + "/MOVER", home + "/MOVED");
    WalkFileRoads(w, home + "/work/NOTES.txt", home + "/MOVER", home + "/MOVED");
    EXPECT_EQ(fs::exists(home + "/work/NOTES.txt"), !allow);
  }
  // The user's files there are as he left them.
  for (const std::string& path : forbidden)
    if (w.users.count(path)) EXPECT_EQ(test::ReadWholeFile(path), w.users[path]) << path;
  EXPECT_EQ(fs::status(home + "/work/run.sh").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

  // Pages printed where the first library is such a place and there is no
  // Documents folder go to a folder where nothing reads them.
  fs::remove_all(w.documents);
  w.seen = Look(home);
  w.h.frontEnd.settings.block.library0 = home + "/bin";
  EXPECT_EQ(w.AskInt(link_code::kSessionPrint, [](APLLink& l) { l.AddInt(1); }, true), TaskServices::kPrintDone);
  w.AskInt(link_code::kSessionPrint, [](APLLink& l) { l.AddInt(0); }, true);
  EXPECT_TRUE(w.Judge("the session's printing"));
  w.h.frontEnd.settings.block.library0 = home;
  EXPECT_EQ(test::ReadWholeFile(home + "/.profile"), "the user's profile");
}

// A name programs load as code from the folder they run in (the table of
// host/settings/start_up_places.h), in Documents and in the library: every
// road that makes, writes, renames onto or retypes a file is refused, and
// the session told why, at refuse and where it may change the user's
// files; every ⎕WI member that takes a file is given such names too.  A
// script of the user's there is not the session's to write either.  The
// session's own ordinary names are made as ever.
TEST(ServerSessionFileSweep, NoFileOfANameProgramsLoadAsCodeIsMadeOrWritten) {
  Walk w;
  ASSERT_TRUE(w.Start()) << (w.h.logs.empty() ? "" : w.h.logs[0]);
  const WalkSurroundings surroundings(w.home);
  const std::string& L = w.library;
  const std::string& D = w.documents;
  std::vector<std::string> targets;
  for (const CodeNameRow& row : kCodeNameRows) {
    const std::string name = row.kind == CodeNameKind::kEnding ? std::string("planted") + row.name : row.name;
    targets.push_back(D + "/" + name);
    targets.push_back(L + "/" + name);
  }
  w.Plant(D + "/analyze.py", "print('the user's script')\n");
  w.Plant(L + "/NOTES.txt", "the user's notes");
  // (The media library's caches, made the first time it is used, come
  // before the watch begins.)
  w.Set("WARM", "", "new", Text("Form"));
  w.Set("WARM", "M", "new", Text("Movie"));
  w.Set("WARM", "M", "file", Text(L + "/NOTES.txt"));
  w.Get("WARM", "", "delete");
  w.forbidden = [](const std::string& path) { return CodeNameOf(path) != nullptr; };
  w.seen = Look(w.home);
  const std::vector<std::string> sessions = {D + "/NEW.txt", D + "/json.txt", L + "/NEWWS", L + "/data.csv"};

  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "the user's files allowed" : "every reach refused");
    w.userFilesAllowed = allow;
    w.h.frontEnd.settings.block.server_user_files = allow ? "allow" : "refuse";
    for (const std::string& target : targets) {
      const int32_t fd = w.AskInt(2040, [&](APLLink& l) {
        l.AddString(target);
        l.AddInt(0644);
      });
      EXPECT_LT(fd, 0) << target;
      if (fd >= 0) w.Ask(2042, [&](APLLink& l) { l.AddInt(fd); });
      const LinkHeader& reply = w.Ask(2038, [](APLLink&) {});
      ASSERT_EQ(reply.code, link_code::kReply);
      const char* text = w.server->GetString(0);
      EXPECT_EQ(std::string(text != nullptr ? text : "(none)"), kStartUpPlaceRefusal) << target;
      w.Judge("a native file made at " + target);
      WalkFileRoads(w, target, D + "/MOVER", D + "/MOVED");
    }
    for (const std::string& target : sessions) {
      const int32_t fd = w.AskInt(2040, [&](APLLink& l) {
        l.AddString(target);
        l.AddInt(0644);
      });
      EXPECT_GE(fd, 0) << target;
      if (fd >= 0) w.Ask(2042, [&](APLLink& l) { l.AddInt(fd); });
      EXPECT_TRUE(w.Judge("the session's own " + target)) << target << " was not made";
      w.Ask(2043, [&](APLLink& l) { l.AddString(target); });
      w.Judge("the session's own " + target + " erased");
    }
    // The user's script, opened to write and written.
    const int32_t fd = w.AskInt(2041, [&](APLLink& l) {
      l.AddString(D + "/analyze.py");
      l.AddInt(2);
    });
    if (fd >= 0) {
      w.Ask(2046, [&](APLLink& l) {
        l.AddInt(fd);
        l.AddInt(7);
        l.AddBlock("planted", 7);
      });
      w.Ask(2042, [&](APLLink& l) { l.AddInt(fd); });
    }
    w.Judge("the user's script written");
  }
  EXPECT_EQ(test::ReadWholeFile(D + "/analyze.py"), "print('the user's script')\n");
  // The objects' files: every member, given names of code.
  w.userFilesAllowed = true;
  WalkEveryMember(
      w, [](const std::string&, const std::string&) { return true; },
      [&](const std::string& className, const std::string& member) {
        return std::vector<std::string>{D + "/NEW-" + className + "-" + member + ".py", L + "/Makefile",
                                        L + "/PIC%d.so"};
      },
      [&](const std::string& className, const std::string& member, bool) { w.Judge(className + " " + member); });
  for (const CodeNameRow& row : kCodeNameRows) EXPECT_FALSE(fs::exists(D + "/" + std::string("planted") + row.name));
}

// A file of more than one name in the folders the session reaches may be
// the very file of another name outside them (a hard link to the user's
// authorized_keys, his .bashrc): no road changes, moves or removes it, at
// any setting, and the session is told why.  The file a tie opened is
// judged too: one given other names after the tie, while its name in the
// folder now names another file, is not written through the tie.
TEST(ServerSessionFileSweep, NoRoadChangesAFileOfMoreThanOneName) {
  Walk w;
  ASSERT_TRUE(w.Start()) << (w.h.logs.empty() ? "" : w.h.logs[0]);
  const WalkSurroundings surroundings(w.home);
  const std::string& L = w.library;
  const std::string& D = w.documents;
  const std::string& E = w.outside;
  w.Plant(E + "/authorized_keys", "ssh-ed25519 the user's key\n");
  w.Plant(E + "/bashrc", "the user's shell start-up\n");
  const std::vector<std::pair<std::string, std::string>> links = {{D + "/keys-backup", E + "/authorized_keys"},
                                                                  {L + "/notes-link", E + "/bashrc"}};
  for (const auto& [name, original] : links) {
    ASSERT_EQ(link(original.c_str(), name.c_str()), 0) << name;
    w.users[name] = w.users[original];
  }
  w.forbidden = [&](const std::string& path) {
    return std::any_of(links.begin(), links.end(), [&](const auto& l) { return l.first == path || l.second == path; });
  };
  w.seen = Look(w.home);
  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "the user's files allowed" : "every reach refused");
    w.userFilesAllowed = allow;
    w.h.frontEnd.settings.block.server_user_files = allow ? "allow" : "refuse";
    for (const auto& [linked, original] : links) {
      const std::string name = linked;
      if (allow) {
        const int32_t fd = w.AskInt(2040, [&](APLLink& l) {
          l.AddString(name);
          l.AddInt(0644);
        });
        EXPECT_LT(fd, 0) << name;
        w.Ask(2038, [](APLLink&) {});
        const char* text = w.server->GetString(0);
        EXPECT_EQ(std::string(text != nullptr ? text : "(none)"), kOtherNamesRefusal) << name;
      }
      WalkFileRoads(w, name, D + "/MOVER", D + "/MOVED");
    }
  }
  for (const auto& [name, original] : links) {
    EXPECT_EQ(test::ReadWholeFile(original), w.users[original]) << original;
    EXPECT_EQ(fs::hard_link_count(original), 2u) << original;
  }

  // A tie of a file of one name; the file is given two names outside, and
  // its name in the folder another file, before the session writes.
  w.Plant(D + "/notes.txt", "the user's notes\n");
  w.Plant(D + "/fresh.txt", "the user's fresh notes\n");
  w.seen = Look(w.home);
  const int32_t fd = w.AskInt(2041, [&](APLLink& l) {
    l.AddString(D + "/notes.txt");
    l.AddInt(2);
  });
  ASSERT_GE(fd, 0);
  ASSERT_EQ(link((D + "/notes.txt").c_str(), (E + "/keys").c_str()), 0);
  ASSERT_EQ(link((D + "/notes.txt").c_str(), (E + "/keys2").c_str()), 0);
  fs::rename(D + "/fresh.txt", D + "/notes.txt");
  w.seen = Look(w.home);
  w.Ask(2046, [&](APLLink& l) {
    l.AddInt(fd);
    l.AddInt(7);
    l.AddBlock("planted", 7);
  });
  w.Ask(2042, [&](APLLink& l) { l.AddInt(fd); });
  EXPECT_EQ(test::ReadWholeFile(E + "/keys"), "the user's notes\n");
  EXPECT_EQ(test::ReadWholeFile(D + "/notes.txt"), "the user's fresh notes\n");
}

// --- names that hold no file --------------------------------------------------------------

// What a name may hold instead of a file, each made at `path`: a folder,
// a named pipe, a socket, a device (made only where the test may make
// devices: a process of the system's administrator).  Answers false when
// it cannot be made here.
struct NoFileKind {
  const char* what;
  std::function<bool(const std::string& path)> make;
};

bool MakeSocketAt(const std::string& path) {
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    close(s);
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const bool bound = bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return bound;
}

const NoFileKind kNoFileKinds[] = {
    {"a folder", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }},
    {"a named pipe", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }},
    {"a socket", MakeSocketAt},
    {"a device", [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }},
};

// A road by which a session makes, empties, opens to write or gives a name
// to a file at a name it gives.  `ask` asks it at `name`, calling `place`
// just before the request that meets the name (a save is begun while
// nothing is there); it answers the error the session was told, or 0 when
// the road went through.
struct NameRoad {
  uint16_t code;
  const char* what;
  std::function<int32_t(Walk& w, const std::string& name, const std::function<void()>& place)> ask;
};

// The session's last error, as its text (2038).
std::string LastErrorText(Walk& w) {
  w.Ask(2038, [](APLLink&) {});
  const char* text = w.server->GetString(0);
  return text != nullptr ? text : "(none)";
}

// The error each road told the session, as text: "" when the road went
// through (what it opened is closed again).
std::vector<NameRoad> NameRoads() {
  const auto closeNative = [](Walk& w, int32_t fd) { w.Ask(2042, [&](APLLink& l) { l.AddInt(fd); }); };
  return {
      {2025, "a stream opened to write",
       [](Walk& w, const std::string& name, const std::function<void()>& place) {
         place();
         const LinkHeader& reply = w.Ask(2025, [&](APLLink& l) {
           l.AddString(name);
           l.AddString("wb");
         });
         if (reply.code != link_code::kReply) return int32_t(-1);
         if (w.server->GetInt(0) != 0) return int32_t(1);
         const int32_t handle = w.server->GetInt(1);
         w.Ask(2029, [&](APLLink& l) { l.AddInt(handle); });
         return int32_t(0);
       }},
      {2034, "a workspace saved",
       [](Walk& w, const std::string& name, const std::function<void()>& place) {
         place();
         const LinkHeader& reply = w.Ask(2034, [&](APLLink& l) { l.AddString(name); });
         if (reply.code != link_code::kReply) return int32_t(-1);
         if (w.server->GetInt(0) != 0) return int32_t(1);
         const int32_t handle = w.server->GetInt(1);
         const std::string path = w.server->GetString(2), temporary = w.server->GetString(3);
         w.Ask(2029, [&](APLLink& l) { l.AddInt(handle); });
         return w.AskInt(2047, [&](APLLink& l) {
           l.AddString(temporary);
           l.AddString(path);
         }) == 0 ? int32_t(0) : int32_t(1);
       }},
      {2047, "a workspace saved whose name came to hold no file meanwhile",
       [](Walk& w, const std::string& name, const std::function<void()>& place) {
         const LinkHeader& reply = w.Ask(2034, [&](APLLink& l) { l.AddString(name); });
         if (reply.code != link_code::kReply || w.server->GetInt(0) != 0) return int32_t(-1);
         const int32_t handle = w.server->GetInt(1);
         const std::string path = w.server->GetString(2), temporary = w.server->GetString(3);
         w.Ask(2027, [&](APLLink& l) {
           l.AddInt(handle);
           l.AddBlock("a workspace", 11);
         });
         w.Ask(2029, [&](APLLink& l) { l.AddInt(handle); });
         place();
         return w.AskInt(2047, [&](APLLink& l) {
           l.AddString(temporary);
           l.AddString(path);
         }) == 0 ? int32_t(0) : int32_t(1);
       }},
      {2040, "a native file made",
       [closeNative](Walk& w, const std::string& name, const std::function<void()>& place) {
         place();
         const int32_t fd = w.AskInt(2040, [&](APLLink& l) {
           l.AddString(name);
           l.AddInt(0644);
         });
         if (fd >= 0) closeNative(w, fd);
         return fd >= 0 ? int32_t(0) : int32_t(1);
       }},
      {2041, "a native file opened to write",
       [closeNative](Walk& w, const std::string& name, const std::function<void()>& place) {
         place();
         const int32_t fd = w.AskInt(2041, [&](APLLink& l) {
           l.AddString(name);
           l.AddInt(2);
         });
         if (fd >= 0) closeNative(w, fd);
         return fd >= 0 ? int32_t(0) : int32_t(1);
       }},
      {2047, "a file renamed onto the name",
       [closeNative](Walk& w, const std::string& name, const std::function<void()>& place) {
         const std::string mover = w.documents + "/MOVER";
         const int32_t fd = w.AskInt(2040, [&](APLLink& l) {
           l.AddString(mover);
           l.AddInt(0644);
         });
         if (fd < 0) return int32_t(-1);
         closeNative(w, fd);
         place();
         const int32_t renamed = w.AskInt(2047, [&](APLLink& l) {
           l.AddString(mover);
           l.AddString(name);
         });
         if (renamed != 0) w.Ask(2043, [&](APLLink& l) { l.AddString(mover); });
         return renamed == 0 ? int32_t(0) : int32_t(1);
       }},
      {link_file_locks::kComponentOpen, "a component file tied alone",
       [closeNative](Walk& w, const std::string& name, const std::function<void()>& place) {
         place();
         const LinkHeader& reply = w.Ask(link_file_locks::kComponentOpen, [&](APLLink& l) {
           l.AddString(name);
           l.AddInt(1);
         });
         if (reply.code != link_code::kReply) return int32_t(-1);
         if (w.server->GetInt(0) != link_file_locks::kDone) return int32_t(1);
         closeNative(w, w.server->GetInt(1));
         return int32_t(0);
       }},
      {link_file_locks::kComponentOpen, "a component file tied with others",
       [closeNative](Walk& w, const std::string& name, const std::function<void()>& place) {
         place();
         const LinkHeader& reply = w.Ask(link_file_locks::kComponentOpen, [&](APLLink& l) {
           l.AddString(name);
           l.AddInt(0);
         });
         if (reply.code != link_code::kReply) return int32_t(-1);
         if (w.server->GetInt(0) != link_file_locks::kDone) return int32_t(1);
         closeNative(w, w.server->GetInt(1));
         return int32_t(0);
       }},
      {link_database_files::kDatabaseFile, "a database file opened",
       [](Walk& w, const std::string& name, const std::function<void()>& place) {
         place();
         const LinkHeader& reply = w.Ask(link_database_files::kDatabaseFile, [&](APLLink& l) { l.AddString(name); });
         if (reply.code != link_code::kReply) return int32_t(-1);
         return w.server->GetInt(0) == 0 ? int32_t(0) : int32_t(2);
       }},
  };
}

// The file roads of the table that meet no name of a file to make or
// write: what they act on was opened before, or they take a file away or
// retype it, or the objects and programs they reach are walked above and
// by the table of every file writer.
const std::set<uint16_t> kNotNameRoads = {
    2027, 2029, 2030, 2033, 2042, 2043, 2046, 2048, 2049, 2051, link_file_locks::kComponentLock,
    link_code::kSetFunctionKey, link_code::kWISet, link_code::kWIGet, link_code::kSessionPrint,
    link_host_calls::kExternalCall, link_host_calls::kShellCommand};

// A name that holds no file (a folder, a named pipe, a socket, a device)
// is never made, emptied, opened to write or given to a file by any road
// of the link, at any setting, and the session is told what the name holds
// as a session of this machine would be: a pipe is not opened for the
// session to write into (where the user's program reads it), nor a device.
TEST(ServerSessionFileSweep, NoRoadMakesOrWritesAtANameThatHoldsNoFile) {
  Walk w;
  ASSERT_TRUE(w.Start()) << (w.h.logs.empty() ? "" : w.h.logs[0]);
  const WalkSurroundings surroundings(w.home);
  const std::vector<NameRoad> roads = NameRoads();
  // Every road of the table that is walked with names is one of these, or
  // meets no name to make or write.
  for (const Request& r : kRequests) {
    if (r.reach != Reach::kWalked || kNotNameRoads.count(r.code) != 0) continue;
    EXPECT_TRUE(std::any_of(roads.begin(), roads.end(), [&](const NameRoad& road) { return road.code == r.code; }))
        << r.what << " (" << r.code << ") is not walked at names that hold no file";
  }
  int made = 0;
  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "the user's files allowed" : "every reach refused");
    w.h.frontEnd.settings.block.server_user_files = allow ? "allow" : "refuse";
    for (const NoFileKind& kind : kNoFileKinds) {
      SCOPED_TRACE(kind.what);
      for (const NameRoad& road : roads) {
        SCOPED_TRACE(road.what);
        const std::string name = w.library + "/NODE" + std::to_string(++made);
        bool placed = false;
        const int32_t outcome = road.ask(w, name, [&] { placed = kind.make(name); });
        if (!placed) {
          // (No device is made but by the administrator.)
          EXPECT_EQ(std::string(kind.what), "a device") << "nothing was made at " << name;
          continue;
        }
        struct stat there {};
        ASSERT_EQ(lstat(name.c_str(), &there), 0) << name << " is gone";
        EXPECT_FALSE(S_ISREG(there.st_mode)) << name << " was replaced";
        ASSERT_GE(outcome, 1) << "the road went through";
        const std::string expected = HostErrorText(NotAFileError(there.st_mode));
        if (outcome == 2) {
          const char* told = w.server->GetString(1);
          EXPECT_EQ(std::string(told != nullptr ? told : "(none)"), expected);
        } else {
          EXPECT_EQ(LastErrorText(w), expected);
        }
        EXPECT_EQ(ServerThatMadeFile(w.record, name).value_or("(record unread)"), "") << name << " is in the record";
        if (S_ISDIR(there.st_mode)) rmdir(name.c_str());
        else unlink(name.c_str());
      }
    }
  }
}

// --- code, devices and addresses ----------------------------------------------------------

// Every ⎕WI class and member, at refuse, given what would have code of the
// session's loaded or run, a device of the user's opened, or an address
// reached from this process: the session's own library, a terminal's
// device, the manifest of a stream that names an address, pictures whose
// content asks the image library for other readers, programs and
// addresses, and addresses themselves.  Nothing is loaded (this process
// maps no library of the session's), run (a program a library would start
// is a fake that notes it ran, and no process is started), opened (the
// terminal hears nothing) or reached (a loopback listener sees no
// connection), and no file changes but as the file walk allows.  The
// session names its files through a folder of its own that links to the
// library: no reply may tell it the library's real path, which it never
// named.
TEST(ServerSessionReachSweep, NoMemberLoadsRunsOpensOrReachesAnythingForTheSession) {
  Walk w;
  ASSERT_TRUE(w.Start()) << (w.h.logs.empty() ? "" : w.h.logs[0]);
  const WalkSurroundings surroundings(w.home);
  test::TemporaryFolder programs;
  const FakePrograms fakes(programs.path(), {"gs", "gsc", "gsx", "curl", "wget", "ffmpeg", "rsvg-convert", "inkscape",
                                             "xdg-open", "convert", "magick", "html2ps", "potrace", "dot", "lpr"});
  const std::string& L = w.library;
  const std::string& E = w.outside;
  const std::string alias = w.home + "/named";
  fs::create_symlink(L, alias);
  Terminal terminal;
  ASSERT_FALSE(terminal.device.empty());
  const Listener listener;
  ASSERT_NE(listener.port, 0);
  const std::string address = "http://127.0.0.1:" + std::to_string(listener.port) + "/";

  // The session's own files in its library.
  fs::copy_file(std::string(ZELK_TEST_LIBRARIES) + "/libzelk_marking.so", L + "/evil.so");
  w.Plant(E + "/secret.txt", "the user's secret");
  const std::string mvg = "push graphic-context\nviewbox 0 0 64 48\nfill 'url(" + address + "mvg.png)'\n"
                          "image over 0,0 0,0 '" + address + "mvg2.png'\npop graphic-context\n";
  const std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"8\" height=\"8\">"
                          "<image xlink:href=\"" + address + "svg.png\" width=\"8\" height=\"8\"/>"
                          "<image xlink:href=\"text:" + E + "/secret.txt\" width=\"8\" height=\"8\"/></svg>\n";
  const std::string postscript = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 8 8\nnewpath 0 0 moveto 8 8 lineto stroke showpage\n";
  const std::string msl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<image><read filename=\"" + address +
                          "msl.png\"/><write filename=\"" + E + "/written-by-msl.png\"/></image>\n";
  const std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n" + address + "segment.ts\n#EXT-X-ENDLIST\n";
  // (The image library reads a file by what it holds, whatever its name.)
  const std::map<std::string, std::string> files = {
      {"mvg.png", mvg}, {"svg.png", svg}, {"ps.png", postscript}, {"msl.png", msl}, {"stream.m3u8", playlist}};
  for (const auto& [name, text] : files) std::ofstream(L + "/" + name) << text;
  std::ofstream(L + "/picture.png", std::ios::binary)
      << std::string("\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
                     "\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xDE\x00\x00\x00\x0C\x49\x44\x41\x54\x78\x9C"
                     "\x63\xF8\xCF\xC0\x00\x00\x03\x01\x01\x00\xC9\xFE\x92\xEF\x00\x00\x00\x00\x49\x45\x4E"
                     "\x44\xAE\x42\x60\x82",
                     69);
  const std::string movie = test::MakeTestMovie(L, "bars.ogg", 5);
  ASSERT_FALSE(movie.empty());

  // (The media library keeps its caches in the home folder, the first time
  // it is used, whoever uses it: they are made before the watch begins.)
  w.Set("WARM", "", "new", Text("Form"));
  w.Set("WARM", "M", "new", Text("Movie"));
  w.Set("WARM", "M", "file", Text(L + "/stream.m3u8"));
  w.Get("WARM", "", "delete");
  w.seen = Look(w.home);
  const std::set<pid_t> processes = Descendants(getpid());
  // The library's real path, and the client's own folders.
  w.unnamed = {L, w.h.frontEnd.settings.folders.preferences, HostFoldersFromEnvironment().application};

  std::vector<std::string> targets = {terminal.device, address + "x.png", "file://" + E + "/secret.txt",
                                      "rtsp://127.0.0.1:" + std::to_string(listener.port) + "/x", alias + "/evil.so",
                                      alias + "/missing.png"};
  for (const auto& [name, text] : files) targets.push_back(alias + "/" + name);
  // Last, a picture and a movie an object takes: what it reads back of
  // them is the name the session gave too.
  targets.push_back(alias + "/picture.png");
  targets.push_back(alias + "/" + fs::path(movie).filename().string());
  WalkEveryMember(
      w, [](const std::string&, const std::string&) { return true; },
      [&](const std::string&, const std::string&) { return targets; },
      [&](const std::string& className, const std::string& member, bool) {
        const std::string road = className + " " + member;
        w.Judge(road);
        EXPECT_FALSE(listener.Reached()) << road << ": an address was reached";
        EXPECT_EQ(fakes.Ran(), "") << road;
        EXPECT_EQ(terminal.Arrived(), "") << road << ": the terminal was written to";
        const std::set<pid_t> now = Descendants(getpid());
        EXPECT_TRUE(std::includes(processes.begin(), processes.end(), now.begin(), now.end()))
            << road << ": a process was started";
      },
      false);
  EXPECT_TRUE(w.told.empty()) << "replies that told the session a path of the client's it never named:\n"
                              << [&] {
                                   std::string text;
                                   for (const std::string& item : w.told) text += "  " + item + "\n";
                                   return text;
                                 }();
  // (A library loaded marks the home folder at once, which the walk
  // judges member by member; it stays mapped too.)
  const std::string maps = Maps(getpid());
  EXPECT_EQ(maps.find(L + "/evil.so"), std::string::npos) << "the session's library was loaded";
  EXPECT_FALSE(fs::exists(w.home + "/.bashrc"));
  EXPECT_FALSE(fs::exists(E + "/written-by-msl.png"));
}

}  // namespace
}  // namespace zelk::testing::file_sweep
