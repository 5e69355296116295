// Native files for tests: a POSIX host whose library 0 is a temporary
// folder, with a faulty layer in front of it, and the tie table over both.
#pragma once

#include <string>

#include "host/exchange/host_text.h"
#include "host/files/posix_native_host.h"
#include "interpreter/files/native_ties.h"
#include "support/faulty_native_host.h"
#include "support/temporary_folder.h"

namespace zelk::test {

struct NativeFiles {
  TemporaryFolder folder;
  PosixNativeHost posix{[this] {
    LibraryFolders folders;
    folders.defaultFolder = folder.path();
    folders.homeFolder = folder.path();
    folders.library10 = folder.path();
    return folders;
  }};
  FaultyNativeHost host{posix};
  NativeTieTable ties{host};

  // A name in internal characters, from UTF-8.
  static std::string Internal(const std::string& utf8) { return HostTextToInternal(utf8); }
  std::string PathOf(const std::string& name) const { return folder / name; }
};

}  // namespace zelk::test
