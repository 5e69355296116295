// Every file ZELK writes whole, walked as a table: each writer (by its own
// code or through a library) against each condition it may meet: a plain
// folder, a full disc, a folder that refuses writing, a format the library
// cannot write, a name with "%", "[", "*" and "ü" in it.  Either the file
// the name names holds the format asked for whole, or the old bytes stay,
// nothing is left beside them, and the reason names the cause.
//
// The full and read-only discs are file systems of a child process's own
// (support/private_mounts.h): the child runs the table inside them.  Each
// writer also meets what killed writers left in its folder (their
// temporaries go, the user's files named like them stay), a link to
// nothing at its name (the file is made where it leads, the link stays)
// and a pipe there (never replaced); and, in a child of a user without
// privileges, the permissions of the file it replaces (kept exactly) and of
// a new one (the process's mask taken off), and a file of another user's
// in a sticky folder (refused with that reason).  A save that writes
// several files (a text and its styles) changes all of them or none.
// A check that reads the sources: a file that makes or replaces files
// outside the table's writers (and the files changed in place by their
// nature) fails it, so that a new writer is added to the table.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/files/host_folders.h"
#include "host/files/server_made_files.h"
#include "host/files/whole_files.h"
#include "host/files/workspace_files.h"
#include "host/settings/preference_file.h"
#include "host/settings/settings.h"
#include "platform/gfx/gfx_test_support.h"
#include "support/killed_writers.h"
#include "support/mounted_child.h"
#include "support/private_mounts.h"
#include "support/temporary_folder.h"
#include "support/unprivileged_user.h"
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
  // The files beside it that the same save changes (by the suffix added
  // to its name), and whether the save takes each away.
  std::vector<std::pair<std::string, bool>> beside = {};
  // The permissions it gives a new file, before the process's mask.
  mode_t newMode = 0644;
  // It writes the name it is given (through a link there); false for one
  // that writes a name of its own in the folder, or one that never follows
  // a link (the record).
  bool namedByCaller = true;
  // It reads the old file before it writes (its owner must be able to).
  bool readsOld = false;
};

Writer& Row(std::vector<Writer>& rows, std::string_view name) {
  for (Writer& w : rows)
    if (name == w.name) return w;
  ADD_FAILURE() << "no row " << name;
  return rows.front();
}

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

std::string Reason(int error) { return error == 0 ? std::string() : HostErrorText(error); }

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
      {"text with its styles", ".txt", false,
       [](const std::string& path) {
         MTextEdit::SetDefaultMeasurer(&testing::SharedFakeMeasurer());
         MRichEdit pane(nullptr);
         MTextEdit::SetDefaultMeasurer(nullptr);
         pane.MTextEdit::SetText("styled text");
         MRichEdit::StyledTextFailure failure;
         return Reason(pane.WriteStyledText(path, 2, failure));
       },
       text("styled text")},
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
      {"Print to PDF after the print dialog", ".pdf", false,
       [](const std::string& path) {
         AppPrintSpec().settings.destination = kPdfFileDestination;
         AppPrintSpec().settings.pdfPath = path;
         TPrinter& printer = Printer();
         // The dialog asked the user before it let him name a file that
         // is there.
         printer.AgreeToReplace(AppPrintSpec(), path);
         try {
           printer.BeginDoc();
           printer.EndDoc();
         } catch (...) {
         }
         return printer.LastError();
       },
       [](const std::string& bytes) { return StartsWith(bytes, "%PDF-"); }},
      {"Printer without a dialog", ".pdf", false,
       [](const std::string& path) {
         AppPrintSpec().settings.destination = kPdfFileDestination;
         AppPrintSpec().settings.pdfPath = path;
         TPrinter& printer = Printer();
         try {
           printer.BeginDoc();
           printer.EndDoc();
         } catch (...) {
         }
         if (!printer.LastError().empty()) return printer.LastError();
         return printer.DeliveredTo() == path ? std::string() : "printed to " + printer.DeliveredTo();
       },
       [](const std::string& bytes) { return StartsWith(bytes, "%PDF-"); }, "", true},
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
  // Every file of the preferences folder is its user's alone.
  Row(rows, "preference file").newMode = 0600;
  Row(rows, "desktop and other preferences").newMode = 0600;
  Row(rows, "program resource file").newMode = 0600;
  Row(rows, "preference file").readsOld = true;
  Row(rows, "desktop and other preferences").readsOld = true;
  Row(rows, "Save as Text File, session").beside = {{".styl", true}};
  Row(rows, "text with its styles").beside = {{".styl", false}};
  Row(rows, "program resource file").namedByCaller = false;
  Writer& record = Row(rows, "record of server-made files");
  record.newMode = 0600;
  record.namedByCaller = false;
  record.readsOld = true;
  return rows;
}

