// ZELK on the terminal: starts one interpreter task in a clear workspace.
#include <cstdio>
#include <cstring>

#include "interpreter/commands/workspace_startup.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"

int main(int argc, char** argv) {
  constexpr size_t kDefaultBlock = 16u * 1024 * 1024;
  zelk::Workspace ws(kDefaultBlock);
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-heapcheck") == 0) ws.heapCheck = true;
  zelk::TaskStartSettings settings;
  zelk::LayOutTask(ws, settings);
  zelk::BuildClearWorkspace(ws);
  return 0;
}
