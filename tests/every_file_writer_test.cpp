// Every file ZELK writes whole, walked as a table: each writer (by its own
// code or through a library) against each condition it may meet: a plain
// folder, a full disc, a folder that refuses writing, a format the library
// cannot write, a name with "%", "[", "*" and "ü" in it.  Either the file
// the name names holds the format asked for whole, or the old bytes stay,
// nothing is left beside them, and the reason names the cause.
//
// The full and read-only discs are file systems of a child process's own
// (support/private_mounts.h): the child runs the table inside them.  A
// second check reads the sources: a file that makes or replaces files
// outside the table's writers (and the files changed in place by their
// nature) fails it, so that a new writer is added to the table.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/apl_keyboard.h"
#include "components/base/mem_ini_file.h"
#include "components/base/message_box_hook.h"
#include "components/charts/chart.h"
#include "components/dialogs/printer.h"
#include "components/graphics/metafile.h"
#include "components/text/apl_rich_edit.h"
#include "components/text_test_support.h"
#include "components/window_test_support.h"
#include "host/calls/resource_family.h"
#include "host/exchange/host_text.h"
#include "host/files/host_folders.h"
#include "host/files/server_made_files.h"
#include "host/files/whole_files.h"
#include "host/files/workspace_files.h"
#include "host/settings/preference_file.h"
#include "host/settings/settings.h"
#include "platform/gfx/gfx_test_support.h"
#include "support/mounted_child.h"
#include "support/private_mounts.h"
#include "support/temporary_folder.h"
#include "wi/media/qwi_image.h"
#include "wi/model/qwi_object_tree.h"
#include "wi/net/mail_parts.h"
#include "wi/qwi_test_support.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename().string());
  return names;
}

bool StartsWith(const std::string& bytes, std::string_view signature, size_t at = 0) {
  return bytes.size() >= at + signature.size() && bytes.compare(at, signature.size(), signature) == 0;
}

// One writer: how it writes the file at a path (the reason it gives when it
// cannot, empty when it wrote), and whether what it wrote is whole.
struct Writer {
  const char* name;
  const char* extension;  // of the file it writes (with the dot)
  bool serverSessionOnly;  // only a session on a server makes it write
  std::function<std::string(const std::string& path)> write;
  std::function<bool(const std::string& bytes)> whole;
  // A name whose format the library here may refuse (empty: none).
  const char* refusedExtension = "";
  // Writes only where no file is (it never takes another's place).
  bool newOnly = false;
};

// The Image object, on a fake task that keeps what it was told.
struct ImageObjects {
  ImageObjects() : system(&site) { site.system = &system; }
  ~ImageObjects() { system.Destroy(); }
  QwiImage* Image() {
    if (image != nullptr) return image;
    std::string message;
    if (!MagickWandLibrary().Load(message)) return nullptr;
    using namespace qwi_test;
    EXPECT_EQ(QwiCreateObject(&system, Internal("I"), {}, Arg(Text(Internal("Image")))), 0);
    image = dynamic_cast<QwiImage*>(QwiFindObject(&site, Internal("I"), {}));
    const std::vector<int32_t> pixels = {0x0000FF, 0x00FF00, 0xFF0000, 0x000000};
    EXPECT_EQ(image->Set(75, Arg(Array(xarray::kInteger, {2, 2}, Data(pixels)))), 0);
    return image;
  }
  std::string Save(const std::string& path) {
    using namespace qwi_test;
    QwiImage* made = Image();
    if (made == nullptr) return "no image library";
    site.failures.clear();
    if (made->Set(324, Arg(Text(HostTextToInternal(path)))) == 0) return {};
    return site.failures.empty() ? std::string("refused") : site.failures.back();
  }
  qwi_test::FakeSite site;
  QwiSystem system;
  QwiImage* image = nullptr;
};

std::string Reason(int error) { return error == 0 ? std::string() : std::strerror(error); }

