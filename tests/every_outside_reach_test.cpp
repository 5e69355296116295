// Every place in the sources that loads code into the process, starts a
// process, opens a file or device by a name, or hands a file or address to
// a library that reads what it finds there, each with its rule for a
// session on an interpreter server: whatever such a session asks runs in a
// process of this machine (the server's, or the client's for its windows),
// as this machine's user, so each place is refused to it, goes through the
// client's gate, or cannot be reached from it, and the table says which
// and why.  A place the table does not know fails the test (a new loader,
// process, device or library road is given its rule here); so does a row
// that no longer matches anything.
//
// The rules are the sources' own; tests/app/server_session_native_sweep_test.cpp
// walks a hostile server session over the roads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zelk {
namespace {

namespace fs = std::filesystem;

// What a place does, each with the words that show it in the sources.
struct Kind {
  const char* name;
  std::regex words;
};

// Parts of every line any kind's words match: only such a line is given to
// the expressions.
constexpr const char* kClues[] = {"open",  "ffi_call", "exec",   "spawn",  "system(", "fork(",  "clone(",
                                  "subprocess", "ShellCommand", "WatchedProgram", "OpenUrl", "stream",
                                  "tcsetattr", "ioctl(", "Magick", "cups", "gst_", "\"uri\"", "sqlite3", "webkit",
                                  "FT_New", "Fc", "png_", "jpeg_", "SDL_RW", "show_uri", "app_info",
                                  "DlOpen", "CodeBundle", "LoadProcessor", "LoadSqlPlugin", "g_module"};

bool MayMatch(const std::string& code) {
  for (const char* clue : kClues)
    if (code.find(clue) != std::string::npos) return true;
  return false;
}

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"loads code",
       std::regex(R"(\bdlopen\(|\bdlmopen\(|\bDlOpen\(|\bLoadCodeBundle\(|\bLoadProcessor\(|\bLoadSqlPlugin\(|)"
                  R"(\bg_module_open\(|\biconv_open\(|\bffi_call\()")},
      {"starts a process",
       std::regex(R"(\bexec(l|lp|le|v|vp|vpe|ve)\(|\bfexecve\(|\bposix_spawnp?\(|\bpopen\(|(^|[^A-Za-z_.>:])system\(|)"
                  R"(\bfork\(|\bvfork\(|\bclone\(|\bg_spawn_|\bg_subprocess_|\bHostRunShellCommand\(|)"
                  R"(\bStartWatchedProgram\(|\bOpenUrl\()")},
      {"opens a file or device",
       std::regex(R"((^|[^A-Za-z_:.>])(open|openat|fopen|freopen|opendir)\(|std::fopen\(|std::ifstream|std::fstream|)"
                  R"(\btcsetattr\(|\bioctl\()")},
      {"hands a file or address to a library",
       std::regex(R"(\bMagickReadImage\(|\bMagickPingImage\(|\bgst_filename_to_uri\(|\bgst_element_make_from_uri\(|)"
                  R"(\bgst_parse_launch\(|"uri"|\bsqlite3_open|\bwebkit_web_view_load|\bFT_New_Face\(|)"
                  R"(\bFcConfigAppFontAddFile\(|\bpng_init_io\(|\bjpeg_stdio_src\(|\bSDL_RWFromFile\(|)"
                  R"(\bgtk_show_uri|\bg_app_info_launch|\bcupsPrintFile)")},
  };
  return kinds;
}

struct Place {
  const char* file;  // below src/ (or plugins/)
  const char* kind;
  const char* rule;  // for a session on a server
};

constexpr char kCode[] = "loads code";
constexpr char kProcess[] = "starts a process";
constexpr char kFile[] = "opens a file or device";
constexpr char kLibrary[] = "hands a file or address to a library";

