// The SQLite plug-in of ⎕SQL: a database is a file, named by the third item
// of "connect" (a path, or a "file:" URI), created when missing.
//
// Values cross as follows.  Rows come back as a nested matrix, one row per
// database row and one column per result column: an INTEGER is an integer
// (a float beyond 32 bits, exact up to 2*53), a REAL a float (infinities
// the largest float of their sign), TEXT a character vector (UTF-8 through
// the internal characters' Unicode equivalents; a character with none is
// ?), a BLOB a character vector of its bytes as they are, and NULL the
// empty numeric vector ⍬.  Parameters of "execute" follow the statement's
// name, one item each: a number (a whole float within 2*53 bound as an
// integer), characters (TEXT), an empty numeric array (NULL), or a
// character vector enclosed (⊂bytes: a BLOB of those bytes).
//
// The status's third integer is the number of rows a "fetch" gave (or the
// rows a statement changed), the fourth 1 once a query has no more rows.
// A statement polls the interpreter as it runs: an attention stops it, the
// call answers INTERRUPT and the connection stays usable.  "handle" answers
// a small number for the connection or a statement, which
// ZELK_SQLiteHandle maps back to SQLite's own handle.
// "autocommit" 0 makes every statement run in a transaction begun for it,
// which "commit" or "rollback" ends; "autocommit" 1 commits what is open.
#include <sqlite3.h>

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "host/foreign/sql_plugin_interface.h"

