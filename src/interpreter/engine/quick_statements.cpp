// Statements of a few simple shapes run straight from their tokens.
#include "interpreter/engine/quick_statements.h"

#include <algorithm>
#include <cstring>

#include "interpreter/engine/assignment.h"
#include "interpreter/engine/branch.h"
#include "base/charset.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/line_markers.h"
#include "interpreter/engine/property_word.h"
#include "interpreter/engine/scalar_entry.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace {

// Longer statements are left to the general way.
constexpr int kMostTokens = 32;

enum class TokenKind : uint8_t { kName, kSymbol, kNumber, kComment };

// Left uninitialised in its arrays: only the fields of its kind are read.
struct Token {
  TokenKind kind;
  uint8_t symbol;  // a symbol's code
  uint8_t type;    // a number's element type
  uint16_t word;   // a name's token
  uint32_t data;   // a number's element in the line, most significant byte first
};

// A single number: one element of a boolean, integer or float array of rank
// 0 or 1, as the image holds it (a boolean in the top bit of a word).
// Left uninitialised in arrays: every path writes it before it is read.
struct Single {
  uint8_t type;
  uint8_t rank;
  uint8_t bytes[8];
};

uint32_t ElementBytes(uint8_t type) { return type == etype::kFloat ? 8 : 4; }

// The tokens of the record [firstToken, end), read from the right into the
// end of `slots` (kMostTokens of them): the first token's place, or null for
// a constant other than one number or for more than kMostTokens tokens.
Token* ReadTokens(const Workspace& ws, uint32_t firstToken, uint32_t end, Token* slots) {
  if (end <= firstToken) return nullptr;
  const uint8_t* bytes = ws.at(firstToken, int64_t(end) - firstToken);
  int n = kMostTokens;
  for (int64_t p = int64_t(end) - firstToken; p > 0;) {
    if (n == 0) return nullptr;
    const uint8_t b = bytes[p - 1];
    Token& t = slots[--n];
    if (!(b & 1)) {
      if (p < 2) return nullptr;
      t.kind = TokenKind::kName;
      t.word = uint16_t(bytes[p - 2] << 8 | b);
      p -= 2;
    } else if (!marker::IsConstant(b)) {
      t.kind = TokenKind::kSymbol;
      t.symbol = uint8_t(b >> 1);
      p -= 1;
    } else {
      if (p < 3) return nullptr;
      if (b == marker::kComment) {
        // A comment ends the line: it is the last token, one token long.
        if (n != kMostTokens - 1) return nullptr;
        uint16_t length;
        std::memcpy(&length, bytes + p - 3, 2);
        if (length == marker::kLongCount || length > p - 3) return nullptr;
        t.kind = TokenKind::kComment;
        p = p - 3 - length;
        continue;
      }
      if (b != marker::kBoolean && b != marker::kInteger && b != marker::kFloat) return nullptr;
      uint16_t elements;
      std::memcpy(&elements, bytes + p - 3, 2);
      const int64_t data = p - 3 - (b == marker::kFloat ? 8 : 4);
      if (elements != 1 || data < 0) return nullptr;
      // The marker of a numeric constant is its element type.
      t.kind = TokenKind::kNumber;
      t.type = b;
      t.data = uint32_t(firstToken + data);
      p = data;
    }
  }
  return slots + n;
}

bool IsSymbol(const Token& t, uint8_t code) {
  return t.kind == TokenKind::kSymbol && t.symbol == code;
}

// The single number a variable or label holds.
bool ReadName(const Workspace& ws, uint16_t word, Single* v) {
  const uint32_t records = symrec::kFixedRecordCount + ws.u16(hdr::kUserRecordCount);
  if (word / 2 >= records) return false;
  const uint8_t* fields = ws.at(RecordOfToken(word), symrec::kRecordBytes);
  const uint8_t kind = fields[symrec::kKind] & symrec::kKindMask;
  if (kind != symkind::kVariable && kind != symkind::kLabel) return false;
  uint32_t object;
  std::memcpy(&object, fields + symrec::kValue, 4);
  if (object == 0) return false;
  const uint8_t* head = ws.at(object, obj::kShape + 4);
  const uint8_t type = head[obj::kType];
  if (type != etype::kBoolean && type != etype::kInteger && type != etype::kFloat) return false;
  uint16_t rankBytes;
  std::memcpy(&rankBytes, head + obj::kRankBytes, 2);
  if (rankBytes > 4) return false;
  if (rankBytes == 4) {
    uint32_t extent;
    std::memcpy(&extent, head + obj::kShape, 4);
    if (extent != 1) return false;
  }
  v->type = type;
  v->rank = uint8_t(rankBytes / 4);
  std::memcpy(v->bytes, ws.at(int64_t(object) + obj::kShape + rankBytes, ElementBytes(type)),
              ElementBytes(type));
  return true;
}

