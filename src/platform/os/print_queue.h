// The system's printers, reached through CUPS: the names of the printers it
// offers and the submission of a finished PDF document to one of them.  The
// printer layer above keeps the "PDF file" destination of its own; this one
// knows only the queues of the print server.
#pragma once

#include <string>
#include <vector>

namespace zelk::os {

// The printers the print server offers, the default one first; none when
// the server cannot be reached.
std::vector<std::string> ListPrintQueues();

// What a submission came to: the job number, or the server's reason for
// refusing the job (the document is left where it is either way).
struct PrintQueueResult {
  bool submitted = false;
  int job = 0;
  std::string error;
};

// Hands a PDF file to a printer as one job with that title.
PrintQueueResult SubmitToPrintQueue(const std::string& printer, const std::string& pdfPath,
                                    const std::string& title);

}  // namespace zelk::os
