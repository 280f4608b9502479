#include <filesystem>
#include <string>

#include "platform/simulator_link.h"

// The simulator does not run on Windows; the folder exists only so that the
// name has a meaning there too: the user's own temporary folder.
std::string SimulatorLinkDir() {
    std::error_code ec;
    return (std::filesystem::temp_directory_path(ec) / "orbi3-sim").string();
}

// The simulator serves pseudo-terminals, which Windows does not have: no
// folder names its ports.
bool IsPrivateFolder(const std::string&) { return false; }
