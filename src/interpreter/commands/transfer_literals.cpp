// The literal reader of transfer text and the array builder behind it.
#include "interpreter/commands/transfer_literals.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/charset.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/structural/image_builder.h"

namespace zelk {

namespace {

constexpr int kDepthLimit = 100;
// What the reader's budget (about the free workspace in bytes) is charged
// for what it holds: a number, a character, an item of a nested array.  An
// item costs the reader far more than its word in the image, so nested
// values are bounded more tightly.
constexpr uint64_t kNumberCost = 8;
constexpr uint64_t kItemCost = 64;
constexpr uint8_t kEnclose = 90;  // ⊂
constexpr uint8_t kZilde = 215;   // ⍬

// A value as the reader builds it.  Simple arrays keep their numbers as
// doubles with a flag for each that was written as a whole number.
struct Literal {
  enum class Kind { kNumbers, kCharacters, kNested } kind = Kind::kNumbers;
  std::vector<uint32_t> shape;
  std::vector<double> numbers;
  bool anyFloat = false;            // a number with a fraction or exponent
  std::vector<uint8_t> characters;
  std::vector<Literal> items;
  std::shared_ptr<Literal> prototype;  // an empty nested array's
  bool run = false;  // numbers written side by side, each an item of a strand

  uint64_t Count() const {
    uint64_t n = 1;
    for (uint32_t s : shape) n *= s;
    return n;
  }
  bool SimpleScalar() const { return kind != Kind::kNested && shape.empty(); }
};

struct Refused {};

Literal NumberScalar(double v, bool isFloat) {
  Literal l;
  l.numbers.push_back(v);
  l.anyFloat = isFloat;
  return l;
}

// The typical element: zeros and blanks throughout.
Literal Typical(const Literal& v) {
  Literal t;
  t.kind = v.kind;
  t.shape = v.shape;
  const uint64_t n = v.Count();
  if (v.kind == Literal::Kind::kNumbers) t.numbers.assign(n, 0.0);
  if (v.kind == Literal::Kind::kCharacters) t.characters.assign(n, ch::kBlank);
  if (v.kind == Literal::Kind::kNested) {
    for (const Literal& item : v.items) t.items.push_back(Typical(item));
    if (v.prototype) t.prototype = std::make_shared<Literal>(Typical(*v.prototype));
  }
  return t;
}

// The first item of a value, as a value (a simple array's first element as
// a scalar); for an empty array its prototype.
Literal FirstItem(const Literal& v) {
  if (v.kind == Literal::Kind::kNested) {
    if (!v.items.empty()) return v.items[0];
    return v.prototype ? *v.prototype : NumberScalar(0, false);
  }
  Literal s;
  s.kind = v.kind;
  if (v.kind == Literal::Kind::kNumbers)
    s.numbers.push_back(v.numbers.empty() ? 0.0 : v.numbers[0]), s.anyFloat = v.anyFloat;
  else
    s.characters.push_back(v.characters.empty() ? ch::kBlank : v.characters[0]);
  return s;
}

// Element i of a value as an item.
Literal ItemAt(const Literal& v, uint64_t i) {
  if (v.kind == Literal::Kind::kNested) return v.items[i];
  Literal s;
  s.kind = v.kind;
  if (v.kind == Literal::Kind::kNumbers) {
    s.numbers.push_back(v.numbers[i]);
    s.anyFloat = v.anyFloat;
  } else {
    s.characters.push_back(v.characters[i]);
  }
  return s;
}

// Items of one simple kind make a simple array; anything else stays nested.
Literal FromItems(std::vector<Literal> items, std::vector<uint32_t> shape) {
  Literal r;
  r.shape = std::move(shape);
  bool numbers = !items.empty(), characters = !items.empty();
  for (const Literal& item : items) {
    numbers = numbers && item.SimpleScalar() && item.kind == Literal::Kind::kNumbers;
    characters = characters && item.SimpleScalar() && item.kind == Literal::Kind::kCharacters;
  }
  if (numbers) {
    for (const Literal& item : items) {
      r.numbers.push_back(item.numbers[0]);
      r.anyFloat = r.anyFloat || item.anyFloat;
    }
  } else if (characters) {
    r.kind = Literal::Kind::kCharacters;
    for (const Literal& item : items) r.characters.push_back(item.characters[0]);
  } else {
    r.kind = Literal::Kind::kNested;
    r.items = std::move(items);
  }
  return r;
}

// What a value costs the reader's budget: its elements, and a word more
// for each item of a nested array.
uint64_t Weight(const Literal& v) {
  if (v.kind != Literal::Kind::kNested) return v.Count() * kNumberCost + kItemCost;
  uint64_t w = kItemCost;
  for (const Literal& item : v.items) w += Weight(item);
  return w;
}

class LiteralReader {
 public:
  LiteralReader(const uint8_t* text, size_t length, uint64_t maxElements)
      : text_(text), length_(length), budget_(maxElements) {}

