// The cursor table.
#include "components/base/cursor_codes.h"

#include <map>
#include <memory>

#include "host/resources/resource_store.h"
#include "host/resources/stream.h"
#include "platform/os/cursor.h"

namespace zelk {

int16_t CursorResourceOfCode(int32_t code) {
  switch (code) {
    case 4: return 133;
    case 5: return 138;
    case 6: return 135;
    case 7: return 131;
    case 8: return 134;
    case 9: return 136;
    case 11: return 139;
    case 13: return 137;
    case 14: return 141;
    case 15: return 140;
    case 16: return 128;
    case 17: return 129;
    case 19: return 132;
    default: return 0;
  }
}

const os::Cursor& CursorForCode(int32_t code) {
  static std::map<int32_t, std::unique_ptr<os::Cursor>> cache;
  auto& slot = cache[code];
  if (slot) return *slot;
  int16_t resource = CursorResourceOfCode(code);
  if (resource != 0) {
    if (auto data = ResourceStore::Application().Find(OSType("CURS"), resource)) {
      auto cursor = std::make_unique<os::Cursor>(*data);
      if (cursor->Valid()) slot = std::move(cursor);
    }
  }
  if (!slot) {
    os::StandardCursor shape = os::StandardCursor::Arrow;
    if (code == 2) shape = os::StandardCursor::Crosshair;
    if (code == 3) shape = os::StandardCursor::IBeam;
    if (code == 10 || code == 12 || code == 18) shape = os::StandardCursor::Watch;
    slot = std::make_unique<os::Cursor>(shape);
  }
  return *slot;
}

void ShowCursorCode(int32_t code) { CursorForCode(code).Show(); }

}  // namespace zelk
