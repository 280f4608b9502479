#include "platform/simulator_link.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/port_list.h"

std::string SimulatorLinkPath(long pid) {
    return SimulatorLinkDir() + "/" + kSimulatorLinkPrefix + std::to_string(pid);
}

long SimulatorLinkPid(const std::string& name) {
    if (name.rfind(kSimulatorLinkPrefix, 0) != 0) return 0;
    const std::string pidText = name.substr(std::strlen(kSimulatorLinkPrefix));
    if (pidText.empty() || pidText.size() > 9 ||
        pidText.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return std::stol(pidText);
}

std::vector<std::string> AnnouncedSimulatorPorts() {
    std::vector<std::string> ports;
    const std::string folder = SimulatorLinkDir();
    if (!IsPrivateFolder(folder)) return ports;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(entry.path(), linkError);
        if (linkError || target.string().rfind("/dev/", 0) != 0) continue;
        ports.push_back(target.string());
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}
