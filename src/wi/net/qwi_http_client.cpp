// The HTTPClient object and its engine.
#include "wi/net/qwi_http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "host/exchange/exchange_arrays.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_members.h"
#include "wi/net/http_message.h"
#include "wi/net/mail_base64.h"
#include "wi/net/mail_host.h"
#include "wi/net/net_connection.h"
#include "wi/net/net_text.h"
#include "wi/net/web_text.h"

namespace zelk {
namespace {

namespace member {
inline constexpr int kStyle = 13, kLimit = 26, kStatus = 169, kUser = 230, kPassword = 231, kTimeout = 232,
                     kHeader = 244, kServerReply = 248, kProxy = 253, kReferrer = 254,
                     kCookie = 255, kUrl = 256, kGet = 347, kPost = 348, kHead = 349,
                     kPlainLogin = 353;
}  // namespace member

constexpr uint32_t kLongestText = 1999;
constexpr int kMostRedirects = 5;
constexpr int32_t kInterrupted = -2;
constexpr size_t kReadChunk = 64 * 1024;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k) {
    char c = text[k];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[k]) return false;
  }
  return true;
}

// What a request says it is.
constexpr std::string_view kUserAgent = "Mozilla/3.0 (compatible; ZELK)";

// A reply the reader gave up on, as a failure code and a sentence.
int ReaderFailure(HttpResponseReader::Status status, const HttpResponseReader& reader,
                  const std::string& where, uint64_t bodyLimit, std::string& failureText) {
  switch (status) {
    case HttpResponseReader::Status::kHeaderTooLong:
      failureText = "The reply from " + where + " has a header longer than " +
                    std::to_string(HttpResponseReader::kLongestHeader) + " bytes.";
      return EMSGSIZE;
    case HttpResponseReader::Status::kBodyTooLong:
      failureText = "The reply from " + where + " (" + reader.statusLine +
                    ") has a body longer than the limit of " + std::to_string(bodyLimit) +
                    " bytes.";
      return EMSGSIZE;
    case HttpResponseReader::Status::kCutShort:
      failureText = "The reply from " + where + " was cut short.";
      return ECONNRESET;
    case HttpResponseReader::Status::kGarbage:
      failureText = where + " did not answer in HTTP.";
      return EPROTO;
    case HttpResponseReader::Status::kMore:
    case HttpResponseReader::Status::kDone: break;
  }
  return 0;
}

// Reads one response into the reader: 0, or the failure with its sentence.
int ReadResponse(NetConnection& connection, HttpResponseReader& reader, const std::string& where,
                 uint64_t bodyLimit, std::string& failureText) {
  std::string chunk;
  for (;;) {
    chunk.clear();
    bool ended = false;
    if (int failure = connection.Receive(chunk, kReadChunk, ended); failure != 0) {
      failureText = connection.Describe(failure);
      return failure;
    }
    const HttpResponseReader::Status status = ended ? reader.End() : reader.Take(chunk);
    if (status == HttpResponseReader::Status::kMore) continue;
    if (status == HttpResponseReader::Status::kDone) return 0;
    return ReaderFailure(status, reader, where, bodyLimit, failureText);
  }
}

// Asks the proxy for a tunnel to the URL's host and port: 0, or the failure
// with its sentence.
int OpenTunnel(NetConnection& connection, const HttpTarget& target, std::string& failureText) {
  const std::string authority = target.hostName + ":" + std::to_string(target.urlPort);
  const std::string request = "CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority +
                              "\r\nUser-Agent: " + std::string(kUserAgent) + "\r\n\r\n";
  if (int failure = connection.SendAll(request); failure != 0) {
    failureText = connection.Describe(failure);
    return failure;
  }
  const std::string proxy = target.host + ":" + std::to_string(target.port);
  HttpResponseReader reply(true);
  if (int failure = ReadResponse(connection, reply, proxy, 0, failureText); failure != 0)
    return failure;
  if (reply.code / 100 != 2) {
    failureText = "The proxy " + proxy + " refused the tunnel to " + authority + " (" +
                  reply.statusLine + ").";
    return ECONNREFUSED;
  }
  return 0;
}

