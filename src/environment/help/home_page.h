// Opening web addresses in the user's browser: the Help menu's home page
// ("ZELK Home Page…"), whose address is the home_page setting, or the local
// help contents when that is empty.  Addresses go to xdg-open as one
// argument of its argument vector (no shell), percent-encoded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

class FrontEnd;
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

// Why the browser did not show a page, in words, for a message.
using BrowserFailure = std::function<void(const std::string& reason)>;

// Starts the browser: `xdg-open ADDRESS`, not waited for.  Answers 0, or
// the error number when the program could not be started.  An opener that
// starts but then ends with a failure (no browser could be started) is
// told to `failed`, later, from the main loop.  `start` stands in for the
// starting of the program (tests); its end is then not watched.
using ProgramStarter = std::function<int(const std::vector<std::string>& arguments)>;
int OpenAddressInBrowser(const std::string& address, const ProgramStarter& start = {},
                         const BrowserFailure& failed = {});

// The reason for a message when the opener could not be started (errno).
std::string OpenerStartFailure(int error);
// The reason for a message when the opener ended as waitpid's status says;
// empty when it ended well.
std::string OpenerEndFailure(int waitStatus);

// The Help menu's home page: HomePageAddress opened in the browser.  A
// refused address, an opener that cannot be started and one that ends with
// a failure (later) are each reported in an error box naming the address.
void OpenHomePage(FrontEnd& frontEnd, const std::string& helpFolder, const ProgramStarter& start = {});

// How long the end of an opener is waited for, in milliseconds: one still
// running then has handed the page to a browser that it runs itself.
inline constexpr uint32_t kOpenerWatchMs = 60000;
// Starts a program by its argument vector (searched in PATH, no shell), its
// output thrown away and its end collected in the background, so it never
// stays a zombie; `ended` is told waitpid's status, from the main loop,
// when the program ends within `watchMs`.  0 or errno.
using ProgramEnded = std::function<void(int waitStatus)>;
int StartWatchedProgram(const std::vector<std::string>& arguments, ProgramEnded ended,
                        uint32_t watchMs = kOpenerWatchMs);

}  // namespace zelk