// The folders the child is given: a plain one, a full disc, a read-only
// one (with its writable view); empty paths for the discs it has not.
struct Folders {
  std::string plain, full, writable, readOnly;
};

// What killed writers left in a folder, and files of the user's named like
// such temporaries: the next write there takes the former away and leaves
// the latter.
void LeftoversGoTheUsersLookAlikesStay(const Writer& w, const std::string& folder) {
  SCOPED_TRACE("what killed writers left");
  fs::create_directories(folder);
  const std::vector<std::string> killed = test::TemporariesOfKilledWriters(folder, 2);
  ASSERT_EQ(killed.size(), 2u);
  const std::string lookAlikes[] = {".zelk-save-abc123", ".zelk-save-abc123.0123456789abcdef"};
  for (const std::string& name : lookAlikes) std::ofstream(folder + "/" + name) << "the user's";
  const std::string path = folder + "/" + w.name + w.extension;
  if (!w.newOnly) std::ofstream(path) << "old bytes";
  const std::string reason = w.write(path);
  if (!reason.empty() && std::string(w.refusedExtension) == w.extension) return;
  EXPECT_EQ(reason, "");
  for (const std::string& name : killed) EXPECT_FALSE(fs::exists(folder + "/" + name)) << name;
  for (const std::string& name : lookAlikes) EXPECT_EQ(Contents(folder + "/" + name), "the user's") << name;
}

