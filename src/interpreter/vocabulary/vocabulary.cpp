// The list of modules whose rows make the vocabulary, and the build-time
// check and assembly of their rows.
#include "interpreter/vocabulary/vocabulary.h"

#include "interpreter/commands/command_rows.h"
#include "interpreter/engine/engine_rows.h"
#include "interpreter/files/component_rows.h"
#include "interpreter/files/native_rows.h"
#include "interpreter/hostcalls/foreign_code_rows.h"
#include "interpreter/hostcalls/hostcalls_rows.h"
#include "interpreter/scalar/scalar_rows.h"
#include "interpreter/structural/structural_rows.h"
#include "interpreter/sysfn/name_service_rows.h"
#include "interpreter/sysfn/sysfn_rows.h"
#include "interpreter/vocabulary/awaiting_rows.h"

namespace zelk {

namespace {

// Every module that contributes rows, in any order.
constexpr ModuleRows kModules[] = {
    kEngineRows,  kScalarRows,     kStructuralRows,    kSystemFunctionRows,
    kCommandRows, kNativeFileRows, kComponentFileRows, kNameServiceRows,
    kHostCallRows, kForeignCodeRows,
    kAwaitingRows,
};

// Each check names what it found and where (a code, a place); the compiler
// shows both when one fails.
constexpr VocabularyCheck kCheck = CheckVocabulary(kModules);
static_assert(kCheck.fault != VocabularyFault::kSymbolClaimedTwice, "a symbol code has two rows");
static_assert(kCheck.fault != VocabularyFault::kHandlerClaimedTwice,
              "a handler code is claimed twice");
static_assert(kCheck.fault != VocabularyFault::kHandlerWithoutEntry,
              "a symbol row names a handler code that has no entry");
static_assert(kCheck.fault != VocabularyFault::kSystemNameWithoutEntry,
              "a system name's form names a handler code that has no entry");
static_assert(kCheck.fault != VocabularyFault::kActionWithoutEntry,
              "the reduction table holds a code that has no entry");
static_assert(kCheck.ok(), "the vocabulary rows are inconsistent (see kCheck)");

constexpr Vocabulary kVocabulary = AssembleVocabulary(kModules);

}  // namespace

const Vocabulary& InterpreterVocabulary() { return kVocabulary; }

std::span<const ModuleRows> InterpreterModules() { return kModules; }

}  // namespace zelk