// A numeric constant's one element, turned round to the image's order.
void ReadNumber(const Workspace& ws, const Token& t, Single* v) {
  v->type = t.type;
  v->rank = 0;
  const uint8_t* from = ws.at(t.data, ElementBytes(t.type));
  if (t.type == etype::kFloat) {
    uint64_t word;
    std::memcpy(&word, from, 8);
    word = __builtin_bswap64(word);
    std::memcpy(v->bytes, &word, 8);
  } else {
    uint32_t word;
    std::memcpy(&word, from, 4);
    word = __builtin_bswap32(word);
    std::memcpy(v->bytes, &word, 4);
  }
}

// The shape flags an argument descriptor gives a single number.
uint8_t SingleFlags(const Single& v) {
  return v.rank == 0 ? desc::kSingle : uint8_t(desc::kSingle | desc::kSingleOfArray | desc::kRankOne);
}

// The internal codes of the glyphs whose integer rules the integer way
// below follows.
namespace glyph {
constexpr uint8_t kLess = 35, kLessEqual = 36, kEqual = 37, kGreater = 38, kNotEqual = 42,
                  kPlus = 45, kTimes = 61, kFloor = 68, kCeiling = 83, kGreaterEqual = 94,
                  kMinus = 95;
}  // namespace glyph

// a f b for two integers or booleans where the scalar function's integer
// rule answers: + − × (an overflow is left to the floating-point retry of
// the general way), ⌈ ⌊ and the comparisons, each exactly as its typed loop
// computes it.  False for anything else.
bool ApplyToIntegers(uint8_t code, uint8_t type, int32_t x, int32_t y, Single* r) {
  int32_t z;
  if (type == etype::kInteger) {
    switch (code) {
      case glyph::kPlus:
        if (__builtin_add_overflow(x, y, &z)) return false;
        break;
      case glyph::kMinus:
        if (__builtin_sub_overflow(x, y, &z)) return false;
        break;
      case glyph::kTimes:
        if (__builtin_mul_overflow(x, y, &z)) return false;
        break;
      case glyph::kCeiling: z = x > y ? x : y; break;
      case glyph::kFloor: z = x < y ? x : y; break;
      default: return false;
    }
  } else if (type == etype::kBoolean) {
    bool bit;
    switch (code) {
      case glyph::kLess: bit = x < y; break;
      case glyph::kLessEqual: bit = x <= y; break;
      case glyph::kEqual: bit = x == y; break;
      case glyph::kGreater: bit = x > y; break;
      case glyph::kGreaterEqual: bit = x >= y; break;
      case glyph::kNotEqual: bit = x != y; break;
      default: return false;
    }
    z = int32_t(uint32_t(bit) << 31);
  } else {
    return false;
  }
  r->type = type;
  std::memcpy(r->bytes, &z, 4);
  return true;
}

int32_t IntegerValue(const Single& v) {
  uint32_t word;
  std::memcpy(&word, v.bytes, 4);
  return v.type == etype::kBoolean ? int32_t(word >> 31) : int32_t(word);
}

