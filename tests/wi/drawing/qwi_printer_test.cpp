// The Printer object in the window application: a program prints text and
// drawings into the "PDF file" destination, read back with pdftotext; the
// job ends when the task waits for the next line; the printer-in-use flag
// keeps a second job out; a job the printer does not take keeps its pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "components/dialogs/printer.h"
#include "environment/pdf_reading.h"
#include "environment/printing/printing.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/gfx_test_support.h"
#include "wi/hostcalls/host_call_services.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> Pages(const std::string& path) {
  std::vector<std::string> pages(1);
  for (char c : test::PdfText(path)) {
    if (c == '\f')
      pages.emplace_back();
    else
      pages.back() += c;
  }
  if (pages.back().empty()) pages.pop_back();
  return pages;
}

class PrinterObject : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pages a printer does not take are kept in the home folder: the
    // test's own, never the user's.
    savedHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", h.home.path().c_str(), 1);
    saved_ = AppPrintSpec();
    AppPrintSpec() = TPrintSpecification{};
    InstallWindowingObjects(h.frontEnd);
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.SessionReady());
    AppPrintSpec().settings.pdfPath = Pdf();
  }
  void TearDown() override {
    AppPrintSpec() = saved_;
    ReleasePrinterFlag();
    setenv("HOME", savedHome_.c_str(), 1);
  }
  std::string Pdf() const { return h.home.path() + "/printed.pdf"; }
  // The session's text after the typed line.
  std::string Answer(const std::string& line) {
    const size_t before = h.SessionText().size();
    EXPECT_TRUE(h.TypeLine(line));
    const std::string text = h.SessionText();
    const size_t at = text.find("      " + line + "\n", before > 8 ? before - 8 : 0);
    if (at == std::string::npos) return text;
    return text.substr(at + 7 + line.size());
  }

  AppHarness h;

 private:
  TPrintSpecification saved_;
  std::string savedHome_;
};

TEST_F(PrinterObject, ANewObjectReportsItsDefaults) {
  ASSERT_TRUE(h.TypeLine("'P' ⎕WI 'new' 'Printer' ⋄ 'P' ⎕WI 'scale' 3"));
  const struct {
    const char* line;
    const char* answer;
  } cases[] = {
      {"'P' ⎕WI 'class'", "Printer\n"},
      {"'P' ⎕WI 'copies'", "1\n"},
      {"'P' ⎕WI 'orientation'", "0\n"},
      {"'P' ⎕WI 'pitch'", "¯1\n"},
      {"'P' ⎕WI 'lineheight'", "¯1\n"},
      {"'P' ⎕WI 'position'", "0 0\n"},
      {"'P' ⎕WI 'margin'", "0 0 0 0\n"},
      {"'P' ⎕WI 'copies' 3 ⋄ 'P' ⎕WI 'copies'", "3\n"},
      {"'P' ⎕WI 'pitch' ¯2", "DOMAIN ERROR"},
      {"'P' ⎕WI 'pitch' 1 2", "LENGTH ERROR"},
      {"'P' ⎕WI 'position' 1", "LENGTH ERROR"},
      {"'P' ⎕WI 'print' 1 2 3", "DOMAIN ERROR"},
      {"'P' ⎕WI 'print' (2 2 2⍴'a')", "RANK ERROR"},
      {"'P' ⎕WI 'printername'", "DOMAIN ERROR"},
      {"'P' ⎕WI 'abort' ⋄ 'P' ⎕WI 'position'", "0 0\n"},
  };
  for (const auto& c : cases) EXPECT_TRUE(Contains(Answer(c.line), c.answer)) << c.line << "\n" << h.SessionText();
  EXPECT_FALSE(std::filesystem::exists(Pdf()));
}

