// Printing to a PDF file as a user does it: the print dialog's file named
// by the APL keys or by another program's paste is the file made, whole in
// its name; a file that is there is replaced only when the user says so
// in the question the dialog asks, and a name that holds no regular file
// (a named pipe, a device) or that the pages cannot take is refused at
// once with the reason; a chart window prints the same way; a
// program's print that shows no dialog replaces nothing (not the user's
// file, not a page printed before) and the session says where its page
// went.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "environment/pdf_reading.h"
#include "x11/journey.h"

namespace zelk::journey {
namespace {

namespace fs = std::filesystem;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Ctrl+P in the window in front, the file field's text replaced by the
// keys `type` give (through the APL keymap) or by a paste, then Return.
void PrintTo(App& app, const std::string& name, bool paste, const std::string& shot) {
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  app.Key("ctrl+p");
  ASSERT_TRUE(app.WaitForActive("Print")) << app.ActiveTitle();
  app.Key("ctrl+a");
  if (paste) {
    app.Key("ctrl+v");
  } else {
    app.Type(name);
  }
  app.Screenshot(shot);
  app.Key("Return");
}

TEST(PrintJourney, ThePdfFileIsTheNameTypedAndReplacesOnlyWhatTheUserAllows) {
  App app("*safety: False\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  const std::string out = app.Home() + "/out";
  fs::create_directories(out);
  const std::string victim = out + "/victim.pdf";
  std::ofstream(victim) << "9 bytes!!";
  ASSERT_TRUE(Answers(app, "'ON THE PAGE'", "ON THE PAGE"));

  // Typed by the APL keys, then pasted from another program: the file on
  // the disc has the name the field showed, and no other is made.
  ASSERT_NO_FATAL_FAILURE(PrintTo(app, out + "/typed_⍬⍳.pdf", false, "typed-name"));
  ASSERT_TRUE(app.WaitFor([&] { return fs::exists(out + "/typed_⍬⍳.pdf"); }, 10000)) << [&] {
    std::string names;
    for (const std::string& name : NamesIn(out)) names += name + "\n";
    return names;
  }();
  EXPECT_NE(test::PdfText(out + "/typed_⍬⍳.pdf").find("ON THE PAGE"), std::string::npos);
  {
    OtherProgramsClipboard clipboard(out + "/pasted_ü⍬.pdf");
    ASSERT_TRUE(clipboard.Running());
    app.WaitFor([] { return false; }, 300);
    ASSERT_NO_FATAL_FAILURE(PrintTo(app, "", true, "pasted-name"));
    ASSERT_TRUE(app.WaitFor([&] { return fs::exists(out + "/pasted_ü⍬.pdf"); }, 10000));
  }
  EXPECT_EQ(NamesIn(out), (std::set<std::string>{"pasted_ü⍬.pdf", "typed_⍬⍳.pdf", "victim.pdf"}));

  // A file that is there: the dialog asks; No leaves the file and the
  // dialog as they were, Yes replaces it.
  ASSERT_NO_FATAL_FAILURE(PrintTo(app, victim, false, "victim-named"));
  ASSERT_TRUE(app.WaitForActive("ZELK Warning")) << app.ActiveTitle();
  app.Screenshot("replace-question");
  ASSERT_TRUE(app.ClickControl("ZELK Warning", "No"));
  ASSERT_TRUE(app.WaitForActive("Print")) << app.ActiveTitle();
  EXPECT_EQ(FileText(victim), "9 bytes!!");
  app.Key("Return");
  ASSERT_TRUE(app.WaitForActive("ZELK Warning")) << app.ActiveTitle();
  ASSERT_TRUE(app.ClickControl("ZELK Warning", "Yes"));
  ASSERT_TRUE(app.WaitFor([&] { return FileText(victim).rfind("%PDF-", 0) == 0; }, 10000));
  ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  const std::string printed = FileText(victim);

  // A name that holds no regular file, or one the pages cannot take, is
  // refused at once with the reason, and the dialog stays with the name.
  const std::string pipe = out + "/pipe.pdf";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::string typed;
    std::string told;
  } refused[] = {
      {pipe, "\"pipe.pdf\" cannot be written: it is a named pipe, and the pages go only into a regular file."},
      {"/dev/null", "\"null\" cannot be written: it is a device, and the pages go only into a regular file."},
      {out + "/trail.pdf ", "\"trail.pdf \" cannot be used: the name ends in a blank"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.typed);
    ASSERT_NO_FATAL_FAILURE(PrintTo(app, r.typed, false, "no-file-named"));
    ASSERT_TRUE(app.WaitForActive("ZELK Warning")) << app.ActiveTitle();
    const std::string told = app.Ask("boxtext");
    EXPECT_EQ(told.find(r.told), 0u) << told;
    app.Screenshot("no-file-refused");
    ASSERT_TRUE(app.ClickControl("ZELK Warning", "OK"));
    ASSERT_TRUE(app.WaitForActive("Print")) << app.ActiveTitle();
    app.Key("Escape");
    ASSERT_TRUE(app.WaitForActive("ZELK Session")) << app.ActiveTitle();
  }
  EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
  EXPECT_FALSE(fs::exists(out + "/trail.pdf "));

  // A program's print shows no dialog: the file the user printed to stays,
  // the page takes the next free name, and the session says so.
  ASSERT_TRUE(Answers(app,
                      "'W' ⎕WI 'New' 'Form' ('visible' 0) ⋄ 'W.B' ⎕WI 'New' 'Chart' ('where' 0 0 10 10) ⋄ "
                      "'W.B.S' ⎕WI 'New' 'Series' ('values' (3 1 4))",
                      ""));
  app.TypeLine("'W.B' ⎕WI 'print'");
  ASSERT_TRUE(app.WaitForSessionText("The pages went to " + out + "/victim 2.pdf\n", 10000)) << app.SessionText();
  EXPECT_TRUE(FileText(victim) == printed) << "the page of the dialog's print was written over";
  EXPECT_EQ(FileText(out + "/victim 2.pdf").rfind("%PDF-", 0), 0u);
  app.Screenshot("program-printed");
  app.TypeLine("'W' ⎕WI 'Delete'");

  // A chart window's File > Print... takes the name typed as the session's
  // dialog does.
  ASSERT_TRUE(Answers(app, "M←2 3⍴⍳6", ""));
  ASSERT_TRUE(app.ChooseMenu("Edit", "Chart Variable"));
  ASSERT_TRUE(app.WaitForWindow("Chart Variable", 5000, true)) << app.ActiveTitle();
  app.Type("M");
  app.Key("Return");
  ASSERT_TRUE(app.WaitForActive("Chart CLEAR WS:M")) << app.ActiveTitle();
  ASSERT_TRUE(app.ChooseMenu("File", "Print"));
  ASSERT_TRUE(app.WaitForActive("Print")) << app.ActiveTitle();
  app.Key("ctrl+a");
  // The letters beyond ASCII as a keyboard that has them types them.
  TypeFromLayout(out + "/chart_üé⍬.pdf");
  app.Key("Return");
  ASSERT_TRUE(app.WaitFor([&] { return fs::exists(out + "/chart_üé⍬.pdf"); }, 10000))
      << app.ActiveTitle() << "\n" << app.SessionText();
  EXPECT_EQ(FileText(out + "/chart_üé⍬.pdf").rfind("%PDF-", 0), 0u);
  // Its bars stand whole inside the plot (the first and the last too).
  ASSERT_TRUE(app.WaitForActive("Chart CLEAR WS:M")) << app.ActiveTitle();
  ASSERT_TRUE(app.OpenMenu("Chart"));
  app.Key("Down Down Down Right");
  app.Key("Down Down Down Down Return");
  app.WaitFor([] { return false; }, 500);
  app.Screenshot("bar-chart");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
