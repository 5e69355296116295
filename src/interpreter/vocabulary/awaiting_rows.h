// Vocabulary rows whose module is not built yet: the file primitives and
// glyphs that are no function yet (applying one is SYNTAX ERROR).  The issue
// that builds a module moves its rows from here into the module.
#pragma once

#include "interpreter/engine/executor.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace awaiting_rows {

using namespace handler;

constexpr uint32_t kFilePrimitive =
    prop::kHasMonadic | prop::kHasDyadic | prop::kNumericRight | prop::kNumericLeft;

inline constexpr SymbolRow kSymbols[] = {
    {"⍐", 7, syn::kPrimitive, kFilePrimitive, kFileSetSizeLimit, kFileHold},
    {"⍗", 9, syn::kPrimitive, kFilePrimitive, kFileDeleteComponent, kFileErase},
    {"⍇", 11, syn::kPrimitive, kFilePrimitive, kFileRead, kFileQuery},
    {"⍈", 12, syn::kPrimitive, prop::kHasDyadic, kNoForm, kFileWrite},
    {"∩", 67, syn::kPrimitive, 0, kNonce, kNonce},
    {"_", 70, syn::kPrimitive, 0, kNonce, kNonce},
    {"∘", 74, syn::kPrimitive, 0, kNonce, kNonce},
    {"∪", 86, syn::kPrimitive, 0, kNonce, kNonce},
    {"⍵", 87, syn::kPrimitive, 0, kNonce, kNonce},
    {"⊢", 92, syn::kPrimitive, 0, kNonce, kNonce},
    {"≢", 104, syn::kForbidden, 0, kNonce, kNonce},
    {"⍸", 106, syn::kForbidden, 0, kNonce, kNonce},
    {"⌻", 107, syn::kForbidden, 0, kNonce, kNonce},
    {"⍂", 108, syn::kForbidden, 0, kNonce, kNonce},
    {"⍤", 109, syn::kForbidden, 0, kNonce, kNonce},
    {"⍥", 110, syn::kForbidden, 0, kNonce, kNonce},
    {"⊣", 124, syn::kPrimitive, 0, kNonce, kNonce},
    {"(unknown glyph)", 126, syn::kPrimitive, 0, kNonce, kNonce},
};

inline constexpr HandlerRow kHandlers[] = {
    {kFileWrite, nullptr},        {kFileRead, nullptr},  {kFileSetSizeLimit, nullptr},
    {kFileDeleteComponent, nullptr}, {kFileQuery, nullptr}, {kFileHold, nullptr},
    {kFileErase, nullptr},

};

}  // namespace awaiting_rows

inline constexpr ModuleRows kAwaitingRows{
    .name = "awaiting their modules",
    .symbols = awaiting_rows::kSymbols,
    .handlers = awaiting_rows::kHandlers,
};

}  // namespace zelk
