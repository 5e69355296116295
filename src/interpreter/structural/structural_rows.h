// The vocabulary rows of the structural primitives, the operators and
// indexing: their symbols, the routines behind their handler codes (null
// where a primitive is not built yet), the reduction actions of brackets and
// operators, and the seams of bracket lists, indexed and selective
// assignment.
#pragma once

#include "interpreter/engine/executor.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/structural/axis.h"
#include "interpreter/structural/catenate.h"
#include "interpreter/structural/decode_encode.h"
#include "interpreter/structural/derived_functions.h"
#include "interpreter/structural/disclose.h"
#include "interpreter/structural/each.h"
#include "interpreter/structural/enclose.h"
#include "interpreter/structural/first_pick.h"
#include "interpreter/structural/grade.h"
#include "interpreter/structural/indexed_assignment.h"
#include "interpreter/structural/indexing.h"
#include "interpreter/structural/inner_product.h"
#include "interpreter/structural/match.h"
#include "interpreter/structural/outer_product.h"
#include "interpreter/structural/partition.h"
#include "interpreter/structural/reduce.h"
#include "interpreter/structural/replicate.h"
#include "interpreter/structural/roll_deal.h"
#include "interpreter/structural/rotate.h"
#include "interpreter/structural/scan.h"
#include "interpreter/structural/searching.h"
#include "interpreter/structural/selective_assignment.h"
#include "interpreter/structural/shape.h"
#include "interpreter/structural/squad.h"
#include "interpreter/structural/take_drop.h"
#include "interpreter/structural/transpose.h"

