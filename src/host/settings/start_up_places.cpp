// The table of places read unasked, finding them now, and whether a path
// lies in one.
#include "host/settings/start_up_places.h"

#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "base/name_text.h"

namespace zelk {
namespace {

using S = PlaceSource;

constexpr char kLoader[] = "the system's loader loads shared libraries from there into every program";
constexpr char kMediaPlugins[] = "GStreamer loads the movie player's plug-ins from there";
constexpr char kImageLibrary[] = "the image library reads its settings (its policy and delegates) from there";
constexpr char kFonts[] = "fontconfig reads its settings from there (the fonts every window draws with)";
constexpr char kCertificates[] = "the internet objects trust the certificate authorities there";
constexpr char kKeyboard[] = "the keyboard's settings are read from there";
constexpr char kGraphics[] = "the graphics drivers are loaded from there";
constexpr char kEffects[] = "GStreamer loads sound and video effects from there";
constexpr char kShell[] = "every shell a command runs in reads it first";

constexpr StartUpPlaceRow kRows[] = {
    {S::kHomeHidden, "", nullptr,
     "shells' start-up files and programs' settings lie there (.bashrc, .profile, .ssh, .magick, .fonts.conf)"},
    {S::kHomeFolder, "bin", nullptr, "the login profile puts it on the search path for programs"},
    {S::kEnvironmentFolder, "XDG_CONFIG_HOME", ".config",
     "programs read their settings from there (autostart entries and user services among them)"},
    {S::kEnvironmentFolder, "XDG_DATA_HOME", ".local/share",
     "programs read launchers, fonts, plug-ins and user services from there"},
    {S::kEnvironmentFolder, "XDG_CACHE_HOME", ".cache",
     "programs read their caches from there (GStreamer's list of plug-ins, fontconfig's caches)"},
    {S::kEnvironmentFolder, "XDG_STATE_HOME", ".local/state", "programs read their state from there"},
    {S::kEnvironmentFolder, "XDG_RUNTIME_DIR", nullptr, "the session's services read their units and sockets there"},
    {S::kEnvironmentList, "XDG_CONFIG_DIRS", "/etc/xdg", "programs read their settings and autostart entries there"},
    {S::kEnvironmentList, "XDG_DATA_DIRS", "/usr/local/share:/usr/share",
     "programs read launchers, fonts and plug-ins there"},
    {S::kEnvironmentList, "PATH", nullptr, "the shell runs the programs it finds there"},
    {S::kEnvironmentList, "LD_LIBRARY_PATH", nullptr, kLoader},
    {S::kEnvironmentFiles, "LD_PRELOAD", nullptr, "the system's loader loads it into every program"},
    {S::kEnvironmentFiles, "BASH_ENV", nullptr, kShell},
    {S::kEnvironmentFiles, "ENV", nullptr, kShell},
    {S::kEnvironmentList, "GST_PLUGIN_PATH", nullptr, kMediaPlugins},
    {S::kEnvironmentList, "GST_PLUGIN_PATH_1_0", nullptr, kMediaPlugins},
    {S::kEnvironmentList, "GST_PLUGIN_SYSTEM_PATH", nullptr, kMediaPlugins},
    {S::kEnvironmentList, "GST_PLUGIN_SYSTEM_PATH_1_0", nullptr, kMediaPlugins},
    {S::kEnvironmentFiles, "GST_REGISTRY", nullptr, "GStreamer reads where its plug-ins lie from it"},
    {S::kEnvironmentFiles, "GST_REGISTRY_1_0", nullptr, "GStreamer reads where its plug-ins lie from it"},
    {S::kEnvironmentFiles, "GST_PLUGIN_SCANNER", nullptr, "GStreamer runs it"},
    {S::kEnvironmentFiles, "GST_PLUGIN_SCANNER_1_0", nullptr, "GStreamer runs it"},
    {S::kEnvironmentList, "GST_PRESET_PATH", nullptr, "GStreamer reads its presets from there"},
    {S::kEnvironmentList, "LADSPA_PATH", nullptr, kEffects},
    {S::kEnvironmentList, "LV2_PATH", nullptr, kEffects},
    {S::kEnvironmentList, "FREI0R_PATH", nullptr, kEffects},
    {S::kEnvironmentList, "GIO_EXTRA_MODULES", nullptr, "GLib loads its modules from there"},
    {S::kEnvironmentFolder, "GIO_MODULE_DIR", nullptr, "GLib loads its modules from there"},
    {S::kEnvironmentList, "GTK_PATH", nullptr, "the web view's toolkit loads its modules from there"},
    {S::kEnvironmentFiles, "GDK_PIXBUF_MODULE_FILE", nullptr, "the web view's toolkit reads its image loaders from it"},
    {S::kEnvironmentFolder, "GDK_PIXBUF_MODULEDIR", nullptr, "the web view's toolkit loads its image loaders from there"},
    {S::kEnvironmentList, "MAGICK_CONFIGURE_PATH", nullptr, kImageLibrary},
    {S::kEnvironmentFolder, "MAGICK_HOME", nullptr, kImageLibrary},
    {S::kEnvironmentList, "MAGICK_CODER_MODULE_PATH", nullptr, "the image library loads its coders from there"},
    {S::kEnvironmentList, "MAGICK_CODER_FILTER_PATH", nullptr, "the image library loads its filters from there"},
    {S::kEnvironmentList, "FONTCONFIG_PATH", nullptr, kFonts},
    {S::kEnvironmentFiles, "FONTCONFIG_FILE", nullptr, kFonts},
    {S::kEnvironmentFiles, "SSL_CERT_FILE", nullptr, kCertificates},
    {S::kEnvironmentList, "SSL_CERT_DIR", nullptr, kCertificates},
    {S::kEnvironmentFiles, "OPENSSL_CONF", nullptr, "OpenSSL reads its settings from it"},
    {S::kEnvironmentFolder, "OPENSSL_MODULES", nullptr, "OpenSSL loads its providers from there"},
    {S::kEnvironmentFolder, "OPENSSL_ENGINES", nullptr, "OpenSSL loads its engines from there"},
    {S::kEnvironmentFiles, "XCOMPOSEFILE", nullptr, kKeyboard},
    {S::kEnvironmentList, "XLOCALEDIR", nullptr, kKeyboard},
    {S::kEnvironmentFolder, "XKB_CONFIG_ROOT", nullptr, kKeyboard},
    {S::kEnvironmentList, "XKB_CONFIG_EXTRA_PATH", nullptr, kKeyboard},
    {S::kEnvironmentFiles, "XAUTHORITY", nullptr, "the display's keys are read from it"},
    {S::kEnvironmentFiles, "EDITRC", nullptr, "the terminal's line editor reads its settings from it"},
    {S::kEnvironmentList, "LIBGL_DRIVERS_PATH", nullptr, kGraphics},
    {S::kEnvironmentList, "__EGL_VENDOR_LIBRARY_DIRS", nullptr, kGraphics},
    {S::kEnvironmentFiles, "ALSA_CONFIG_PATH", nullptr, "the sound system reads its settings (and plug-ins) from it"},
    {S::kEnvironmentFiles, "PULSE_CLIENTCONFIG", nullptr, "the sound server's client reads its settings from it"},
    {S::kEnvironmentFiles, "ZELK_WEBVIEW", nullptr, "ZELK runs it to show web pages"},
    {S::kZelkPlace, "preferences", nullptr, "ZELK reads its preferences, keymaps and resources there"},
    {S::kZelkPlace, "config home", nullptr, "programs read their settings from there"},
    {S::kZelkPlace, "data home", nullptr, "programs read launchers, fonts, plug-ins and user services from there"},
    {S::kZelkPlace, "application", nullptr,
     "ZELK reads its programs, help, keymaps, resources, processors and plug-ins there"},
    {S::kZelkPlace, "program", nullptr, "ZELK reads its programs, help, keymaps, resources and plug-ins there"},
    {S::kZelkPlace, "settings files", nullptr, "ZELK reads its preferences from it"},
    {S::kZelkPlace, "keymap files", nullptr, "ZELK reads its keymap from it"},
    {S::kZelkPlace, "home page", nullptr, "ZELK's help opens it"},
};

bool Inside(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.empty()) return false;
  if (folder == "/") return true;
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

bool StrictlyInside(const std::string& path, const std::string& folder) {
  return path != folder && Inside(path, folder);
}

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// A path as a place: absolute (a relative one from the current folder, an
// empty one the current folder itself), its links resolved.
std::string PlacePath(std::string_view given) {
  std::string path(given);
  if (path.empty() || path[0] != '/') {
    const std::string here = CurrentFolder();
    if (here.empty()) return {};
    path = path.empty() ? here : here + "/" + path;
  }
  return ResolvedAsFarAsItGoes(path);
}

std::vector<std::string> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (;;) {
    const size_t end = text.find_first_of(separators, at);
    parts.emplace_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return parts;
    at = end + 1;
  }
}

// The file a home page address names, when it names one.
std::string HomePageFile(const std::string& address) {
  constexpr std::string_view kFileScheme = "file://";
  std::string_view text = address;
  if (text.size() >= kFileScheme.size() && std::equal(kFileScheme.begin(), kFileScheme.end(), text.begin(),
                                                      [](char a, char b) { return a == char(std::tolower(uint8_t(b))); }))
    text.remove_prefix(kFileScheme.size());
  if (text.empty() || text[0] != '/') return {};
  return std::string(text.substr(0, text.find_first_of("?#")));
}

std::string LastName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// The home folder: HOME where it names one, else the password database's.
std::string HomeFolder(const EnvironmentLookup& lookup) {
  if (const char* home = lookup("HOME"); home != nullptr && home[0] == '/') return home;
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

const std::span<const StartUpPlaceRow> kStartUpPlaceRows(kRows);

namespace {

using C = CodeNameKind;

constexpr char kInterpreted[] = "an interpreter loads it as code by its name from the folder it runs in";
constexpr char kNative[] = "programs load it as native code by its name";
constexpr char kBuild[] = "a build tool runs what it says when the user builds in that folder";
constexpr char kLauncher[] = "the desktop and the service manager run what it names";
constexpr char kEditor[] = "an editor loads it as code";
constexpr char kCompiled[] = "a build compiles every such source it finds in the folder it builds";

constexpr CodeNameRow kCodeNames[] = {
    // Scripts and modules of the interpreters a user runs.
    {C::kEnding, ".py", kInterpreted},  {C::kEnding, ".pyc", kInterpreted},   {C::kEnding, ".pyo", kInterpreted},
    {C::kEnding, ".pyw", kInterpreted}, {C::kEnding, ".pyz", kInterpreted},   {C::kEnding, ".pth", kInterpreted},
    {C::kEnding, ".sh", kInterpreted},  {C::kEnding, ".bash", kInterpreted},  {C::kEnding, ".zsh", kInterpreted},
    {C::kEnding, ".ksh", kInterpreted}, {C::kEnding, ".csh", kInterpreted},   {C::kEnding, ".fish", kInterpreted},
    {C::kEnding, ".pl", kInterpreted},  {C::kEnding, ".pm", kInterpreted},    {C::kEnding, ".rb", kInterpreted},
    {C::kEnding, ".js", kInterpreted},  {C::kEnding, ".mjs", kInterpreted},   {C::kEnding, ".cjs", kInterpreted},
    {C::kEnding, ".ts", kInterpreted},  {C::kEnding, ".lua", kInterpreted},   {C::kEnding, ".php", kInterpreted},
    {C::kEnding, ".tcl", kInterpreted}, {C::kEnding, ".jar", kInterpreted},   {C::kEnding, ".class", kInterpreted},
    {C::kEnding, ".go", kInterpreted},
    // Sources a build compiles by their ending alone (a makefile's
    // wildcard, a build file's glob, every source of a crate or package).
    {C::kEnding, ".c", kCompiled},      {C::kEnding, ".h", kCompiled},        {C::kEnding, ".cc", kCompiled},
    {C::kEnding, ".cpp", kCompiled},    {C::kEnding, ".cxx", kCompiled},      {C::kEnding, ".hh", kCompiled},
    {C::kEnding, ".hpp", kCompiled},    {C::kEnding, ".hxx", kCompiled},      {C::kEnding, ".rs", kCompiled},
    {C::kEnding, ".java", kCompiled},   {C::kEnding, ".kt", kCompiled},       {C::kEnding, ".swift", kCompiled},
    {C::kEnding, ".m", kCompiled},      {C::kEnding, ".mm", kCompiled},       {C::kEnding, ".cs", kCompiled},
    {C::kEnding, ".f90", kCompiled},    {C::kEnding, ".s", kCompiled},        {C::kEnding, ".asm", kCompiled},
    // Native code.
    {C::kEnding, ".so", kNative},       {C::kEnding, ".dylib", kNative},      {C::kEnding, ".node", kNative},
    {C::kEnding, ".dll", kNative},      {C::kEnding, ".exe", kNative},
    // Launchers and services.
    {C::kEnding, ".desktop", kLauncher}, {C::kEnding, ".service", kLauncher},
    // Editors' code.
    {C::kEnding, ".el", kEditor},       {C::kEnding, ".elc", kEditor},        {C::kEnding, ".vim", kEditor},
    // Build instructions included by their ending.
    {C::kEnding, ".mk", kBuild},        {C::kEnding, ".cmake", kBuild},       {C::kEnding, ".gradle", kBuild},
    {C::kEnding, ".kts", kBuild},
    // Build instructions and project files read by their whole name.
    {C::kWholeName, "Makefile", kBuild},       {C::kWholeName, "GNUmakefile", kBuild},
    {C::kWholeName, "CMakeLists.txt", kBuild}, {C::kWholeName, "meson.build", kBuild},
    {C::kWholeName, "configure", kBuild},      {C::kWholeName, "setup.cfg", kBuild},
    {C::kWholeName, "pyproject.toml", kBuild}, {C::kWholeName, "pytest.ini", kBuild},
    {C::kWholeName, "tox.ini", kBuild},        {C::kWholeName, "package.json", kBuild},
    {C::kWholeName, "composer.json", kBuild},  {C::kWholeName, "Gemfile", kBuild},
    {C::kWholeName, "Rakefile", kBuild},       {C::kWholeName, "Vagrantfile", kBuild},
    {C::kWholeName, "Guardfile", kBuild},      {C::kWholeName, "Podfile", kBuild},
    {C::kWholeName, "Brewfile", kBuild},       {C::kWholeName, "pom.xml", kBuild},
    {C::kWholeName, "build.xml", kBuild},      {C::kWholeName, "Cargo.toml", kBuild},
    {C::kWholeName, "go.mod", kBuild},         {C::kWholeName, "SConstruct", kBuild},
    {C::kWholeName, "SConscript", kBuild},     {C::kWholeName, "BUILD", kBuild},
    {C::kWholeName, "BUILD.bazel", kBuild},    {C::kWholeName, "WORKSPACE", kBuild},
    {C::kWholeName, "MODULE.bazel", kBuild},   {C::kWholeName, "justfile", kBuild},
    {C::kWholeName, "Taskfile.yml", kBuild},   {C::kWholeName, "Dockerfile", kBuild},
    {C::kWholeName, "Procfile", kBuild},
};

}  // namespace

const std::span<const CodeNameRow> kCodeNameRows(kCodeNames);

const CodeNameRow* CodeNameOf(const std::string& path) {
  std::string_view name(path);
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  if (const size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  for (const CodeNameRow& row : kCodeNames) {
    const std::string_view wanted(row.name);
    if (row.kind == C::kWholeName ? EqualsIgnoringCase(name, wanted)
                                  : name.size() > wanted.size() && EqualsIgnoringCase(name.substr(name.size() - wanted.size()), wanted))
      return &row;
  }
  return nullptr;
}

std::string ResolvedAsFarAsItGoes(const std::string& path) {
  if (path.empty() || path[0] != '/') return {};
  // The names, with "." and ".." taken away as the path reads.
  std::vector<std::string> names;
  for (std::string& name : Split(path, "/")) {
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(std::move(name));
  }
  // The longest front that exists, resolved; the rest as it stands.
  for (size_t kept = names.size() + 1; kept-- > 0;) {
    std::string front;
    for (size_t i = 0; i < kept; ++i) front += "/" + names[i];
    if (front.empty()) front = "/";
    char real[PATH_MAX];
    if (realpath(front.c_str(), real) == nullptr) continue;
    std::string resolved = real;
    for (size_t i = kept; i < names.size(); ++i) resolved += (resolved == "/" ? "" : "/") + names[i];
    return resolved;
  }
  return path;
}

bool HiddenBelow(const std::string& path, const std::string& folder) {
  if (!StrictlyInside(path, folder)) return false;
  const size_t from = folder == "/" ? 1 : folder.size() + 1;
  for (const std::string& name : Split(std::string_view(path).substr(from), "/"))
    if (!name.empty() && name[0] == '.') return true;
  return false;
}

StartUpPlaces FindStartUpPlaces(const Settings& settings, const EnvironmentLookup& given) {
  const EnvironmentLookup lookup =
      given ? given : EnvironmentLookup([](const char* name) { return std::getenv(name); });
  const HostFolders found = HostFoldersFromEnvironment(lookup);
  const HostFolders& folders = settings.folders;
  const std::string homeFolder = HomeFolder(lookup);
  const std::string home = homeFolder.empty() ? std::string() : PlacePath(homeFolder);
  StartUpPlaces result;
  auto add = [&](const std::string& path, const StartUpPlaceRow& row, bool hiddenEntries = false) {
    if (path.empty()) return;
    const std::string place = PlacePath(path);
    if (!place.empty()) result.places.push_back({place, hiddenEntries, &row});
  };
  auto belowHome = [&](const char* name) { return home.empty() ? std::string() : home + "/" + name; };
  for (const StartUpPlaceRow& row : kRows) {
    const char* value = row.source == S::kHomeHidden || row.source == S::kHomeFolder || row.source == S::kZelkPlace
                            ? nullptr
                            : lookup(row.name);
    switch (row.source) {
      case S::kHomeHidden:
        add(home, row, true);
        break;
      case S::kHomeFolder:
        add(belowHome(row.name), row);
        break;
      case S::kEnvironmentFolder:
        // Programs that keep to the variable, and those that do not.
        if (value != nullptr && value[0] == '/') add(value, row);
        if (row.fallback != nullptr) add(belowHome(row.fallback), row);
        break;
      case S::kEnvironmentList:
        if (value != nullptr)
          for (const std::string& folder : Split(value, ":")) add(folder.empty() ? "." : folder, row);
        if (row.fallback != nullptr)
          for (const std::string& folder : Split(row.fallback, ":")) add(folder, row);
        break;
      case S::kEnvironmentFiles:
        if (value != nullptr)
          for (const std::string& file : Split(value, ": \t"))
            if (!file.empty()) add(file, row);
        break;
      case S::kZelkPlace: {
        const std::string_view which = row.name;
        if (which == "preferences") {
          add(folders.preferences, row);
          add(found.preferences, row);
        } else if (which == "config home") {
          // The folders above ZELK's own are the settings and data folders
          // only where ZELK's folders lie as it lays them out there ("ZELK",
          // "ZELK/workspaces"); a folder given elsewhere says nothing of
          // the folder that holds it.
          for (const std::string* preferences : {&folders.preferences, &found.preferences})
            if (LastName(*preferences) == "ZELK") add(Parent(*preferences), row);
        } else if (which == "data home") {
          for (const std::string* workspaces : {&folders.workspaces, &found.workspaces})
            if (LastName(*workspaces) == "workspaces" && LastName(Parent(*workspaces)) == "ZELK")
              add(Parent(Parent(*workspaces)), row);
        } else if (which == "application") {
          add(folders.application, row);
        } else if (which == "program") {
          add(found.application, row);
        } else if (which == "settings files") {
          for (const std::string* file : {&settings.preferenceFilePath, &settings.desktopIniPath, &settings.otherIniPath})
            add(*file, row);
        } else if (which == "keymap files") {
          add(Trimmed(settings.block.std_keymap), row);
          add(Trimmed(settings.block.unified_keymap), row);
        } else if (which == "home page") {
          add(HomePageFile(settings.block.home_page), row);
        }
        break;
      }
    }
  }
  for (const std::string& own : {folders.workspaces, Trimmed(settings.block.library10)})
    if (!own.empty()) result.ownFolders.push_back(PlacePath(own));
  return result;
}

const StartUpPlaceRow* StartUpPlaceOf(const StartUpPlaces& places, const std::string& path) {
  // A place that holds one of ZELK's own workspace folders is none for
  // what lies in that folder.
  const auto inOwnFolderWithin = [&](const std::string& place) {
    return std::any_of(places.ownFolders.begin(), places.ownFolders.end(), [&](const std::string& own) {
      return StrictlyInside(own, place) && Inside(path, own);
    });
  };
  for (const StartUpPlace& place : places.places) {
    if (place.hiddenEntries) {
      // The hidden entry of the folder that holds the path, if any.
      if (StrictlyInside(path, place.path)) {
        const size_t from = place.path == "/" ? 1 : place.path.size() + 1;
        const size_t end = path.find('/', from);
        const std::string entry = path.substr(0, end);
        if (path[from] == '.' && !inOwnFolderWithin(entry)) return place.row;
      } else if (Inside(place.path, path)) {
        return place.row;
      }
      continue;
    }
    if (Inside(path, place.path) && !inOwnFolderWithin(place.path)) return place.row;
    if (StrictlyInside(place.path, path)) return place.row;
  }
  return nullptr;
}

}  // namespace zelk
