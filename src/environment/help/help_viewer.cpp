// The help object: topics, pages in the browser, the search dialog and the
// result pages.
#include "environment/help/help_viewer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/front_end.h"
#include "app/reports.h"
#include "components/model/form.h"
#include "environment/help/help_index.h"
#include "environment/help/help_topics.h"
#include "environment/help/home_page.h"
#include "host/files/host_folders.h"
#include "host/files/whole_files.h"

namespace zelk {

namespace {

constexpr int kPageErrorBox = 65;  // OK, the stop icon

std::string PageFailureText(const std::string& path, const std::string& reason) {
  return "Could not open the help page " + path + ":\r\n" + reason;
}

}  // namespace

HelpViewer::HelpViewer(std::string helpFolder, Hooks hooks)
    : helpFolder_(std::move(helpFolder)), hooks_(std::move(hooks)) {
  if (!hooks_.openUrl) {
    hooks_.openUrl = [](const std::string& url, const BrowserFailure& failedLater) {
      const int error = OpenAddressInBrowser(url, {}, failedLater);
      return error == 0 ? std::string() : OpenerStartFailure(error);
    };
  }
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

HelpViewer::PageWrite HelpViewer::WriteResultPage(const std::string& text, std::string* path) {
  if (resultFolder_.empty()) {
    std::string folder = TemporaryFolderBase() + "/zelk-help-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
      *path = folder;
      return PageWrite::kNotCreated;
    }
    resultFolder_ = folder;
  }
  // The folder is the program's own (mode 0700): a fixed name in it is
  // safe, and the page is written whole.
  const std::string page = resultFolder_ + "/results.htm";
  *path = page;
  if (WriteWholeFileReplacing(page, std::string_view(text), 0600) != 0) return PageWrite::kNotWritten;
  if (resultPages_.empty()) resultPages_.push_back(page);
  return PageWrite::kWritten;
}

bool HelpViewer::OpenPage(const std::string& url, const std::string& path) {
  std::weak_ptr<int> alive = alive_;
  const auto messageBox = hooks_.messageBox;
  const BrowserFailure failedLater = [alive, messageBox, path](const std::string& reason) {
    if (alive.expired() || !messageBox) return;
    messageBox(PageFailureText(path, reason), "ZELK Error", kPageErrorBox);
  };
  const std::string reason = hooks_.openUrl ? hooks_.openUrl(url, failedLater) : std::string();
  if (reason.empty()) return true;
  ReportPageFailure(path, reason);
  return false;
}

void HelpViewer::ReportPageFailure(const std::string& path, const std::string& reason) const {
  if (hooks_.messageBox) hooks_.messageBox(PageFailureText(path, reason), "ZELK Error", kPageErrorBox);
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
  const std::string url = FileURLFromPath(path);
  if (url.empty()) {
    help.ReportPageFailure(path, "the page is not there");
    return false;
  }
  return help.OpenPage(url, path);
}

std::string ApplicationHelpFolder() {
  return PathInAppFolder(HostFoldersFromEnvironment(), "help", "HTML");
}

HelpViewer* TheHelpViewer(const FrontEnd& frontEnd) { return frontEnd.helpViewer.get(); }

}  // namespace zelk
