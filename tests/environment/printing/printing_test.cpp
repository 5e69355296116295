// Printing into the "PDF file" destination, read back with the poppler
// tools: pages and size (pdfinfo), text, footers and page breaks
// (pdftotext -layout), and a page's picture (pdftoppm) against a golden.
#include "environment/printing/printing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "app/front_end.h"
#include "components/dialogs/printer.h"
#include "environment/pdf_reading.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "host/files/server_made_files.h"
#include "host/settings/preference_file.h"
#include "host/settings/settings.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/gfx_test_support.h"
#include "support/freed_inodes.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

using test::CommandOutput;
using test::PdfText;

std::string PdfInfo(const std::string& path, const std::string& field) {
  std::istringstream lines(CommandOutput("pdfinfo '" + path + "' 2>/dev/null"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(field + ":", 0) == 0) {
      std::string value = line.substr(field.size() + 1);
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
  return {};
}

std::vector<std::string> PdfPages(const std::string& path) {
  const std::string text = PdfText(path);
  std::vector<std::string> pages;
  std::string page;
  for (char c : text) {
    if (c == '\f') {
      pages.push_back(page);
      page.clear();
    } else {
      page += c;
    }
  }
  return pages;
}

bool Contains(const std::string& text, const std::string& part) { return test::HasText(text, part); }

class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = AppPrintSpec();
    AppPrintSpec() = TPrintSpecification{};
    AppPrintSpec().settings.pdfPath = folder.path() + "/out.pdf";
    ReleasePrinter();
  }
  void TearDown() override {
    AppPrintSpec() = saved_;
    ReleasePrinter();
  }
  std::string PdfPath() const { return AppPrintSpec().settings.pdfPath; }
  // The next job is the one the print dialog was shown for: the user chose
  // its file there and agreed to its being replaced.
  static void ChosenInTheDialog() { Printer().AgreeToReplace(AppPrintSpec(), AppPrintSpec().settings.pdfPath); }

  test::TemporaryFolder folder;

 private:
  TPrintSpecification saved_;
};

TEST_F(PrintingTest, MarginsConvertAsTheSettingsKeepThem) {
  EXPECT_EQ(MarginToThousandths(2540), 1000);
  EXPECT_EQ(ThousandthsToPoints(1000), 72);
  EXPECT_EQ(MarginToThousandths(1000), 394);
  EXPECT_EQ(ThousandthsToPoints(394), 28);
  EXPECT_EQ(MarginToThousandths(0), 0);
}

TEST_F(PrintingTest, APrinterJobCountsItsPagesAndEndsAtPageOne) {
  TPrinter& printer = Printer();
  EXPECT_EQ(&printer, &Printer());
  // Nothing happens outside a job.
  printer.NewPage();
  printer.EndPage();
  printer.EndDoc();
  EXPECT_EQ(printer.PageNumber(), 1);
  EXPECT_FALSE(printer.Printing());

  printer.BeginDoc();
  EXPECT_TRUE(printer.PageOpen());
  printer.Canvas()->TextOut(0, 0, "first");
  printer.NewPage();  // ends the open page first
  EXPECT_EQ(printer.PageNumber(), 2);
  printer.Canvas()->TextOut(0, 0, "second");
  printer.EndDoc();
  EXPECT_EQ(printer.PageNumber(), 1);
  EXPECT_EQ(printer.LastError(), "");
  EXPECT_EQ(printer.DeliveredTo(), PdfPath());
  EXPECT_EQ(PdfInfo(PdfPath(), "Pages"), "2");
  EXPECT_TRUE(Contains(PdfInfo(PdfPath(), "Page size"), "595 x 842 pts (A4)"));
  const auto pages = PdfPages(PdfPath());
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_TRUE(Contains(pages[0], "first"));
  EXPECT_TRUE(Contains(pages[1], "second"));
}

