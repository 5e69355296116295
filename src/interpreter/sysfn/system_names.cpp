// The rows of the system-name table, in the order that fixes each name's
// code (4 x row).
#include "interpreter/sysfn/system_names.h"
#include "interpreter/sysfn/system_names_forms.h"

#include <cstring>

#include "interpreter/engine/charset.h"

namespace zelk {

namespace {

constexpr uint32_t kN = handler::kNonce;
constexpr uint32_t kV = handler::kValence;

// A name in internal codes from its ASCII spelling after the ⎕: capitals and
// digits as they are, small letters as small letters.
constexpr std::array<uint8_t, kQuadNameBytes> Spell(const char* ascii) {
  std::array<uint8_t, kQuadNameBytes> name{};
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

}  // namespace

// Name, flags, niladic, monadic and dyadic handler codes.
const std::array<QuadNameRow, kQuadNameCount> kQuadNameTable = {{
    {Spell("LC"), 0, 0xD08, kN, kN},  // 0
    {Spell("TS"), 0, 0xD09, kN, kN},  // 1
    {Spell("AI"), 0, 0xD0A, kN, kN},  // 2
    {Spell("UL"), 0, 0xD0B, kN, kN},  // 3
    {Spell("ID"), 0, 0xD0C, kN, kN},  // 4
    {Spell("WA"), 0, 0xD0D, kN, kN},  // 5
    {Spell("AV"), 0, 0xD0E, kN, kN},  // 6
    {Spell("TT"), 0, 0xD0F, kN, kN},  // 7
    {Spell("A"), 0, 0xD10, kN, kN},  // 8
    {Spell("a"), 0, 0xD11, kN, kN},  // 9
    {Spell("B"), 0, 0xD12, kN, kN},  // 10
    {Spell("b"), 0, 0xD13, kN, kN},  // 11
    {Spell("C"), 0, 0xD14, kN, kN},  // 12
    {Spell("D"), 0, 0xD15, kN, kN},  // 13
    {Spell("I"), 0, 0xD16, kN, kN},  // 14
    {Spell("i"), 0, 0xD17, kN, kN},  // 15
    {Spell("L"), 0, 0xD18, kN, kN},  // 16
    {Spell("R"), 0, 0xD19, kN, kN},  // 17
    {Spell("T"), 0, 0xD1A, kN, kN},  // 18
    {Spell("LER"), 0, 0xD1B, kN, kN},  // 19
    {Spell("CL"), 0, 0xD1C, kN, kN},  // 20
    {Spell("N"), 0, 0xD1D, kN, kN},  // 21
    {Spell("y"), 0, 0xD1E, kN, kN},  // 22
    {Spell("W"), 0, 0xD1F, kN, kN},  // 23
    {Spell("M"), 0, 0xD20, kN, kN},  // 24
    {Spell("SI"), 0, 0x500, kN, kN},  // 25
    {Spell("ERM"), 0, 0xD21, kN, kN},  // 26
    {Spell("ET"), 0, 0xD22, kN, kN},  // 27
    {Spell("TC"), 0, 0xD23, kN, kN},  // 28
    {Spell("EM"), 0, 0xD24, kN, kN},  // 29
    {Spell("HC"), 1, kN, 0xD34, kV},  // 30
    {Spell("DL"), 1, kN, 0xD35, kV},  // 31
    {Spell("CR"), 1, kN, 0xD36, 0xD58},  // 32
    {Spell("OV"), 1, kN, kV, 0xD66},  // 33
    {Spell("EX"), 1, kN, 0xD37, kV},  // 34
    {Spell("FX"), 3, kN, 0xD38, 0xD59},  // 35
    {Spell("NC"), 1, kN, 0xD39, kV},  // 36
    {Spell("NL"), 1, kN, 0xD3A, 0xD65},  // 37
    {Spell("STOP"), 1, kN, 0xD3B, 0xD5B},  // 38
    {Spell("TRACE"), 1, kN, 0xD3C, 0xD5C},  // 39
    {Spell("SVO"), 1, kN, 0xD3D, 0xD5E},  // 40
    {Spell("SVR"), 1, kN, 0xD3E, kV},  // 41
    {Spell("SVC"), 1, kN, 0xD3F, 0xD5F},  // 42
    {Spell("SVQ"), 1, kN, 0xD40, kV},  // 43
    {Spell("SS"), 3, kN, 0xD41, kV},  // 44
    {Spell("DR"), 3, kN, 0xD42, 0xD5D},  // 45
    {Spell("ERS"), 1, kN, 0x121B, 0x121C},  // 46
    {Spell("BOX"), 1, kN, 0xD43, 0xD57},  // 47
    {Spell("ERX"), 1, kN, 0xD44, kV},  // 48
    {Spell("DBR"), 1, kN, 0xD45, 0xD64},  // 49
    {Spell("MOUNT"), 1, kN, 0xD46, kV},  // 50
    {Spell("1421"), 3, kN, 0xD47, 0xD66},  // 51
    {Spell("FMT"), 1, kN, kV, 0xC03},  // 52
    {Spell("CONF"), 1, kN, kV, 0xD60},  // 53
    {Spell("CC"), 1, kN, 0xD48, kV},  // 54
    {Spell("EDIT"), 1, kN, 0xD49, 0xD61},  // 55
    {Spell("EA"), 1, kN, kV, 0x100F},  // 56
    {Spell("EC"), 1, kN, 0x1010, kV},  // 57
    {Spell("ES"), 1, kN, 0x121D, 0x121E},  // 58
    {Spell("AF"), 1, kN, 0xD4A, kV},  // 59
    {Spell("AT"), 1, kN, kV, 0xD5A},  // 60
    {Spell("TF"), 1, kN, kV, 0xD02},  // 61
    {Spell("TIME"), 0, 0xD25, kN, kN},  // 62
    {Spell("HOST"), 1, kN, 0xD4B, 0xD62},  // 63
    {Spell("NAPPEND"), 1, kN, kV, 0x700},  // 64
    {Spell("NCREATE"), 1, kN, kV, 0x701},  // 65
    {Spell("NERASE"), 1, kN, 0x709, 0x702},  // 66
    {Spell("NERROR"), 0, 0x711, kN, kN},  // 67
    {Spell("NLOCK"), 1, kN, 0x70C, kV},  // 68
    {Spell("NNAMES"), 0, 0x70F, kN, kN},  // 69
    {Spell("NNUMS"), 0, 0x710, kN, kN},  // 70
    {Spell("NREAD"), 1, kN, 0x70B, kV},  // 71
    {Spell("NRENAME"), 1, kN, kV, 0x703},  // 72
    {Spell("NREPLACE"), 1, kN, kV, 0x704},  // 73
    {Spell("NRESIZE"), 1, kN, kV, 0x705},  // 74
    {Spell("NSIZE"), 1, kN, 0x70D, kV},  // 75
    {Spell("NTIE"), 1, kN, kV, 0x706},  // 76
    {Spell("NUNTIE"), 1, kN, 0x70E, kV},  // 77
    {Spell("NWRITE"), 1, kN, kV, 0x708},  // 78
    {Spell("WI"), 3, kN, 0xD4C, 0xD67},  // 79
    {Spell("WE"), 1, kN, 0xD4D, 0xD63},  // 80
    {Spell("EV"), 0, 0xD26, kN, kN},  // 81
    {Spell("WSELF"), 0, 0xD27, kN, kN},  // 82
    {Spell("NA"), 1, kN, 0xD4E, 0xD6D},  // 83
    {Spell("NTYPE"), 5, kN, 0x70A, 0x707},  // 84
    {Spell("WARG"), 0, 0xD28, kN, kN},  // 85
    {Spell("DISPLAY"), 3, kN, 0xD4F, kV},  // 86
    {Spell("VI"), 1, kN, 0xD50, kV},  // 87
    {Spell("FI"), 1, kN, 0xD51, kV},  // 88
    {Spell("TCBEL"), 0, 0xD29, kN, kN},  // 89
    {Spell("TCBS"), 0, 0xD2A, kN, kN},  // 90
    {Spell("TCDEL"), 0, 0xD2B, kN, kN},  // 91
    {Spell("TCESC"), 0, 0xD2C, kN, kN},  // 92
    {Spell("TCFF"), 0, 0xD2D, kN, kN},  // 93
    {Spell("TCLF"), 0, 0xD2E, kN, kN},  // 94
    {Spell("TCNL"), 0, 0xD2F, kN, kN},  // 95
    {Spell("TCNUL"), 0, 0xD30, kN, kN},  // 96
    {Spell("UCS"), 1, kN, 0xD52, kV},  // 97
    {Spell("FAPPEND"), 5, kN, kV, 0xB04},  // 98
    {Spell("FCREATE"), 1, kN, kV, 0xB09},  // 99
    {Spell("FCSIZE"), 1, kN, 0xB0E, kV},  // 100
    {Spell("FDELETE"), 1, kN, 0xB0F, kV},  // 101
    {Spell("FDROP"), 1, kN, 0xB10, kV},  // 102
    {Spell("FDUP"), 1, kN, kV, 0xB0D},  // 103
    {Spell("FERASE"), 1, kN, 0xB11, 0xB0C},  // 104
    {Spell("FERROR"), 0, 0xB26, kN, kN},  // 105
    {Spell("FHOLD"), 1, kN, 0xB12, kV},  // 106
    {Spell("FLIB"), 1, kN, 0xB13, kV},  // 107
    {Spell("FNAMES"), 0, 0xD70, kN, kN},  // 108
    {Spell("FNUMS"), 0, 0xD71, kN, kN},  // 109
    {Spell("FRDAC"), 1, kN, 0xB14, kV},  // 110
    {Spell("FRDCI"), 1, kN, 0xB15, kV},  // 111
    {Spell("FRDFI"), 1, kN, 0xB16, kV},  // 112
    {Spell("FREAD"), 1, kN, 0xB17, kV},  // 113
    {Spell("FRENAME"), 1, kN, kV, 0xB06},  // 114
    {Spell("FREPLACE"), 5, kN, kV, 0xB05},  // 115
    {Spell("FRESIZE"), 1, kN, kV, 0xB07},  // 116
    {Spell("FSIZE"), 1, kN, 0xB18, kV},  // 117
    {Spell("FSTAC"), 1, kN, kV, 0xB08},  // 118
    {Spell("FSTIE"), 1, kN, kV, 0xB0B},  // 119
    {Spell("FTIE"), 1, kN, kV, 0xB0A},  // 120
    {Spell("FUNTIE"), 1, kN, 0xB19, kV},  // 121
    {Spell("FWRITE"), 5, kN, kV, 0xB03},  // 122
    {Spell("PFKEY"), 1, kN, 0xD53, 0xD68},  // 123
    {Spell("TCHT"), 0, 0xD31, kN, kN},  // 124
    {Spell("SQL"), 3, kN, 0xD54, 0xD69},  // 125
    {Spell("CHART"), 7, kN, 0xD55, 0xD6A},  // 126
    {Spell("LIB"), 1, kN, 0xD56, 0xD6B},  // 127
    {Spell("TR"), 1, kN, kV, 0xD6C},  // 128
    {Spell("WSSIZE"), 0, 0xD32, kN, kN},  // 129
    {Spell("SYMB"), 0, 0xD33, kN, kN},  // 130
}};

int FindQuadNameRow(const uint8_t* name12) {
  for (int row = 0; row < kQuadNameCount; ++row)
    if (std::memcmp(kQuadNameTable[row].name.data(), name12, kQuadNameBytes) == 0) return row;
  return -1;
}

bool IsSmallLetterQuadName(const uint8_t* name12) {
  bool small = false;
  for (int i = 1; i < kQuadNameBytes; ++i)
    if (name12[i] >= ch::kSmallA && name12[i] <= ch::kSmallZ) small = true;
  return small && FindQuadNameRow(name12) >= 0;
}

}  // namespace zelk

namespace zelk {

bool QuadFormsOfRow(uint32_t row, QuadForms& forms) {
  if (row >= uint32_t(kQuadNameCount)) return false;
  const QuadNameRow& r = kQuadNameTable[row];
  forms = QuadForms{r.flags, r.monadic, r.dyadic};
  return true;
}

}  // namespace zelk