TEST_F(PrinterObject, APrintedPageHoldsTheTextAndTheDrawing) {
  ASSERT_TRUE(h.TypeLine("'P' ⎕WI 'new' 'Printer' ⋄ 'P' ⎕WI 'scale' 3 ⋄ 'P' ⎕WI 'margin' 36 36 36 36"));
  // One job: a function prints a few calls, a matrix, a form feed and a
  // drawing; the job ends at the next prompt.
  ASSERT_TRUE(h.TypeLine(
      "'P' ⎕WI 'print' 'Hello' ⋄ 'P' ⎕WI 'print' (' world',⎕UCS 13) ⋄ 'P' ⎕WI 'print' (2 3⍴'abcdef') ⋄ "
      "'P' ⎕WI 'print' ((⎕UCS 13),'Page ',⎕AV[⎕IO+140],'Second') ⋄ "
      "'P' ⎕WI 'draw' ('scale' 3) ('font' 'Arial' 14) ('text' 'Drawn text' 200 50) ('rect' 300 50 40 100) ⋄ 'P' ⎕WI 'page'"));
  ASSERT_TRUE(std::filesystem::exists(Pdf())) << h.SessionText();
  const std::vector<std::string> pages = Pages(Pdf());
  ASSERT_EQ(pages.size(), 2u) << test::PdfText(Pdf()) << h.SessionText();
  EXPECT_TRUE(Contains(pages[0], "Hello world")) << pages[0];
  EXPECT_TRUE(Contains(pages[0], "abc")) << pages[0];
  EXPECT_TRUE(Contains(pages[0], "def")) << pages[0];
  EXPECT_TRUE(Contains(pages[0], "Page")) << pages[0];
  EXPECT_TRUE(Contains(pages[1], "Second")) << pages[1];
  EXPECT_TRUE(Contains(pages[1], "Drawn text")) << pages[1];
  // The second page as it prints: the heading, the drawn text and the frame below it.
  const std::string png = h.home.path() + "/page";
  test::CommandOutput("pdftoppm -r 36 -png -f 2 -l 2 -singlefile '" + Pdf() + "' '" + png + "' 2>/dev/null");
  std::unique_ptr<gfx::Bitmap> bitmap;
  ASSERT_TRUE(gfx::testing::ReadPng(png + ".png", bitmap));
  EXPECT_TRUE(gfx::testing::MatchesGolden(*bitmap, "printer_object_drawing", 24));
  // The printer is free again, and the object's position back at 0 0.
  EXPECT_FALSE(PrinterFlagTaken());
  EXPECT_TRUE(Contains(Answer("'P' ⎕WI 'position'"), "0 0\n"));
}

