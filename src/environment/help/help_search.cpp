// Searching the help index: the failures, the result page and the browser.
#include "environment/help/help_search.h"

#include <new>
#include <sstream>

#include "environment/help/help_index.h"
#include "environment/help/help_viewer.h"

namespace zelk {

namespace {

constexpr int kStopIcon = 65;   // OK, the stop icon
constexpr int kNoteIcon = 257;  // OK, the note icon
constexpr char kErrorCaption[] = "ZELK Error";

void Report(HelpViewer& help, const std::string& text, const char* caption, int flags) {
  if (help.GetHooks().messageBox) help.GetHooks().messageBox(text, caption, flags);
}

struct ESearchWriteErr {};
struct ESearchPageNotShown {};

void Search(HelpViewer& help, std::string_view words, bool all, std::string_view exclude) {
  std::string folder = help.HelpFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  HelpIndex index = ReadHelpIndexFile(folder + "/" + kHelpIndexFileName);
  HelpRanking ranking = RankHelpDocuments(index, words, all, exclude);
  std::string folderUrl = FileURLFromPath(folder);
  std::ostringstream page;
  // The page is made whole before it is written, so a fault in the index
  // found while listing the results leaves no half page to show.
  if (folderUrl.empty()) throw ESearchMacFSErr{};
  WriteHelpResultPage(page, index, ranking, words, all, exclude, folderUrl);
  std::string path;
  switch (help.WriteResultPage(page.str(), &path)) {
    case HelpViewer::PageWrite::kNotCreated: throw ESearchOpenResultErr{path};
    case HelpViewer::PageWrite::kNotWritten: throw ESearchWriteErr{};
    case HelpViewer::PageWrite::kWritten: break;
  }
  // A page the browser cannot show has been reported, naming the page.
  if (!OpenPathInBrowser(help, path)) throw ESearchPageNotShown{};
}

}  // namespace

bool SearchHelpIndex(HelpViewer& help, std::string_view words, bool all, std::string_view exclude) {
  try {
    Search(help, words, all, exclude);
    return true;
  } catch (const ESearchNoMatches&) {
    Report(help, "No matches found", "Searching ZELK Help", kNoteIcon);
  } catch (const ESearchInvalid&) {
    Report(help, "Invalid or corrupt help index file", kErrorCaption, kStopIcon);
  } catch (const ESearchReadErr&) {
    Report(help, "File error reading help index file", kErrorCaption, kStopIcon);
  } catch (const ESearchMemErr&) {
    Report(help, "Not enough memory to search help", kErrorCaption, kStopIcon);
  } catch (const std::bad_alloc&) {
    Report(help, "Not enough memory to search help", kErrorCaption, kStopIcon);
  } catch (const ESearchOpenIndexErr& e) {
    Report(help, "Could not open help search index: " + e.path, kErrorCaption, kStopIcon);
  } catch (const ESearchOpenResultErr& e) {
    Report(help, "Could not create result page: " + e.path, kErrorCaption, kStopIcon);
  } catch (const ESearchMacFSErr&) {
    Report(help, "Error locating help files", kErrorCaption, kStopIcon);
  } catch (const ESearchPageNotShown&) {
  } catch (const ESearchWriteErr&) {
    Report(help, "Could not write the result page", kErrorCaption, kStopIcon);
  } catch (...) {
    Report(help, "Unexpected error searching help index", kErrorCaption, kStopIcon);
  }
  return false;
}

}  // namespace zelk
