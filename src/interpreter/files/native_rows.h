// The vocabulary rows of the native file functions: the routine behind each
// of their handler codes, on the task's own tie table.
#pragma once

#include "interpreter/engine/handler_codes.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/files/native_functions.h"
#include "interpreter/files/native_task.h"

namespace zelk {

namespace native_rows {

// A ⎕N function as a handler: its arguments are in the descriptors, its
// tie table is the task's.
template <void (*Function)(Workspace&, NativeTieTable&)>
void OnTaskTies(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  Function(ws, NativeTiesOf(ws));
}

inline constexpr HandlerRow kHandlers[] = {
    {handler::kNativeAppend, OnTaskTies<QuadNappend>},
    {handler::kNativeCreate, OnTaskTies<QuadNcreate>},
    {handler::kNativeEraseDyadic, OnTaskTies<QuadNeraseDyadic>},
    {handler::kNativeRename, OnTaskTies<QuadNrename>},
    {handler::kNativeReplace, OnTaskTies<QuadNreplace>},
    {handler::kNativeResize, OnTaskTies<QuadNresize>},
    {handler::kNativeTie, OnTaskTies<QuadNtie>},
    {handler::kNativeTypeDyadic, OnTaskTies<QuadNtypeDyadic>},
    {handler::kNativeWrite, OnTaskTies<QuadNwrite>},
    {handler::kNativeEraseMonadic, OnTaskTies<QuadNeraseMonadic>},
    {handler::kNativeTypeMonadic, OnTaskTies<QuadNtypeMonadic>},
    {handler::kNativeRead, OnTaskTies<QuadNread>},
    {handler::kNativeLock, OnTaskTies<QuadNlock>},
    {handler::kNativeSize, OnTaskTies<QuadNsize>},
    {handler::kNativeUntie, OnTaskTies<QuadNuntie>},
    {handler::kNativeNames, OnTaskTies<ListNativeTieNames>},
    {handler::kNativeNumbers, OnTaskTies<ListNativeTieNumbers>},
    {handler::kNativeErrorText, OnTaskTies<GetNativeErrorText>},
};

}  // namespace native_rows

inline constexpr ModuleRows kNativeFileRows{
    .name = "native files",
    .handlers = native_rows::kHandlers,
};

}  // namespace zelk