// A job ends as "close" ends it when its object goes, by a Delete in the
// line that printed or in a function: the page reaches its file, no
// temporary is left, and the printer is free for the next job.
TEST_F(PrinterObject, AnObjectThatGoesEndsItsJobAsCloseDoes) {
  const struct {
    const char* name;
    const char* lines;
  } cases[] = {
      {"deleted in the line",
       "'P' ⎕WI 'new' 'Printer' ⋄ 'P' ⎕WI 'print' 'one page' ⋄ 'P' ⎕WI 'Delete'"},
      {"deleted in a function",
       "⎕FX 'JOB' '''P'' ⎕WI ''new'' ''Printer''' '''P'' ⎕WI ''print'' ''one page''' '''P'' ⎕WI ''Delete''' ⋄ JOB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Pdf());
    ASSERT_TRUE(h.TypeLine(c.lines));
    ASSERT_TRUE(std::filesystem::exists(Pdf())) << h.SessionText();
    const std::vector<std::string> pages = Pages(Pdf());
    ASSERT_EQ(pages.size(), 1u) << h.SessionText();
    EXPECT_TRUE(Contains(pages[0], "one page")) << pages[0];
    for (const auto& entry : std::filesystem::directory_iterator(h.home.path()))
      EXPECT_EQ(entry.path().filename().string().rfind("printed.pdf.", 0), std::string::npos) << entry.path();
    EXPECT_FALSE(PrinterFlagTaken());
    EXPECT_FALSE(Printer().Printing());
  }
}

TEST_F(PrinterObject, ALongTextBreaksIntoPages) {
  ASSERT_TRUE(h.TypeLine("'P' ⎕WI 'new' 'Printer' ⋄ 'P' ⎕WI 'scale' 3 ⋄ 'P' ⎕WI 'lineheight' 12"));
  ASSERT_TRUE(h.TypeLine("'P' ⎕WI 'print' ((200 5⍴'Line '),⍕200 1⍴⍳200) ⋄ 'P' ⎕WI 'page'"));
  const std::vector<std::string> pages = Pages(Pdf());
  // 842 points of paper hold 70 lines of 12 points.
  ASSERT_EQ(pages.size(), 3u) << h.SessionText();
  EXPECT_TRUE(Contains(pages[0], "Line 1\n")) << pages[0];
  EXPECT_TRUE(Contains(pages[0], "Line 70")) << pages[0];
  EXPECT_FALSE(Contains(pages[0], "Line 71")) << pages[0];
  EXPECT_TRUE(Contains(pages[2], "Line 200")) << pages[2];
}

TEST_F(PrinterObject, AJobWhileThePrinterIsTakenIsFileLocked) {
  ASSERT_TRUE(h.TypeLine("'P' ⎕WI 'new' 'Printer' ⋄ 'Q' ⎕WI 'new' 'Printer'"));
  // The session prints: nothing a program prints may start.
  ASSERT_TRUE(TakePrinterFlag());
  EXPECT_TRUE(Contains(Answer("'P' ⎕WI 'print' 'x'"), "FILE LOCKED")) << h.SessionText();
  EXPECT_TRUE(Contains(Answer("'P' ⎕WI 'draw' ('line' (2 2⍴0 0 10 10))"), "FILE LOCKED"));
  EXPECT_TRUE(Contains(Answer("'P' ⎕WI 'eject'"), "FILE LOCKED"));
  ReleasePrinterFlag();
  // One object's job keeps the other out until it ends; orientation and
  // copies stay as they were while it runs.
  EXPECT_TRUE(Contains(Answer("'P' ⎕WI 'open' ⋄ 'Q' ⎕WI 'print' 'y'"), "FILE LOCKED")) << h.SessionText();
  EXPECT_TRUE(Contains(Answer("'P' ⎕WI 'open' ⋄ 'P' ⎕WI 'orientation' 1"), "DOMAIN ERROR")) << h.SessionText();
  EXPECT_TRUE(Contains(Answer("'P' ⎕WI 'orientation' 1 ⋄ 'P' ⎕WI 'orientation'"), "1\n"));
  EXPECT_TRUE(std::filesystem::exists(Pdf()));
  EXPECT_FALSE(PrinterFlagTaken());
}

// The file the print settings name is the user's (he chose it in the print
// dialog for an earlier job): no road that prints without the dialog (a
// Printer object's job, ⎕HC, a Chart's and a RichEdit's print) replaces it,
// nor a page printed before.  Each job takes the first free name beside it,
// and the session says where its pages went.  A Printer object's job after
// its print dialog, where the user agreed, replaces the file.
TEST_F(PrinterObject, NoJobWithoutTheDialogReplacesAFileAndTheSessionSaysWhere) {
  InstallPrinting(h.frontEnd);
  const std::string users = "the user's 9 bytes";
  std::ofstream(Pdf()) << users;
  struct Road {
    const char* name;
    std::vector<std::string> lines;
    const char* text;  // on the page
  };
  const Road roads[] = {
      {"a Printer object", {"'P' ⎕WI 'New' 'Printer' ⋄ 'P' ⎕WI 'print' 'Printer page' ⋄ 'P' ⎕WI 'close'"},
       "Printer page"},
      {"⎕HC", {"⎕HC 1", "'Session page'", "⎕HC 0"}, "Session page"},
      {"a Chart",
       {"'F' ⎕WI 'New' 'Form' ('visible' 0) ⋄ 'F.C' ⎕WI 'New' 'Chart' ('where' 0 0 10 10)", "'F.C' ⎕WI 'print'"},
       nullptr},
      {"a RichEdit",
       {"'F.R' ⎕WI 'New' 'RichEdit' ('where' 0 0 5 20) ⋄ 'F.R' ⎕WI 'text' 'Rich page'", "'F.R' ⎕WI 'print'"},
       "Rich page"},
  };
  int n = 2;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    for (const std::string& line : road.lines) EXPECT_FALSE(Contains(Answer(line), "ERROR")) << line;
    const std::string went = h.home.path() + "/printed " + std::to_string(n++) + ".pdf";
    ASSERT_TRUE(std::filesystem::exists(went)) << h.SessionText();
    if (road.text != nullptr) EXPECT_TRUE(Contains(test::PdfText(went), road.text));
    EXPECT_TRUE(Contains(h.SessionText(), "\nThe pages went to " + went + "\n")) << h.SessionText();
    std::ifstream kept(Pdf());
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, users) << "the user's file was written over";
  }
  // The dialog's job: the user chose the file there and agreed.
  const PrintDialogRunner old = SetPrintDialogRunner([](TPrintSpecification&, bool) { return true; });
  ASSERT_TRUE(h.TypeLine("'J' ⎕WI 'New' 'Printer' ⋄ 'J' ⎕WI 'job' ⋄ 'J' ⎕WI 'print' 'Chosen page' ⋄ 'J' ⎕WI 'close'"));
  SetPrintDialogRunner(old);
  EXPECT_TRUE(Contains(test::PdfText(Pdf()), "Chosen page")) << h.SessionText();
  EXPECT_FALSE(std::filesystem::exists(h.home.path() + "/printed 6.pdf"));
}

