// Compiling resource sources.
#include "platform/framework/resource_compiler.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include "host/resources/stream.h"

namespace zelk {

namespace {

enum class TokenKind { Word, Number, Text, Code, Open, Close, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  int64_t number = 0;
  int line = 0;
};

struct CompileError {
  int line;
  std::string what;
};

class Lexer {
 public:
  explicit Lexer(const std::string& source) : s_(source) {}

  Token Next() {
    SkipBlanks();
    Token t;
    t.line = line_;
    if (i_ >= s_.size()) return t;
    char c = s_[i_];
    if (c == '{') { ++i_; t.kind = TokenKind::Open; return t; }
    if (c == '}') { ++i_; t.kind = TokenKind::Close; return t; }
    if (c == '"') return ReadText(t);
    if (c == '\'') return ReadCode(t);
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return ReadNumber(t);
    size_t start = i_;
    while (i_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[i_])) && s_[i_] != '{' &&
           s_[i_] != '}' && s_[i_] != '"' && s_[i_] != '\'')
      ++i_;
    if (i_ == start) throw CompileError{line_, std::string("unexpected character ") + c};
    t.kind = TokenKind::Word;
    t.text = s_.substr(start, i_ - start);
    return t;
  }

 private:
  void SkipBlanks() {
    while (i_ < s_.size()) {
      if (s_[i_] == '\n') { ++line_; ++i_; }
      else if (std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
      else if (s_[i_] == '#') { while (i_ < s_.size() && s_[i_] != '\n') ++i_; }
      else break;
    }
  }

  // UTF-8 characters up to U+00FF become one byte.
  void AppendCharacter(std::string& out) {
    auto c = static_cast<unsigned char>(s_[i_]);
    if (c < 0x80) { out += static_cast<char>(c); ++i_; return; }
    if ((c & 0xE0) == 0xC0 && i_ + 1 < s_.size()) {
      uint32_t cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(s_[i_ + 1]) & 0x3F);
      if (cp <= 0xFF) { out += static_cast<char>(cp); i_ += 2; return; }
    }
    throw CompileError{line_, "a character beyond U+00FF in a text"};
  }

  Token ReadText(Token& t) {
    ++i_;
    t.kind = TokenKind::Text;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\n') throw CompileError{line_, "a text runs past the end of its line"};
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
        char e = s_[i_ + 1];
        i_ += 2;
        switch (e) {
          case 'n': t.text += '\n'; break;
          case 'r': t.text += '\r'; break;
          case 't': t.text += '\t'; break;
          case '\\': t.text += '\\'; break;
          case '"': t.text += '"'; break;
          case 'x': {
            if (i_ + 2 > s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_])) ||
                !std::isxdigit(static_cast<unsigned char>(s_[i_ + 1])))
              throw CompileError{line_, "\\x needs two hexadecimal digits"};
            t.text += static_cast<char>(std::stoi(s_.substr(i_, 2), nullptr, 16));
            i_ += 2;
            break;
          }
          default: throw CompileError{line_, std::string("unknown escape \\") + e};
        }
        continue;
      }
      AppendCharacter(t.text);
    }
    if (i_ >= s_.size()) throw CompileError{line_, "a text is not closed"};
    ++i_;
    return t;
  }

  Token ReadCode(Token& t) {
    if (i_ + 5 >= s_.size() + 0 || s_[i_ + 5] != '\'') throw CompileError{line_, "a code is four characters in quotes"};
    t.kind = TokenKind::Code;
    t.text = s_.substr(i_ + 1, 4);
    t.number = static_cast<int64_t>(OSType({t.text[0], t.text[1], t.text[2], t.text[3], 0}));
    i_ += 6;
    return t;
  }

  Token ReadNumber(Token& t) {
    size_t start = i_;
    if (s_[i_] == '-') ++i_;
    while (i_ < s_.size() && std::isalnum(static_cast<unsigned char>(s_[i_]))) ++i_;
    std::string text = s_.substr(start, i_ - start);
    try {
      size_t used = 0;
      t.number = std::stoll(text, &used, 0);
      if (used != text.size()) throw std::invalid_argument(text);
    } catch (const std::exception&) {
      throw CompileError{line_, "not a number: " + text};
    }
    t.kind = TokenKind::Number;
    return t;
  }

  const std::string& s_;
  size_t i_ = 0;
  int line_ = 1;
};

class Compiler {
 public:
  Compiler(const std::string& source, std::string folder) : lexer_(source), folder_(std::move(folder)) { Advance(); }

