// The system command entry: a line that starts with ")".  The command word
// selects a command row of the vocabulary; the row's flags say which one
// argument form the entry reads (a number, a size, a name, a number list, a
// workspace or file name with library and key, a name list), and the
// routine of the form found runs with the arguments read.  One parser serves
// every command, so every malformed form is refused the same way and a
// refusal changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

// What the command entry and a command's routine return.
namespace command {
constexpr int kRan = 0;
constexpr int kPromptWritten = 8;  // the line held nothing after ")"
constexpr int kRefused = 12;       // INCORRECT COMMAND (or the routine's own message) was written
}  // namespace command

// A command row's flags, and the two the entry adds while it reads.
namespace cmdflag {
constexpr uint16_t kNotWhileDefining = 0x0001;  // refused while a definition is open
constexpr uint16_t kOneName = 0x0002;           // one APL name (GRP, DISP)
constexpr uint16_t kListAfterFile = 0x0004;     // a name list may follow the file name
constexpr uint16_t kFileName = 0x0008;          // [library] file name [:key]
constexpr uint16_t kNameList = 0x0010;          // a name list from the start
constexpr uint16_t kNumber = 0x0020;            // one decimal number
constexpr uint16_t kSilent = 0x0040;            // prints nothing on success
constexpr uint16_t kNumberList = 0x0080;        // decimal numbers (TABS)
constexpr uint16_t kLibraryListing = 0x0100;    // a library number alone is accepted (LIB)
constexpr uint16_t kEditorName = 0x0200;        // [mode] APL name (EDIT)
constexpr uint16_t kNoLatentExpression = 0x0400;  // XLOAD
constexpr uint16_t kTransferList = 0x0800;      // list words may be system names (IN, OUT)
constexpr uint16_t kRawText = 0x1000;           // the rest of the line unparsed (HOST)
constexpr uint16_t kIndirectNames = 0x2000;     // (V) stands for the names V holds
constexpr uint16_t kSize = 0x4000;              // a size (CLEAR)
// Added while reading a file name (never together with kSize).
constexpr uint16_t kLibraryGiven = 0x4000;
constexpr uint16_t kPathGiven = 0x8000;         // the file name holds a : \ or /
}  // namespace cmdflag

// Ranges and widths of the arguments.
constexpr int kMaxCommandName = 30;       // an APL name, as the tokenizer allows
constexpr int kMaxCommandPath = 254;      // characters of a file name
constexpr int kWorkspaceKeyBytes = 8;
constexpr int kKeyCharactersUsed = 8;     // further key characters are read and ignored
constexpr uint32_t kLargestClearSize = 0x7F800000;
constexpr uint8_t kKeyMarkerBit = 0x01;   // in the last key byte

// The arguments as the entry read them.  Text is in internal characters.
struct CommandArguments {
  uint16_t flags = 0;                // the row's flags, plus kLibraryGiven and kPathGiven
  bool hasArgument = false;          // something followed the command word
  int32_t number = 0;                // the number; TABS: the first number
  uint32_t size = 0;                 // CLEAR: bytes, capped at kLargestClearSize
  std::vector<int32_t> numbers;      // TABS: every number
  std::vector<uint8_t> name;         // GRP, DISP, EDIT: the APL name
  int32_t library = 0;               // the library number before a file name, 0 when none
  int32_t editMode = 0;              // EDIT: the leading number
  uint8_t listingMode = 0;           // LIB: a one-character name, passed as the mode
  std::vector<uint8_t> path;         // the file name, at most kMaxCommandPath characters
  std::array<uint8_t, kWorkspaceKeyBytes> key{};  // all 0 when no key was typed
  std::vector<uint8_t> list;         // a list's text from its first word; HOST: the raw text
};

// Which form of a command a line holds.
enum class CommandForm : uint8_t { kMalformed, kBare, kOne, kList };

// Reads the argument of a command whose row has `flags` from the text after
// the command word, by the one form the flags allow, into `a` (which starts
// empty).  kMalformed for anything that form does not accept: a number
// beyond 2^31 - 1, a size beyond 32 bits, a name longer than 30 characters,
// a path of more than 254 characters, text where none may follow.
CommandForm ReadCommandArguments(uint16_t flags, const uint8_t* text, uint32_t length,
                                 CommandArguments& a);

// The workspace-lock transform: the first kKeyCharactersUsed characters of
// a typed key become the 8 key bytes, never all 0 and with the marker bit
// clear.  The transform is one-way: the bytes a file holds do not give the
// key back.
std::array<uint8_t, kWorkspaceKeyBytes> WorkspaceKeyBytes(const uint8_t* key, uint32_t length);

// Runs one system command from its text (starting at the ")").  Returns 8
// when the line held nothing after ")" and the prompt has been written, 12
// after INCORRECT COMMAND, 0 for a form the command does not have (after
// INCORRECT COMMAND too), else what the form's routine returns.
int ExecuteSystemCommand(Workspace& ws, const uint8_t* text, uint32_t length);

// Writes message number code / 4 on a line of its own.
void PrintMessage(Workspace& ws, uint16_t code);

// Writes text (ASCII letters in small letters show as capitals) on a line
// of its own, marked as a message.
void PrintCommandMessage(Workspace& ws, const char* text);

// INCORRECT COMMAND, returning kRefused: for a command that refuses its
// argument.
int RefuseCommand(Workspace& ws);

// Reads an APL name from text[i]: a name letter, then letters, digits,
// underscores and high minus signs.  Returns its length (0 when none) and
// advances i past it, or -1 when it is longer than kMaxCommandName.
int ReadCommandName(const uint8_t* text, uint32_t length, uint32_t& i);

}  // namespace zelk