// A Chart object prints itself as one page, keeps out of a job in progress,
// and saves itself as a PNG file.
TEST_F(PrinterObject, AChartPrintsAPageAndSavesAPng) {
  // The form stays hidden, so that the session keeps the keys.
  ASSERT_TRUE(h.TypeLine("'F' ⎕WI 'new' 'Form' ('visible' 0) ⋄ 'F' ⎕WI 'scale' 3 ⋄ 'F.C' ⎕WI 'new' 'Chart' ('where' 0 0 200 300)"));
  ASSERT_TRUE(h.TypeLine("'F.C' ⎕WI 'caption' 'Quarterly' ⋄ 'F.C.S' ⎕WI 'new' 'Series' ('values' (3 1 4 1 5))")) << h.SessionText();
  ASSERT_TRUE(TakePrinterFlag());
  EXPECT_TRUE(Contains(Answer("'F.C' ⎕WI 'print'"), "FILE LOCKED")) << h.SessionText();
  EXPECT_FALSE(std::filesystem::exists(Pdf()));
  ReleasePrinterFlag();
  ASSERT_TRUE(h.TypeLine("'F.C' ⎕WI 'print'"));
  ASSERT_TRUE(std::filesystem::exists(Pdf())) << h.SessionText();
  const std::vector<std::string> pages = Pages(Pdf());
  ASSERT_EQ(pages.size(), 1u) << h.SessionText();
  EXPECT_TRUE(Contains(pages[0], "Quarterly")) << pages[0];
  EXPECT_FALSE(PrinterFlagTaken());

  const std::string png = h.home.path() + "/chart.png";
  ASSERT_TRUE(h.TypeLine("'F.C' ⎕WI 'save' ('" + png + "' 1)"));
  ASSERT_TRUE(std::filesystem::exists(png)) << h.SessionText();
  EXPECT_GT(std::filesystem::file_size(png), 100u);
  EXPECT_TRUE(Contains(Answer("'F.C' ⎕WI 'save' ('x' 1 2)"), "LENGTH ERROR"));
}

TEST_F(PrinterObject, AJobThePrinterDoesNotTakeKeepsItsPagesAndSaysWhy) {
  AppPrintSpec().settings.destination = "no-such-printer-here";
  ASSERT_TRUE(h.TypeLine("'P' ⎕WI 'new' 'Printer' ⋄ 'P' ⎕WI 'print' 'Kept text'"));
  ASSERT_TRUE(h.RunUntil([&] { return !h.boxes.empty(); }));
  const std::string box = h.boxes.back();
  EXPECT_TRUE(Contains(box, "did not take the job")) << box;
  const size_t at = box.find("kept in ");
  ASSERT_NE(at, std::string::npos) << box;
  const std::string kept = box.substr(at + 8);
  ASSERT_TRUE(std::filesystem::exists(kept)) << kept;
  EXPECT_TRUE(Contains(test::PdfText(kept), "Kept text"));
  EXPECT_FALSE(PrinterFlagTaken());
}

