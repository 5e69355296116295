// Reading an external function's declaration.
#include "host/foreign/external_declarations.h"

#include <algorithm>
#include <cctype>

#include "base/name_text.h"

namespace zelk {

using namespace external;

namespace {

constexpr uint8_t kUpArrow = 89;    // internal codes of a leading ↑ or ↓, which
constexpr uint8_t kDownArrow = 85;  // a stored declaration may carry
constexpr int kDefaultAlignment = 8;
constexpr int kCarbonAlignment = 2;
constexpr int64_t kPrefixedResultCount = 256;

int64_t AlignUp(int64_t offset, int64_t to) { return (offset + to - 1) / to * to; }

}  // namespace

int64_t AlignMember(int64_t offset, uint8_t type, int alignment) {
  if (alignment <= 1) return offset;
  switch (ElementBytes(type)) {
    case 2: return AlignUp(offset, 2);
    case 4: return AlignUp(offset, alignment == 2 ? 2 : 4);
    case 8: return AlignUp(offset, std::min(alignment, 8));
    default: return offset;
  }
}

ExternalDeclaration::ExternalDeclaration(std::string host, std::string internal)
    : text_(std::move(host)), internal_(std::move(internal)) {}

void ExternalDeclaration::SkipBlanks() {
  while (!AtEnd() && text_[pos_] == ' ') ++pos_;
}

bool ExternalDeclaration::TypeEndsAt(size_t at) const {
  if (at >= text_.size()) return true;
  const char c = text_[at];
  return c == ' ' || c == '[' || c == '}';
}

uint8_t ExternalDeclaration::ReadType() {
  if (AtEnd()) return kNoType;
  size_t at = pos_ + 1;
  const char next = at < text_.size() ? text_[at] : '\0';
  // A letter, and the width or kind that may follow it.
  auto pick = [&](std::initializer_list<std::pair<char, uint8_t>> forms, uint8_t plain) {
    for (const auto& [suffix, type] : forms) {
      if (next == suffix) {
        ++at;
        return type;
      }
    }
    return plain;
  };
  uint8_t type;
  switch (text_[pos_]) {
    case 'U': type = pick({{'1', kU1}, {'2', kU2}, {'4', kU4}, {'8', kU8}}, kU4); break;
    case 'I': type = pick({{'1', kI1}, {'2', kI2}, {'4', kI4}, {'8', kI8}}, kI4); break;
    case 'C': type = pick({{'T', kC}, {'U', kCU}}, kC); break;
    case 'W': type = kW; break;
    case 'F': type = pick({{'4', kF4}, {'8', kF8}}, kF4); break;
    case 'D': type = pick({{'8', kF8}, {'4', kF4}}, kF8); break;
    case 'P': type = pick({{'T', kP}, {'U', kPU}}, kP); break;
    default: return kNoType;
  }
  if (!TypeEndsAt(at)) return kNoType;
  pos_ = at;
  return type;
}

int ExternalDeclaration::ReadCount(int64_t& count, bool& star) {
  ++pos_;  // the "["
  SkipBlanks();
  star = false;
  if (Peek() == '*') {
    star = true;
    ++pos_;
  } else {
    if (AtEnd() || !std::isdigit(static_cast<unsigned char>(Peek()))) return kDefnError;
    count = 0;
    while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek())))
      count = std::min(count * 10 + (text_[pos_++] - '0'), kLargestCount);
  }
  SkipBlanks();
  if (Peek() != ']') return kSyntaxError;
  ++pos_;
  return 0;
}

