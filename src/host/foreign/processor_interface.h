/* The calling convention of auxiliary processors: what a processor library
 * exports and what the host hands it.  This header is plain C, so that a
 * processor written in C or C++ includes it as it stands.
 *
 * A processor is a shared library (or a bundle: a folder holding one) that
 * exports one function, "processor".  The interpreter calls it to open a
 * connection (a variable offered to the processor, or a tie of host-call
 * family 20), to send it a value, to receive one from it and to close the
 * connection.  Values cross as exchange arrays: a tag word, a length word
 * (every byte of the array, a multiple of 4), a type word (element type in
 * bits 0-7, 4 x rank in bits 16-31), the shape and the data, nested items
 * named by offsets from the start of the array that holds them.  Characters
 * are codes of the interpreter's internal character set.
 *
 * Addresses are native-width pointers: the workspace base, the instance
 * buffer, the data and the host's callback table.  Numbers (operations,
 * rooms, ids and the answers) are 32-bit. */
#ifndef ZELK_HOST_PROCESSOR_INTERFACE_H
#define ZELK_HOST_PROCESSOR_INTERFACE_H

#include <stdint.h>

#include "host/foreign/host_callback_table.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The operation of a call. */
enum {
  ZELK_PROCESSOR_OPEN = 1,
  ZELK_PROCESSOR_CLOSE = 2,
  ZELK_PROCESSOR_SEND = 3,
  ZELK_PROCESSOR_RECEIVE = 4
};

/* The bytes of the instance buffer, the processor's private state for one
 * connection; it starts zero-filled. */
enum { ZELK_PROCESSOR_INSTANCE_BYTES = 256 };

/* The host services a processor may call while it runs (never after its
 * call has returned) are those of host_callback_table.h; they act on the
 * task that made the call. */

/* The entry "processor".
 *   operation: ZELK_PROCESSOR_OPEN ... ZELK_PROCESSOR_RECEIVE.
 *   data: open after an offer, the variable's name (internal characters, a
 *     0 byte after them, at most 30); open through family 20, the exchange
 *     array of the name that opened it; send, the exchange array of the
 *     value; receive, the place where the processor writes an exchange
 *     array; null for close and for the open that follows naming the
 *     library of processor 3.
 *   room: receive, the bytes the processor may write at data; else 0.
 *   instance: the connection's instance buffer.
 *   workspace: the calling task's workspace base; null when the task has
 *     ended (a close at the end of a session).
 *   extra: a receive through family 20: the exchange array of the variable
 *     last sent with family-20 sub-function 3, when it was a variable that
 *     still holds a value (it lies in the workspace), else null; 0 for
 *     every other call.
 *   id: the connection's tie number (1 to 99) or connection id (100 up).
 *   host: the host's callback table.
 * Returns 0, or an APL error code (4 WS FULL, 12 DOMAIN ERROR, ...).  The
 * answer of close is ignored. */
typedef int32_t (*ZelkProcessorEntry)(int32_t operation, void* data, int32_t room, void* instance,
                                      void* workspace, intptr_t extra, int32_t id,
                                      const ZelkHostCallbackTable* host);

#ifdef __cplusplus
}
#endif

#endif /* ZELK_HOST_PROCESSOR_INTERFACE_H */
