// The scalar-function vocabulary: kernel codes by symbol, the element kernels
// behind the codes, and the loop codes by element types.
#include "interpreter/scalar/scalar_tables.h"

#include <cstring>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/scalar/circle.h"
#include "interpreter/scalar/double_kernels.h"
#include "interpreter/scalar/extended_kernels.h"
#include "interpreter/scalar/factorial.h"
#include "interpreter/scalar/log_power.h"
#include "interpreter/scalar/roll.h"

namespace zelk {

namespace {

using namespace scalarsym;

struct CodeEntry {
  uint8_t symbol;
  uint16_t code;
};

// A 128-entry table with handler::kNoForm everywhere except the listed symbols.
constexpr ScalarCodeTable MakeTable(std::initializer_list<CodeEntry> entries,
                                    uint16_t otherwise = handler::kNoForm) {
  ScalarCodeTable table{};
  for (uint16_t& code : table) code = otherwise;
  for (const CodeEntry& e : entries) table[e.symbol] = e.code;
  return table;
}

// Kernel codes of the extended element kernels.
namespace code {
constexpr uint16_t kNotEqual = 0x112A, kPower = 0x1141, kSubtract = 0x1142, kAdd = 0x1143,
                   kReciprocal = 0x1144, kDivide = 0x1145, kEqual = 0x1146, kResidue = 0x1147,
                   kZero = 0x1148, kTimes = 0x1149, kOr = 0x114A, kNand = 0x114B,
                   kAnd = 0x114C, kNor = 0x114D, kGreaterEqual = 0x114E, kLess = 0x114F,
                   kGreater = 0x1150, kLessEqual = 0x1151, kMaximum = 0x1152,
                   kMinimum = 0x1153, kLogBase = 0x1154, kBinomial = 0x1155, kCircle = 0x1156,
                   kMonadicZero = 0x1157, kSignum = 0x1158, kNegate = 0x1159, kNot = 0x115A,
                   kCeiling = 0x115B, kFloor = 0x115C, kLn = 0x115D, kExp = 0x115E,
                   kMagnitude = 0x115F, kFactorial = 0x1160, kPiTimes = 0x1161,
                   kIdentity = 0x100C, kRoll = 0x1014;
}  // namespace code

// The value in a slot as a double, when it is exactly one (every value an
// element loop reads from a boolean, integer or float array is).
bool SlotHoldsDouble(const Workspace& ws, int64_t slot, double* out) {
  const ExtendedValue v = ReadExtended(ws, slot);
  return ExtendedToDoubleChecked(v, out) == ext::kDone && DoubleToExtendedValue(*out) == v;
}

// + − × ÷ of two doubles give the double the typed loops give: the exact
// result rounded once.  The extended operation keeps 64 bits and is rounded to
// a double again when stored, which near a halfway point between two doubles
// lands on the other one ((1+1E¯14)−1E16, 3÷1+1E¯14).  Other operands, and a
// result the double range does not hold (the extended kernel then answers,
// and its store or its own test refuses it), take the extended operation.
template <typename Operation>
void RoundedOnce(Workspace& ws, Operation operation, void (*extended)(Workspace&)) {
  double a, b;
  if (SlotHoldsDouble(ws, ext::kLeftSlot, &a) && SlotHoldsDouble(ws, ext::kRightSlot, &b)) {
    const double r = operation(a, b);
    if (IsFiniteDouble(r)) {
      WriteExtended(ws, ext::kResultSlot, DoubleToExtendedValue(r + 0.0));
      return;
    }
  }
  extended(ws);
}

void AddKernel(Workspace& ws) {
  RoundedOnce(ws, [](double a, double b) { return a + b; }, ExtendedAdd);
}

void SubtractKernel(Workspace& ws) {
  RoundedOnce(ws, [](double a, double b) { return a - b; }, ExtendedSubtract);
}

void TimesKernel(Workspace& ws) {
  RoundedOnce(ws, [](double a, double b) { return a * b; },
              [](Workspace& w) { ExtendedTimesKernel(w); });
}

// A zero divisor makes the quotient infinite or NaN: the extended kernel
// answers 0÷0 and refuses the rest.
void DivideKernel(Workspace& ws) {
  RoundedOnce(ws, [](double a, double b) { return a / b; }, ExtendedDivideKernel);
}

// Monadic ÷: 1 ÷ right, through the divide kernel with one in the left slot.
void ReciprocalKernel(Workspace& ws) {
  WriteExtended(ws, ext::kLeftSlot, ext::kOne);
  DivideKernel(ws);
}

}  // namespace

const ScalarCodeTable DyadicScalarTable = MakeTable({
    {kNor, code::kNor},           {kNand, code::kNand},
    {kLog, code::kLogBase},       {kBinomial, code::kBinomial},
    {kZero, code::kZero},         {kLess, code::kLess},
    {kLessEqual, code::kLessEqual}, {kEqual, code::kEqual},
    {kGreater, code::kGreater},   {kOr, code::kOr},
    {kAnd, code::kAnd},           {kNotEqual, code::kNotEqual},
    {kDivide, code::kDivide},     {kPlus, code::kAdd},
    {kTimes, code::kTimes},       {kFloor, code::kMinimum},
    {kResidue, code::kResidue},   {kCircle, code::kCircle},
    {kPower, code::kPower},       {kCeiling, code::kMaximum},
    {kGreaterEqual, code::kGreaterEqual}, {kMinus, code::kSubtract},
});

const ScalarCodeTable MonadicScalarTable = MakeTable({
    {kLog, code::kLn},            {kBinomial, code::kFactorial},
    {kZero, code::kMonadicZero},  {kDivide, code::kReciprocal},
    {kPlus, code::kIdentity},     {kTimes, code::kSignum},
    {kFloor, code::kFloor},       {kResidue, code::kMagnitude},
    {kCircle, code::kPiTimes},    {kPower, code::kExp},
    {kRoll, code::kRoll},         {kCeiling, code::kCeiling},
    {kNot, code::kNot},           {kMinus, code::kNegate},
});

const ScalarCodeTable IntegerKernelTable = MakeTable(
    {{kPlus, 0x110A}, {kMinus, 0x110B}, {kTimes, 0x1109}, {kCeiling, 0x110C},
     {kFloor, 0x110D}, {kResidue, 0x110E}, {kPower, 0x1198}, {kBinomial, 0x119A},
     {kZero, 0x1108}},
    0);
const ScalarCodeTable MonadicIntegerKernelTable = MakeTable(
    {{kBinomial, 0x1199}, {kPlus, 0x1103}, {kMinus, 0x1104}, {kTimes, 0x1102},
     {kCeiling, 0x1105}, {kFloor, 0x1106}, {kResidue, 0x1107}, {kZero, 0x1101},
     {kRoll, 0x1000}},
    0);
const ScalarCodeTable VectorKernelTable = MakeTable(
    {{kPlus, 0x1120}, {kTimes, 0x111F}, {kMinus, 0x1121}, {kCeiling, 0x1122},
     {kFloor, 0x1123}},
    0);
const ScalarCodeTable DyadicDoubleKernelTable = MakeTable(
    {{kLog, 0x1185}, {kResidue, 0x1189}, {kCircle, 0x118B}, {kPower, 0x1187},
     {kPlus, 0x1177}, {kMinus, 0x1179}, {kTimes, 0x1175}, {kDivide, 0x1195},
     {kFloor, 0x1181}, {kCeiling, 0x1183}, {kZero, 0x1173}},
    0);
const ScalarCodeTable MonadicDoubleKernelTable = MakeTable(
    {{kLog, 0x1186}, {kPower, 0x1188}, {kCircle, 0x118C}, {kFloor, 0x1182},
     {kCeiling, 0x1184}, {kPlus, 0x1178}, {kMinus, 0x117A}, {kTimes, 0x1176},
     {kDivide, 0x1196}, {kResidue, 0x118A}, {kZero, 0x1174}, {kRoll, 0x118F}},
    0);
const ScalarCodeTable DoubleVectorKernelTable = MakeTable(
    {{kTimes, 0x1190}, {kPlus, 0x1191}, {kMinus, 0x1192}, {kCeiling, 0x1193},
     {kFloor, 0x1194}, {kDivide, 0x1197}},
    0);
const ScalarCodeTable BooleanKernelTable = MakeTable(
    {{kOr, boolcode::kOr}, {kNand, boolcode::kNand}, {kAnd, boolcode::kAnd},
     {kNor, boolcode::kNor}, {kEqual, boolcode::kEqual}, {kNotEqual, boolcode::kNotEqual},
     {kGreaterEqual, boolcode::kGreaterEqual}, {kLess, boolcode::kLess},
     {kGreater, boolcode::kGreater}, {kLessEqual, boolcode::kLessEqual}},
    0);
const ScalarCodeTable IntegerComparisonTable = MakeTable(
    {{kEqual, 0x1124}, {kNotEqual, 0x1125}, {kGreaterEqual, 0x1126}, {kLess, 0x1127},
     {kGreater, 0x1128}, {kLessEqual, 0x1129}},
    0);
const ScalarCodeTable DoubleComparisonTable = MakeTable(
    {{kEqual, 0x117B}, {kNotEqual, 0x117C}, {kGreater, 0x117D}, {kLess, 0x117E},
     {kGreaterEqual, 0x117F}, {kLessEqual, 0x1180}},
    0);
const ScalarCodeTable CharacterComparisonTable = MakeTable(
    {{kEqual, 0x1119}, {kNotEqual, 0x111A}, {kGreaterEqual, 0x111B}, {kLess, 0x111C},
     {kGreater, 0x111D}, {kLessEqual, 0x111E}},
    0);

ElementKernel ElementKernelForCode(uint16_t kernelCode) {
  switch (kernelCode) {
    case code::kNotEqual: return ExtendedNotEqual;
    case code::kSubtract: return SubtractKernel;
    case code::kAdd: return AddKernel;
    case code::kReciprocal: return ReciprocalKernel;
    case code::kDivide: return DivideKernel;
    case code::kEqual: return ExtendedEqual;
    case code::kResidue: return ExtendedResidue;
    case code::kZero: return ExtendedZeroKernel;
    case code::kTimes: return TimesKernel;
    case code::kOr: return ExtendedOrKernel;
    case code::kNand: return ExtendedNandKernel;
    case code::kAnd: return ExtendedAndKernel;
    case code::kNor: return ExtendedNorKernel;
    case code::kGreaterEqual: return ExtendedGreaterOrEqual;
    case code::kLess: return ExtendedLess;
    case code::kGreater: return ExtendedGreater;
    case code::kLessEqual: return ExtendedLessOrEqual;
    case code::kMaximum: return ExtendedMaximum;
    case code::kMinimum: return ExtendedMinimum;
    case code::kMonadicZero: return ExtendedZeroKernel;
    case code::kSignum: return ExtendedSignumKernel;
    case code::kNegate: return ExtendedNegateKernel;
    case code::kNot: return ExtendedNotKernel;
    case code::kCeiling: return ExtendedTolerantCeiling;
    case code::kFloor: return ExtendedTolerantFloor;
    case code::kMagnitude: return ExtendedMagnitudeKernel;
    case code::kIdentity: return CopyRightValueToResult;
    case code::kPower: return ExtendedPower;
    case code::kLogBase: return ExtendedLogBase;
    case code::kBinomial: return ExtendedBinomial;
    case code::kCircle: return ExtendedCircle;
    case code::kLn: return ExtendedLn;
    case code::kExp: return ExtendedExp;
    case code::kFactorial: return ExtendedFactorial;
    case code::kPiTimes: return PiTimes;
    case code::kRoll: return RollExtended;
    default: return nullptr;
  }
}

namespace {

ElementKernel KernelFrom(Workspace& ws, const ScalarCodeTable& table) {
  const uint32_t symbol = (ws.u32(hdr::kSymbolCode) / 4) & 0x7F;
  const uint16_t kernelCode = table[symbol];
  if (kernelCode == handler::kNoForm) RaiseValenceError(ws);
  const ElementKernel kernel = ElementKernelForCode(kernelCode);
  if (kernel == nullptr) RaiseNonceError(ws);
  return kernel;
}

}  // namespace

ElementKernel DyadicElementKernel(Workspace& ws) { return KernelFrom(ws, DyadicScalarTable); }
ElementKernel MonadicElementKernel(Workspace& ws) { return KernelFrom(ws, MonadicScalarTable); }

// Dyadic entries 16 r' + 4 l' + t', then monadic entries 64 + 4 a' + t', with
// x' = (x - 5) / 2 for boolean, integer, float, character.
const std::array<uint16_t, kLoopCodeEntries> LoopCodeTable = {
    // right boolean: left boolean, integer, float, character
    2050, 2051, 2105, 0, 2094, 2056, 2106, 0, 2096, 0, 2107, 0, 2054, 0, 0, 0,
    // right integer
    2098, 2052, 2108, 0, 2057, 2053, 2100, 0, 2096, 0, 2101, 0, 2054, 0, 0, 0,
    // right float
    2096, 0, 2109, 0, 2096, 0, 2103, 0, 2096, 0, 2104, 0, 2054, 0, 0, 0,
    // right character
    2054, 0, 0, 0, 2054, 0, 0, 0, 2054, 0, 0, 0, 2055, 0, 0, 0,
    // monadic: boolean, integer, float, character argument
    2058, 2059, 2089, 0, 2060, 2061, 2090, 0, 2060, 2091, 2092, 0, 0, 0, 0, 0,
};

namespace {

int LoopTypeIndex(uint8_t type) {
  if (type < etype::kBoolean || type > etype::kCharacter || (type & 1) == 0) return -1;
  return (type - etype::kBoolean) / 2;
}

}  // namespace

uint16_t DyadicLoopCode(uint8_t right, uint8_t left, uint8_t result) {
  const int r = LoopTypeIndex(right), l = LoopTypeIndex(left), t = LoopTypeIndex(result);
  if (r < 0 || l < 0 || t < 0) return 0;
  return LoopCodeTable[16 * r + 4 * l + t];
}

uint16_t MonadicLoopCode(uint8_t argument, uint8_t result) {
  const int a = LoopTypeIndex(argument), t = LoopTypeIndex(result);
  if (a < 0 || t < 0) return 0;
  return LoopCodeTable[64 + 4 * a + t];
}

}  // namespace zelk