TEST_F(PrintingTest, OrientationAndPageSize) {
  TPrinter& printer = Printer();
  printer.Orientation.Set(1);
  EXPECT_EQ(printer.Orientation.Get(), 1);
  EXPECT_EQ(printer.PageWidth.Get(), 842);
  EXPECT_EQ(printer.PageHeight.Get(), 595);
  printer.Orientation.Set(2);
  EXPECT_EQ(printer.Orientation.Get(), 0);
  printer.Orientation.Set(0);
  EXPECT_EQ(printer.Orientation.Get(), 0);
  // A strip the device cannot reach makes the page smaller than the paper.
  AppPrintSpec().pageFormat.unprintable = 18;
  EXPECT_EQ(printer.PageWidth.Get(), 595 - 36);
  gfx::Rect surface = printer.SurfaceRect();
  EXPECT_EQ(surface.bottom, 842 - 36);
}

TEST_F(PrintingTest, PageFormatsFlattenAndAreCheckedWhenRead) {
  PageFormat letter;
  letter.paper = "Letter";
  letter.paperWidth = 612;
  letter.paperHeight = 792;
  letter.orientation = orientation::kLandscape;
  EXPECT_EQ(letter.Flatten(), "Letter 612 792 2 0");
  EXPECT_EQ(PageFormat::Unflatten(letter.Flatten()), letter);
  for (const char* bad : {"", "A4 595 842 1", "A4 595 842 3 0", "A4 0 842 1 0", "A4 595 842 1 400",
                          "A4 595x 842 1 0", "A4 99999999999 842 1 0", "A4 595 842 1 0 extra"})
    EXPECT_FALSE(PageFormat::Unflatten(bad).has_value()) << bad;
}

