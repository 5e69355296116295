// Making a window or dialog whose failure the user is told of: the object
// the maker returns, or null after the out-of-memory report with the
// given text ("Cannot ..."), severity 2, when the maker ran out of memory
// or its view lacked a pane.
#pragma once

#include <new>

#include "app/front_end.h"
#include "app/reports.h"
#include "host/resources/exception.h"

namespace zelk {

template <typename Made, typename Make>
Made* MakeOrReport(FrontEnd* frontEnd, const char* failure, Make make) {
  Made* made = nullptr;
  try {
    made = make();
  } catch (const LException&) {
  } catch (const std::bad_alloc&) {
  }
  if (made == nullptr && frontEnd) ReportOutOfMemory(*frontEnd, failure, severity::kReport);
  return made;
}

}  // namespace zelk