// a f b for the dyadic scalar primitive of symbol `code` and property word
// `property`, when its kernel answers the pair without an error.
bool Apply(Workspace& ws, uint8_t code, uint32_t property, const Single& a, const Single& b,
           Single* r) {
  const uint8_t type = SingleScalarResultType(property, a.type, b.type);
  if (a.type != etype::kFloat && b.type != etype::kFloat &&
      ApplyToIntegers(code, type, IntegerValue(a), IntegerValue(b), r)) {
    r->rank = std::max(a.rank, b.rank);
    return true;
  }
  const SingleScalarApplier apply = ws.vocabulary().scalarApplication.dyadicSingleQuiet;
  if (apply == nullptr) return false;
  // The elements go where the dispatch keeps argument and result elements.
  constexpr uint32_t kLeftSlot = uint32_t(hdr::kLeftDescriptor + desc::kValueSlot);
  constexpr uint32_t kRightSlot = uint32_t(hdr::kRightDescriptor + desc::kValueSlot);
  constexpr uint32_t kOutSlot = uint32_t(hdr::kResultDescriptor + desc::kValueSlot);
  std::memcpy(ws.at(kLeftSlot, 8), a.bytes, 8);
  std::memcpy(ws.at(kRightSlot, 8), b.bytes, 8);
  ws.setU32(hdr::kPropertyWord, property);
  ws.setU32(hdr::kSymbolCode, 4u * code);
  const SingleScalarPair pair{4u * code, property, kLeftSlot, kRightSlot, kOutSlot,
                              a.type,    b.type,   SingleFlags(a), SingleFlags(b), type};
  if (apply(ws, pair) != 0) return false;
  r->type = type;
  r->rank = std::max(a.rank, b.rank);
  std::memset(r->bytes, 0, 8);
  std::memcpy(r->bytes, ws.at(kOutSlot, ElementBytes(type)), ElementBytes(type));
  return true;
}

// The integer a single number of boolean or integer type holds.
bool IntegerOf(const Single& v, int32_t* n) {
  uint32_t word;
  std::memcpy(&word, v.bytes, 4);
  if (v.type == etype::kBoolean) {
    *n = int32_t(word >> 31);
    return true;
  }
  if (v.type != etype::kInteger) return false;
  *n = int32_t(word);
  return true;
}

// --- plans: a statement's shape, read once ----------------------------------------------

// One step of an expression, in the order the values are made: a name's
// value, a number, or a function applied to the last two values made (the
// last its left argument).
enum class OpKind : uint8_t { kName, kNumber, kApply };

struct Op {
  OpKind kind;
  uint8_t code;       // kApply: the symbol
  uint16_t word;      // kName: the token
  uint32_t property;  // kApply: the primitive's property word
  Single number;      // kNumber
};

constexpr int kMostOps = kMostTokens;

enum class PlanKind : uint8_t {
  kNone,       // of no simple shape
  kAssign,     // NAME←E
  kBranch,     // →E
  kBranchIf,   // →(E)/A or →(E)⍴A: the ops give E, `operand` gives A
};

// Made by CompileStatement, which sets what its kind reads.
struct Plan {
  PlanKind kind;
  uint8_t tokens;   // the tokens the general way counts (a comment among them)
  uint8_t ops;
  uint16_t target;  // kAssign: the name
  Op operand;       // kBranchIf
  Op op[kMostOps];
};

// A name or number token as its op.
bool OperandOp(const Workspace& ws, const Token& t, Op* op) {
  if (t.kind == TokenKind::kName) {
    if (t.word / 2 < token::kFirstUserName / 2) return false;  // fixed system variables
    op->kind = OpKind::kName;
    op->word = t.word;
    return true;
  }
  if (t.kind != TokenKind::kNumber) return false;
  op->kind = OpKind::kNumber;
  ReadNumber(ws, t, &op->number);
  return true;
}

bool CompileExpression(const Workspace& ws, const Token* t, int lo, int hi, Plan* plan);

// The ops of the primary that ends at token `*at` (a name, a number or an
// expression in parentheses); `*at` then stands before it.
bool CompilePrimary(const Workspace& ws, const Token* t, int lo, int* at, Plan* plan) {
  const int i = *at;
  if (i < lo) return false;
  if (!IsSymbol(t[i], ch::kRightParen)) {
    if (plan->ops == kMostOps || !OperandOp(ws, t[i], &plan->op[plan->ops])) return false;
    ++plan->ops;
    *at = i - 1;
    return true;
  }
  int depth = 0;
  for (int j = i; j >= lo; --j) {
    if (IsSymbol(t[j], ch::kRightParen)) ++depth;
    if (IsSymbol(t[j], ch::kLeftParen) && --depth == 0) {
      if (!CompileExpression(ws, t, j + 1, i, plan)) return false;
      *at = j - 1;
      return true;
    }
  }
  return false;
}

