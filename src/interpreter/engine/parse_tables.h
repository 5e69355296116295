// The two parse tables of the executor: how strongly two adjacent syntactic
// classes bind (`BindingStrengthTable`), and the action that reduces the two
// top entries of the stack (`ReductionActionTable`), with the class of a name
// token by its symbol kind (`ClassByKind`).  Constant data, keyed by the
// named classes; the class of a symbol token (`ClassBySymbol`) is the
// vocabulary's, assembled from the symbol rows.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "interpreter/engine/executor.h"
#include "interpreter/engine/handler_codes.h"

namespace zelk {

namespace parse_tables {

using namespace syn;
using namespace handler;

constexpr int kRightClasses = 32;   // a strength row covers every 5-bit class
constexpr int kSecondClasses = 24;  // an action row covers the classes below the statement mark

struct Strength {
  uint8_t right;
  int8_t strength;
};
using StrengthRow = std::array<int8_t, kRightClasses>;
using StrengthTable = std::array<StrengthRow, syn::kCount>;

constexpr StrengthRow Row(std::initializer_list<Strength> entries) {
  StrengthRow row{};
  for (const Strength& e : entries) row[e.right] = e.strength;
  return row;
}

struct StrengthRowOf {
  uint8_t left;
  StrengthRow row;
};
// Rows not listed bind to nothing.
constexpr StrengthTable StrengthRows(std::initializer_list<StrengthRowOf> rows) {
  StrengthTable table{};
  for (const StrengthRowOf& r : rows) table[r.left] = r.row;
  return table;
}

// A function, branch or system function on the left: what binds to its right.
constexpr StrengthRow kFunctionRow =
    Row({{kValue, 2}, {kSlash, 6}, {kBracketList, 9}, {kDotWithOperand, 6}, {kConstant, 2},
         {kNiladic, 2}, {kSystemVariable, 2}, {kEach, 6}, {kMonadicOperator, 6}});
// A value (constant, niladic, system variable) on the left.
constexpr StrengthRow kValueSourceRow =
    Row({{kPrimitive, 4}, {kValue, 6}, {kBranch, 4}, {kSlash, 6}, {kSystemFunction, 4},
         {kBracketList, 9}, {kDotWithOperand, 6}, {kConstant, 6}, {kNiladic, 6},
         {kSystemVariable, 6}, {kEach, 6}, {kMonadicOperator, 6}, {kDefinedFunction, 4}});
constexpr StrengthRow kDotRow = Row({{kPrimitive, 8}, {kValue, 8}, {kSystemFunction, 8},
                                     {kBracketList, 9}, {kDefinedFunction, 8}});
constexpr StrengthRow kBracketListOnlyRow = Row({{kBracketList, 9}});

constexpr StrengthTable kBindingStrengthTable = StrengthRows({
    {kPrimitive, kFunctionRow},
    {kValue, Row({{kPrimitive, 4}, {kValue, 6}, {kBranch, 1}, {kSlash, 6}, {kSystemFunction, 4},
                  {kBracketList, 9}, {kDotWithOperand, 6}, {kConstant, 6}, {kNiladic, 6},
                  {kSystemVariable, 6}, {kEach, 6}, {kMonadicOperator, 6},
                  {kDefinedFunction, 4}})},
    {kAssign, Row({{kValue, 2}})},
    {kBranch, kFunctionRow},
    {kRightBracket,
     Row({{kPrimitive, 5}, {kValue, 5}, {kAssign, 5}, {kSlash, 8}, {kSystemFunction, 9},
          {kBracketList, 9}, {kDotWithOperand, 9}, {kConstant, 9}, {kNiladic, 9},
          {kSystemVariable, 9}, {kEach, 9}, {kMonadicOperator, 9}, {kDefinedFunction, 5}})},
    {kRightParen,
     Row({{kPrimitive, 9}, {kValue, 9}, {kBranch, 9}, {kSlash, 9}, {kSystemFunction, 9},
          {kBracketList, 9}, {kDotWithOperand, 9}, {kConstant, 9}, {kNiladic, 9},
          {kSystemVariable, 9}, {kEach, 9}, {kMonadicOperator, 9}, {kDefinedFunction, 9}})},
    {kSlash, kBracketListOnlyRow},
    {kSystemFunction, kFunctionRow},
    {kDot, kDotRow},
    {kConstant, kValueSourceRow},
    {kNiladic, kValueSourceRow},
    {kSystemVariable, kValueSourceRow},
    {kLeftBracket, Row({{kRightBracket, 9}})},
    {kEach, kBracketListOnlyRow},
    {kMonadicOperator, kBracketListOnlyRow},
    {kDyadicOperator, kDotRow},
    {kDefinedFunction, kFunctionRow},
    {kLeftArgument,
     Row({{kPrimitive, 8}, {kSystemFunction, 8}, {kBracketList, 9}, {kDefinedFunction, 8}})},
});

struct Action {
  uint8_t second;
  uint16_t code;
};
using ActionRow = std::array<uint16_t, kSecondClasses>;
using ActionTable = std::array<ActionRow, syn::kCount>;

constexpr ActionRow Actions(uint16_t fill, std::initializer_list<Action> entries) {
  ActionRow row{};
  for (auto& c : row) c = fill;
  for (const Action& e : entries) row[e.second] = e.code;
  return row;
}
constexpr ActionRow Actions(std::initializer_list<Action> entries) {
  return Actions(kNonce, entries);
}
// The same code for an inclusive range of second classes.
constexpr ActionRow Fill(ActionRow row, uint8_t from, uint8_t to, uint16_t code) {
  for (int c = from; c <= to; ++c) row[c] = code;
  return row;
}

struct ActionRowOf {
  uint8_t top;
  ActionRow row;
};
// Rows not listed hold NONCE ERROR throughout.
constexpr ActionTable ActionRows(std::initializer_list<ActionRowOf> rows) {
  ActionTable table{};
  for (ActionRow& row : table) row = Actions({});
  for (const ActionRowOf& r : rows) table[r.top] = r.row;
  return table;
}

// A function (primitive or defined) on top: what the entry below it makes of it.
constexpr ActionRow FunctionOnTop(uint16_t overValue) {
  return Actions({{kValue, overValue},
                  {kAssign, kSyntaxOperand},
                  {kBranch, kSyntaxNotValue},
                  {kRightBracket, kSyntaxNotValue},
                  {kRightParen, kSyntaxOperand},
                  {kSemicolon, kSyntaxOperand},
                  {kSlash, kSlashDerived},
                  {kBracketList, kApplyAxis},
                  {kDotWithOperand, kProductDerived},
                  {kEach, kEachDerived},
                  {kMonadicOperator, kBindMonadicOperator}});
}

// An operator on top: no value may stand below it.
constexpr ActionRow NotValueAfterOperator(ActionRow row) {
  row = Fill(row, kAssign, kSlash, kSyntaxNotValue);
  row[kBracketList] = row[kDotWithOperand] = row[kDot] = row[kEach] = kSyntaxNotValue;
  return row;
}

constexpr ActionTable kReductionActionTable = ActionRows({
    {kPrimitive, FunctionOnTop(kMonadicPrimitive)},
    {kValue, Actions({{kPrimitive, kMarkLeftArgument},
                      {kValue, kStrand},
                      {kBranch, kSyntaxNotValue},
                      {kSemicolon, kShiftAction},
                      {kSlash, kSlashDerived},
                      {kSystemFunction, kMarkLeftArgument},
                      {kBracketList, kIndexValue},
                      {kDotWithOperand, kSyntaxNotValue},
                      {kDot, kSyntaxNotValue},
                      {kEach, kSyntaxNotValue},
                      {kMonadicOperator, kBindMonadicOperator},
                      {kDefinedFunction, kMarkLeftArgument}})},
    {kAssign, Actions(kSyntaxNotValue, {{kValue, kAssignment}, {kDefinedFunction, kNonce}})},
    {kBranch, Fill(Actions({{kValue, kControlKeyword},
                            {kBracketList, kSyntaxNotValue},
                            {kDotWithOperand, kSyntaxNotValue},
                            {kDot, kSyntaxNotValue},
                            {kEach, kSyntaxNotValue}}),
                   kAssign, kSlash, kSyntaxNotValue)},
    {kRightBracket,
     Fill(Fill(Fill(Actions({{kBracketList, kSyntaxNotValue}}), kPrimitive, kSystemFunction,
                    kShiftAction),
               kDotWithOperand, kDot, kShiftAction),
          kEach, kLeftArgument, kShiftAction)},
    {kRightParen,
     Fill(Fill(Actions({}), kPrimitive, kDot, kShiftAction), kEach, kLeftArgument, kShiftAction)},
    {kSemicolon, Actions({{kValue, kShiftAction},
                          {kAssign, kSyntaxNotValue},
                          {kBranch, kSyntaxNotValue},
                          {kRightBracket, kShiftAction},
                          {kRightParen, kShiftAction},
                          {kSemicolon, kShiftAction},
                          {kSlash, kSyntaxNotValue},
                          {kBracketList, kSyntaxNotValue},
                          {kDotWithOperand, kSyntaxNotValue},
                          {kDot, kSyntaxNotValue},
                          {kEach, kSyntaxNotValue}})},
    {kSlash, Fill(Actions({{kValue, kShiftAction},
                           {kBracketList, kApplyAxis},
                           {kDotWithOperand, kProductDerived},
                           {kDot, kSyntaxNotValue},
                           {kEach, kEachDerived},
                           {kMonadicOperator, kBindMonadicOperator}}),
                  kAssign, kSlash, kSyntaxNotValue)},
    {kSystemFunction, Actions({{kValue, kQuadMonadic},
                               {kAssign, kSyntaxWrongClass},
                               {kBranch, kSyntaxNotValue},
                               {kRightBracket, kSyntaxNotFunction},
                               {kRightParen, kSyntaxNotFunction},
                               {kSemicolon, kSyntaxNotFunction},
                               {kSlash, kSlashDerived},
                               {kBracketList, kApplyAxis},
                               {kDotWithOperand, kProductDerived},
                               {kEach, kEachDerived},
                               {kMonadicOperator, kBindMonadicOperator}})},
    {kDot, NotValueAfterOperator(Fill(Actions({{kPrimitive, kDotOperand},
                                               {kSystemFunction, kDotOperand},
                                               {kDefinedFunction, kDotOperand}}),
                                      kValue, kValue, kSyntaxNotValue))},
    {kSystemVariable, Actions({{kBracketList, kIndexValue}})},
    {kLeftBracket, Actions({{kRightBracket, kCloseBracket}})},
    {kEach, NotValueAfterOperator(Actions({}))},
    {kMonadicOperator, NotValueAfterOperator(Actions({}))},
    {kDyadicOperator, NotValueAfterOperator(Actions({{kPrimitive, kBindDyadicOperator},
                                                     {kValue, kBindDyadicOperator},
                                                     {kSystemFunction, kBindDyadicOperator},
                                                     {kDefinedFunction, kBindDyadicOperator}}))},
    {kDefinedFunction, FunctionOnTop(kNamedMonadic)},
    {kLeftArgument, Actions({{kPrimitive, kDyadicPrimitive},
                             {kAssign, kSyntaxOperand},
                             {kBranch, kSyntaxNotValue},
                             {kRightBracket, kSyntaxNotValue},
                             {kRightParen, kSyntaxOperand},
                             {kSemicolon, kSyntaxOperand},
                             {kSlash, kDyadicPrimitive},
                             {kSystemFunction, kQuadDyadic},
                             {kDotWithOperand, kSyntaxWrongClass},
                             {kEach, kSyntaxNotFunction},
                             {kDefinedFunction, kNamedDyadic}})},
});

}  // namespace parse_tables

constexpr int kReductionSecondClasses = parse_tables::kSecondClasses;

// `BindingStrengthTable`[left class][right class]: how strongly two adjacent
// classes bind; signed, 0 where not listed.
constexpr int8_t BindingStrength(uint8_t leftClass, uint8_t rightClass) {
  if (leftClass >= syn::kCount || rightClass >= parse_tables::kRightClasses) return 0;
  return parse_tables::kBindingStrengthTable[leftClass][rightClass];
}

// `ReductionActionTable`[top class][second class]: the HandlerCode of the
// action that reduces the two top entries.
constexpr uint16_t ReductionAction(uint8_t topClass, uint8_t secondClass) {
  if (topClass >= syn::kCount || secondClass >= parse_tables::kSecondClasses)
    return handler::kNonce;
  return parse_tables::kReductionActionTable[topClass][secondClass];
}

// `ClassByKind`: the syntactic class of a name token, by symbol kind AND 127.
inline constexpr std::array<uint8_t, 16> kClassByKind = {
    syn::kNiladic,        syn::kSystemFunction, syn::kSystemFunction,  syn::kValue,
    syn::kValue,          syn::kSystemVariable, syn::kNiladic,         syn::kSystemVariable,
    syn::kForbidden,      syn::kSystemFunction, syn::kDefinedFunction, syn::kMonadicOperator,
    syn::kMonadicOperator, syn::kDyadicOperator, syn::kDyadicOperator, syn::kValue,
};

}  // namespace zelk
