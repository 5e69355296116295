// File types from extended attributes.
#include "host/files/file_types.h"

#include <sys/xattr.h>

namespace zelk {

std::string FileTypeOf(const std::string& path) {
  char type[4];
  ssize_t n = getxattr(path.c_str(), "user.zelk.type", type, sizeof type);
  if (n != 4) return {};
  return std::string(type, 4);
}

}  // namespace zelk
