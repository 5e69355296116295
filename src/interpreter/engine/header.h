// The workspace image's layout, in one place: the workspace header and its
// flag bytes, the host block, heap objects, stack entries, symbol records
// and the system-variable values they hold, tokenized lines and argument
// descriptors.  These offsets are the workspace file format; change none of
// them (the static_asserts at the end hold the fixed ones).
#pragma once

#include <cstdint>

namespace zelk {

// Workspace header fields: byte offsets from the workspace base.
namespace hdr {
constexpr int64_t kFormatNumber = 0;        // u16, 600, stamped on save
constexpr int64_t kFormatMark = 2;          // u16, 0x3232 ("22")
constexpr int64_t kFormatVersion = 4;       // u16, 1011
constexpr int64_t kShortName = 6;           // length byte + 11 characters, blank padded
constexpr int64_t kLock = 18;               // 8 bytes
constexpr int64_t kWorkArea = 56;           // 200 bytes shared by several routines
constexpr int64_t kWorkAreaBytes = 200;
constexpr int64_t kNumberTextLength = 56;   // u16, number text buffer
constexpr int64_t kNumberText = 58;         // characters of the number text
constexpr int64_t kMonadicCall = 64;        // u16, 1 while a named function is called monadically
constexpr int64_t kLockFlagWord = 164;      // u32, ⎕FX lock flags; the ⎕EDIT mode
constexpr int64_t kLibraryNumber = 256;     // u32
constexpr int64_t kExecRecoveryPoint = 260; // address slot
constexpr int64_t kReadRecoveryPoint = 264; // address slot
constexpr int64_t kErrorClass = 268;        // u16
constexpr int64_t kErrorSubcode = 270;      // u16
constexpr int64_t kLastAllocCount = 272;    // u32, element count of the last array allocated
constexpr int64_t kErrorNumber = 276;       // u32, as APL programs see it
constexpr int64_t kPropertyWord = 280;      // u32, PrimitivePropertyWord being applied
constexpr int64_t kNestingBudget = 284;     // u16
constexpr int64_t kErrorTokenCount = 286;   // u16
// The value 286 holds while a level is stopped before a line: it has no
// point of execution yet, and no token of a line is numbered so.
constexpr uint16_t kBeforeLineTokens = 0xFFFF;
constexpr int64_t kLoadIndexScratch = 288;  // u32, workspace loading and indexing
// i32 at the same place, during a selective assignment: what first or pick
// selected last, -1 for an element of a simple array, else the number of the
// item in the target's selection tree (its first word there).
constexpr int64_t kSelectedItem = 288;
constexpr int64_t kLoadIndexScratch2 = 292; // u32, the same
constexpr int64_t kStatusFlags = 296;       // u8, status:: bits
constexpr int64_t kStepFlags = 297;         // u8: 0x01 stop before the next line (stepping)
constexpr int64_t kLineKeyword = 298;       // u8, keyword byte of the current line
constexpr int64_t kReservedPersisted = 300; // u32, reserved: persisted only
constexpr int64_t kLoadScratch = 304;       // u32, used while a workspace is loaded
constexpr int64_t kWorkspaceSize = 308;     // u32, S
constexpr int64_t kSaveTime = 312;          // u32
constexpr int64_t kSaveDate = 316;          // u32
constexpr int64_t kPersistenceScratch = 320;  // u32, workspace persistence's; cleared at each line
constexpr int64_t kSiHead = 324;            // u32, top state-indicator frame; S - 4 when none
constexpr int64_t kRunningBinding = 328;    // u32
constexpr int64_t kRunningSymbol = 332;     // u16, the running function's name token; 0 immediate, 0xFFFF input
constexpr int64_t kExecFlags = 334;         // u16, execution flags (below)
constexpr int64_t kCurrentLine = 336;       // u32, owner slot of the current line object
constexpr int64_t kNestedKind = 340;        // u8, nestedkind:: the kind of the nested input level
constexpr int64_t kResultRegister = 342;    // StackEntry, 6 bytes
constexpr int64_t kStackPointer = 348;      // u32, offset of the top entry
constexpr int64_t kLineNumber = 352;        // i32
constexpr int64_t kTokenCounter = 356;      // u32
constexpr int64_t kReadPosition = 360;      // u32
constexpr int64_t kLevelKind = 364;         // u8
// u8, the second byte of the level-kind word, saved with it in every frame:
// nestedkind:: of the running level when it is an input or execute level,
// 0 for a defined function's.
constexpr int64_t kExecuteKind = 365;
constexpr int64_t kErrorTrap = 368;         // u32: low 24 bits ⎕ERX line, top byte flags
constexpr int64_t kErrorTrapFlags = 371;    // u8, the top byte of the trap word: trapflag::
constexpr int64_t kNextLine = 372;          // u32, owner slot of the line under construction
constexpr int64_t kComparisonTolerance = 378;  // ExtendedValue, 10 bytes
constexpr int64_t kErrorCode = 388;         // u16, 4 x message number
constexpr int64_t kErrorLine = 390;         // u16
constexpr int64_t kOutputColumn = 392;      // u16
constexpr int64_t kCaretColumn = 394;       // u16
constexpr int64_t kOutputLineCounter = 396; // u32
constexpr int64_t kSelectedOutputLine = 400;  // i16
constexpr int64_t kOutputFlags = 402;       // u8
constexpr int64_t kDisplayFlags = 403;      // u8, displayflag::
constexpr int64_t kRandomSeed = 404;        // u32, ⎕RL
constexpr int64_t kHeapTop = 408;           // u32
constexpr int64_t kLowestHole = 412;        // u32, 0 for none
constexpr int64_t kHoleBytes = 416;         // i32, back-pointer words included
constexpr int64_t kDefinitionState = 422;   // u16
constexpr int64_t kDefNextLine = 424;       // u32
constexpr int64_t kDefIncrement = 428;      // u32
constexpr int64_t kDefBinding = 432;        // u32
constexpr int64_t kDefSymbol = 436;         // u16
constexpr int64_t kAttentionMode = 438;     // u16, the workspace's own attention setting
constexpr int64_t kNameAllocation = 440;    // u32, name objects are made downward from here
constexpr int64_t kTokenizeStart = 444;     // address slot: start of the text being tokenized
constexpr int64_t kPollCountdown = 448;     // u16
constexpr int64_t kPollReload = 450;        // u16
constexpr int64_t kErrorMessage = 452;      // u32, offset of the last error's message object
constexpr int64_t kScratchTop = 456;        // u32
constexpr int64_t kSaveStackPointer = 460;  // u32, descriptor save stack
constexpr int64_t kLeftHolder = 464;        // u32
constexpr int64_t kRightHolder = 468;       // u32
constexpr int64_t kModeFlags = 472;         // u8, mode::
constexpr int64_t kSelectionFlags = 473;    // u8, selection::
constexpr int64_t kTimeFormat = 474;        // u16, setting bytes from the host block
constexpr int64_t kExecuteMode = 476;       // u8
constexpr int64_t kCapturePointer = 508;    // u32
constexpr int64_t kLeftDescriptor = 512;    // ArgumentDescriptor, 44 bytes
constexpr int64_t kRightDescriptor = 556;   // ArgumentDescriptor
constexpr int64_t kResultDescriptor = 600;  // ArgumentDescriptor
constexpr int64_t kExecuteNesting = 644;    // u16
constexpr int64_t kImmediateFrame = 646;    // ControlFrame, 12 bytes
// Registers of reduce and scan (20 bytes): what a reduction restarted in
// floating point finds again.
constexpr int64_t kOperandToken = 660;      // u8: the operand's token; 0 when it is no primitive
constexpr int64_t kWindowMode = 661;        // u8: window:: (n-wise reduce), or a scan's forced path
constexpr int64_t kAxisTimesFour = 662;     // u16: 4 x the 0-based axis of reduce, scan and reverse
constexpr int64_t kAxisLength = 664;        // u32: the length of that axis
constexpr int64_t kWindowSize = 668;        // u32: the window's magnitude
constexpr int64_t kRunLength = 672;         // u32: result elements of one run of the walk
constexpr int64_t kRunJump = 676;           // u32: elements skipped after each run
constexpr int64_t kWorkspaceName = 680;     // length byte + up to 255 characters
constexpr int64_t kSymbolCode = 936;        // u32, 4 x the code of the symbol being applied
constexpr int64_t kPendingLine = 940;       // u32
constexpr int64_t kPendingLineLength = 944; // u32
constexpr int64_t kWorkBuffers = 948;       // 8 address slots
constexpr int64_t kCompactionThreshold = 980;  // u32
constexpr int64_t kUserRecordCount = 1012;  // u16, N
constexpr int64_t kRecordsPerBucket = 1014; // u16, N / 27
constexpr int64_t kHeaderBytes = 1016;
constexpr int64_t kFixedRecords = 1016;     // sixteen 16-byte system-variable records
constexpr int64_t kUserRecords = 1272;      // N user symbol records
}  // namespace hdr

// Execution flags (hdr::kExecFlags).
namespace exec {
constexpr uint16_t kFullPrecision = 0x0001;
constexpr uint16_t kLineExecuting = 0x0002;
constexpr uint16_t kDefinitionMode = 0x0004;
constexpr uint16_t kErrorsToCaller = 0x0008;
constexpr uint16_t kMessageShown = 0x0010;
constexpr uint16_t kLineStarted = 0x0020;
constexpr uint16_t kImmediate = 0x0040;
constexpr uint16_t kAttentionPending = 0x0080;
constexpr uint16_t kQuiet = 0x0100;
constexpr uint16_t kCaptureOverflow = 0x0200;
constexpr uint16_t kFormattingCapture = 0x0800;
constexpr uint16_t kExecuteInProgress = 0x1000;
constexpr uint16_t kNestedInput = 0x4000;
}  // namespace exec

// Mode flags (hdr::kModeFlags).
namespace mode {
constexpr uint8_t kScratchAllocation = 0x01;
constexpr uint8_t kSimpleAsItem = 0x02;
constexpr uint8_t kExecuteFrame = 0x04;     // an execute pushed the running frame
constexpr uint8_t kSaveErrorState = 0x08;   // ⎕EC: the call moves the error state
constexpr uint8_t kSystemFunctionNumber = 0x10;
constexpr uint8_t kFileCommand = 0x20;
constexpr uint8_t kSquadSelection = 0x80;   // squad is selecting
// Every error raise clears these.
constexpr uint8_t kClearedByErrors = kExecuteFrame | kSaveErrorState;
}  // namespace mode

// Window modes (hdr::kWindowMode): reduce without a window, with a positive
// one, or with a negative one (each window reduced in reverse order).
namespace window {
constexpr uint8_t kNone = 0;
constexpr uint8_t kPositive = 1;
constexpr uint8_t kNegative = 255;
}  // namespace window

// Status flags (hdr::kStatusFlags).
namespace status {
constexpr uint8_t kOwnErrorText = 0x02;     // a custom error text is pending
constexpr uint8_t kControlsAsBlanks = 0x04; // formatting shows control characters as blanks
constexpr uint8_t kCompactLayout = 0x08;    // formatting lays nested values out compactly
constexpr uint8_t kFileOperation = 0x10;    // a workspace-file command is under way
constexpr uint8_t kExecuteWaiting = 0x40;   // execute has a line ready to run
}  // namespace status

// Selection flags (hdr::kSelectionFlags).
namespace selection {
constexpr uint8_t kInProgress = 0x01;       // a selective assignment is in progress
constexpr uint8_t kTargetMarked = 0x02;
// Set by first and pick, cleared by every primitive dispatched after them: the
// selection's last function selected one element or item.
constexpr uint8_t kFirstOrPick = 0x04;
// A selective assignment whose selection ends in brackets, (A[I])←V or
// ((,A)[I])←V, waits for the executor to read A's name, left of the index
// expressions, to put the stand-in in its place (Workspace::selectiveStandIn).
constexpr uint8_t kStandInAwaited = 0x08;
// Pick with a left argument stores the value itself where it locates the
// element, instead of selecting it (consumed by that one pick).
constexpr uint8_t kPickStores = 0x20;
constexpr uint8_t kFirstColumn = 0x40;      // first-column marker while rows are displayed
constexpr uint8_t kNewlineBeforeDamage = 0x80;
// Error processing clears these at each round.
constexpr uint8_t kClearedByErrors =
    kInProgress | kTargetMarked | kFirstOrPick | kStandInAwaited | kPickStores;
}  // namespace selection

// Trap flags (hdr::kErrorTrapFlags).
namespace trapflag {
constexpr uint8_t kAlternate = 0x01;
constexpr uint8_t kControlled = 0x02;       // ⎕EC: the error goes back to the caller
}  // namespace trapflag

// The kind of a nested input level (hdr::kNestedKind).
namespace nestedkind {
constexpr uint8_t kEvaluatedInput = 1;
constexpr uint8_t kExecute = 2;             // ⍎
constexpr uint8_t kExecuteAlternate = 3;    // ⎕EA
constexpr uint8_t kExecuteControlled = 4;   // ⎕EC
}  // namespace nestedkind

// Display flags (hdr::kDisplayFlags).
namespace displayflag {
constexpr uint8_t kNoFinalLineEnd = 0x80;   // a statement list: one line end at its end
}  // namespace displayflag

// Output flags (hdr::kOutputFlags).
namespace outflag {
constexpr uint8_t kDoubleQuotes = 0x01;
constexpr uint8_t kCaptureOverflow = 0x02;
constexpr uint8_t kCaptureOnly = 0x04;
constexpr uint8_t kTraced = 0x08;
constexpr uint8_t kStopReported = 0x10;
constexpr uint8_t kNoWrap = 0x20;
constexpr uint8_t kLineSelection = 0x40;
constexpr uint8_t kDiscard = 0x80;
}  // namespace outflag

// Host block fields: offsets from the workspace base (negative).  The comment
// gives the offset from the start of the host block.
namespace host {
constexpr int64_t kBlockBytes = 9992;
constexpr int64_t kStart = -9992;              // [0]
constexpr int64_t kPrintWidth = -9990;         // [2] u16
constexpr int64_t kPromptReplacement = -9988;  // [4] u16, 0xFFFF none
constexpr int64_t kTimeFormat = -9986;         // [6] u16
constexpr int64_t kUserNumber = -9984;         // [8] u32
constexpr int64_t kTaskId = -9980;             // [12] u32
constexpr int64_t kWorkspaceSize = -9976;      // [16] u32
constexpr int64_t kTerminalType = -9972;       // [20] u32
constexpr int64_t kFileEngineJump = -9964;     // [28] u32
constexpr int64_t kExecJumpBuffer = -9956;     // [36] 72 bytes
constexpr int64_t kReadJumpBuffer = -9884;     // [108] 72 bytes
constexpr int64_t kCopyBuffer = -9812;         // [180] 268 bytes
constexpr int64_t kProbeFlags = -9544;         // [448] u8
constexpr int64_t kSessionStartTime = -9532;   // [460] u32, ms since midnight
constexpr int64_t kKeyingTime = -9528;         // [464] u32, ms
constexpr int64_t kInputWaitStart = -9524;     // [468] u32, ms since midnight
constexpr int64_t kAttentionCount = -9520;     // [472] u16
constexpr int64_t kAttentionMode = -9518;      // [474] u16
constexpr int64_t kTabStops = -9512;           // [480] flag byte, then 160 bits from [484]
constexpr int64_t kTabStopBits = -9508;        // [484] five u32 words
constexpr int64_t kLastSharedRecord = -9468;   // [524] u32
constexpr int64_t kCopyLibrary = -9464;        // [528] u32
constexpr int64_t kCopyObjectCount = -9452;    // [540] u32
constexpr int64_t kCopyFlags = -9448;          // [544] u8
constexpr int64_t kTempName1 = -9444;          // [548] address slot
constexpr int64_t kTempName2 = -9440;          // [552] address slot
constexpr int64_t kHelpPath = -9436;           // [556] address slot
constexpr int64_t kLibrary10Path = -9432;      // [560] address slot
constexpr int64_t kExtension = -9428;          // [564] u32, four characters, first in the top byte
constexpr int64_t kHeaderProbe = -9424;        // [568] 30 bytes
constexpr int64_t kLibraryTable = -9360;       // [632] 10 rows of 255 characters
constexpr int64_t kLibraryRowBytes = 255;
constexpr int64_t kPathBuffer = -6760;         // [3232] 516 bytes
constexpr int64_t kAplFileName = -6244;        // [3748] 256 bytes, length-prefixed
constexpr int64_t kStartFlags = -5988;         // [4004] u8, 2 = next clear is silent
constexpr int64_t kPromptState = -5710;        // [4282] u16
constexpr int64_t kPromptColumn = -5708;       // [4284] u32
constexpr int64_t kEditorName = -5696;         // [4296] 32 bytes
constexpr int64_t kFileEngineArea = -5660;     // [4332] 2,176 bytes
constexpr int64_t kChannelNames = -5532;       // [4460] 1,792 bytes
constexpr int64_t kChannelNameLength = -3484;  // [6508] u32
constexpr int64_t kWiMemberName = -3452;       // [6540] 106 bytes
constexpr int64_t kWiObjectName = -3344;       // [6648] 316 bytes
constexpr int64_t kWiObjectRest = -3020;       // [6972] 316 bytes
constexpr int64_t kWorkBuffer0 = -2628;        // [7364] eight buffers of 256 bytes (the first 252)

// The extension word's values: four characters, the first in the top byte.
constexpr uint32_t FourChars(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 |
         uint32_t(uint8_t(d));
}
constexpr uint32_t kExtensionWorkspace = FourChars('.', 'a', 'w', 's');
}  // namespace host

// Heap objects: offsets from an object's start (its tag byte).
namespace obj {
constexpr int64_t kBackPointer = -4;  // u32, names the owner slot
constexpr int64_t kTag = 0;           // u8: bit 7 free, bit 6 open strand, bits 0-3 owner kind
constexpr int64_t kFlags = 1;         // u8: bit 6 holds name references
constexpr int64_t kLineWord = 2;      // u16, 0 for arrays
constexpr int64_t kSize = 4;          // u32, bytes from offset 0 to the end, a multiple of 4
constexpr int64_t kType = 8;          // u8, ElementType
constexpr int64_t kZero = 9;          // u8
constexpr int64_t kRankBytes = 10;    // u16, 4 x rank
constexpr int64_t kShape = 12;        // u32 x rank, then the elements
// The longest axis: a shape word holds a nonnegative 32-bit integer, also
// along an axis of an empty array.
constexpr uint64_t kLargestExtent = 0x7FFFFFFF;
constexpr int64_t kDependent = 8;     // u32, stored lines and functions: a dependent object
constexpr int64_t kHeaderBytes = 8;   // tag, flags, u16, size

constexpr uint8_t kFree = 0x80;
constexpr uint8_t kOpenStrand = 0x40;
constexpr uint8_t kOwnerKindMask = 0x0F;
constexpr uint8_t kHoldsNames = 0x40;  // in the flags byte
// In the flags byte of a free object: room kept right after a variable's
// value for it to grow into (R←R,X); given back when every hole is closed.
constexpr uint8_t kSpareRoom = 0x80;

// Owner kinds: where the owner slot lies, given the back pointer b.
constexpr uint8_t kOwnerHeader = 0;   // the u32 at b
constexpr uint8_t kOwnerStack = 2;    // a StackEntry: its value word at b + 2
constexpr uint8_t kOwnerSymbol = 4;   // a SymbolRecord: its value word at b + 4
constexpr uint8_t kOwnerObject = 8;   // another object: its u32 at b + 8
}  // namespace obj

// Name objects: the characters of a name longer than three, owned (kind 0)
// by its symbol record's name word.
namespace nameobj {
constexpr int64_t kCharacters = 8;  // after tag, flags, line word and size
// Bytes of the object for a name of n characters, rounded up to a multiple of 4.
constexpr uint32_t SizeFor(uint32_t n) { return (uint32_t(kCharacters) + n + 3) & ~3u; }
}  // namespace nameobj

// Element types (byte 8 of an array object).
namespace etype {
constexpr uint8_t kBoolean = 5;    // packed 32 to a word, first element in the top bit
constexpr uint8_t kInteger = 7;    // i32
constexpr uint8_t kFloat = 9;      // IEEE double
constexpr uint8_t kCharacter = 11; // one byte, internal character set
constexpr uint8_t kCell16 = 13;    // 16-byte element
constexpr uint8_t kNested = 15;    // item offsets relative to the object, then the items
constexpr uint8_t kIndexVector = 19;  // held as its first element
}  // namespace etype

// APL stack entries (6 bytes).
namespace entry {
constexpr int64_t kTag = 0;    // u8: bit 7 owns the object, bits 0-6 syntactic class
constexpr int64_t kAux = 1;    // u8
constexpr int64_t kValue = 2;  // u32
constexpr int64_t kBytes = 6;
constexpr uint8_t kOwns = 0x80;
constexpr uint8_t kClassMask = 0x7F;
constexpr uint8_t kLineStartTag = 5;
// A primitive, slash or system function entry records an axis in its value
// word: byte 2 the axis (⌊a⌋ + 1 - ⎕IO, 0 for none), byte 3 1 when fractional.
constexpr int64_t kAxisByte = 2;      // within the value word
constexpr int64_t kFractionByte = 3;
}  // namespace entry

// Resume frames: the seventeen stack entries (whole tag 32) an operator pushes
// before it has a function called, and the link (tag 32, value: the frame's
// top) it pushes before each call.  Offsets of the entries from F, the
// frame's top entry; an entry's value word lies entry::kValue further.  The
// descriptor words are what the argument descriptors held when the frame was
// pushed; an operator may use them for counters of its own.
namespace resumeframe {
constexpr uint8_t kTag = 32;
constexpr uint32_t kEntries = 17;
constexpr uint32_t kCode = 0;             // the resume code
constexpr uint32_t kCount = 6;            // result elements
constexpr uint32_t kProgress = 12;        // 0 when pushed
constexpr uint32_t kRightOwner = 18;      // the right argument's owner slot
constexpr uint32_t kRightCursor = 24;
constexpr uint32_t kRightStart = 30;
constexpr uint32_t kRightStep = 36;       // 0 for a single element, which repeats
constexpr uint32_t kRightBits = 42;       // the boolean bit buffer
constexpr uint32_t kRightBitsLeft = 48;   // bits left (low 16 bits), shape flags (third byte)
constexpr uint32_t kLeftOwner = 54;
constexpr uint32_t kLeftCursor = 60;
constexpr uint32_t kLeftStart = 66;
constexpr uint32_t kLeftStep = 72;
constexpr uint32_t kLeftBits = 78;
constexpr uint32_t kLeftBitsLeft = 84;
constexpr uint32_t kInitial = 90;         // the operator's initial value, twice
constexpr uint32_t kInitialAgain = 96;
// Beneath the frame: the operator's own call.
constexpr uint32_t kLeftArgument = 102;   // the all-zero entry of a monadic call
constexpr uint32_t kFunction = 108;
constexpr uint32_t kRightArgument = 114;
// A frame's words as bits of a mask: bit n stands for the entry at F + 6n.
constexpr uint32_t WordBit(uint32_t at) { return 1u << (at / uint32_t(entry::kBytes)); }
// The words that hold owner slots (the offset of the word that holds an
// argument's object, often a stack entry's value word): the argument
// descriptors' holder pointers, which every operator keeps as pushed.  An
// operator that keeps owner slots in other words too says so in its resume
// row; a stack moved to another place takes them along.
constexpr uint32_t kArgumentOwnerWords = WordBit(kRightOwner) | WordBit(kLeftOwner);
// What each word of a resume frame holds, as the operator's resume row
// declares it (one kind for each of the kEntries words, kCode first): a
// loaded stack's frames are checked word by word against their rows before
// any resumption trusts them.
enum class WordKind : uint8_t {
  kCode,            // the row's own resume code
  kHolder,          // an owner slot: a word that holds a live array owned from it
  kHolderOrNone,    // the same, or 0 (the left argument of a monadic call)
  kRightOffset,     // a byte offset into the array the right holder holds, at most its size
  kLeftOffset,      // the same for the left holder (anything when it holds none)
  kStep,            // a cursor's step: 0, or an element's bytes (at most 8)
  kBitsLeft,        // bits left in a bit buffer (low 16 bits, at most 32), shape flags above
  kItemsOfInitial,  // the result's element count: that of the array the initial holder holds
  kItemsOfBoth,     // the outer product's: the left argument's count times the right's
  kDone,            // the item calls made: fewer than the count word's
  kAnyBits,         // a bit buffer or a code word: every value is one the operator can take
  kOwnCounter,      // a counter the operator checks against its arguments when it resumes
  kUnread,          // a word the resumption of this code never reads
};
// A selective assignment's frame is three words (its code, the number of
// tags, the mode), above the entries of the target name, ← and the value.
constexpr uint32_t kSelectionEntries = 3;
}  // namespace resumeframe

// Resume codes: the continuation a resume frame names (a multiple of 4).
namespace resumecode {
constexpr uint8_t kEachMonadic = 0;
constexpr uint8_t kEachDyadic = 4;
constexpr uint8_t kOuterProduct = 8;
constexpr uint8_t kReduce = 12;
constexpr uint8_t kScan = 16;
constexpr uint8_t kInnerProductEncloseLeft = 20;
constexpr uint8_t kInnerProductOuter = 24;
constexpr uint8_t kInnerProductReduceEach = 28;
constexpr uint8_t kEachMonadicEmpty = 32;
constexpr uint8_t kEachDyadicEmpty = 36;
constexpr uint8_t kReduceIdentity = 40;
constexpr uint8_t kSelectiveAssignment = 44;  // completed by the executor itself
constexpr uint8_t kLeafAssignment = 48;
constexpr uint8_t kEventWait = 52;            // ⎕WE
}  // namespace resumecode

// Derived function objects (offsets from the tag byte): 8 a zero byte (a
// nonzero byte marks an object that is no derived function), the operator
// entry, two operand entries, the axis byte of reduce and scan, the offset of
// an appended axis list, then an optional copy of an operand object.  An
// operand entry is a primitive's own symbol entry, or tag 33 with the
// operand's auxiliary byte and the offset of its copy within the object, or
// any other stack entry as it stood.
namespace derivedobj {
constexpr int64_t kOperatorEntry = 12;  // a defined operator's entry; 34 first for an inner product
constexpr int64_t kOperatorValue = 14;  // u16 of the operator entry's value: nonzero when defined
constexpr int64_t kFirstOperand = 18;
constexpr int64_t kSecondOperand = 24;
constexpr int64_t kAxisByte = 30;       // reduce and scan: the bracket axis + 1, 0 for none
constexpr int64_t kAxisList = 34;       // u32, offset of the axis list (a count, then 1-based axes)
constexpr uint32_t kFixedBytes = 42;
constexpr uint8_t kCopiedOperandTag = 33;   // the operand is copied into the object
constexpr uint8_t kInnerProductMark = 34;   // first byte of the operator entry
}  // namespace derivedobj

// Symbol records (16 bytes): sixteen fixed records for the system variables,
// then the user records.
namespace symrec {
constexpr int64_t kRecordBytes = 16;
constexpr int64_t kNameWord = 0;   // short name packed, or the offset of the name object
constexpr int64_t kValue = 4;      // the value word: the owner slot of a symbol's object
constexpr int64_t kKind = 8;       // bit 7: localised by a running function
constexpr int64_t kNameLength = 9; // 0: a free record
constexpr int64_t kReferences = 10;  // u16
constexpr int64_t kLastWord = 12;
constexpr uint8_t kLocalised = 0x80;
constexpr uint8_t kKindMask = 0x7F;
constexpr int kMaxNameLength = 30;
constexpr int kShortNameLength = 3;   // names up to this long live in the name word
constexpr uint16_t kMaxReferences = 0xFFFF;
constexpr int kFixedRecordCount = 16;
constexpr int kBucketCount = 27;
}  // namespace symrec

// Symbol kinds (kind AND 127).
namespace symkind {
constexpr uint8_t kNiladicFunction = 0;
constexpr uint8_t kMonadicFunction = 1;
constexpr uint8_t kDyadicFunction = 2;
constexpr uint8_t kVariable = 3;
constexpr uint8_t kLabel = 4;
constexpr uint8_t kFixedSystemVariable = 5;
constexpr uint8_t kSystemNiladic = 6;     // system variable or niladic system function
constexpr uint8_t kSystemClassVariable = 7;
constexpr uint8_t kGroup = 8;
constexpr uint8_t kSystemFunction = 9;
constexpr uint8_t kClass21Function = 10;
constexpr uint8_t kMonadicOperatorMonadic = 11;
constexpr uint8_t kMonadicOperatorDyadic = 12;
constexpr uint8_t kDyadicOperatorMonadic = 13;
constexpr uint8_t kDyadicOperatorDyadic = 14;
constexpr uint8_t kUndefined = 15;
constexpr int kCount = 16;
}  // namespace symkind

// Whether a kind (without the localised bit) is a defined function or
// operator: a niladic, monadic or dyadic function, or one of the operators.
constexpr bool IsDefinedFunctionKind(uint8_t kind) {
  return kind <= symkind::kDyadicFunction ||
         (kind >= symkind::kMonadicOperatorMonadic && kind <= symkind::kDyadicOperatorDyadic);
}

// The value words of the fixed system-variable records that hold the value
// itself (the others hold an object's offset, or live in the header).
namespace sysvalue {
constexpr int64_t Of(int record) {
  return hdr::kFixedRecords + symrec::kRecordBytes * record + symrec::kValue;
}
constexpr int64_t kIndexOrigin = Of(1);       // u16, ⎕IO
constexpr int64_t kPrintPrecision = Of(2);    // u16, ⎕PP, 1 to 15
constexpr int64_t kPrintWidth = Of(3);        // i16, ⎕PW
constexpr int64_t kPromptReplacement = Of(8); // u16, ⎕PR, 0xFFFF none
constexpr int64_t kCharacterSet = Of(9);      // u16, ⎕CS, charset:: bits
}  // namespace sysvalue

// ⎕CS bits.
namespace charset {
constexpr uint16_t kIndexConstants = 0x01;    // constants may be indexed
constexpr uint16_t kUniformColumns = 0x04;    // columns of a display all as wide
}  // namespace charset

// Tokenized line objects: a heap object (owner kind, flags byte, nesting
// level) with the label, then line records from offset 18 to an end word.
// A record is a u16 length (or 0xFFFF and a u32 length), the statement start
// marker, then the statement's tokens.
namespace line {
constexpr int64_t kFlagsByte = 1;     // 0x42 as written: holds name references, plus bit 1
constexpr int64_t kNestingLevel = 2;  // i16, the line's control-structure index
constexpr int64_t kLabel = 16;        // u16, native order: the label's name token, 0 for none
constexpr int64_t kFirstRecord = 18;
constexpr uint8_t kTokenizedFlags = 0x42;
constexpr uint8_t kHeaderLine = 0x04;    // flags: a function's header line
constexpr uint8_t kTraced = 0x10;        // flags: the line is traced
constexpr uint32_t kShortOverhead = 23;  // header, first record's length and marker, end word
constexpr uint32_t kLongOverhead = 27;
constexpr uint16_t kLongRecord = 0xFFFF;  // a record length word followed by a u32 length
constexpr uint32_t kShortRecordLimit = 0xFFFF;
constexpr uint32_t kEmptyShortRecord = 3;
constexpr uint32_t kEmptyLongRecord = 7;
// A record's first token follows its length field and start marker.
constexpr uint32_t kShortFirstToken = 3;
constexpr uint32_t kLongFirstToken = 7;
}  // namespace line

// Defined functions: the chain of a function's tokenized lines.  The header
// line's object is the function object; each object's word 8 owns the next
// line (owner kind 8).  Besides the fields of every line:
namespace fnobj {
constexpr int64_t kNextLine = 8;       // u32: the next line object, 0 at the end
constexpr int64_t kSignature = 12;     // u16, header: bit 15 a result, low byte the arguments
constexpr int64_t kLocalCount = 14;    // u16, header: the number of local names
constexpr int64_t kLineNumber = 12;    // u32, a stored line: its number while editing (BCD)
constexpr int64_t kFirstToken = 21;    // the first token of a short-form first record
constexpr int64_t kStampBytes = 8;     // the time stamp after the header's tokens
constexpr uint16_t kHasResult = 0x8000;
constexpr uint8_t kLocked = 0x80;          // header flags: may not be opened or shown
constexpr uint8_t kExternal = 0x20;        // header flags: a function from a library
constexpr uint8_t kStopped = 0x08;         // line flags: stop before the line
constexpr uint8_t kDepthsKnown = line::kHeaderLine;  // header flags: control depths computed
constexpr uint8_t kWholeStructure = 0x02;  // line flags: opens and closes a structure
// The flags a running copy of a stored line keeps.
constexpr uint8_t kRunningLineFlags = line::kTraced | kStopped | kWholeStructure;
}  // namespace fnobj

// The 12-byte entries below a function's state-indicator frame that keep the
// outer bindings of the names it localises.  An entry's value word and kind
// byte lie where a symbol record has them, so either can be a binding.
namespace localentry {
constexpr int64_t kKind = 0;       // u8 (below)
constexpr int64_t kName = 2;       // u16: the name token
constexpr int64_t kValue = 4;      // u32: the outer value word (owner slot of its object)
constexpr int64_t kSavedKind = 8;  // u8: the outer kind byte
constexpr uint32_t kBytes = 12;
constexpr uint8_t kName0 = 0;          // an ordinary shadowed name
constexpr uint8_t kRandomLink = 1;     // ⎕RL: the seed in the value word
constexpr uint8_t kTolerance = 2;      // ⎕CT: saved in the frame
constexpr uint8_t kTabStops = 3;       // ⎕HT: saved in the frame
constexpr uint8_t kLabel = 127;
constexpr uint8_t kControlSlot = 254;
constexpr uint8_t kEmpty = 255;
}  // namespace localentry
static_assert(localentry::kValue == symrec::kValue && localentry::kSavedKind == symrec::kKind,
              "a localised entry serves as a binding where a symbol record does");

// Control frames (12 bytes): the state of one control structure.  A call of
// a defined function keeps one per nesting level among its frame's entries
// (level 0 lowest); immediate execution has one in the header.
namespace ctlframe {
constexpr int64_t kTag = 0;      // u8: kMark
constexpr int64_t kKind = 1;     // u8: the opening keyword's symbol code; 0 when free
constexpr int64_t kLine = 2;     // u16: the opening keyword's line number, 0 immediate
constexpr int64_t kObject = 4;   // u32: the :For array or :Select value (owner kind 0)
constexpr int64_t kCounter = 8;  // u32, by kind: a branch taken, items assigned, passes left
constexpr uint32_t kBytes = 12;
constexpr uint8_t kMark = 254;
}  // namespace ctlframe
static_assert(ctlframe::kBytes == localentry::kBytes && ctlframe::kMark == localentry::kControlSlot &&
                  ctlframe::kObject == localentry::kValue,
              "a control frame is one of a function frame's entries");

// Free-space margins.
constexpr uint32_t kHeapMargin = 100;     // between a new heap top and the stack
constexpr uint32_t kStackMargin = 50;     // between the heap top and a pushed entry
constexpr uint32_t kScratchMargin = 100;  // below the descriptor save stack

}  // namespace zelk

