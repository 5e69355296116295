// The full-text search of the help: reads the index beside the pages, ranks
// the pages for the words asked for, writes the page of results and shows
// it in the browser.  Every failure is shown to the user in a message box.
#pragma once

#include <string_view>

namespace zelk {

class HelpViewer;

// True when the result page was written and handed to the browser.
bool SearchHelpIndex(HelpViewer& help, std::string_view words, bool all, std::string_view exclude);

}  // namespace zelk
