// Session hard copy through the window application: ⎕HC starts, pauses,
// resumes and ends a print job into the "PDF file" destination, and the
// session's output lands on the paper while it prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "app/app_test_support.h"
#include "app/apl_task_local.h"
#include "app/front_end.h"
#include "components/printer.h"
#include "environment/printing.h"
#include "host/settings.h"

namespace zelk::testing {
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

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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
  std::string Printed() { return RunCommand("pdftotext -layout '" + AppPrintSpec().settings.pdfPath + "' - 2>/dev/null"); }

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
