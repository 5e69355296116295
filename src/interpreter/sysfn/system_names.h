// The rows of the system-name table: each name's place (which fixes its
// code, 4 × place), its spelling, flags and the handler codes of its
// niladic, monadic and dyadic forms.  Constant data shared by every task.
#pragma once

#include <array>
#include <cstdint>

#include "base/charset.h"
#include "interpreter/engine/handler_codes.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace system_names {

using namespace handler;

constexpr uint32_t kN = handler::kNonce;    // no such form: NONCE ERROR
constexpr uint32_t kV = handler::kValence;  // a valence the function lacks: VALENCE ERROR

// A name in internal codes from its ASCII spelling after the ⎕: capitals and
// digits as they are, small letters as small letters.
constexpr std::array<uint8_t, kSystemNameBytes> Spell(const char* ascii) {
  std::array<uint8_t, kSystemNameBytes> name{};
  name[0] = ch::kQuad;
  for (int i = 0; ascii[i] != 0; ++i) {
    const char c = ascii[i];
    if (c >= 'A' && c <= 'Z')
      name[i + 1] = uint8_t(ch::kCapitalA + (c - 'A'));
    else if (c >= 'a' && c <= 'z')
      name[i + 1] = uint8_t(ch::kSmallA + (c - 'a'));
    else
      name[i + 1] = uint8_t(c);
  }
  return name;
}

