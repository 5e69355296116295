// The rows of the system-name table: each name's place (which fixes its
// code, 4 × place), its spelling, flags and the handler codes of its
// niladic, monadic and dyadic forms.  Constant data shared by every task.
#pragma once

#include <array>
#include <cstdint>

#include "interpreter/engine/charset.h"
#include "interpreter/engine/handler_codes.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace system_names {

constexpr uint32_t kN = handler::kNonce;
constexpr uint32_t kV = handler::kValence;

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
    {0, Spell("LC"), 0, 0xD08, kN, kN},
    {1, Spell("TS"), 0, 0xD09, kN, kN},
    {2, Spell("AI"), 0, 0xD0A, kN, kN},
    {3, Spell("UL"), 0, 0xD0B, kN, kN},
    {4, Spell("ID"), 0, 0xD0C, kN, kN},
    {5, Spell("WA"), 0, 0xD0D, kN, kN},
    {6, Spell("AV"), 0, 0xD0E, kN, kN},
    {7, Spell("TT"), 0, 0xD0F, kN, kN},
    {8, Spell("A"), 0, 0xD10, kN, kN},
    {9, Spell("a"), 0, 0xD11, kN, kN},
    {10, Spell("B"), 0, 0xD12, kN, kN},
    {11, Spell("b"), 0, 0xD13, kN, kN},
    {12, Spell("C"), 0, 0xD14, kN, kN},
    {13, Spell("D"), 0, 0xD15, kN, kN},
    {14, Spell("I"), 0, 0xD16, kN, kN},
    {15, Spell("i"), 0, 0xD17, kN, kN},
    {16, Spell("L"), 0, 0xD18, kN, kN},
    {17, Spell("R"), 0, 0xD19, kN, kN},
    {18, Spell("T"), 0, 0xD1A, kN, kN},
    {19, Spell("LER"), 0, 0xD1B, kN, kN},
    {20, Spell("CL"), 0, 0xD1C, kN, kN},
    {21, Spell("N"), 0, 0xD1D, kN, kN},
    {22, Spell("y"), 0, 0xD1E, kN, kN},
    {23, Spell("W"), 0, 0xD1F, kN, kN},
    {24, Spell("M"), 0, 0xD20, kN, kN},
    {25, Spell("SI"), 0, 0x500, kN, kN},
    {26, Spell("ERM"), 0, 0xD21, kN, kN},
    {27, Spell("ET"), 0, 0xD22, kN, kN},
    {28, Spell("TC"), 0, 0xD23, kN, kN},
    {29, Spell("EM"), 0, 0xD24, kN, kN},
    {30, Spell("HC"), 1, kN, 0xD34, kV},
    {31, Spell("DL"), 1, kN, 0xD35, kV},
    {32, Spell("CR"), 1, kN, 0xD36, 0xD58},
    {33, Spell("OV"), 1, kN, kV, 0xD66},
    {34, Spell("EX"), 1, kN, 0xD37, kV},
    {35, Spell("FX"), 3, kN, 0xD38, 0xD59},
    {36, Spell("NC"), 1, kN, 0xD39, kV},
    {37, Spell("NL"), 1, kN, 0xD3A, 0xD65},
    {38, Spell("STOP"), 1, kN, 0xD3B, 0xD5B},
    {39, Spell("TRACE"), 1, kN, 0xD3C, 0xD5C},
    {40, Spell("SVO"), 1, kN, 0xD3D, 0xD5E},
    {41, Spell("SVR"), 1, kN, 0xD3E, kV},
    {42, Spell("SVC"), 1, kN, 0xD3F, 0xD5F},
    {43, Spell("SVQ"), 1, kN, 0xD40, kV},
    {44, Spell("SS"), 3, kN, 0xD41, kV},
    {45, Spell("DR"), 3, kN, 0xD42, 0xD5D},
    {46, Spell("ERS"), 1, kN, 0x121B, 0x121C},
    {47, Spell("BOX"), 1, kN, 0xD43, 0xD57},
    {48, Spell("ERX"), 1, kN, 0xD44, kV},
    {49, Spell("DBR"), 1, kN, 0xD45, 0xD64},
    {50, Spell("MOUNT"), 1, kN, 0xD46, kV},
    {51, Spell("1421"), 3, kN, 0xD47, 0xD66},
    {52, Spell("FMT"), 1, kN, kV, 0xC03},
    {53, Spell("CONF"), 1, kN, kV, 0xD60},
    {54, Spell("CC"), 1, kN, 0xD48, kV},
    {55, Spell("EDIT"), 1, kN, 0xD49, 0xD61},
    {56, Spell("EA"), 1, kN, kV, 0x100F},
    {57, Spell("EC"), 1, kN, 0x1010, kV},
    {58, Spell("ES"), 1, kN, 0x121D, 0x121E},
    {59, Spell("AF"), 1, kN, 0xD4A, kV},
    {60, Spell("AT"), 1, kN, kV, 0xD5A},
    {61, Spell("TF"), 1, kN, kV, 0xD02},
    {62, Spell("TIME"), 0, 0xD25, kN, kN},
    {63, Spell("HOST"), 1, kN, 0xD4B, 0xD62},
    {64, Spell("NAPPEND"), 1, kN, kV, 0x700},
    {65, Spell("NCREATE"), 1, kN, kV, 0x701},
    {66, Spell("NERASE"), 1, kN, 0x709, 0x702},
    {67, Spell("NERROR"), 0, 0x711, kN, kN},
    {68, Spell("NLOCK"), 1, kN, 0x70C, kV},
    {69, Spell("NNAMES"), 0, 0x70F, kN, kN},
    {70, Spell("NNUMS"), 0, 0x710, kN, kN},
    {71, Spell("NREAD"), 1, kN, 0x70B, kV},
    {72, Spell("NRENAME"), 1, kN, kV, 0x703},
    {73, Spell("NREPLACE"), 1, kN, kV, 0x704},
    {74, Spell("NRESIZE"), 1, kN, kV, 0x705},
    {75, Spell("NSIZE"), 1, kN, 0x70D, kV},
    {76, Spell("NTIE"), 1, kN, kV, 0x706},
    {77, Spell("NUNTIE"), 1, kN, 0x70E, kV},
    {78, Spell("NWRITE"), 1, kN, kV, 0x708},
    {79, Spell("WI"), 3, kN, 0xD4C, 0xD67},
    {80, Spell("WE"), 1, kN, 0xD4D, 0xD63},
    {81, Spell("EV"), 0, 0xD26, kN, kN},
    {82, Spell("WSELF"), 0, 0xD27, kN, kN},
    {83, Spell("NA"), 1, kN, 0xD4E, 0xD6D},
    {84, Spell("NTYPE"), 5, kN, 0x70A, 0x707},
    {85, Spell("WARG"), 0, 0xD28, kN, kN},
    {86, Spell("DISPLAY"), 3, kN, 0xD4F, kV},
    {87, Spell("VI"), 1, kN, 0xD50, kV},
    {88, Spell("FI"), 1, kN, 0xD51, kV},
    {89, Spell("TCBEL"), 0, 0xD29, kN, kN},
    {90, Spell("TCBS"), 0, 0xD2A, kN, kN},
    {91, Spell("TCDEL"), 0, 0xD2B, kN, kN},
    {92, Spell("TCESC"), 0, 0xD2C, kN, kN},
    {93, Spell("TCFF"), 0, 0xD2D, kN, kN},
    {94, Spell("TCLF"), 0, 0xD2E, kN, kN},
    {95, Spell("TCNL"), 0, 0xD2F, kN, kN},
    {96, Spell("TCNUL"), 0, 0xD30, kN, kN},
    {97, Spell("UCS"), 1, kN, 0xD52, kV},
    {98, Spell("FAPPEND"), 5, kN, kV, 0xB04},
    {99, Spell("FCREATE"), 1, kN, kV, 0xB09},
    {100, Spell("FCSIZE"), 1, kN, 0xB0E, kV},
    {101, Spell("FDELETE"), 1, kN, 0xB0F, kV},
    {102, Spell("FDROP"), 1, kN, 0xB10, kV},
    {103, Spell("FDUP"), 1, kN, kV, 0xB0D},
    {104, Spell("FERASE"), 1, kN, 0xB11, 0xB0C},
    {105, Spell("FERROR"), 0, 0xB26, kN, kN},
    {106, Spell("FHOLD"), 1, kN, 0xB12, kV},
    {107, Spell("FLIB"), 1, kN, 0xB13, kV},
    {108, Spell("FNAMES"), 0, 0xD70, kN, kN},
    {109, Spell("FNUMS"), 0, 0xD71, kN, kN},
    {110, Spell("FRDAC"), 1, kN, 0xB14, kV},
    {111, Spell("FRDCI"), 1, kN, 0xB15, kV},
    {112, Spell("FRDFI"), 1, kN, 0xB16, kV},
    {113, Spell("FREAD"), 1, kN, 0xB17, kV},
    {114, Spell("FRENAME"), 1, kN, kV, 0xB06},
    {115, Spell("FREPLACE"), 5, kN, kV, 0xB05},
    {116, Spell("FRESIZE"), 1, kN, kV, 0xB07},
    {117, Spell("FSIZE"), 1, kN, 0xB18, kV},
    {118, Spell("FSTAC"), 1, kN, kV, 0xB08},
    {119, Spell("FSTIE"), 1, kN, kV, 0xB0B},
    {120, Spell("FTIE"), 1, kN, kV, 0xB0A},
    {121, Spell("FUNTIE"), 1, kN, 0xB19, kV},
    {122, Spell("FWRITE"), 5, kN, kV, 0xB03},
    {123, Spell("PFKEY"), 1, kN, 0xD53, 0xD68},
    {124, Spell("TCHT"), 0, 0xD31, kN, kN},
    {125, Spell("SQL"), 3, kN, 0xD54, 0xD69},
    {126, Spell("CHART"), 7, kN, 0xD55, 0xD6A},
    {127, Spell("LIB"), 1, kN, 0xD56, 0xD6B},
    {128, Spell("TR"), 1, kN, kV, 0xD6C},
    {129, Spell("WSSIZE"), 0, 0xD32, kN, kN},
    {130, Spell("SYMB"), 0, 0xD33, kN, kN},
};

}  // namespace system_names

}  // namespace zelk