namespace {

// --- status and message ---------------------------------------------------------

// The plug-in's own status codes (the database's are SQLite's extended codes).
constexpr int32_t kNoDatabase = 2001;
constexpr int32_t kUnknownIsolation = 2002;
constexpr int32_t kParameterType = 2003;
constexpr int32_t kParameterCount = 2004;
constexpr int32_t kUnknownKeyword = 2005;
constexpr int32_t kNoTable = 2006;

constexpr int32_t kWsFull = 4;
constexpr int32_t kDomain = 12;

// Copies at most 511 bytes of a UTF-8 text, never cutting a character.
void SetMessage(char* message, const char* text) {
  size_t n = std::strlen(text);
  if (n > ZELK_SQL_MESSAGE_BYTES - 1) {
    n = ZELK_SQL_MESSAGE_BYTES - 1;
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(message, text, n);
  message[n] = 0;
}

int32_t Fail(int32_t* status, char* message, int32_t code, const char* format, ...) {
  status[0] = 1;
  status[1] = code;
  char text[ZELK_SQL_MESSAGE_BYTES];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  SetMessage(message, text);
  return 0;
}

// The failure of the database, or of the step that answered `rc`.
int32_t DatabaseFailure(sqlite3* db, int32_t* status, char* message, int rc = SQLITE_OK) {
  // A statement an attention stopped: the interpreter's INTERRUPT.
  if (rc == SQLITE_INTERRUPT || sqlite3_errcode(db) == SQLITE_INTERRUPT) return ZELK_INTERRUPT;
  // Memory the system refused SQLite: the interpreter's WS FULL.
  if (rc == SQLITE_NOMEM || sqlite3_errcode(db) == SQLITE_NOMEM) return ZELK_WS_FULL;
  status[0] = 1;
  status[1] = sqlite3_extended_errcode(db);
  SetMessage(message, sqlite3_errmsg(db));
  return 0;
}

// --- handles as numbers ---------------------------------------------------------------

// The numbers "handle" answers, each standing for a connection's or a
// statement's SQLite handle while it lives; a number is never given twice.
class HandleNumbers {
 public:
  int32_t Add(void* native) {
    const std::lock_guard<std::mutex> hold(mutex_);
    const int32_t number = next_++;
    natives_[number] = native;
    return number;
  }
  void Remove(int32_t number) {
    const std::lock_guard<std::mutex> hold(mutex_);
    natives_.erase(number);
  }
  void* Native(int32_t number) {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto found = natives_.find(number);
    return found == natives_.end() ? nullptr : found->second;
  }

 private:
  std::mutex mutex_;
  std::map<int32_t, void*> natives_;
  int32_t next_ = 1;
};

HandleNumbers& Handles() {
  static HandleNumbers handles;
  return handles;
}

// --- the private areas hold one pointer each ----------------------------------------

struct Connection {
  sqlite3* db = nullptr;
  bool autocommit = true;
  std::string isolation = "serializable";
  int32_t handle = 0;  // its number
  const ZelkHostCallbackTable* host = nullptr;
};

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  bool rowPending = false;  // stepped onto a row not yet given out
  bool active = false;      // rows may follow
  int32_t handle = 0;       // its number
};

// The virtual-machine steps between two polls of the interpreter.
constexpr int kStepsPerPoll = 4096;

// SQLite's progress handler: a statement stops (SQLITE_INTERRUPT) once the
// interpreter has an attention pending.  Only the running statement stops:
// sqlite3_interrupt would stop every statement begun while another is still
// active (a query with rows waiting), which would leave the connection
// unusable until that one ends.
int Poll(void* context) {
  const Connection* c = static_cast<const Connection*>(context);
  return c->host != nullptr && c->host->pollInterpreter() != 0 ? 1 : 0;
}

template <typename T>
T* Held(void* area) {
  T* p = nullptr;
  if (area != nullptr) std::memcpy(&p, area, sizeof p);
  return p;
}

template <typename T>
void Hold(void* area, T* p) {
  std::memcpy(area, &p, sizeof p);
}

// --- exchange arrays --------------------------------------------------------------

constexpr uint32_t kCharacter = 11;
constexpr uint32_t kInteger = 7;
constexpr uint32_t kFloat = 9;
constexpr uint32_t kBoolean = 5;
constexpr uint32_t kNested = 15;

void Put(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }
uint32_t Get(const uint8_t* at) {
  uint32_t w;
  std::memcpy(&w, at, 4);
  return w;
}
uint32_t Rounded(uint64_t n) { return uint32_t((n + 3) & ~uint64_t(3)); }

void Header(uint8_t* at, uint32_t length, uint32_t type, uint32_t rank) {
  Put(at, 0);
  Put(at + 4, length);
  Put(at + 8, type | rank << 18);
}

// UTF-8 text as internal characters, appended to `out`; returns their count.
size_t AppendInternal(const ZelkHostCallbackTable* host, const uint8_t* text, size_t n,
                      std::vector<uint8_t>& out) {
  const uint8_t* table = host->unicodeToInternal;
  size_t count = 0;
  for (size_t i = 0; i < n;) {
    const uint8_t b = text[i];
    uint32_t cp = 0xFFFD;
    size_t used = 1;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b < 0xE0 && i + 1 < n && (text[i + 1] & 0xC0) == 0x80) {
      cp = uint32_t(b & 0x1F) << 6 | (text[i + 1] & 0x3F);
      used = 2;
    } else if (b >= 0xE0 && b < 0xF0 && i + 2 < n && (text[i + 1] & 0xC0) == 0x80 &&
               (text[i + 2] & 0xC0) == 0x80) {
      cp = uint32_t(b & 0x0F) << 12 | uint32_t(text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F);
      used = 3;
      if (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
    } else if (b >= 0xF0 && b < 0xF5 && i + 3 < n && (text[i + 1] & 0xC0) == 0x80 &&
               (text[i + 2] & 0xC0) == 0x80 && (text[i + 3] & 0xC0) == 0x80) {
      cp = 0xFFFD;  // beyond U+FFFF: no internal character
      used = 4;
    }
    out.push_back(table[cp]);
    ++count;
    i += used;
  }
  return count;
}

// Internal characters as UTF-8.
std::string ToUtf8(const ZelkHostCallbackTable* host, const uint8_t* text, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t cp = host->internalToUnicode[text[i]];
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | cp >> 6);
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xE0 | cp >> 12);
      out += char(0x80 | (cp >> 6 & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// One value as a whole exchange array, within the room.
int32_t WriteInteger(uint8_t* data, int64_t room, int64_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX) {
    if (room < 16) return kWsFull;
    Header(data, 16, kInteger, 0);
    Put(data + 12, uint32_t(int32_t(v)));
    return 0;
  }
  if (room < 20) return kWsFull;
  Header(data, 20, kFloat, 0);
  const double x = double(v);
  std::memcpy(data + 12, &x, 8);
  return 0;
}

int32_t WriteBool(uint8_t* data, int64_t room, bool flag) {
  if (room < 16) return kWsFull;
  Header(data, 16, kBoolean, 0);
  Put(data + 12, flag ? 0x80000000u : 0);
  return 0;
}

int32_t WriteText(const ZelkHostCallbackTable* host, uint8_t* data, int64_t room,
                  const char* text) {
  std::vector<uint8_t> chars;
  const size_t n = AppendInternal(host, reinterpret_cast<const uint8_t*>(text), std::strlen(text), chars);
  const uint32_t length = 16 + Rounded(n);
  if (room < length) return kWsFull;
  Header(data, length, kCharacter, 1);
  Put(data + 12, uint32_t(n));
  if (n != 0) std::memcpy(data + 16, chars.data(), n);
  return 0;
}

// Rows of cells written as a nested matrix straight into the room: the
// items go after the largest table of offsets the rows could need (the
// number of rows is known only at the end) and move down to the table's
// end when the matrix is finished.  Each row goes whole or not at all.
class Rows {
 public:
  // `mostRows` is the most rows that will be asked for, 0 for as many as
  // the room holds.
  Rows(const ZelkHostCallbackTable* host, uint8_t* data, int64_t room, uint32_t columns,
       uint64_t mostRows = 0)
      : host_(host), data_(data), room_(room), columns_(columns) {
    // A cell takes at least its offset and a 16-byte item.
    uint64_t most = columns == 0 || room <= int64_t(kTable) ? 0 : uint64_t(room - int64_t(kTable)) / 20;
    if (mostRows > 0) most = std::min<uint64_t>(most, mostRows * columns);
    cellsMost_ = most;
    itemsStart_ = kTable + 4 * most;
    at_ = rowAt_ = itemsStart_;
  }

  void Integer(int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX) return Float(double(v));
    if (uint8_t* item = Item(16)) {
      Header(item, 16, kInteger, 0);
      Put(item + 12, uint32_t(int32_t(v)));
    }
  }
  void Float(double x) {
    // No array holds an infinity.
    if (std::isinf(x)) x = x > 0 ? DBL_MAX : -DBL_MAX;
    if (uint8_t* item = Item(20)) {
      Header(item, 20, kFloat, 0);
      std::memcpy(item + 12, &x, 8);
    }
  }
  void Null() {
    if (uint8_t* item = Item(16)) {
      Header(item, 16, kInteger, 1);
      Put(item + 12, 0);
    }
  }
  // UTF-8 text: room is taken for a character per byte, and given back.
  void Text(const uint8_t* text, size_t n) {
    uint8_t* item = Item(16 + Rounded(n));
    if (item == nullptr) return;
    const size_t count = DecodeInto(text, n, item + 16);
    const uint32_t length = 16 + Rounded(count);
    at_ -= 16 + Rounded(n) - length;
    Header(item, length, kCharacter, 1);
    Put(item + 12, uint32_t(count));
  }
  void Bytes(const uint8_t* bytes, size_t n) {
    const uint32_t length = 16 + Rounded(n);
    if (uint8_t* item = Item(length)) {
      Header(item, length, kCharacter, 1);
      Put(item + 12, uint32_t(n));
      if (n != 0) std::memcpy(item + 16, bytes, n);
    }
  }
  void Value(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
      case SQLITE_INTEGER: Integer(sqlite3_column_int64(stmt, column)); break;
      case SQLITE_FLOAT: Float(sqlite3_column_double(stmt, column)); break;
      case SQLITE_TEXT: {
        const uint8_t* text = sqlite3_column_text(stmt, column);
        Text(text, size_t(sqlite3_column_bytes(stmt, column)));
        break;
      }
      case SQLITE_BLOB: {
        const void* blob = sqlite3_column_blob(stmt, column);
        Bytes(static_cast<const uint8_t*>(blob), size_t(sqlite3_column_bytes(stmt, column)));
        break;
      }
      default: Null(); break;
    }
  }

  // Ends a row: true when it fits; a row that does not is taken back.
  bool EndRow() {
    if (full_) {
      at_ = rowAt_;
      cells_ = uint64_t(rows_) * columns_;
      full_ = false;
      return false;
    }
    ++rows_;
    rowAt_ = at_;
    return true;
  }
  // One row of a statement stepped onto it.
  bool Row(sqlite3_stmt* stmt) {
    for (uint32_t c = 0; c < columns_; ++c) Value(stmt, int(c));
    return EndRow();
  }

  uint32_t rows() const { return rows_; }

  // Writes the matrix (or one row as a vector): a nested one, or an empty
  // integer one when it has no cells.
  int32_t Write(bool asVector = false) {
    const uint32_t rank = asVector ? 1 : 2;
    const uint64_t header = 12 + 4 * rank;
    if (room_ < int64_t(header)) return kWsFull;
    if (cells_ == 0) {
      Header(data_, uint32_t(header), kInteger, rank);
      Put(data_ + 12, asVector ? 0 : rows_);
      if (!asVector) Put(data_ + 16, columns_);
      return 0;
    }
    const uint64_t start = header + 4 * cells_;
    const uint64_t itemBytes = at_ - itemsStart_;
    if (header != kTable) std::memmove(data_ + header, data_ + kTable, 4 * cells_);
    for (uint64_t k = 0; k < cells_; ++k)
      Put(data_ + header + 4 * k, uint32_t(Get(data_ + header + 4 * k) + start));
    std::memmove(data_ + start, data_ + itemsStart_, itemBytes);
    Header(data_, uint32_t(start + itemBytes), kNested, rank);
    if (asVector) {
      Put(data_ + 12, uint32_t(cells_));
    } else {
      Put(data_ + 12, rows_);
      Put(data_ + 16, columns_);
    }
    return 0;
  }

 private:
  static constexpr uint64_t kTable = 20;  // a matrix's header and shape

  // The place of the next cell's item, its offset recorded; null (and the
  // row marked full) when it does not fit.
  uint8_t* Item(uint64_t bytes) {
    if (full_ || cells_ >= cellsMost_ || at_ + bytes > uint64_t(room_)) {
      full_ = true;
      return nullptr;
    }
    Put(data_ + kTable + 4 * cells_, uint32_t(at_ - itemsStart_));
    ++cells_;
    uint8_t* item = data_ + at_;
    at_ += bytes;
    return item;
  }

  size_t DecodeInto(const uint8_t* text, size_t n, uint8_t* out) const {
    std::vector<uint8_t> chars;
    if (IsAscii(text, n)) {
      const uint8_t* table = host_->unicodeToInternal;
      for (size_t i = 0; i < n; ++i) out[i] = table[text[i]];
      return n;
    }
    const size_t count = AppendInternal(host_, text, n, chars);
    std::memcpy(out, chars.data(), count);
    return count;
  }

  static bool IsAscii(const uint8_t* text, size_t n) {
    uint8_t any = 0;
    for (size_t i = 0; i < n; ++i) any |= text[i];
    return any < 0x80;
  }

  const ZelkHostCallbackTable* host_;
  uint8_t* data_;
  int64_t room_;
  uint32_t columns_;
  uint64_t cellsMost_ = 0;
  uint64_t itemsStart_ = 0;
  uint64_t at_ = 0;     // where the next item goes
  uint64_t rowAt_ = 0;  // where the row being made began
  uint64_t cells_ = 0;
  uint32_t rows_ = 0;
  bool full_ = false;
};

