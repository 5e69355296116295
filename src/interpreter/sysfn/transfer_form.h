// The transfer form (⎕TF): a named object as one line of text from which it
// can be rebuilt, and the object rebuilt from such a line.  Form 1 writes
// the letter forms (N and C for simple variables, F for functions); form 2
// an APL expression that rebuilds a variable, or the ⎕FX expression of a
// function.  The workspace-file commands use the same routines.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

// An APL expression that rebuilds the value at `value` exactly: shape,
// element types as far as the language tells them apart, and the
// prototypes of empty arrays.  Numbers are written so that they read back as
// the same doubles.  SYSTEM LIMIT when items nest more than 100 levels deep,
// WS FULL when the text would not fit the free workspace.  False (with
// nothing written) for a value that holds what text cannot rebuild.
bool ValueExpressionText(Workspace& ws, uint32_t value, std::vector<uint8_t>* text);

// A ⎕TF text of either form for the named object, or nothing when the name
// has no value that form can write.  `fileMode` is the transfer-file layout:
// form 2 writes simple variables in the letter form, and puts the letter A
// before a nested variable and F and the name before a function.
std::vector<uint8_t> TransferText(Workspace& ws, int form, const std::vector<uint8_t>& name,
                                  bool fileMode);

// Gives the array owned by the top stack entry to the name, a user name or
// a fixed system variable (through that variable's own check), and pops
// the entry.  False, the array released, when the name cannot take it.
bool DefineTransferredValue(Workspace& ws, const std::vector<uint8_t>& name);

// Defines the object of a letter-form text (N, C, or F with its rows) as
// form 1 does, running nothing.  False when nothing was defined.
bool DefineFromLetterForms(Workspace& ws, const std::vector<uint8_t>& text);

// A ⎕TF ← A ⎕TF R.
void QuadTf(Workspace& ws, uint32_t left, uint32_t right, uint32_t functionEntry,
            uint32_t propertyWord);

}  // namespace zelk
