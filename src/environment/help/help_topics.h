// The help's topics: which page of the help folder explains an APL token
// (a primitive symbol, a system name, a system command, a control keyword
// or a windowing name), with the short description the properties window
// shows.  The tables are help_topic_tables.cpp, written with the pages.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zelk {

struct HelpTopicRow {
  const char* key;
  const char* description;
  const char* topic;  // the page's name without ".htm"
};

struct HelpSymbolRow {
  char32_t symbol;  // the Unicode character of the primitive's internal code
  const char* description;
  const char* topic;
};

struct HelpTopicTables {
  std::span<const HelpTopicRow> systemNames;
  std::span<const HelpTopicRow> commands;
  std::span<const HelpTopicRow> controlKeywords;
  std::span<const HelpTopicRow> windowingNames;
  std::span<const HelpSymbolRow> symbols;
};

const HelpTopicTables& HelpTables();

struct HelpTopic {
  std::string_view description;
  std::string_view topic;
};

// The topic of the token at the start of `text` (leading blanks skipped,
// the token ends at a blank and is cut to 30 bytes): "⎕IO" and "⎕io" a
// system name, ")LOAD" a command, ":IF" a control keyword, "'Form'" a
// windowing name, one APL symbol a primitive.  False when no row of the
// table the token's first character chooses matches.
bool FindHelpTopic(std::string_view text, HelpTopic* found);

}  // namespace zelk
