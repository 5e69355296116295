// The environment's windows on a remote task: the editor link and the
// inspector answer from the server's workspace (a zelk-server started by
// the test on loopback, ended by its PID) as they answer from a local one,
// the editor opens, fixes and stops a remote function, and an edit request
// of the server's opens the client's editor.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/plain_session_window.h"
#include "app/remote_session_test_support.h"
#include "environment/inspection/editor_task_link.h"
#include "environment/inspection/workspace_inspector.h"
#include "environment/windows/edit_window.h"
#include "environment/windows/shell_text.h"
#include "host/exchange/char_translation.h"
#include "link/link_key.h"
#include "link/link_test_support.h"
#include "platform/gfx/font_catalog.h"
#include "terminal/utf8_text.h"

namespace zelk::testing {
namespace {

std::string Internal(const std::string& utf8) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t end = utf8.find('\n', start);
    out += Utf8LineToInternal(utf8.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    out += '\r';
    start = end + 1;
  }
}

std::string LinkHost(const std::string& utf8) {
  std::string out;
  for (char c : Internal(utf8)) out += c == '\r' ? '\r' : char(InternalToHostChar(uint8_t(c)));
  return out;
}

struct RemoteWindows : RemoteSessionHarness {
  bool Open() {
    RegisterEnvironmentClasses();
    InstallEditorWindows(h.frontEnd);
    return RemoteSessionHarness::Open();
  }
  TAPLEditWin* Editor(const std::string& name) {
    return dynamic_cast<TAPLEditWin*>(shell->FindWindowByName(name));
  }
};

TEST(RemoteTaskLinks, TheEditorLinkAndInspectorAnswerFromTheServer) {
  RemoteWindows r;
  ASSERT_TRUE(r.Open()) << r.server.ErrorText();
  ASSERT_TRUE(r.Line("⎕FX 'Z←F X' 'Z←X+1' 'Z←Z×2'"));
  ASSERT_TRUE(r.Line("M←2 3⍴'abcdef'"));

  const std::unique_ptr<EditorTaskLink> link = MakeEditorTaskLink(r.task);
  ASSERT_NE(link, nullptr);
  std::string text;
  EXPECT_EQ(link->GetDefinition("F", text), 0);
  EXPECT_EQ(text, Internal("Z←F X\nZ←X+1\nZ←Z×2"));
  EXPECT_EQ(link->GetDefinition("M", text), 1);
  EXPECT_EQ(link->GetDefinition("NEW", text), 0);
  EXPECT_EQ(text, "");
  int32_t errorLine = -1;
  EXPECT_EQ(link->Fix(LinkHost("Z←F X\nZ←X+10\nZ←Z×2"), false, errorLine, "F"), 0);
  EXPECT_EQ(link->SetStopLine("F", 2, true), 0);
  std::vector<uint8_t> flags(10);
  EXPECT_EQ(link->GetStopLines("F", flags), 0);
  EXPECT_EQ(flags, (std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(link->SetStopLine("NOPE", 1, true), 40);
  EXPECT_EQ(link->NameClass("F"), 1);
  EXPECT_EQ(link->NameClass("NOPE"), -1);
  EXPECT_EQ(link->Names(0), std::vector<std::string>{"F"});
  EXPECT_EQ(link->Names(1), std::vector<std::string>{"M"});

  const std::unique_ptr<WorkspaceInspector> inspector = MakeWorkspaceInspector(r.task);
  ASSERT_NE(inspector, nullptr);
  std::vector<std::string> names;
  for (const ExplorerSymbol& s : inspector->NamedSymbols()) names.push_back(s.name);
  for (const char* name : {"F", "M", "X", "Z"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  const intptr_t m = inspector->LookupSymbol(HostToInternalString("M"));
  ASSERT_NE(m, 0);
  EXPECT_EQ(inspector->NameClass(m), 3);
  std::vector<uint8_t> value;
  EXPECT_TRUE(inspector->VariableValue(m, value));
  EXPECT_GT(value.size(), 16u);
  EXPECT_FALSE(inspector->VariableValue(inspector->LookupSymbol(HostToInternalString("F")), value));
  DefinitionText definition;
  EXPECT_EQ(inspector->Definition("F", definition), 0);
  EXPECT_EQ(definition.text, LinkHost("Z←F X\nZ←X+10\nZ←Z×2"));
  EXPECT_GE(definition.year, 2000);

  // The stop set through the link is reached; the debugger's state
  // indicator comes from the server.
  ASSERT_TRUE(r.Line("F 5"));
  EXPECT_NE(r.Text().find("F[2]"), std::string::npos) << r.Text();
  EXPECT_FALSE(r.task->IsSIDamaged());
  const std::optional<std::string> si = r.task->GetSIText(10, 0, false);
  ASSERT_TRUE(si.has_value());
  EXPECT_NE(si->find("F[2]"), std::string::npos) << *si;
  ASSERT_TRUE(r.Line("→⎕LC"));
  EXPECT_NE(r.Text().find("\n30\n"), std::string::npos) << r.Text();
}

TEST(RemoteTaskLinks, TheEditorOpensAndFixesARemoteFunction) {
  RemoteWindows r;
  ASSERT_TRUE(r.Open()) << r.server.ErrorText();
  ASSERT_TRUE(r.Line("⎕FX 'Z←F X' 'Z←X+1'"));
  ASSERT_TRUE(OpenNameInShellEditor(*r.shell, "F", 0));
  TAPLEditWin* editor = r.Editor("F");
  ASSERT_NE(editor, nullptr);
  TAPLTextPane* pane = editor->TextPane();
  EXPECT_EQ(pane->CopyText(), LinkHost("Z←F X\nZ←X+1"));
  // A new line at the end, fixed in the server.
  pane->SetSelection(pane->GetTextLength(), pane->GetTextLength());
  pane->ReplaceSelection(LinkHost("\nZ←Z×3"));
  ASSERT_EQ(editor->Fix(), 0) << (r.h.boxes.empty() ? "" : r.h.boxes.back());
  ASSERT_TRUE(r.Line("F 1"));
  EXPECT_NE(r.Text().find("      F 1\n6\n"), std::string::npos) << r.Text();

  // An edit request of the server's opens the client's editor on its name.
  ASSERT_TRUE(r.Line("⎕EDIT 'G'"));
  EXPECT_NE(r.Editor("G"), nullptr);
  ASSERT_TRUE(r.Line("2+2"));
  EXPECT_NE(r.Text().find("      2+2\n4\n"), std::string::npos) << r.Text();
}

}  // namespace
}  // namespace zelk::testing