// Every place, with its rule for a session on a server.
const std::vector<Place>& Places() {
  static const std::vector<Place> places = {
      // --- code -------------------------------------------------------------------------
      {"host/foreign/code_loading.cpp", kCode, "the loader's wrappers: every caller has its own row"},
      {"host/foreign/code_loading.cpp", kFile, "a bundle's folder, for its library"},
      {"host/foreign/processor_table.cpp", kCode,
       "one processor's library, loaded only for TaskProcessors, which loads none for a server session"},
      {"host/foreign/auxiliary_processors.cpp", kCode,
       "processor 3, the numbered processors and family 20's open: refused to a server session "
       "(TaskProcessors::LoadsNoCode, set from HostCallsElsewhere at every request); 800 loads nothing"},
      {"host/foreign/external_calls.cpp", kCode,
       "⎕NA: a server session's calls never come here; they go to the client, whose gate decides "
       "(server_external_calls), and run there as a local task's"},
      {"host/foreign/sql_interface.cpp", kCode,
       "⎕SQL's plug-in: for a server session one of the server's own, by name only, from a folder no "
       "session can make files in (ServerSessionSqlGate)"},
      {"host/foreign/sql_interface.cpp", kFile, "a plug-in bundle's folder, for its library"},
      {"interpreter/hostcalls/sql_functions.cpp", kCode, "the same plug-in, after ServerSessionSqlGate"},
      {"wi/media/magick_wand.cpp", kCode,
       "the image library, by its own names, started only under ZELK's policy: no delegate program, only "
       "the raster formats the Image object offers"},
      {"wi/net/web_text.cpp", kCode,
       "the system's character converters for a page's charset label: a label holds no '/', so only the "
       "system's own modules load"},

      // --- processes -------------------------------------------------------------------
      {"server/main.cpp", kProcess, "the server's own session processes, one per client that proved the key"},
      {"host/system/shell_runner.cpp", kProcess,
       "⎕HOST and )HOST: a server session's run on the client, only as server_shell_commands allows"},
      {"interpreter/hostcalls/host_functions.cpp", kProcess,
       "⎕HOST: a server session's goes to the client instead (HostCallsElsewhere)"},
      {"interpreter/commands/host_commands.cpp", kProcess,
       ")HOST: a server session's goes to the client instead (HostCallsElsewhere)"},
      {"app/apl_task_remote_host_calls.cpp", kProcess,
       "a server session's shell command, run here only as the client's gate allows (server_shell_commands)"},
      {"platform/webview/webview_host.cpp", kProcess,
       "the web-view helper of a Browser object, which a server session makes only as server_network allows"},
      {"platform/webview/webview_host.cpp", kFile, "the helpers' own folders in the temporary folder"},
      {"platform/os/desktop.cpp", kProcess,
       "the address opener: nothing calls it (a caller would be listed here as a place of its own)"},
      {"environment/help/home_page.cpp", kProcess,
       "the help's home page in the user's browser, from the user's own menu commands only"},

      // --- files and devices -----------------------------------------------------------------
      {"host/calls/serial_port.cpp", kFile,
       "the serial port's device: refused whole to a server session (HostCallState::userElsewhere)"},
      {"host/files/posix_native_host.cpp", kFile,
       "native files of this machine's tasks; a server session's are the client's (ClientNativeHost), "
       "through its gate, unless its client keeps its folders to itself"},
      {"host/files/host_files.cpp", kFile,
       "component files and listings of this machine's tasks; a server session's are the client's, through "
       "its gate, unless its client keeps its folders to itself"},
      {"host/files/workspace_files.cpp", kFile,
       "library listings of this machine's tasks; a server session's are the client's, through its gate"},
      {"host/files/whole_files.cpp", kFile,
       "the writer's look at the file it replaces (a regular file only); ReadWholeFile, opened without waiting "
       "(a pipe or device refused as no regular file), for the picture files a program names for a graphic or "
       "an image pane and a rich edit's text a program names (a server session's confined to its folders by "
       "QwiConfinePath first), and the whole-file reads of this machine's tasks (a server session's are the "
       "client's, through its gate)"},
      {"host/files/hangup_signals.cpp", kFile,
       "a test's hold point: the marker files beside the name the process's own environment gives "
       "(ZELK_TEST_HOLD_...), never a name from a program or a peer, so no server session reaches it"},
      {"host/files/server_made_files.cpp", kFile, "the client's record and the files it names: never a program's name"},
      {"host/files/host_folders.cpp", kFile,
       "the private folder an ending's saves go to, made by the process itself: never a program's name"},
      {"host/files/dump_files.cpp", kFile, "a dump, a new file of the task's own"},
      {"host/settings/preference_file.cpp", kFile, "the preference file, never a program's name"},
      {"host/resources/resource_store.cpp", kFile, "the program's resource file"},
      {"host/system/standalone_app.cpp", kFile, "an application being built: the client builds a server session's"},
      {"link/link_key.cpp", kFile, "the link's key file, never a program's name"},
      {"app/apl_task_remote_files.cpp", kFile,
       "a server session's file requests, through the client's gate: inside its library and Documents "
       "folders, after every link, never a device"},
      {"app/application.cpp", kFile, "a workspace the desktop hands over, opened by the user"},
      {"app/apl_task.cpp", kFile, "the editor's and chart's openers a front end installed (functions named open)"},
      {"terminal/terminal_task.cpp", kFile, "the size of the terminal's own output"},
      {"components/dialogs/printer.cpp", kFile, "a page file the job has just written, looked at to note it"},
      {"wi/media/qwi_picture.cpp", kFile, "a Picture's file: a server session's confined to its folders"},
      {"wi/net/mail_mime.cpp", kFile,
       "a mail's attachment: a server session's confined to its folders; a device or pipe refused for every session"},
      {"environment/help/help_index.cpp", kFile, "the help's own index file"},
      {"platform/framework/resource_compiler.cpp", kFile, "the build's resource compiler"},
      {"platform/framework/resource_compiler_main.cpp", kFile, "the build's resource compiler"},
      {"environment/help/help_index_main.cpp", kFile, "the build's help index maker"},

      // --- libraries that read files and addresses ---------------------------------------
      {"wi/media/qwi_image.cpp", kLibrary,
       "an Image's file: a server session's confined to its folders; the image library runs no delegate and "
       "reads only raster formats, for every session"},
      {"platform/os/movie_engine.cpp", kLibrary,
       "a Movie's file: a server session's confined to its folders; a movie plays from its own file alone, no "
       "element that fetches what a file names (stream manifests, session descriptions) is ever chosen"},
      {"platform/os/print_queue.cpp", kLibrary,
       "a page file a print job wrote, to the printer the user chose in a print dialog (a program names no printer)"},
      {"platform/gfx/font_catalog.cpp", kLibrary, "font files the system's font list names: a program names a family, never a file"},
      {"platform/webview/helper/zelk_webview_main.cpp", kLibrary,
       "a Browser's pages: a server session's Browser is made only as server_network allows and loads no file: page"},
      {"../plugins/sqlite/sqlite_plugin.cpp", kLibrary,
       "a database file: a server session's is the path the client's gate answers (inside its folders, never an address)"},
  };
  return places;
}

