// The vocabulary of the interpreter: the rows of every module above the
// engine, assembled into the one table a task speaks.  A new module adds its
// ModuleRows to the list in vocabulary.cpp.
#pragma once

#include <span>

#include "interpreter/engine/vocabulary.h"

namespace zelk {

// The assembled table; checked when it was built.
const Vocabulary& InterpreterVocabulary();

// The rows it was assembled from, module by module.
std::span<const ModuleRows> InterpreterModules();

}  // namespace zelk