const std::string kPng = "\x89PNG\r\n\x1A\n";

// The writers.  Every condition is one a user meets from a session of his
// own machine too (a program names the file, the disc fills, a folder is
// read-only), except for the rows marked serverSessionOnly: the record of
// server-made files is written only for a session on a server, and a
// server session's own workspace save (a temporary the server fills, then
// renames) is walked by the remote file requests' tests.
std::vector<Writer> Writers(ImageObjects& images) {
  auto text = [](std::string_view want) {
    return [want](const std::string& bytes) { return bytes == want; };
  };
  std::vector<Writer> rows = {
      {"workspace save", "", false,
       [](const std::string& path) {
         const std::string image = "a workspace image";
         const std::span<const uint8_t> pieces[1] = {{reinterpret_cast<const uint8_t*>(image.data()), image.size()}};
         int32_t osError = 0;
         return SaveWorkspaceFile(PosixWorkspaceFileCalls(), path, pieces, osError) == wsfile::kDone
                    ? std::string()
                    : Reason(osError);
       },
       text("a workspace image")},
      {"transfer file", ".atf", false,
       [](const std::string& path) { return Reason(WriteWholeFileReplacing(path, std::string_view("*(1 2 3)"))); },
       text("*(1 2 3)")},
      {"preference file", "", false,
       [](const std::string& path) {
         Settings settings;
         settings.preferenceFilePath = path;
         settings.block.wssize = settings.asLoaded.wssize + 1024;
         std::string failure;
         return WritePreferenceFile(settings, &failure) ? std::string() : failure;
       },
       [](const std::string& bytes) { return bytes.find("wssize") != std::string::npos; }},
      {"desktop and other preferences", ".ini", false,
       [](const std::string& path) {
         TMemIniFile ini(AnsiString(path.c_str()));
         ini.WriteString("Session", "Left", "40");
         return Reason(ini.UpdateFile());
       },
       text("\n[Session]\nLeft=40\n")},
      {"keymap", ".keymap", false,
       [](const std::string& path) {
         KeymapTable table{};
         table[0] = 'k';
         return Reason(WriteKeymapFile(path, table));
       },
       [](const std::string& bytes) { return bytes.size() == kKeymapFileBytes && bytes[0] == 'k'; }},
      {"Save as Text File, session", ".txt", false,
       [](const std::string& path) {
         MTextEdit::SetDefaultMeasurer(&testing::SharedFakeMeasurer());
         MRichEdit pane(nullptr);
         MTextEdit::SetDefaultMeasurer(nullptr);
         pane.MTextEdit::SetText("saved text");
         MRichEdit::StyledTextFailure failure;
         return Reason(pane.WriteStyledText(path, 1, failure));
       },
       text("saved text")},
      {"Image save", ".png", false, [&images](const std::string& path) { return images.Save(path); },
       [](const std::string& bytes) { return StartsWith(bytes, kPng); }, ".svg"},
      {"Image save, vector", ".pdf", false, [&images](const std::string& path) { return images.Save(path); },
       [](const std::string& bytes) { return StartsWith(bytes, "%PDF-"); }, ".pdf"},
      {"chart as a bitmap", ".png", false,
       [](const std::string& path) {
         MChart chart(nullptr);
         chart.SetWidth(40);
         chart.SetHeight(30);
         std::string failure;
         return chart.SaveToFile(path, 2, &failure) == 0 ? std::string() : failure;
       },
       [](const std::string& bytes) { return StartsWith(bytes, kPng); }},
      {"chart as a picture", ".pict", false,
       [](const std::string& path) {
         MChart chart(nullptr);
         chart.SetWidth(40);
         chart.SetHeight(30);
         std::string failure;
         return chart.SaveToFile(path, 0, &failure) == 0 ? std::string() : failure;
       },
       [](const std::string& bytes) { return bytes.size() > 512 && bytes.find_first_not_of('\0') >= 512; }},
      {"Printer and print to PDF", ".pdf", false,
       [](const std::string& path) {
         AppPrintSpec().settings.destination = kPdfFileDestination;
         AppPrintSpec().settings.pdfPath = path;
         TPrinter& printer = Printer();
         try {
           printer.BeginDoc();
           printer.EndDoc();
         } catch (...) {
         }
         return printer.LastError();
       },
       [](const std::string& bytes) { return StartsWith(bytes, "%PDF-"); }},
      {"hangup text", ".txt", false,
       [](const std::string& path) { return Reason(WriteNewWholeFile(path, std::string_view("a hangup text"))); },
       text("a hangup text"), "", true},
      {"mail attachment", ".dat", false,
       [](const std::string& path) {
         int error = 0;
         const fs::path where(path);
         const auto saved =
             SaveAttachmentFile(where.parent_path().string(), where.filename().string(), "attached", error);
         if (!saved) return Reason(error);
         return *saved == path ? std::string() : "saved as " + *saved;
       },
       text("attached"), "", true},
      {"program resource file", "", false,
       [](const std::string& path) {
         HostFolders folders;
         folders.preferences = fs::path(path).parent_path().string();
         ProgramResourceFile own;
         own.Store(folders).Add(0x54455354, 128, std::string(), {1, 2, 3});
         const int error = own.Save(folders);
         const std::string saved = PathInPreferencesFolder(folders, kProgramResourceFileName);
         std::error_code moved;
         if (error == 0) fs::rename(saved, path, moved);
         return error != 0 ? Reason(error) : moved ? moved.message() : std::string();
       },
       [](const std::string& bytes) { return !bytes.empty(); }},
      {"record of server-made files", "", true,
       [](const std::string& path) {
         // The file noted lies elsewhere: the record is what is written.
         std::string made = fs::temp_directory_path().string() + "/zelk-made-XXXXXX";
         const int fd = mkstemp(made.data());
         if (fd >= 0) close(fd);
         int error = 0;
         const bool noted = NoteServerMadeFile(path, made, "127.0.0.1 port 1134", &error);
         std::error_code removed;
         fs::remove(made, removed);
         return noted ? std::string() : Reason(error);
       },
       [](const std::string& bytes) { return bytes.find("\t127.0.0.1 port 1134\t") != std::string::npos; }},
  };
  return rows;
}

