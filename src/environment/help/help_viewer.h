// The help object: finds the topic page of an APL token, opens topic pages
// and search results in the user's browser, opens the help search dialog
// and keeps the result page that searches write (one page, written anew by
// each search, in a private temporary folder removed with the help object).
// A page that cannot be shown is reported in a message box naming its path.
// One is made at start-up and kept by the front end (TheHelpViewer).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "environment/help/home_page.h"

namespace zelk {

class FrontEnd;
class TForm;

class HelpViewer {
 public:
  // The points where the help meets the desktop, so that tests can stand
  // in for them: the message box, the browser (given a file URL: answers
  // why it could not be started, or "" when it was, and tells `failedLater`
  // of a failure found afterwards) and the maker of the search dialog.
  struct Hooks {
    std::function<int(const std::string& text, const std::string& caption, int flags)> messageBox;
    std::function<std::string(const std::string& url, const BrowserFailure& failedLater)> openUrl;
    std::function<TForm*()> makeSearchDialog;
    // The out-of-memory report of a window that cannot be made.
    std::function<void(const std::string& what)> reportCannot;
  };

  // `helpFolder`: the absolute path of the folder of the pages.
  HelpViewer(std::string helpFolder, Hooks hooks);
  ~HelpViewer();
  HelpViewer(const HelpViewer&) = delete;
  HelpViewer& operator=(const HelpViewer&) = delete;

  const std::string& HelpFolder() const { return helpFolder_; }
  const Hooks& GetHooks() const { return hooks_; }
  void SetSearchDialogMaker(std::function<TForm*()> maker) { hooks_.makeSearchDialog = std::move(maker); }

  // The topic of the token at the start of `text`; false when it has none.
  bool FindTopic(std::string_view text, std::string_view* description, std::string_view* topic) const;
  // The topic of a word a text window takes at the caret or from the
  // selection: the word as it stands, else the word as a windowing name
  // (with "'" put before it), so that Form finds the Form class.
  bool FindTopicOfWord(std::string_view word, std::string_view* description,
                       std::string_view* topic) const;
  // Opens the page of a topic: "" the contents, "INDEX" the index, "SEARCH"
  // the search dialog.  Always true; a missing page opens nothing.
  bool ShowTopic(std::string_view topic);
  // Shows the search dialog, made on the first request and kept.
  void ShowSearchDialog();
  TForm* SearchDialog() const { return searchDialog_; }

  // Writes the result page of a search: the one page of the help's private
  // temporary folder, replaced whole (a browser still showing the last one
  // never reads half a page).  Its path is in `path` also on failure.
  enum class PageWrite { kWritten, kNotCreated, kNotWritten };
  PageWrite WriteResultPage(const std::string& text, std::string* path);
  // The result pages on disk: the one page once a search has written it.
  const std::vector<std::string>& ResultPages() const { return resultPages_; }

  // Shows the page at `path` (its file URL `url`) in the browser; a failure,
  // now or later, is reported naming the path.  False when it failed now.
  bool OpenPage(const std::string& url, const std::string& path);
  // "Could not open the help page PATH:" and the reason, in an error box.
  void ReportPageFailure(const std::string& path, const std::string& reason) const;

 private:
  std::string helpFolder_;
  Hooks hooks_;
  TForm* searchDialog_ = nullptr;
  std::string resultFolder_;  // made with the first result page
  std::vector<std::string> resultPages_;
  // Reports told later hold a weak reference: none once the object is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The file URL of an existing file or folder (no trailing "/"); empty when
// the path is not absolute or names nothing.
std::string FileURLFromPath(const std::string& path);
// Shows the page at `path` in the browser; a page that is not there, or
// that no browser could show, is reported naming the path.  False when it
// failed at once.
bool OpenPathInBrowser(HelpViewer& help, const std::string& path);

// The help folder of the application: "help/HTML" in its folder.
std::string ApplicationHelpFolder();

// The help object the environment installed in the front end, or null.
HelpViewer* TheHelpViewer(const FrontEnd& frontEnd);

// Sets the front end's help maker: the help object of the application's
// help folder, with the search dialog.
void InstallHelp(FrontEnd& frontEnd);

}  // namespace zelk