// --- the APL arguments ---------------------------------------------------------

// Item k of a nested argument; null beyond its items.
const uint8_t* ArgumentItem(const uint8_t* argument, uint32_t k) {
  if (argument == nullptr || uint8_t(Get(argument + 8)) != kNested || Get(argument + 8) >> 16 != 4)
    return nullptr;
  if (k >= Get(argument + 12)) return nullptr;
  return argument + Get(argument + 16 + 4 * k);
}

uint64_t ElementCount(const uint8_t* array) {
  const uint32_t rank = Get(array + 8) >> 18;
  uint64_t n = 1;
  for (uint32_t axis = 0; axis < rank; ++axis) n *= Get(array + 12 + 4 * axis);
  return n;
}

const uint8_t* DataOf(const uint8_t* array) { return array + 12 + 4 * (Get(array + 8) >> 18); }

// The characters of a character array of any shape, as UTF-8; false for
// anything else.
bool TextOf(const ZelkHostCallbackTable* host, const uint8_t* array, std::string& out) {
  if (array == nullptr || uint8_t(Get(array + 8)) != kCharacter) return false;
  out = ToUtf8(host, DataOf(array), size_t(ElementCount(array)));
  return true;
}

// Binds one parameter: false when it is of no kind a parameter may be.
bool Bind(const ZelkHostCallbackTable* host, sqlite3_stmt* stmt, int index, const uint8_t* item) {
  const uint8_t type = uint8_t(Get(item + 8));
  const uint32_t rank = Get(item + 8) >> 18;
  const uint64_t n = ElementCount(item);
  const uint8_t* data = DataOf(item);
  if (type == kCharacter) {
    const std::string text = ToUtf8(host, data, size_t(n));
    return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8) == SQLITE_OK;
  }
  if (type == kNested) {
    // ⊂bytes: a blob.
    if (rank != 0) return false;
    const uint8_t* bytes = item + Get(data);
    if (uint8_t(Get(bytes + 8)) != kCharacter || (Get(bytes + 8) >> 18) > 1) return false;
    return sqlite3_bind_blob64(stmt, index, DataOf(bytes), ElementCount(bytes),
                               SQLITE_TRANSIENT) == SQLITE_OK;
  }
  if (n == 0) return sqlite3_bind_null(stmt, index) == SQLITE_OK;
  if (n != 1) return false;
  switch (type) {
    case kBoolean: return sqlite3_bind_int64(stmt, index, Get(data) >> 31) == SQLITE_OK;
    case kInteger: return sqlite3_bind_int64(stmt, index, int32_t(Get(data))) == SQLITE_OK;
    case kFloat: {
      double x;
      std::memcpy(&x, data, 8);
      // A whole number an integer column keeps exactly, as one.
      if (x == std::floor(x) && std::fabs(x) <= 9007199254740992.0)
        return sqlite3_bind_int64(stmt, index, int64_t(x)) == SQLITE_OK;
      return sqlite3_bind_double(stmt, index, x) == SQLITE_OK;
    }
    default: return false;
  }
}

