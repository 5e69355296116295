// The vocabulary rows of the system commands.
#pragma once

#include "interpreter/commands/system_commands.h"
#include "interpreter/engine/charset.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace command_rows {

// A command word as the command entry reads it: the first four characters
// in capitals, a shorter word followed by a blank.
constexpr CommandWord Word(const char* ascii) {
  CommandWord word{};
  int n = 0;
  for (; ascii[n] != 0 && n < kCommandWordBytes; ++n)
    word[n] = uint8_t(ch::kCapitalA + (ascii[n] - 'A'));
  if (n < kCommandWordBytes) word[n] = ch::kBlank;
  return word;
}

inline constexpr CommandRow kCommands[] = {
    {Word("CLEAR"), ClearCommand},
    {Word("OFF"), OffCommand},
};

}  // namespace command_rows

inline constexpr ModuleRows kCommandRows{
    .name = "commands",
    .commands = command_rows::kCommands,
};

}  // namespace zelk
