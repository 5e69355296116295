// The printers of the print server through libcups.
#include "platform/os/print_queue.h"

#include <cups/cups.h>

namespace zelk::os {

std::vector<std::string> ListPrintQueues() {
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    if (dests[i].instance != nullptr) continue;  // instances are option sets of a queue
    if (dests[i].is_default)
      names.insert(names.begin(), dests[i].name);
    else
      names.emplace_back(dests[i].name);
  }
  cupsFreeDests(count, dests);
  return names;
}

PrintQueueResult SubmitToPrintQueue(const std::string& printer, const std::string& pdfPath,
                                    const std::string& title) {
  PrintQueueResult result;
  if (printer.empty()) {
    result.error = "no printer was chosen";
    return result;
  }
  cups_option_t* options = nullptr;
  int optionCount = cupsAddOption("document-format", "application/pdf", 0, &options);
  const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.c_str(), pdfPath.c_str(),
                                 title.c_str(), optionCount, options);
  cupsFreeOptions(optionCount, options);
  if (job <= 0) {
    const char* reason = cupsLastErrorString();
    result.error = reason != nullptr && *reason != '\0' ? reason : "the print server refused the job";
    return result;
  }
  result.submitted = true;
  result.job = job;
  return result;
}

}  // namespace zelk::os
