// The vocabulary rows of the functions that reach host services: the
// file-access primitives, the host-request system functions and the
// windowing interface's.
#pragma once

#include "interpreter/engine/handler_codes.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/hostcalls/file_primitives.h"
#include "interpreter/hostcalls/host_functions.h"
#include "interpreter/hostcalls/sql_functions.h"
#include "interpreter/hostcalls/window_functions.h"

namespace zelk {

namespace hostcalls_rows {

using namespace handler;

constexpr uint32_t kFilePrimitive =
    prop::kHasMonadic | prop::kHasDyadic | prop::kNumericRight | prop::kNumericLeft;

inline constexpr SymbolRow kSymbols[] = {
    {"⍐", 7, syn::kPrimitive, kFilePrimitive, kFileSetSizeLimit, kFileHold},
    {"⍗", 9, syn::kPrimitive, kFilePrimitive, kFileDeleteComponent, kFileErase},
    {"⍇", 11, syn::kPrimitive, kFilePrimitive, kFileRead, kFileQuery},
    {"⍈", 12, syn::kPrimitive, prop::kHasDyadic, kNoForm, kFileWrite},
};

inline constexpr HandlerRow kHandlers[] = {
    {kFileRead, FilePrimitiveRead},
    {kFileQuery, FilePrimitiveQuery},
    {kFileWrite, FilePrimitiveWrite},
    {kFileDeleteComponent, FilePrimitiveDeleteComponent},
    {kFileErase, FilePrimitiveEraseFile},
    {kFileSetSizeLimit, FilePrimitiveSetSizeLimit},
    {kFileHold, FilePrimitiveHold},
    {kQuadHost, QuadHostMonadic},
    {kQuadHostDyadic, QuadHostDyadic},
    {handler::kQuadDl, QuadDl},
    {handler::kQuadTr, QuadTr},
    {handler::kQuadHc, QuadHc},
    {kQuadLib, QuadLibMonadic},
    {kQuadLibDyadic, QuadLibDyadic},
    {kQuadSql, QuadSqlMonadic},
    {kQuadSqlDyadic, QuadSqlDyadic},
    {kQuadWi, QuadWiMonadic},
    {kQuadWiDyadic, QuadWiDyadic},
    {kQuadWe, QuadWeMonadic},
    {kQuadWeDyadic, QuadWeDyadic},
    {kQuadEv, QuadEv},
    {kQuadWself, QuadWself},
    {kQuadWarg, QuadWarg},
};

// ⎕WE keeps the owner slot of its right argument in its initial words.
// ⎕WE's frame: the wait (a count of milliseconds, any number), the code of
// ⎕WE in the progress word, and the holder of the argument in both initial
// words.  The descriptor words keep what the descriptors last held, which
// ⎕WE never reads: they may name arrays long released.
inline constexpr resumeframe::WordKind kEventWaitWords[resumeframe::kEntries] = {
    resumeframe::WordKind::kCode,    resumeframe::WordKind::kAnyBits, resumeframe::WordKind::kAnyBits,
    resumeframe::WordKind::kUnread,  resumeframe::WordKind::kUnread,  resumeframe::WordKind::kUnread,
    resumeframe::WordKind::kUnread,  resumeframe::WordKind::kUnread,  resumeframe::WordKind::kUnread,
    resumeframe::WordKind::kUnread,  resumeframe::WordKind::kUnread,  resumeframe::WordKind::kUnread,
    resumeframe::WordKind::kUnread,  resumeframe::WordKind::kUnread,  resumeframe::WordKind::kUnread,
    resumeframe::WordKind::kHolder,  resumeframe::WordKind::kHolder};

inline constexpr ResumeRow kResumes[] = {
    {resumecode::kEventWait, QuadWeResume,
     resumeframe::kArgumentOwnerWords | resumeframe::WordBit(resumeframe::kInitial) |
         resumeframe::WordBit(resumeframe::kInitialAgain),
     kEventWaitWords},
};

}  // namespace hostcalls_rows

inline constexpr ModuleRows kHostCallRows{
    .name = "host calls",
    .symbols = hostcalls_rows::kSymbols,
    .handlers = hostcalls_rows::kHandlers,
    .resumes = hostcalls_rows::kResumes,
};

}  // namespace zelk
