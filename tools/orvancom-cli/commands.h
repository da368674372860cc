// The commands of orvancom-cli beside config and run: the keys of the secure network, and the head
// office's representatives and the status of its network. Each takes the arguments after its name and returns
// the exit status.
#pragma once

#include <string>
#include <vector>

namespace orvan::cli {

// representative list | add | set: the representatives of dados/represen.tps.
int RepresentativeCommand(const std::vector<std::string>& args);

// keys init | show | list | trust | revoke | rotate: the keys of the secure network.
int KeysCommand(const std::vector<std::string>& args);

// status [--json] [--overdue DAYS]: the status of every installation of the network.
int StatusCommand(const std::vector<std::string>& args);

} // namespace orvan::cli