  void CompileAll(ResourceStore& store) {
    while (current_.kind != TokenKind::End) {
      ExpectWord("resource");
      uint32_t type = static_cast<uint32_t>(ExpectKind(TokenKind::Code, "a resource type").number);
      int64_t id = ExpectKind(TokenKind::Number, "a resource id").number;
      if (id < -32768 || id > 32767) throw CompileError{current_.line, "a resource id is 16 bits"};
      std::string name;
      if (current_.kind == TokenKind::Text) {
        name = current_.text;
        Advance();
      }
      LStreamWriter out;
      Body(out);
      store.Add(type, static_cast<int16_t>(id), name, out.Take());
    }
  }

 private:
  void Advance() { current_ = lexer_.Next(); }

  Token ExpectKind(TokenKind kind, const char* what) {
    if (current_.kind != kind) throw CompileError{current_.line, std::string("expected ") + what};
    Token t = current_;
    Advance();
    return t;
  }

  void ExpectWord(const char* word) {
    if (current_.kind != TokenKind::Word || current_.text != word)
      throw CompileError{current_.line, std::string("expected ") + word};
    Advance();
  }

  void Body(LStreamWriter& out) {
    ExpectKind(TokenKind::Open, "{");
    while (current_.kind != TokenKind::Close) {
      if (current_.kind == TokenKind::End) throw CompileError{current_.line, "a { is not closed"};
      Item(out);
    }
    Advance();
  }

  bool IsValue() const { return current_.kind == TokenKind::Number || current_.kind == TokenKind::Code; }

  int64_t Value(int64_t low, int64_t high) {
    if (!IsValue()) throw CompileError{current_.line, "expected a number"};
    int64_t v = current_.number;
    if (v < low || v > high) throw CompileError{current_.line, "a number out of range: " + std::to_string(v)};
    Advance();
    return v;
  }

  void Numbers(LStreamWriter& out, int bytes, bool is_signed) {
    int64_t high = (int64_t{1} << (8 * bytes)) - 1;
    int64_t low = is_signed ? -(int64_t{1} << (8 * bytes - 1)) : 0;
    if (!is_signed) low = -(int64_t{1} << (8 * bytes - 1));  // unsigned fields take negative forms too
    if (!IsValue()) throw CompileError{current_.line, "expected a number"};
    while (IsValue()) {
      auto v = static_cast<uint64_t>(Value(low, high));
      if (bytes == 1) out.WriteU8(static_cast<uint8_t>(v));
      else if (bytes == 2) out.WriteU16(static_cast<uint16_t>(v));
      else out.WriteU32(static_cast<uint32_t>(v));
    }
  }

  std::string TextItem() { return ExpectKind(TokenKind::Text, "a text in quotes").text; }

  // key=value words of the pane and view items.
  std::map<std::string, std::vector<int64_t>> Keys(const std::map<std::string, int>& wanted) {
    std::map<std::string, std::vector<int64_t>> keys;
    while (current_.kind == TokenKind::Word && current_.text.find('=') != std::string::npos) {
      std::string word = current_.text;
      int line = current_.line;
      Advance();
      std::string key = word.substr(0, word.find('='));
      std::string first = word.substr(word.find('=') + 1);
      auto it = wanted.find(key);
      if (it == wanted.end()) throw CompileError{line, "unknown key " + key};
      std::vector<int64_t> values;
      if (!first.empty()) {
        try {
          values.push_back(std::stoll(first, nullptr, 0));
        } catch (const std::exception&) {
          throw CompileError{line, "not a number: " + first};
        }
      }
      while (static_cast<int>(values.size()) < it->second) values.push_back(Value(INT32_MIN, INT32_MAX));
      keys[key] = values;
    }
    return keys;
  }

  static int64_t Get(const std::map<std::string, std::vector<int64_t>>& keys, const std::string& key,
                     size_t i, int64_t fallback) {
    auto it = keys.find(key);
    return it == keys.end() ? fallback : it->second[i];
  }

  void PaneItem(LStreamWriter& out) {
    auto k = Keys({{"id", 1}, {"size", 2}, {"at", 2}, {"bind", 4}, {"visible", 1}, {"enabled", 1}, {"usercon", 1}});
    out.WriteS32(static_cast<int32_t>(Get(k, "id", 0, 0)));
    out.WriteS16(static_cast<int16_t>(Get(k, "size", 0, 0)));
    out.WriteS16(static_cast<int16_t>(Get(k, "size", 1, 0)));
    out.WriteU8(Get(k, "visible", 0, 1) != 0);
    out.WriteU8(Get(k, "enabled", 0, 1) != 0);
    for (size_t i = 0; i < 4; ++i) out.WriteU8(Get(k, "bind", i, 0) != 0);
    out.WriteS32(static_cast<int32_t>(Get(k, "at", 0, 0)));
    out.WriteS32(static_cast<int32_t>(Get(k, "at", 1, 0)));
    out.WriteS32(static_cast<int32_t>(Get(k, "usercon", 0, 0)));
  }