TEST(EveryOutsideReach, EveryPlaceIsKnownWithItsRuleForAServerSession) {
  const fs::path sources = fs::path(ZELK_TESTS_DIR) / ".." / "src";
  std::map<std::pair<std::string, std::string>, const Place*> known;
  for (const Place& place : Places()) {
    EXPECT_TRUE(known.emplace(std::make_pair(std::string(place.file), std::string(place.kind)), &place).second)
        << place.file << ": " << place.kind << " twice";
    EXPECT_GT(std::string(place.rule).size(), 20u) << place.file << ": a rule says what it is";
  }
  std::set<std::pair<std::string, std::string>> seen;
  std::vector<std::string> unknown;
  std::vector<fs::path> files;
  for (const fs::path& root : {sources, sources / ".." / "plugins"})
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.path().extension() == ".cpp") files.push_back(entry.path());
  for (const fs::path& file : files) {
    const std::string relative = fs::relative(file, sources).generic_string();
    std::ifstream in(file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      const std::string code = line.substr(0, line.find("//"));
      if (!MayMatch(code)) continue;
      for (const Kind& kind : Kinds()) {
        if (!std::regex_search(code, kind.words)) continue;
        const auto key = std::make_pair(relative, std::string(kind.name));
        seen.insert(key);
        if (!known.count(key)) unknown.push_back(relative + ":" + std::to_string(number) + " " + kind.name + ": " + line);
      }
    }
  }
  EXPECT_TRUE(unknown.empty()) << [&] {
    std::string text = "places the table does not know (give each its rule for a server session):\n";
    for (const std::string& line : unknown) text += "  " + line + "\n";
    return text;
  }();
  for (const auto& [key, place] : known)
    EXPECT_TRUE(seen.count(key)) << key.first << ": " << key.second << " is in the table but no longer in the sources";
}

}  // namespace
}  // namespace zelk