// A link to nothing at the name: the file is made where it leads, and the
// link stays.  A pipe at the name: never replaced, and the reason says
// what the name holds.
void SpecialNamesAreNotReplaced(const Writer& w, const std::string& folder) {
  if (w.newOnly || !w.namedByCaller) return;
  fs::create_directories(folder + "/elsewhere");
  {
    SCOPED_TRACE("a link to nothing");
    const std::string link = folder + "/link " + w.name + w.extension;
    const std::string target = folder + "/elsewhere/" + w.name + w.extension;
    fs::create_symlink(target, link);
    const std::string reason = w.write(link);
    if (reason.empty() || std::string(w.refusedExtension) != w.extension) {
      EXPECT_EQ(reason, "");
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_TRUE(w.whole(Contents(target))) << Contents(target).substr(0, 64);
    }
  }
  {
    SCOPED_TRACE("a pipe");
    const std::string pipe = folder + "/pipe " + w.name + w.extension;
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string reason = w.write(pipe);
    EXPECT_NE(reason.find("s a named pipe, not a file"), std::string::npos) << reason;  // "Is" or "is"
    EXPECT_TRUE(fs::is_fifo(pipe));
  }
}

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
  // A writer of new files only finds no file there; the files beside one
  // are there.
  auto makeOld = [&old](const Writer& w, const std::string& path) {
    if (w.newOnly) fs::remove(path);
    else std::ofstream(path) << old;
    for (const auto& [suffix, removed] : w.beside) std::ofstream(path + suffix) << old;
  };
  auto keptOld = [&old](const Writer& w, const std::string& path) {
    bool kept = w.newOnly ? !fs::exists(path) : Contents(path) == old;
    for (const auto& [suffix, removed] : w.beside) kept = kept && Contents(path + suffix) == old;
    return kept;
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
    // A plain folder: the file is whole, under its name, nothing beside it
    // but what the same save writes; what it takes away is gone.
    const std::string plain = pathOf(folders.plain, w);
    makeOld(w, plain);
    std::set<std::string> before = Names(folders.plain);
    before.insert(fs::path(plain).filename().string());
    for (const auto& [suffix, removed] : w.beside) {
      if (removed) before.erase(fs::path(plain + suffix).filename().string());
    }
    const std::string reason = w.write(plain);
    const bool refusedHere = !reason.empty() && std::string(w.refusedExtension) == w.extension;
    if (refusedHere) {
      EXPECT_TRUE(keptOld(w, plain)) << reason;
    } else {
      EXPECT_EQ(reason, "");
      EXPECT_TRUE(w.whole(Contents(plain))) << Contents(plain).substr(0, 64);
      for (const auto& [suffix, removed] : w.beside) {
        EXPECT_EQ(fs::exists(plain + suffix), !removed) << suffix;
        if (!removed) EXPECT_NE(Contents(plain + suffix), old) << suffix;
      }
      EXPECT_EQ(Names(folders.plain), before);
    }

    // A name with characters a library might read as a pattern, and one
    // such a pattern would make, which stays as it was.
    const std::string odd = pathOf(folders.plain, w, std::string("P%d[1]*ü ") + w.name);
    const std::string expanded = pathOf(folders.plain, w, std::string("P0[1]*ü ") + w.name);
    std::ofstream(expanded) << old;
    before = Names(folders.plain);
    before.insert(fs::path(odd).filename().string());
    for (const auto& [suffix, removed] : w.beside)
      if (!removed) before.insert(fs::path(odd + suffix).filename().string());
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

    LeftoversGoTheUsersLookAlikesStay(w, folders.plain + "/leftovers " + w.name);
    SpecialNamesAreNotReplaced(w, folders.plain + "/special " + w.name);

    // A full disc and a read-only folder: the cause, the old bytes (of
    // every file the save would change), no leftover.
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

// The process's file mode mask while the permissions are walked.
constexpr mode_t kWalkedMask = 027;

// The permissions of every writer's files, walked by a user without
// privileges (as a user meets them: the system lets the owner of a file
// do more than its permissions say only to its owner's checks): a file
// replaced keeps its permissions exactly, set-id bits and all, also where
// its owner may not read it; a new file gets the writer's permissions
// less the mask; a file of another user's in a sticky folder is not
// replaced, and the reason says why.
void RunPermissions(const std::string& folder, const std::string& sticky) {
  testing::StartHeadlessWindows();
  gfx::FontCatalog::SetShared(&gfx::testing::PinnedFonts());
  SetMessageBoxHook([](const std::string&, const std::string&, int32_t) { return 1; });
  ImageObjects images;
  umask(kWalkedMask);
  for (const Writer& w : Writers(images)) {
    SCOPED_TRACE(w.name);
    if (!w.namedByCaller) continue;
    const std::string path = folder + "/" + w.name + w.extension;
    fs::remove(path);
    const std::string reason = w.write(path);
    if (!reason.empty() && std::string(w.refusedExtension) == w.extension) continue;
    ASSERT_EQ(reason, "");
    struct stat made {};
    ASSERT_EQ(stat(path.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, w.newMode & ~kWalkedMask) << std::oct << (made.st_mode & 07777);
    if (w.newOnly) continue;
    // An owner who may not read his file (a writer that reads the old one
    // first needs to), with the set-group-id bit for good measure.
    const mode_t kept = w.readsOld ? 02640 : 02200;
    ASSERT_EQ(chmod(path.c_str(), kept), 0);
    EXPECT_EQ(w.write(path), "");
    ASSERT_EQ(stat(path.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, kept) << std::oct << (made.st_mode & 07777);
    EXPECT_TRUE(made.st_mode & S_IWUSR);

    if (sticky.empty()) continue;
    SCOPED_TRACE("a file of another's in a sticky folder");
    const std::string others = sticky + "/" + w.name + w.extension;
    const std::string why = w.write(others);
    EXPECT_NE(why.find("sticky"), std::string::npos) << why;
    EXPECT_EQ(Contents(others), "another's");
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

TEST(EveryFileWriter, DISABLED_PermissionsInTheChildsFolder) {
  const char* folder = std::getenv("ZELK_WRITER_FOLDER");
  if (folder == nullptr) GTEST_SKIP();
  const std::string base = folder;
  const bool others = std::getenv("ZELK_WRITER_OTHERS") != nullptr;
  // A child of root becomes a user without privileges, when he can reach
  // the test's own files.
  if (std::getenv("ZELK_WRITER_NOBODY") != nullptr) {
    ASSERT_EQ(setgroups(0, nullptr), 0);
    ASSERT_EQ(setresgid(test::kNobody, test::kNobody, test::kNobody), 0);
    ASSERT_EQ(setresuid(test::kNobody, test::kNobody, test::kNobody), 0);
  }
  RunPermissions(base + "/own", others ? base + "/sticky" : "");
}

TEST(EveryFileWriter, ReplacedFilesKeepTheirPermissionsAndNewOnesTheMask) {
  test::TemporaryFolder folder;
  // Root walks as nobody, who must reach the fonts and resources the
  // windows read: in a checkout closed to other users (one inside a folder
  // made by mktemp -d) root walks with its own rights, without the sticky
  // folder, whose refusal only another user meets.
  const bool root = geteuid() == 0 &&
                    test::NobodyReaches({ZELK_RESOURCE_FILE, ZELK_TESTS_DIR "/components/fonts.conf",
                                         ZELK_TESTS_DIR "/platform/gfx/fonts.conf"},
                                        R_OK);
  fs::create_directories(folder / "own");
  std::vector<std::string> environment = {"ZELK_WRITER_FOLDER=" + folder.path(), "HOME=" + (folder / "own")};
  if (root) {
    environment.push_back("ZELK_WRITER_NOBODY=1");
    // The child's user reaches its folder, and finds a sticky folder of
    // root's holding a file of root's for each writer.
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(chown((folder / "own").c_str(), 65534, 65534), 0);
    fs::create_directories(folder / "sticky");
    ASSERT_EQ(chmod((folder / "sticky").c_str(), 01777), 0);
    ImageObjects images;
    for (const Writer& w : Writers(images)) {
      const std::string path = folder / (std::string("sticky/") + w.name + w.extension);
      std::ofstream(path) << "another's";
      ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    }
    environment.push_back("ZELK_WRITER_OTHERS=1");
  }
  EXPECT_EQ(test::RunInMountedChild({}, "EveryFileWriter.DISABLED_PermissionsInTheChildsFolder", environment), "");
  if (!root) GTEST_SKIP() << "no other user's file can be made here, or nobody cannot reach the checkout: the sticky folder was left out";
}

// Every place that encodes a picture into a file a user or a program
// names, with the formats it answers for.  Each is given a name that asks
// for every format any of them knows (and a few none knows): it writes the
// format the name asks for, or refuses with the reason and leaves the old
// file; a name without an extension gets one of its own formats.
struct PictureWriter {
  const char* name;
  // The extensions of the formats it writes.
  std::vector<std::string> formats;
  // A library writes them, which may refuse one of them with the reason.
  bool libraryMayRefuse = false;
  std::function<std::string(const std::string& path)> write;
};

// A format a name may ask for: its extension, and where its signature lies.
struct NamedFormat {
  std::string extension;
  uint32_t at;
  std::string signature;
};

// The formats every picture writer's table names, and names no writer
// answers for.
std::vector<NamedFormat> PictureFormats() {
  std::vector<NamedFormat> formats;
  for (const QwiImageSaveFormat& row : kQwiImageSaveFormats)
    for (const char* extension : row.extensions)
      if (extension != nullptr) formats.push_back({extension, row.at, std::string(row.signature)});
  for (const ChartFileFormat& row : kChartFileFormats)
    for (const char* extension : row.extensions)
      if (extension != nullptr && std::none_of(formats.begin(), formats.end(), [&](const NamedFormat& f) {
            return f.extension == extension;
          }))
        ADD_FAILURE() << "the chart writes ." << extension << ", which no table of signatures knows";
  for (const char* unknown : {"tiff", "webp", "heic", "txt"}) formats.push_back({unknown, 0, ""});
  return formats;
}

// A chart of three values at the size it is written.
std::string SaveChart(const std::string& path, int kind) {
  MChart chart(nullptr);
  chart.SetWidth(40);
  chart.SetHeight(30);
  std::string failure;
  return chart.SaveToFile(path, kind, &failure) == 0 ? std::string() : failure;
}

std::vector<PictureWriter> PictureWriters(ImageObjects& images) {
  std::vector<std::string> imageFormats;
  for (const QwiImageSaveFormat& row : kQwiImageSaveFormats)
    for (const char* extension : row.extensions)
      if (extension != nullptr) imageFormats.push_back(extension);
  std::vector<std::string> chartFormats;
  for (const ChartFileFormat& row : kChartFileFormats)
    for (const char* extension : row.extensions)
      if (extension != nullptr) chartFormats.push_back(extension);
  return {
      {"Image save", imageFormats, true, [&images](const std::string& path) { return images.Save(path); }},
      {"chart as pixels (a program's save with 1, the chart window's PNG)", chartFormats, false,
       [](const std::string& path) { return SaveChart(path, 2); }},
      {"chart as a picture (a program's save with 0, the chart window's PICT)", chartFormats, false,
       [](const std::string& path) { return SaveChart(path, 0); }},
      {"a metafile's picture", {"pict", "pct"}, false,
       [](const std::string& path) {
         TMetafile metafile;
         metafile.SetWidth(20);
         metafile.SetHeight(10);
         {
           TMetafileCanvas canvas(&metafile);
           canvas.Rectangle(1, 1, 8, 8);
         }
         return Reason(metafile.WritePictureFile(path));
       }},
      {"Printer and print to PDF", {"pdf"}, false,
       [](const std::string& path) {
         AppPrintSpec().settings.destination = kPdfFileDestination;
         AppPrintSpec().settings.pdfPath = path;
         TPrinter& printer = Printer();
         // The file is the user's choice in the print dialog, which asked
         // before it let him name one that is there: the job replaces it
         // (one without that agreement takes a free name beside it).
         printer.AgreeToReplace(AppPrintSpec(), path);
         try {
           printer.BeginDoc();
           printer.EndDoc();
         } catch (...) {
         }
         return printer.LastError();
       }},
  };
}

TEST(EveryFileWriter, EveryPictureWriterWritesTheFormatItsNameAsksFor) {
  testing::StartHeadlessWindows();
  gfx::FontCatalog::SetShared(&gfx::testing::PinnedFonts());
  ImageObjects images;
  test::TemporaryFolder folder;
  const std::vector<NamedFormat> formats = PictureFormats();
  const std::string old = "old bytes";
  for (const PictureWriter& w : PictureWriters(images)) {
    SCOPED_TRACE(w.name);
    if (w.libraryMayRefuse && images.Image() == nullptr) {
      ADD_FAILURE() << "the image library cannot be loaded here";
      continue;
    }
    int n = 0;
    for (const NamedFormat& format : formats) {
      SCOPED_TRACE("." + format.extension);
      const std::string path = folder.path() + "/picture " + std::to_string(++n) + "." + format.extension;
      std::ofstream(path) << old;
      const std::string reason = w.write(path);
      const bool its = std::find(w.formats.begin(), w.formats.end(), format.extension) != w.formats.end();
      if (reason.empty()) {
        EXPECT_TRUE(its) << "a name it does not answer for was written";
        EXPECT_TRUE(!format.signature.empty() && StartsWith(Contents(path), format.signature, format.at))
            << "not the format asked for: " << Contents(path).substr(0, 16);
      } else {
        EXPECT_TRUE(!its || w.libraryMayRefuse) << reason;
        std::string lower = reason;
        for (char& c : lower) c = char(std::tolower(uint8_t(c)));
        EXPECT_TRUE(lower.find(format.extension) != std::string::npos ||
                    lower.find("another format") != std::string::npos)
            << "the reason says nothing of the format: " << reason;
        EXPECT_EQ(Contents(path), old) << reason;
      }
    }
    // Without an extension: one of its own formats (or, from a library,
    // a refusal that says why).
    const std::string bare = folder.path() + "/picture " + std::to_string(++n);
    const std::string reason = w.write(bare);
    if (!reason.empty() && w.libraryMayRefuse) continue;
    ASSERT_EQ(reason, "");
    const std::string bytes = Contents(bare);
    EXPECT_TRUE(std::any_of(formats.begin(), formats.end(), [&](const NamedFormat& f) {
      return std::find(w.formats.begin(), w.formats.end(), f.extension) != w.formats.end() &&
             !f.signature.empty() && StartsWith(bytes, f.signature, f.at);
    })) << bytes.substr(0, 16);
  }
  gfx::FontCatalog::SetShared(nullptr);
}

// The sources: every place that encodes a picture into a file is a writer
// of the table above (or a road to one, or no file of the user's), so that
// a new one is walked with the formats it answers for.  A Browser's printed
// pages, which its helper program writes, keep to the printer's rule
// (PdfNameRefusal) on their own road.
TEST(EveryFileWriter, EveryPlaceThatEncodesAPictureIsAPictureWriter) {
  ImageObjects images;
  std::set<std::string> rows;
  for (const PictureWriter& w : PictureWriters(images)) rows.insert(w.name);
  const std::string pixels = "chart as pixels (a program's save with 1, the chart window's PNG)";
  const std::string picture = "chart as a picture (a program's save with 0, the chart window's PICT)";
  // Each file with its rows, or the reason it writes no picture file of
  // the user's.
  const std::map<std::string, std::vector<std::string>> known = {
      {"wi/media/qwi_image.cpp", {"Image save"}},
      {"wi/media/magick_wand.cpp", {}},  // the image library's entries
      {"components/charts/chart_drawing.cpp", {pixels, picture}},
      {"wi/charts/qwi_chart.cpp", {pixels, picture}},
      {"environment/windows/chart_window.cpp", {pixels, picture}},
      {"components/graphics/metafile.cpp", {"a metafile's picture"}},
      {"components/graphics/graphic.cpp", {}},  // a bitmap is never saved: it throws
      {"components/dialogs/printer.cpp", {"Printer and print to PDF"}},
      {"platform/gfx/png_codec.cpp", {}},       // the encoders themselves, into memory
      {"platform/gfx/jpeg_codec.cpp", {}},
      {"platform/gfx/pict_codec.cpp", {}},
      {"platform/os/window.cpp", {}},  // the tests' window pictures
  };
  for (const auto& [file, names] : known)
    for (const std::string& name : names) EXPECT_TRUE(rows.count(name)) << file << ": no row " << name;
  const std::regex encodes(
      R"(EncodePng|EncodeJpeg|WritePictFile|WritePictureFile|MagickWriteImage|cairo_pdf_surface_create|cairo_ps_surface_create|cairo_svg_surface_create|cairo_surface_write_to_png|SaveToFile\()");
  const fs::path sources = fs::path(ZELK_TESTS_DIR) / ".." / "src";
  std::set<std::string> unknown;
  for (const auto& entry : fs::recursive_directory_iterator(sources)) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string relative = fs::relative(entry.path(), sources).string();
    if (known.count(relative) != 0 || relative.starts_with("platform/webview/helper/")) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      if (std::regex_search(line.substr(0, line.find("//")), encodes)) unknown.insert(relative + ": " + line);
  }
  EXPECT_TRUE(unknown.empty()) << [&] {
    std::string text = "files that encode pictures outside the table (add their writer to it):\n";
    for (const std::string& line : unknown) text += "  " + line + "\n";
    return text;
  }();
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
      {"host/files/hangup_signals.cpp", "the empty markers by which the tests' holds say where a process is"},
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