TEST_F(PrintingTest, ThePageFormatIsKeptInThePreferenceFile) {
  Settings settings;
  LoadDefaultSettings(settings);
  settings.preferenceFilePath = folder.path() + "/ZELK Preferences";
  settings.pageFormat = "Letter 612 792 2 0";
  ASSERT_TRUE(WritePreferenceFile(settings));
  settings.block.quad_pw = 100;
  settings.pageFormat = "A5 420 595 1 0";
  ASSERT_TRUE(WritePreferenceFile(settings));
  std::ifstream in(settings.preferenceFilePath, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // One page line, the newest, after the settings.
  EXPECT_TRUE(Contains(text, "*quad_pw: 100\n*page_settings: A5 420 595 1 0\n")) << text;
  EXPECT_FALSE(Contains(text, "Letter"));

  Settings again;
  LoadDefaultSettings(again);
  std::FILE* file = std::fopen(settings.preferenceFilePath.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ReadPreferenceStream(again, file);
  std::fclose(file);
  EXPECT_EQ(again.pageFormat, "A5 420 595 1 0");
  EXPECT_EQ(again.block.quad_pw, 100);
}

std::vector<PrintedLine> Lines(size_t count, const std::string& prefix) {
  std::vector<PrintedLine> lines;
  for (size_t i = 1; i <= count; ++i) lines.push_back({prefix + std::to_string(i), {}});
  return lines;
}

TEST_F(PrintingTest, PagesCarryTheHeaderAndTheirNumberAndBreakAtTheBottom) {
  PrintLayout layout;
  layout.header = "Listing of TEST";
  const std::string failure = PrintDocument(Lines(120, "line "), layout, "test");
  ASSERT_EQ(failure, "");
  const int pages = std::atoi(PdfInfo(PdfPath(), "Pages").c_str());
  ASSERT_GE(pages, 2);
  const auto text = PdfPages(PdfPath());
  ASSERT_EQ(int(text.size()), pages);
  for (int p = 0; p < pages; ++p) {
    EXPECT_TRUE(Contains(text[size_t(p)], "Listing of TEST")) << p;
    EXPECT_TRUE(Contains(text[size_t(p)], "Page " + std::to_string(p + 1))) << p;
  }
  // Every line once, in order, across the page breaks.
  std::string all;
  for (const auto& page : text) all += page;
  size_t at = 0;
  for (int i = 1; i <= 120; ++i) {
    const std::string wanted = "line " + std::to_string(i) + "\n";
    const size_t found = all.find(wanted, at);
    ASSERT_NE(found, std::string::npos) << wanted;
    at = found + wanted.size();
  }
  EXPECT_FALSE(Contains(text[0], "line 120\n"));
}

TEST_F(PrintingTest, LongLinesWrapWholeOrAreCutWhenWrappingIsOff) {
  // Past 4,095 characters nothing of a line is lost.
  std::string longLine;
  for (int i = 0; i < 5000; ++i) longLine += char('a' + i % 26);
  longLine += "END";
  PrintLayout layout;
  layout.footer = false;
  layout.wrapIndent = 2;
  ASSERT_EQ(PrintDocument({{longLine, {}}}, layout, "wrap"), "");
  std::string all;
  for (const auto& page : PdfPages(PdfPath())) all += page;
  std::string letters;
  for (char c : all)
    if (c >= 'a' && c <= 'z') letters += c;
  EXPECT_EQ(letters, longLine.substr(0, 5000));
  EXPECT_TRUE(Contains(all, "END"));

  layout.wrap = false;
  ChosenInTheDialog();
  ASSERT_EQ(PrintDocument({{longLine, {}}, {"next", {}}}, layout, "cut"), "");
  const auto pages = PdfPages(PdfPath());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_FALSE(Contains(pages[0], "END"));
  EXPECT_TRUE(Contains(pages[0], "next"));
}

class FakeListing : public ListingSource {
 public:
  std::string WorkspaceName() override { return "DEMO"; }
  std::vector<std::string> FunctionNames() override { return {"AVG", "HIDDEN", "ONE", "SQUEEZED"}; }
  std::vector<std::string> VariableNames() override { return {"X"}; }
  Fetch Definition(const std::string& name, std::vector<std::string>& lines) override {
    if (name == "AVG") {
      lines = {"R←AVG X", "R←(+/X)÷⍴X"};
      return Fetch::kListed;
    }
    if (name == "ONE") {
      lines = {"ONE"};
      return Fetch::kListed;
    }
    if (name == "HIDDEN") return Fetch::kLocked;
    return Fetch::kNoRoom;
  }
};

TEST_F(PrintingTest, AListingShowsEachFunctionAndSaysWhyOneIsMissing) {
  FakeListing source;
  const std::vector<PrintedLine> lines = WorkspaceListing(source, true);
  std::vector<std::string> texts;
  for (const auto& line : lines) texts.push_back(line.text);
  const std::string del(1, char(199));
  const std::vector<std::string> expected = {
      "\t" + del + "R←AVG X", "[1]\tR←(+/X)÷⍴X", "\t" + del, "", "",
      "HIDDEN  *** Locked ***", "", "",
      "\t" + del + "ONE", "\t" + del, "", "",
      "SQUEEZED  *** Cannot be listed: the workspace is full ***", "", "",
      "", ""};
  EXPECT_EQ(texts, expected);
}

TEST_F(PrintingTest, AListingPageLooksRight) {
  std::vector<PrintedLine> lines = {
      {"\tAVG X", {}}, {"[1]\tR{(+/X)%rX", {{4, 1, 0x0000FF}, {6, 5, 0x008000}}}, {"\t", {}},
      {"", {}},        {"SECRET  *** Locked ***", {}}};
  PrintLayout layout;
  layout.header = "Workspace Listing: DEMO";
  layout.tabWidth = 4;
  ASSERT_EQ(PrintDocument(lines, layout, "golden"), "");
  const std::string png = folder.path() + "/page";
  CommandOutput("pdftoppm -r 36 -png -f 1 -l 1 -singlefile '" + PdfPath() + "' '" + png + "' 2>/dev/null");
  std::unique_ptr<gfx::Bitmap> bitmap;
  ASSERT_TRUE(gfx::testing::ReadPng(png + ".png", bitmap));
  EXPECT_TRUE(gfx::testing::MatchesGolden(*bitmap, "print_listing_page", 24));
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Only the job the user chose its file for in the print dialog replaces
// the file he saw there.  Every other job to a file (one that shows no
// dialog, a second job after the dialog, a job after the file changed
// under it, a job of another print record) replaces nothing: its pages
// take the first free name beside the file named, and the printer says
// where they went.
TEST_F(PrintingTest, OnlyTheJobOfTheDialogReplacesTheFileChosen) {
  const std::string kUsers = "the user";
  struct Case {
    const char* name;
    std::function<void(const std::string& file)> before;  // after the file is made, before the job
    bool replaced;
    const char* freeName;  // where the pages go when not
  };
  const TPrintSpecification other;
  const Case cases[] = {
      {"no dialog", [](const std::string&) {}, false, "victim ü⍬ 2.pdf"},
      {"the dialog's job", [](const std::string& file) { Printer().AgreeToReplace(AppPrintSpec(), file); }, true, ""},
      {"a second job after the dialog",
       [](const std::string& file) {
         Printer().AgreeToReplace(AppPrintSpec(), file);
         PrintDocument(Lines(1, "first "), PrintLayout{}, "t");
       },
       false, "victim ü⍬ 2.pdf"},
      {"the file changed after the dialog",
       [&](const std::string& file) {
         Printer().AgreeToReplace(AppPrintSpec(), file);
         std::ofstream(file) << kUsers << " again, longer";
       },
       false, "victim ü⍬ 2.pdf"},
      {"another record's dialog",
       [&](const std::string& file) { Printer().AgreeToReplace(other, file); }, false, "victim ü⍬ 2.pdf"},
      {"the next name taken too",
       [](const std::string& file) { std::ofstream(file.substr(0, file.size() - 4) + " 2.pdf") << "another"; },
       false, "victim ü⍬ 3.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TemporaryFolder own;
    const std::string file = own.path() + "/victim ü⍬.pdf";
    std::ofstream(file) << kUsers;
    AppPrintSpec().settings.pdfPath = file;
    c.before(file);
    const std::string was = FileText(file);
    EXPECT_EQ(PrintDocument(Lines(1, "page "), PrintLayout{}, "t"), "");
    if (c.replaced) {
      EXPECT_EQ(Printer().DeliveredTo(), file);
      EXPECT_TRUE(Contains(PdfText(file), "page 1"));
      EXPECT_EQ(Printer().PlaceNotice(), "");
    } else {
      const std::string went = own.path() + "/" + c.freeName;
      EXPECT_EQ(FileText(file), was);
      EXPECT_EQ(Printer().DeliveredTo(), went);
      EXPECT_TRUE(Contains(PdfText(went), "page 1"));
      EXPECT_EQ(Printer().PlaceNotice(), "The pages went to " + went);
    }
  }
  // A file the user chose that nothing stands at yet is written there, by
  // any job.
  test::TemporaryFolder own;
  AppPrintSpec().settings.pdfPath = own.path() + "/new.pdf";
  EXPECT_EQ(PrintDocument(Lines(1, "page "), PrintLayout{}, "t"), "");
  EXPECT_EQ(Printer().DeliveredTo(), own.path() + "/new.pdf");
  EXPECT_EQ(Printer().PlaceNotice(), "The pages went to " + own.path() + "/new.pdf");
}

// The file the user agreed to replace is known by the one identity: a
// file that took its freed inode after the dialog, as long as it and with
// its time of writing, is another file, and the pages go beside it.
TEST_F(PrintingTest, AFileAtTheFreedInodeOfTheChosenOneIsNotReplaced) {
  test::TemporaryFolder own;
  const std::string file = own.path() + "/chosen.pdf";
  std::ofstream(file) << "the user";
  const std::optional<MadeFileIdentity> first = MadeFileIdentityAt(file);
  ASSERT_TRUE(first.has_value());
  if (!first->born) GTEST_SKIP() << "this file system keeps no birth times";
  struct stat was {};
  ASSERT_EQ(lstat(file.c_str(), &was), 0);
  AppPrintSpec().settings.pdfPath = file;
  Printer().AgreeToReplace(AppPrintSpec(), file);
  if (!test::ReplaceByFileAtItsInode(file, file, "the user")) GTEST_SKIP() << "no new file took the freed inode here";
  const timespec times[2] = {was.st_atim, was.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_EQ(PrintDocument(Lines(1, "page "), PrintLayout{}, "t"), "");
  EXPECT_EQ(FileText(file), "the user");
  EXPECT_EQ(Printer().DeliveredTo(), own.path() + "/chosen 2.pdf");
}

TEST_F(PrintingTest, TheFlagKeepsTwoPrintsApart) {
  EXPECT_TRUE(AcquirePrinter());
  EXPECT_TRUE(IsPrinterInUse());
  EXPECT_FALSE(AcquirePrinter());
  ReleasePrinter();
  EXPECT_FALSE(IsPrinterInUse());
  EXPECT_TRUE(CreatePrinterLock());
}

TEST_F(PrintingTest, AWindowPrintWhileThePrinterIsBusyTellsTheUser) {
  FrontEnd frontEnd;
  LoadDefaultSettings(frontEnd.settings);
  std::vector<std::string> boxes;
  frontEnd.messageBox = [&](const std::string& text, const std::string& caption, int flags) {
    boxes.push_back(caption + ": " + text + " " + std::to_string(flags));
    return 1;
  };
  const PrintDialogRunner old = SetPrintDialogRunner([](TPrintSpecification&, bool) { return true; });
  ASSERT_TRUE(AcquirePrinter());
  EXPECT_FALSE(PrintTextLines(frontEnd, {"a"}, "Busy", false));
  EXPECT_EQ(boxes, std::vector<std::string>{"ZELK Warning: Cannot open printer - it is already in use 129"});
  ReleasePrinter();
  // Free: the text is printed with its title and numbered lines, and the
  // flag is free again afterwards.
  EXPECT_TRUE(PrintTextLines(frontEnd, {"R<-F X", "R<-X"}, "F", true));
  EXPECT_FALSE(IsPrinterInUse());
  const auto pages = PdfPages(PdfPath());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(Contains(pages[0], "F\n")) << pages[0];
  EXPECT_TRUE(Contains(pages[0], "[0] R<-F X")) << pages[0];
  EXPECT_TRUE(Contains(pages[0], "[1] R<-X")) << pages[0];
  // A destination that cannot be written: the failure is shown, not success.
  AppPrintSpec().settings.pdfPath = folder.path() + "/missing/out.pdf";
  boxes.clear();
  EXPECT_FALSE(PrintTextLines(frontEnd, {"a"}, "Lost", false));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(Contains(boxes[0], "ZELK Error: Cannot write " + folder.path() +
                                     "/missing/out.pdf: No such file or directory"))
      << boxes[0];
  SetPrintDialogRunner(old);
}

TEST_F(PrintingTest, AFileThatCannotBeWrittenIsAFailureNotASuccess) {
  AppPrintSpec().settings.pdfPath = folder.path() + "/no such folder/out.pdf";
  const std::string failure = PrintDocument(Lines(3, "x"), PrintLayout{}, "t");
  EXPECT_NE(failure, "");
}

// A folder that comes to stand where the PDF goes while the job runs (made
// as the finished document is closed, just before it takes the name).
std::string folderComing;
int CloseAsAFolderComes(int fd) {
  if (!folderComing.empty()) mkdir(folderComing.c_str(), 0755);
  return close(fd);
}

TEST_F(PrintingTest, ADestinationThatCannotBeReplacedKeepsThePages) {
  // A folder stands where the PDF should go by the time the pages are
  // finished: they cannot be renamed onto it, and they stay in the file
  // written beside it.
  const std::string target = folder.path() + "/taken.pdf";
  AppPrintSpec().settings.pdfPath = target;
  folderComing = target;
  SetPrintFileCalls({write, fsync, CloseAsAFolderComes});
  const std::string failure = PrintDocument(Lines(3, "kept "), PrintLayout{}, "t");
  SetPrintFileCalls({});
  folderComing.clear();
  const std::string kept = Printer().DeliveredTo();
  EXPECT_TRUE(Contains(failure, "Cannot write " + target + ": ")) << failure;
  EXPECT_TRUE(Contains(failure, "The pages were kept in " + kept)) << failure;
  ASSERT_NE(kept, "");
  EXPECT_EQ(kept.rfind(target + ".", 0), 0u) << kept;
  EXPECT_EQ(PdfInfo(kept, "Pages"), "1");
  EXPECT_TRUE(Contains(PdfPages(kept)[0], "kept 3"));
  // A folder there from the start: refused at once, with the cause.
  ChosenInTheDialog();
  EXPECT_TRUE(Contains(PrintDocument(Lines(3, "x"), PrintLayout{}, "t"), "Cannot write " + target + ": Is a directory"));
}

TEST_F(PrintingTest, APrinterThatCannotBeReachedKeepsThePages) {
  // No print server listens there: the job is refused and kept as a file.
  setenv("CUPS_SERVER", "127.0.0.1:1", 1);
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  setenv("HOME", folder.path().c_str(), 1);
  AppPrintSpec().settings.destination = "Office";
  // The job is named after its window, whose title is screen text; the
  // file takes the name in UTF-8, ⍬ among it.
  for (const std::string title : {"Kept job", "Kept ⍬ Grüße"}) {
    const std::string failure =
        PrintDocument(Lines(3, "kept "), PrintLayout{}, InternalToScreenString(HostTextToInternal(title)));
    EXPECT_TRUE(Contains(failure, "The printer Office did not take the job")) << failure;
    const std::string kept = Printer().DeliveredTo();
    EXPECT_TRUE(Contains(failure, kept));
    EXPECT_EQ(kept, folder.path() + "/" + title + " (not printed).pdf");
    EXPECT_EQ(PdfInfo(kept, "Pages"), "1");
    EXPECT_TRUE(Contains(PdfPages(kept)[0], "kept 3"));
  }
  // Kept again, the pages take a name nothing holds: neither the file kept
  // before nor a link of the user's (one leading nowhere is there as well).
  const std::string kept = folder.path() + "/Kept job (not printed).pdf";
  const std::string link = folder.path() + "/Kept job (not printed 2).pdf";
  std::filesystem::create_symlink(folder.path() + "/nowhere", link);
  PrintDocument(Lines(2, "again "), PrintLayout{}, "Kept job");
  EXPECT_EQ(Printer().DeliveredTo(), folder.path() + "/Kept job (not printed 3).pdf");
  EXPECT_TRUE(Contains(PdfPages(Printer().DeliveredTo())[0], "again 2"));
  EXPECT_TRUE(Contains(PdfPages(kept)[0], "kept 3"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  unsetenv("CUPS_SERVER");
  setenv("HOME", savedHome.c_str(), 1);
}

// ----- a full disk

// Fills the file system that holds `folder` with a file of its own.
void FillDisk(const std::string& folder) {
  std::FILE* filler = std::fopen((folder + "/filler").c_str(), "wb");
  ASSERT_NE(filler, nullptr);
  const std::string block(4096, 'f');
  while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
  }
  std::fclose(filler);
}

std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A PDF that cannot be written whole leaves the file it was to replace as
// it was, and the failure names the file and the cause.
void ExpectOldFileKept(const std::string& folder, const std::string& failure,
                       const std::string& oldText) {
  const std::string path = folder + "/old2.pdf";
  EXPECT_TRUE(Contains(failure, "Cannot write " + path + ": No space left on device")) << failure;
  EXPECT_TRUE(test::ReadWholeFile(path) == oldText) << "the old file changed";
  EXPECT_EQ(Printer().DeliveredTo(), "");
  EXPECT_FALSE(Printer().Printing());
}

// Run inside a small file system of its own (see the next test): the old
// file stays whole when the disk fills, and printing works again once
// there is room.
TEST_F(PrintingTest, OnAFullDiskTheOldFileStays) {
  const char* folder = std::getenv("ZELK_FULL_DISK_FOLDER");
  if (folder == nullptr) GTEST_SKIP() << "run by PrintingTest.OnASmallFileSystem";
  const std::string oldText = "%PDF-1.4 an old document " + std::string(3000, 'o');
  test::WriteWholeFile(std::string(folder) + "/old2.pdf", oldText);
  AppPrintSpec().settings.pdfPath = std::string(folder) + "/old2.pdf";
  FillDisk(folder);
  ChosenInTheDialog();
  ExpectOldFileKept(folder, PrintDocument(Lines(3, "a short page "), PrintLayout{}, "t"), oldText);
  ChosenInTheDialog();
  ExpectOldFileKept(folder, PrintDocument(Lines(3000, "a line that fills the disk "), PrintLayout{}, "t"),
                    oldText);
  EXPECT_EQ(FileNames(folder), (std::vector<std::string>{"filler", "old2.pdf"}));

  std::filesystem::remove(std::string(folder) + "/filler");
  ChosenInTheDialog();
  EXPECT_EQ(PrintDocument(Lines(3, "room again "), PrintLayout{}, "t"), "");
  EXPECT_EQ(PdfInfo(PdfPath(), "Pages"), "1");
}

// Where no file system can be mounted, the job file's calls fail as a full
// disk, a failing sync or a failing close make them fail: each failure is
// seen, and the file the document was to replace stays as it was.
int64_t roomLeft = 0;  // bytes the injected write still stores
int injectedError = 0;

ssize_t WriteIntoRoomLeft(int fd, const void* data, size_t count) {
  if (roomLeft <= 0) {
    errno = injectedError;
    return -1;
  }
  const size_t stored = size_t(std::min<int64_t>(roomLeft, int64_t(count)));
  roomLeft -= int64_t(stored);
  return write(fd, data, stored);
}
ssize_t WriteNothing(int, const void*, size_t) { return 0; }
int FailingSync(int) {
  errno = injectedError;
  return -1;
}
int FailingClose(int fd) {
  close(fd);
  errno = injectedError;
  return -1;
}

TEST_F(PrintingTest, AFailedWriteSyncOrCloseKeepsTheOldFile) {
  struct Case {
    const char* name;
    PrintFileCalls calls;
    int64_t room;
    int error;
  };
  const Case cases[] = {
      {"no room at all", {WriteIntoRoomLeft, fsync, close}, 0, ENOSPC},
      {"the disk fills in the middle", {WriteIntoRoomLeft, fsync, close}, 5000, ENOSPC},
      {"a write that stores nothing", {WriteNothing, fsync, close}, 0, ENOSPC},
      {"over the quota", {WriteIntoRoomLeft, fsync, close}, 9000, EDQUOT},
      {"the sync fails", {write, FailingSync, close}, 0, EIO},
      {"the close fails", {write, fsync, FailingClose}, 0, EIO},
  };
  const std::string oldText = "%PDF-1.4 an old document " + std::string(3000, 'o');
  test::WriteWholeFile(PdfPath(), oldText);
  for (const Case& c : cases) {
    roomLeft = c.room;
    injectedError = c.error;
    SetPrintFileCalls(c.calls);
    ChosenInTheDialog();
    const std::string failure = PrintDocument(Lines(400, "a line that fills the disk "), PrintLayout{}, "t");
    SetPrintFileCalls({});
    EXPECT_EQ(failure, "Cannot write " + PdfPath() + ": " + std::strerror(c.error)) << c.name;
    EXPECT_TRUE(test::ReadWholeFile(PdfPath()) == oldText) << c.name;
    EXPECT_EQ(Printer().DeliveredTo(), "") << c.name;
    EXPECT_EQ(FileNames(folder.path()), std::vector<std::string>{"out.pdf"}) << c.name;
  }
  // The system's calls are back: the document replaces the old file.
  ChosenInTheDialog();
  EXPECT_EQ(PrintDocument(Lines(3, "written "), PrintLayout{}, "t"), "");
  EXPECT_EQ(PdfInfo(PdfPath(), "Pages"), "1");
}

// Mounts a 256 KB file system in a mount namespace of its own (as root, or
// in a user namespace) and runs the test above in it; skipped where no such
// namespace can be made.  The namespace, and the mount with it, ends with
// the process it runs.
TEST_F(PrintingTest, OnASmallFileSystem) {
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string script =
      "mount -t tmpfs -o size=256k tmpfs \"$0\" || exit 77; echo MOUNTED; "
      "ZELK_FULL_DISK_FOLDER=\"$0\" exec env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX \"$1\" "
      "--gtest_filter=PrintingTest.OnAFullDiskTheOldFileStays";
  for (const char* unshare : {"unshare --map-root-user --mount", "unshare --mount"}) {
    const std::string command = std::string(unshare) + " sh -c '" + script + "' '" + folder.path() +
                                "' '" + self + "' 2>&1";
    std::FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, child)) > 0;) output.append(buffer, n);
    const int status = pclose(child);
    if (!Contains(output, "MOUNTED")) continue;
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(Contains(output, "[  PASSED  ] 1 test.")) << output;
    return;
  }
  GTEST_SKIP() << "no file system of a set size can be mounted here";
}

}  // namespace
}  // namespace zelk