// The ops of the expression of tokens [lo, hi): primaries joined by dyadic
// scalar primitives, taken from the right.
bool CompileExpression(const Workspace& ws, const Token* t, int lo, int hi, Plan* plan) {
  int at = hi - 1;
  if (!CompilePrimary(ws, t, lo, &at, plan)) return false;
  while (at >= lo) {
    const Token& f = t[at];
    if (f.kind != TokenKind::kSymbol || ws.vocabulary().classBySymbol[f.symbol] != syn::kPrimitive)
      return false;
    const uint32_t property = PrimitiveTableEntry(ws, f.symbol).property;
    if (!(property & prop::kDyadicScalar) || !(property & prop::kHasDyadic)) return false;
    --at;
    if (!CompilePrimary(ws, t, lo, &at, plan) || plan->ops == kMostOps) return false;
    Op& apply = plan->op[plan->ops++];
    apply.kind = OpKind::kApply;
    apply.code = f.symbol;
    apply.property = property;
  }
  return true;
}

// The plan of the statement whose tokens are t[0..tokens): its kind stays
// kNone when it has no simple shape.
void CompileStatement(const Workspace& ws, const Token* t, int tokens, Plan* plan) {
  // A comment at the end counts as a token and does nothing.
  const int n = tokens > 0 && t[tokens - 1].kind == TokenKind::kComment ? tokens - 1 : tokens;
  plan->kind = PlanKind::kNone;
  plan->tokens = uint8_t(tokens);
  plan->ops = 0;
  if (n < 2) return;
  if (t[0].kind == TokenKind::kName && IsSymbol(t[1], ch::kLeftArrow)) {
    if (n < 3 || t[0].word / 2 < token::kFirstUserName / 2 ||
        !CompileExpression(ws, t, 2, n, plan))
      return;
    plan->target = t[0].word;
    plan->kind = PlanKind::kAssign;
    return;
  }
  if (!IsSymbol(t[0], ch::kRightArrow)) return;
  if (n >= 6 && IsSymbol(t[1], ch::kLeftParen) && IsSymbol(t[n - 3], ch::kRightParen) &&
      (IsSymbol(t[n - 2], ch::kSlash) || IsSymbol(t[n - 2], ch::kRho))) {
    // The ( of the count must close at the ) before the function.
    int depth = 0;
    bool whole = true;
    for (int j = 1; j <= n - 3; ++j) {
      if (IsSymbol(t[j], ch::kLeftParen)) ++depth;
      if (IsSymbol(t[j], ch::kRightParen) && --depth == 0 && j != n - 3) whole = false;
    }
    if (whole) {
      if (!CompileExpression(ws, t, 2, n - 3, plan) || !OperandOp(ws, t[n - 1], &plan->operand))
        return;
      plan->kind = PlanKind::kBranchIf;
      return;
    }
  }
  plan->ops = 0;
  if (CompileExpression(ws, t, 1, n, plan)) plan->kind = PlanKind::kBranch;
}

// The value of a name or number op.
bool OperandValue(const Workspace& ws, const Op& op, Single* v) {
  if (op.kind == OpKind::kNumber) {
    *v = op.number;
    return true;
  }
  return ReadName(ws, op.word, v);
}

// The value the ops of a plan make.  False when a name holds no single
// number or a function does not answer its pair.
bool RunOps(Workspace& ws, const Plan& plan, Single* v) {
  Single values[kMostOps];
  int n = 0;
  for (int i = 0; i < plan.ops; ++i) {
    const Op& op = plan.op[i];
    if (op.kind == OpKind::kApply) {
      if (n < 2) return false;
      Single& right = values[n - 2];
      if (!Apply(ws, op.code, op.property, values[n - 1], right, &right)) return false;
      --n;
    } else if (!OperandValue(ws, op, &values[n++])) {
      return false;
    }
  }
  if (n != 1) return false;
  *v = values[0];
  return true;
}

