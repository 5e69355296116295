// Host-call family 2: the program's menus.
#include "wi/hostcalls/host_menus.h"

#include <cstring>

#include "app/apl_task.h"
#include "app/front_end.h"
#include "app/host_call_families.h"
#include "app/program_menus.h"
#include "host/calls/host_call_channel.h"
#include "host/exchange/exchange_arrays.h"

namespace zelk {

namespace {

// Three integers: menu, item and flag.
int ThreeIntegers(const uint8_t* value, uint64_t bytes, int32_t (&values)[3]) {
  uint32_t count = 0;
  if (int code = XArrayGetIntVector(value, bytes, values, 3, count); code != 0) return code;
  return count == 3 ? 0 : xarray::kLength;
}

}  // namespace

int MenuChoiceQuery(ProgramMenus& menus, int32_t subFunction, uint8_t* destination, int64_t room) {
  if (subFunction != menu_service::kChoice) return hostcall::kNotOffered;
  if (room < 24) return xarray::kWsFull;
  const auto [menu, item] = menus.TakeChoice();
  const int32_t choice[2] = {menu, item};
  return XArrayMakeIntVector(destination, choice, 2, room);
}

int MenuService(ProgramMenus& menus, int64_t& sequence, int pair, int32_t subFunction, int32_t a2,
                int32_t a3, const uint8_t* value, uint64_t bytes) {
  using namespace menu_service;
  if (subFunction >= program_menu::kFirstOwn && subFunction <= program_menu::kLastOwn) {
    const uint8_t* text = nullptr;
    uint32_t count = 0;
    if (!XArrayCharacters(value, bytes, text, count)) return xarray::kDomain;
    // The menu n there was goes first, even when the new one cannot be made.
    menus.Remove(subFunction);
    ProgramMenu menu;
    menu.id = subFunction;
    menu.sequence = sequence++;
    if (int code = ParseProgramMenuText(text, count, pair, menu); code != 0) return code;
    menus.Define(std::move(menu));
    return 0;
  }
  switch (subFunction) {
    case kRemoveAll:
      menus.RemoveAll();
      sequence = 0;
      return 0;
    case kRedraw:
      if (APLTask* task = HostCallTask()) ShowProgramMenusOfTask(*task);
      return 0;
    case kEmptyBar:
      menus.EmptyBar();
      return 0;
    case kRemove: {
      int32_t n = 0;
      if (XArrayGetInt(value, bytes, n) != 0) return xarray::kDomain;
      if (n <= 9)
        menus.HideStandard(n);
      else
        menus.Remove(n);
      return 0;
    }
    case kEnable:
    case kCheck: {
      int32_t values[3] = {0, 0, 0};
      if (int code = ThreeIntegers(value, bytes, values); code != 0) return code;
      return subFunction == kEnable ? menus.SetItemEnabled(values[0], values[1], values[2] != 0)
                                    : menus.SetItemChecked(values[0], values[1], values[2] != 0);
    }
    case kInsert: {
      const uint8_t* text = nullptr;
      uint32_t count = 0;
      // Menus from 20 on; the program's menus end at 99, where the
      // application's own begin to follow.
      if (!XArrayCharacters(value, bytes, text, count) || a2 < 20 || a2 > program_menu::kLast)
        return xarray::kDomain;
      if (count == 0) return 0;
      ProgramMenu menu;
      menu.id = a2;
      if (int code = ParseProgramMenuText(text, count, pair, menu); code != 0) return code;
      menus.Insert(std::move(menu), a3);
      return 0;
    }
    default: return hostcall::kNotOffered;
  }
}

int HostCallMenuRead(int32_t subFunction, int32_t, int32_t, const uint8_t*, uint32_t, uint8_t* destination,
                     int64_t room) {
  APLTask* task = HostCallTask();
  if (task == nullptr) return hostcall::kNotOffered;
  return MenuChoiceQuery(task->programMenus, subFunction, destination, room);
}

int HostCallMenuWrite(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t*, uint32_t,
                      const uint8_t* value, uint64_t bytes) {
  APLTask* task = HostCallTask();
  if (task == nullptr) return hostcall::kNotOffered;
  return MenuService(task->programMenus, task->GetFrontEnd().programMenuSequence,
                     GetTaskHostCallState().translationPair, subFunction, a2, a3, value, bytes);
}

}  // namespace zelk
