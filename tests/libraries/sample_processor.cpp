// A sample auxiliary processor.  It keeps the last array it was sent and
// gives it back when asked (through a family-20 tie given the variable the
// last send named, that variable's current value instead); before anything
// is sent it answers with a greeting that names its connection, made through
// the host's character table.  A character vector that begins "say " has the
// rest written to the session, and "not finite" makes it keep the float
// vector 1, ∞, NaN, which no workspace may take.  "control N" and
// "cursor C L" ask the host for session control code N and for the cursor
// at column C of line L, and keep the host's answer (an integer scalar).  Built as it stands, and two
// ways that fail:
// SAMPLE_OPEN_FAILS refuses every open, SAMPLE_NO_ENTRY exports no entry.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/foreign/processor_interface.h"

#ifndef SAMPLE_NO_ENTRY
namespace {

// The instance buffer: what one connection keeps.
struct Instance {
  uint8_t* value;        // the last array sent (malloc'd), or null
  uint32_t valueBytes;
  int32_t sends;
  char name[32];         // the variable's name for an offer, else empty
};
static_assert(sizeof(Instance) <= ZELK_PROCESSOR_INSTANCE_BYTES, "the instance fits its buffer");

constexpr int32_t kWsFull = 4;
constexpr uint32_t kCharacterVectorType = 0x4000B;
constexpr uint32_t kFloatVectorType = 0x40009;
constexpr uint32_t kIntegerScalarType = 7;

uint32_t Word(const uint8_t* at) {
  uint32_t w;
  std::memcpy(&w, at, 4);
  return w;
}
void PutWord(uint8_t* at, uint32_t w) { std::memcpy(at, &w, 4); }

// Writes a character vector of host text, each character through the host's
// table.
int32_t WriteGreeting(const char* text, uint8_t* data, int32_t room,
                      const ZelkHostCallbackTable* host) {
  const uint32_t n = uint32_t(std::strlen(text));
  const uint32_t length = 16 + ((n + 3) & ~3u);
  if (int64_t(length) > room) return kWsFull;
  PutWord(data, 0);
  PutWord(data + 4, length);
  PutWord(data + 8, kCharacterVectorType);
  PutWord(data + 12, n);
  for (uint32_t i = 0; i < n; ++i) data[16 + i] = host->hostToInternalTable[uint8_t(text[i])];
  return 0;
}

int32_t Copy(const uint8_t* array, uint8_t* data, int32_t room) {
  const uint32_t length = Word(array + 4);
  if (int64_t(length) > room) return kWsFull;
  std::memcpy(data, array, length);
  PutWord(data, 0);
  return 0;
}

void Say(const uint8_t* array, const ZelkHostCallbackTable* host) {
  if (Word(array + 8) != kCharacterVectorType) return;
  const uint32_t n = Word(array + 12);
  const uint8_t* text = array + 16;
  const char say[] = "say ";
  if (n < 4) return;
  for (int i = 0; i < 4; ++i)
    if (host->internalToHostTable[text[i]] != uint8_t(say[i])) return;
  uint8_t line[256];
  uint32_t k = 0;
  for (uint32_t i = 4; i < n && k + 2 < sizeof line; ++i) line[k++] = text[i];
  line[k++] = 13;  // a line end
  line[k] = 0;
  host->writeSessionString(line);
}

// The host text of a character vector (at most 63 characters); empty for
// anything else.
std::string HostText(const uint8_t* array, const ZelkHostCallbackTable* host) {
  std::string text;
  if (Word(array + 8) != kCharacterVectorType) return text;
  const uint32_t n = Word(array + 12);
  for (uint32_t i = 0; i < n && i < 63; ++i)
    text += char(host->internalToHostTable[array[16 + i]]);
  return text;
}

// "control N" and "cursor C L": true, with the host's answer to the
// request as an integer scalar (malloc'd; null when there is no memory);
// false for any other array.
bool SessionRequest(const uint8_t* array, const ZelkHostCallbackTable* host, uint8_t*& kept,
                    uint32_t& bytes) {
  const std::string text = HostText(array, host);
  int a = 0, b = 0;
  int32_t answer;
  if (std::sscanf(text.c_str(), "control %d", &a) == 1)
    answer = host->sendSessionControl(a);
  else if (std::sscanf(text.c_str(), "cursor %d %d", &a, &b) == 2)
    answer = host->setSessionCursor(a, b);
  else
    return false;
  bytes = 16;
  kept = static_cast<uint8_t*>(std::malloc(bytes));
  if (kept == nullptr) return true;
  PutWord(kept, 0);
  PutWord(kept + 4, bytes);
  PutWord(kept + 8, kIntegerScalarType);
  PutWord(kept + 12, uint32_t(answer));
  return true;
}

// Whether the array is the character vector "not finite".
bool AsksNotFinite(const uint8_t* array, const ZelkHostCallbackTable* host) {
  const char text[] = "not finite";
  const uint32_t n = sizeof text - 1;
  if (Word(array + 8) != kCharacterVectorType || Word(array + 12) != n) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (host->internalToHostTable[array[16 + i]] != uint8_t(text[i])) return false;
  return true;
}

// The float vector 1, ∞, NaN (malloc'd).
uint8_t* NotFiniteVector(uint32_t& bytes) {
  const double values[] = {1.0, HUGE_VAL, std::nan("")};
  bytes = 16 + sizeof values;
  uint8_t* array = static_cast<uint8_t*>(std::malloc(bytes));
  if (array == nullptr) return nullptr;
  PutWord(array, 0);
  PutWord(array + 4, bytes);
  PutWord(array + 8, kFloatVectorType);
  PutWord(array + 12, 3);
  std::memcpy(array + 16, values, sizeof values);
  return array;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t processor(
    int32_t operation, void* data, int32_t room, void* instanceBuffer, void* workspace,
    intptr_t extra, int32_t id, const ZelkHostCallbackTable* host) {
  Instance* instance = static_cast<Instance*>(instanceBuffer);
  switch (operation) {
    case ZELK_PROCESSOR_OPEN:
#ifdef SAMPLE_OPEN_FAILS
      return 12;
#endif
      // An offer names its variable; family 20 hands the array that named
      // the library, and processor 3's library hears nothing.
      if (data != nullptr && id >= 100)
        std::snprintf(instance->name, sizeof instance->name, "%s", static_cast<const char*>(data));
      return 0;
    case ZELK_PROCESSOR_SEND: {
      const uint8_t* array = static_cast<const uint8_t*>(data);
      uint32_t length = Word(array + 4);
      uint8_t* copy = nullptr;
      if (AsksNotFinite(array, host)) {
        copy = NotFiniteVector(length);
      } else if (!SessionRequest(array, host, copy, length)) {
        copy = static_cast<uint8_t*>(std::malloc(length));
        if (copy != nullptr) std::memcpy(copy, array, length);
      }
      if (copy == nullptr) return kWsFull;
      std::free(instance->value);
      instance->value = copy;
      instance->valueBytes = length;
      ++instance->sends;
      Say(array, host);
      return 0;
    }
    case ZELK_PROCESSOR_RECEIVE: {
      uint8_t* out = static_cast<uint8_t*>(data);
      if (extra != 0) return Copy(reinterpret_cast<const uint8_t*>(extra), out, room);
      if (instance->value != nullptr) return Copy(instance->value, out, room);
      // "sample ID NAME": the variable's name is in internal characters,
      // shown as host text through the host's table.
      char greeting[64];
      int used = std::snprintf(greeting, sizeof greeting, "sample %d", int(id));
      if (instance->name[0] != 0) {
        greeting[used++] = ' ';
        for (const char* c = instance->name; *c != 0 && used < 63; ++c)
          greeting[used++] = char(host->internalToHostTable[uint8_t(*c)]);
        greeting[used] = 0;
      }
      return WriteGreeting(greeting, out, room, host);
    }
    case ZELK_PROCESSOR_CLOSE:
      std::free(instance->value);
      std::memset(instance, 0, sizeof *instance);
      return 0;
  }
  (void)workspace;
  return 0;
}
#endif
