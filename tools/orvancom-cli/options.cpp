// The command line of orvancom-cli's commands.
#include "options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace orvan::cli {

// Membership is a linear search of each list; flags are tested first, so a name given in both
// lists counts as a flag and takes no value.
bool ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& with_value,
                  const std::vector<std::string>& flags, std::map<std::string, std::string>& out,
                  const char* usage) {
    auto in = [](const std::vector<std::string>& names, const std::string& s) {
        return std::find(names.begin(), names.end(), s) != names.end();
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (in(flags, a)) {
            // A repeated option is simply assigned again, so the last occurrence wins.
            out[a] = "1";
        } else if (in(with_value, a)) {
            // A value option as the last argument has nothing after it; for example, args {"--id"}
            // fails here.
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "orvancom-cli: falta o valor de %s\n", a.c_str());
                return false;
            }
            // The pre-increment consumes the value so it is never parsed as an option name, even
            // when it starts with "--": "--name --x" gives a name of "--x".
            out[a] = args[++i];
        } else {
            std::fprintf(stderr, "orvancom-cli: opção desconhecida: %s\n\n%s", a.c_str(), usage);
            return false;
        }
    }
    return true;
}

bool ParseNumber(const std::string& text, int low, int high, int& value) {
    // No sign, blank or empty text is accepted, and nine digits at most (999999999) always fits an
    // int for atoi.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::atoi(text.c_str());
    return value >= low && value <= high;
}

} // namespace orvan::cli
