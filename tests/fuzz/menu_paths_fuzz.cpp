// Feeds arbitrary bytes as the paths and addresses the menus hand on (a
// file chosen in a dialog, an entry of the recent-workspace list in the
// user's INI file, the home-page setting) and as an external function's
// comment line read from a workspace.  A workspace command line is either
// refused with a message or shorter than the input limit and holds the
// path whole, its quotes doubled; an encoded address holds only address
// characters; a declaration is never longer than its room.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/external_declaration_text.h"
#include "base/charset.h"
#include "environment/help/home_page.h"
#include "environment/menus/workspace_menu_commands.h"
#include "host/exchange/host_text.h"

namespace {

constexpr size_t kLongest = 2048;

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckCommandLine(const std::string& path) {
  const std::string word = zelk::InternalCommandWord("LOAD");
  const zelk::WorkspaceCommandLine line = zelk::BuildWorkspaceCommandLine(word, path, kLongest);
  if (!line.ok) {
    Require(!line.refusal.empty() && line.line.empty());
    return;
  }
  Require(line.line.size() < kLongest);
  const std::string head = word + char(zelk::ch::kBlank) + char(zelk::ch::kQuote);
  Require(line.line.compare(0, head.size(), head) == 0 && line.line.back() == char(zelk::ch::kQuote));
  // Undoubling the quotes gives the path in internal characters.
  std::string inner;
  for (size_t i = head.size(); i + 1 < line.line.size(); ++i) {
    inner += line.line[i];
    if (uint8_t(line.line[i]) == zelk::ch::kQuote) {
      Require(i + 2 < line.line.size() && uint8_t(line.line[i + 1]) == zelk::ch::kQuote);
      ++i;
    }
  }
  Require(inner == zelk::HostTextToInternal(path));
  for (unsigned char c : path) Require(c >= 0x20 && c != 0x7F);
}

void CheckAddress(const std::string& text) {
  const std::string encoded = zelk::PercentEncodeAddress(text);
  for (size_t i = 0; i < encoded.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(encoded[i]);
    Require(c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '`' && c != ' ');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckCommandLine(text);
  CheckAddress(text);
  (void)zelk::RecentWorkspaceCaptions({text, text + "x", text});
  const size_t room = size == 0 ? 0 : data[0];
  const std::vector<uint8_t> object(data, data + size);
  if (auto declaration = zelk::ExternalDeclarationFromLine(object, room)) Require(declaration->size() < room);
  return 0;
}