  Literal Whole() {
    Literal v = Expression(0);
    SkipBlanks();
    if (at_ != length_) throw Refused{};
    return v;
  }

 private:
  void SkipBlanks() {
    while (at_ < length_ && text_[at_] == ch::kBlank) ++at_;
  }
  bool AtItem() {
    SkipBlanks();
    if (at_ >= length_) return false;
    const uint8_t c = text_[at_];
    return IsDigit(c) || c == ch::kHighMinus || c == ch::kFullStop || c == ch::kQuote ||
           c == ch::kLeftParen || c == kZilde;
  }

  void Spend(uint64_t n) {
    if (n > budget_) throw Refused{};
    budget_ -= n;
  }

  // expression: [items] [function expression]
  Literal Expression(int depth) {
    if (depth > kDepthLimit) throw Refused{};
    std::vector<Literal> items;
    while (AtItem()) items.push_back(Item(depth));
    SkipBlanks();
    const bool function = at_ < length_ && (text_[at_] == ch::kRho || text_[at_] == kEnclose ||
                                            text_[at_] == ch::kComma || text_[at_] == ch::kIota);
    if (!function) {
      if (items.empty()) throw Refused{};
      return Strand(std::move(items));
    }
    const uint8_t symbol = text_[at_++];
    Literal right = Expression(depth + 1);
    if (items.empty()) return Monadic(symbol, std::move(right));
    if (symbol != ch::kRho) throw Refused{};
    return Reshape(Strand(std::move(items)), right);
  }

  // Items side by side: one run of numbers is a simple vector (or scalar)
  // as it stands; anything else is a vector of the items, each number of a
  // run one of them.
  Literal Strand(std::vector<Literal> items) {
    if (items.size() == 1) {
      Literal v = std::move(items[0]);
      if (v.run && v.numbers.size() == 1) v.shape.clear();
      v.run = false;
      return v;
    }
    uint64_t count = 0;
    for (const Literal& item : items) count += item.run ? item.numbers.size() : 1;
    Spend(kItemCost * count);
    std::vector<Literal> expanded;
    expanded.reserve(count);
    for (Literal& item : items) {
      if (!item.run) {
        expanded.push_back(std::move(item));
        continue;
      }
      for (double d : item.numbers) expanded.push_back(NumberScalar(d, item.anyFloat));
    }
    return FromItems(std::move(expanded), {uint32_t(count)});
  }

  Literal Item(int depth) {
    const uint8_t c = text_[at_];
    if (c == ch::kLeftParen) {
      ++at_;
      Literal v = Expression(depth + 1);
      SkipBlanks();
      if (at_ >= length_ || text_[at_] != ch::kRightParen) throw Refused{};
      ++at_;
      return v;
    }
    if (c == kZilde) {
      ++at_;
      Literal v;
      v.shape = {0};
      return v;
    }
    if (c == ch::kQuote) return Quoted();
    return NumberRun();
  }

  bool AtNumber() {
    SkipBlanks();
    if (at_ >= length_) return false;
    const uint8_t c = text_[at_];
    return IsDigit(c) || c == ch::kHighMinus || c == ch::kFullStop;
  }

  // Numbers side by side, kept as one vector however many there are.
  Literal NumberRun() {
    Literal run;
    run.run = true;
    while (AtNumber()) {
      const Literal n = Number();
      run.numbers.push_back(n.numbers[0]);
      run.anyFloat = run.anyFloat || n.anyFloat;
    }
    run.shape = {uint32_t(run.numbers.size())};
    return run;
  }

  Literal Quoted() {
    Literal v;
    v.kind = Literal::Kind::kCharacters;
    ++at_;
    for (;;) {
      if (at_ >= length_) throw Refused{};
      if (text_[at_] == ch::kQuote) {
        if (at_ + 1 < length_ && text_[at_ + 1] == ch::kQuote) {
          ++at_;
        } else {
          ++at_;
          break;
        }
      }
      v.characters.push_back(text_[at_++]);
    }
    Spend(v.characters.size());
    if (v.characters.size() != 1) v.shape = {uint32_t(v.characters.size())};
    return v;
  }

  // A number as the tokenizer writes it: ¯ for the sign, digits with an
  // optional point, an optional exponent.  Read with the C library, which
  // rounds correctly.
  Literal Number() {
    std::string ascii;
    bool isFloat = false;
    auto digits = [&] {
      while (at_ < length_ && IsDigit(text_[at_])) ascii.push_back(char('0' + text_[at_++] - ch::kDigitZero));
    };
    if (text_[at_] == ch::kHighMinus) {
      ascii.push_back('-');
      ++at_;
    }
    const size_t start = ascii.size();
    digits();
    if (at_ < length_ && text_[at_] == ch::kFullStop) {
      isFloat = true;
      ascii.push_back('.');
      ++at_;
      digits();
    }
    if (ascii.size() == start || (ascii.size() == start + 1 && isFloat)) throw Refused{};
    if (at_ < length_ && FoldToCapital(text_[at_]) == ch::kCapitalA + ('E' - 'A')) {
      isFloat = true;
      ascii.push_back('e');
      ++at_;
      if (at_ < length_ && text_[at_] == ch::kHighMinus) {
        ascii.push_back('-');
        ++at_;
      }
      const size_t exponent = ascii.size();
      digits();
      if (ascii.size() == exponent) throw Refused{};
    }
    const double v = std::strtod(ascii.c_str(), nullptr);
    if (!std::isfinite(v)) throw Refused{};
    if (!isFloat && std::fabs(v) > 2147483647.0) isFloat = true;
    Spend(kNumberCost);
    return NumberScalar(v, isFloat);
  }

