// A server's text as the program reads it.
#include "wi/net/net_text.h"

#include "wi/model/qwi_arrays.h"
#include "wi/net/web_text.h"

namespace zelk {

int ServerTextResult(uint8_t* result, std::string_view bytes, int64_t room, bool lineEndsAsCr) {
  const std::string text = WebTextToInternal(bytes, {});
  return QwiRawText(result, lineEndsAsCr ? CrLfToCr(text) : text, room);
}

int NetworkWaitRefused(QwiTaskSite* task) {
  if (task != nullptr)
    task->ReportFailure(
        "A request that waits on the network is made by the program's own ⎕WI only, not through \"set\" or the "
        "pairs given to \"new\".");
  return qwi_error::kDomain;
}

}  // namespace zelk
