// Session hard copy through the window application: ⎕HC starts, pauses,
// resumes and ends a print job into the "PDF file" destination, and the
// session's output lands on the paper while it prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "app/apl_task_local.h"
#include "app/app_test_support.h"
#include "app/front_end.h"
#include "components/dialogs/printer.h"
#include "environment/pdf_reading.h"
#include "environment/printing/printing.h"
#include "host/settings/settings.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) { return test::HasText(text, part); }

class SessionPrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = AppPrintSpec();
    AppPrintSpec() = TPrintSpecification{};
    AppPrintSpec().settings.pdfPath = h.home.path() + "/session.pdf";
    ReleasePrinter();
    InstallPrinting(h.frontEnd);
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  }
  void TearDown() override {
    AppPrintSpec() = saved_;
    ReleasePrinter();
  }
  std::string Printed() { return test::PdfText(AppPrintSpec().settings.pdfPath); }

  AppHarness h;

 private:
  TPrintSpecification saved_;
};

TEST_F(SessionPrintingTest, HardCopyStartsPausesResumesAndEnds) {
  ASSERT_TRUE(h.TypeLine("⎕HC 99"));
  ASSERT_TRUE(h.TypeLine("⎕HC 1000"));  // not printing
  ASSERT_TRUE(h.TypeLine("⎕HC 1"));
  ASSERT_TRUE(h.TypeLine("⎕HC 1"));     // again: nothing changes
  ASSERT_TRUE(h.TypeLine("'ON PAPER'"));
  ASSERT_TRUE(h.TypeLine("⎕HC ¯1"));
  ASSERT_TRUE(h.TypeLine("'NOT PRINTED'"));
  ASSERT_TRUE(h.TypeLine("⎕HC 99"));
  ASSERT_TRUE(h.TypeLine("⎕HC 1"));
  ASSERT_TRUE(h.TypeLine("'AGAIN ON PAPER'"));
  ASSERT_TRUE(h.TypeLine("⎕HC 2"));     // an unknown code
  // Busy while the hard copy holds the printer.
  EXPECT_TRUE(IsPrinterInUse());
  ASSERT_TRUE(h.TypeLine("⎕HC 0"));
  EXPECT_FALSE(IsPrinterInUse());
  ASSERT_TRUE(h.TypeLine("⎕HC 0"));     // not printing: still done
  const std::string session = h.SessionText();
  EXPECT_TRUE(Contains(session, "      ⎕HC 99\n0\n      ⎕HC 1000\n6\n      ⎕HC 1\n0\n      ⎕HC 1\n0\n"))
      << session;
  EXPECT_TRUE(Contains(session, "      ⎕HC 99\n¯1\n")) << session;
  EXPECT_TRUE(Contains(session, "      ⎕HC 2\n1\n")) << session;
  const std::string paper = Printed();
  EXPECT_TRUE(Contains(paper, "ON PAPER")) << paper;
  EXPECT_TRUE(Contains(paper, "AGAIN ON PAPER")) << paper;
  EXPECT_FALSE(Contains(paper, "NOT PRINTED")) << paper;
  EXPECT_TRUE(h.boxes.empty());
}

TEST_F(SessionPrintingTest, TypedLinesAndClearsGoToThePaperOnlyWhilePrinting) {
  APLTask& task = *h.frontEnd.Tasks().front();
  PrintTypedLine(h.frontEnd, task, "      'NEVER'");  // not printing yet
  ASSERT_TRUE(h.TypeLine("⎕HC 1"));
  PrintTypedLine(h.frontEnd, task, "      'TYPED'");
  PrintSessionCleared(h.frontEnd, task);
  PrintTypedLine(h.frontEnd, task, "      'NEXT PAGE'");
  ASSERT_TRUE(h.TypeLine("⎕HC 0"));
  const std::string paper = Printed();
  EXPECT_FALSE(Contains(paper, "NEVER"));
  const size_t typed = paper.find("'TYPED'");
  const size_t feed = paper.find('\f');
  const size_t next = paper.find("'NEXT PAGE'");
  ASSERT_NE(typed, std::string::npos) << paper;
  ASSERT_NE(next, std::string::npos) << paper;
  EXPECT_LT(typed, feed);
  EXPECT_LT(feed, next);
}