  Literal Monadic(uint8_t symbol, Literal right) {
    if (symbol == kEnclose) {
      if (right.SimpleScalar()) return right;
      Literal r;
      r.kind = Literal::Kind::kNested;
      r.items.push_back(std::move(right));
      return r;
    }
    if (symbol == ch::kComma) {
      right.shape = {uint32_t(right.Count())};
      return right;
    }
    // ⍳ only of 0: the empty vector whatever the index origin.
    if (right.kind != Literal::Kind::kNumbers || right.Count() != 1 || right.shape.size() > 1 ||
        right.numbers[0] != 0.0)
      throw Refused{};
    Literal r;
    r.shape = {0};
    return r;
  }

  Literal Reshape(const Literal& left, const Literal& right) {
    if (left.kind != Literal::Kind::kNumbers || left.shape.size() > 1 || left.Count() > 63)
      throw Refused{};
    std::vector<uint32_t> shape;
    uint64_t count = 1;
    for (double d : left.numbers) {
      if (d < 0 || d != std::floor(d) || d > 2147483647.0) throw Refused{};
      shape.push_back(uint32_t(d));
      count = count == 0 || d == 0 ? 0 : count * uint64_t(d);
      if (count > budget_) throw Refused{};
    }
    const uint64_t have = right.Count();
    if (count == 0) {
      Literal r;
      r.shape = shape;
      const Literal first = FirstItem(right);
      if (first.SimpleScalar()) {
        r.kind = first.kind;
        r.anyFloat = false;
        return r;
      }
      r.kind = Literal::Kind::kNested;
      r.prototype = std::make_shared<Literal>(Typical(first));
      return r;
    }
    std::vector<Literal> items;
    items.reserve(count);
    const Literal fill = Typical(FirstItem(right));
    for (uint64_t i = 0; i < count; ++i) {
      items.push_back(have == 0 ? fill : ItemAt(right, i % have));
      Spend(Weight(items.back()));
    }
    Literal r = FromItems(std::move(items), shape);
    if (right.kind == Literal::Kind::kNumbers && r.kind == Literal::Kind::kNumbers)
      r.anyFloat = right.anyFloat;
    return r;
  }

  const uint8_t* text_;
  size_t length_;
  size_t at_ = 0;
  uint64_t budget_;
};

uint8_t NumberType(const Literal& v) {
  if (v.anyFloat) return etype::kFloat;
  bool boolean = true;
  for (double d : v.numbers) boolean = boolean && (d == 0.0 || d == 1.0);
  return boolean ? etype::kBoolean : etype::kInteger;
}

void WriteImage(ImageBuilder& out, const Literal& v) {
  const uint32_t rank = uint32_t(v.shape.size());
  const uint32_t* shape = v.shape.data();
  switch (v.kind) {
    case Literal::Kind::kNumbers: {
      const uint8_t type = NumberType(v);
      const size_t start = out.Begin(0, type, shape, rank);
      for (double d : v.numbers) {
        if (type == etype::kFloat) out.AppendFloat(d);
        else if (type == etype::kInteger) out.AppendInteger(int32_t(d));
        else out.AppendBoolean(d != 0.0);
      }
      out.End(start);
      return;
    }
    case Literal::Kind::kCharacters: {
      const size_t start = out.Begin(0, etype::kCharacter, shape, rank);
      if (!v.characters.empty()) out.AppendBytes(v.characters.data(), v.characters.size());
      out.End(start);
      return;
    }
    case Literal::Kind::kNested: {
      const size_t start = out.Begin(0, etype::kNested, shape, rank);
      if (v.items.empty()) {
        if (v.prototype) WriteImage(out, *v.prototype);
        out.End(start);
        return;
      }
      const size_t words = out.ReserveItemWords(v.items.size());
      for (uint64_t k = 0; k < v.items.size(); ++k) {
        out.MarkItem(start, words, k);
        WriteImage(out, v.items[k]);
      }
      out.End(start);
      return;
    }
  }
}

}  // namespace

bool BuildLiteralValue(Workspace& ws, const uint8_t* text, size_t length, uint64_t maxElements) {
  Literal value;
  try {
    LiteralReader reader(text, length, maxElements);
    value = reader.Whole();
  } catch (const Refused&) {
    return false;
  }
  BuildImage(ws, [&](ImageBuilder& out) { WriteImage(out, value); });
  return true;
}

}  // namespace zelk
