// A window object made for the task's own host-call window services: the
// same "new" request a program makes with ⎕WI, so the object is checked,
// numbered and opened by the same rules.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelk {

class TaskServices;

// Makes the object named `object` (the part of the dotted name before its
// first ".") and `rest` from `value`, an exchange array holding the class
// name or a nested vector of the class name and (name, value) pairs: 0 or
// the APL error code of the request.
int QwiRequestNew(TaskServices& services, std::string_view object, std::string_view rest,
                  const uint8_t* value, uint64_t bytes);

}  // namespace zelk
