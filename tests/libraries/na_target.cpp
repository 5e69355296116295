// A library of C functions for the tests of external calls (⎕NA): scalars
// of every kind by value, arrays and structures by address, output
// arguments, and results that are scalars or the addresses of arrays.
#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" {

// --- scalars by value ---------------------------------------------------------------

int32_t add(int32_t a, int32_t b) { return a + b; }
int32_t sum16(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
              int32_t h, int32_t i, int32_t j, int32_t k, int32_t l, int32_t m, int32_t n,
              int32_t o, int32_t p) {
  return a + b + c + d + e + f + g + h + i + j + k + l + m + n + o + p;
}
uint8_t u1_twice(uint8_t x) { return uint8_t(2 * x); }
int8_t i1_negate(int8_t x) { return int8_t(-x); }
uint16_t u2_twice(uint16_t x) { return uint16_t(2 * x); }
int16_t i2_negate(int16_t x) { return int16_t(-x); }
uint32_t u4_identity(uint32_t x) { return x; }
int64_t i8_wide(void) { return (int64_t(1) << 32) + 5; }
// The widths each argument arrives with: every byte beyond them is lost.
int32_t small_sum(uint8_t a, int8_t b, uint16_t c, int16_t d) { return a + b + c + d; }
double mix(double a, int32_t b) { return a * 10 + b; }
float scale(float x, float by) { return x * by; }
double half(double x) { return x / 2; }
char next_char(char c) { return char(c + 1); }
uint8_t raw_byte(uint8_t c) { return c; }
uint16_t next_wide(uint16_t c) { return uint16_t(c + 1); }
int32_t nothing_called = 0;
void touch(void) { ++nothing_called; }
int32_t times_touched(void) { return nothing_called; }

// --- arrays by address ---------------------------------------------------------------

int32_t sum_i4(const int32_t* v, int32_t n) {
  int32_t s = 0;
  for (int32_t i = 0; i < n; ++i) s += v[i];
  return s;
}
int32_t sum_i2(const int16_t* v, int32_t n) {
  int32_t s = 0;
  for (int32_t i = 0; i < n; ++i) s += v[i];
  return s;
}
int32_t sum_u1(const uint8_t* v, int32_t n) {
  int32_t s = 0;
  for (int32_t i = 0; i < n; ++i) s += v[i];
  return s;
}
double sum_f8(const double* v, int32_t n) {
  double s = 0;
  for (int32_t i = 0; i < n; ++i) s += v[i];
  return s;
}
double sum_f4(const float* v, int32_t n) {
  double s = 0;
  for (int32_t i = 0; i < n; ++i) s += v[i];
  return s;
}
int32_t twice_referenced(const int32_t* p) { return 2 * *p; }
int32_t string_length(const char* s) { return int32_t(std::strlen(s)); }
int32_t wide_length(const uint16_t* s) {
  int32_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}
int32_t first_char(const char* s) { return uint8_t(s[0]); }
int32_t prefix_length(const uint8_t* p) { return p[0]; }
int32_t prefix_first(const uint8_t* p) { return p[1]; }

// --- output arguments ---------------------------------------------------------------------

void fill_squares(int32_t* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = (i + 1) * (i + 1);
}
void double_i2(int16_t* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i] = int16_t(2 * v[i]);
}
void negate_u1(uint8_t* v, int32_t n) {
  for (int32_t i = 0; i < n; ++i) v[i] = uint8_t(255 - v[i]);
}
void write_abc(char* out) { std::strcpy(out, "abc"); }
void write_wide(uint16_t* out) {
  const uint16_t text[] = {0x2374, 0x2375, 0};  // ⍴⍵
  std::memcpy(out, text, sizeof text);
}
void write_prefixed(uint8_t* out) {
  out[0] = 3;
  std::memcpy(out + 1, "xyz", 3);
}
void write_halves(double* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = i + 0.5;
}
void write_quarters(float* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = float(i) + 0.25f;
}
// Values no array holds: a NaN or an infinity of either sign, as a double
// output, a float output and a result.
void write_not_finite(double* out, int32_t which) {
  const double values[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
  *out = values[which % 3];
}
void write_float_not_finite(float* out) { *out = HUGE_VALF; }
double not_finite(int32_t which) {
  const double values[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
  return values[which % 3];
}
void upper_case(char* s) {
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = char(*s - 'a' + 'A');
}
int32_t count_and_fill(int32_t* out) {
  out[0] = 7;
  out[1] = 8;
  out[2] = 9;
  return 3;
}
const char* name_and_code(int32_t* code) {
  *code = 42;
  return "answer";
}

// --- results at an address ------------------------------------------------------------------

const char* greeting(void) { return "hello"; }
const int32_t* primes(void) {
  static const int32_t values[] = {2, 3, 5, 7, 11};
  return values;
}
const double* constants(void) {
  static const double values[] = {3.25, -1.5};
  return values;
}
const uint16_t* wide_greeting(void) {
  static const uint16_t text[] = {0x2373, 0x2374, 0};  // ⍳⍴
  return text;
}
const uint8_t* prefixed_greeting(void) {
  static const uint8_t text[] = {2, 'h', 'i', 'x'};
  return text;
}
const char* no_string(void) { return nullptr; }
const int32_t* no_integers(void) { return nullptr; }
const double* no_doubles(void) { return nullptr; }

// --- structures ------------------------------------------------------------------------

// {I4 F8[2]} with the default alignment 8.
struct Triple {
  int32_t n;
  double v[2];
};
double triple_sum(const Triple* t) { return t->n + t->v[0] + t->v[1]; }

// {I2 C[8] I4 F8}: 2 bytes, 8 characters, 2 of padding, 4 and 8.
struct Record {
  int16_t tag;
  char name[8];
  int32_t count;
  double value;
};
void make_record(Record* r) {
  r->tag = -3;
  std::memcpy(r->name, "widget\0\0", 8);
  r->count = 12;
  r->value = 0.5;
}
// {I4 I4[3]} in and out.
struct Counters {
  int32_t n;
  int32_t v[3];
};
void bump(Counters* c) {
  c->n += 1;
  for (int i = 0; i < 3; ++i) c->v[i] += c->n;
}
// A structure whose character member is filled to the brim: {C[4] I4}.
struct Tag {
  char text[4];
  int32_t code;
};
int32_t tag_code(const Tag* t) {
  // The four characters, as the low bytes of a number, and the code.
  return (uint8_t(t->text[0]) << 24 | uint8_t(t->text[3]) << 16) + t->code;
}

// {I1 F8[2]}: the doubles start at 1, 2, 4 or 8 by the alignment.
#pragma pack(push, 1)
struct Packed1 {
  int8_t a;
  double b[2];
};
#pragma pack(pop)
#pragma pack(push, 2)
struct Packed2 {
  int8_t a;
  double b[2];
};
#pragma pack(pop)
#pragma pack(push, 4)
struct Packed4 {
  int8_t a;
  double b[2];
};
#pragma pack(pop)
double packed1_sum(const Packed1* p) { return p->a + p->b[0] + p->b[1]; }
double packed2_sum(const Packed2* p) { return p->a + p->b[0] + p->b[1]; }
double packed4_sum(const Packed4* p) { return p->a + p->b[0] + p->b[1]; }
double aligned8_sum(const Triple* t) { return triple_sum(t); }

}  // extern "C"