namespace zelk {

namespace structural_rows {

using namespace prop;

constexpr uint32_t kBothForms = kHasMonadic | kHasDyadic;
constexpr uint32_t kSelectable = kSelectiveTarget;  // may take a selective-assignment target

inline constexpr SymbolRow kSymbols[] = {
    {"⍒", 16, syn::kPrimitive, kBothForms | kOperatorFlag08, handler::kGradeDown,
     handler::kCollatedGradeDown},
    {"⍋", 17, syn::kPrimitive, kBothForms | kOperatorFlag08, handler::kGradeUp,
     handler::kCollatedGradeUp},
    {"⌽", 18, syn::kPrimitive, kSelectable | kNumericLeft | kBothForms, handler::kReverse,
     handler::kRotate},
    {"⍉", 19, syn::kPrimitive, kSelectable | kNumericLeft | kBothForms, handler::kTransposeMonadic,
     handler::kTransposeDyadic},
    {"⊖", 20, syn::kPrimitive, kSelectable | kFirstAxis | kNumericLeft | kBothForms,
     handler::kReverse, handler::kRotate},
    {"⍀", 26, syn::kSlash, kSelectable | kFirstAxis | kNumericLeft | kHasDyadic,
     handler::kNoForm, handler::kExpand},
    {"⌿", 27, syn::kSlash, kSelectable | kFirstAxis | kNumericLeft | kHasDyadic,
     handler::kNoForm, handler::kReplicate},
    {"¨", 33, syn::kEach, 0, handler::kNonce, handler::kNonce},  // an operator, never applied
    {",", 44, syn::kPrimitive, kSelectable | kBothForms, handler::kRavel, handler::kCatenate},
    {".", 46, syn::kDot},
    {"/", 47, syn::kSlash, kSelectable | kNumericLeft | kHasDyadic, handler::kNoForm,
     handler::kReplicate},
    {"\\", 63, syn::kSlash, kSelectable | kNumericLeft | kHasDyadic, handler::kNoForm,
     handler::kExpand},
    {"⊥", 66, syn::kPrimitive, kNumericLeft | kNumericRight | kHasDyadic | kOperatorFlag08,
     handler::kNoForm, handler::kDecode},
    {"∊", 69, syn::kPrimitive, kSelectable | kBothForms | kBooleanResult, handler::kEnlist,
     handler::kMembership},
    {"⍳", 73, syn::kPrimitive, kSelectable | kBothForms | kOperatorFlag08,
     handler::kIndexGenerator, handler::kIndexOf},
    {"⊤", 78, syn::kPrimitive, kNumericLeft | kNumericRight | kHasDyadic | kOperatorFlag08,
     handler::kNoForm, handler::kEncode},
    {"⍴", 82, syn::kPrimitive, kSelectable | kNumericLeft | kBothForms, handler::kShape,
     handler::kReshape},
    {"↓", 85, syn::kPrimitive, kSelectable | kNumericLeft | kHasDyadic, handler::kNoForm,
     handler::kDrop},
    {"⊃", 88, syn::kPrimitive, kSelectable | kNumericLeft | kBothForms, handler::kDisclose,
     handler::kPick},
    {"↑", 89, syn::kPrimitive, kSelectable | kNumericLeft | kBothForms, handler::kFirst,
     handler::kTake},
    {"⊂", 90, syn::kPrimitive, kSelectable | kNumericLeft | kIntegerFromFloat | kBothForms,
     handler::kEnclose, handler::kPartition},
    {"≡", 103, syn::kPrimitive, kIntegerFromFloat | kBothForms, handler::kDepth, handler::kMatch},
    {"⍷", 105, syn::kPrimitive, kSelectable | kIntegerFromFloat | kHasDyadic | kBooleanResult,
     handler::kNoForm, handler::kFind},
    {"⌷", 111, syn::kPrimitive, kSelectable | kHasDyadic, handler::kNoForm, handler::kSquad},
    {"⍪", 125, syn::kPrimitive, kSelectable | kFirstAxis | kBothForms, handler::kRavel,
     handler::kCatenate},
};

inline constexpr HandlerRow kHandlers[] = {
    {handler::kIndexGenerator, IndexGenerator},
    {handler::kShape, Shape},
    {handler::kRavel, Ravel},
    {handler::kReshape, Reshape, ReshapeSingleNumbers},
    {handler::kDeal, Deal},
    {handler::kReplicate, Replicate},
    {handler::kExpand, Expand},
    {handler::kEnlist, Enlist},
    {handler::kEnclose, Enclose},
    {handler::kCatenate, Catenate, CatenateToAssignedName},
    {handler::kPartition, Partition},
    {handler::kGradeUp, GradeUp},
    {handler::kGradeDown, GradeDown},
    {handler::kCollatedGradeUp, CollatedGradeUp},
    {handler::kCollatedGradeDown, CollatedGradeDown},
    {handler::kDepth, Depth},
    {handler::kMatch, Match},
    {handler::kIndexOf, IndexOf},
    {handler::kMembership, Membership},
    {handler::kFind, Find},
    {handler::kWithout, Without},
    {handler::kFirst, First},
    {handler::kPick, Pick},
    {handler::kSquad, SquadIndex},
    {handler::kTake, Take},
    {handler::kDrop, Drop},
    {handler::kRotate, Rotate},
    {handler::kTransposeMonadic, TransposeMonadic},
    {handler::kTransposeDyadic, TransposeDyadic},
    {handler::kDisclose, Disclose},
    {handler::kReverse, Reverse},
    {handler::kDecode, Decode},
    {handler::kEncode, Encode},
};

inline constexpr ActionRow kActions[] = {
    {handler::kCloseBracket, EmptyBrackets},
    {handler::kApplyAxis, ApplyAxis},
    {handler::kIndexValue, BracketIndex},
    {handler::kBindMonadicOperator, BindMonadicOperator},
    {handler::kBindDyadicOperator, BindDyadicOperator},
    {handler::kEachDerived, BuildEachDerived},
    {handler::kProductDerived, BuildProductDerived},
    {handler::kSlashDerived, BuildSlashDerived},
};

inline constexpr SeamRow kSeams[] = {
    {Seam::kLeftBracket, CloseBracketList},
    {Seam::kLeftParenthesis, CloseParenList},
    {Seam::kPrepareIndexedSystemVariable, PrepareIndexedSystemVariable},
    {Seam::kReduceScanMonadic, ReduceScanMonadic},
    {Seam::kReduceNWise, ReduceNWise},
    {Seam::kBeginSelectiveAssignment, BeginSelectiveAssignment},
    {Seam::kBeginIndexedSelectiveAssignment, BeginIndexedSelectiveAssignment},
    {Seam::kPlaceSelectiveStandIn, PlaceSelectiveStandIn},
    {Seam::kResumeSuspendedParenthesis, CompleteSelectiveAssignment},
    {Seam::kEachMonadic, EachMonadic},
    {Seam::kEachDyadic, EachDyadic},
    {Seam::kOuterProduct, OuterProduct},
    {Seam::kInnerProduct, InnerProduct},
};

// Each keeps the owner slot of the argument whose shape its result takes in
// its initial words (both), scan the right argument's in the first; the
// others keep counters there.
inline constexpr uint32_t kEachOwnerSlotWords = resumeframe::kArgumentOwnerWords |
                                                resumeframe::WordBit(resumeframe::kInitial) |
                                                resumeframe::WordBit(resumeframe::kInitialAgain);
inline constexpr uint32_t kScanOwnerSlotWords =
    resumeframe::kArgumentOwnerWords | resumeframe::WordBit(resumeframe::kInitial);

// What each word of the operators' frames holds (resumeframe::WordKind), in
// the order of the frame's words: the code, the count, the progress, the
// right argument's descriptor (holder, cursor, first element, step, bit
// buffer, bits left), the left one's, and the two initial words.
namespace framewords {
using enum resumeframe::WordKind;
// Dyadic each: its count is the elements of the argument whose holder the initial
// words keep, its progress the calls made.
inline constexpr resumeframe::WordKind kEach[resumeframe::kEntries] = {
    kCode,         kItemsOfInitial, kDone,       kHolder,     kRightOffset, kRightOffset,
    kStep,         kAnyBits,        kBitsLeft,   kHolderOrNone, kLeftOffset, kLeftOffset,
    kStep,         kAnyBits,        kBitsLeft,   kHolder,     kHolder};
// Monadic each: the same, but the left descriptor's words keep what the
// descriptor last held (an array long released), which it never reads.
inline constexpr resumeframe::WordKind kEachMonadic[resumeframe::kEntries] = {
    kCode,         kItemsOfInitial, kDone,       kHolder,     kRightOffset, kRightOffset,
    kStep,         kAnyBits,        kBitsLeft,   kUnread,     kUnread,      kUnread,
    kUnread,       kUnread,         kUnread,     kHolder,     kHolder};
// The outer product: both arguments' elements, the calls made, and the
// countdown of a row of the right argument's elements in the initial word.
inline constexpr resumeframe::WordKind kOuter[resumeframe::kEntries] = {
    kCode,         kItemsOfBoth,    kDone,       kHolder,     kRightOffset, kRightOffset,
    kStep,         kAnyBits,        kBitsLeft,   kHolder,     kLeftOffset,  kLeftOffset,
    kStep,         kAnyBits,        kBitsLeft,   kOwnCounter, kOwnCounter};
// Reduce and its identity items keep their runs, windows and indexes in the
// words of the descriptors they do not read through (reduceframe::).
// Their left owner word keeps what the left descriptor last held: unread.
inline constexpr resumeframe::WordKind kReduce[resumeframe::kEntries] = {
    kCode,         kOwnCounter,     kOwnCounter, kHolder,     kOwnCounter,  kOwnCounter,
    kOwnCounter,   kOwnCounter,     kBitsLeft,   kUnread,     kOwnCounter,  kOwnCounter,
    kOwnCounter,   kOwnCounter,     kOwnCounter, kOwnCounter, kOwnCounter};
// Scan: the right argument's elements; its element counters in the left
// descriptor's words (scanframe::), the right holder again in the first
// initial word.
inline constexpr resumeframe::WordKind kScan[resumeframe::kEntries] = {
    kCode,         kItemsOfInitial, kOwnCounter, kHolder,     kRightOffset, kRightOffset,
    kStep,         kAnyBits,        kBitsLeft,   kUnread,     kOwnCounter,  kOwnCounter,
    kOwnCounter,   kOwnCounter,     kOwnCounter, kHolder,     kOwnCounter};
// The inner product's steps move its arguments up out of the frame's call
// and read no word but the code, except the first, which reads the left
// argument's rank through its holder.
inline constexpr resumeframe::WordKind kInnerEncloseLeft[resumeframe::kEntries] = {
    kCode,    kUnread, kUnread, kUnread, kUnread, kUnread, kUnread, kUnread, kUnread,
    kHolder,  kUnread, kUnread, kUnread, kUnread, kUnread, kUnread, kUnread};
inline constexpr resumeframe::WordKind kInnerLater[resumeframe::kEntries] = {
    kCode,    kUnread, kUnread, kUnread, kUnread, kUnread, kUnread, kUnread, kUnread,
    kUnread,  kUnread, kUnread, kUnread, kUnread, kUnread, kUnread, kUnread};
}  // namespace framewords

inline constexpr ResumeRow kResumes[] = {
    {resumecode::kEachMonadic, EachContinue, kEachOwnerSlotWords, framewords::kEachMonadic},
    {resumecode::kEachDyadic, EachContinue, kEachOwnerSlotWords, framewords::kEach},
    {resumecode::kOuterProduct, OuterProductContinue, resumeframe::kArgumentOwnerWords,
     framewords::kOuter},
    {resumecode::kInnerProductEncloseLeft, InnerResumeEncloseLeft, resumeframe::kArgumentOwnerWords,
     framewords::kInnerEncloseLeft},
    {resumecode::kInnerProductOuter, InnerResumeOuter, resumeframe::kArgumentOwnerWords,
     framewords::kInnerLater},
    {resumecode::kInnerProductReduceEach, InnerResumeReduceEach, resumeframe::kArgumentOwnerWords,
     framewords::kInnerLater},
    {resumecode::kEachMonadicEmpty, EachEmptyResume, kEachOwnerSlotWords, framewords::kEachMonadic},
    {resumecode::kEachDyadicEmpty, EachEmptyResume, kEachOwnerSlotWords, framewords::kEach},
    {resumecode::kReduce, ReduceContinue, resumeframe::kArgumentOwnerWords, framewords::kReduce},
    {resumecode::kScan, ScanResume, kScanOwnerSlotWords, framewords::kScan},
    {resumecode::kReduceIdentity, ReduceIdentityResume, resumeframe::kArgumentOwnerWords,
     framewords::kReduce},
};

// The comparison of :Case and :CaseList.
inline constexpr CaseMatcher kCaseMatch[] = {CaseMatches};

}  // namespace structural_rows

inline constexpr ModuleRows kStructuralRows{
    .name = "structural",
    .symbols = structural_rows::kSymbols,
    .handlers = structural_rows::kHandlers,
    .actions = structural_rows::kActions,
    .seams = structural_rows::kSeams,
    .resumes = structural_rows::kResumes,
    .caseMatch = structural_rows::kCaseMatch,
};

}  // namespace zelk