// A job whose file cannot be written (its folder is gone) answers 8, not
// "busy": the printer is free, and the box says why, each time it is asked.
TEST_F(SessionPrintingTest, AJobThatCannotBeOpenedIsShownAndLeavesThePrinterFree) {
  AppPrintSpec().settings.pdfPath = h.home.path() + "/missing/session.pdf";
  ASSERT_TRUE(h.TypeLine("⎕HC 1"));
  ASSERT_TRUE(h.TypeLine("⎕HC 1"));
  EXPECT_TRUE(Contains(h.SessionText(), "      ⎕HC 1\n8\n      ⎕HC 1\n8\n")) << h.SessionText();
  EXPECT_FALSE(IsPrinterInUse());
  ASSERT_EQ(h.boxes.size(), 2u);
  for (const std::string& box : h.boxes)
    EXPECT_TRUE(Contains(box, "Cannot write " + h.home.path() + "/missing/session.pdf: No such file or directory"))
        << box;
}

TEST_F(SessionPrintingTest, TheHardCopyIsRefusedWhileAWindowPrints) {
  ASSERT_TRUE(AcquirePrinter());
  ASSERT_TRUE(h.TypeLine("⎕HC 1"));
  EXPECT_TRUE(Contains(h.SessionText(), "      ⎕HC 1\n7\n")) << h.SessionText();
  ReleasePrinter();
}

TEST_F(SessionPrintingTest, EchoIsSuppressedOnlyWhilePrinting) {
  ASSERT_TRUE(h.TypeLine("⎕HC 1"));
  ASSERT_TRUE(h.TypeLine("⎕HC 1000"));
  ASSERT_TRUE(h.TypeLine("'ONLY ON PAPER'"));
  ASSERT_TRUE(h.TypeLine("⎕HC ¯1000"));
  ASSERT_TRUE(h.TypeLine("⎕HC 0"));
  EXPECT_FALSE(Contains(h.SessionText(), "\nONLY ON PAPER\n")) << h.SessionText();
  EXPECT_TRUE(Contains(Printed(), "ONLY ON PAPER"));
}

// The hard copy is in the print font at the size the print width fits,
// not the session's (16 here): rows of 80 columns stay whole, in order.
TEST_F(SessionPrintingTest, TheHardCopyKeepsRowsWholeAtThePrintSize) {
  h.frontEnd.settings.block.text_font_size = 16;
  ASSERT_TRUE(h.TypeLine("⎕PW←80"));
  ASSERT_TRUE(h.TypeLine("⎕HC 1"));
  ASSERT_TRUE(h.TypeLine("5 20⍴100+⍳100"));
  ASSERT_TRUE(h.TypeLine("⎕HC 0"));
  std::string rows;
  for (int r = 0; r < 5; ++r) {
    std::string row;
    for (int c = 1; c <= 20; ++c) row += (c > 1 ? " " : "") + std::to_string(100 + 20 * r + c);
    rows += row + "\n";
  }
  std::string squeezed;
  for (char c : Printed())
    if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
  EXPECT_TRUE(Contains(squeezed, rows)) << Printed();
}

TEST_F(SessionPrintingTest, SessionLinesWrapAtTheTextWidth) {
  ASSERT_TRUE(h.TypeLine("⎕PW←390"));
  ASSERT_TRUE(h.TypeLine("⎕HC 1"));
  ASSERT_TRUE(h.TypeLine("300⍴'ABCDEFGHIJ'"));
  ASSERT_TRUE(h.TypeLine("⎕HC 0"));
  std::string letters;
  for (char c : Printed())
    if (c >= 'A' && c <= 'J') letters += c;
  std::string wanted;
  for (int i = 0; i < 30; ++i) wanted += "ABCDEFGHIJ";
  EXPECT_TRUE(Contains(letters, wanted)) << letters;
}

}  // namespace
}  // namespace zelk::testing
