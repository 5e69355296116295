// The four-character file type a file carries in its extended attribute
// user.zelk.type (how the classic file types live on Linux).
#pragma once

#include <string>

namespace zelk {

// The type, or "" when the file has none (or the file system keeps no
// extended attributes).
std::string FileTypeOf(const std::string& path);

}  // namespace zelk