// Place, name, flags, niladic, monadic and dyadic handler codes.
inline constexpr SystemNameRow kRows[] = {
    {0, Spell("LC"), 0, kQuadLc, kN, kN},
    {1, Spell("TS"), 0, kQuadTs, kN, kN},
    {2, Spell("AI"), 0, kQuadAi, kN, kN},
    {3, Spell("UL"), 0, kQuadUl, kN, kN},
    {4, Spell("ID"), 0, kQuadId, kN, kN},
    {5, Spell("WA"), 0, kQuadWa, kN, kN},
    {6, Spell("AV"), 0, kQuadAv, kN, kN},
    {7, Spell("TT"), 0, kQuadTt, kN, kN},
    {8, Spell("A"), 0, kQuadCapitalA, kN, kN},
    {9, Spell("a"), 0, kQuadSmallA, kN, kN},
    {10, Spell("B"), 0, kQuadCapitalB, kN, kN},
    {11, Spell("b"), 0, kQuadSmallB, kN, kN},
    {12, Spell("C"), 0, kQuadC, kN, kN},
    {13, Spell("D"), 0, kQuadD, kN, kN},
    {14, Spell("I"), 0, kQuadCapitalI, kN, kN},
    {15, Spell("i"), 0, kQuadSmallI, kN, kN},
    {16, Spell("L"), 0, kQuadL, kN, kN},
    {17, Spell("R"), 0, kQuadR, kN, kN},
    {18, Spell("T"), 0, kQuadT, kN, kN},
    {19, Spell("LER"), 0, kQuadLer, kN, kN},
    {20, Spell("CL"), 0, kQuadCl, kN, kN},
    {21, Spell("N"), 0, kQuadN, kN, kN},
    {22, Spell("y"), 0, kQuadSmallY, kN, kN},
    {23, Spell("W"), 0, kQuadW, kN, kN},
    {24, Spell("M"), 0, kQuadM, kN, kN},
    {25, Spell("SI"), 0, kQuadStateIndicator, kN, kN},
    {26, Spell("ERM"), 0, kQuadErm, kN, kN},
    {27, Spell("ET"), 0, kQuadEt, kN, kN},
    {28, Spell("TC"), 0, kQuadTc, kN, kN},
    {29, Spell("EM"), 0, kQuadEm, kN, kN},
    {30, Spell("HC"), 1, kN, kQuadHc, kV},
    {31, Spell("DL"), 1, kN, kQuadDl, kV},
    {32, Spell("CR"), 1, kN, kQuadCr, kQuadCrDyadic},
    {33, Spell("OV"), 1, kN, kV, kQuadOv},
    {34, Spell("EX"), 1, kN, kQuadEx, kV},
    {35, Spell("FX"), 3, kN, kQuadFx, kQuadFxDyadic},
    {36, Spell("NC"), 1, kN, kQuadNc, kV},
    {37, Spell("NL"), 1, kN, kQuadNl, kQuadNlDyadic},
    {38, Spell("STOP"), 1, kN, kQuadStop, kQuadStopDyadic},
    {39, Spell("TRACE"), 1, kN, kQuadTrace, kQuadTraceDyadic},
    {40, Spell("SVO"), 1, kN, kQuadSvo, kQuadSvoDyadic},
    {41, Spell("SVR"), 1, kN, kQuadSvr, kV},
    {42, Spell("SVC"), 1, kN, kQuadSvc, kQuadSvcDyadic},
    {43, Spell("SVQ"), 1, kN, kQuadSvq, kV},
    {44, Spell("SS"), 3, kN, kQuadSs, kV},
    {45, Spell("DR"), 3, kN, kQuadDr, kQuadDrDyadic},
    {46, Spell("ERS"), 1, kN, kQuadErs, kQuadErsDyadic},
    {47, Spell("BOX"), 1, kN, kQuadBox, kQuadBoxDyadic},
    {48, Spell("ERX"), 1, kN, kQuadErx, kV},
    {49, Spell("DBR"), 1, kN, kQuadDbr, kQuadDbrDyadic},
    {50, Spell("MOUNT"), 1, kN, kQuadMount, kV},
    {51, Spell("1421"), 3, kN, kQuadHexDump, kQuadOv},
    {52, Spell("FMT"), 1, kN, kV, kFormatBySpecification},
    {53, Spell("CONF"), 1, kN, kV, kQuadConf},
    {54, Spell("CC"), 1, kN, kQuadCc, kV},
    {55, Spell("EDIT"), 1, kN, kQuadEdit, kQuadEditDyadic},
    {56, Spell("EA"), 1, kN, kV, kQuadEa},
    {57, Spell("EC"), 1, kN, kQuadEc, kV},
    {58, Spell("ES"), 1, kN, kQuadEs, kQuadEsDyadic},
    {59, Spell("AF"), 1, kN, kQuadAf, kV},
    {60, Spell("AT"), 1, kN, kV, kQuadAt},
    {61, Spell("TF"), 1, kN, kV, kQuadTf},
    {62, Spell("TIME"), 0, kQuadTime, kN, kN},
    {63, Spell("HOST"), 1, kN, kQuadHost, kQuadHostDyadic},
    {64, Spell("NAPPEND"), 1, kN, kV, kNativeAppend},
    {65, Spell("NCREATE"), 1, kN, kV, kNativeCreate},
    {66, Spell("NERASE"), 1, kN, kNativeEraseMonadic, kNativeEraseDyadic},
    {67, Spell("NERROR"), 0, kNativeErrorText, kN, kN},
    {68, Spell("NLOCK"), 1, kN, kNativeLock, kV},
    {69, Spell("NNAMES"), 0, kNativeNames, kN, kN},
    {70, Spell("NNUMS"), 0, kNativeNumbers, kN, kN},
    {71, Spell("NREAD"), 1, kN, kNativeRead, kV},
    {72, Spell("NRENAME"), 1, kN, kV, kNativeRename},
    {73, Spell("NREPLACE"), 1, kN, kV, kNativeReplace},
    {74, Spell("NRESIZE"), 1, kN, kV, kNativeResize},
    {75, Spell("NSIZE"), 1, kN, kNativeSize, kV},
    {76, Spell("NTIE"), 1, kN, kV, kNativeTie},
    {77, Spell("NUNTIE"), 1, kN, kNativeUntie, kV},
    {78, Spell("NWRITE"), 1, kN, kV, kNativeWrite},
    {79, Spell("WI"), 3, kN, kQuadWi, kQuadWiDyadic},
    {80, Spell("WE"), 1, kN, kQuadWe, kQuadWeDyadic},
    {81, Spell("EV"), 0, kQuadEv, kN, kN},
    {82, Spell("WSELF"), 0, kQuadWself, kN, kN},
    {83, Spell("NA"), 1, kN, kQuadNa, kQuadNaDyadic},
    {84, Spell("NTYPE"), 5, kN, kNativeTypeMonadic, kNativeTypeDyadic},
    {85, Spell("WARG"), 0, kQuadWarg, kN, kN},
    {86, Spell("DISPLAY"), 3, kN, kQuadDisplay, kV},
    {87, Spell("VI"), 1, kN, kQuadVi, kV},
    {88, Spell("FI"), 1, kN, kQuadFi, kV},
    {89, Spell("TCBEL"), 0, kQuadTcbel, kN, kN},
    {90, Spell("TCBS"), 0, kQuadTcbs, kN, kN},
    {91, Spell("TCDEL"), 0, kQuadTcdel, kN, kN},
    {92, Spell("TCESC"), 0, kQuadTcesc, kN, kN},
    {93, Spell("TCFF"), 0, kQuadTcff, kN, kN},
    {94, Spell("TCLF"), 0, kQuadTclf, kN, kN},
    {95, Spell("TCNL"), 0, kQuadTcnl, kN, kN},
    {96, Spell("TCNUL"), 0, kQuadTcnul, kN, kN},
    {97, Spell("UCS"), 1, kN, kQuadUcs, kV},
    {98, Spell("FAPPEND"), 5, kN, kV, kFileAppendComponent},
    {99, Spell("FCREATE"), 1, kN, kV, kFileCreate},
    {100, Spell("FCSIZE"), 1, kN, kFileCompactSize, kV},
    {101, Spell("FDELETE"), 1, kN, kFileDeleteComponents, kV},
    {102, Spell("FDROP"), 1, kN, kFileDropComponents, kV},
    {103, Spell("FDUP"), 1, kN, kV, kFileDuplicate},
    {104, Spell("FERASE"), 1, kN, kFileEraseFile, kFileEraseDyadic},
    {105, Spell("FERROR"), 0, kFileError, kN, kN},
    {106, Spell("FHOLD"), 1, kN, kFileHoldTies, kV},
    {107, Spell("FLIB"), 1, kN, kFileLibrary, kV},
    {108, Spell("FNAMES"), 0, kQuadFnames, kN, kN},
    {109, Spell("FNUMS"), 0, kQuadFnums, kN, kN},
    {110, Spell("FRDAC"), 1, kN, kFileReadAccess, kV},
    {111, Spell("FRDCI"), 1, kN, kFileReadComponentInfo, kV},
    {112, Spell("FRDFI"), 1, kN, kFileReadFileInfo, kV},
    {113, Spell("FREAD"), 1, kN, kFileReadComponent, kV},
    {114, Spell("FRENAME"), 1, kN, kV, kFileRename},
    {115, Spell("FREPLACE"), 5, kN, kV, kFileReplaceComponent},
    {116, Spell("FRESIZE"), 1, kN, kV, kFileResize},
    {117, Spell("FSIZE"), 1, kN, kFileSize, kV},
    {118, Spell("FSTAC"), 1, kN, kV, kFileSetAccess},
    {119, Spell("FSTIE"), 1, kN, kV, kFileShareTie},
    {120, Spell("FTIE"), 1, kN, kV, kFileTie},
    {121, Spell("FUNTIE"), 1, kN, kFileUntie, kV},
    {122, Spell("FWRITE"), 5, kN, kV, kFileWriteComponent},
    {123, Spell("PFKEY"), 1, kN, kQuadPfkey, kQuadPfkeyDyadic},
    {124, Spell("TCHT"), 0, kQuadTcht, kN, kN},
    {125, Spell("SQL"), 3, kN, kQuadSql, kQuadSqlDyadic},
    {126, Spell("CHART"), 7, kN, kQuadChart, kQuadChartDyadic},
    {127, Spell("LIB"), 1, kN, kQuadLib, kQuadLibDyadic},
    {128, Spell("TR"), 1, kN, kV, kQuadTr},
    {129, Spell("WSSIZE"), 0, kQuadWssize, kN, kN},
    {130, Spell("SYMB"), 0, kQuadSymb, kN, kN},
};

}  // namespace system_names

}  // namespace zelk
