// The two forms of a path: the colon form APL programs and stored settings
// may carry (components separated by ":", a leading ":" for a path relative
// to the working folder, each further ":" in a row one folder up, a
// trailing ":" for a folder) and the POSIX form the system takes.  With no
// volumes on the host, the first component of a full colon path is a
// folder at the root: "home:me:ws" is "/home/me/ws", ":ws:a" is "ws/a" and
// "::a" is "../a".
//
// A path that cannot be converted (a name holding the other form's
// separator, the root itself as a colon path, a NUL, or PATH_MAX bytes or
// more) is refused, never passed on unchanged or cut: the caller reports
// FILE I/O ERROR.
#pragma once

#include <string>
#include <string_view>

namespace zelk {

enum class PathForm {
  kColon,
  kPosix,
};

// The path in the form asked for.  To POSIX: a path holding a "/", or no
// ":", is already one.  To colon form: a path holding no "/" that is
// neither "." nor ".." is already one.  A "/:" in the path is read as "/"
// first.  False when the path cannot be converted.
bool HostPathConvert(std::string_view path, PathForm to, std::string& out);

}  // namespace zelk
