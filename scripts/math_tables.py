#!/usr/bin/env python3
"""Writes src/interpreter/scalar/math_tables.h: the constants and tables of
the mathematical functions, computed once with mpmath at 300 digits.

Wide constants are 128-bit mantissas rounded to nearest; double pairs are
the nearest double and the nearest double to what remains.  Run it from the
top of the tree:  python3 scripts/math_tables.py
"""
import mpmath
from mpmath import mp, mpf

mp.dps = 300
OUT = "src/interpreter/scalar/math_tables.h"


def wide(x):
    x = mpf(x)
    if x == 0:
        return "Wide{}"
    negative = x < 0
    x = abs(x)
    e = int(mpmath.floor(mpmath.log(x, 2)))
    m = int(mpmath.nint(x * mpf(2) ** (127 - e)))
    if m >= 2 ** 128:
        m >>= 1
        e += 1
    while m < 2 ** 127:  # floor of log2 one too high at an exact power
        e -= 1
        m = int(mpmath.nint(x * mpf(2) ** (127 - e)))
    hi, lo = m >> 64, m & (2 ** 64 - 1)
    sign = ", true" if negative else ""
    return f"WideConstant(0x{hi:016X}u, 0x{lo:016X}u, {e}{sign})"


def nearest_double(x):
    return float(mpf(x))


def hexd(d):
    return float.hex(d)


def pair(x):
    hi = nearest_double(x)
    lo = nearest_double(mpf(x) - mpf(hi))
    return hi, lo


def truncated(x, bits):
    """x rounded to a double with at most `bits` significant bits."""
    x = mpf(x)
    e = int(mpmath.floor(mpmath.log(abs(x), 2)))
    scale = mpf(2) ** (bits - 1 - e)
    return float(mpmath.nint(x * scale) / scale)


def split(x, widths):
    """Parts of x: each of the given width, the last a full double."""
    parts = []
    rest = mpf(x)
    for w in widths:
        p = truncated(rest, w)
        parts.append(p)
        rest -= mpf(p)
    parts.append(nearest_double(rest))
    return parts


lines = []
emit = lines.append

emit("// Constants and tables of the mathematical functions, computed once at 300")
emit("// digits by scripts/math_tables.py (do not edit by hand: run the script).")
emit("// Wide values are 128-bit mantissas rounded to nearest; a pair of doubles")
emit("// is the nearest double and the nearest double to the rest.")
emit("#pragma once")
emit("")
emit("#include <cstdint>")
emit("")
emit('#include "interpreter/scalar/wide_numbers.h"')
emit("")
emit("namespace zelk::tables {")
emit("")

# --- wide constants ----------------------------------------------------------
ln2 = mpmath.log(2)
emit("// --- 128-bit constants of the extended kernels ---")
emit(f"constexpr Wide kLn2 = {wide(ln2)};")
emit(f"constexpr Wide kLog2E = {wide(1 / ln2)};")
emit(f"constexpr Wide kPi = {wide(mp.pi)};")
emit(f"constexpr Wide kHalfPi = {wide(mp.pi / 2)};")
emit("")
emit("// 1/k! for k = 0 to 34.")
emit("constexpr Wide kInverseFactorial[] = {")
for k in range(35):
    emit(f"    {wide(1 / mpmath.factorial(k))},")
emit("};")
emit("// 1/(2j + 1) for j = 0 to 15.")
emit("constexpr Wide kInverseOdd[] = {")
for j in range(16):
    emit(f"    {wide(mpf(1) / (2 * j + 1))},")
emit("};")
emit("")
emit("// The logarithm's table for m in [1, 2), by the six bits after its leading")
emit("// one: a nine-bit inverse c of the bin's middle, so that m × c − 1 is small,")
emit("// and −ln c.")
emit("struct WideLogEntry {")
emit("  Wide inverse;")
emit("  Wide minusLnInverse;")
emit("};")
emit("constexpr WideLogEntry kWideLog[] = {")
for i in range(64):
    middle = 1 + (mpf(i) + mpf(0.5)) / 64
    c = truncated(1 / middle, 9)
    emit(f"    {{{wide(c)}, {wide(-mpmath.log(mpf(c)))}}},")
emit("};")
emit("")
emit("// Stirling's series of ln Γ(w): ½ ln 2π, and B(2k) ÷ (2k (2k − 1)) for k = 1")
emit("// to 14, the coefficients of w^-(2k−1).")
emit(f"constexpr Wide kHalfLnTwoPi = {wide(mpmath.log(2 * mp.pi) / 2)};")
emit("constexpr Wide kStirling[] = {")
for k in range(1, 15):
    emit(f"    {wide(mpmath.bernoulli(2 * k) / (2 * k * (2 * k - 1)))},")
