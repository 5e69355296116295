// The HTTPClient object: HTTP/1.0 GET, HEAD and POST from an APL program,
// to "http://" URLs in the clear and to "https://" URLs over TLS (through
// a proxy by a CONNECT tunnel), run on the task's interpreter thread with
// sliced waits (an interrupt ends a request with INTERRUPT).  Redirects are
// followed up to five times, a Basic challenge is answered once with the
// credentials (only at the origin of the URL the program named, never at
// one a redirect leads to; never in the clear to another machine unless the
// program allows it), the first cookie of the reply is kept, and the result is the
// status code, the content type and the body: a text body in internal
// characters read in its charset, any other byte for byte.  A body longer
// than the object's limit ends the request before it is kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "wi/model/qwi_object.h"
#include "wi/net/http_message.h"

namespace zelk {

// The engine: the settings and what the last request left.
struct HttpClientEngine {
  std::string user, password, url, referrer, cookie, proxyHost, serverReply, header;
  int32_t proxyPort = 0;
  // 0 after a request that got a reply; else why it got none: an errno
  // value, a negative lookup code, a net_error code, or -1.  serverReply
  // then tells it in a sentence.
  int32_t status = 0;
  bool keepCookies = true;
  bool followRedirects = true;
  // Credentials may cross a connection that is not encrypted to another
  // machine.
  bool plainLogin = false;
  int32_t timeoutSeconds = 10;
  // The longest body a reply may bring, in bytes.
  uint64_t bodyLimit = HttpResponseReader::kDefaultBodyLimit;
  QwiTaskSite* task = nullptr;

  // The status code of the reply settled on, or -1 (status tells why);
  // -2 when the task's interrupt ended the request.
  int32_t Fetch(std::string_view url, bool isGet, std::string& contentType, std::string& body);
  int32_t Post(std::string_view url, std::string& contentType, std::string& body);
};

class QwiHTTPClient final : public QwiObj {
 public:
  QwiHTTPClient(QwiTaskSite* task, QwiObj* parent);
  ~QwiHTTPClient() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

  HttpClientEngine engine;

 private:
  int Request(int member, QwiArg argument);
};

QwiObj* QwiMakeHTTPClient(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