// The branch's target: the plan's value, or for →(C)/A and →(C)⍴A, A when C
// is 1 and none when C is 0.  False for anything else.
bool BranchTarget(Workspace& ws, const Plan& plan, bool* some, int32_t* target) {
  Single v;
  if (!RunOps(ws, plan, &v)) return false;
  if (plan.kind == PlanKind::kBranch) {
    *some = true;
    return IntegerOf(v, target);
  }
  int32_t count;
  if (!IntegerOf(v, &count) || (count != 0 && count != 1)) return false;
  Single a;
  if (!OperandValue(ws, plan.operand, &a) || !IntegerOf(a, target)) return false;
  *some = count == 1;
  return true;
}

// The variable `word` when its value is a single number of the size of a
// `type` value of `rank`, which only it holds, to be written in place: its
// record, or -1.
int64_t InPlaceTarget(Workspace& ws, uint16_t word, uint8_t type, uint8_t rank) {
  const uint32_t records = symrec::kFixedRecordCount + ws.u16(hdr::kUserRecordCount);
  if (word / 2 >= records) return -1;
  const int64_t record = RecordOfToken(word);
  if ((ws.u8(record + symrec::kKind) & symrec::kKindMask) != symkind::kVariable) return -1;
  const uint32_t object = ws.u32(record + symrec::kValue);
  if (object == 0 || ws.u8(object + obj::kTag) != obj::kOwnerSymbol ||
      ws.u32(object + obj::kBackPointer) != record)
    return -1;
  const uint8_t* head = ws.at(object, obj::kShape);
  uint32_t size;
  std::memcpy(&size, head + obj::kSize, 4);
  const uint8_t oldType = head[obj::kType];
  if (size != SingleNumberBytes(type, rank) || size > kInPlaceAssignmentBytes ||
      head[obj::kFlags] != 0 ||
      (oldType != etype::kBoolean && oldType != etype::kInteger && oldType != etype::kFloat &&
       oldType != etype::kCharacter))
    return -1;
  return record;
}

// Whether `word` names a variable or a name without a value, which an
// assignment gives a new value.
bool AssignableName(const Workspace& ws, uint16_t word) {
  const uint32_t records = symrec::kFixedRecordCount + ws.u16(hdr::kUserRecordCount);
  if (word / 2 >= records || word / 2 < token::kFirstUserName / 2) return false;
  const uint8_t kind = ws.u8(RecordOfToken(word) + symrec::kKind) & symrec::kKindMask;
  return kind == symkind::kVariable || kind == symkind::kUndefined;
}

// The value as a new object bound to the name, as the assignment binds the
// result of a call: the object made first (owned by a stack entry, which
// goes), then the old value released and the new one bound, the reference
// count and the kind as AssignName leaves them.
void StoreNewValue(Workspace& ws, uint16_t word, const Single& v) {
  const uint32_t data = AllocateSingleNumber(ws, v.rank, v.type);
  std::memcpy(ws.at(data, ElementBytes(v.type)), v.bytes, ElementBytes(v.type));
  const StackEntry made = PopStackEntry(ws);
  const int64_t record = RecordOfToken(word);
  const uint8_t kind = ws.u8(record + symrec::kKind);
  const uint8_t localised = kind & symrec::kLocalised;
  if ((kind & symrec::kKindMask) == symkind::kVariable) {
    if (!localised) {
      const uint16_t references = ws.u16(record + symrec::kReferences);
      if (references != 0) ws.setU16(record + symrec::kReferences, references - 1);
    }
    ReleaseObject(ws, ws.u32(record + symrec::kValue));
  }
  ws.setU32(record + symrec::kValue, made.value);
  ws.setU32(made.value + obj::kBackPointer, uint32_t(record));
  ws.setU8(made.value + obj::kTag, obj::kOwnerSymbol);
  if (!localised) {
    const uint16_t references = ws.u16(record + symrec::kReferences);
    if (references != symrec::kMaxReferences)
      ws.setU16(record + symrec::kReferences, references + 1);
  }
  ws.setU8(record + symrec::kKind, symkind::kVariable | localised);
}

