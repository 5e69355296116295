// The vocabulary rows of the system functions that work on names given as
// text (⎕NC, ⎕NL, ⎕EX).
#pragma once

#include "interpreter/engine/handler_codes.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/sysfn/name_services.h"

namespace zelk {

namespace name_service_rows {

inline constexpr HandlerRow kHandlers[] = {
    {handler::kQuadNc, QuadNc},
    {handler::kQuadNl, QuadNlMonadic},
    {handler::kQuadNlDyadic, QuadNlDyadic},
    {handler::kQuadEx, QuadEx},
};

}  // namespace name_service_rows

inline constexpr ModuleRows kNameServiceRows{
    .name = "names as text",
    .handlers = name_service_rows::kHandlers,
};

}  // namespace zelk
