// ⎕SQL's connections, statements and keywords over the SQL plug-ins.
#include "host/foreign/sql_interface.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/words.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "host/files/host_paths.h"
#include "host/foreign/code_loading.h"

namespace zelk {

namespace {

using namespace sqlcode;

constexpr uint32_t kLongestKeyword = 1023;
constexpr uint32_t kLongestPluginName = 1023;
constexpr uint32_t kLongestDatabase = 1023;
constexpr uint32_t kLongestUser = 99;
constexpr uint32_t kLongestPassword = 99;
constexpr uint32_t kLongestIsolation = 511;
constexpr uint32_t kLongestStatementName = 127;
constexpr uint32_t kLongestSqlText = UINT32_MAX;
constexpr size_t kLongestPlainPluginName = 23;  // longer names are paths
constexpr int64_t kLeastRoom = 256;
constexpr int64_t kLeastResultRoom = 284;
constexpr uint32_t kEmptyVectorBytes = 16;
constexpr uint32_t kStatusItemBytes = 32;  // an integer vector of 4

constexpr char kNoConnectionText[] = "No database connection found for this tie number";
constexpr char kNotLoadedText[] = "Database interface library not loaded";
constexpr char kAlreadyConnectedText[] = "Already have a database connection for this tie number";
constexpr char kNameInUseText[] = "Statement name already in use";
constexpr char kNameNotFoundText[] = "Statement name not found";

// The number of characters of an array the text readers accepted: a
// scalar's one, a vector's or a one-row matrix's last extent.
uint32_t TextLength(const uint8_t* array) {
  const uint32_t rankBytes = LoadWord(array + 8) >> 16;
  return rankBytes == 0 ? 1 : LoadWord(array + 12 + rankBytes - 4);
}

// The characters of a text argument (a character scalar, vector or one-row
// matrix) as UTF-8: the reader's 12, 16 and 20, and 12 for a character
// with no Unicode equivalent.
int ReadText(const uint8_t* array, uint64_t available, uint32_t limit, std::string& text) {
  // No text holds more characters than its array has bytes.
  std::vector<uint8_t> raw(size_t(std::min<uint64_t>(limit, available)) + 1);
  const int code = XArrayGetRawString(array, available, raw.data(), uint32_t(raw.size() - 1));
  if (code != 0) return code;
  return InternalToHostText(raw.data(), TextLength(array), text) ? 0 : kDomain;
}

// A statement name: its characters as they are.
int ReadName(const uint8_t* array, uint64_t available, std::string& name) {
  uint8_t raw[kLongestStatementName + 1];
  const int code = XArrayGetRawString(array, available, raw, kLongestStatementName);
  if (code != 0) return code;
  name.assign(reinterpret_cast<const char*>(raw), TextLength(array));
  return 0;
}

void WriteHeader(uint8_t* at, uint32_t length, uint32_t typeWord) {
  StoreWord(at, 0);
  StoreWord(at + 4, length);
  StoreWord(at + 8, typeWord);
}

void WriteEmptyCharacterVector(uint8_t* at) {
  WriteHeader(at, kEmptyVectorBytes, xarray::kCharacterVectorType);
  StoreWord(at + 12, 0);
}

std::string Lowered(std::string text) {
  for (char& c : text) c = char(std::tolower(uint8_t(c)));
  return text;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The shared library of a bundle folder: N.so for the folder N.bundle (or
// N), else its only ".so".  Empty when there is none.
std::string BundleLibrary(const std::string& folder) {
  std::string stem = folder;
  while (!stem.empty() && stem.back() == '/') stem.pop_back();
  stem = stem.substr(stem.rfind('/') + 1);
  if (stem.size() > 7 && stem.ends_with(".bundle")) stem.resize(stem.size() - 7);
  const std::string named = folder + "/" + stem + ".so";
  struct stat info {};
  if (stat(named.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return named;
  std::string only;
  int found = 0;
  // Closed however the listing ends: memory refused to a name leaves here.
  if (const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), &closedir); listing) {
    while (const dirent* entry = readdir(listing.get())) {
      const std::string name = entry->d_name;
      if (name.size() > 3 && name.ends_with(".so")) {
        only = folder + "/" + name;
        ++found;
      }
    }
  }
  return found == 1 ? only : std::string();
}

template <typename T>
bool Resolve(void* library, const char* name, T& entry) {
  entry = reinterpret_cast<T>(dlsym(library, name));
  return entry != nullptr;
}

}  // namespace

SqlPlugin::~SqlPlugin() {
  if (library_ != nullptr) dlclose(library_);
}

int LoadSqlPlugin(const std::string& name, const std::string& pluginFolder,
                  std::shared_ptr<SqlPlugin>& plugin) {
  std::string path;
  if (name.find_first_of(":/") == std::string::npos && name.size() <= kLongestPlainPluginName) {
    if (name.empty()) return kPluginNotFound;
    path = pluginFolder + "/" + name + ".bundle";
  } else if (!HostPathConvert(name, PathForm::kPosix, path)) {
    return kFileIo;
  }
  if (IsFolder(path)) path = BundleLibrary(path);
  // The path always holds a "/" here, so the loader takes it as it stands
  // and never searches its own folders.
  if (path.empty()) return kPluginNotFound;
  if (path.find('/') == std::string::npos) path = "./" + path;
  // A named pipe would hold the loader (and the session) until written to.
  if (NamesNoLibraryFile(path)) return kPluginNotFound;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return kPluginNotFound;
  SqlPluginEntries e;
  const bool whole = Resolve(library, "ZELK_SQLConnect", e.connect) &&
                     Resolve(library, "ZELK_SQLDisconnect", e.disconnect) &&
                     Resolve(library, "ZELK_SQLCommit", e.commit) &&
                     Resolve(library, "ZELK_SQLRollback", e.rollback) &&
                     Resolve(library, "ZELK_SQLHandle", e.handle) &&
                     Resolve(library, "ZELK_SQLDo", e.doStatement) &&
                     Resolve(library, "ZELK_SQLPrepare", e.prepare) &&
                     Resolve(library, "ZELK_SQLExecute", e.execute) &&
                     Resolve(library, "ZELK_SQLDescribe", e.describe) &&
                     Resolve(library, "ZELK_SQLFetch", e.fetch) &&
                     Resolve(library, "ZELK_SQLClose", e.close) &&
                     Resolve(library, "ZELK_SQLIsolation", e.isolation) &&
                     Resolve(library, "ZELK_SQLAutocommit", e.autocommit) &&
                     Resolve(library, "ZELK_SQLTables", e.tables) &&
                     Resolve(library, "ZELK_SQLColumns", e.columns) &&
                     Resolve(library, "ZELK_SQLDataSources", e.dataSources) &&
                     Resolve(library, "ZELK_SQLUnknown", e.unknown);
  if (!whole) {
    dlclose(library);
    return kDataDamaged;
  }
  Resolve(library, "ZELK_SQLVersion", e.version);  // the one entry a plug-in may lack
  plugin = std::make_shared<SqlPlugin>(library, e);
  return 0;
}

uint64_t SqlArgumentItems(const uint8_t* argument, uint64_t available) {
  if (argument == nullptr || available < 16 || LoadWord(argument + 8) != xarray::kNestedVectorType)
    return 0;
  const uint64_t n = LoadWord(argument + 12);
  return 16 + 4 * n <= std::min<uint64_t>(available, LoadWord(argument + 4)) ? n : 0;
}

const uint8_t* SqlArgumentItem(const uint8_t* argument, uint64_t available, uint64_t k,
                               uint64_t& itemAvailable) {
  if (k >= SqlArgumentItems(argument, available)) return nullptr;
  const uint64_t length = std::min<uint64_t>(available, LoadWord(argument + 4));
  const int64_t offset = int32_t(LoadWord(argument + 16 + 4 * k));
  if (offset < 16 || offset % 4 != 0 || uint64_t(offset) + 12 > length) return nullptr;
  itemAvailable = length - uint64_t(offset);
  return argument + offset;
}

int FinishSqlResult(uint8_t* destination, int64_t room, const char* message) {
  uint8_t* data = destination + kSqlDataOffset;
  const uint64_t dataRoom = uint64_t(room - kSqlDataOffset);
  uint32_t dataLength = LoadWord(data + 4);
  if (dataLength > dataRoom) return kWsFull;
  if (dataLength < 12 || dataLength % 4 != 0) return kDomain;
  uint32_t messageLength = kEmptyVectorBytes;
  if (message != nullptr && message[0] != 0) {
    // The message takes the second item's place; whatever data the plug-in
    // wrote is dropped, the third item an empty vector after the message.
    const std::string text =
        HostTextToInternal(std::string_view(message, strnlen(message, ZELK_SQL_MESSAGE_BYTES - 1)));
    messageLength = uint32_t(16 + ((text.size() + 3) & ~size_t(3)));
    if (int64_t(kSqlDataOffset - kEmptyVectorBytes) + messageLength + kEmptyVectorBytes > room)
      return kWsFull;
    uint8_t* item = destination + kSqlDataOffset - kEmptyVectorBytes;
    WriteHeader(item, messageLength, xarray::kCharacterVectorType);
    StoreWord(item + 12, uint32_t(text.size()));
    std::memcpy(item + 16, text.data(), text.size());
    dataLength = kEmptyVectorBytes;
    WriteEmptyCharacterVector(item + messageLength);
  }
  const uint32_t second = uint32_t(kSqlResultHeaderBytes + kStatusItemBytes);
  StoreWord(destination + 16, uint32_t(kSqlResultHeaderBytes));
  StoreWord(destination + 20, second);
  StoreWord(destination + 24, second + messageLength);
  StoreWord(destination + 4, second + messageLength + dataLength);
  return 0;
}

// The result being made: the place of the status and the data, and the
// message buffer, which the plug-in and the interface fill.
struct SqlConnections::Result {
  uint8_t* destination;
  int64_t room;
  char message[ZELK_SQL_MESSAGE_BYTES] = {};

  int32_t* status() { return reinterpret_cast<int32_t*>(destination + kSqlStatusOffset); }
  uint8_t* data() { return destination + kSqlDataOffset; }
  int64_t dataRoom() const { return room - kSqlDataOffset; }
  // A failure of the interface's own: the status and the message, no error.
  int Fail(int32_t code, const char* text) {
    const int32_t words[2] = {1, code};
    std::memcpy(status(), words, sizeof words);
    std::snprintf(message, sizeof message, "%s", text);
    return 0;
  }
};

SqlConnections::~SqlConnections() {
  for (Connection& c : connections_) {
    CloseAll(c);
    uint8_t scratch[64];
    char message[ZELK_SQL_MESSAGE_BYTES];
    int32_t status[4] = {};
    c.plugin->entries().disconnect(c.area, host_, scratch, 0, message, status);
  }
}

SqlConnections::Connection* SqlConnections::Find(int32_t tie) {
  for (Connection& c : connections_)
    if (c.tie == tie) return &c;
  return nullptr;
}

int SqlConnections::Command(const SqlCall& call, uint8_t* destination, int64_t room) {
  std::string keyword;
  if (const int code = ReadText(call.keyword, call.keywordBytes, kLongestKeyword, keyword);
      code != 0)
    return code;
  keyword = Lowered(keyword);
  if (room < kLeastRoom) return kWsFull;
  if (keyword == "connections") return Connections(destination, room);
  if (room < kLeastResultRoom) return kWsFull;
  // Three items: the status (four zeros), an empty message and empty data.
  WriteHeader(destination, uint32_t(kSqlDataOffset + kEmptyVectorBytes), xarray::kNestedVectorType);
  StoreWord(destination + 12, 3);
  uint8_t* status = destination + kSqlResultHeaderBytes;
  WriteHeader(status, kStatusItemBytes, 0x40000 | xarray::kInteger);
  StoreWord(status + 12, 4);
  std::memset(status + 16, 0, 16);
  WriteEmptyCharacterVector(destination + kSqlDataOffset - kEmptyVectorBytes);
  WriteEmptyCharacterVector(destination + kSqlDataOffset);

  Result result{destination, room};
  int code;
  if (keyword == "connect") {
    code = Connect(call, result);
  } else if (keyword == "disconnect") {
    code = Disconnect(call, result);
  } else if (keyword == "datasources") {
    code = Library(call, result, false);
  } else if (keyword == "version") {
    code = Library(call, result, true);
  } else {
    code = OnConnection(Find(call.tie), keyword, call, result);
  }
  if (code != 0) return code;
  return FinishSqlResult(destination, room, result.message);
}

int SqlConnections::Connections(uint8_t* destination, int64_t room) const {
  const uint64_t n = connections_.size();
  if (room - int64_t(16 + 4 * n) < kLeastRoom) return kWsFull;
  WriteHeader(destination, uint32_t(16 + 4 * n), 0x40000 | xarray::kInteger);
  StoreWord(destination + 12, uint32_t(n));
  uint8_t* tie = destination + 16;
  for (const Connection& c : connections_) {
    StoreWord(tie, uint32_t(c.tie));
    tie += 4;
  }
  return 0;
}

int SqlConnections::Connect(const SqlCall& call, Result& result) {
  const uint64_t items = SqlArgumentItems(call.argument, call.argumentBytes);
  if (items < 2) return kLength;
  std::string texts[4];
  const uint32_t limits[4] = {kLongestPluginName, kLongestDatabase, kLongestUser, kLongestPassword};
  for (uint64_t k = 1; k < std::min<uint64_t>(items, 5); ++k) {
    uint64_t available = 0;
    const uint8_t* item = SqlArgumentItem(call.argument, call.argumentBytes, k, available);
    if (item == nullptr) return kDomain;
    if (const int code = ReadText(item, available, limits[k - 1], texts[k - 1]); code != 0)
      return code;
  }
  if (Find(call.tie) != nullptr) return result.Fail(kAlreadyConnected, kAlreadyConnectedText);
  if (Refused(SqlGateAsk::kPlugin, texts[0], result)) return 0;
  // No database given is the plug-in's to answer; one given is the gate's first.
  if (items > 2 && Refused(SqlGateAsk::kDatabase, texts[1], result)) return 0;
  std::shared_ptr<SqlPlugin> plugin;
  if (const int code = loader_(texts[0], plugin); code != 0) return code;
  Connection made;
  made.tie = call.tie;
  made.plugin = plugin;
  const int code = plugin->entries().connect(made.area, host_, result.data(), result.dataRoom(),
                                             result.message, result.status(),
                                             items > 2 ? texts[1].c_str() : nullptr,
                                             items > 3 ? texts[2].c_str() : nullptr,
                                             items > 4 ? texts[3].c_str() : nullptr);
  // The connect texts go no further than the plug-in.
  for (std::string& text : texts) std::fill(text.begin(), text.end(), '\0');
  if (result.status()[0] == 0) connections_.push_front(std::move(made));
  return code;
}

void SqlConnections::CloseAll(Connection& connection) {
  for (Statement& s : connection.statements) {
    uint8_t scratch[64];
    char message[ZELK_SQL_MESSAGE_BYTES];
    int32_t status[4] = {};
    connection.plugin->entries().close(connection.area, host_, scratch, 0, message, status,
                                       s.area);
  }
  connection.statements.clear();
}

int SqlConnections::Disconnect(const SqlCall& call, Result& result) {
  if (call.argument != nullptr) return kLength;
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->tie != call.tie) continue;
    CloseAll(*it);
    const int code = it->plugin->entries().disconnect(it->area, host_, result.data(),
                                                      result.dataRoom(), result.message,
                                                      result.status());
    connections_.erase(it);
    return code;
  }
  return result.Fail(kNoConnection, kNoConnectionText);
}

int SqlConnections::Library(const SqlCall& call, Result& result, bool version) {
  if (SqlArgumentItems(call.argument, call.argumentBytes) != 2) return kLength;
  uint64_t available = 0;
  const uint8_t* item = SqlArgumentItem(call.argument, call.argumentBytes, 1, available);
  std::string name;
  if (item == nullptr) return kDomain;
  if (const int code = ReadText(item, available, kLongestPluginName, name); code != 0) return code;
  if (Refused(SqlGateAsk::kPlugin, name, result)) return 0;
  std::shared_ptr<SqlPlugin> plugin;
  if (const int code = loader_(name, plugin); code != 0) return code;
  const SqlPluginEntries& e = plugin->entries();
  if (!version)
    return e.dataSources(host_, result.data(), result.dataRoom(), result.message, result.status());
  if (e.version != nullptr)
    return e.version(host_, result.data(), result.dataRoom(), result.message, result.status());
  return XArrayMakeInt(result.data(), 0);
}

bool SqlConnections::Refused(SqlGateAsk ask, std::string& text, Result& result) {
  if (!gate_) return false;
  const std::string refusal = gate_(ask, text);
  if (refusal.empty()) return false;
  result.Fail(kRefused, refusal.c_str());
  return true;
}

SqlConnections::Statement* SqlConnections::FindStatement(Connection& connection,
                                                         const std::string& name, Result& result) {
  for (Statement& s : connection.statements)
    if (s.name == name) return &s;
  result.Fail(kNameNotFound, kNameNotFoundText);
  return nullptr;
}

int SqlConnections::OnConnection(Connection* connection, const std::string& keyword,
                                 const SqlCall& call, Result& result) {
  if (connection == nullptr) return result.Fail(kNoConnection, kNoConnectionText);
  if (!connection->plugin) return result.Fail(kNotLoaded, kNotLoadedText);
  const SqlPluginEntries& e = connection->plugin->entries();
  const uint64_t items = SqlArgumentItems(call.argument, call.argumentBytes);
  const bool bare = call.argument == nullptr;
  auto itemAt = [&](uint64_t k, uint64_t& available) {
    return SqlArgumentItem(call.argument, call.argumentBytes, k, available);
  };
  // The text of item k, or the name of the statement it names.
  auto text = [&](uint64_t k, uint32_t limit, std::string& out) {
    uint64_t available = 0;
    const uint8_t* item = itemAt(k, available);
    return item == nullptr ? kDomain : ReadText(item, available, limit, out);
  };
  auto named = [&](uint64_t k, Statement*& statement) {
    uint64_t available = 0;
    const uint8_t* item = itemAt(k, available);
    std::string name;
    if (item == nullptr) return kDomain;
    if (const int code = ReadName(item, available, name); code != 0) return code;
    statement = FindStatement(*connection, name, result);
    return 0;
  };
  void* area = connection->area;
  uint8_t* data = result.data();
  const int64_t room = result.dataRoom();
  char* message = result.message;
  int32_t* status = result.status();

  if (keyword == "do") {
    if (items != 2) return kLength;
    std::string sql;
    if (const int code = text(1, kLongestSqlText, sql); code != 0) return code;
    if (Refused(SqlGateAsk::kStatement, sql, result)) return 0;
    return e.doStatement(area, host_, data, room, message, status, sql.c_str());
  }
  if (keyword == "prepare") {
    if (items != 3) return kLength;
    uint64_t available = 0;
    const uint8_t* item = itemAt(1, available);
    Statement made;
    if (item == nullptr) return kDomain;
    if (const int code = ReadName(item, available, made.name); code != 0) return code;
    for (const Statement& s : connection->statements)
      if (s.name == made.name) return result.Fail(kNameInUse, kNameInUseText);
    std::string sql;
    if (const int code = text(2, kLongestSqlText, sql); code != 0) return code;
    if (Refused(SqlGateAsk::kStatement, sql, result)) return 0;
    const int code = e.prepare(area, host_, data, room, message, status, made.area, sql.c_str());
    if (code == 0 && status[0] == 0) connection->statements.push_front(std::move(made));
    return code;
  }
  if (keyword == "execute") {
    if (items < 2) return kLength;
    Statement* s = nullptr;
    if (const int code = named(1, s); code != 0 || s == nullptr) return code;
    return e.execute(area, host_, data, room, message, status, s->area, call.argument);
  }
  if (keyword == "describe" || keyword == "handle") {
    const ZELK_SQLStatementFn entry = keyword == "describe" ? e.describe : e.handle;
    if (bare) return entry(area, host_, data, room, message, status, nullptr);
    if (keyword == "describe" && items != 2) return kLength;
    Statement* s = nullptr;
    if (const int code = named(1, s); code != 0 || s == nullptr) return code;
    return entry(area, host_, data, room, message, status, s->area);
  }
  if (keyword == "fetch") {
    if (items != 2 && items != 3) return kLength;
    int32_t count = 0;
    if (items == 3) {
      uint64_t available = 0;
      const uint8_t* item = itemAt(2, available);
      if (item == nullptr) return kDomain;
      if (const int code = XArrayGetInt(item, available, count); code != 0) return code;
    }
    Statement* s = nullptr;
    if (const int code = named(1, s); code != 0 || s == nullptr) return code;
    return e.fetch(area, host_, data, room, message, status, s->area, count);
  }
  if (keyword == "close") {
    if (items != 2) return kLength;
    Statement* s = nullptr;
    if (const int code = named(1, s); code != 0 || s == nullptr) return code;
    const int code = e.close(area, host_, data, room, message, status, s->area);
    connection->statements.remove_if([s](const Statement& t) { return &t == s; });
    return code;
  }
  if (keyword == "commit" || keyword == "rollback") {
    if (!bare) return kLength;
    return (keyword == "commit" ? e.commit : e.rollback)(area, host_, data, room, message, status);
  }
  if (keyword == "isolation") {
    if (bare) return e.isolation(area, host_, data, room, message, status, nullptr);
    if (items != 2) return kLength;
    std::string level;
    if (const int code = text(1, kLongestIsolation, level); code != 0) return code;
    return e.isolation(area, host_, data, room, message, status, level.c_str());
  }
  if (keyword == "autocommit") {
    int32_t flag = -1;
    if (!bare) {
      if (items != 2) return kLength;
      uint64_t available = 0;
      const uint8_t* item = itemAt(1, available);
      bool on = false;
      if (item == nullptr || XArrayGetBool(item, available, on) != 0) return kDomain;
      flag = on ? 1 : 0;
    }
    return e.autocommit(area, host_, data, room, message, status, flag);
  }
  if (keyword == "tables") return e.tables(area, host_, data, room, message, status, call.argument);
  if (keyword == "columns")
    return e.columns(area, host_, data, room, message, status, call.argument);
  return e.unknown(area, host_, data, room, message, status, call.argument);
}

}  // namespace zelk
