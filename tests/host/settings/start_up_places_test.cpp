// The places where files are read unasked: every row of the table found
// from an environment and settings that put its place in a home folder of
// the test's own, a file there (or the file itself) taken for one, and
// ZELK's own workspace folders, which lie inside such places, taken for
// none.
#include "host/settings/start_up_places.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "support/temporary_folder.h"

namespace zelk::testing {
namespace {

namespace fs = std::filesystem;

// Whether the row's places are files rather than folders.
bool NamesFiles(const StartUpPlaceRow& row) {
  if (row.source == PlaceSource::kEnvironmentFiles) return true;
  const std::string_view name = row.name;
  return row.source == PlaceSource::kZelkPlace &&
         (name == "settings files" || name == "keymap files" || name == "home page");
}

// A user's home as the test sets it up: every variable of the table names
// a place of its own in it (two, for a list), and the settings name ZELK's
// files there.
struct Home {
  test::TemporaryFolder folder;
  std::string home = fs::canonical(folder.path()).string();
  std::map<std::string, std::string> variables;
  Settings settings{HostFolders{home + "/config/ZELK", home + "/data/ZELK/workspaces", home + "/app"}};

  Home() {
    variables["HOME"] = home;
    for (const StartUpPlaceRow& row : kStartUpPlaceRows) {
      const std::string place = home + "/env/" + row.name;
      switch (row.source) {
        case PlaceSource::kEnvironmentFolder: variables[row.name] = place; break;
        case PlaceSource::kEnvironmentList: variables[row.name] = place + ":" + place + "-2"; break;
        case PlaceSource::kEnvironmentFiles: variables[row.name] = place + ".1 " + place + ".2"; break;
        default: break;
      }
    }
    LoadDefaultSettings(settings);
    settings.block.library10 = home + "/app/ws";
    settings.preferenceFilePath = home + "/elsewhere/prefs";
    settings.desktopIniPath = home + "/elsewhere/desktop";
    settings.otherIniPath = home + "/elsewhere/other";
    settings.block.std_keymap = home + "/keys/standard.kmap";
    settings.block.unified_keymap = " " + home + "/keys/unified.kmap ";
    settings.block.home_page = "file://" + home + "/pages/start.htm#top";
  }
  StartUpPlaces Find() const {
    return FindStartUpPlaces(settings, [this](const char* name) -> const char* {
      const auto found = variables.find(name);
      return found == variables.end() ? nullptr : found->second.c_str();
    });
  }
};

TEST(StartUpPlaces, EveryRowsPlaceHoldsFilesReadUnasked) {
  Home h;
  const StartUpPlaces found = h.Find();
  std::set<const StartUpPlaceRow*> rowsFound;
  for (const StartUpPlace& place : found.places) {
    rowsFound.insert(place.row);
    SCOPED_TRACE(std::string(place.row->name) + ": " + place.path);
    // The place's files: a hidden one of a folder whose hidden entries it
    // is, the file itself, or one in the folder at any depth.
    std::vector<std::string> files;
    if (place.hiddenEntries) files = {place.path + "/.bash_login", place.path + "/.config/autostart/x.desktop"};
    else if (NamesFiles(*place.row)) files = {place.path};
    else files = {place.path + "/x", place.path + "/deeper/libgstx.so"};
    for (const std::string& file : files) EXPECT_NE(StartUpPlaceOf(found, file), nullptr) << file;
    // The folder that holds the place takes it along when renamed or
    // removed.
    if (place.path != "/") EXPECT_NE(StartUpPlaceOf(found, fs::path(place.path).parent_path().string()), nullptr);
  }
  for (const StartUpPlaceRow& row : kStartUpPlaceRows) {
    EXPECT_TRUE(rowsFound.count(&row)) << row.name << " gives no place";
    EXPECT_GT(std::string_view(row.why).size(), 10u) << row.name;
  }
}

TEST(StartUpPlaces, TheFilesOfTheUsersAndZelksOwnWorkLieInNone) {
  Home h;
  const std::string home = h.home;
  // ZELK's default library where the XDG rules put it: inside the data
  // folder, itself among the home folder's hidden entries.
  Home standard;
  standard.settings.folders = {standard.home + "/.config/ZELK", standard.home + "/.local/share/ZELK/workspaces",
                               standard.home + "/app"};
  // ZELK's folders given elsewhere than where it lays them out: the folders
  // above them are the user's, no settings or data folder.
  Home given;
  given.settings.folders = {given.home + "/prefs", given.home + "/workspaces", given.home + "/app"};
  struct Case {
    const Home& home;
    std::string path;
    bool readUnasked;
  } cases[] = {
      {given, given.home + "/lib/new.txt", false},
      {given, given.home + "/NOTES.txt", false},
      {given, given.home + "/prefs/ZELK Preferences", true},
      {h, home + "/NOTES.txt", false},
      {h, home + "/work/data.csv", false},
      {h, home + "/work/bin/tool", false},
      {h, home + "/Documents/report.txt", false},
      {h, home + "/data/ZELK/workspaces/MYWS", false},
      {h, home + "/app/ws/MYWS", false},
      {standard, standard.home + "/.local/share/ZELK/workspaces/MYWS", false},
      {standard, standard.home + "/.local/share/ZELK/workspaces/sub/DATA", false},
      // Beside ZELK's own folders, inside the places that hold them.
      {h, home + "/data/ZELK/registry.bin", true},
      {h, home + "/data/gstreamer-1.0/plugins/libgstx.so", true},
      {h, home + "/config/autostart/x.desktop", true},
      {h, home + "/app/help/HTML/ch.htm", true},
      {h, home + "/app/processors/ap100.so", true},
      {standard, standard.home + "/.local/share/applications/x.desktop", true},
      {standard, standard.home + "/.local/share/ZELK/other", true},
      {standard, standard.home + "/.local/bin/x", true},
      {standard, standard.home + "/.config/ZELK/ZELK Preferences", true},
      // The home folder's hidden entries, at any depth; ~/bin.
      {h, home + "/.bash_login", true},
      {h, home + "/.ssh/authorized_keys", true},
      {h, home + "/.magick/delegates.xml", true},
      {h, home + "/bin", true},
      {h, home + "/bin/tool", true},
      // ZELK's files the settings name.
      {h, home + "/keys/unified.kmap", true},
      {h, home + "/keys/other.kmap", false},
      {h, home + "/pages/start.htm", true},
      {h, home + "/elsewhere/desktop", true},
      // A folder that holds a place takes it along.
      {h, home, true},
      {h, home + "/env", true},
      {h, home + "/app", true},
      {h, home + "/keys", true},
  };
  for (const Case& c : cases) {
    const StartUpPlaces found = c.home.Find();
    const StartUpPlaceRow* row = StartUpPlaceOf(found, c.path);
    EXPECT_EQ(row != nullptr, c.readUnasked) << c.path << (row ? std::string(": ") + row->name : std::string());
  }
}

TEST(StartUpPlaces, ASearchPathsEmptyOrRelativeFolderIsTheCurrentOne) {
  Home h;
  // The current folder: one of the test's own (the tests run in the
  // program's folder, itself a place).
  const fs::path before = fs::current_path();
  fs::create_directories(h.home + "/here");
  fs::current_path(h.home + "/here");
  struct Back {
    fs::path to;
    ~Back() { fs::current_path(to); }
  } back{before};
  const std::string here = h.home + "/here";
  for (const char* path : {":/usr/bin", "/usr/bin:", "/usr/bin::/bin", ".:/usr/bin"}) {
    h.variables["PATH"] = path;
    EXPECT_NE(StartUpPlaceOf(h.Find(), here + "/x"), nullptr) << path;
  }
  h.variables["PATH"] = "/usr/bin:/bin";
  h.variables["LD_LIBRARY_PATH"] = "lib";
  EXPECT_EQ(StartUpPlaceOf(h.Find(), here + "/x"), nullptr);
  EXPECT_NE(StartUpPlaceOf(h.Find(), here + "/lib/libx.so"), nullptr);
}

TEST(StartUpPlaces, APlaceIsFoundWhereItsLinksLead) {
  Home h;
  // The variable names the place through a link, and by a path with "."
  // and ".." in it.
  fs::create_directories(h.home + "/real/plugins");
  fs::create_symlink(h.home + "/real", h.home + "/linked");
  h.variables["GST_PLUGIN_PATH"] = h.home + "/linked/./x/../plugins";
  const StartUpPlaces found = h.Find();
  const StartUpPlaceRow* row = StartUpPlaceOf(found, h.home + "/real/plugins/libgstx.so");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(std::string(row->name), "GST_PLUGIN_PATH");
  EXPECT_EQ(ResolvedAsFarAsItGoes(h.home + "/linked/plugins/not/yet"), h.home + "/real/plugins/not/yet");
  EXPECT_EQ(ResolvedAsFarAsItGoes("relative/path"), "");
}

TEST(StartUpPlaces, AHiddenNameBelowAFolderIsOneBeginningWithADot) {
  const struct {
    const char* path;
    const char* folder;
    bool hidden;
  } cases[] = {
      {"/h/work/.envrc", "/h", true},          {"/h/.git/hooks/pre-commit", "/h", true},
      {"/h/work/x.txt", "/h", false},          {"/h/work/a.b.c", "/h", false},
      {"/h/.hidden", "/h/.hidden", false},     {"/h/.lib/ws/MYWS", "/h/.lib/ws", false},
      {"/h/.lib/ws/.x", "/h/.lib/ws", true},   {"/other/.x", "/h", false},
      {"/.profile", "/", true},
  };
  for (const auto& c : cases) EXPECT_EQ(HiddenBelow(c.path, c.folder), c.hidden) << c.path << " below " << c.folder;
}

// Every row names the files it says, whatever the case of their letters
// and the folder; the names of the user's and the session's own work are
// none.
TEST(CodeNames, EveryRowNamesItsFilesAndOrdinaryNamesNone) {
  for (const CodeNameRow& row : kCodeNameRows) {
    SCOPED_TRACE(row.name);
    const std::string name = row.kind == CodeNameKind::kEnding ? std::string("json") + row.name : row.name;
    EXPECT_EQ(CodeNameOf("/home/u/Documents/" + name), &row);
    EXPECT_EQ(CodeNameOf(name), &row);
    std::string upper = name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(CodeNameOf("/home/u/" + upper), nullptr);
    // Only the last name counts: a folder of such a name holds ordinary files.
    EXPECT_EQ(CodeNameOf("/home/u/" + name + "/notes.txt"), nullptr);
    if (row.kind == CodeNameKind::kWholeName) EXPECT_EQ(CodeNameOf("/home/u/my" + name), nullptr);
  }
  for (const char* name : {"NOTES.txt", "data.csv", "WS", "CONTINUE", "PIC1.png", "ACCOUNTS.aqf", "py", "so",
                           "notes.python", "Makefile.txt", "report.pdf", "json.txt", "setup.py.txt"})
    EXPECT_EQ(CodeNameOf(std::string("/home/u/Documents/") + name), nullptr) << name;
  for (const char* name : {"json.py", "sitecustomize.py", "conftest.py", "Makefile", "makefile", "setup.py",
                           "libx.so", "x.pth", "CMakeLists.txt", "package.json", "build.gradle", "Gemfile"})
    EXPECT_NE(CodeNameOf(std::string("/home/u/Documents/") + name), nullptr) << name;
}

}  // namespace
}  // namespace zelk::testing