// The folders the child is given: a plain one, a full disc, a read-only
// one (with its writable view); empty paths for the discs it has not.
struct Folders {
  std::string plain, full, writable, readOnly;
};

// Runs every writer on every condition; each row's failure says which.
void RunTable(const Folders& folders) {
  testing::StartHeadlessWindows();
  gfx::FontCatalog::SetShared(&gfx::testing::PinnedFonts());
  std::vector<std::string> boxes;
  SetMessageBoxHook([&boxes](const std::string& text, const std::string&, int32_t) {
    boxes.push_back(text);
    return 1;
  });
  ImageObjects images;
  const std::vector<Writer> writers = Writers(images);
  const std::string old = "old bytes";
  // The old files are made on the full disc before it fills.
  auto pathOf = [](const std::string& folder, const Writer& w, const std::string& stem = "") {
    return folder + "/" + (stem.empty() ? std::string(w.name) : stem) + w.extension;
  };
  // A writer of new files only finds no file there.
  auto makeOld = [&old](const Writer& w, const std::string& path) {
    if (w.newOnly) fs::remove(path);
    else std::ofstream(path) << old;
  };
  auto keptOld = [&old](const Writer& w, const std::string& path) {
    return w.newOnly ? !fs::exists(path) : Contents(path) == old;
  };
  if (!folders.full.empty()) {
    for (const Writer& w : writers) makeOld(w, pathOf(folders.full, w));
    std::ofstream filler(folders.full + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
    }
  }
  if (!folders.writable.empty())
    for (const Writer& w : writers) makeOld(w, pathOf(folders.writable, w));

  for (const Writer& w : writers) {
    SCOPED_TRACE(std::string(w.name) + (w.serverSessionOnly ? " (met only from a server session)" : ""));
    // A plain folder: the file is whole, under its name, nothing beside it.
    const std::string plain = pathOf(folders.plain, w);
    makeOld(w, plain);
    std::set<std::string> before = Names(folders.plain);
    before.insert(fs::path(plain).filename().string());
    const std::string reason = w.write(plain);
    const bool refusedHere = !reason.empty() && std::string(w.refusedExtension) == w.extension;
    if (refusedHere) {
      EXPECT_TRUE(keptOld(w, plain)) << reason;
    } else {
      EXPECT_EQ(reason, "");
      EXPECT_TRUE(w.whole(Contents(plain))) << Contents(plain).substr(0, 64);
    }
    EXPECT_EQ(Names(folders.plain), before);

    // A name with characters a library might read as a pattern, and one
    // such a pattern would make, which stays as it was.
    const std::string odd = pathOf(folders.plain, w, std::string("P%d[1]*ü ") + w.name);
    const std::string expanded = pathOf(folders.plain, w, std::string("P0[1]*ü ") + w.name);
    std::ofstream(expanded) << old;
    before = Names(folders.plain);
    before.insert(fs::path(odd).filename().string());
    const std::string oddReason = w.write(odd);
    if (!refusedHere) {
      EXPECT_EQ(oddReason, "") << odd;
      EXPECT_TRUE(w.whole(Contents(odd))) << odd;
      EXPECT_EQ(Names(folders.plain), before);
    }
    EXPECT_EQ(Contents(expanded), old);

    // A format the library here cannot write: refused with the reason, the
    // old file as it was.
    if (*w.refusedExtension != 0) {
      const std::string other = pathOf(folders.plain, w, std::string(w.name) + " other") + w.refusedExtension;
      std::ofstream(other) << old;
      before = Names(folders.plain);
      const std::string why = w.write(other);
      if (!why.empty()) {
        EXPECT_NE(why.find("does not write"), std::string::npos) << why;
        EXPECT_EQ(Contents(other), old);
      }
      EXPECT_EQ(Names(folders.plain), before);
    }

    // A full disc and a read-only folder: the cause, the old bytes, no
    // leftover.
    const struct {
      std::string folder, written, cause;
    } discs[] = {{folders.full, folders.full, "No space left on device"},
                 {folders.readOnly, folders.writable, "Read-only file system"}};
    for (const auto& disc : discs) {
      if (disc.folder.empty()) continue;
      SCOPED_TRACE(disc.cause);
      before = Names(disc.written);
      const std::string why = w.write(pathOf(disc.folder, w));
      // A format the library here does not write may be refused before
      // the disc is reached.
      EXPECT_TRUE(why.find(disc.cause) != std::string::npos ||
                  (refusedHere && why.find("does not write") != std::string::npos))
          << why;
      EXPECT_TRUE(keptOld(w, pathOf(disc.written, w)));
      EXPECT_EQ(Names(disc.written), before);
    }
  }
  SetMessageBoxHook(nullptr);
  gfx::FontCatalog::SetShared(nullptr);
}