// On a fresh configuration no file is named for the PDF: every way of
// starting a job writes to the print settings' default file, and nobody is
// asked anything.
TEST_F(PrinterObject, AJobWithNoFileNamedGoesToTheDefaultPdf) {
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", h.home.path().c_str(), 1);
  const std::string pdf = h.home.path() + "/ZELK print.pdf";
  AppPrintSpec().settings.pdfPath.clear();
  const struct {
    const char* start;
    const char* text;
  } cases[] = {
      {"'P' ⎕WI 'open' ⋄ 'P' ⎕WI 'print' 'Opened first'", "Opened first"},
      {"'P' ⎕WI 'print' 'Printed first'", "Printed first"},
      {"'P' ⎕WI 'draw' ('scale' 3) ('text' 'Drawn first' 100 100)", "Drawn first"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(pdf);
    EXPECT_TRUE(Contains(Answer(std::string("'P' ⎕WI 'new' 'Printer' ⋄ ") + c.start + " ⋄ 'P' ⎕WI 'close' ⋄ 'P' ⎕WI 'delete' ⋄ 'done'"),
                         "done\n"))
        << c.start << "\n" << h.SessionText();
    EXPECT_TRUE(Contains(test::PdfText(pdf), c.text)) << c.start;
  }
  EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
  setenv("HOME", savedHome.c_str(), 1);
}

// A job that cannot start, or that the destination does not take, is the
// program's FILE I/O ERROR, which says why (and where the pages are kept);
// no box comes up to hold the program.
TEST_F(PrinterObject, AFailedJobIsTheProgramsErrorWithTheReason) {
  AppPrintSpec().settings.pdfPath = h.home.path() + "/no such folder/out.pdf";
  std::string answer = Answer("'P' ⎕WI 'new' 'Printer' ⋄ 'P' ⎕WI 'open'");
  EXPECT_TRUE(Contains(answer, "FILE I/O ERROR: ")) << answer;
  EXPECT_TRUE(Contains(answer, "no such folder")) << answer;
  EXPECT_FALSE(PrinterFlagTaken());

  AppPrintSpec().settings.pdfPath = Pdf();
  AppPrintSpec().settings.destination = "no-such-printer-here";
  answer = Answer("'P' ⎕WI 'print' 'Kept text' ⋄ 'P' ⎕WI 'close'");
  EXPECT_TRUE(Contains(answer, "FILE I/O ERROR: ")) << answer;
  EXPECT_TRUE(Contains(answer, "did not take the job")) << answer;
  EXPECT_FALSE(PrinterFlagTaken());

  // A chart's page, and a rich edit's pages while the printer is taken.
  ASSERT_TRUE(h.TypeLine("'F' ⎕WI 'new' 'Form' ('visible' 0) ⋄ 'F.C' ⎕WI 'new' 'Chart' ⋄ 'F.R' ⎕WI 'new' 'RichEdit'"));
  answer = Answer("'F.C' ⎕WI 'print'");
  EXPECT_TRUE(Contains(answer, "FILE I/O ERROR: ")) << answer;
  EXPECT_TRUE(Contains(answer, "did not take the job")) << answer;
  answer = Answer("⎕PW←300 ⋄ 'F.R' ⎕WI 'print'");
  EXPECT_TRUE(Contains(answer, "FILE I/O ERROR: Error printing text: The printer no-such-printer-here did not take the job"))
      << answer;
  ASSERT_TRUE(TakePrinterFlag());
  answer = Answer("'F.R' ⎕WI 'print'");
  EXPECT_TRUE(Contains(answer, "FILE I/O ERROR: Error printing text: the printer is busy")) << answer;
  ReleasePrinterFlag();
  // A job that cannot begin, and whose printer gives no reason of its own
  // (paper of no size), still says why.
  AppPrintSpec().pageFormat.paperWidth = 0;
  const std::pair<const char*, const char*> unopened[] = {
      {"'F.C' ⎕WI 'print'", "FILE I/O ERROR: Cannot open the printer"},
      {"'F.R' ⎕WI 'print'", "FILE I/O ERROR: Error printing text: Cannot open the printer"},
  };
  for (const auto& [line, error] : unopened) {
    answer = Answer(line);
    EXPECT_TRUE(Contains(answer, error)) << answer;
  }
  EXPECT_FALSE(PrinterFlagTaken());
  h.Settle(5);
  EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
}

// What a program prints, and what it names a job, leave whole: printed
// text with ⍬, line-drawing characters and letters beyond ASCII is on the
// page as those characters (⍬ printed as another character or none), and
// a rich edit's job title names the file a job the printer does not take
// is kept in, in UTF-8 (a ⍬ cut the name).
TEST_F(PrinterObject, PrintedTextAndJobTitlesKeepEveryCharacter) {
  ASSERT_TRUE(h.TypeLine("⎕PW←300 ⋄ 'P' ⎕WI 'new' 'Printer' ⋄ 'P' ⎕WI 'print' 'Grüße ⍴⍬ ┌─┐' ⋄ 'P' ⎕WI 'close' ⋄ 'P' ⎕WI 'delete'"));
  ASSERT_TRUE(h.RunUntil([] { return !PrinterFlagTaken(); }));
  EXPECT_TRUE(Contains(test::PdfText(Pdf()), "Grüße ⍴⍬ ┌─┐")) << test::PdfText(Pdf());

  // A job the printer does not take is kept in the home folder.
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", h.home.path().c_str(), 1);
  AppPrintSpec().settings.destination = "no-such-printer-here";
  Answer("'F' ⎕WI 'new' 'Form' ('scale' 3) ('size' 200 300) ⋄ "
         "'F.R' ⎕WI 'new' 'RichEdit' ('scale' 3) ('where' 0 0) ('size' 120 250) ('text' 'kept') ⋄ "
         "'F.R' ⎕WI 'print' 'Bericht ⍬ ü'");
  std::string kept;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(h.home.path()))
    if (entry.path().filename() == "Bericht ⍬ ü (not printed).pdf") kept = entry.path();
  setenv("HOME", savedHome.c_str(), 1);
  ASSERT_FALSE(kept.empty()) << "no file kept under the job's title";
  EXPECT_TRUE(Contains(test::PdfText(kept), "kept"));
}