  void ViewItem(LStreamWriter& out) {
    auto k = Keys({{"image", 2}, {"scroll", 2}, {"unit", 2}, {"reconcile", 1}});
    out.WriteS32(static_cast<int32_t>(Get(k, "image", 0, 0)));
    out.WriteS32(static_cast<int32_t>(Get(k, "image", 1, 0)));
    out.WriteS32(static_cast<int32_t>(Get(k, "scroll", 0, 0)));
    out.WriteS32(static_cast<int32_t>(Get(k, "scroll", 1, 0)));
    out.WriteS32(static_cast<int32_t>(Get(k, "unit", 0, 1)));
    out.WriteS32(static_cast<int32_t>(Get(k, "unit", 1, 1)));
    out.WriteU8(Get(k, "reconcile", 0, 0) != 0);
  }

  void Item(LStreamWriter& out) {
    if (current_.kind != TokenKind::Word) throw CompileError{current_.line, "expected an item"};
    std::string word = current_.text;
    int line = current_.line;
    Advance();
    if (word == "u8") Numbers(out, 1, false);
    else if (word == "s8") Numbers(out, 1, true);
    else if (word == "u16") Numbers(out, 2, false);
    else if (word == "s16") Numbers(out, 2, true);
    else if (word == "u32") Numbers(out, 4, false);
    else if (word == "s32") Numbers(out, 4, true);
    else if (word == "ostype") {
      do out.WriteU32(static_cast<uint32_t>(ExpectKind(TokenKind::Code, "a code").number));
      while (current_.kind == TokenKind::Code);
    } else if (word == "pstr") {
      std::string text = TextItem();
      if (text.size() > 255) throw CompileError{line, "a pstr holds at most 255 characters"};
      out.WritePString(text);
    } else if (word == "cstr") {
      std::string text = TextItem();
      out.WriteBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
      out.WriteU8(0);
    } else if (word == "bytes") {
      std::string text = TextItem();
      out.WriteBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    } else if (word == "strings") {
      std::vector<std::string> texts;
      while (current_.kind == TokenKind::Text) texts.push_back(TextItem());
      out.WriteU16(static_cast<uint16_t>(texts.size()));
      for (const auto& t : texts) {
        if (t.size() > 255) throw CompileError{line, "a string holds at most 255 characters"};
        out.WritePString(t);
      }
    } else if (word == "hex") {
      std::string digits;
      for (char c : TextItem()) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) throw CompileError{line, "not a hexadecimal digit"};
        digits += c;
      }
      if (digits.size() % 2) throw CompileError{line, "an odd number of hexadecimal digits"};
      for (size_t i = 0; i < digits.size(); i += 2) out.WriteU8(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    } else if (word == "bits") {
      std::string row = TextItem();
      uint8_t byte = 0;
      size_t n = 0;
      for (char c : row) {
        if (c != '#' && c != '.') throw CompileError{line, "a bits row holds only # and ."};
        byte = static_cast<uint8_t>((byte << 1) | (c == '#'));
        if (++n % 8 == 0) { out.WriteU8(byte); byte = 0; }
      }
      if (n % 8) out.WriteU8(static_cast<uint8_t>(byte << (8 - n % 8)));
    } else if (word == "file") {
      std::string path = folder_ + "/" + TextItem();
      std::ifstream in(path, std::ios::binary);
      if (!in) throw CompileError{line, "cannot read " + path};
      std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      out.WriteBytes(data);
    } else if (word == "begs" || word == "ends" || word == "end.") {
      out.WriteU32(OSType({word[0], word[1], word[2], word[3], 0}));
    } else if (word == "objd" || word == "user") {
      out.WriteU32(OSType({word[0], word[1], word[2], word[3], 0}));
      size_t at = out.Size();
      out.WriteU32(0);
      Body(out);
      out.PatchU32(at, static_cast<uint32_t>(out.Size() - at - 4));
    } else if (word == "pane") {
      PaneItem(out);
    } else if (word == "view") {
      ViewItem(out);
    } else {
      throw CompileError{line, "unknown item " + word};
    }
  }

  Lexer lexer_;
  Token current_;
  std::string folder_;
};

}  // namespace

ResourceCompileResult CompileResourceSource(const std::string& source, const std::string& file_name,
                                            const std::string& folder, ResourceStore& store) {
  ResourceCompileResult result;
  try {
    Compiler compiler(source, folder);
    compiler.CompileAll(store);
    result.ok = true;
  } catch (const CompileError& e) {
    result.error = file_name + ":" + std::to_string(e.line) + ": " + e.what;
  }
  return result;
}

}  // namespace zelk
