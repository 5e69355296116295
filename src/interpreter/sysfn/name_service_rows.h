// The vocabulary rows of the system functions that work on names given as
// text (⎕NC, ⎕NL, ⎕EX), and definitions as text (⎕FX, ⎕CR), and the stop and
// trace settings of their lines, the transfer form (⎕TF), the attributes
// of names (⎕AT) and the declarations of external functions (⎕NA).
#pragma once

#include "interpreter/engine/handler_codes.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/sysfn/definition_text.h"
#include "interpreter/sysfn/external_declarations.h"
#include "interpreter/sysfn/line_settings.h"
#include "interpreter/sysfn/name_services.h"
#include "interpreter/sysfn/object_attributes.h"
#include "interpreter/sysfn/transfer_form.h"

namespace zelk {

namespace name_service_rows {

inline constexpr HandlerRow kHandlers[] = {
    {handler::kQuadNc, QuadNc},
    {handler::kQuadNl, QuadNlMonadic},
    {handler::kQuadNlDyadic, QuadNlDyadic},
    {handler::kQuadEx, QuadEx},
    {handler::kQuadFx, QuadFx},
    {handler::kQuadFxDyadic, QuadFxDyadic},
    {handler::kQuadCr, QuadCr},
    {handler::kQuadCrDyadic, QuadCrDyadic},
    {handler::kQuadStop, QuadStop},
    {handler::kQuadStopDyadic, QuadStopDyadic},
    {handler::kQuadTrace, QuadTrace},
    {handler::kQuadTraceDyadic, QuadTraceDyadic},
    {handler::kQuadTf, QuadTf},
    {handler::kQuadAt, QuadAt},
    {handler::kQuadNa, QuadNa},
    {handler::kQuadNaDyadic, QuadNaDyadic},
};

}  // namespace name_service_rows

inline constexpr ModuleRows kNameServiceRows{
    .name = "names as text",
    .handlers = name_service_rows::kHandlers,
};

}  // namespace zelk