// --- transactions ---------------------------------------------------------------

bool ControlsTransactions(const char* sql) {
  while (*sql == ' ' || *sql == '\t' || *sql == '\n' || *sql == '\r') ++sql;
  for (const char* word : {"begin", "commit", "end", "rollback", "savepoint", "release"}) {
    const size_t n = std::strlen(word);
    if (strncasecmp(sql, word, n) == 0 && !std::isalnum(uint8_t(sql[n]))) return true;
  }
  return false;
}

// Without autocommit every statement runs in a transaction, begun when none
// is open.
bool BeginWhenAsked(Connection& c, const char* sql) {
  if (c.autocommit || !sqlite3_get_autocommit(c.db) || ControlsTransactions(sql)) return true;
  return sqlite3_exec(c.db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Commits or rolls back the transaction that is open, if one is.
int32_t EndTransaction(sqlite3* db, const char* sql, char* message, int32_t* status) {
  if (!sqlite3_get_autocommit(db) && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    return DatabaseFailure(db, status, message);
  return 0;
}

// Steps a query to its end, writing every row: 0, 4 when they do not fit,
// or the database's failure.
int32_t AllRows(const ZelkHostCallbackTable* host, sqlite3* db, sqlite3_stmt* stmt, uint8_t* data,
                int64_t room, char* message, int32_t* status) {
  Rows rows(host, data, room, uint32_t(sqlite3_column_count(stmt)));
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return DatabaseFailure(db, status, message, rc);
    if (!rows.Row(stmt)) return kWsFull;
  }
  status[2] = int32_t(rows.rows());
  status[3] = 1;
  return rows.Write();
}

// A query of the plug-in's own with one text bound, its rows the data.
int32_t Query(const ZelkHostCallbackTable* host, sqlite3* db, const char* sql, const char* text,
              uint8_t* data, int64_t room, char* message, int32_t* status) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
    return DatabaseFailure(db, status, message);
  if (text != nullptr) sqlite3_bind_text(stmt, 1, text, -1, SQLITE_TRANSIENT);
  const int32_t code = AllRows(host, db, stmt, data, room, message, status);
  sqlite3_finalize(stmt);
  return code;
}

// What a name holds when it is no file a database can be kept in (a named
// pipe, a device, a folder, a socket), in words; null for a file, for
// nothing there, and for a URI, which SQLite reads itself.
const char* NoFileThere(const char* database) {
  if (std::strncmp(database, "file:", 5) == 0) return nullptr;
  struct stat info {};
  if (stat(database, &info) != 0 || S_ISREG(info.st_mode)) return nullptr;
  if (S_ISDIR(info.st_mode)) return "a directory";
  if (S_ISFIFO(info.st_mode)) return "a named pipe";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return "a special file";
}

}  // namespace