// The value written into the variable's object, as the assignment writes a
// single number in place.
void StoreInPlace(Workspace& ws, int64_t record, const Single& v) {
  const uint32_t object = ws.u32(record + symrec::kValue);
  uint8_t* o = ws.at(object, SingleNumberBytes(v.type, v.rank));
  o[obj::kType] = v.type;
  o[obj::kZero] = 0;
  const uint16_t rankBytes = uint16_t(4 * v.rank);
  std::memcpy(o + obj::kRankBytes, &rankBytes, 2);
  constexpr uint32_t kUnit = 1;
  if (v.rank != 0) std::memcpy(o + obj::kShape, &kUnit, 4);
  std::memcpy(o + obj::kShape + rankBytes, v.bytes, ElementBytes(v.type));
  CountReassignment(ws, record);
}

// Whether an attention waits: the host is polled as the general way's first
// shift would poll it, and one it reports is counted, to be acted on there.
bool AttentionWaits(Workspace& ws) {
  if (ws.services != nullptr) CountHostAttention(ws);
  return ws.u16(host::kAttentionCount) != 0;
}

// What the general way leaves once the statement has run: the token counter
// past its tokens and start marker, the start marker's token in the result
// register (as the last token read) with tag and auxiliary byte `tag`, the
// statement mark popped.  The statement's header and first token are given
// as offsets into the current line: storing a new value allocates, which may
// compact the heap and move the line, so the line is found again here.
void FinishStatement(Workspace& ws, uint32_t headerInLine, uint32_t firstTokenInLine, int tokens,
                     uint8_t tag) {
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  const uint32_t header = line + headerInLine;
  const uint32_t firstToken = line + firstTokenInLine;
  ws.setU32(hdr::kTokenCounter, ws.u32(hdr::kTokenCounter) + uint32_t(tokens) + 1);
  const uint8_t* marker = ws.at(int64_t(firstToken) - 2, 2);
  const uint16_t word = uint16_t(marker[0] << 8 | marker[1]);
  WriteStackEntry(ws, uint32_t(hdr::kResultRegister), StackEntry{tag, 0, word});
  ws.setU32(hdr::kReadPosition, firstToken - 1);
  ws.statementCursor = {line, header};
  ws.setU32(hdr::kStackPointer, ws.u32(hdr::kStackPointer) + entry::kBytes);
}

// The assignment a plan gives: its value stored.  False, with nothing
// changed, when it does not qualify or an attention waits.
bool RunQuickAssignment(Workspace& ws, const Plan& plan) {
  Single v;
  if (!RunOps(ws, plan, &v)) return false;
  const int64_t record = InPlaceTarget(ws, plan.target, v.type, v.rank);
  if (record >= 0) {
    if (AttentionWaits(ws)) return false;
    StoreInPlace(ws, record, v);
    return true;
  }
  // A new value, when it surely fits: WS FULL is the general way's.
  constexpr uint64_t kSlack = 256;  // the entry, the margin, the rounding
  if (!AssignableName(ws, plan.target) ||
      FreeWorkspaceBytes(ws) < SingleNumberBytes(v.type, v.rank) + kSlack || AttentionWaits(ws))
    return false;
  StoreNewValue(ws, plan.target, v);
  return true;
}

}  // namespace

// The plans of the statements run last, found by their records' bytes
// (wherever the record lies: a function's lines run as copies that come and
// go), so that a loop reads each of its statements once.
struct QuickStatementPlans {
  static constexpr int kEntries = 8;
  static constexpr uint32_t kMostBytes = 96;  // longer records are read every time
  struct Entry {
    uint32_t length = 0;  // 0: empty
    uint8_t bytes[kMostBytes];
    Plan plan;  // made when the entry is filled
  };
  Entry entries[kEntries];
  int next = 0;
};

void QuickStatementPlansDeleter::operator()(QuickStatementPlans* plans) const { delete plans; }