TEST(EveryFileWriter, DISABLED_TableInTheChildsFolders) {
  const char* folder = std::getenv("ZELK_WRITER_FOLDER");
  if (folder == nullptr) GTEST_SKIP();
  const std::string base = folder;
  const bool mounted = std::getenv("ZELK_WRITER_MOUNTED") != nullptr;
  RunTable({base + "/plain", mounted ? base + "/full" : "", mounted ? base + "/disc" : "",
            mounted ? base + "/readonly" : ""});
}

// Runs the table in a child process, inside file systems of its own where
// the system allows them.
TEST(EveryFileWriter, WritesTheFileWholeOrLeavesTheOldOneWithTheCause) {
  test::TemporaryFolder folder;
  for (const char* name : {"plain", "full", "disc", "readonly"}) fs::create_directories(folder / name);
  const std::vector<test::PrivateMount> mounts = {{folder / "full", "256k", "", false},
                                                  {folder / "disc", "2m", "", false},
                                                  {folder / "readonly", "", folder / "disc", true}};
  const bool mountable = test::PrivateMountsAvailable(mounts);
  std::vector<std::string> environment = {"ZELK_WRITER_FOLDER=" + folder.path()};
  if (mountable) environment.push_back("ZELK_WRITER_MOUNTED=1");
  EXPECT_EQ(test::RunInMountedChild(mountable ? mounts : std::vector<test::PrivateMount>{},
                                    "EveryFileWriter.DISABLED_TableInTheChildsFolders", environment),
            "");
  if (!mountable) GTEST_SKIP() << "no file systems of a process's own here: the full and read-only discs were left out";
}