// Whether a URL's host names this machine by itself: "localhost", or a
// loopback address written out (127.x.x.x, ::1).
bool IsLoopbackHostName(std::string_view host) {
  if (host == "localhost") return true;
  std::string name(host);
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// One request and its response.  0, or the failure (net_error codes, or
// EPROTO for a reply that is no HTTP, EMSGSIZE for one too large), with a
// sentence that names the server and the cause.
int Exchange(HttpClientEngine& engine, const HttpTarget& target, std::string_view method,
             std::string_view body, bool authorise, HttpResponseReader& reader,
             std::string& failureText) {
  std::string request = std::string(method) + " " + target.path + " HTTP/1.0\r\n";
  request += "User-Agent: " + std::string(kUserAgent) + "\r\n";
  if (method == "POST") {
    // The program's text goes in UTF-8, and says so.
    request += "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  if (!engine.referrer.empty())
    request += "Referer: " + PercentEncodeBeyondAscii(engine.referrer) + "\r\n";
  request += "Host: " + target.hostName;
  if (target.urlPort != (target.secure ? 443 : 80)) request += ":" + std::to_string(target.urlPort);
  request += "\r\n";
  if (authorise) {
    const std::string credentials = engine.user + ":" + engine.password;
    request += "Authorization: Basic " + Base64Encode(credentials, false, false) + "\r\n";
  }
  request += "\r\n";
  request.append(body);

  const int32_t timeoutMs = std::max<int32_t>(engine.timeoutSeconds, 1) * 1000;
  NetConnection connection(engine.task, timeoutMs, int64_t(timeoutMs) * 10);
  auto fail = [&](int failure) {
    failureText = connection.Describe(failure);
    return failure;
  };
  if (int failure = connection.Connect(target.host, target.port); failure != 0) return fail(failure);
  if (target.tunnel) {
    if (int failure = OpenTunnel(connection, target, failureText); failure != 0) return failure;
  }
  if (target.secure) {
    if (int failure = connection.StartTls(target.hostName); failure != 0) return fail(failure);
  }
  // Credentials cross the network only encrypted, unless they stay on this
  // machine or the program allows it.  A plain request through a proxy
  // goes on from the proxy to the URL's host: it stays here only when that
  // host is this machine too.
  const bool throughProxy = !engine.proxyHost.empty();
  const bool staysHere = connection.PeerIsLoopback() && (!throughProxy || IsLoopbackHostName(target.hostName));
  if (authorise && !connection.Encrypted() && !staysHere && !engine.plainLogin)
    return fail(net_error::kPlainLogin);
  if (int failure = connection.SendAll(request); failure != 0) return fail(failure);
  return ReadResponse(connection, reader, target.hostName + ":" + std::to_string(target.urlPort),
                      engine.bodyLimit, failureText);
}

// Clears the last reply and splits the engine's URL into the target, the
// URL then as split; false, with EINVAL and a sentence saying so, for a
// URL that does not split: nothing is sent.
bool StartRequest(HttpClientEngine& engine, HttpTarget& target) {
  engine.cookie.clear();
  engine.serverReply.clear();
  engine.header.clear();
  engine.status = 0;
  if (std::string why; !SplitHttpUrl(engine.url, engine.proxyHost, engine.proxyPort, target, &why)) {
    engine.status = EINVAL;
    engine.serverReply = "The URL " + engine.url + " cannot be requested: " + why + ".";
    return false;
  }
  engine.url = target.url;
  return true;
}

// Whether a target is at the origin the credentials were given for: the
// same scheme, host (its letters in any case) and port.
bool AtOrigin(const HttpTarget& target, const HttpTarget& origin) {
  const auto sameHost = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
             return lower(x) == lower(y);
           });
  };
  return target.secure == origin.secure && sameHost(target.hostName, origin.hostName) &&
         target.urlPort == origin.urlPort;
}

// A request whose exchange failed: the failure and its text kept, -2 for
// the task's interrupt (EINTR), else -1.
int32_t ExchangeFailed(HttpClientEngine& engine, int failure, std::string& failureText) {
  engine.status = failure == net_error::kInterrupted ? EINTR : failure;
  engine.serverReply = std::move(failureText);
  return failure == net_error::kInterrupted ? kInterrupted : -1;
}

}  // namespace

int32_t HttpClientEngine::Fetch(std::string_view requested, bool isGet, std::string& contentType,
                                std::string& body) {
  url.assign(requested);
  // The user and password are the program's for the URL it named: they go
  // to that origin alone (scheme, host and port), never to a server a
  // redirect leads to, whatever that server answers.
  std::optional<HttpTarget> origin;
  bool authorise = false, authorisationTried = false;
  int redirects = 0;
  for (;;) {
    contentType.clear();
    body.clear();
    HttpTarget target;
    if (!StartRequest(*this, target)) return -1;
    if (!origin) origin = target;
    const bool atOrigin = AtOrigin(target, *origin);
    const bool sendsCredentials = authorise && atOrigin;
    if (sendsCredentials) authorisationTried = true;
    HttpResponseReader reader(!isGet, bodyLimit);
    std::string failureText;
    if (int failure = Exchange(*this, target, isGet ? "GET" : "HEAD", {}, sendsCredentials, reader, failureText);
        failure != 0)
      return ExchangeFailed(*this, failure, failureText);
    const int32_t code = reader.code;
    header = reader.header;
    serverReply = reader.statusLine;
    if (code >= 300 && code <= 399 && followRedirects && redirects < kMostRedirects) {
      if (auto location = HttpHeaderValue(header, "Location")) {
        // A reference resolved against the URL just requested.
        std::string next, why;
        if (!ResolveHttpReference(target.url, *location, next, &why)) {
          status = EINVAL;
          serverReply = "The redirection from " + target.url + " to " + *location + " cannot be followed: " + why + ".";
          return -1;
        }
        url = next;
        ++redirects;
        continue;
      }
    }
    if (code == 401 && !authorisationTried && atOrigin) {
      const auto challenge = HttpHeaderValue(header, "WWW-Authenticate");
      if (challenge && StartsWithNoCase(*challenge, "basic")) {
        authorise = true;
        continue;
      }
    }
    contentType = HttpHeaderValue(header, "Content-Type").value_or("");
    if (keepCookies) cookie = HttpHeaderValue(header, "Set-Cookie").value_or("");
    body = isGet ? std::move(reader.body) : header;
    status = 0;
    return code;
  }
}

