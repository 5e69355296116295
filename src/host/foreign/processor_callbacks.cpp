// The callback table of foreign code and the calling task behind it.
#include "host/foreign/processor_callbacks.h"

#include <array>

#include "base/charset.h"
#include "base/unicode_map.h"
#include "host/exchange/char_translation.h"

namespace zelk {

namespace {

// The task whose call into foreign code is running on this thread.
thread_local ForeignCallTask* tCallingTask = nullptr;

constexpr int32_t kNoKey = 3;
constexpr int32_t kNoSessionWindow = 88;

// The Mac OS Roman pair's tables, which the table names whatever the pair in
// force.
constexpr int kMacRomanPair = 3;
struct PairTables {
  std::array<uint8_t, 256> toHost{};
  std::array<uint8_t, 256> toInternal{};
};
const PairTables& MacRomanTables() {
  static const PairTables tables = [] {
    PairTables t;
    for (int c = 0; c < 256; ++c) {
      t.toHost[c] = InternalToHostChar(uint8_t(c), kMacRomanPair);
      t.toInternal[c] = HostToInternalChar(uint8_t(c), kMacRomanPair);
    }
    return t;
  }();
  return tables;
}

// The code point of each internal character for text foreign code writes
// out (U+FFFD for the codes that have no character of their own).
const std::array<uint16_t, 256>& InternalToUnicodeForText() {
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
      const uint16_t u = kInternalCharacterSet[size_t(c)];
      t[size_t(c)] = u == 0 && c != 0 ? uint16_t(0xFFFD) : u;
    }
    return t;
  }();
  return table;
}

int CurrentPair() {
  return tCallingTask ? tCallingTask->TranslationPair() : kDefaultTranslationPair;
}

uint8_t CallbackHostToInternal(uint8_t c) { return HostToInternalChar(c, CurrentPair()); }
uint8_t CallbackInternalToHost(uint8_t c) { return InternalToHostChar(c, CurrentPair()); }
int32_t CallbackPoll() { return tCallingTask ? tCallingTask->PollInterpreter() : 0; }
int32_t CallbackReadKey() { return tCallingTask ? tCallingTask->ReadTaskKey() : kNoKey; }
void CallbackWriteChar(uint8_t c) {
  if (tCallingTask) tCallingTask->WriteSessionChar(c);
}
void CallbackWriteString(const uint8_t* text) {
  if (tCallingTask == nullptr || text == nullptr) return;
  for (; *text != 0; ++text) tCallingTask->WriteSessionChar(*text);
}
int32_t CallbackSessionControl(int32_t code) {
  return tCallingTask ? tCallingTask->SendSessionControl(code) : kNoSessionWindow;
}
int32_t CallbackSetCursor(int32_t column, int32_t line) {
  return tCallingTask ? tCallingTask->SetSessionCursor(column, line) : kNoSessionWindow;
}

}  // namespace

const ZelkHostCallbackTable* HostCallbacks() {
  static const ZelkHostCallbackTable table = {
      ZELK_HOST_CALLBACK_ENTRIES,
      CallbackHostToInternal,
      CallbackInternalToHost,
      CallbackPoll,
      CallbackReadKey,
      CallbackWriteChar,
      CallbackWriteString,
      CallbackWriteString,
      CallbackSessionControl,
      CallbackSetCursor,
      MacRomanTables().toHost.data(),
      MacRomanTables().toInternal.data(),
      InternalToUnicodeForText().data(),
      UnicodeToInternalTable().data(),
  };
  return &table;
}

ForeignCallScope::ForeignCallScope(ForeignCallTask& task) : previous_(tCallingTask) {
  tCallingTask = &task;
}

ForeignCallScope::~ForeignCallScope() { tCallingTask = previous_; }

}  // namespace zelk
