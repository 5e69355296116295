// The vocabulary rows of foreign code: the call of a function ⎕NA declared.
#pragma once

#include "interpreter/engine/vocabulary.h"
#include "interpreter/hostcalls/foreign_code.h"

namespace zelk {

namespace foreign_code_rows {

inline constexpr SeamRow kSeams[] = {
    {Seam::kCallExternalFunction, CallExternalFunctionSeam},
};

}  // namespace foreign_code_rows

inline constexpr ModuleRows kForeignCodeRows{
    .name = "foreign code",
    .seams = foreign_code_rows::kSeams,
};

}  // namespace zelk
