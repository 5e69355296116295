#include "interpreter/hostcalls/qwi_request_new.h"

#include "interpreter/engine/task_services.h"

namespace zelk {

int QwiRequestNew(TaskServices& services, std::string_view object, std::string_view rest,
                  const uint8_t* value, uint64_t bytes) {
  return services.AssignWIProperty("new", object, rest, value, bytes);
}

}  // namespace zelk
