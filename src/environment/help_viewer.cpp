// The help object: topics, pages in the browser, the search dialog and the
// result pages.
#include "environment/help_viewer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/front_end.h"
#include "app/reports.h"
#include "components/form.h"
#include "environment/help_index.h"
#include "environment/help_topics.h"
#include "environment/home_page.h"
#include "host/host_folders.h"
#include "platform/os/desktop.h"

namespace zelk {

HelpViewer::HelpViewer(std::string helpFolder, Hooks hooks)
    : helpFolder_(std::move(helpFolder)), hooks_(std::move(hooks)) {
  if (!hooks_.openUrl) hooks_.openUrl = [](const std::string& url) { return os::OpenUrl(url); };
}

HelpViewer::~HelpViewer() {
  delete searchDialog_;
  // The pages go first, then the private folder they lie in; a page that
  // is already gone is no error.
  for (const std::string& page : resultPages_) unlink(page.c_str());
  if (!resultFolder_.empty()) rmdir(resultFolder_.c_str());
}

bool HelpViewer::FindTopic(std::string_view text, std::string_view* description,
                           std::string_view* topic) const {
  HelpTopic found;
  if (!FindHelpTopic(text, &found)) return false;
  *description = found.description;
  *topic = found.topic;
  return true;
}

bool HelpViewer::FindTopicOfWord(std::string_view word, std::string_view* description,
                                 std::string_view* topic) const {
  if (FindTopic(word, description, topic)) return true;
  size_t start = word.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  return FindTopic("'" + std::string(word.substr(start)), description, topic);
}

bool HelpViewer::ShowTopic(std::string_view topic) {
  std::string page(topic);
  if (page.empty()) page = "ch";
  else if (page == "INDEX") page = "help_index";
  else if (page == "SEARCH") {
    ShowSearchDialog();
    return true;
  }
  // A topic names a page of the help folder and nothing outside it.
  if (page.find('/') != std::string::npos || page == "..") return true;
  OpenPathInBrowser(*this, helpFolder_ + "/" + page + ".htm");
  return true;
}

void HelpViewer::ShowSearchDialog() {
  if (searchDialog_ == nullptr) {
    try {
      if (hooks_.makeSearchDialog) searchDialog_ = hooks_.makeSearchDialog();
    } catch (...) {
      searchDialog_ = nullptr;
    }
    if (searchDialog_ == nullptr) {
      if (hooks_.reportCannot) hooks_.reportCannot("Cannot search help index");
      return;
    }
  }
  searchDialog_->Show();
  searchDialog_->BringToFront();
}

bool HelpViewer::CreateResultPage(std::string* path, int* fd) {
  *fd = -1;
  if (resultFolder_.empty()) {
    std::string folder = TemporaryFolderBase() + "/zelk-help-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
      *path = folder;
      return false;
    }
    resultFolder_ = folder;
  }
  std::string page = resultFolder_ + "/resultsXXXXXX.htm";
  *fd = mkstemps(page.data(), 4);
  *path = page;
  if (*fd < 0) return false;
  resultPages_.insert(resultPages_.begin(), page);
  return true;
}

std::string FileURLFromPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return {};
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  std::string url = FileAddress(path);
  while (url.size() > 8 && url.back() == '/') url.pop_back();
  return url;
}

bool OpenPathInBrowser(HelpViewer& help, const std::string& path) {
  std::string url = FileURLFromPath(path);
  if (url.empty()) return false;
  help.GetHooks().openUrl(url);
  return true;
}

std::string ApplicationHelpFolder() {
  return PathInAppFolder(HostFoldersFromEnvironment(), "help", "HTML");
}

HelpViewer* TheHelpViewer(const FrontEnd& frontEnd) { return frontEnd.helpViewer.get(); }

}  // namespace zelk