int ExternalDeclaration::ReadHead() {
  pos_ = 0;
  if (!internal_.empty() &&
      (uint8_t(internal_[0]) == kUpArrow || uint8_t(internal_[0]) == kDownArrow))
    pos_ = 1;
  bool arrayForm = false;
  if (Peek() == '=' || Peek() == '>') {
    arrayForm = true;
    ++pos_;
  }
  const size_t start = pos_;
  SkipBlanks();
  const uint8_t type = ReadType();
  if (type != kNoType) {
    result_.declared = true;
    result_.arrayForm = arrayForm;
    result_.type = type;
    if (arrayForm) {
      if (IsPrefixedType(type)) result_.count = kPrefixedResultCount;
      if (Peek() == '[') {
        int64_t count = 0;
        bool star = false;
        if (const int code = ReadCount(count, star); code != 0) return code;
        if (star && !IsCharacterType(type)) return kDefnError;
        result_.count = star ? kUnknownCount : count;
      }
    } else if (IsPrefixedType(type)) {
      return kDefnError;
    }
  } else {
    pos_ = start;
  }

  SkipBlanks();
  const size_t libraryStart = pos_;
  while (!AtEnd() && Peek() != ' ' && Peek() != '|' && Peek() != '{') ++pos_;
  if (AtEnd()) return kDefnError;
  library_ = internal_.substr(libraryStart, pos_ - libraryStart);
  const std::string hostLibrary = text_.substr(libraryStart, pos_ - libraryStart);
  bool aligned = false;
  if (Peek() == '{') {
    const std::string form = text_.substr(pos_, 5);
    if (form.size() != 5 || (form[1] != 'a' && form[1] != 'A') || form[2] != '=' ||
        (form[3] != '1' && form[3] != '2' && form[3] != '4' && form[3] != '8') || form[4] != '}')
      return kDefnError;
    alignment_ = form[3] - '0';
    aligned = true;
  }
  while (!AtEnd() && Peek() != '|') ++pos_;
  if (AtEnd()) return kDefnError;
  if (!aligned)
    alignment_ = EqualsIgnoringCase(hostLibrary, "CarbonLib") ||
                         EqualsIgnoringCase(hostLibrary, "Carbon.framework")
                     ? kCarbonAlignment
                     : kDefaultAlignment;
  ++pos_;
  const size_t functionStart = pos_;
  while (!AtEnd() && Peek() != ' ') ++pos_;
  function_ = internal_.substr(functionStart, pos_ - functionStart);
  argumentsAt_ = pos_;
  return 0;
}

int ExternalDeclaration::ResultItems() const {
  int items = result_.declared ? 1 : 0;
  for (size_t i = argumentsAt_; i < text_.size(); ++i)
    if (text_[i] == '>' || text_[i] == '=') ++items;
  return items;
}

int ExternalDeclaration::ReadStructure(ExternalArgument& argument) {
  ++pos_;  // the "{"
  int64_t offset = 0;
  for (;;) {
    SkipBlanks();
    if (AtEnd()) return kDefnError;  // never closed
    if (Peek() == '}') {
      ++pos_;
      break;
    }
    StructureMember member;
    member.type = ReadType();
    if (member.type == kNoType) return kDefnError;
    SkipBlanks();
    if (Peek() == '[') {
      bool star = false;
      if (ReadCount(member.count, star) != 0 || star) return kDefnError;
    }
    member.offset = AlignMember(offset, member.type, alignment_);
    offset = member.offset + member.count * ElementBytes(member.type) +
             (IsPrefixedType(member.type) ? 1 : 0);
    argument.members.push_back(member);
  }
  argument.form = ExternalArgument::Form::kStructure;
  argument.structureBytes = AlignUp(offset, 4);
  return 0;
}

int ExternalDeclaration::ReadArgument(ExternalArgument& argument, bool& done) {
  argument = ExternalArgument{};
  done = false;
  SkipBlanks();
  if (AtEnd()) {
    done = true;
    return 0;
  }
  if (Peek() == '{' || Peek() == '[') return kNonceError;
  if (Peek() == '<' || Peek() == '>' || Peek() == '=') {
    argument.direction = Peek();
    ++pos_;
    SkipBlanks();
  }
  if (argument.direction != 0 && Peek() == '{') {
    if (const int code = ReadStructure(argument); code != 0) return code;
  } else {
    argument.type = ReadType();
    if (argument.type == kNoType) return kDefnError;
    SkipBlanks();
    if (Peek() == '[') {
      bool star = false;
      if (const int code = ReadCount(argument.count, star); code != 0) return code;
      if (star && (argument.direction == '>' || argument.direction == '=')) return kDefnError;
      argument.countFromValue = star && argument.direction == '<';
    }
    if (argument.direction == 0) argument.count = 1;  // a scalar: the size means nothing
    argument.form =
        argument.direction == 0 ? ExternalArgument::Form::kValue : ExternalArgument::Form::kArray;
  }
  if (++arguments_ > kMostArguments) return kSystemLimit;
  return 0;
}

}  // namespace zelk