namespace zelk {

// Argument descriptors (44 bytes): offsets within a descriptor.  The left,
// right and result descriptors sit at hdr::kLeftDescriptor, kRightDescriptor
// and kResultDescriptor.  Slots that held addresses hold base-relative offsets.
namespace desc {
constexpr int64_t kType = 0;         // u8, ElementType
constexpr int64_t kShapeFlags = 1;   // u8 (below)
constexpr int64_t kValueSlot = 2;    // ExtendedValue, 10 bytes
constexpr int64_t kHolderPointer = 12;  // u32, offset of the word holding the object's offset
constexpr int64_t kOwnHolder = 16;   // u32, the descriptor's own holder word
constexpr int64_t kCursor = 20;      // u32, offset within the object of the next element
constexpr int64_t kFirstElement = 24;  // u32
constexpr int64_t kCount = 28;       // u32
constexpr int64_t kStride = 32;      // u32
constexpr int64_t kBitBuffer = 36;   // u32 booleans; nested: where the items begin
constexpr int64_t kBitsLeft = 40;    // u16
constexpr int64_t kUnsaved = 42;     // u16, not saved with the descriptor
constexpr int64_t kBytes = 44;
constexpr int64_t kSavedBytes = 42;

constexpr uint8_t kSingle = 0x80;
constexpr uint8_t kEmpty = 0x20;
constexpr uint8_t kRankOne = 0x10;
constexpr uint8_t kSingleOfArray = 0x08;
constexpr uint8_t kOwnItem = 0x04;
}  // namespace desc

}  // namespace zelk

