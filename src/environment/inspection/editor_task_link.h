// What an editor asks of its task: a definition to edit, fixing the edited
// text, the stops of a function, and the class of a name for colouring.
// The editor reaches its task only through this; the local link answers
// from the task's workspace on the main thread while the task waits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelk {

class APLTask;

class EditorTaskLink {
 public:
  virtual ~EditorTaskLink() = default;
  // The definition of a name (host characters): -1 for an invalid or
  // locked name, 1 for a variable, 0 for a function or operator; its text
  // in internal characters, lines separated by CR (empty for a new name).
  virtual int GetDefinition(const std::string& hostName, std::string& internalText) = 0;
  // Fixes a text (host characters, lines separated by CR): 0 fixed, 4 WS
  // FULL, 12 a line refused (its number in errorLine), 112 the task is
  // defining a function, another code a DOMAIN ERROR at errorLine.
  virtual int Fix(const std::string& hostText, bool isVariable, int32_t& errorLine,
                  const std::string& hostName) = 0;
  // Byte n of `flags` becomes 1 for every line n (header 0) with a stop:
  // 0, 20 when the function has more lines, 40 an unknown name, 12 not a
  // function, 84 a locked one.
  virtual int GetStopLines(const std::string& hostName, std::vector<uint8_t>& flags) = 0;
  virtual int SetStopLine(const std::string& hostName, int32_t line, bool on) = 0;
  // Whether the function of that name (host characters) is on the state
  // indicator (suspended or pendent): its lines are in use and it cannot
  // be fixed.
  virtual bool OnStateIndicator(const std::string& hostName) = 0;
  // The name's class in the task (bit 7 while localised), -1 when unknown.
  virtual int NameClass(const std::string& hostName) = 0;
  // The names (host characters, sorted) of functions and operators (class
  // 0) or variables (class 1).
  virtual std::vector<std::string> Names(int nameClass) = 0;
};

// The link to a task of this process; null for a task it cannot reach.
std::unique_ptr<EditorTaskLink> MakeEditorTaskLink(APLTask* task);

}  // namespace zelk
