// The vocabulary rows of the system names, of format (⍕, ⍺ as format by
// a field list, and ⎕FMT) and of the character and representation
// conversions (⎕UCS, ⎕AF, dyadic ⎕DR): the table of system names and their
// routines.
#pragma once

#include "interpreter/engine/executor.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/sysfn/character_codes.h"
#include "interpreter/sysfn/data_representation.h"
#include "interpreter/sysfn/fmt_application.h"
#include "interpreter/sysfn/format_primitive.h"
#include "interpreter/sysfn/system_names.h"

namespace zelk {

namespace sysfn_rows {

inline constexpr SymbolRow kSymbols[] = {
    {"⍕", 25, syn::kPrimitive, prop::kHasMonadic | prop::kHasDyadic, handler::kFormatMonadic,
     handler::kFormatDyadic},
    {"⍺", 65, syn::kPrimitive, prop::kHasDyadic, handler::kNoForm, handler::kFormatByFieldList},
};

inline constexpr HandlerRow kHandlers[] = {
    {handler::kFormatByFieldList, FormatByFieldList},
    {handler::kFormatBySpecification, FormatBySpecification},
    {handler::kFormatMonadic, FormatValueMonadic},
    {handler::kFormatDyadic, FormatDyadic},
    {handler::kQuadAf, QuadAf},
    {handler::kQuadUcs, QuadUcs},
    {handler::kQuadDrDyadic, QuadDr},
};

}  // namespace sysfn_rows

inline constexpr ModuleRows kSystemFunctionRows{
    .name = "system functions",
    .symbols = sysfn_rows::kSymbols,
    .handlers = sysfn_rows::kHandlers,
    .systemNames = system_names::kRows,
};

}  // namespace zelk
