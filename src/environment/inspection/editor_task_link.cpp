// The editor's link to a local task: definitions, fixing and stops read and
// written in the task's workspace.  The main thread holds the baton while
// the task waits for input, so the workspace is still.
#include "environment/inspection/editor_task_link.h"

#include <algorithm>
#include <cstring>

#include "app/apl_task_local.h"
#include "app/apl_task_remote.h"
#include "app/front_end.h"
#include "environment/inspection/remote_task_links.h"
#include "interpreter/commands/workspace_queries.h"

namespace zelk {

namespace {

// Every answer comes from the shared workspace queries, which an
// interpreter server gives its client too.
class LocalEditorTaskLink : public EditorTaskLink {
 public:
  explicit LocalEditorTaskLink(APLTaskLocal& task) : task_(task) {}

  int GetDefinition(const std::string& hostName, std::string& internalText) override {
    internalText.clear();
    Workspace* ws = task_.GetWorkspace();
    if (!ws) return -1;
    WorkspaceDefinition definition = DefinitionOfName(*ws, hostName, task_.GetFrontEnd().runtimeMode);
    internalText = std::move(definition.text);
    return definition.code;
  }

  int Fix(const std::string& hostText, bool isVariable, int32_t& errorLine, const std::string& hostName) override {
    errorLine = -1;
    Workspace* ws = task_.GetWorkspace();
    if (!ws) return 68;
    return FixEditedText(*ws, hostText, isVariable, hostName, task_.GetFrontEnd().runtimeMode, errorLine);
  }

  int GetStopLines(const std::string& hostName, std::vector<uint8_t>& flags) override {
    Workspace* ws = task_.GetWorkspace();
    if (!ws) {
      std::fill(flags.begin(), flags.end(), uint8_t(0));
      return 40;
    }
    return StopLineFlags(*ws, hostName, flags);
  }

  int SetStopLine(const std::string& hostName, int32_t number, bool on) override {
    Workspace* ws = task_.GetWorkspace();
    return ws ? SetStopLineFlag(*ws, hostName, number, on) : 40;
  }

  bool OnStateIndicator(const std::string& hostName) override {
    Workspace* ws = task_.GetWorkspace();
    return ws && NameOnStateIndicator(*ws, hostName);
  }

  int NameClass(const std::string& hostName) override {
    Workspace* ws = task_.GetWorkspace();
    return ws ? NameClassOfName(*ws, hostName) : -1;
  }

  std::vector<std::string> Names(int nameClass) override {
    Workspace* ws = task_.GetWorkspace();
    return ws ? SortedNamesOfClass(*ws, nameClass) : std::vector<std::string>();
  }

 private:
  APLTaskLocal& task_;
};

}  // namespace

std::unique_ptr<EditorTaskLink> MakeEditorTaskLink(APLTask* task) {
  if (auto* local = dynamic_cast<APLTaskLocal*>(task)) return std::make_unique<LocalEditorTaskLink>(*local);
  if (auto* remote = dynamic_cast<APLTaskRemote*>(task)) return MakeRemoteEditorTaskLink(*remote);
  return nullptr;
}

}  // namespace zelk
