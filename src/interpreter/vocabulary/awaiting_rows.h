// Vocabulary rows whose module is not built yet: glyphs that are no
// function yet (applying one is SYNTAX ERROR).  The issue that builds a
// module moves its rows from here into the module.
#pragma once

#include "interpreter/engine/executor.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace awaiting_rows {

using namespace handler;

inline constexpr SymbolRow kSymbols[] = {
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

}  // namespace awaiting_rows

inline constexpr ModuleRows kAwaitingRows{
    .name = "awaiting their modules",
    .symbols = awaiting_rows::kSymbols,
};

}  // namespace zelk
