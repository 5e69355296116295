// What an interpreter task's start-up takes from the settings: the host
// settings fill it, the engine lays out the task's host block from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zelk {

class Workspace;

struct TaskStartSettings {
  int printWidth = 80;           // outside 40 to 390 it becomes 80
  uint16_t timeFormatCode = 0;   // from the time_fmt setting
  uint32_t userNumber = 1000;    // from the id setting
  uint32_t terminalType = 0;
  std::array<std::string, 10> libraries;  // library0 to library9, internal characters
  // The component files' container name (the apl_file setting), internal
  // characters as the program reads and sets it: "aplsfile.afl".
  std::string aplFile = "\xE1\xF0\xEC\xF3\xE6\xE9\xEC\xE5.\xE1\xE6\xEC";
  bool silentFirstClear = false;  // the task has a start-up text
  uint32_t taskId = 0;
  int translationPair = 3;        // the host character translation, from charset
  const Workspace* parent = nullptr;  // the task that started this one, if any
};

}  // namespace zelk
