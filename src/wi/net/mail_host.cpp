#include "wi/net/mail_host.h"

#include <vector>

#include "host/exchange/exchange_arrays.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_members.h"

namespace zelk {

bool SplitMailHost(const std::string& host, int32_t defaultPort, std::string& name, int32_t& port) {
  name = host.substr(0, 255);
  port = defaultPort;
  const size_t colon = name.rfind(':');
  if (colon != std::string::npos && name.find(':') == colon) {
    const std::string digits = name.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    port = std::stoi(digits);
    name.resize(colon);
  }
  return !name.empty() && port >= 1 && port <= 65535;
}

int MailTextResult(uint8_t* result, const std::string& text, int64_t room) {
  if (int code = QwiStringResult(result, text, room); code != 0) return code;
  XArrayStripLineEnds(result, uint64_t(room), false);
  return 0;
}

int ReadServerText(QwiArg argument, std::string& text, uint32_t longest, bool lineValue) {
  std::vector<char> buffer(longest + 1);
  if (int code = XArrayGetString(argument.array, argument.bytes, buffer.data(), longest); code != 0)
    return code;
  std::string value(buffer.data());
  if (lineValue && value.find_first_of("\r\n") != std::string::npos) return qwi_error::kDomain;
  text = std::move(value);
  return 0;
}

}  // namespace zelk