int32_t HttpClientEngine::Post(std::string_view requested, std::string& contentType,
                               std::string& body) {
  contentType.clear();
  body.clear();
  std::string_view sent;
  const size_t question = requested.find('?');
  if (question != std::string_view::npos) {
    url.assign(requested.substr(0, question));
    sent = requested.substr(question + 1);
  } else {
    url.assign(requested);
  }
  HttpTarget target;
  if (!StartRequest(*this, target)) return -1;
  HttpResponseReader reader(false, bodyLimit);
  std::string failureText;
  if (int failure = Exchange(*this, target, "POST", sent, false, reader, failureText); failure != 0)
    return ExchangeFailed(*this, failure, failureText);
  header = reader.header;
  serverReply = reader.statusLine;
  if (reader.code == 401) {
    const auto challenge = HttpHeaderValue(header, "WWW-Authenticate");
    if (challenge && StartsWithNoCase(*challenge, "basic")) return -1;
  }
  contentType = HttpHeaderValue(header, "Content-Type").value_or("");
  if (keepCookies) cookie = HttpHeaderValue(header, "Set-Cookie").value_or("");
  body = std::move(reader.body);
  return reader.code;
}

QwiHTTPClient::QwiHTTPClient(QwiTaskSite* task, QwiObj* parentObject) : QwiObj(task, parentObject) {
  classNumber = 58;
  engine.task = task;
}

QwiHTTPClient::~QwiHTTPClient() = default;

QwiObj* QwiMakeHTTPClient(QwiTaskSite* task, std::string_view, QwiObj* parent) {
  return new QwiHTTPClient(task, parent);
}

void QwiHTTPClient::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiObj::Describe(memberFlags, eventFlags);
  for (int m : {member::kStyle, member::kStatus, member::kUser, member::kPassword,
                member::kTimeout, member::kHeader, member::kServerReply, member::kProxy,
                member::kReferrer, member::kCookie, member::kUrl, member::kGet, member::kPost,
                member::kHead, member::kLimit, member::kPlainLogin})
    memberFlags[m] = 1;
}

int QwiHTTPClient::Get(int m, uint8_t* result, int64_t room) {
  switch (m) {
    case member::kStyle:
    case member::kTimeout:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeInt(result, m == member::kStyle
                                       ? int32_t(engine.keepCookies) + 2 * int32_t(engine.followRedirects)
                                       : engine.timeoutSeconds * 1000);
    case member::kLimit:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeInt(result, int32_t(engine.bodyLimit));
    case member::kPlainLogin:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeBool(result, engine.plainLogin);
    case member::kStatus:
      if (room < int64_t(xarray::kIntegerPairBytes)) return qwi_error::kWsFull;
      return XArrayMakeIntPair(result, 0, engine.status);
    case member::kUser: return QwiHostTextResult(result, engine.user, room);
    // The password is never shown.
    case member::kPassword: return QwiHostTextResult(result, {}, room);
    case member::kHeader: return ServerTextResult(result, engine.header, room, true);
    case member::kServerReply: return ServerTextResult(result, engine.serverReply, room, true);
    case member::kCookie: return ServerTextResult(result, engine.cookie, room, true);
    case member::kReferrer: return QwiHostTextResult(result, engine.referrer, room);
    case member::kUrl: return QwiHostTextResult(result, engine.url, room);
    case member::kProxy: {
      QwiNestedWriter writer(result, room, {2});
      writer.Commit(QwiHostTextResult(writer.Next(), engine.proxyHost, writer.RoomLeft()));
      writer.Commit(writer.RoomLeft() < int64_t(xarray::kIntegerScalarBytes)
                        ? qwi_error::kWsFull
                        : XArrayMakeInt(writer.Next(), engine.proxyPort));
      return writer.Finish();
    }
    case member::kGet:
    case member::kPost:
    case member::kHead: return qwi_error::kDomain;
    default: return QwiObj::Get(m, result, room);
  }
}

