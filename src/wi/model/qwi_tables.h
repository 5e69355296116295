// The three name tables of the windowing interface: classes, members and
// events.  They turn the names an APL program writes into the numbers every
// interface class works with, and name a number again where a result needs
// it (by the first row that carries it).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zelk {

// One row of a name table.
struct QwiNameRow {
  std::string_view name;
  int32_t number;
};

namespace qwi {
inline constexpr int kClassRows = 56;
inline constexpr int kEventRows = 58;
inline constexpr int kMemberRows = 368;
// Members 0 to 260 are properties, 261 to 352 methods, and 353 on
// properties again (those added after the methods were numbered).
inline constexpr int kPropertyCount = 261;
inline constexpr int kFirstMethod = 261;
inline constexpr int kFirstLateProperty = 353;
inline constexpr int kMemberCount = 354;
// Event codes run from 1 to 52; the flag arrays are indexed by code.
inline constexpr int kEventCount = 53;
// The member number of every user property (a name beginning with ∆).
inline constexpr int kUserProperty = 10;
// The internal code of ∆, the first byte of a user property's name.
inline constexpr uint8_t kDeltaByte = 123;
// The answers of the lookups for a name that is not in the table.
inline constexpr int kNoMember = -1;
inline constexpr int kNoClass = -1;
inline constexpr int kNoEvent = 999;
}  // namespace qwi

// Whether a member number is a method's.
constexpr bool QwiIsMethod(int member) {
  return member >= qwi::kFirstMethod && member < qwi::kFirstLateProperty;
}

std::span<const QwiNameRow> QwiClassTable();
std::span<const QwiNameRow> QwiEventTable();
std::span<const QwiNameRow> QwiMemberTable();

// The member number of a name: 10 when it begins with ∆, else the first row
// equal to it byte for byte, else -1.
int QwiPropertyIdFromName(std::string_view name);
// The event code of a name: 999 unless it begins with "on"; otherwise the
// first row whose name, lowered, equals the given name (which must already
// be in lower case), else 999.
int QwiEventCodeFromName(std::string_view name);
// The class number of a name already lowered by the caller, and the row's
// spelling of it; -1 (spelling empty) when no row has it.
int QwiClassIdFromName(std::string_view loweredName, std::string_view* spelling = nullptr);

// The first row's name for a number; empty when no row carries it.
std::string_view QwiMemberName(int member);
std::string_view QwiEventName(int code);
std::string_view QwiClassName(int classNumber);

}  // namespace zelk
