// Printing into the "PDF file" destination, read back with the poppler
// tools: pages and size (pdfinfo), text, footers and page breaks
// (pdftotext -layout), and a page's picture (pdftoppm) against a golden.
#include "environment/printing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "components/printer.h"
#include "host/preference_file.h"
#include "host/settings.h"
#include "platform/gfx/bitmap.h"
#include "support/temporary_folder.h"
#include "platform/gfx/gfx_test_support.h"

namespace zelk {
namespace {

std::string RunCommand(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::string PdfInfo(const std::string& path, const std::string& field) {
  std::istringstream lines(RunCommand("pdfinfo '" + path + "' 2>/dev/null"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(field + ":", 0) == 0) {
      std::string value = line.substr(field.size() + 1);
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
  return {};
}

std::vector<std::string> PdfPages(const std::string& path) {
  const std::string text = RunCommand("pdftotext -layout '" + path + "' - 2>/dev/null");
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

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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
  EXPECT_TRUE(Contains(text, "*quad_pw: 100\r*page_settings: A5 420 595 1 0\r")) << text;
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
  RunCommand("pdftoppm -r 36 -png -f 1 -l 1 -singlefile '" + PdfPath() + "' '" + png + "' 2>/dev/null");
  std::unique_ptr<gfx::Bitmap> bitmap;
  ASSERT_TRUE(gfx::testing::ReadPng(png + ".png", bitmap));
  EXPECT_TRUE(gfx::testing::MatchesGolden(*bitmap, "print_listing_page", 24));
}

TEST_F(PrintingTest, TheFlagKeepsTwoPrintsApart) {
  EXPECT_TRUE(AcquirePrinter());
  EXPECT_TRUE(IsPrinterInUse());
  EXPECT_FALSE(AcquirePrinter());
  ReleasePrinter();
  EXPECT_FALSE(IsPrinterInUse());
  EXPECT_TRUE(CreatePrinterLock());
}

TEST_F(PrintingTest, AFileThatCannotBeWrittenIsAFailureNotASuccess) {
  AppPrintSpec().settings.pdfPath = folder.path() + "/no such folder/out.pdf";
  const std::string failure = PrintDocument(Lines(3, "x"), PrintLayout{}, "t");
  EXPECT_NE(failure, "");
}

TEST_F(PrintingTest, APrinterThatCannotBeReachedKeepsThePages) {
  // No print server listens there: the job is refused and kept as a file.
  setenv("CUPS_SERVER", "127.0.0.1:1", 1);
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  setenv("HOME", folder.path().c_str(), 1);
  AppPrintSpec().settings.destination = "Office";
  const std::string failure = PrintDocument(Lines(3, "kept "), PrintLayout{}, "Kept job");
  EXPECT_TRUE(Contains(failure, "The printer Office did not take the job")) << failure;
  const std::string kept = Printer().DeliveredTo();
  EXPECT_TRUE(Contains(failure, kept));
  EXPECT_EQ(kept, folder.path() + "/Kept job (not printed).pdf");
  EXPECT_EQ(PdfInfo(kept, "Pages"), "1");
  EXPECT_TRUE(Contains(PdfPages(kept)[0], "kept 3"));
  unsetenv("CUPS_SERVER");
  setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace zelk
