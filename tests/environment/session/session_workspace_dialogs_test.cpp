// The session's workspace commands end to end in the window application:
// Save As, New, Copy and Open through the file dialogs over a temporary
// library, the lines going to the interpreter as typed.  Saving under
// another workspace's file replaces it once the dialog has asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "components/application/application.h"
#include "components/application/message_box.h"
#include "components/dialogs/file_dialog_form.h"
#include "components/dialogs/file_dialogs.h"
#include "environment/session/session_menu_commands.h"
#include "environment/session/session_menu_site.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "platform/os/event_loop.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SessionWorkspaceDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h_.Start());
    library_ = h_.home.path() + "/library";
    std::filesystem::create_directories(library_);
    site_ = std::make_unique<ShellWindowWorkspaceSite>(*h_.Session());
    commands_ = std::make_unique<SessionWorkspaceCommands>(*site_);
  }

  // Runs a menu command whose file dialog `act` answers; a replacement
  // question is answered Yes.  Then waits for the task's next input.
  void Command(int32_t command, const std::function<void(TFileDialogForm&)>& act) {
    APLTask* task = h_.frontEnd.FirstShell()->task;
    const int waits = task->inputWaits;
    uint64_t timer = os::AddTimer(100, 0, [&] {
      TFileDialogForm* form = RunningFileDialog();
      ASSERT_NE(form, nullptr);
      act(*form);
    });
    uint64_t yes = os::AddTimer(300, 200, [] {
      if (auto* box = dynamic_cast<TMessageBox*>(ActiveForm())) box->HandleNotification(mb_result::kYes, nullptr);
    });
    uint64_t guard = os::AddTimer(60000, 0, [] {
      if (TFileDialogForm* form = RunningFileDialog()) form->ModalResult = -99;
    });
    commands_->Obey(command);
    os::CancelTimer(timer);
    os::CancelTimer(yes);
    os::CancelTimer(guard);
    EXPECT_TRUE(h_.RunUntil([&] { return task->inputWaits > waits && h_.AwaitingInput(); }));
    // The session takes the keys again.
    h_.Session()->Select();
  }
  auto Choose(const std::string& name) {
    return [this, name](TFileDialogForm& form) {
      form.GoTo(library_);
      form.SetName(name);
      form.Confirm();
    };
  }

  AppHarness h_;
  std::string library_;
  std::unique_ptr<ShellWindowWorkspaceSite> site_;
  std::unique_ptr<SessionWorkspaceCommands> commands_;
};

TEST_F(SessionWorkspaceDialogs, SaveAsNewCopyAndOpen) {
  ASSERT_TRUE(h_.TypeLine("X←⍳5"));
  Command(session_menu::kSaveWorkspaceAs, Choose("First.aws"));
  Command(session_menu::kSaveWorkspaceAs, Choose("Second.aws"));
  EXPECT_EQ(h_.frontEnd.FirstShell()->task->GetWorkspaceName(), "Second");
  ASSERT_TRUE(h_.TypeLine("Y←7"));
  // First.aws holds the workspace First: the dialog asks, the answer is
  // Yes, and the save replaces it.
  h_.boxAnswer = 6;
  Command(session_menu::kSaveWorkspaceAs, Choose("First.aws"));
  ASSERT_FALSE(h_.boxes.empty());
  EXPECT_FALSE(Contains(h_.SessionText(), "NOT SAVED")) << h_.SessionText();
  EXPECT_EQ(h_.frontEnd.FirstShell()->task->GetWorkspaceName(), "First");
  // The replacement was for that one save: a )SAVE typed now under Second's
  // file is refused as ever.
  ASSERT_TRUE(h_.TypeLine(")SAVE '" + library_ + "/Second.aws'"));
  EXPECT_TRUE(Contains(h_.SessionText(), "NOT SAVED, THIS WS IS")) << h_.SessionText();

  h_.boxAnswer = 1;
  commands_->Obey(session_menu::kNewWorkspace);
  ASSERT_TRUE(h_.RunUntil([&] { return h_.AwaitingInput(); }));
  Command(session_menu::kCopyWorkspace, Choose("Second.aws"));
  ASSERT_TRUE(h_.TypeLine("X,⎕NC'Y'"));
  EXPECT_TRUE(Contains(h_.SessionText(), "X,⎕NC'Y'\n1 2 3 4 5 0\n")) << h_.SessionText();

  Command(session_menu::kOpenWorkspace, Choose("First.aws"));
  ASSERT_TRUE(h_.TypeLine("Y"));
  EXPECT_TRUE(Contains(h_.SessionText(), "\n      Y\n7\n")) << h_.SessionText();
  EXPECT_EQ(h_.frontEnd.FirstShell()->task->GetWorkspaceName(), "First");
}

// A workspace saved under a name beyond ASCII (⍬, letters beyond ASCII)
// is on the disc under that name's UTF-8, and Save As offers it as such:
// saved again, it replaces that file (the name went to the dialog in the
// host set, which has no ⍬, and another file was written).
TEST_F(SessionWorkspaceDialogs, SaveAsOffersTheWorkspacesNameAsTheDiscHasIt) {
  ASSERT_TRUE(h_.TypeLine("X←⍳5"));
  Command(session_menu::kSaveWorkspaceAs, Choose("Grüße ⍬"));
  ASSERT_TRUE(std::filesystem::exists(library_ + "/Grüße ⍬"));
  h_.boxAnswer = 6;
  std::string offered;
  Command(session_menu::kSaveWorkspaceAs, [&](TFileDialogForm& form) {
    offered = form.NameShown();
    form.GoTo(library_);
    form.Confirm();
  });
  EXPECT_EQ(offered, InternalToScreenString(HostTextToInternal("Grüße ⍬")));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(library_)) files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"Grüße ⍬"});
}

}  // namespace
}  // namespace zelk::testing
