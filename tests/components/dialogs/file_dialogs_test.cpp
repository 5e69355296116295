// The file dialogs: the filter's entries and patterns, and the dialogs run
// over a temporary folder tree (the filter pop-up, folders, several files,
// cancelling, a save that asks before it replaces a file, the keys in the
// name field, and the default extension a save may apply).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "components/application/message_box.h"
#include "components/dialogs/file_dialog_form.h"
#include "components/dialogs/file_dialogs.h"
#include "components/window_test_support.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "support/temporary_folder.h"

namespace zelk::testing {
namespace {

TEST(FileFilters, EntriesAndPatterns) {
  ParsedFilter f = ParseFileFilter("APL Workspaces|ZKWS;QJWS;*.aws|All Documents|****");
  EXPECT_EQ(f.descriptions, (std::vector<std::string>{"APL Workspaces", "All Documents"}));
  struct Case {
    int32_t entry;
    const char* name;
    const char* type;
    bool shown;
  };
  const Case cases[] = {
      {1, "a.aws", "", true},     {1, "B.AwS", "", true},   {1, "x.txt", "ZKWS", true},
      {1, "x.txt", "QJWS", true}, {1, "x.txt", "TEXT", false}, {1, "aws", "", false},
      {2, "x.txt", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(FilterMatches(f, c.entry, c.name, c.type), c.shown) << c.entry << c.name;

  ParsedFilter all = ParseFileFilter("****");
  EXPECT_TRUE(all.descriptions.empty());
  EXPECT_TRUE(FilterMatches(all, 1, "anything", ""));
  ParsedFilter none = ParseFileFilter("");
  EXPECT_FALSE(FilterMatches(none, 1, "anything", ""));
  ParsedFilter text = ParseFileFilter("Text|TEXT");
  EXPECT_TRUE(FilterMatches(text, 1, "a.bin", "TEXT"));
  EXPECT_FALSE(FilterMatches(text, 1, "a.txt", "BINA"));
  EXPECT_TRUE(FilterMatches(ParseFileFilter("Any|*.*"), 1, "x", ""));
  EXPECT_EQ(ParseFileFilter("Short|TXT").patterns[0].type, " TXT");
  EXPECT_EQ(ParseFileFilter("Long|ABCDEFG").patterns.size(), 2u) << "a long type continues";
  ParsedFilter dangling = ParseFileFilter("Text|TEXT|Everything");
  EXPECT_EQ(dangling.descriptions.size(), 2u);
  EXPECT_TRUE(FilterMatches(dangling, 2, "x", "")) << "a description alone takes every file";
}

TEST(FileFilters, LongFiltersAreReadWholeAndTakeFortyNinePatterns) {
  std::string filter = "Many|";
  for (int i = 0; i < 300; ++i) filter += "*.e" + std::to_string(i) + ";";
  filter += "|Last|*.last";
  ASSERT_GT(filter.size(), 1023u);
  ParsedFilter f = ParseFileFilter(filter);
  EXPECT_EQ(f.descriptions.size(), 2u) << "the entry after the 1023rd character is read";
  EXPECT_EQ(f.patterns.size(), kMaxFilterPatterns);
  EXPECT_TRUE(FilterMatches(f, 1, "x.e48", ""));
  EXPECT_FALSE(FilterMatches(f, 1, "x.e49", ""));
}

TEST(FileFilters, ColonPaths) {
  EXPECT_EQ(ColonFromPosix("/home/ann/ws.aws"), "home:ann:ws.aws");
  EXPECT_EQ(PosixFromColon("home:ann:ws.aws"), "/home/ann/ws.aws");
  EXPECT_EQ(PosixFromColon("/already/posix"), "/already/posix");
  EXPECT_EQ(ColonFromPosix("ws/a.aws"), ":ws:a.aws");
  EXPECT_EQ(PosixFromColon(":ws:a.aws"), "ws/a.aws");
  EXPECT_EQ(ColonFromPosix("/tmp/a:b"), "") << "a name holding a colon has no colon form";
}

class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessWindows();
    std::filesystem::create_directories(folder_ / "Projects/sub");
    for (const char* name : {"Projects/b.aws", "Projects/A.AWS", "Projects/notes.txt", "Projects/sub/deep.aws"}) {
      std::ofstream(folder_ / name) << "x";
    }
  }
  // Runs a dialog; `act` runs once it shows, with its form, and must end it.
  template <typename Dialog>
  bool Run(Dialog& dialog, std::function<void(TFileDialogForm&)> act) {
    uint64_t timer = os::AddTimer(100, 0, [&] {
      TFileDialogForm* form = RunningFileDialog();
      ASSERT_NE(form, nullptr);
      act(*form);
    });
    uint64_t guard = os::AddTimer(60000, 0, [] {
      if (TFileDialogForm* form = RunningFileDialog()) form->ModalResult = -99;
    });
    bool chosen = dialog.Execute();
    os::CancelTimer(timer);
    os::CancelTimer(guard);
    return chosen;
  }
  // Runs a dialog in which the user types `name` and presses Return.
  template <typename Dialog>
  bool RunTyping(Dialog& dialog, const std::string& name) {
    return Run(dialog, [&](TFileDialogForm& form) {
      Type(form, name);
      Key(form, os::keycode::kReturn);
    });
  }
  static void Key(TForm& form, uint8_t code) {
    os::InjectSystemKey(form.GetSystemWindow(), code, true, 0);
    os::InjectSystemKey(form.GetSystemWindow(), code, false, 0);
  }
  // Small letters, digits, "." and blanks typed as the keyboard types them;
  // a letter beyond ASCII (UTF-8) comes as the text of the U key, as a
  // keyboard with that letter sends it.
  static void Type(TForm& form, const std::string& text) {
    for (size_t at = 0; at < text.size();) {
      size_t used = 1;
      while (at + used < text.size() && (uint8_t(text[at + used]) & 0xC0) == 0x80) ++used;
      const std::string typed = text.substr(at, used);
      const uint8_t c = used == 1 ? uint8_t(typed[0]) : uint8_t('u');
      at += used;
      for (int key = 0; key < 0x80; ++key) {
        if (os::UsCharacterOfKey(uint8_t(key), false) != c) continue;
        os::InjectSystemKey(form.GetSystemWindow(), uint8_t(key), true, 0, typed);
        os::InjectSystemKey(form.GetSystemWindow(), uint8_t(key), false, 0);
        break;
      }
    }
  }

  TestApplication app_;
  test::TemporaryFolder folder_;
};

TEST_F(FileDialogs, TheOpenDialogListsSortedAndFiltersByThePopup) {
  TOpenDialog open;
  open.Filter = AnsiString("APL Workspaces|*.aws|All Documents|****");
  open.InitialDir = AnsiString((folder_ / "Projects").c_str());
  std::vector<std::string> first, second;
  bool chosen = Run(open, [&](TFileDialogForm& form) {
    first = form.Listed();
    app_.UpdateWindows();
    EXPECT_TRUE(WindowMatchesGolden(form, "open_dialog", 8));
    form.ChooseFilterEntry(2);
    second = form.Listed();
    form.SelectName("A.AWS");
    Key(form, os::keycode::kReturn);
  });
  EXPECT_EQ(first, (std::vector<std::string>{"A.AWS", "b.aws", "sub/"}));
  EXPECT_EQ(second, (std::vector<std::string>{"A.AWS", "b.aws", "notes.txt", "sub/"}));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(open.FileName.ToStdString(), ColonFromPosix(folder_ / "Projects/A.AWS"));
  EXPECT_EQ(open.FilterIndex, 2);
}

TEST_F(FileDialogs, FoldersOpenAndSeveralFilesMayBeChosen) {
  TOpenDialog open;
  open.Options = 1;
  open.InitialDir = AnsiString((folder_ / "Projects").c_str());
  std::string inside;
  ASSERT_TRUE(Run(open, [&](TFileDialogForm& form) {
    form.SelectName("sub");
    form.Confirm();
    inside = form.Folder();
    form.GoTo(folder_ / "Projects");
    form.SelectName("b.aws");
    form.SelectName("notes.txt", true);
    form.Confirm();
  }));
  EXPECT_EQ(inside, folder_ / "Projects/sub");
  EXPECT_EQ(open.GetFileCount(), 2);
  AnsiString second;
  EXPECT_TRUE(open.GetFile(1, second));
  EXPECT_EQ(second.ToStdString(), ColonFromPosix(folder_ / "Projects/notes.txt"));
  EXPECT_FALSE(open.GetFile(2, second));
  EXPECT_EQ(second.ToStdString(), "");
}

TEST_F(FileDialogs, CancellingLeavesTheNameEmpty) {
  TOpenDialog open;
  open.FileName = AnsiString("something");
  // A title longer than 255 characters is the window's whole.
  const std::string title(300, 't');
  open.Title = AnsiString(title);
  std::string shownTitle;
  EXPECT_FALSE(Run(open, [&](TFileDialogForm& form) {
    shownTitle = form.GetSystemWindow()->Title();
    Key(form, os::keycode::kEscape);
  }));
  EXPECT_EQ(shownTitle, title);
  EXPECT_EQ(open.FileName.ToStdString(), "");
  EXPECT_EQ(open.LastResult, kUserCancelled);
  TSaveDialog save;
  EXPECT_FALSE(Run(save, [&](TFileDialogForm& form) { form.Cancel(); }));
  EXPECT_EQ(save.FileName.ToStdString(), "");
}

TEST_F(FileDialogs, ChoosingAFolder) {
  TFolderDialog choose;
  choose.InitialDir = AnsiString((folder_ / "Projects").c_str());
  std::vector<std::string> listed;
  ASSERT_TRUE(Run(choose, [&](TFileDialogForm& form) {
    listed = form.Listed();
    form.SelectName("sub");
    Key(form, os::keycode::kReturn);
  }));
  EXPECT_EQ(listed, std::vector<std::string>{"sub/"}) << "folders only";
  EXPECT_EQ(choose.FileName.ToStdString(), ColonFromPosix(folder_ / "Projects/sub"));
  ASSERT_TRUE(Run(choose, [&](TFileDialogForm& form) { form.Confirm(); }));
  EXPECT_EQ(choose.FileName.ToStdString(), ColonFromPosix(folder_ / "Projects")) << "nothing selected: the folder shown";
}

// Saving over a file asks first, with Yes, No and Cancel: only Yes
// replaces it; No, Cancel, Escape and the close box go back to the dialog
// with the file left alone.
TEST_F(FileDialogs, SavingAsksBeforeReplacingAFile) {
  enum class Answer { kEscape, kCloseBox, kNo, kCancel, kYes };
  for (const Answer way : {Answer::kEscape, Answer::kCloseBox, Answer::kNo, Answer::kCancel, Answer::kYes}) {
    SCOPED_TRACE(int(way));
    TSaveDialog save;
    save.FileName = AnsiString(ColonFromPosix(folder_ / "Projects/b.aws").c_str());
    int boxes = 0;
    bool offersCancel = false;
    uint64_t answer = os::AddTimer(300, 200, [&] {
      auto* box = dynamic_cast<TMessageBox*>(ActiveForm());
      if (!box) return;
      // A box still up after its answer did not take it: it is ended, and
      // counted again, so that the test fails rather than waits.
      if (++boxes > 1) {
        box->HandleNotification(mb_result::kNo, nullptr);
        return;
      }
      offersCancel = box->CancelButton != nullptr && box->CancelButton->GetPane()->GetDescriptor() == "Cancel";
      switch (way) {
        case Answer::kEscape: Key(*box, os::keycode::kEscape); break;
        case Answer::kCloseBox: {
          os::Event close;
          close.kind = os::EventKind::CloseBox;
          close.window = box->GetSystemWindow();
          os::PostEvent(close);
          break;
        }
        case Answer::kNo: box->HandleNotification(mb_result::kNo, nullptr); break;
        case Answer::kCancel: box->HandleNotification(mb_result::kCancel, nullptr); break;
        case Answer::kYes: box->HandleNotification(mb_result::kYes, nullptr); break;
      }
    });
    std::string folder;
    bool stayed = false;
    const bool chosen = Run(save, [&](TFileDialogForm& form) {
      folder = form.Folder();
      form.Confirm();
      stayed = RunningFileDialog() == &form && form.ModalResult == 0;
      if (stayed) form.Cancel();
    });
    os::CancelTimer(answer);
    EXPECT_EQ(folder, folder_ / "Projects");
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(offersCancel);
    EXPECT_EQ(chosen, way == Answer::kYes);
    EXPECT_EQ(stayed, way != Answer::kYes);
    if (way == Answer::kYes) EXPECT_EQ(save.FileName.ToStdString(), ColonFromPosix(folder_ / "Projects/b.aws"));
    std::ifstream kept(folder_ / "Projects/b.aws");
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "x");
  }
}

// The keys go where the dialog asks for a name: a name typed and Return
// opens or saves it; choosing a folder, the arrows walk the list.
TEST_F(FileDialogs, TheKeysGoToTheNameOrTheList) {
  const std::string projects = folder_ / "Projects";
  TOpenDialog open;
  open.InitialDir = AnsiString(projects.c_str());
  ASSERT_TRUE(RunTyping(open, "b.aws"));
  EXPECT_EQ(open.FileName.ToStdString(), ColonFromPosix(folder_ / "Projects/b.aws"));

  TSaveDialog save;
  save.InitialDir = AnsiString(projects.c_str());
  save.FileName = AnsiString("offered.aws");
  ASSERT_TRUE(RunTyping(save, "typed.aws"));
  EXPECT_EQ(save.FileName.ToStdString(), ColonFromPosix(folder_ / "Projects/typed.aws"));

  TFolderDialog choose;
  choose.InitialDir = AnsiString(projects.c_str());
  ASSERT_TRUE(Run(choose, [&](TFileDialogForm& form) {
    Key(form, os::keycode::kDownArrow);
    Key(form, os::keycode::kReturn);
  }));
  EXPECT_EQ(choose.FileName.ToStdString(), ColonFromPosix(folder_ / "Projects/sub"));
}

// With ApplyDefaultExt a name saved without an extension gets the default
// one, and the question about replacing is asked of that file: a file of
// the bare name is not the one chosen.  Without it the extension is only
// kept.
TEST_F(FileDialogs, ADefaultExtensionIsAppliedWhenAsked) {
  std::ofstream(folder_ / "Projects/Ledger") << "workspace";
  const struct {
    bool apply;
    const char* typed;
    const char* saved;
  } cases[] = {
      {true, "Ledger", "Ledger.atf"},
      {true, "letter.txt", "letter.txt"},
      {false, "plain", "plain"},
  };
  for (const auto& c : cases) {
    int boxes = 0;
    uint64_t answer = os::AddTimer(300, 200, [&] {
      if (auto* box = dynamic_cast<TMessageBox*>(ActiveForm())) {
        ++boxes;
        box->HandleNotification(mb_result::kYes, nullptr);
      }
    });
    TSaveDialog save;
    save.InitialDir = AnsiString((folder_ / "Projects").c_str());
    save.DefaultExt = AnsiString("atf");
    save.ApplyDefaultExt = c.apply;
    const bool chosen = Run(save, [&](TFileDialogForm& form) {
      form.SetName(c.typed);
      form.Confirm();
    });
    os::CancelTimer(answer);
    ASSERT_TRUE(chosen) << c.typed;
    EXPECT_EQ(save.FileName.ToStdString(), ColonFromPosix(folder_ / (std::string("Projects/") + c.saved))) << c.typed;
    EXPECT_EQ(boxes, 0) << c.typed;
  }
}

// A name from the disc as the name field and the messages show it.
std::string Shown(const std::string& utf8) { return InternalToScreenString(HostTextToInternal(utf8)); }

// Names on the disc are UTF-8.  The list shows each as it is (letters
// beyond ASCII, ⍬, letters the interpreter has no code for); the name
// field and the folder pop-up show it in the controls' screen set; and
// what the user picks or types is the disc's exact name, one the screen
// set shows as another's too (x∧y beside x^y).
TEST_F(FileDialogs, NamesBeyondAsciiShowAsTheyAreAndComeBackExact) {
  const std::filesystem::path folder = folder_ / "Dossier été";
  std::filesystem::create_directories(folder / "Sous-dossier ü");
  const std::vector<std::string> names = {"Grüße.txt", "a⍬b.txt", "Ωμέγα.txt", "x^y.txt", "x∧y.txt"};
  for (const std::string& name : names) std::ofstream(folder / name) << "x";
  for (const std::string& name : names) {
    TOpenDialog open;
    open.InitialDir = AnsiString(folder.c_str());
    std::string shown;
    ASSERT_TRUE(Run(open, [&](TFileDialogForm& form) {
      form.SelectName(name);
      shown = form.NameShown();
      if (name == names.front()) {
        app_.UpdateWindows();
        EXPECT_TRUE(WindowMatchesGolden(form, "open_dialog_names_beyond_ascii", 8));
      }
      Key(form, os::keycode::kReturn);
    }));
    EXPECT_EQ(shown, Shown(name));
    EXPECT_EQ(open.FileName.ToStdString(), ColonFromPosix(folder / name)) << name;
  }

  // A filter's ending (the screen set's text) picks names beyond ASCII.
  std::ofstream(folder / "Brief.grüße") << "x";
  TOpenDialog filtered;
  filtered.InitialDir = AnsiString(folder.c_str());
  filtered.Filter = AnsiString(Shown("Mine|*.grüße"));
  std::vector<std::string> listed;
  EXPECT_FALSE(Run(filtered, [&](TFileDialogForm& form) {
    listed = form.Listed();
    Key(form, os::keycode::kEscape);
  }));
  EXPECT_EQ(listed, (std::vector<std::string>{"Brief.grüße", "Sous-dossier ü/"}));

  TSaveDialog save;
  save.InitialDir = AnsiString(folder.c_str());
  ASSERT_TRUE(RunTyping(save, "neu ü.txt"));
  EXPECT_EQ(save.FileName.ToStdString(), ColonFromPosix(folder / "neu ü.txt"));
}

TEST_F(FileDialogs, ANameWithoutAColonFormIsRefusedWithAMessage) {
  std::ofstream(folder_ / "Projects/odd:one.aws") << "x";
  TOpenDialog open;
  open.InitialDir = AnsiString((folder_ / "Projects").c_str());
  std::vector<std::string> told;
  uint64_t answer = os::AddTimer(300, 200, [&] {
    if (auto* box = dynamic_cast<TMessageBox*>(ActiveForm())) {
      told.push_back(box->FindPaneByID(1001)->GetDescriptor());
      box->HandleNotification(mb_result::kOK, nullptr);
    }
  });
  std::string still_in;
  bool chosen = Run(open, [&](TFileDialogForm& form) {
    form.SelectName("odd:one.aws");
    form.Confirm();
    still_in = form.Folder();
    form.SelectName("b.aws");
    form.Confirm();
  });
  os::CancelTimer(answer);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("odd:one.aws"), std::string::npos);
  EXPECT_EQ(still_in, folder_ / "Projects") << "the dialog stays";
  ASSERT_TRUE(chosen);
  EXPECT_EQ(open.FileName.ToStdString(), ColonFromPosix(folder_ / "Projects/b.aws"));
}

