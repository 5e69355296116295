// Reading the host member of the mail objects.
#include "wi/net/mail_host.h"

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

}  // namespace zelk
