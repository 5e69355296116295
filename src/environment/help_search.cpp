// Searching the help index: the failures, the result page and the browser.
#include "environment/help_search.h"

#include <unistd.h>

#include <cerrno>
#include <new>
#include <sstream>

#include "environment/help_index.h"
#include "environment/help_viewer.h"

namespace zelk {

namespace {

constexpr int kStopIcon = 65;   // OK, the stop icon
constexpr int kNoteIcon = 257;  // OK, the note icon
constexpr char kErrorCaption[] = "ZELK Error";

void Report(HelpViewer& help, const std::string& text, const char* caption, int flags) {
  if (help.GetHooks().messageBox) help.GetHooks().messageBox(text, caption, flags);
}

// Writes all of `text` to the file; false on any failure.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

struct ESearchWriteErr {};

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
  int fd = -1;
  if (!help.CreateResultPage(&path, &fd)) throw ESearchOpenResultErr{path};
  bool written = WriteAll(fd, page.str());
  bool closed = close(fd) == 0;
  if (!written || !closed) throw ESearchWriteErr{};
  if (!OpenPathInBrowser(help, path)) throw ESearchMacFSErr{};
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
  } catch (const ESearchWriteErr&) {
    Report(help, "Could not write the result page", kErrorCaption, kStopIcon);
  } catch (...) {
    Report(help, "Unexpected error searching help index", kErrorCaption, kStopIcon);
  }
  return false;
}

}  // namespace zelk
