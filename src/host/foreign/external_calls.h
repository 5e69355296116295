// Calls of external functions (⎕NA): one call reads the declaration,
// converts the APL argument into the C arguments and buffers it asks for,
// finds the function, calls it through libffi and turns what it returns and
// what it left in its output arguments into one exchange array.
//
// Arguments pass in the C types the declaration names: integers of 8 to 32
// bits, characters, floats and doubles by value, and arrays and structures
// by address, each a buffer of the host's own (so every pointer is a full
// native pointer and aligned for its elements).  The result is the
// function's own (a scalar, or an array at the address it returns), then
// each output argument in the order of the declaration: nothing gives an
// empty 0 by 0 integer matrix, one item the item itself, more a nested
// vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zelk {

// A task's libraries: each is loaded the first time a call names it and
// stays loaded; its functions are found once.
class ExternalLibraries {
 public:
  ExternalLibraries() = default;
  ~ExternalLibraries();
  ExternalLibraries(const ExternalLibraries&) = delete;
  ExternalLibraries& operator=(const ExternalLibraries&) = delete;

  // The address of `function` in `library` (host text): 0, 44 (COMPONENT NOT
  // IN FILE: the library has no such function) or 88 (LOGICAL UNIT NOT
  // FOUND: nothing could load the library).  A name with ".bundle" or
  // ".framework" in it is tried as a bundle first.
  int Find(const std::string& library, const std::string& function, void*& address);

 private:
  struct Library {
    void* handle = nullptr;
    bool bundle = false;
  };
  std::map<std::string, Library, std::less<>> libraries_;
};

// Declarations read before, ready for the next call: reading a declaration
// depends on nothing but its text and the translation pair, so a call of the
// same declaration reads it only once.
struct ExternalPlan;
class ExternalPlans {
 public:
  ExternalPlans();
  ~ExternalPlans();
  ExternalPlans(const ExternalPlans&) = delete;
  ExternalPlans& operator=(const ExternalPlans&) = delete;

  // The plan of a declaration (internal characters) under a pair.
  ExternalPlan& Of(std::string_view declaration, int pair);

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  std::unordered_map<std::string, std::unique_ptr<ExternalPlan>, Hash, std::equal_to<>> plans_;
  std::string key_;
};

// What a call needs of its task.
struct ExternalCallContext {
  ExternalLibraries& libraries;
  ExternalPlans& plans;
  int translationPair;
};

// One call: the declaration (internal characters), the right argument's
// exchange array (null when the function takes none) and the bytes its items
// may lie in (`lowest` to `highest`), the result written at `destination`
// within `room` bytes.  Returns 0, or an APL error code: 4 WS FULL, 8 SYNTAX
// ERROR, 12 DOMAIN ERROR, 16 RANK ERROR, 20 LENGTH ERROR, 24 NONCE ERROR,
// 44 COMPONENT NOT IN FILE, 88 LOGICAL UNIT NOT FOUND, 104 SYSTEM LIMIT or
// 112 DEFN ERROR.  Every error of the declaration or the argument is found
// before the function is called; only a result larger than it could know
// (an array of a length the function decides) may then not fit (WS FULL),
// and an infinity or a NaN it gives back is a DOMAIN ERROR.
int CallExternalFunction(const ExternalCallContext& context, std::string_view declaration,
                         const uint8_t* right, const uint8_t* lowest, const uint8_t* highest,
                         uint8_t* destination, int64_t room);

}  // namespace zelk
