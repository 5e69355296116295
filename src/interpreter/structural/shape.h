// The shape family: shape (monadic ⍴), reshape (dyadic ⍴), ravel (monadic ,
// and ⍪, with an optional axis) and the index generator (monadic ⍳), which
// makes a lazy index vector for the right side of :In.
//
// Each is a primitive handler of the mixed-functions module: it receives the
// argument objects with the descriptors loaded and leaves its result owned by
// a new stack entry.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// Handler codes of the mixed-functions module served here.
// The :In keyword as the executor holds it in the result register.
namespace inkeyword {
constexpr uint8_t kTag = 3;
constexpr uint8_t kToken = 247;
}  // namespace inkeyword

void Shape(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
           uint32_t propertyWord);
void Reshape(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
             uint32_t propertyWord);
// Reshape's short way: one length (a boolean or integer scalar or
// one-element vector) and a single simple number, read from their entries.
int ReshapeSingleNumbers(Workspace& ws, uint32_t leftEntry, uint32_t rightEntry);
void Ravel(Workspace& ws, uint32_t leftObject, uint32_t rightObject, uint32_t functionEntry,
           uint32_t propertyWord);
void IndexGenerator(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                    uint32_t functionEntry, uint32_t propertyWord);

// Fills the result just allocated (described by the result descriptor, with
// `count` elements) from the right argument's elements in ravel order,
// repeated cyclically; an empty right argument gives its fill element.
void FillByCycling(Workspace& ws, uint64_t count);

}  // namespace zelk