namespace {

// The plan of the record [header, end) whose first token is at `firstToken`:
// from the cache when a record of the same bytes was planned, else made
// (into `scratch` when the record is too long to keep).
const Plan& PlanOf(Workspace& ws, uint32_t header, uint32_t firstToken, uint32_t end,
                   Plan* scratch) {
  const uint32_t length = end - header;
  const uint8_t* bytes = ws.at(header, length);
  if (!ws.quickPlans) ws.quickPlans.reset(new QuickStatementPlans);
  QuickStatementPlans& plans = *ws.quickPlans;
  Plan* plan = scratch;
  if (length <= QuickStatementPlans::kMostBytes) {
    for (QuickStatementPlans::Entry& e : plans.entries)
      if (e.length == length && std::memcmp(e.bytes, bytes, length) == 0) return e.plan;
    QuickStatementPlans::Entry& e = plans.entries[plans.next];
    plans.next = (plans.next + 1) % QuickStatementPlans::kEntries;
    e.length = 0;
    plan = &e.plan;
    std::memcpy(e.bytes, bytes, length);
    e.length = length;
  }
  Token slots[kMostTokens];
  const Token* t = ReadTokens(ws, firstToken, end, slots);
  if (t == nullptr) {
    plan->kind = PlanKind::kNone;
    return *plan;
  }
  CompileStatement(ws, t, int(slots + kMostTokens - t), plan);
  return *plan;
}

}  // namespace

bool RunQuickLine(Workspace& ws, uint32_t line) {
  if (!ws.quickStatements || ws.u8(hdr::kSelectionFlags) != 0 ||
      (ws.u8(hdr::kModeFlags) & mode::kScratchAllocation))
    return false;
  const uint8_t* head = ws.at(line, line::kFirstRecord + 2);
  uint16_t length;
  std::memcpy(&length, head + line::kFirstRecord, 2);
  if (length == line::kLongRecord || length <= line::kShortFirstToken) return false;
  const uint32_t header = line + uint32_t(line::kFirstRecord);
  // One statement: the record after it is the end.
  if (uint64_t(header) + length + 2 > uint64_t(line) + ws.u32(line + obj::kSize) ||
      ws.u16(header + length) != 0)
    return false;
  Plan scratch;
  const Plan& plan = PlanOf(ws, header, header + line::kShortFirstToken, header + length, &scratch);
  return plan.kind == PlanKind::kAssign && RunQuickAssignment(ws, plan);
}

int RunQuickStatement(Workspace& ws) {
  if (!ws.quickStatements) return kQuickStatementDeclined;
  // Only the lines of a running function, untraced, with nothing of a
  // selective assignment about.
  if (ws.u16(hdr::kExecFlags) & (exec::kImmediate | exec::kNestedInput))
    return kQuickStatementDeclined;
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  if (line == 0 || (ws.u8(line + obj::kFlags) & line::kTraced) ||
      ws.u8(hdr::kSelectionFlags) != 0 || (ws.u8(hdr::kModeFlags) & mode::kScratchAllocation))
    return kQuickStatementDeclined;
  const uint32_t sp = ws.u32(hdr::kStackPointer);
  if (uint64_t(sp) + entry::kBytes > ws.size() || !IsStatementMark(ReadStackEntry(ws, sp)))
    return kQuickStatementDeclined;
  const uint32_t end = ws.u32(hdr::kReadPosition);
  const uint32_t header = StatementHeaderBefore(ws, end);
  const bool longForm = ws.u16(line + line::kFirstRecord) == line::kLongRecord;
  const uint32_t firstToken = header + (longForm ? line::kLongFirstToken : line::kShortFirstToken);
  Plan scratch;
  const Plan& plan = PlanOf(ws, header, firstToken, end, &scratch);
  switch (plan.kind) {
    case PlanKind::kNone:
      return kQuickStatementDeclined;
    case PlanKind::kAssign:
      if (!RunQuickAssignment(ws, plan)) return kQuickStatementDeclined;
      FinishStatement(ws, header - line, firstToken - line, plan.tokens, syn::kLeftEnd);
      return xstate::kNextStatement;
    case PlanKind::kBranch:
    case PlanKind::kBranchIf: {
      bool some = false;
      int32_t target = 0;
      if (!BranchTarget(ws, plan, &some, &target) || AttentionWaits(ws))
        return kQuickStatementDeclined;
      FinishStatement(ws, header - line, firstToken - line, plan.tokens, 0);
      if (!some) return xstate::kNextStatement;
      return BranchToLine(ws, target);
    }
  }
  return kQuickStatementDeclined;
}

}  // namespace zelk
