// HandlerCodes: the numbers by which the per-symbol tables, the reduction
// table and the system-name table name the routines behind them.
#pragma once

#include <cstdint>

namespace zelk {

// HandlerCode: module in the high byte, entry in the low byte.
namespace handler {
constexpr uint16_t kNoForm = 0x0300;            // no such form: VALENCE ERROR
constexpr uint16_t kNonce = 0x1200;             // NONCE ERROR
constexpr uint16_t kSyntaxNotFunction = 0x1202;  // SYNTAX ERROR 2,4
constexpr uint16_t kSyntaxNotValue = 0x1203;     // SYNTAX ERROR 2,2
constexpr uint16_t kValence = 0x1204;            // a valence the function lacks: VALENCE ERROR
constexpr uint16_t kSyntaxOperand = 0x1206;      // SYNTAX ERROR 2,1
constexpr uint16_t kSyntaxWrongClass = 0x1207;   // SYNTAX ERROR 2,3
constexpr uint16_t kQuadMonadic = 0x0D06;
constexpr uint16_t kQuadDyadic = 0x0D07;
constexpr uint16_t kCloseBracket = 0x0E01;
constexpr uint16_t kApplyAxis = 0x0E02;
constexpr uint16_t kIndexValue = 0x0E03;
constexpr uint16_t kBindMonadicOperator = 0x0F0D;
constexpr uint16_t kBindDyadicOperator = 0x0F0E;
constexpr uint16_t kEachDerived = 0x0F0F;
constexpr uint16_t kDotOperand = 0x0F10;
constexpr uint16_t kProductDerived = 0x0F11;
constexpr uint16_t kSlashDerived = 0x0F12;
constexpr uint16_t kMarkLeftArgument = 0x1229;
constexpr uint16_t kStrand = 0x122A;
constexpr uint16_t kNamedMonadic = 0x122B;
constexpr uint16_t kNamedDyadic = 0x122C;
constexpr uint16_t kAssignment = 0x122D;
constexpr uint16_t kShiftAction = 0x122E;
constexpr uint16_t kMonadicPrimitive = 0x122F;
constexpr uint16_t kDyadicPrimitive = 0x1230;
constexpr uint16_t kControlKeyword = 0x123B;
// The control keywords' handlers, as the ControlKeywordHandlerTable names
// them (the dispatch of the control keywords answers them itself).
constexpr uint16_t kIfKeyword = 0x1208;
constexpr uint16_t kForKeyword = 0x1209;        // a :For without :In
constexpr uint16_t kInKeyword = 0x120A;
constexpr uint16_t kWhileKeyword = 0x120B;
constexpr uint16_t kSelectKeyword = 0x120C;
constexpr uint16_t kCaseKeyword = 0x120D;
constexpr uint16_t kCaseListKeyword = 0x120E;
constexpr uint16_t kElseKeyword = 0x120F;
constexpr uint16_t kEndKeyword = 0x1210;         // every closing word
constexpr uint16_t kRepeatKeyword = 0x1211;
constexpr uint16_t kElseIfKeyword = 0x1212;
constexpr uint16_t kAndIfKeyword = 0x1213;
constexpr uint16_t kOrIfKeyword = 0x1214;
constexpr uint16_t kUntilKeyword = 0x1215;
constexpr uint16_t kLeaveKeyword = 0x1216;
constexpr uint16_t kContinueKeyword = 0x1217;
constexpr uint16_t kGoToKeyword = 0x1218;
constexpr uint16_t kReturnKeyword = 0x1219;

// The native file functions (the system-name table names them).
constexpr uint16_t kNativeAppend = 0x0700;         // A ⎕NAPPEND B
constexpr uint16_t kNativeCreate = 0x0701;         // A ⎕NCREATE B
constexpr uint16_t kNativeEraseDyadic = 0x0702;    // A ⎕NERASE B
constexpr uint16_t kNativeRename = 0x0703;         // A ⎕NRENAME B
constexpr uint16_t kNativeReplace = 0x0704;        // A ⎕NREPLACE B
constexpr uint16_t kNativeResize = 0x0705;         // A ⎕NRESIZE B
constexpr uint16_t kNativeTie = 0x0706;            // A ⎕NTIE B
constexpr uint16_t kNativeTypeDyadic = 0x0707;     // A ⎕NTYPE B
constexpr uint16_t kNativeWrite = 0x0708;          // A ⎕NWRITE B
constexpr uint16_t kNativeEraseMonadic = 0x0709;   // ⎕NERASE B
constexpr uint16_t kNativeTypeMonadic = 0x070A;    // ⎕NTYPE B
constexpr uint16_t kNativeRead = 0x070B;           // ⎕NREAD B
constexpr uint16_t kNativeLock = 0x070C;           // ⎕NLOCK B
constexpr uint16_t kNativeSize = 0x070D;           // ⎕NSIZE B
constexpr uint16_t kNativeUntie = 0x070E;          // ⎕NUNTIE B
constexpr uint16_t kNativeNames = 0x070F;          // ⎕NNAMES
constexpr uint16_t kNativeNumbers = 0x0710;        // ⎕NNUMS
constexpr uint16_t kNativeErrorText = 0x0711;      // ⎕NERROR

// The primitives' forms (the per-symbol tables name them).
constexpr uint16_t kMonadicDomino = 0x0A01;
constexpr uint16_t kDyadicDomino = 0x0A02;
constexpr uint16_t kFileWrite = 0x0B00;           // A⍈B
constexpr uint16_t kFileRead = 0x0B1A;            // ⍇B
constexpr uint16_t kFileSetSizeLimit = 0x0B1B;    // ⍐B
constexpr uint16_t kFileDeleteComponent = 0x0B1C; // ⍗B
constexpr uint16_t kFileQuery = 0x0B1D;           // A⍇B: query or renumber
constexpr uint16_t kFileHold = 0x0B1E;            // A⍐B
constexpr uint16_t kFileErase = 0x0B1F;           // A⍗B
constexpr uint16_t kFormatByFieldList = 0x0C01;   // A⍺B
constexpr uint16_t kFormatBySpecification = 0x0C03;  // A ⎕FMT B
constexpr uint16_t kFormatMonadic = 0x0C04;
constexpr uint16_t kFormatDyadic = 0x0C05;
constexpr uint16_t kSquad = 0x0E04;
constexpr uint16_t kDecode = 0x0F00;
constexpr uint16_t kEncode = 0x0F01;
constexpr uint16_t kReverse = 0x0F13;
constexpr uint16_t kReplicate = 0x1004;
constexpr uint16_t kExpand = 0x1005;
constexpr uint16_t kExecute = 0x1011;
constexpr uint16_t kEnlist = 0x1012;
constexpr uint16_t kWithout = 0x1013;
constexpr uint16_t kIndexGenerator = 0x1015;
constexpr uint16_t kShape = 0x1016;
constexpr uint16_t kRavel = 0x1017;
constexpr uint16_t kEnclose = 0x1018;
constexpr uint16_t kDepth = 0x1019;
constexpr uint16_t kIndexOf = 0x101A;
constexpr uint16_t kReshape = 0x101B;
constexpr uint16_t kCatenate = 0x101C;
constexpr uint16_t kDeal = 0x101D;
constexpr uint16_t kMembership = 0x101E;
constexpr uint16_t kPartition = 0x101F;
constexpr uint16_t kMatch = 0x1020;
constexpr uint16_t kFind = 0x1021;
constexpr uint16_t kDrop = 0x1300;
constexpr uint16_t kDisclose = 0x1305;
constexpr uint16_t kFirst = 0x1306;
constexpr uint16_t kTransposeMonadic = 0x1307;
constexpr uint16_t kGradeUp = 0x1308;
constexpr uint16_t kGradeDown = 0x1309;
constexpr uint16_t kPick = 0x130A;
constexpr uint16_t kTake = 0x130B;
constexpr uint16_t kRotate = 0x130C;
constexpr uint16_t kTransposeDyadic = 0x130D;
constexpr uint16_t kCollatedGradeDown = 0x130E;
constexpr uint16_t kCollatedGradeUp = 0x130F;


// The forms of the system names (the system-name table names them).  A
// niladic name's value: kQuadTs; a function's monadic form kQuadDr, its
// dyadic form kQuadDrDyadic; a function of one valence by its name alone.
constexpr uint16_t kQuadStateIndicator = 0x0500;  // ⎕SI
constexpr uint16_t kQuadTf = 0x0D02;
constexpr uint16_t kQuadLc = 0x0D08;
constexpr uint16_t kQuadTs = 0x0D09;
constexpr uint16_t kQuadAi = 0x0D0A;
constexpr uint16_t kQuadUl = 0x0D0B;
constexpr uint16_t kQuadId = 0x0D0C;
constexpr uint16_t kQuadWa = 0x0D0D;
constexpr uint16_t kQuadAv = 0x0D0E;
constexpr uint16_t kQuadTt = 0x0D0F;
constexpr uint16_t kQuadCapitalA = 0x0D10;  // ⎕A
constexpr uint16_t kQuadSmallA = 0x0D11;    // ⎕a
constexpr uint16_t kQuadCapitalB = 0x0D12;  // ⎕B
constexpr uint16_t kQuadSmallB = 0x0D13;    // ⎕b
constexpr uint16_t kQuadC = 0x0D14;
constexpr uint16_t kQuadD = 0x0D15;
constexpr uint16_t kQuadCapitalI = 0x0D16;  // ⎕I
constexpr uint16_t kQuadSmallI = 0x0D17;    // ⎕i
constexpr uint16_t kQuadL = 0x0D18;
constexpr uint16_t kQuadR = 0x0D19;
constexpr uint16_t kQuadT = 0x0D1A;
constexpr uint16_t kQuadLer = 0x0D1B;
constexpr uint16_t kQuadCl = 0x0D1C;
constexpr uint16_t kQuadN = 0x0D1D;
constexpr uint16_t kQuadSmallY = 0x0D1E;    // ⎕y
constexpr uint16_t kQuadW = 0x0D1F;
constexpr uint16_t kQuadM = 0x0D20;
constexpr uint16_t kQuadErm = 0x0D21;
constexpr uint16_t kQuadEt = 0x0D22;
constexpr uint16_t kQuadTc = 0x0D23;
constexpr uint16_t kQuadEm = 0x0D24;
constexpr uint16_t kQuadTime = 0x0D25;
constexpr uint16_t kQuadEv = 0x0D26;
constexpr uint16_t kQuadWself = 0x0D27;
constexpr uint16_t kQuadWarg = 0x0D28;
constexpr uint16_t kQuadTcbel = 0x0D29;
constexpr uint16_t kQuadTcbs = 0x0D2A;
constexpr uint16_t kQuadTcdel = 0x0D2B;
constexpr uint16_t kQuadTcesc = 0x0D2C;
constexpr uint16_t kQuadTcff = 0x0D2D;
constexpr uint16_t kQuadTclf = 0x0D2E;
constexpr uint16_t kQuadTcnl = 0x0D2F;
constexpr uint16_t kQuadTcnul = 0x0D30;
constexpr uint16_t kQuadTcht = 0x0D31;
constexpr uint16_t kQuadWssize = 0x0D32;
constexpr uint16_t kQuadSymb = 0x0D33;
constexpr uint16_t kQuadHc = 0x0D34;
constexpr uint16_t kQuadDl = 0x0D35;
constexpr uint16_t kQuadCr = 0x0D36;
constexpr uint16_t kQuadEx = 0x0D37;
constexpr uint16_t kQuadFx = 0x0D38;
constexpr uint16_t kQuadNc = 0x0D39;
constexpr uint16_t kQuadNl = 0x0D3A;
constexpr uint16_t kQuadStop = 0x0D3B;
constexpr uint16_t kQuadTrace = 0x0D3C;
constexpr uint16_t kQuadSvo = 0x0D3D;
constexpr uint16_t kQuadSvr = 0x0D3E;
constexpr uint16_t kQuadSvc = 0x0D3F;
constexpr uint16_t kQuadSvq = 0x0D40;
constexpr uint16_t kQuadSs = 0x0D41;
constexpr uint16_t kQuadDr = 0x0D42;
constexpr uint16_t kQuadBox = 0x0D43;
constexpr uint16_t kQuadErx = 0x0D44;
constexpr uint16_t kQuadDbr = 0x0D45;
constexpr uint16_t kQuadMount = 0x0D46;
constexpr uint16_t kQuadHexDump = 0x0D47;  // ⎕1421 B
constexpr uint16_t kQuadCc = 0x0D48;
constexpr uint16_t kQuadEdit = 0x0D49;
constexpr uint16_t kQuadAf = 0x0D4A;
constexpr uint16_t kQuadHost = 0x0D4B;
constexpr uint16_t kQuadWi = 0x0D4C;
constexpr uint16_t kQuadWe = 0x0D4D;
constexpr uint16_t kQuadNa = 0x0D4E;
constexpr uint16_t kQuadDisplay = 0x0D4F;
constexpr uint16_t kQuadVi = 0x0D50;
constexpr uint16_t kQuadFi = 0x0D51;
constexpr uint16_t kQuadUcs = 0x0D52;
constexpr uint16_t kQuadPfkey = 0x0D53;
constexpr uint16_t kQuadSql = 0x0D54;
constexpr uint16_t kQuadChart = 0x0D55;
constexpr uint16_t kQuadLib = 0x0D56;
constexpr uint16_t kQuadBoxDyadic = 0x0D57;
constexpr uint16_t kQuadCrDyadic = 0x0D58;
constexpr uint16_t kQuadFxDyadic = 0x0D59;
constexpr uint16_t kQuadAt = 0x0D5A;
constexpr uint16_t kQuadStopDyadic = 0x0D5B;
constexpr uint16_t kQuadTraceDyadic = 0x0D5C;
constexpr uint16_t kQuadDrDyadic = 0x0D5D;
constexpr uint16_t kQuadSvoDyadic = 0x0D5E;
constexpr uint16_t kQuadSvcDyadic = 0x0D5F;
constexpr uint16_t kQuadConf = 0x0D60;
constexpr uint16_t kQuadEditDyadic = 0x0D61;
constexpr uint16_t kQuadHostDyadic = 0x0D62;
constexpr uint16_t kQuadWeDyadic = 0x0D63;
constexpr uint16_t kQuadDbrDyadic = 0x0D64;
constexpr uint16_t kQuadNlDyadic = 0x0D65;
constexpr uint16_t kQuadOv = 0x0D66;  // also A ⎕1421 B
constexpr uint16_t kQuadWiDyadic = 0x0D67;
constexpr uint16_t kQuadPfkeyDyadic = 0x0D68;
constexpr uint16_t kQuadSqlDyadic = 0x0D69;
constexpr uint16_t kQuadChartDyadic = 0x0D6A;
constexpr uint16_t kQuadLibDyadic = 0x0D6B;
constexpr uint16_t kQuadTr = 0x0D6C;
constexpr uint16_t kQuadNaDyadic = 0x0D6D;
constexpr uint16_t kQuadFnames = 0x0D70;
constexpr uint16_t kQuadFnums = 0x0D71;
constexpr uint16_t kQuadEa = 0x100F;
constexpr uint16_t kQuadEc = 0x1010;
constexpr uint16_t kQuadErs = 0x121B;
constexpr uint16_t kQuadErsDyadic = 0x121C;
constexpr uint16_t kQuadEs = 0x121D;
constexpr uint16_t kQuadEsDyadic = 0x121E;

// The component-file functions.
constexpr uint16_t kFileWriteComponent = 0x0B03;  // ⎕FWRITE
constexpr uint16_t kFileAppendComponent = 0x0B04;
constexpr uint16_t kFileReplaceComponent = 0x0B05;
constexpr uint16_t kFileRename = 0x0B06;
constexpr uint16_t kFileResize = 0x0B07;
constexpr uint16_t kFileSetAccess = 0x0B08;  // ⎕FSTAC
constexpr uint16_t kFileCreate = 0x0B09;
constexpr uint16_t kFileTie = 0x0B0A;
constexpr uint16_t kFileShareTie = 0x0B0B;
constexpr uint16_t kFileEraseDyadic = 0x0B0C;
constexpr uint16_t kFileDuplicate = 0x0B0D;
constexpr uint16_t kFileCompactSize = 0x0B0E;  // ⎕FCSIZE
constexpr uint16_t kFileDeleteComponents = 0x0B0F;  // ⎕FDELETE
constexpr uint16_t kFileDropComponents = 0x0B10;
constexpr uint16_t kFileEraseFile = 0x0B11;
constexpr uint16_t kFileHoldTies = 0x0B12;  // ⎕FHOLD
constexpr uint16_t kFileLibrary = 0x0B13;
constexpr uint16_t kFileReadAccess = 0x0B14;  // ⎕FRDAC
constexpr uint16_t kFileReadComponentInfo = 0x0B15;
constexpr uint16_t kFileReadFileInfo = 0x0B16;
constexpr uint16_t kFileReadComponent = 0x0B17;  // ⎕FREAD
constexpr uint16_t kFileSize = 0x0B18;
constexpr uint16_t kFileUntie = 0x0B19;
constexpr uint16_t kFileError = 0x0B26;  // ⎕FERROR

// Modules.
constexpr uint8_t kStateIndicator = 0x05;
constexpr uint8_t kNativeFiles = 0x07;
constexpr uint8_t kMatrixDivide = 0x0A;
constexpr uint8_t kFilePrimitives = 0x0B;
constexpr uint8_t kFormat = 0x0C;
constexpr uint8_t kSystemFunctions = 0x0D;
constexpr uint8_t kBrackets = 0x0E;
constexpr uint8_t kOperators = 0x0F;
constexpr uint8_t kMixed = 0x10;
constexpr uint8_t kScalar = 0x11;
constexpr uint8_t kExecutor = 0x12;
constexpr uint8_t kStructural = 0x13;
constexpr uint8_t kFirstModule = kStateIndicator;
constexpr uint8_t kLastModule = kStructural;

constexpr uint8_t ModuleOf(uint16_t code) { return uint8_t(code >> 8); }
}  // namespace handler

}  // namespace zelk