extern "C" {

int32_t ZELK_SQLConnect(ZELK_SQL_COMMON, const char* database, const char* user,
                        const char* password) {
  (void)user;
  (void)password;  // a file database asks for neither
  if (database == nullptr || database[0] == 0)
    return Fail(status, message, kNoDatabase, "No database file given");
  // A name that holds no file is refused by what it holds, before SQLite
  // opens it (a named pipe answered only "disk I/O error").
  if (const char* what = NoFileThere(database))
    return Fail(status, message, kNoDatabase, "The database is %s, not a file", what);
  // A connection belongs to one task, whose calls never overlap: SQLite's
  // own locking of the connection is not needed.
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(database, &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                                     SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    if (rc == SQLITE_NOMEM) {
      sqlite3_close_v2(db);
      return ZELK_WS_FULL;
    }
    if (db == nullptr) return Fail(status, message, rc, "%s", sqlite3_errstr(rc));
    DatabaseFailure(db, status, message);
    sqlite3_close_v2(db);
    return 0;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 2000);
  Connection* c = new (std::nothrow) Connection;
  if (c == nullptr) {
    sqlite3_close_v2(db);
    return ZELK_WS_FULL;
  }
  c->db = db;
  // The table is the process's own and never changes: it serves every call.
  c->host = host;
  c->handle = Handles().Add(db);
  sqlite3_progress_handler(db, kStepsPerPoll, Poll, c);
  Hold(connection, c);
  return 0;
}

int32_t ZELK_SQLDisconnect(ZELK_SQL_COMMON) {
  Connection* c = Held<Connection>(connection);
  if (c == nullptr) return 0;
  sqlite3_progress_handler(c->db, 0, nullptr, nullptr);
  sqlite3_close_v2(c->db);
  Handles().Remove(c->handle);
  delete c;
  Hold<Connection>(connection, nullptr);
  return 0;
}

int32_t ZELK_SQLCommit(ZELK_SQL_COMMON) {
  return EndTransaction(Held<Connection>(connection)->db, "COMMIT", message, status);
}

int32_t ZELK_SQLRollback(ZELK_SQL_COMMON) {
  return EndTransaction(Held<Connection>(connection)->db, "ROLLBACK", message, status);
}

// The number of the statement's handle, or the connection's: no address
// is handed to APL.
int32_t ZELK_SQLHandle(ZELK_SQL_COMMON, void* statement) {
  Connection* c = Held<Connection>(connection);
  Statement* s = Held<Statement>(statement);
  return WriteInteger(data, room, s != nullptr ? s->handle : c->handle);
}

// SQLite's own handle (a sqlite3* or a sqlite3_stmt*) of a number "handle"
// gave, for code that calls SQLite's functions; null for a number of no
// living connection or statement.
void* ZELK_SQLiteHandle(int32_t number) {
  return Handles().Native(number);
}

// Every statement of the text in turn; the data is the last one's rows when
// it is a query, else the rows it changed.
int32_t ZELK_SQLDo(ZELK_SQL_COMMON, const char* sql) {
  Connection* c = Held<Connection>(connection);
  const char* next = sql;
  int64_t changed = 0;
  while (next != nullptr && *next != 0) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (!BeginWhenAsked(*c, next)) return DatabaseFailure(c->db, status, message);
    if (sqlite3_prepare_v2(c->db, next, -1, &stmt, &tail) != SQLITE_OK)
      return DatabaseFailure(c->db, status, message);
    next = tail;
    if (stmt == nullptr) continue;  // only blanks or a comment
    bool last = true;
    for (const char* rest = tail; rest != nullptr && *rest != 0; ++rest)
      if (!std::isspace(uint8_t(*rest)) && *rest != ';') last = false;
    int32_t code = 0;
    if (sqlite3_column_count(stmt) > 0 && last) {
      code = AllRows(host, c->db, stmt, data, room, message, status);
      sqlite3_finalize(stmt);
      return code;
    }
    // The rows this statement changed: the count of the last change alone
    // would be an earlier statement's after one that changes none.
    const int64_t before = sqlite3_total_changes64(c->db);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return DatabaseFailure(c->db, status, message, rc);
    changed = sqlite3_total_changes64(c->db) - before;
  }
  status[2] = int32_t(std::min<int64_t>(changed, INT32_MAX));
  return WriteInteger(data, room, changed);
}

