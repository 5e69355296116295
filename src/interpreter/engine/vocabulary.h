// The vocabulary registry: the rows through which the modules above the
// engine tell it their primitives, handlers, system names and system
// commands, the one table they are assembled into, and its lookups.
//
// The engine never names a function of a module above it.  Each module
// exports its rows (a header of inline constexpr arrays and one ModuleRows
// value); the vocabulary unit, above every module, lists the modules,
// assembles their rows into one Vocabulary at build time and checks them
// there (CheckVocabulary).  A task reaches the assembled table through its
// Workspace.  A code whose row carries no handler yet is an empty entry:
// reaching it raises NONCE ERROR.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "interpreter/engine/handler_codes.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/parse_tables.h"
#include "interpreter/engine/property_word.h"

namespace zelk {

class Workspace;

// --- the rows -----------------------------------------------------------------

// A primitive's handler: both argument objects (0 for an absent left), the
// function entry's offset and the property word; it leaves its result on the
// stack top.
using PrimitiveHandler = void (*)(Workspace& ws, uint32_t leftObject, uint32_t rightObject,
                                  uint32_t functionEntry, uint32_t propertyWord);
// An action of the executor: returns the next execution state.
using ActionHandler = int (*)(Workspace& ws);

// One symbol code: the syntactic class its token has and, for a function,
// its property word and the HandlerCodes of its two forms.  A scalar
// function's form names no handler (handler::kNoForm): the property word
// routes it to the scalar functions.  Codes no row claims are forbidden
// tokens, no functions.
struct SymbolRow {
  const char* glyph;        // as typed; a word in parentheses for a non-glyph token
  uint8_t code;             // token byte / 2, the glyph's internal code (≡ … ⌷: less 64)
  uint8_t syntacticClass;   // syn::
  uint32_t property = 0;    // PrimitivePropertyWord of prop:: bits; 0: no function
  uint16_t monadic = handler::kNoForm;
  uint16_t dyadic = handler::kNoForm;
};

// A dyadic primitive's short way for some arguments, tried on a plain call
// (no operator, axis or selective assignment) before the arguments are
// loaded: it reads the two argument entries in place and, for arguments it
// serves, leaves on the stack the result the handler would make of them and
// answers state 2 (or goes on as far as the executor would, and answers the
// state reached).  Anything else it leaves untouched (kShortWayDeclined) to
// the handler, which also raises every error.
using PrimitiveShortWay = int (*)(Workspace& ws, uint32_t leftEntry, uint32_t rightEntry);
constexpr int kShortWayDeclined = -1;

// The routine behind a primitive's HandlerCode; null while it is not built
// (an empty entry: NONCE ERROR); and its short way, if it has one.
struct HandlerRow {
  uint16_t code;
  PrimitiveHandler run;
  PrimitiveShortWay shortWay = nullptr;
};

// The routine behind a reduction action's HandlerCode (the codes the
// reduction table holds); null for an empty entry.
struct ActionRow {
  uint16_t code;
  ActionHandler run;
};

// The points at which the executor and the dispatch hand over to a module
// that is not the engine.  A seam with no handler raises NONCE ERROR.
enum class Seam : uint8_t {
  kResumeSuspendedParenthesis,  // the ) that ends a selective assignment's target
  kBeginSelectiveAssignment,    // (name f ...)←
  kBeginIndexedSelectiveAssignment,  // (name[I])← and ((f name)[I])←: the name lies further left
  kPlaceSelectiveStandIn,       // the executor has read that name
  kLeftBracket,                 // a [ over its contents: they become an index list
  kLeftParenthesis,             // a ( over a list separated by semicolons
  kPrepareIndexedSystemVariable,  // ⎕LX[I]← and ⎕FC[I]←
  kSplitStrandForOperand,       // a strand right of a defined dyadic operator
  kEachMonadic,                 // the operators applied
  kEachDyadic,
  kReduceScanMonadic,
  kReduceNWise,
  kOuterProduct,
  kInnerProduct,
  kCallExternalFunction,  // a function ⎕NA declared: the call pushes its result
  kCount
};

struct SeamRow {
  Seam seam;
  ActionHandler run;
};

// Resume codes of a resume frame (a multiple of 4 up to 52; 44 is never a
// resume frame's code): what goes on after a called function returns into
// an operator or a selective assignment.
constexpr uint8_t kLastResumeCode = resumecode::kEventWait;
constexpr uint8_t kSelectiveAssignmentResumeCode = resumecode::kSelectiveAssignment;
struct ResumeRow {
  uint8_t code;
  ActionHandler run;
  // The frame's words that hold owner slots (resumeframe::WordBit): a
  // workspace saved with the frame on its stack and loaded at another size
  // moves every such slot that lies on the stack along with it.
  uint32_t ownerSlotWords = resumeframe::kArgumentOwnerWords;
  // What each of the frame's kEntries words holds; a row that declares
  // nothing has its frames refused by the loader.
  const resumeframe::WordKind* words = nullptr;
};

// The scalar functions' element work over loaded descriptors into the
// allocated result: 0 when the result is complete, nonzero when an integer
// result overflowed.
using ScalarApplier = int (*)(Workspace& ws);
// A dyadic scalar function (the symbol code times four) on two single simple
// numbers, given as the workspace offsets and element types of their data
// and the shape flags a loaded descriptor would hold: the typed loop the
// array drivers would choose writes the one element of a result of the given
// type at `out`, a workspace offset with room for 8 bytes.  0 when done;
// anything else (no typed loop serves the pair, an integer result that does
// not fit) leaves the work to the array drivers.
struct SingleScalarPair {
  uint32_t symbolTimesFour;
  uint32_t property;
  uint32_t left;
  uint32_t right;
  uint32_t out;
  uint8_t leftType;
  uint8_t rightType;
  uint8_t leftFlags;
  uint8_t rightFlags;
  uint8_t resultType;
};
using SingleScalarApplier = int (*)(Workspace& ws, const SingleScalarPair& pair);
struct ScalarApplication {
  ScalarApplier monadic = nullptr;
  ScalarApplier dyadic = nullptr;
  ScalarApplier monadicNested = nullptr;
  ScalarApplier dyadicNested = nullptr;
  // A dyadic scalar function with an axis; the function entry names the axis.
  int (*withAxis)(Workspace& ws, uint32_t functionEntry) = nullptr;
  SingleScalarApplier dyadicSingle = nullptr;
  // dyadicSingle for the pairs it answers without raising an error: nonzero,
  // with nothing raised, for the rest.
  SingleScalarApplier dyadicSingleQuiet = nullptr;
};

// A system name (a ⎕ name other than the ten fixed system variables): its
// place in the table (which fixes its code, 4 × place, kept in symbol
// records), spelling in internal codes, flags and the handler codes of its
// niladic, monadic and dyadic forms.
constexpr int kSystemNameBytes = 12;
constexpr int kMaxSystemNames = 256;
namespace quadflag {
constexpr uint16_t kFunction = 0x01;     // takes arguments (symbol kind 9, else 6)
constexpr uint16_t kNestedRight = 0x02;  // the right argument may be nested
constexpr uint16_t kNestedLeft = 0x04;   // the left argument may be nested
}  // namespace quadflag
struct SystemNameRow {
  uint16_t place;
  std::array<uint8_t, kSystemNameBytes> name;  // ⎕ (76), letters and digits, zero padded
  uint16_t flags;
  uint32_t niladic;
  uint32_t monadic;
  uint32_t dyadic;
};

// A system command: the first four characters of its word, folded to
// capitals (a shorter word is followed by a blank and zeros), the flags that
// say which argument form the command entry reads (cmdflag::,
// command_entry.h), and the routine of each form: nothing after the word,
// one number, size, name or file name, and a list.  A form without a
// routine is INCORRECT COMMAND.  A routine returns what the command entry
// returns (ExecuteSystemCommand).  Rows are searched in their order.
constexpr int kCommandWordBytes = 4;
using CommandWord = std::array<uint8_t, kCommandWordBytes>;
struct CommandArguments;
using CommandHandler = int (*)(Workspace& ws, const CommandArguments& arguments);
struct CommandRow {
  CommandWord word;
  uint16_t flags;
  CommandHandler bare;  // nothing follows the word
  CommandHandler one;   // one number, size, name or file name
  CommandHandler list;  // a list of names or numbers
};

// Whether the value of a :Case (for a :CaseList, any item of its list)
// matches the selected value, by the rules of match; the module that builds
// match gives it.
using CaseMatcher = bool (*)(Workspace& ws, uint32_t selected, uint32_t caseValue, bool eachItem);

// Everything one module contributes.
struct ModuleRows {
  const char* name;
  std::span<const SymbolRow> symbols{};
  std::span<const HandlerRow> handlers{};
  std::span<const ActionRow> actions{};
  std::span<const SeamRow> seams{};
  std::span<const ResumeRow> resumes{};
  std::span<const SystemNameRow> systemNames{};
  std::span<const CommandRow> commands{};
  std::span<const ScalarApplication> scalarApplication{};  // at most one, from one module
  std::span<const CaseMatcher> caseMatch{};                 // at most one, from one module
};

// --- the assembled table ------------------------------------------------------------

// A symbol's entry in the three per-symbol tables.
struct PrimitiveEntry {
  uint32_t property = 0;                 // PrimitivePropertyWord
  uint16_t monadic = handler::kNoForm;   // MonadicPrimitiveTable
  uint16_t dyadic = handler::kNoForm;    // DyadicPrimitiveTable
};

constexpr int kSymbolCodes = 128;
constexpr size_t kMaxCommands = 64;
constexpr int kModuleCount = handler::kLastModule - handler::kFirstModule + 1;

template <typename Run>
using HandlerTable = std::array<std::array<Run, 256>, kModuleCount>;

struct Vocabulary {
  std::array<PrimitiveEntry, kSymbolCodes> primitives{};
  std::array<uint8_t, kSymbolCodes> classBySymbol{};  // `ClassBySymbol`
  HandlerTable<PrimitiveHandler> handlers{};
  HandlerTable<PrimitiveShortWay> shortWays{};
  HandlerTable<ActionHandler> actions{};
  // The routine of the reduction action of each pair of top classes the
  // reduction table covers, found once in `actions`: the parse step calls it
  // without looking the code up.
  std::array<std::array<ActionHandler, parse_tables::kSecondClasses>, syn::kCount> reductions{};
  std::array<ActionHandler, size_t(Seam::kCount)> seams{};
  std::array<ActionHandler, kLastResumeCode / 4 + 1> resumes{};
  std::array<uint32_t, kLastResumeCode / 4 + 1> resumeOwnerSlotWords{};
  std::array<const resumeframe::WordKind*, kLastResumeCode / 4 + 1> resumeWords{};
  std::array<SystemNameRow, kMaxSystemNames> systemNames{};
  int systemNameCount = 0;  // places 0 to count - 1 are filled
  std::array<CommandRow, kMaxCommands> commands{};
  size_t commandCount = 0;
  ScalarApplication scalarApplication{};
  CaseMatcher caseMatch = nullptr;
};

// What CheckVocabulary found wrong, and the code (symbol code, HandlerCode,
// seam, resume code, system-name place) it found it at.
enum class VocabularyFault : uint8_t {
  kNone,
  kSymbolClaimedTwice,        // two rows for one symbol code
  kSymbolCodeOutOfRange,
  kHandlerClaimedTwice,       // two handler or action rows for one HandlerCode
  kHandlerOutsideModules,     // a row's code names no module
  kHandlerWithoutEntry,       // a symbol row names a code no handler row has
  kActionWithoutEntry,        // the reduction table holds a code no action row has
  kSeamClaimedTwice,
  kResumeCodeInvalid,         // not a multiple of 4 up to 52, or 44
  kResumeClaimedTwice,
  kSystemNamePlaceInvalid,    // at or beyond kMaxSystemNames
  kSystemNameClaimedTwice,    // two rows for one place
  kSystemNameMissing,         // a gap among the places
  kSystemNameWithoutEntry,    // a system name's form names a code no handler row has
  kCommandClaimedTwice,       // two rows for one command word
  kTooManyCommands,           // more than kMaxCommands
  kScalarApplicationTwice,    // two modules give the scalar application
  kCaseMatchTwice,            // two modules give the :Case comparison
};

struct VocabularyCheck {
  VocabularyFault fault = VocabularyFault::kNone;
  uint32_t at = 0;
  constexpr bool ok() const { return fault == VocabularyFault::kNone; }
};

namespace vocabulary_detail {

// Codes a symbol row may name without a handler row: the dispatch itself
// answers them.
constexpr bool AnsweredByDispatch(uint16_t code) {
  return code == handler::kNoForm || code == handler::kNonce ||
         code == handler::kSyntaxNotFunction;
}

constexpr bool InModules(uint16_t code) {
  const uint8_t module = handler::ModuleOf(code);
  return module >= handler::kFirstModule && module <= handler::kLastModule;
}

template <typename Row, typename Key>
constexpr int CountRows(std::span<const ModuleRows> modules,
                        std::span<const Row> ModuleRows::*rows, Key key, Key Row::*field) {
  int n = 0;
  for (const ModuleRows& m : modules)
    for (const Row& r : m.*rows)
      if (r.*field == key) ++n;
  return n;
}

// How many rows claim each symbol code, each HandlerCode of the modules and
// each system-name place: counted once, so that the check stays linear in the number of rows
// (a compiler's budget for evaluating it is finite).
struct Claims {
  std::array<uint8_t, kSymbolCodes> symbols{};
  std::array<std::array<uint8_t, 256>, kModuleCount> handlers{};
  std::array<std::array<uint8_t, 256>, kModuleCount> actions{};
  std::array<uint8_t, kMaxSystemNames> places{};

