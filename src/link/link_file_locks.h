// The locks a server session's component ties take on the client's disc.
// The client takes them as its own ties take them (host/files/host_files.h), on
// the descriptors it opened for the server, so that a component file tied
// by a server session is kept from every other session's ties, local or
// remote, as a local tie keeps it.  Each request is one attempt; a server
// whose file is held waits and asks again, as a local tie waits.
//
// 2052 component open: items the path and 1 for an exclusive tie (0 for
// a shared one); reply: int status and int descriptor (-1 unless the
// status is 0).
// 2053 component lock: items the descriptor, 1 to take the whole-file lock
// (an update or a hold), 0 to give it back, and 1 for a hold, which lasts
// past the operation that takes it (0, or no item: an operation's lock);
// reply: int status.
// Statuses: 0 done, 1 no such file, 2 held through another tie, 3 failure
// (the client keeps the system error number for 2038).
#pragma once

#include <cstdint>

namespace zelk::link_file_locks {

inline constexpr uint16_t kComponentOpen = 2052;
inline constexpr uint16_t kComponentLock = 2053;
inline constexpr int32_t kDone = 0, kNotFound = 1, kHeld = 2, kFailed = 3;

}  // namespace zelk::link_file_locks