int32_t ZELK_SQLPrepare(ZELK_SQL_COMMON, void* statement, const char* sql) {
  Connection* c = Held<Connection>(connection);
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(c->db, sql, -1, &stmt, &tail) != SQLITE_OK)
    return DatabaseFailure(c->db, status, message);
  if (stmt == nullptr) return Fail(status, message, SQLITE_MISUSE, "No statement in the text");
  Statement* s = new (std::nothrow) Statement;
  if (s == nullptr) {
    sqlite3_finalize(stmt);
    return ZELK_WS_FULL;
  }
  s->stmt = stmt;
  s->handle = Handles().Add(stmt);
  Hold(statement, s);
  return 0;
}

int32_t ZELK_SQLExecute(ZELK_SQL_COMMON, void* statement, const uint8_t* argument) {
  Connection* c = Held<Connection>(connection);
  Statement* s = Held<Statement>(statement);
  sqlite3_reset(s->stmt);
  sqlite3_clear_bindings(s->stmt);
  s->rowPending = s->active = false;
  const int wanted = sqlite3_bind_parameter_count(s->stmt);
  const uint32_t given = argument != nullptr ? Get(argument + 12) - 2 : 0;
  if (int(given) != wanted)
    return Fail(status, message, kParameterCount, "The statement takes %d parameters, not %u",
                wanted, given);
  for (int k = 1; k <= wanted; ++k)
    if (!Bind(host, s->stmt, k, ArgumentItem(argument, uint32_t(k + 1))))
      return Fail(status, message, kParameterType, "Parameter %d cannot be bound", k);
  if (!BeginWhenAsked(*c, sqlite3_sql(s->stmt))) return DatabaseFailure(c->db, status, message);
  const int64_t before = sqlite3_total_changes64(c->db);
  const int rc = sqlite3_step(s->stmt);
  if (rc == SQLITE_ROW) {
    s->rowPending = s->active = true;
    return 0;
  }
  if (rc != SQLITE_DONE) {
    sqlite3_reset(s->stmt);
    return DatabaseFailure(c->db, status, message, rc);
  }
  status[3] = 1;
  if (sqlite3_column_count(s->stmt) > 0) return 0;  // a query without rows
  const int64_t changed = sqlite3_total_changes64(c->db) - before;
  status[2] = int32_t(std::min<int64_t>(changed, INT32_MAX));
  return WriteInteger(data, room, changed);
}

