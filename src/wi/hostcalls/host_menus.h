// Host-call family 2: the program's menus in the bars of its task's
// windows.  The write form defines, inserts, removes, enables and checks
// menus and hides standard menus; the read form answers the item the user
// chose last.  The menus live in the task's model (app/program_menus.h),
// which the windows show.
#pragma once

#include <cstdint>

namespace zelk {

class ProgramMenus;

namespace menu_service {
inline constexpr int32_t kChoice = 100;       // read: the last choice
inline constexpr int32_t kRemoveAll = 101;
inline constexpr int32_t kRedraw = 102;
inline constexpr int32_t kEmptyBar = 103;
inline constexpr int32_t kRemove = 104;
inline constexpr int32_t kEnable = 105;
inline constexpr int32_t kCheck = 106;
inline constexpr int32_t kInsert = 107;
}  // namespace menu_service

int HostCallMenuRead(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                     uint32_t nameLength, uint8_t* destination, int64_t room);
int HostCallMenuWrite(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t* name,
                      uint32_t nameLength, const uint8_t* value, uint64_t bytes);

// The two forms on a task's menus: `sequence` is the counter that numbers
// the own menus (shared by every task), `pair` the translation pair.
int MenuChoiceQuery(ProgramMenus& menus, int32_t subFunction, uint8_t* destination, int64_t room);
int MenuService(ProgramMenus& menus, int64_t& sequence, int pair, int32_t subFunction, int32_t a2,
                int32_t a3, const uint8_t* value, uint64_t bytes);

}  // namespace zelk
