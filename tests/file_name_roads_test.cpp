// Every command and system function that takes a file name, given a name
// that holds no file (a named pipe nobody writes to, a device, a folder),
// answers at once with a reason that says what the name holds, and leaves
// it as it was: never FILE FORMAT NOT RECOGNIZED or DATA DAMAGED for a
// pipe, never a pipe tied in place of a new file, never a session that
// waits on a pipe for ever.  The roads come from the code's own tables:
// every command row that reads a file name (its flags say so) and every
// system function is walked below, or said to take no file name of its own
// (and why), so that a new one cannot be left out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/command_entry.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/temporary_folder.h"
#include "support/zelk_process.h"

namespace zelk::test {
namespace {

// A command word or a system name in ASCII, from its internal codes.
std::string Ascii(const uint8_t* codes, size_t length) {
  std::string text;
  for (size_t i = 0; i < length && codes[i] != 0; ++i) {
    const uint8_t c = codes[i];
    if (c >= ch::kCapitalA && c < ch::kCapitalA + 26)
      text += char('A' + (c - ch::kCapitalA));
    else if (c >= ch::kSmallA && c < ch::kSmallA + 26)
      text += char('a' + (c - ch::kSmallA));
    else if (c == ch::kBlank)
      break;
    else if (c != ch::kQuad)
      text += char(c);
  }
  return text;
}

// What a name holds, and the words that say so in a refusal.
struct Kind {
  const char* what;
  const char* told;
};
const Kind kPipe{"a named pipe", "named pipe"};
const Kind kDevice{"a device", "device"};
const Kind kFolder{"a folder", "directory"};

// One road: the line that gives it the name (`@` stands for the path),
// and what it answers for each kind: the words of its refusal, or null
// when the kind is not given to it (a rename stays in its file's folder,
// and /dev/null lies in another).  No road takes such a name as it is:
// what it then gave it (a size, a read) would fail with a reason about
// something else.
struct Road {
  const char* key;  // the command's first four letters, or the ⎕ name
  std::string line;
  const char* pipe;
  const char* device;
  const char* folder;
};

const std::vector<Road>& Roads() {
  static const std::vector<Road> roads = {
      {"LOAD", ")LOAD @", "named pipe", "device", "directory"},
      {"SLOA", ")SLOAD @", "named pipe", "device", "directory"},
      {"XLOA", ")XLOAD @", "named pipe", "device", "directory"},
      {"COPY", ")COPY @ X", "named pipe", "device", "directory"},
      {"SCOP", ")SCOPY @ X", "named pipe", "device", "directory"},
      {"PCOP", ")PCOPY @ X", "named pipe", "device", "directory"},
      {"SPCO", ")SPCOPY @ X", "named pipe", "device", "directory"},
      {"DROP", ")DROP @", "named pipe", "device", "directory"},
      {"SDRO", ")SDROP @", "named pipe", "device", "directory"},
      {"SAVE", ")SAVE @", "named pipe", "device", "directory"},
      {"SSAV", ")SSAVE @", "named pipe", "device", "directory"},
      {"IN", ")IN @", "named pipe", "device", "directory"},
      {"OUT", ")OUT @", "named pipe", "device", "directory"},
      {"FTIE", "'@' ⎕FTIE 0", "named pipe", "device", "directory"},
      {"FSTIE", "'@' ⎕FSTIE 0", "named pipe", "device", "directory"},
      {"FCREATE", "'@' ⎕FCREATE 0", "named pipe", "device", "directory"},
      {"FRENAME", "'@' ⎕FRENAME 9", "named pipe", nullptr, "directory"},
      {"NCREATE", "'@' ⎕NCREATE 0", "named pipe", "device", "directory"},
      {"NRENAME", "'@' ⎕NRENAME ¯8", "named pipe", nullptr, "directory"},
      {"NTIE", "'@' ⎕NTIE ¯1", "named pipe", "device", "directory"},
      {"SQL", "⎕SQL 'connect' 'sqlite' '@'", "named pipe", "device", "directory"},
      // No library is loaded from a name that holds no file (the loader
      // would wait on a pipe): the function is not found.
      {"NA", "⎕NA 'I4 @|f' ⋄ f", "LOGICAL UNIT NOT FOUND", "LOGICAL UNIT NOT FOUND", "LOGICAL UNIT NOT FOUND"},
  };
  return roads;
}

// The roads that take no file name of their own, and why.
const std::map<std::string, const char*>& NoFileName() {
  static const std::map<std::string, const char*> none = {
      {"WSID", "names the workspace; its file is written by )SAVE's road"},
      {"SWSI", "names the workspace; its file is written by )SAVE's road"},
      {"LIB", "lists a folder: a name that holds none lists nothing"},
      {"EDIT", "names an object of the workspace"},
      {"FLIB", "lists a folder: a name that holds none lists nothing"},
      {"MOUNT", "sets library folders, read when a name is used"},
      {"NTYPE", "reads the type and creator a name carries, whatever it holds"},
      {"FERASE", "erases only the file its tie holds, by that file's name"},
      {"NERASE", "erases only the file its tie holds, by that file's name"},
      {"FDUP", "copies a tied file into a file of the same name, replaced whole"},
      {"HOST", "runs a shell command, which reads its own files"},
      {"WI", "its objects read and write their files by their own roads (the writers' table, their tests)"},
      {"CHART", "draws in a window; its saves are the writers' table's"},
  };
  return none;
}

TEST(FileNameRoads, EveryRoadThatTakesAFileNameIsWalked) {
  std::set<std::string> walked, unknown;
  for (const Road& road : Roads()) walked.insert(road.key);
  for (const ModuleRows& module : InterpreterModules()) {
    for (const CommandRow& row : module.commands) {
      if (!(row.flags & (cmdflag::kFileName | cmdflag::kListAfterFile))) continue;
      const std::string key = Ascii(row.word.data(), row.word.size());
      if (!walked.count(key) && !NoFileName().count(key)) unknown.insert(")" + key);
    }
    for (const SystemNameRow& row : module.systemNames) {
      if (!(row.flags & quadflag::kFunction)) continue;
      const std::string key = Ascii(row.name.data(), row.name.size());
      if (!walked.count(key) && !NoFileName().count(key)) unknown.insert("⎕" + key);
    }
  }
  // The system functions that take no name at all are known by their
  // arguments: ties, numbers, texts, arrays.
  static const std::set<std::string> kNoNameAtAll = {
      "HC",    "DL",    "CR",    "OV",     "EX",     "FX",     "NC",     "NL",     "STOP",   "TRACE",
      "SVO",   "SVR",   "SVC",   "SVQ",    "SS",     "DR",     "ERS",    "BOX",    "ERX",    "DBR",
      "1421",  "FMT",   "CONF",  "CC",     "EA",     "EC",     "ES",     "AF",     "AT",     "TF",
      "NAPPEND", "NLOCK", "NREAD", "NREPLACE", "NRESIZE", "NSIZE", "NUNTIE", "NWRITE", "WE",
      "VI",    "FI",    "UCS",   "FAPPEND", "FCSIZE", "FDELETE", "FDROP",  "FHOLD",  "FRDAC",  "FRDCI",
      "FRDFI", "FREAD", "FREPLACE", "FRESIZE", "FSIZE", "FSTAC", "FUNTIE", "FWRITE", "PFKEY",  "TR",
      "DISPLAY", "EDIT"};
  for (const std::string& name : kNoNameAtAll) unknown.erase("⎕" + name);
  EXPECT_TRUE(unknown.empty()) << "roads that take a file name and are not walked (add them to Roads or "
                                  "NoFileName, with the reason):\n"
                               << [&] {
                                    std::string list;
                                    for (const std::string& u : unknown) list += "  " + u + "\n";
                                    return list;
                                  }();
}

TEST(FileNameRoads, ANameThatHoldsNoFileIsRefusedByWhatItHolds) {
  TemporaryFolder home, names;
  const std::string pipe = names / "pipe", folder = names / "folder";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_directories(folder);
  ZelkProcess zelk(home.path());
  ASSERT_TRUE(zelk.ready());
  // The ties the renames take: a component file and a native one, beside
  // the names they are given.
  ASSERT_EQ(zelk.Type("'" + names / "RENAMED" + "' ⎕FCREATE 9"), "");
  ASSERT_EQ(zelk.Type("'" + names / "NATIVE" + "' ⎕NCREATE ¯8"), "");
  for (const Road& road : Roads()) {
    for (const auto& [kind, path, expected] :
         {std::tuple{kPipe, pipe, road.pipe}, std::tuple{kDevice, std::string("/dev/null"), road.device},
          std::tuple{kFolder, folder, road.folder}}) {
      if (expected == nullptr) continue;
      SCOPED_TRACE(road.line + " of " + kind.what);
      std::string line = road.line;
      line.replace(line.find('@'), 1, path);
      // Answered at once, whatever the name holds: nothing waits on it.
      const std::string answer = zelk.Type(line);
      ASSERT_NE(answer, "(no answer)") << zelk.Output();
      EXPECT_NE(answer.find(expected), std::string::npos) << answer;
      EXPECT_EQ(answer.find("FILE FORMAT NOT RECOGNIZED"), std::string::npos) << answer;
      EXPECT_EQ(answer.find("DATA DAMAGED"), std::string::npos) << answer;
    }
  }
  // Each name holds what it held.
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_EQ(zelk.Type("⍴⎕NNUMS"), "1\n");  // only the rename's own tie
}

}  // namespace
}  // namespace zelk::test
