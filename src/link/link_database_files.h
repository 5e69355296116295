// The database file a server session's ⎕SQL connects to: the database
// library opens it in the server's own process, so the server asks the
// client first, as the client's gate would ask for any file the session
// changes.
//
// 2054 database file: items the path the program gave; reply: int 0 and
// the real path (no link in it) the database library is to open, which
// the client made (empty) when nothing was there and noted in its record
// of server-made files; or a nonzero int and the reason it refused, a
// text for the program.
#pragma once

#include <cstdint>

namespace zelk::link_database_files {

inline constexpr uint16_t kDatabaseFile = 2054;

}  // namespace zelk::link_database_files
