// Blank removal for ⎕DBR.
#include "interpreter/sysfn/blank_removal.h"

#include <array>
#include <cstring>
#include <string>

#include "base/charset.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/sysfn/argument_checks.h"

namespace zelk {

namespace {

using Delimiters = std::array<bool, 256>;

// Reports the characters read to the attention's ticker a tick's worth at
// a time, so that a long text can be interrupted.
std::string RemoveBlanks(Workspace& ws, const uint8_t* text, uint32_t length,
                         const Delimiters& delimiter) {
  std::string out;
  AttentionTicker ticker(ws);
  uint32_t reported = 0;
  const auto report = [&](uint32_t at) {
    if (at - reported < uint32_t(kElementsPerPollTick)) return;
    ticker.Done(int64_t(at - reported));
    reported = at;
  };
  uint32_t i = 0;
  while (i < length && text[i] == ch::kBlank) report(++i);
  uint32_t pendingBlanks = 0;
  while (i < length) {
    report(i);
    const uint8_t c = text[i++];
    if (!delimiter[c]) {
      if (c == ch::kBlank) {
        ++pendingBlanks;
        continue;
      }
      out.append(pendingBlanks, char(ch::kBlank));
      out += char(c);
      pendingBlanks = 0;
      continue;
    }
    while (i < length && text[i] == ch::kBlank) report(++i);
    if (c == ch::kBlank) {
      pendingBlanks = 1;
    } else {
      out += char(c);
      pendingBlanks = 0;
    }
  }
  return out;
}

// The right argument without its redundant blanks as the result.
void RemoveBlanksFromRight(Workspace& ws, const Delimiters& delimiter) {
  const uint32_t length = CharacterVectorLength(ws, hdr::kRightDescriptor);
  const uint8_t* text = ws.at(ArgumentData(ws, hdr::kRightDescriptor), length);
  const std::string result = RemoveBlanks(ws, text, length, delimiter);
  const uint32_t shape = AllocateArray(ws, int64_t(result.size()), 4, etype::kCharacter);
  ws.setU32(shape, uint32_t(result.size()));
  if (!result.empty()) std::memcpy(ws.at(shape + 4, int64_t(result.size())), result.data(), result.size());
}

}  // namespace

void QuadDbr(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  Delimiters delimiter{};
  delimiter[ch::kBlank] = true;
  RemoveBlanksFromRight(ws, delimiter);
}

void QuadDbrDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  CompactWorkspace(ws);
  const uint32_t count = CharacterVectorLength(ws, hdr::kLeftDescriptor);
  CharacterVectorLength(ws, hdr::kRightDescriptor);
  Delimiters delimiter{};
  if (count == 0) delimiter[ch::kBlank] = true;
  const uint8_t* given = ws.at(ArgumentData(ws, hdr::kLeftDescriptor), count);
  for (uint32_t i = 0; i < count; ++i) {
    if (delimiter[given[i]]) RaiseDomainError(ws);
    delimiter[given[i]] = true;
  }
  RemoveBlanksFromRight(ws, delimiter);
}

}  // namespace zelk
