// The engine's own vocabulary rows: the symbols of the syntax (constants,
// brackets, assignment, branch and the control keywords, ⎕ and ⍞, the
// definition glyphs), execute, and the executor's reduction actions.
#pragma once

#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/execute.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/niladic_names.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace engine_rows {

using namespace handler;

inline constexpr SymbolRow kSymbols[] = {
    {"(left end)", 0, syn::kLeftEnd},
    {"(comment)", marker::kComment / 2, syn::kConstant},
    {"(boolean constant)", marker::kBoolean / 2, syn::kConstant},
    {"(integer constant)", marker::kInteger / 2, syn::kConstant},
    {"(float constant)", marker::kFloat / 2, syn::kConstant},
    {"(string)", marker::kString / 2, syn::kConstant},
    {"(double-quoted string)", marker::kDoubleQuoted / 2, syn::kConstant},
    // ⌶ is a function of both valences that is never built.
    {"⌶", 22, syn::kPrimitive,
     prop::kHasMonadic | prop::kHasDyadic | prop::kNumericRight | prop::kNumericLeft |
         prop::kOperatorFlag08,
     kNonce, kNonce},
    {"⍫", 23, syn::kPrimitive},
    {"⍎", 24, syn::kPrimitive, prop::kHasMonadic, kExecute, kNoForm},
    {"⍞", 29, syn::kSystemVariable},
    {")", 34, syn::kRightParen},
    {"]", 39, syn::kRightBracket},
    {"(", 58, syn::kLeftParen},
    {"[", 59, syn::kLeftBracket},
    {";", 60, syn::kSemicolon},
    {":", 62, syn::kPrimitive, 0, kSyntaxNotFunction, kSyntaxNotFunction},
    {"¯", 64, syn::kPrimitive, 0, kSyntaxNotFunction, kSyntaxNotFunction},
    {"⎕", 76, syn::kSystemVariable},
    {"←", 91, syn::kAssign},
    {"→", 93, syn::kBranch},
    {":If", ControlKeywordCode(0), syn::kBranch},
    {":For", ControlKeywordCode(1), syn::kBranch},
    {":While", ControlKeywordCode(2), syn::kBranch},
    {":Repeat", ControlKeywordCode(3), syn::kBranch},
    {":Select", ControlKeywordCode(4), syn::kBranch},
    {":Else", ControlKeywordCode(5), syn::kBranch},
    {":ElseIf", ControlKeywordCode(6), syn::kBranch},
    {":AndIf", ControlKeywordCode(7), syn::kBranch},
    {":OrIf", ControlKeywordCode(8), syn::kBranch},
    {":Case", ControlKeywordCode(9), syn::kBranch},
    {":CaseList", ControlKeywordCode(10), syn::kBranch},
    {":End", ControlKeywordCode(11), syn::kBranch},
    {":EndIf", ControlKeywordCode(12), syn::kBranch},
    {":EndFor", ControlKeywordCode(13), syn::kBranch},
    {":EndWhile", ControlKeywordCode(14), syn::kBranch},
    {":EndRepeat", ControlKeywordCode(15), syn::kBranch},
    {":EndSelect", ControlKeywordCode(16), syn::kBranch},
    {":Until", ControlKeywordCode(17), syn::kBranch},
    {":Leave", ControlKeywordCode(18), syn::kBranch},
    {":Continue", ControlKeywordCode(19), syn::kBranch},
    {":GoTo", ControlKeywordCode(20), syn::kBranch},
    {":Return", ControlKeywordCode(21), syn::kBranch},
    {":In", ControlKeywordCode(22), syn::kBranch},
};

inline constexpr HandlerRow kHandlers[] = {
    {kExecute, ExecuteMonadic},
    {kQuadEa, ExecuteAlternate},
    {kQuadEc, ExecuteControlled},
    {kQuadLc, LineCounter},  // ⎕LC: the state indicator's line numbers
};

inline constexpr ActionRow kActions[] = {
    {kNonce, nullptr},
    {kSyntaxNotFunction, SyntaxNotFunctionAction},
    {kSyntaxNotValue, SyntaxNotValueAction},
    {kSyntaxOperand, SyntaxOperandAction},
    {kSyntaxWrongClass, SyntaxWrongClassAction},
    {kQuadMonadic, CallQuadMonadic},
    {kQuadDyadic, CallQuadDyadic},
    {kDotOperand, DotOperandAction},
    {kMarkLeftArgument, MarkLeftArgumentAction},
    {kStrand, StrandValues},
    {kNamedMonadic, CallNamedMonadic},
    {kNamedDyadic, CallNamedDyadic},
    {kAssignment, AssignAction},
    {kShiftAction, ShiftAction},
    {kMonadicPrimitive, MonadicPrimitiveAction},
    {kDyadicPrimitive, DyadicPrimitiveAction},
    {kControlKeyword, ControlKeywordAction},
};

}  // namespace engine_rows

inline constexpr ModuleRows kEngineRows{
    .name = "engine",
    .symbols = engine_rows::kSymbols,
    .handlers = engine_rows::kHandlers,
    .actions = engine_rows::kActions,
};

}  // namespace zelk
