// The help object: finds the topic page of an APL token, opens topic pages
// and search results in the user's browser, opens the help search dialog
// and keeps the result pages that searches write, in a private temporary
// folder removed with the help object.  One is made at start-up and kept
// by the front end (TheHelpViewer).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

class FrontEnd;
class TForm;

class HelpViewer {
 public:
  // The points where the help meets the desktop, so that tests can stand
  // in for them: the message box, the browser (given a file URL) and the
  // maker of the search dialog.
  struct Hooks {
    std::function<int(const std::string& text, const std::string& caption, int flags)> messageBox;
    std::function<bool(const std::string& url)> openUrl;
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
  // Opens the page of a topic: "" the contents, "INDEX" the index, "SEARCH"
  // the search dialog.  Always true; a missing page opens nothing.
  bool ShowTopic(std::string_view topic);
  // Shows the search dialog, made on the first request and kept.
  void ShowSearchDialog();
  TForm* SearchDialog() const { return searchDialog_; }

  // A new, empty result page in the help's private temporary folder, open
  // for writing; its path goes to the head of the list of result pages.
  // False when the folder or the file cannot be made (the path tried is
  // in `path`).
  bool CreateResultPage(std::string* path, int* fd);
  // The result pages made so far, newest first.
  const std::vector<std::string>& ResultPages() const { return resultPages_; }

 private:
  std::string helpFolder_;
  Hooks hooks_;
  TForm* searchDialog_ = nullptr;
  std::string resultFolder_;  // made with the first result page
  std::vector<std::string> resultPages_;
};

// The file URL of an existing file or folder (no trailing "/"); empty when
// the path is not absolute or names nothing.
std::string FileURLFromPath(const std::string& path);
// Shows the page at `path` in the browser; false when it has no URL.
bool OpenPathInBrowser(HelpViewer& help, const std::string& path);

// The help folder of the application: "help/HTML" in its folder.
std::string ApplicationHelpFolder();

// The help object the environment installed in the front end, or null.
HelpViewer* TheHelpViewer(const FrontEnd& frontEnd);

// Sets the front end's help maker: the help object of the application's
// help folder, with the search dialog.
void InstallHelp(FrontEnd& frontEnd);

}  // namespace zelk