emit("};")
emit("")
emit("// arctan(j/16) for j = 0 to 16.")
emit("constexpr Wide kArctanSixteenths[] = {")
for j in range(17):
    emit(f"    {wide(mpmath.atan(mpf(j) / 16))},")
emit("};")
emit("")

# --- double-double tables ----------------------------------------------------
emit("// --- tables of the double-precision evaluations ---")
emit("struct DoublePair {")
emit("  double hi;")
emit("  double lo;")
emit("};")
emit("")
emit("// 2^(j/128) for j = 0 to 127.")
emit("constexpr DoublePair kExpTable[] = {")
for j in range(128):
    hi, lo = pair(mpf(2) ** (mpf(j) / 128))
    emit(f"    {{{hexd(hi)}, {hexd(lo)}}},")
emit("};")
L = ln2 / 128
l1, l2, l3 = split(L, [35, 53])
emit("// ln 2 ÷ 128 as three parts: k times the first is exact for |k| < 2^18.")
emit(f"constexpr double kLn2Over128First = {hexd(l1)};")
emit(f"constexpr double kLn2Over128Second = {hexd(l2)};")
emit(f"constexpr double kLn2Over128Third = {hexd(l3)};")
emit(f"constexpr double kInverseLn2Times128 = {hexd(nearest_double(128 / ln2))};")
emit("")
emit("// The logarithm's table for z in [0.75, 1.5), by the top seven bits of the")
emit("// argument's fraction (bins 0 to 63: z in [1, 1.5), 2^-7 wide; bins 64 to 127:")
emit("// z in [0.75, 1), 2^-8 wide): a double c near the inverse of the bin's middle")
emit("// (exactly 1 in the two bins beside 1, so that a logarithm near 0 is r itself)")
emit("// and −ln c as a pair.")
emit("struct LogEntry {")
emit("  double inverse;")
emit("  double minusLnHi;")
emit("  double minusLnLo;")
emit("};")
emit("constexpr LogEntry kLogTable[] = {")
for i in range(128):
    if i < 64:
        lo_edge = 1 + mpf(i) / 128
        hi_edge = 1 + mpf(i + 1) / 128
    else:
        lo_edge = (1 + mpf(i) / 128) / 2
        hi_edge = (1 + mpf(i + 1) / 128) / 2
    if i == 0 or i == 127:
        c = 1.0
    else:
        c = nearest_double(2 / (lo_edge + hi_edge))
    hi, lo = pair(-mpmath.log(mpf(c)))
    emit(f"    {{{hexd(c)}, {hexd(hi)}, {hexd(lo)}}},")
emit("};")
l2hi, l2lo = split(ln2, [42])
emit("// ln 2 as two parts: e times the first is exact for |e| < 2^11.")
emit(f"constexpr double kLn2First = {hexd(l2hi)};")
emit(f"constexpr double kLn2Second = {hexd(l2lo)};")
emit("")
emit("// sin and cos of jπ/512 for j = 0 to 255.")
emit("struct SineCosineEntry {")
emit("  double sinHi;")
emit("  double sinLo;")
emit("  double cosHi;")
emit("  double cosLo;")
emit("};")
emit("constexpr SineCosineEntry kSineCosineTable[] = {")
for j in range(256):
    a = mp.pi * j / 512
    sh, sl = pair(mpmath.sin(a))
    ch, cl = pair(mpmath.cos(a))
    emit(f"    {{{hexd(sh)}, {hexd(sl)}, {hexd(ch)}, {hexd(cl)}}},")
emit("};")
p = mp.pi / 512
c1, c2, c3, c4 = split(p, [25, 25, 25])
emit("// π ÷ 512 as four parts: k times each of the first three is exact for")
emit("// |k| < 2^28.")
emit(f"constexpr double kPiOver512First = {hexd(c1)};")
emit(f"constexpr double kPiOver512Second = {hexd(c2)};")
emit(f"constexpr double kPiOver512Third = {hexd(c3)};")
emit(f"constexpr double kPiOver512Fourth = {hexd(c4)};")
emit(f"constexpr double kInversePiTimes512 = {hexd(nearest_double(512 / mp.pi))};")
pih, pil = pair(mp.pi)
emit(f"constexpr double kPiHi = {hexd(pih)};")
emit(f"constexpr double kPiLo = {hexd(pil)};")
emit("")
emit("}  // namespace zelk::tables")

with open(OUT, "w") as f:
    f.write("\n".join(lines) + "\n")
print("wrote", OUT)
