// Every member and method of every ⎕WI class that takes a text or a file
// name keeps the program's text whole on its road out of the interpreter
// (read back, a file on the disc under the text's UTF-8, the clipboard's
// Unicode text, the window's title as the desktop gets it), or refuses it
// with DOMAIN ERROR and the reason: never a shorter text and success.
//
// The test walks the class table and, for each class it can make, every
// member the class says it has.  A member that takes a plain text and is
// not in the table below fails the test, so that a new member cannot skip
// the sweep; so does a row whose class no longer has the member.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "components/base/message_box_hook.h"
#include "components/model/form.h"
#include "base/unicode_map.h"
#include "host/exchange/host_text.h"
#include "platform/os/clipboard.h"
#include "platform/os/window.h"
#include "support/temporary_folder.h"
#include "support/test_movies.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/model/qwi_object_tree.h"
#include "wi/model/qwi_system_object.h"
#include "wi/qwi_test_support.h"

// Named apart: the sanitized build compiles tests in batches.
namespace zelk::qwi_test::text_sweep {
namespace {

namespace fs = std::filesystem;

// Where a member's text goes, and how the test sees it there.
enum class Road {
  kKept,         // the object keeps it: read back whole
  kSecret,       // a password: kept, and read back as nothing
  kShown,        // a control shows it: read back whole
  kCaption,      // a control's caption: read back whole, "&&" standing for "&"
  kList,         // a list's items, one per text: read back as the list's only item
  kRows,         // a list's items, a text each (split at its line ends): read back as
                 // the one row of a character matrix
  kSelText,      // the selection's text: the control's text (empty before) is it then
  kCell,         // a grid cell's, given after its row and column: read back from the cell
  kNode,         // a tree node's, in a row of the list (id, level, text): read back from the list
  kNodeInserted, // a node's inserted at the root, in a row of its own: read back from the list
  kNodeLabel,    // a node's label, given after the word and the node's id: read back from the list
  kPair,         // a host's, before its port: read back as the first item
  kTitle,        // a window's title: read back whole, and the desktop's title is its UTF-8
  kFileRead,     // names a file the object reads: the file of the name's UTF-8 is read
  kFileWritten,  // names a file the object writes: the file is on the disc under the name's UTF-8
  kFolder,       // names a file or folder a dialog starts from: read back whole
  kClipboard,    // the clipboard's text: read back whole, and the system's Unicode text is its UTF-8
  kFont,         // a font's name: the family named reads back, or the font the object
                 // had for a name no family has, never a family the name is cut to
  kWord,         // one of a few words: any other text is refused
  kRefused,      // never assigned
  kIgnored,      // a method that takes no argument, and ignores one
  kWire,         // sent to a server: what goes on the wire is checked against the
                 // object's own loopback server (tests/wi/net)
};

struct TextMember {
  const char* className;  // "*": every class that has the member
  const char* member;
  Road road;
};

constexpr int kTreeList = 11;

// A class's own row comes before a row for every class.
constexpr TextMember kTextMembers[] = {
    // Titles of windows: the forms', and those of the boxes and dialogs
    // when they show.
    {"Form", "caption", Road::kTitle},
    {"Dialog", "caption", Road::kTitle},
    {"Document", "caption", Road::kTitle},
    {"MsgBox", "caption", Road::kTitle},
    {"OpenFile", "caption", Road::kTitle},
    {"SaveFile", "caption", Road::kTitle},
    {"ChooseDir", "caption", Road::kTitle},
    // Texts controls show and keep.
    {"Edit", "caption", Road::kShown},
    {"Edit", "text", Road::kShown},
    {"Edit", "seltext", Road::kSelText},
    {"Document", "text", Road::kShown},
    {"Document", "seltext", Road::kSelText},
    {"RichEdit", "text", Road::kShown},
    {"RichEdit", "seltext", Road::kSelText},
    {"Combo", "text", Road::kShown},
    {"MsgBox", "text", Road::kShown},
    {"OpenFile", "filter", Road::kShown},
    {"SaveFile", "filter", Road::kShown},
    {"Chart", "caption", Road::kShown},
    {"Chart", "subtitle", Road::kShown},
    {"Chart", "note", Road::kShown},
    {"Chart", "xaxislabel", Road::kShown},
    {"Chart", "yaxislabel", Road::kShown},
    {"Chart", "yaltaxislabel", Road::kShown},
    {"Series", "caption", Road::kShown},
    {"Menu", "caption", Road::kCaption},
    {"List", "list", Road::kRows},
    {"Combo", "list", Road::kRows},
    {"Chart", "xlabels", Road::kList},
    {"Chart", "ylabels", Road::kList},
    {"Chart", "yaltlabels", Road::kList},
    {"Grid", "text", Road::kCell},
    {"Grid", "value", Road::kCell},
    {"Grid", "format", Road::kCell},
    {"Tree", "list", Road::kNode},
    {"Tree", "insertnodes", Road::kNodeInserted},
    {"Tree", "setinfo", Road::kNodeLabel},
    {"Printer", "caption", Road::kKept},
    // File and folder names.
    {"Image", "file", Road::kFileRead},
    {"Image", "load", Road::kFileRead},
    {"Image", "save", Road::kFileWritten},
    {"Picture", "file", Road::kFileRead},
    {"Movie", "file", Road::kFileRead},
    {"RichEdit", "load", Road::kFileRead},
    {"RichEdit", "save", Road::kFileWritten},
    {"Chart", "save", Road::kFileWritten},
    {"OpenFile", "file", Road::kFolder},
    {"OpenFile", "default", Road::kFolder},
    {"SaveFile", "file", Road::kFolder},
    {"SaveFile", "default", Road::kFolder},
    {"ChooseDir", "directory", Road::kFolder},
    {"Getmail", "path", Road::kFolder},
    {"Sendmail", "attachments", Road::kList},
    // Font names.
    {"RichEdit", "selfont", Road::kFont},
    {"Chart", "fonttitle", Road::kFont},
    {"Chart", "fontnote", Road::kFont},
    {"Chart", "fontaxis", Road::kFont},
    {"Chart", "fontlegend", Road::kFont},
    // The clipboard.
    {"System", "text", Road::kClipboard},
    {"System", "unicode", Road::kClipboard},
    // The network objects' texts.
    {"Getmail", "host", Road::kKept},
    {"Getmail", "user", Road::kKept},
    {"Getmail", "password", Road::kSecret},
    {"Sendmail", "host", Road::kKept},
    {"Sendmail", "user", Road::kKept},
    {"Sendmail", "password", Road::kSecret},
    {"Sendmail", "body", Road::kKept},
    {"Sendmail", "from", Road::kKept},
    {"Sendmail", "to", Road::kKept},
    {"Sendmail", "cc", Road::kKept},
    {"Sendmail", "bcc", Road::kKept},
    {"Sendmail", "replyto", Road::kKept},
    {"Sendmail", "subject", Road::kKept},
    {"HTTPClient", "user", Road::kKept},
    {"HTTPClient", "password", Road::kSecret},
    {"HTTPClient", "referrer", Road::kKept},
    {"HTTPClient", "proxy", Road::kPair},
    {"HTTPClient", "get", Road::kWire},
    {"HTTPClient", "post", Road::kWire},
    {"HTTPClient", "head", Road::kWire},
    {"Socket", "send", Road::kWire},
    // Words, and members that take no text.
    {"RichEdit", "selalign", Road::kWord},
    {"RichEdit", "selbullet", Road::kWord},
    {"Image", "format", Road::kWord},
    {"Image", "transform", Road::kWord},
    {"APL", "host", Road::kWord},
    {"System", "name", Road::kRefused},
    {"Scroll", "color", Road::kIgnored},
    {"Printer", "eject", Road::kIgnored},
    {"Printer", "open", Road::kIgnored},
    {"Printer", "abort", Road::kIgnored},
    {"Grid", "editstart", Road::kIgnored},
    {"Page", "order", Road::kIgnored},  // anything but one number
    // Every class's.
    {"*", "caption", Road::kCaption},
    {"*", "tooltip", Road::kShown},
    {"*", "font", Road::kFont},
    {"*", "sourceformats", Road::kList},
    {"*", "targetformats", Road::kList},
    {"*", "name", Road::kKept},
    {"*", "data", Road::kKept},
};

// The classes made here: each class of the table once, under the parent it
// needs.  The Browser shows its pages through a helper on X
// (tests/x11/browser_journeys.cpp); ChooseFont and OLEContainer have no
// maker.
const std::set<std::string> kNotMadeHere = {"Browser", "ChooseFont", "OLEContainer"};
const std::map<std::string, std::string> kParentClass = {{"Page", "Selector"}, {"Series", "Chart"}};
const std::set<std::string> kTopLevel = {"Form", "Dialog", "Document", "Timer", "Printer",
                                         "MsgBox", "OpenFile", "SaveFile", "ChooseDir", "ChooseColor",
                                         "APL", "Image", "Socket", "Getmail", "Sendmail", "HTTPClient"};
// Methods that run a dialog, a modal loop or a print job, or tear the
// object down: never called with a text here (those that take one are in
// the table).
const std::set<std::string> kNotProbed = {"wait", "show", "delete", "close", "hide", "print",
                                          "focus", "popup", "modal", "reset", "execute", "open",
                                          "sendmessage", "connect", "listen", "accept", "stop",
                                          "play", "dialog", "signal"};

// A text longer than a fixed buffer of 255 characters holds, and within
// the 1023 that most members take.
std::string LongText() {
  std::string text;
  while (text.size() < 600) text += HostTextToInternal("Grüße ⍴⍬ long text ");
  return text;
}

// The texts every member is given, in UTF-8 where they have a Unicode
// form: an APL character beyond ASCII and the host set, a NUL inside,
// letters beyond ASCII, and every character of the interpreter.
struct Value {
  const char* what;
  std::string internal;
  bool mustGo;  // every road out takes it
};

std::vector<Value> Values(const std::string& prefix) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += char(c);
  // ⍬ right after the prefix: a text cut there is the prefix alone (a
  // font family, a folder).
  return {{"⍬", HostTextToInternal(prefix + "⍬a⍬b"), true},
          {"a NUL", HostTextToInternal(prefix + "a") + '\0' + HostTextToInternal("b"), false},
          {"ü", HostTextToInternal(prefix + "Grüße"), true},
          {"⎕AV", HostTextToInternal(prefix) + all, false},
          {"a long text", HostTextToInternal(prefix) + LongText(), false}};
}

// The forms in which members take a text: plain, and inside the nested
// arguments they take (a list of texts, a text with a number before or
// after it, a cell's row, column and text, a tree's row of id, level and
// text).
std::vector<std::pair<std::string, Bytes>> TextProbes(const std::string& text) {
  return {{"plain", Text(text)},
          {"in a list", Nested({Text(text)})},
          {"before a number", Nested({Text(text), Int(1)})},
          {"after a number", Nested({Int(1), Text(text)})},
          {"after a row and a column", Nested({Int(1), Int(1), Text(text)})},
          {"in a row of a matrix", NestedArray({1, 3}, {Int(1), Int(1), Text(text)})}};
}

// Item k of a nested matrix, as text.
std::string MatrixItemText(const uint8_t* array, uint32_t k) {
  return TextOf(array + Word(array + 20 + 4 * k));
}

// The first item of a nested result, when it is a character vector.
std::string FirstText(const uint8_t* array) {
  if (uint8_t(Word(array + 8)) != xarray::kNested || Word(array + 12) == 0) return "(none)";
  return TextOf(array + Word(array + 16));
}

std::string Utf8(const std::string& internal) {
  std::string out;
  for (char c : internal) AppendUtf8(out, HostTextCharacter(uint8_t(c)));
  return out;
}

class TextMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the objects keep in the home folder (a print job's pages) goes
    // into the test's own.
    savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.path().c_str(), 1);
    InstallWindowingObjects(h.frontEnd);
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.SessionReady());
    system = std::make_unique<QwiSystemObject>(&site, *h.frontEnd.FirstShell()->task);
    site.system = system.get();
    SetMessageBoxHook([](const std::string&, const std::string&, int32_t) { return 1; });
    folder = home.path() + "/files";
    fs::create_directories(folder);
  }
  void TearDown() override {
    if (system) system->Destroy();
    SetMessageBoxHook(nullptr);
    setenv("HOME", savedHome.c_str(), 1);
  }

  // Makes an object of the class, under the parent it needs; null when
  // the class cannot be made.
  QwiObj* Make(const std::string& className) {
    if (className == "System") return system.get();
    std::vector<std::string> chain;  // the classes from the top level down
    if (!kTopLevel.count(className)) {
      chain.push_back("Form");
      if (const auto needed = kParentClass.find(className); needed != kParentClass.end())
        chain.push_back(needed->second);
    }
    chain.push_back(className);
    const std::string number = std::to_string(++made);
    std::string first, rest;
    for (size_t k = 0; k < chain.size(); ++k) {
      const std::string name = "O" + number + "L" + std::to_string(k);
      if (k == 0) {
        first = name;
      } else {
        rest += (rest.empty() ? "" : ".") + name;
      }
      if (QwiCreateObject(system.get(), Internal(first), Internal(rest), Arg(Text(Internal(chain[k])))) != 0)
        return nullptr;
    }
    return QwiFindObject(&site, Internal(first), Internal(rest));
  }
  // Destroys the object, with the objects it was made under.
  void Unmake(QwiObj* object) {
    if (object == system.get()) return;
    while (object->parent != nullptr && !object->parent->IsSystem()) object = object->parent;
    object->Destroy();
  }

  std::string Read(QwiObj* object, int member) {
    std::vector<uint8_t> result(1 << 16);
    const int code = object->Get(member, result.data(), int64_t(result.size()));
    EXPECT_EQ(code, 0) << QwiMemberName(member);
    return code == 0 ? TextOf(result.data()) : std::string("(unread)");
  }
  // What the member holds now, read its road's way; a text in brackets
  // when it cannot be read so.
  std::string ReadBack(QwiObj* object, int m, Road road) {
    std::vector<uint8_t> result(1 << 16);
    const auto got = [&](int code) {
      EXPECT_EQ(code, 0) << QwiMemberName(m);
      return code == 0;
    };
    switch (road) {
      case Road::kSelText: return Read(object, 0);
      case Road::kCell: {
        if (!got(object->Set(m, Arg(Nested({Int(1), Int(1)})))) || !system->pendingLargeResult) return "(unread)";
        const std::string text = MatrixItemText(system->pendingLargeResult->data(), 0);
        system->pendingLargeResult.reset();
        return text;
      }
      case Road::kNode:
      case Road::kNodeInserted:
      case Road::kNodeLabel:
        return got(object->Get(kTreeList, result.data(), int64_t(result.size()))) ? MatrixItemText(result.data(), 2)
                                                                                    : "(unread)";
      case Road::kRows:
        if (!got(object->Get(m, result.data(), int64_t(result.size())))) return "(unread)";
        if (Word(result.data() + 8) != (0x80000u | xarray::kCharacter) || Word(result.data() + 12) != 1)
          return "(not one row: " + std::to_string(Word(result.data() + 12)) + ")";
        return std::string(reinterpret_cast<const char*>(result.data() + 20), Word(result.data() + 16));
      case Road::kList: {
        if (!got(object->Get(m, result.data(), int64_t(result.size())))) return "(unread)";
        const std::vector<std::string> items = TextsOf(result.data());
        return items.size() == 1 ? items[0] : "(items: " + std::to_string(items.size()) + ")";
      }
      case Road::kFont:
      case Road::kPair:
        return got(object->Get(m, result.data(), int64_t(result.size()))) ? FirstText(result.data()) : "(unread)";
      default: return Read(object, m);
    }
  }

  testing::AppHarness h;
  FakeSite site;
  std::unique_ptr<QwiSystemObject> system;
  test::TemporaryFolder home;
  std::string folder;
  std::string savedHome;
  int made = 0;
};

