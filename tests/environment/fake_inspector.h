// A stand-in for a task's workspace in the inspection windows' tests: a
// few names with their classes, flags, display forms, values and
// definitions.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "environment/inspection/workspace_inspector.h"
#include "host/exchange/char_translation.h"

namespace zelk::testing {

// A workspace of a few names.
class FakeInspector : public WorkspaceInspector {
 public:
  struct Entry {
    Entry() = default;
    Entry(intptr_t symbol, int nameClass, int fetchError = 0, DisplayMatrix matrix = {})
        : symbol(symbol), nameClass(nameClass), fetchError(fetchError), matrix(std::move(matrix)) {}
    intptr_t symbol = 0;
    int nameClass = 0;
    int fetchError = 0;
    DisplayMatrix matrix;
    int flags = 0;
    std::vector<uint8_t> value;  // an exchange array
    std::string declaration;
    DefinitionText definition;
  };
  std::map<std::string, Entry> names;  // by host name
  std::vector<std::string> lookedUp;

  const Entry* Find(intptr_t symbol) const {
    for (const auto& [name, entry] : names)
      if (entry.symbol == symbol) return &entry;
    return nullptr;
  }
  intptr_t LookupSymbol(const std::string& internalName) override {
    const std::string host = InternalToHostString(internalName);
    lookedUp.push_back(host);
    auto it = names.find(host);
    return it == names.end() ? 0 : it->second.symbol;
  }
  int NameClass(intptr_t symbol) override { return Find(symbol) ? Find(symbol)->nameClass : 0; }
  int ValueFlags(intptr_t symbol) override { return Find(symbol) ? Find(symbol)->flags : 0; }
  int FetchVariable(intptr_t symbol, DisplayMatrix& out) override {
    const Entry* entry = Find(symbol);
    if (entry->fetchError != 0) return entry->fetchError;
    out = entry->matrix;
    return 0;
  }
  bool VariableValue(intptr_t symbol, std::vector<uint8_t>& out) override {
    const Entry* entry = Find(symbol);
    if (entry == nullptr || entry->value.empty()) return false;
    out = entry->value;
    return true;
  }
  std::string ExternalDeclaration(intptr_t symbol, size_t limit) override {
    return Find(symbol) ? Find(symbol)->declaration.substr(0, limit) : std::string();
  }
  int Definition(const std::string& hostName, DefinitionText& out) override {
    auto it = names.find(hostName);
    if (it == names.end() || it->second.definition.text.empty()) return -1;
    out = it->second.definition;
    return 0;
  }
};

}  // namespace zelk::testing