// The columns of a statement's rows (name and declared type), or without a
// statement the databases of the connection (name and file).
int32_t ZELK_SQLDescribe(ZELK_SQL_COMMON, void* statement) {
  Connection* c = Held<Connection>(connection);
  Statement* s = Held<Statement>(statement);
  if (s == nullptr)
    return Query(host, c->db, "SELECT name, file FROM pragma_database_list", nullptr, data, room,
                 message, status);
  const int columns = sqlite3_column_count(s->stmt);
  Rows rows(host, data, room, 2);
  for (int k = 0; k < columns; ++k) {
    const char* name = sqlite3_column_name(s->stmt, k);
    const char* type = sqlite3_column_decltype(s->stmt, k);
    if (name == nullptr) name = "";
    if (type == nullptr) type = "";
    rows.Text(reinterpret_cast<const uint8_t*>(name), std::strlen(name));
    rows.Text(reinterpret_cast<const uint8_t*>(type), std::strlen(type));
    if (!rows.EndRow()) return kWsFull;
  }
  return rows.Write();
}

// Up to `count` rows (all that are left when it is 0 or less), as many
// whole rows as the room holds; the rest wait for the next fetch.
int32_t ZELK_SQLFetch(ZELK_SQL_COMMON, void* statement, int32_t count) {
  Connection* c = Held<Connection>(connection);
  Statement* s = Held<Statement>(statement);
  Rows rows(host, data, room, uint32_t(sqlite3_column_count(s->stmt)),
            count > 0 ? uint64_t(count) : 0);
  bool done = !s->active;
  while (!done && (count <= 0 || rows.rows() < uint32_t(count))) {
    if (!s->rowPending) {
      const int rc = sqlite3_step(s->stmt);
      if (rc == SQLITE_DONE) {
        done = true;
        break;
      }
      if (rc != SQLITE_ROW) {
        s->active = false;
        sqlite3_reset(s->stmt);
        return DatabaseFailure(c->db, status, message, rc);
      }
    }
    s->rowPending = true;
    if (!rows.Row(s->stmt)) {
      if (rows.rows() == 0) return kWsFull;  // not even one row fits
      break;
    }
    s->rowPending = false;
  }
  // A fetch that took what it asked for looks one row ahead, so that its
  // status tells whether any are left.
  if (!done && !s->rowPending) {
    const int rc = sqlite3_step(s->stmt);
    if (rc == SQLITE_ROW) s->rowPending = true;
    else done = true;
  }
  if (done) {
    s->active = false;
    s->rowPending = false;
    sqlite3_reset(s->stmt);
  }
  status[2] = int32_t(rows.rows());
  status[3] = done ? 1 : 0;
  return rows.Write();
}

int32_t ZELK_SQLClose(ZELK_SQL_COMMON, void* statement) {
  Statement* s = Held<Statement>(statement);
  if (s == nullptr) return 0;
  sqlite3_finalize(s->stmt);
  Handles().Remove(s->handle);
  delete s;
  Hold<Statement>(statement, nullptr);
  return 0;
}

