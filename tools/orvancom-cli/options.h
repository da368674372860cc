// The command line of orvancom-cli's commands: "--name value" options and "--flag" switches, and numbers.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace orvan::cli {

// Parses "--name value" and "--flag" arguments into `out` (a flag's value is "1"); false, after a message
// on standard error that shows `usage`, on anything unknown or a value missing.
bool ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& with_value,
                  const std::vector<std::string>& flags, std::map<std::string, std::string>& out,
                  const char* usage);

// A whole decimal number within [low, high], or false.
bool ParseNumber(const std::string& text, int low, int high, int& value);

} // namespace orvan::cli