// What the files of a class's file members are: the ending a name gets
// (the format of what is written), and what a file the object reads holds.
struct FileKind {
  const char* ending;
  std::function<void(const std::string& path)> write;
};

const TextMember* RowOf(const std::string& className, const std::string& member) {
  for (const TextMember& row : kTextMembers)
    if (row.className == className && row.member == member) return &row;
  for (const TextMember& row : kTextMembers)
    if (std::string(row.className) == "*" && row.member == member) return &row;
  return nullptr;
}

std::string Doubled(const std::string& internal) {
  const char ampersand = char(HostToInternalChar('&'));
  std::string out;
  for (char c : internal) {
    out += c;
    if (c == ampersand) out += c;
  }
  return out;
}


TEST_F(TextMembers, EveryTextMemberKeepsItsTextWholeOrSaysWhyNot) {
  // The files the objects read: a picture, a text, a movie.
  const std::string png = folder + "/plain.png";
  {
    QwiObj* image = Make("Image");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Set(75, Arg(Array(xarray::kInteger, {2, 3}, Data<int32_t>({255, 0, 255, 0, 255, 0})))), 0);
    ASSERT_EQ(image->Set(324, Arg(Text(Internal(png)))), 0) << (site.failures.empty() ? "" : site.failures[0]);
  }
  const std::string movie = test::MakeTestMovie(folder, "plain.ogg", 2, false);
  ASSERT_FALSE(movie.empty());
  const auto copyOf = [](const std::string& from) {
    return [from](const std::string& path) { fs::copy_file(from, path, fs::copy_options::overwrite_existing); };
  };
  const auto textFile = [](const std::string& path) { std::ofstream(path) << "text"; };
  const std::map<std::string, FileKind> files = {
      {"Image", {".png", copyOf(png)}},   {"Picture", {".png", copyOf(png)}},
      {"RichEdit", {".txt", textFile}},   {"Movie", {".ogg", copyOf(movie)}},
      {"Chart", {".pict", nullptr}},
  };
  // What a class's object needs before it writes a file (an image before
  // any member that works on one), and a popup before its text is one of
  // its items.
  const auto prepare = [](const std::string& className, QwiObj* object, const std::string& text) {
    if (className == "Image")
      ASSERT_EQ(object->Set(75, Arg(Array(xarray::kInteger, {1, 1}, Data<int32_t>({255})))), 0);
    if (className == "RichEdit") ASSERT_EQ(object->Set(0, Arg(Text(Internal("text")))), 0);
    if (className == "Chart") ASSERT_EQ(object->Set(1, Arg(Ints({0, 0, 60, 80}))), 0);
    if (className == "Combo") object->Set(11, Arg(Text(text)));
  };

  std::set<int> classesSeen;
  std::set<std::pair<std::string, std::string>> rowsMet;
  for (const QwiNameRow& classRow : QwiClassTable()) {
    if (!classesSeen.insert(classRow.number).second) continue;
    const std::string className(classRow.name);
    if (kNotMadeHere.count(className)) continue;
    QwiObj* described = Make(className);
    EXPECT_NE(described, nullptr) << className << " cannot be made";
    if (described == nullptr) continue;
    uint8_t memberFlags[qwi::kMemberCount] = {}, eventFlags[qwi::kEventCount] = {};
    described->Describe(memberFlags, eventFlags);

    for (int m = 0; m < qwi::kMemberCount; ++m) {
      if (!memberFlags[m]) continue;
      const std::string member(QwiMemberName(m));
      SCOPED_TRACE(className + " " + member);
      const TextMember* row = RowOf(className, member);
      if (row == nullptr) {
        // Not in the table: it must take no text, plain or inside any of
        // the nested arguments members take.
        if (kNotProbed.count(member)) continue;
        QwiObj* object = Make(className);
        if (object == nullptr) continue;
        for (const auto& [form, argument] : TextProbes(Internal("zq"))) {
          site.failures.clear();
          EXPECT_NE(object->Set(m, Arg(argument)), 0) << "takes a text (" << form << "), and is not in the table";
        }
        Unmake(object);
        continue;
      }
      rowsMet.insert({row->className, member});
      if (row->road == Road::kIgnored || row->road == Road::kWire) continue;
      const auto file = files.find(className);
      const bool named = row->road == Road::kFileRead || row->road == Road::kFileWritten;
      // A font's name: a family the tests have, and more after it (the
      // family alone is the name cut short).
      const std::string family = row->road == Road::kFont ? "DejaVu Sans" : "";
      for (const Value& value : Values(named ? folder + "/" : family)) {
        SCOPED_TRACE(value.what);
        QwiObj* object = className == "System" ? system.get() : Make(className);
        if (object == nullptr) continue;
        const std::string ending = named && file != files.end() ? file->second.ending : "";
        const std::string text = value.internal + Internal(ending);
        if (row->road == Road::kFileWritten || className == "Image" ||
            (className == "Combo" && (member == "text" || member == "caption")))
          prepare(className, object, text);
        const std::string onDisc = Utf8(text);
        if (named) {
          for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind("plain", 0) != 0) fs::remove(entry.path());
          if (row->road == Road::kFileRead && value.mustGo) file->second.write(onDisc);
        }
        const std::string before = row->road == Road::kFont ? ReadBack(object, m, Road::kFont) : "";
        site.failures.clear();
        const std::string given = row->road == Road::kCaption ? Doubled(text) : text;
        Bytes argument = Text(given);
        if (row->road == Road::kList) argument = Nested({Text(given)});
        if (row->road == Road::kCell) argument = Nested({Int(1), Int(1), Text(given)});
        if (row->road == Road::kNode) argument = NestedArray({1, 3}, {Int(1), Int(1), Text(given)});
        if (row->road == Road::kNodeInserted)
          argument = Nested(
              {Text(Internal("root")), Text(Internal("last")), NestedArray({1, 3}, {Int(1), Int(1), Text(given)})});
        if (row->road == Road::kNodeLabel) {
          ASSERT_EQ(object->Set(kTreeList, Arg(NestedArray({1, 3}, {Int(1), Int(1), Text(Internal("node"))}))), 0);
          argument = Nested({Text(Internal("label")), Int(1), Text(given)});
        }
        if (row->road == Road::kPair) argument = Nested({Text(given), Int(8080)});
        const int code = object->Set(m, Arg(argument));
        if (code != 0) {
          EXPECT_FALSE(value.mustGo && row->road != Road::kWord && row->road != Road::kRefused)
              << "refused (" << code << ")"
              << (site.failures.empty() ? "" : ": " + site.failures[0]);
          // Refused: with the reason, unless the text is no word the
          // member knows or is longer than it takes.
          if (row->road != Road::kWord && row->road != Road::kRefused && code != qwi_error::kLength)
            EXPECT_FALSE(site.failures.empty()) << "refused (" << code << ") without a reason";
          Unmake(object);
          continue;
        }
        EXPECT_NE(row->road, Road::kWord) << "took a text that is no word";
        EXPECT_NE(row->road, Road::kRefused) << "took a text";
        switch (row->road) {
          case Road::kSecret: EXPECT_EQ(ReadBack(object, m, row->road), ""); break;
          case Road::kFont: {
            // The family named, or the font the object had for a name no
            // family has; never the family the name begins with.
            const std::string name = ReadBack(object, m, row->road);
            EXPECT_TRUE(name == text || name == before) << name;
            EXPECT_NE(name, HostTextToInternal("DejaVu Sans"));
            break;
          }
          case Road::kFileWritten: EXPECT_TRUE(fs::exists(onDisc)) << onDisc; break;
          case Road::kFileRead: break;
          default: EXPECT_EQ(ReadBack(object, m, row->road), text); break;
        }
        if (row->road == Road::kTitle)
          if (auto* form = dynamic_cast<TForm*>(object->nativeControl))
            EXPECT_EQ(form->GetSystemWindow()->Title(), Utf8(text));
        if (row->road == Road::kClipboard) {
          const auto unicode = os::GetClipboardFlavor(os::kFlavorUnicode);
          EXPECT_EQ(unicode ? os::Utf8FromUtf16(*unicode) : std::string("(none)"), Utf8(text));
        }
        Unmake(object);
      }
    }
  }
  // No row stands for a member its class no longer has.
  for (const TextMember& row : kTextMembers)
    if (std::string(row.className) != "*" && !kNotMadeHere.count(row.className))
      EXPECT_TRUE(rowsMet.count({row.className, row.member})) << row.className << " " << row.member;
}

}  // namespace
}  // namespace zelk::qwi_test::text_sweep
