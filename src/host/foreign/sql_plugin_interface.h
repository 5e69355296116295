/* The interface between ZELK and an SQL plug-in, in C, for plug-ins written
 * in either language.  A plug-in is a shared library (alone, or the one
 * ".so" of a bundle folder) that exports the entry points below; ⎕SQL loads
 * it by name and calls them on the interpreter thread of the calling task.
 *
 * Every entry answers an APL error code (0 success, 4 WS FULL, 12 DOMAIN
 * ERROR, ...); failures of the database itself are no APL error but are
 * told in the status (error flag 1 and a code of the plug-in's) and the
 * message, a NUL-terminated UTF-8 text of at most 511 bytes.  The data the
 * plug-in answers is one exchange array written at `data` within `room`
 * bytes: a tag word 0, its length in bytes (a multiple of 4), the type word
 * (element type, 4 x rank above bit 16), the shape, then the elements
 * (booleans 32 to a word from the top bit, 32-bit integers, doubles, one
 * byte per character in ZELK's internal character set, or for a nested
 * array one word per item holding the item's offset from the array's
 * start, the items following within the array's length, apart).  Nothing
 * written leaves an empty character vector.
 *
 * Texts handed to the plug-in (SQL, names, connect texts) are UTF-8.  The
 * arguments that are whole APL arrays (execute, tables, columns, unknown
 * keywords) are exchange arrays as the interpreter holds them: nested items
 * at offsets from their container, which lies whole in memory; their tag
 * words mean nothing.
 *
 * What runs here is native code of the plug-in's own: ZELK loads the
 * library the APL program names and trusts it as it trusts itself. */
#ifndef ZELK_SQL_PLUGIN_INTERFACE_H
#define ZELK_SQL_PLUGIN_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#include "host/foreign/host_callback_table.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The host's services, handed to every call, are those of
 * host_callback_table.h, which auxiliary processors are handed too.  A
 * statement that runs long polls the interpreter (pollInterpreter) and,
 * when an attention is pending, stops and answers ZELK_INTERRUPT; the
 * connection stays usable. */

/* The status every call answers: the error flag, the error code, and two
 * words of the plug-in's own. */
typedef int32_t ZELK_SqlStatus[4];

enum {
  ZELK_SQL_AREA_BYTES = 256,    /* a connection's and a statement's private area */
  ZELK_SQL_MESSAGE_BYTES = 512  /* the message buffer, its NUL included */
};

/* The common arguments of the connection-bound entries. */
#define ZELK_SQL_COMMON                                                          \
  void *connection, const ZelkHostCallbackTable *host, uint8_t *data, int64_t room, \
      char *message, int32_t *status

typedef int32_t (*ZELK_SQLConnectFn)(ZELK_SQL_COMMON, const char* database, const char* user,
                                     const char* password);
typedef int32_t (*ZELK_SQLPlainFn)(ZELK_SQL_COMMON); /* Disconnect, Commit, Rollback */
typedef int32_t (*ZELK_SQLStatementFn)(ZELK_SQL_COMMON, void* statement); /* Handle, Describe, Close */
typedef int32_t (*ZELK_SQLDoFn)(ZELK_SQL_COMMON, const char* sql);
typedef int32_t (*ZELK_SQLPrepareFn)(ZELK_SQL_COMMON, void* statement, const char* sql);
typedef int32_t (*ZELK_SQLExecuteFn)(ZELK_SQL_COMMON, void* statement, const uint8_t* argument);
typedef int32_t (*ZELK_SQLFetchFn)(ZELK_SQL_COMMON, void* statement, int32_t count);
typedef int32_t (*ZELK_SQLIsolationFn)(ZELK_SQL_COMMON, const char* level);
typedef int32_t (*ZELK_SQLAutocommitFn)(ZELK_SQL_COMMON, int32_t flag);
typedef int32_t (*ZELK_SQLArgumentFn)(ZELK_SQL_COMMON, const uint8_t* argument); /* Tables, Columns, Unknown */
typedef int32_t (*ZELK_SQLLibraryFn)(const ZelkHostCallbackTable* host, uint8_t* data, int64_t room,
                                     char* message, int32_t* status); /* DataSources, Version */

#ifdef __cplusplus
}
#endif

#endif /* ZELK_SQL_PLUGIN_INTERFACE_H */