namespace zelk::layout_checks {

// The file format's fixed values: the header's size and where its parts meet.
static_assert(hdr::kHeaderBytes == 1016 && hdr::kFixedRecords == hdr::kHeaderBytes);
static_assert(hdr::kUserRecords ==
              hdr::kFixedRecords + symrec::kFixedRecordCount * symrec::kRecordBytes);
static_assert(hdr::kUserRecords == 1272);
static_assert(symrec::kRecordBytes == 16 && entry::kBytes == 6 && desc::kBytes == 44);
static_assert(hdr::kRightDescriptor == hdr::kLeftDescriptor + desc::kBytes);
static_assert(hdr::kResultDescriptor == hdr::kRightDescriptor + desc::kBytes);
static_assert(hdr::kExecuteNesting == hdr::kResultDescriptor + desc::kBytes);
static_assert(hdr::kErrorTrapFlags == hdr::kErrorTrap + 3);
static_assert(hdr::kResultRegister + entry::kBytes == hdr::kStackPointer);
static_assert(hdr::kWorkspaceName + 256 == hdr::kSymbolCode);
static_assert(sysvalue::kIndexOrigin == 1036 && sysvalue::kPrintPrecision == 1052 &&
              sysvalue::kPrintWidth == 1068 && sysvalue::kCharacterSet == 1164);
static_assert(host::kBlockBytes == 9992 && host::kStart == -host::kBlockBytes);
static_assert(host::kTabStopBits == host::kTabStops + 4);
static_assert(host::kLibraryTable + 10 * host::kLibraryRowBytes <= host::kPathBuffer);
static_assert(obj::kHeaderBytes == 8 && obj::kShape == 12 && line::kFirstRecord == 18);
static_assert(derivedobj::kOperatorValue == derivedobj::kOperatorEntry + entry::kValue);
static_assert(derivedobj::kSecondOperand == derivedobj::kFirstOperand + entry::kBytes);
static_assert(resumeframe::kLeftArgument == resumeframe::kEntries * entry::kBytes);

}  // namespace zelk::layout_checks