  static constexpr uint8_t& At(std::array<std::array<uint8_t, 256>, kModuleCount>& table,
                               uint16_t code) {
    return table[handler::ModuleOf(code) - handler::kFirstModule][code & 0xFF];
  }
  constexpr uint8_t HandlersOf(uint32_t code) {
    return code <= 0xFFFF && InModules(uint16_t(code)) ? At(handlers, uint16_t(code)) : 0;
  }
  constexpr uint8_t ActionsOf(uint32_t code) {
    return code <= 0xFFFF && InModules(uint16_t(code)) ? At(actions, uint16_t(code)) : 0;
  }
};

}  // namespace vocabulary_detail

// Checks the rows of all modules: every symbol code, HandlerCode, seam,
// resume code, system-name place and command word claimed once; every code a
// symbol row or a system name's form names has a handler row (or is answered
// by the dispatch); every code the reduction table can produce has an action
// row; every system-name place filled.
constexpr VocabularyCheck CheckVocabulary(std::span<const ModuleRows> modules) {
  using namespace vocabulary_detail;
  using F = VocabularyFault;
  Claims claims;
  for (const ModuleRows& m : modules) {
    for (const SymbolRow& r : m.symbols) {
      if (r.code >= kSymbolCodes) return {F::kSymbolCodeOutOfRange, r.code};
      ++claims.symbols[r.code];
    }
    for (const HandlerRow& r : m.handlers) {
      if (!InModules(r.code)) return {F::kHandlerOutsideModules, r.code};
      ++Claims::At(claims.handlers, r.code);
    }
    for (const ActionRow& r : m.actions) {
      if (!InModules(r.code)) return {F::kHandlerOutsideModules, r.code};
      ++Claims::At(claims.actions, r.code);
    }
    for (const SystemNameRow& r : m.systemNames) {
      if (r.place >= kMaxSystemNames) return {F::kSystemNamePlaceInvalid, r.place};
      ++claims.places[r.place];
    }
  }
  for (uint8_t top = 0; top < syn::kCount; ++top)
    for (uint8_t second = 0; second < kReductionSecondClasses; ++second) {
      const uint16_t code = ReductionAction(top, second);
      if (claims.ActionsOf(code) == 0) return {F::kActionWithoutEntry, code};
    }
  for (const ModuleRows& m : modules) {
    for (const SymbolRow& r : m.symbols) {
      if (claims.symbols[r.code] > 1) return {F::kSymbolClaimedTwice, r.code};
      for (uint16_t code : {r.monadic, r.dyadic})
        if (!AnsweredByDispatch(code) && claims.HandlersOf(code) == 0)
          return {F::kHandlerWithoutEntry, code};
    }
    for (const HandlerRow& r : m.handlers)
      if (claims.HandlersOf(r.code) + claims.ActionsOf(r.code) > 1)
        return {F::kHandlerClaimedTwice, r.code};
    for (const ActionRow& r : m.actions)
      if (claims.ActionsOf(r.code) > 1) return {F::kHandlerClaimedTwice, r.code};
    for (const SeamRow& r : m.seams)
      if (CountRows(modules, &ModuleRows::seams, r.seam, &SeamRow::seam) > 1)
        return {F::kSeamClaimedTwice, uint32_t(r.seam)};
    for (const ResumeRow& r : m.resumes) {
      if (r.code > kLastResumeCode || r.code % 4 != 0 || r.code == kSelectiveAssignmentResumeCode)
        return {F::kResumeCodeInvalid, r.code};
      if (CountRows(modules, &ModuleRows::resumes, r.code, &ResumeRow::code) > 1)
        return {F::kResumeClaimedTwice, r.code};
    }
    for (const SystemNameRow& r : m.systemNames) {
      if (claims.places[r.place] > 1) return {F::kSystemNameClaimedTwice, r.place};
      for (uint32_t code : {r.niladic, r.monadic, r.dyadic})
        if (code != handler::kNonce && code != handler::kValence && claims.HandlersOf(code) == 0)
          return {F::kSystemNameWithoutEntry, code};
    }
    for (const CommandRow& r : m.commands)
      if (CountRows(modules, &ModuleRows::commands, r.word, &CommandRow::word) > 1)
        return {F::kCommandClaimedTwice, uint32_t(r.word[0]) << 24 | uint32_t(r.word[1]) << 16 |
                                             uint32_t(r.word[2]) << 8 | r.word[3]};
  }
  size_t systemNames = 0;
  for (const ModuleRows& m : modules) systemNames += m.systemNames.size();
  for (uint16_t place = 0; place < systemNames; ++place)
    if (claims.places[place] == 0) return {F::kSystemNameMissing, place};
  size_t commands = 0;
  for (const ModuleRows& m : modules) commands += m.commands.size();
  if (commands > kMaxCommands) return {F::kTooManyCommands, uint32_t(commands)};
  size_t scalarApplications = 0;
  for (const ModuleRows& m : modules) scalarApplications += m.scalarApplication.size();
  if (scalarApplications > 1) return {F::kScalarApplicationTwice, 0};
  size_t caseMatches = 0;
  for (const ModuleRows& m : modules) caseMatches += m.caseMatch.size();
  if (caseMatches > 1) return {F::kCaseMatchTwice, 0};
  return {};
}

// The one table of the rows of all modules.  Codes no symbol row claims are
// forbidden tokens with property word 0.
constexpr Vocabulary AssembleVocabulary(std::span<const ModuleRows> modules) {
  Vocabulary v{};
  for (uint8_t& c : v.classBySymbol) c = syn::kForbidden;
  for (const ModuleRows& m : modules) {
    for (const SymbolRow& r : m.symbols) {
      v.classBySymbol[r.code] = r.syntacticClass;
      v.primitives[r.code] = PrimitiveEntry{r.property, r.monadic, r.dyadic};
    }
    for (const HandlerRow& r : m.handlers) {
      v.handlers[handler::ModuleOf(r.code) - handler::kFirstModule][r.code & 0xFF] = r.run;
      v.shortWays[handler::ModuleOf(r.code) - handler::kFirstModule][r.code & 0xFF] = r.shortWay;
    }
    for (const ActionRow& r : m.actions)
      v.actions[handler::ModuleOf(r.code) - handler::kFirstModule][r.code & 0xFF] = r.run;
    for (const SeamRow& r : m.seams) v.seams[size_t(r.seam)] = r.run;
    for (const ResumeRow& r : m.resumes) {
      v.resumes[r.code / 4] = r.run;
      v.resumeOwnerSlotWords[r.code / 4] = r.ownerSlotWords;
      v.resumeWords[r.code / 4] = r.words;
    }
    for (const SystemNameRow& r : m.systemNames) {
      v.systemNames[r.place] = r;
      ++v.systemNameCount;
    }
    for (const CommandRow& r : m.commands) v.commands[v.commandCount++] = r;
    for (const ScalarApplication& a : m.scalarApplication) v.scalarApplication = a;
    for (const CaseMatcher c : m.caseMatch) v.caseMatch = c;
  }
  for (uint8_t top = 0; top < syn::kCount; ++top)
    for (uint8_t second = 0; second < parse_tables::kSecondClasses; ++second) {
      const uint16_t code = ReductionAction(top, second);
      if (vocabulary_detail::InModules(code))
        v.reductions[top][second] =
            v.actions[handler::ModuleOf(code) - handler::kFirstModule][code & 0xFF];
    }
  return v;
}

// --- lookups -------------------------------------------------------------------------

// The per-symbol entry of a symbol code.
const PrimitiveEntry& PrimitiveTableEntry(const Workspace& ws, uint8_t symbolCode);

// The handler behind a primitive's code, or null for an empty entry.
PrimitiveHandler FindPrimitiveHandler(const Workspace& ws, uint16_t code);
// The short way of a primitive's code, or null.
PrimitiveShortWay FindPrimitiveShortWay(const Workspace& ws, uint16_t code);

// Runs the reduction action of a code; NONCE ERROR for an empty entry.
int RunReductionAction(Workspace& ws, uint16_t code);
// Runs the reduction action of the two top classes: RunReductionAction of
// ReductionAction(topClass, secondClass).
int RunReduction(Workspace& ws, uint8_t topClass, uint8_t secondClass);

// Hands over at a seam; NONCE ERROR when no module has filled it.
int RunSeam(Workspace& ws, Seam seam);

// The handler of a resume code, or null.
ActionHandler FindResumeHandler(const Workspace& ws, uint32_t resumeCode);

// The place of the system name whose spelling equals the 12 bytes given, or
// -1.  The caller folds the letters as the tokenizer does.
int FindSystemNameRow(const Vocabulary& vocabulary, const uint8_t* name12);

// Whether a folded spelling must be left unfolded: a system name spelt with
// small letters that the table holds as such (⎕a ⎕b ⎕i ⎕y).  `name12` is the
// unfolded name.
bool IsSmallLetterSystemName(const Vocabulary& vocabulary, const uint8_t* name12);

// What a system name spelt as text names: one of the sixteen fixed records
// (the classic system variables), a row of the system-name table, or
// neither.  Names of up to three characters are compared with the fixed
// records with their letters folded to capitals; the table is searched with
// every letter folded except in the small-letter names it holds as such (⎕a
// ⎕b ⎕i ⎕y).  `spelling` is the name as the table (or the record) holds it.
struct SystemNameMatch {
  int fixedRecord = -1;
  int place = -1;
  std::array<uint8_t, kSystemNameBytes> spelling{};
};
// `name` starts with the ⎕; a name longer than kSystemNameBytes matches
// nothing.  The tokenizer and the lookup of names given as text both use it,
// so that a name means the same wherever it is written.
SystemNameMatch MatchSystemName(const Workspace& ws, const uint8_t* name, uint32_t length);

// The command row of a command word, or null.
const CommandRow* FindCommandRow(const Vocabulary& vocabulary, const CommandWord& word);

}  // namespace zelk
