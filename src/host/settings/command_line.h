// The command line: the program name, the preference file and the options,
// applied over the defaults at start-up.
#pragma once

#include <string>
#include <string_view>

namespace zelk {

struct Settings;

enum class CommandLineResult {
  kParsed,
  kUsage,  // an unknown option, a missing or bad value: show UsageText and end
};

// Takes the program name (argv[0], or the value of -name), fixes the paths of
// the preference file and the two INI files, applies the preference file
// (unless in runtime mode) and then the options, and keeps the result as the
// as-loaded copy.  A last argument that does not begin with "-" names the
// workspace to load.
CommandLineResult ParseCommandLine(Settings& settings, int argc, const char* const* argv);

// The usage text for standard error, naming the program as it was started.
std::string UsageText(std::string_view programPath);

}  // namespace zelk
