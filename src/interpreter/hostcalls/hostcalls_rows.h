// The vocabulary rows of the functions that reach host services: the
// host-request system functions.
#pragma once

#include "interpreter/engine/handler_codes.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/hostcalls/host_functions.h"

namespace zelk {

namespace hostcalls_rows {

inline constexpr HandlerRow kHandlers[] = {
    {handler::kQuadDl, QuadDl},
    {handler::kQuadTr, QuadTr},
    {handler::kQuadHc, QuadHc},
};

}  // namespace hostcalls_rows

inline constexpr ModuleRows kHostCallRows{
    .name = "host calls",
    .handlers = hostcalls_rows::kHandlers,
};

}  // namespace zelk
