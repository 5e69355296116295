// Opening web addresses in the user's browser: the Help menu's home page
// ("ZELK Home Page…"), whose address is the home_page setting, or the local
// help contents when that is empty.  Addresses go to xdg-open as one
// argument of its argument vector (no shell), percent-encoded.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

struct SettingsBlock;

// The address with every byte outside the characters an address may hold
// written as %XX (blanks, quotes, control and non-ASCII bytes); "%" that
// already starts an escape is kept.
std::string PercentEncodeAddress(std::string_view address);

// A host path as the path of an address: each byte but the unreserved
// ones and "/" percent-encoded.
std::string PercentEncodePath(std::string_view path);

// A file:// address for an absolute host path, encoded as above.
std::string FileAddress(std::string_view absolutePath);

// The address to open, encoded; empty when it is refused: only http, https
// and file addresses are opened (nothing that xdg-open could take for an
// option or that would run a program).
std::string HomePageAddress(const SettingsBlock& settings, const std::string& helpFolder);
bool IsOpenableAddress(std::string_view address);

// Starts the browser: `xdg-open ADDRESS`, not waited for.  Answers 0, or
// the error number when the program could not be started.
using ProgramStarter = std::function<int(const std::vector<std::string>& arguments)>;
int OpenAddressInBrowser(const std::string& address, const ProgramStarter& start = {});

// Starts a program by its argument vector (searched in PATH), its output
// thrown away and its end collected in the background: 0 or errno.
int StartDetachedProgram(const std::vector<std::string>& arguments);

}  // namespace zelk