// The isolation level asked for, or the one in force.  SQLite's
// transactions are serializable; read uncommitted lets a connection read
// what others sharing its cache have not committed.
int32_t ZELK_SQLIsolation(ZELK_SQL_COMMON, const char* level) {
  Connection* c = Held<Connection>(connection);
  if (level != nullptr) {
    std::string asked;
    for (const char* p = level; *p != 0; ++p)
      asked += *p == '_' ? ' ' : char(std::tolower(uint8_t(*p)));
    const char* known[] = {"read uncommitted", "read committed", "repeatable read", "serializable"};
    if (std::find_if(std::begin(known), std::end(known),
                     [&](const char* k) { return asked == k; }) == std::end(known))
      return Fail(status, message, kUnknownIsolation, "Unknown isolation level: %s", level);
    const char* pragma = asked == "read uncommitted" ? "PRAGMA read_uncommitted = 1"
                                                     : "PRAGMA read_uncommitted = 0";
    if (sqlite3_exec(c->db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK)
      return DatabaseFailure(c->db, status, message);
    c->isolation = asked;
  }
  return WriteText(host, data, room, c->isolation.c_str());
}

int32_t ZELK_SQLAutocommit(ZELK_SQL_COMMON, int32_t flag) {
  Connection* c = Held<Connection>(connection);
  if (flag == 1 && !c->autocommit) {
    if (const int32_t code = EndTransaction(c->db, "COMMIT", message, status);
        code != 0 || status[0] != 0)
      return code;
  }
  if (flag >= 0) c->autocommit = flag == 1;
  return WriteBool(data, room, c->autocommit);
}

// The tables and views (name and type), those whose names are LIKE the
// pattern an argument gives.
int32_t ZELK_SQLTables(ZELK_SQL_COMMON, const uint8_t* argument) {
  Connection* c = Held<Connection>(connection);
  std::string pattern = "%";
  if (const uint8_t* item = ArgumentItem(argument, 1); item != nullptr && !TextOf(host, item, pattern))
    return kDomain;
  return Query(host, c->db,
               "SELECT name, type FROM sqlite_schema WHERE type IN ('table', 'view') AND "
               "name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name LIKE ?1 ORDER BY name",
               pattern.c_str(), data, room, message, status);
}

// The columns of a table: name, type, whether NULL is refused, the default
// and the place in the primary key.
int32_t ZELK_SQLColumns(ZELK_SQL_COMMON, const uint8_t* argument) {
  Connection* c = Held<Connection>(connection);
  std::string table;
  const uint8_t* item = ArgumentItem(argument, 1);
  if (item == nullptr) return Fail(status, message, kNoTable, "No table named");
  if (!TextOf(host, item, table)) return kDomain;
  return Query(host, c->db,
               "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)",
               table.c_str(), data, room, message, status);
}

int32_t ZELK_SQLDataSources(const ZelkHostCallbackTable* host, uint8_t* data, int64_t room,
                            char* message, int32_t* status) {
  Rows rows(host, data, room, 2);
  const char* name = "SQLite";
  const char* description = "A database file: connect with its path";
  rows.Text(reinterpret_cast<const uint8_t*>(name), std::strlen(name));
  rows.Text(reinterpret_cast<const uint8_t*>(description), std::strlen(description));
  if (!rows.EndRow()) return kWsFull;
  return rows.Write();
}

// The plug-in's version and the SQLite library's.
int32_t ZELK_SQLVersion(const ZelkHostCallbackTable* host, uint8_t* data, int64_t room,
                        char* message, int32_t* status) {
  Rows rows(host, data, room, 2);
  const char* plugin = "ZELK SQLite plug-in 1.0";
  const char* library = sqlite3_libversion();
  rows.Text(reinterpret_cast<const uint8_t*>(plugin), std::strlen(plugin));
  rows.Text(reinterpret_cast<const uint8_t*>(library), std::strlen(library));
  if (!rows.EndRow()) return kWsFull;
  return rows.Write(true);
}

int32_t ZELK_SQLUnknown(ZELK_SQL_COMMON, const uint8_t* argument) {
  std::string keyword;
  if (TextOf(host, ArgumentItem(argument, 0), keyword))
    return Fail(status, message, kUnknownKeyword, "Unknown keyword: %s", keyword.c_str());
  return Fail(status, message, kUnknownKeyword, "Unknown keyword");
}

}  // extern "C"