// A name that leads to no file is refused with a message saying why (a
// typed name of nothing, a link to nothing, a name of something that is no
// file, a save into a folder that does not exist); the dialog stays.
TEST_F(FileDialogs, ANameThatLeadsToNoFileIsRefusedWithTheReason) {
  std::filesystem::create_symlink(folder_ / "Projects/gone.aws", folder_ / "Projects/dangling.aws");
  const struct {
    bool save;
    const char* name;
    const char* reason;
  } cases[] = {
      {false, "missing.aws", "\"missing.aws\" cannot be opened: there is no such file."},
      {false, "dangling.aws", "\"dangling.aws\" cannot be opened: it is a link to a file that does not exist."},
      {false, "/dev/null", "\"null\" cannot be opened: it is not a file."},
      {true, "nowhere/new.aws", "\"new.aws\" cannot be saved: its folder "},
      {false, "fehlt ü⍬.aws", "\"fehlt ü⍬.aws\" cannot be opened: there is no such file."},
  };
  for (const auto& c : cases) {
    std::vector<std::string> told;
    uint64_t answer = os::AddTimer(300, 200, [&] {
      if (auto* box = dynamic_cast<TMessageBox*>(ActiveForm())) {
        told.push_back(box->FindPaneByID(1001)->GetDescriptor());
        box->HandleNotification(mb_result::kOK, nullptr);
      }
    });
    std::string stayedIn;
    const auto act = [&](TFileDialogForm& form) {
      form.SetName(c.name);
      form.Confirm();
      stayedIn = form.Folder();
      form.Cancel();
    };
    bool chosen;
    if (c.save) {
      TSaveDialog dialog;
      dialog.InitialDir = AnsiString((folder_ / "Projects").c_str());
      chosen = Run(dialog, act);
    } else {
      TOpenDialog dialog;
      dialog.InitialDir = AnsiString((folder_ / "Projects").c_str());
      chosen = Run(dialog, act);
    }
    os::CancelTimer(answer);
    EXPECT_FALSE(chosen) << c.name;
    EXPECT_EQ(stayedIn, folder_ / "Projects") << c.name;
    ASSERT_EQ(told.size(), 1u) << c.name;
    EXPECT_EQ(told[0].rfind(Shown(c.reason), 0), 0u) << told[0];
  }
}

}  // namespace
}  // namespace zelk::testing