int QwiHTTPClient::Set(int m, QwiArg argument) {
  // The network waits only on the task's own thread ("set", or pairs
  // given to "new", run on the main thread).
  if ((m == member::kGet || m == member::kPost || m == member::kHead) &&
      ownerTask != nullptr && !ownerTask->OnTaskThread())
    return NetworkWaitRefused(ownerTask);
  switch (m) {
    case member::kStyle: {
      int32_t style = 0;
      if (XArrayGetInt(argument.array, argument.bytes, style) != 0) return qwi_error::kDomain;
      engine.keepCookies = (style & 1) != 0;
      engine.followRedirects = (style & 2) != 0;
      return 0;
    }
    case member::kTimeout: return ReadNetTimeout(ownerTask, argument, engine.timeoutSeconds);
    case member::kLimit: {
      int64_t bytes = 0;
      if (int code = QwiReadWholeNumber(ownerTask, argument, "limit", "bytes", 0, INT32_MAX, bytes); code != 0)
        return code;
      engine.bodyLimit = uint64_t(bytes);
      return 0;
    }
    case member::kPlainLogin: {
      bool allowed = false;
      if (XArrayGetBool(argument.array, argument.bytes, allowed) != 0) return qwi_error::kDomain;
      engine.plainLogin = allowed;
      return 0;
    }
    case member::kUser: return QwiReadHostText(ownerTask, argument, kLongestText, HostTextUse::kLine, engine.user);
    case member::kPassword:
      return QwiReadHostText(ownerTask, argument, kLongestText, HostTextUse::kLine, engine.password);
    case member::kReferrer:
      return QwiReadHostText(ownerTask, argument, kLongestText, HostTextUse::kLine, engine.referrer);
    case member::kProxy: {
      QwiArrayShape shape;
      if (!QwiReadShape(argument, shape)) return qwi_error::kDomain;
      if (shape.rank == 1 && shape.count == 0) {
        engine.proxyHost.clear();
        engine.proxyPort = 0;
        return 0;
      }
      std::vector<QwiArg> items;
      if (shape.type != xarray::kNested || !QwiNestedItems(argument, items))
        return qwi_error::kDomain;
      if (items.size() != 2) return qwi_error::kLength;
      std::string host;
      if (int code = QwiReadHostText(ownerTask, items[0], kLongestText, HostTextUse::kLine, host); code != 0)
        return code;
      int64_t port = 0;
      if (int code = QwiReadWholeNumber(ownerTask, items[1], "The proxy's port", "", 1, 65535, port); code != 0)
        return code;
      engine.proxyHost = std::move(host);
      engine.proxyPort = int32_t(port);
      return 0;
    }
    case member::kGet:
    case member::kPost:
    case member::kHead: return Request(m, argument);
    case member::kStatus:
    case member::kCookie:
    case member::kUrl:
    case member::kHeader:
    case member::kServerReply: return qwi_error::kDomain;
    default: return QwiObj::Set(m, argument);
  }
}

int QwiHTTPClient::Request(int m, QwiArg argument) {
  std::string url;
  if (int code = QwiReadHostText(ownerTask, argument, kLongestText, HostTextUse::kText, url); code != 0)
    return code;
  std::string contentType, body;
  engine.task = ownerTask;
  const int32_t code = m == member::kPost ? engine.Post(url, contentType, body)
                                          : engine.Fetch(url, m == member::kGet, contentType, body);
  if (code == kInterrupted) return qwi_error::kInterrupt;
  // A text body in internal characters, read in its charset; HEAD's body
  // is the header.
  const bool asText = m == member::kHead || contentType.empty() || contentType.rfind("text/", 0) == 0;
  if (asText && m != member::kHead)
    body = CrLfToCr(WebTextToInternal(body, ContentTypeCharset(contentType)));
  const uint64_t size = contentType.size() + body.size() + 1024;
  uint8_t* place = QwiAllocLargeResult(this, size);
  if (place == nullptr) return qwi_error::kFileIo;
  QwiNestedWriter writer(place, int64_t(size), {3});
  writer.Commit(XArrayMakeInt(writer.Next(), code));
  writer.Commit(ServerTextResult(writer.Next(), contentType, writer.RoomLeft(), false));
  if (m == member::kHead) {
    writer.Commit(ServerTextResult(writer.Next(), body, writer.RoomLeft(), true));
  } else {
    writer.Commit(QwiRawText(writer.Next(), body, writer.RoomLeft()));
  }
  return writer.Finish();
}

}  // namespace zelk
