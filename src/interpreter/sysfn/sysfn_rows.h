// The vocabulary rows of the system names, of format (⍕, ⍺ as format by
// a field list, and ⎕FMT) and of the character and representation
// conversions (⎕UCS, ⎕AF, dyadic ⎕DR): the table of system names and the
// routines of their forms.  A form whose routine is null is not built yet: it raises
// NONCE ERROR.
#pragma once

#include "interpreter/engine/executor.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/sysfn/blank_removal.h"
#include "interpreter/sysfn/character_codes.h"
#include "interpreter/sysfn/configuration.h"
#include "interpreter/sysfn/cursor_control.h"
#include "interpreter/sysfn/data_representation.h"
#include "interpreter/sysfn/delimited_rows.h"
#include "interpreter/sysfn/display_pictures.h"
#include "interpreter/sysfn/host_request_functions.h"
#include "interpreter/sysfn/error_signals.h"
#include "interpreter/sysfn/fmt_application.h"
#include "interpreter/sysfn/format_primitive.h"
#include "interpreter/sysfn/mount_table.h"
#include "interpreter/sysfn/niladic_values.h"
#include "interpreter/sysfn/object_dump.h"
#include "interpreter/sysfn/overlay_packages.h"
#include "interpreter/sysfn/shared_variable_functions.h"
#include "interpreter/sysfn/string_search.h"
#include "interpreter/sysfn/system_function_forms.h"
#include "interpreter/sysfn/system_names.h"
#include "interpreter/sysfn/trap_line.h"
#include "interpreter/sysfn/verify_fix_input.h"

namespace zelk {

namespace sysfn_rows {

using namespace handler;

inline constexpr SymbolRow kSymbols[] = {
    {"⍕", 25, syn::kPrimitive, prop::kHasMonadic | prop::kHasDyadic, handler::kFormatMonadic,
     handler::kFormatDyadic},
    {"⍺", 65, syn::kPrimitive, prop::kHasDyadic, handler::kNoForm, handler::kFormatByFieldList},
};

inline constexpr HandlerRow kHandlers[] = {
    {kFormatByFieldList, FormatByFieldList},
    {kFormatBySpecification, FormatBySpecification},
    {kFormatMonadic, FormatValueMonadic},
    {kFormatDyadic, FormatDyadic},

    // Niladic values (⎕LC is the engine's).
    {kQuadTs, QuadTs},
    {kQuadAi, QuadAi},
    {kQuadUl, QuadUl},
    {kQuadId, QuadId},
    {kQuadWa, QuadWa},
    {kQuadAv, QuadAv},
    {kQuadTt, QuadTt},
    {kQuadCapitalA, QuadCharacterConstant<kQuadCapitalA>},
    {kQuadSmallA, QuadCharacterConstant<kQuadSmallA>},
    {kQuadCapitalB, QuadCharacterConstant<kQuadCapitalB>},
    {kQuadSmallB, QuadCharacterConstant<kQuadSmallB>},
    {kQuadC, QuadCharacterConstant<kQuadC>},
    {kQuadD, QuadCharacterConstant<kQuadD>},
    {kQuadCapitalI, QuadCharacterConstant<kQuadCapitalI>},
    {kQuadSmallI, QuadCharacterConstant<kQuadSmallI>},
    {kQuadL, QuadCharacterConstant<kQuadL>},
    {kQuadR, QuadCharacterConstant<kQuadR>},
    {kQuadT, QuadCharacterConstant<kQuadT>},
    {kQuadLer, QuadLer},
    {kQuadCl, QuadCl},
    {kQuadN, QuadCharacterConstant<kQuadN>},
    {kQuadSmallY, QuadCharacterConstant<kQuadSmallY>},
    {kQuadW, QuadWeekdays},
    {kQuadM, QuadMonths},
    {kQuadErm, QuadErm},
    {kQuadEt, QuadEt},
    {kQuadTc, QuadCharacterConstant<kQuadTc>},
    {kQuadEm, QuadEmValue},
    {kQuadTime, QuadTime},
    {kQuadTcbel, QuadCharacterConstant<kQuadTcbel>},
    {kQuadTcbs, QuadCharacterConstant<kQuadTcbs>},
    {kQuadTcdel, QuadCharacterConstant<kQuadTcdel>},
    {kQuadTcesc, QuadCharacterConstant<kQuadTcesc>},
    {kQuadTcff, QuadCharacterConstant<kQuadTcff>},
    {kQuadTclf, QuadCharacterConstant<kQuadTclf>},
    {kQuadTcnl, QuadCharacterConstant<kQuadTcnl>},
    {kQuadTcnul, QuadCharacterConstant<kQuadTcnul>},
    {kQuadTcht, QuadCharacterConstant<kQuadTcht>},
    {kQuadWssize, QuadWssize},
    {kQuadSymb, QuadSymb},

    // Functions.  The forms still null come with their own functions; those
    // whose arguments the dispatch prepares say what it does for them.
    {kQuadOv, QuadOv},
    {kQuadSvo, QuadSvo},
    {kQuadSvoDyadic, QuadSvoDyadic},
    {kQuadSvr, QuadSvr},
    {kQuadSvc, QuadSvc},
    {kQuadSvcDyadic, QuadSvcDyadic},
    {kQuadSvq, QuadSvq},
    {kQuadSs, QuadSs},
    {kQuadDr, QuadDrMonadic},
    {kQuadDrDyadic, QuadDr},
    {kQuadBox, QuadBox},
    {kQuadBoxDyadic, QuadBoxDyadic},
    {kQuadErx, QuadErx},
    {kQuadEs, QuadEsMonadic},
    {kQuadEsDyadic, QuadEsDyadic},
    {kQuadErs, QuadErsMonadic},
    {kQuadErsDyadic, QuadErsDyadic},
    {kQuadDbr, QuadDbr},
    {kQuadDbrDyadic, QuadDbrDyadic},
    {kQuadMount, QuadMount},
    {kQuadHexDump, QuadHexDump},
    {kQuadConf, QuadConf},
    {kQuadCc, QuadCc},
    {kQuadEdit, QuadEditMonadic},
    {kQuadEditDyadic, QuadEditDyadic},
    {kQuadAf, QuadAf},
    {kQuadDisplay, QuadDisplay},
    {kQuadVi, QuadVi},
    {kQuadFi, QuadFi},
    {kQuadUcs, QuadUcs},
    {kQuadPfkey, QuadPfkeyMonadic},
    {kQuadPfkeyDyadic, QuadPfkeyDyadic},
    {kQuadChart, QuadChartMonadic},
    {kQuadChartDyadic, QuadChartDyadic},
};

}  // namespace sysfn_rows

inline constexpr ModuleRows kSystemFunctionRows{
    .name = "system functions",
    .symbols = sysfn_rows::kSymbols,
    .handlers = sysfn_rows::kHandlers,
    .systemNames = system_names::kRows,
};

}  // namespace zelk
