/* The host services foreign code may call back while ZELK calls it: one
 * table, the same for auxiliary processors (processor_interface.h) and SQL
 * plug-ins (sql_plugin_interface.h).  It is plain C, so that code written
 * in C or C++ includes it as it stands.
 *
 * The table is the process's own and never changes: its address may be
 * kept.  Its services act on the task whose call into the foreign code is
 * running on the calling thread; called at any other time (after the call
 * has returned, or on another thread) they answer as a task without a
 * session would: no attention, no key, output dropped, 88 for the session
 * controls. */
#ifndef ZELK_HOST_HOST_CALLBACK_TABLE_H
#define ZELK_HOST_HOST_CALLBACK_TABLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZelkHostCallbackTable {
  intptr_t count; /* 13: the entries that follow */
  /* One character between the host's one-byte set (the task's translation
   * pair) and the internal set. */
  uint8_t (*hostToInternalChar)(uint8_t c);
  uint8_t (*internalToHostChar)(uint8_t c);
  /* 1 when an attention (interrupt) is pending, else 0: the interpreter's
   * own poll.  Foreign code that runs long polls now and then and, at 1,
   * stops what it does and answers INTERRUPT (120); the interpreter acts
   * on the attention once the call has returned. */
  int32_t (*pollInterpreter)(void);
  /* One key from the task's session, its internal code; 3 when there is
   * none. */
  int32_t (*readTaskKey)(void);
  /* Session output in internal characters; a string ends at a 0 byte. */
  void (*writeSessionChar)(uint8_t c);
  void (*writeSessionString)(const uint8_t* text);
  void (*writeSessionString2)(const uint8_t* text); /* the same operation */
  /* A session control code (cursor moves, line starts, beep, output
   * colours 101-108) and a cursor move to a column of a line (-1: the
   * caret's line): 0, or an APL error code, 88 when the task has no session
   * window. */
  int32_t (*sendSessionControl)(int32_t code);
  int32_t (*setSessionCursor)(int32_t column, int32_t line);
  /* The 256-byte tables of the Mac OS Roman pair, whichever pair is in
   * force: internal to host, and host to internal. */
  const uint8_t* internalToHostTable;
  const uint8_t* hostToInternalTable;
  /* Unicode: the code point of each internal character (U+FFFD for the few
   * that have none), and the internal character of each code point below
   * U+10000 (the question mark for those that have none). */
  const uint16_t* internalToUnicode;
  const uint8_t* unicodeToInternal;
} ZelkHostCallbackTable;

/* The entries a table of this layout has. */
enum { ZELK_HOST_CALLBACK_ENTRIES = 13 };

/* The APL error code of a call that an attention stopped. */
enum { ZELK_INTERRUPT = 120 };
/* The APL error code of a call the system refused memory: WS FULL. */
enum { ZELK_WS_FULL = 4 };

#ifdef __cplusplus
}
#endif

#endif /* ZELK_HOST_HOST_CALLBACK_TABLE_H */
