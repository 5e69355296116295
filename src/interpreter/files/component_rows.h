// The vocabulary rows of the component-file functions: the routine behind
// each of their handler codes, on the task's own component files.
#pragma once

#include "interpreter/engine/handler_codes.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/files/component_functions.h"
#include "interpreter/files/component_task.h"

namespace zelk {

namespace component_rows {

// A ⎕F function as a handler: its arguments are in the descriptors, its
// files are the task's.
template <void (*Function)(Workspace&, TaskComponentFiles&)>
void OnTaskFiles(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  Function(ws, ComponentFilesOf(ws));
}

inline constexpr HandlerRow kHandlers[] = {
    {handler::kFileWriteComponent, OnTaskFiles<QuadFwrite>},
    {handler::kFileAppendComponent, OnTaskFiles<QuadFappend>},
    {handler::kFileReplaceComponent, OnTaskFiles<QuadFreplace>},
    {handler::kFileRename, OnTaskFiles<QuadFrename>},
    {handler::kFileResize, OnTaskFiles<QuadFresize>},
    {handler::kFileSetAccess, OnTaskFiles<QuadFstac>},
    {handler::kFileCreate, OnTaskFiles<QuadFcreate>},
    {handler::kFileTie, OnTaskFiles<QuadFtie>},
    {handler::kFileShareTie, OnTaskFiles<QuadFstie>},
    {handler::kFileEraseDyadic, OnTaskFiles<QuadFeraseDyadic>},
    {handler::kFileDuplicate, OnTaskFiles<QuadFdup>},
    {handler::kFileCompactSize, OnTaskFiles<QuadFcsize>},
    {handler::kFileDeleteComponents, OnTaskFiles<QuadFdelete>},
    {handler::kFileDropComponents, OnTaskFiles<QuadFdrop>},
    {handler::kFileEraseFile, OnTaskFiles<QuadFeraseMonadic>},
    {handler::kFileHoldTies, OnTaskFiles<QuadFhold>},
    {handler::kFileLibrary, OnTaskFiles<QuadFlib>},
    {handler::kFileReadAccess, OnTaskFiles<QuadFrdac>},
    {handler::kFileReadComponentInfo, OnTaskFiles<QuadFrdci>},
    {handler::kFileReadFileInfo, OnTaskFiles<QuadFrdfi>},
    {handler::kFileReadComponent, OnTaskFiles<QuadFread>},
    {handler::kFileSize, OnTaskFiles<QuadFsize>},
    {handler::kFileUntie, OnTaskFiles<QuadFuntie>},
    {handler::kFileError, OnTaskFiles<QuadFerror>},
    {handler::kQuadFnames, OnTaskFiles<QuadFnames>},
    {handler::kQuadFnums, OnTaskFiles<QuadFnums>},
};

}  // namespace component_rows

inline constexpr ModuleRows kComponentFileRows{
    .name = "component files",
    .handlers = component_rows::kHandlers,
};

}  // namespace zelk