// The sources: a file that makes, replaces or renames files is one of the
// writers above (all through WholeFileWriter), or one whose files change
// in place by their nature, or one that writes no file of the user's.
TEST(EveryFileWriter, EveryFileThatWritesFilesIsKnown) {
  const std::map<std::string, const char*> known = {
      {"host/files/whole_files.cpp", "the one writer of whole files"},
      {"host/files/workspace_files.cpp", "its calls for the writer; the task's stream of pieces"},
      {"host/files/host_files.cpp", "component files, changed in place by their nature"},
      {"host/files/posix_native_host.cpp", "native files, changed in place by their nature"},
      {"host/files/server_made_files.cpp", "the record's lock (made empty when missing)"},
      {"host/files/dump_files.cpp", "dumps, made only new and removed unless whole"},
      {"host/system/system_services.cpp", "a task's temporary files, in a folder of its own"},
      {"host/system/standalone_app.cpp", "an application folder, built aside and swapped in whole"},
      {"components/dialogs/printer.cpp", "pages waiting for a printer, kept under new names only"},
      {"app/apl_task_remote_files.cpp", "a server's own file requests (its stream, its workspace's temporary)"},
      {"link/link_key.cpp", "the link's key, made only new"},
      {"wi/net/qwi_browser.cpp", "pages waiting for a printer"},
      {"wi/media/magick_wand.cpp", "the image library's entries"},
      {"wi/media/qwi_image.cpp", "the image library writes to the writer's stream"},
      {"platform/os/window.cpp", "the tests' window pictures"},
      {"platform/framework/resource_compiler_main.cpp", "the build's resource compiler"},
  };
  const std::regex writes(
      R"(O_CREAT|O_TRUNC|std::ofstream|\bmkstemp|\bmkostemp|\bfopen\([^)]*"[wa]|fdopen\([^)]*"[wa]|(^|[^A-Za-z_])rename\(|renameat2|MagickWrite|cairo_surface_write_to_png|_surface_create\(|\bcreat\(|fs::rename|copy_file)");
  const fs::path sources = fs::path(ZELK_TESTS_DIR) / ".." / "src";
  std::set<std::string> unknown;
  for (const auto& entry : fs::recursive_directory_iterator(sources)) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string relative = fs::relative(entry.path(), sources).string();
    if (known.count(relative) != 0 || relative.starts_with("platform/webview/helper/")) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      const size_t comment = line.find("//");
      if (std::regex_search(line.substr(0, comment), writes) && line.find("image_surface_create") == std::string::npos &&
          line.find("surface_create_for_stream") == std::string::npos)
        unknown.insert(relative + ": " + line);
    }
  }
  EXPECT_TRUE(unknown.empty()) << [&] {
    std::string text = "files that write files outside the table (add their writer to it):\n";
    for (const std::string& line : unknown) text += "  " + line + "\n";
    return text;
  }();
}

}  // namespace
}  // namespace zelk