// A rich edit's print puts its text into the document page after page,
// each line once, and leaves the control as it was.
TEST_F(PrinterObject, ARichEditPrintsItsTextOnPages) {
  // One line: once the form is made, typed keys would go to it.
  const std::string answer = Answer("'F' ⎕WI 'new' 'Form' ('scale' 3) ('size' 200 300) ⋄ "
                                    "'F.R' ⎕WI 'new' 'RichEdit' ('scale' 3) ('where' 0 0) ('size' 120 250) ⋄ "
                                    "'F.R' ⎕WI 'text' (∊(⊂'row'),¨(⍕¨⍳150),¨⎕TC[2]) ⋄ 'F.R' ⎕WI 'selection' 3 5 ⋄ "
                                    "'F.R' ⎕WI 'print' ⋄ ('F.R' ⎕WI 'selection') ('F.R' ⎕WI 'size')");
  // The job showed no dialog: the session says where its pages went, on a
  // line of its own before the answer.
  EXPECT_EQ(answer.substr(0, answer.find('\n') + 1), "The pages went to " + Pdf() + "\n");
  const std::string after = answer.substr(answer.find('\n') + 1);
  EXPECT_EQ(after.substr(0, after.find('\n') + 1), " 3 5  120 250\n") << "the selection and size kept";
  EXPECT_TRUE(h.boxes.empty()) << h.boxes.front();
  const std::vector<std::string> pages = Pages(Pdf());
  ASSERT_GE(pages.size(), 2u) << "150 lines take more than a page";
  for (const std::string& page : pages) EXPECT_TRUE(Contains(page, "row")) << "a page without text";
  EXPECT_TRUE(Contains(pages.front(), "row1\n")) << pages.front();
  EXPECT_TRUE(Contains(pages.back(), "row150")) << pages.back();
  std::string all;
  for (const std::string& page : pages) all += page;
  for (int n : {1, 37, 75, 149}) {
    const std::string row = "row" + std::to_string(n) + "\n";
    const size_t at = all.find(row);
    EXPECT_NE(at, std::string::npos) << row;
    EXPECT_EQ(all.find(row, at + 1), std::string::npos) << row << " printed twice";
  }
}

}  // namespace
}  // namespace zelk::testing
