/*
 * Names simulator links and reads them back. AnnouncedSimulators checks the folder before it looks
 * inside, then resolves each link to its device and takes the process id from the link's name;
 * AnnouncedSimulatorPorts keeps just the devices.
 */
#include "platform/simulator_link.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

std::string SimulatorLinkPath(long pid) {
    return SimulatorLinkDir() + "/" + kSimulatorLinkPrefix + std::to_string(pid);
}

long SimulatorLinkPid(const std::string& name) {
    if (name.rfind(kSimulatorLinkPrefix, 0) != 0) return 0;
    const std::string pidText = name.substr(std::strlen(kSimulatorLinkPrefix));
    // Nine digits at most stay below 2'147'483'647, so stol cannot overflow even where long has 32
    // bits.
    if (pidText.empty() || pidText.size() > 9 ||
        pidText.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return std::stol(pidText);
}

std::vector<AnnouncedSimulator> AnnouncedSimulators() {
    std::vector<AnnouncedSimulator> found;
    const std::string folder = SimulatorLinkDir();
    if (!IsPrivateFolder(folder)) return found;
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(entry.path(), linkError);
        // Entries that are not links fail in read_symlink and are skipped, as are links leading
        // outside /dev/.
        if (linkError || target.string().rfind("/dev/", 0) != 0) continue;
        found.push_back({target.string(), SimulatorLinkPid(entry.path().filename().string())});
    }
    std::sort(found.begin(), found.end(),
              [](const AnnouncedSimulator& a, const AnnouncedSimulator& b) {
                  return a.device < b.device;
              });
    return found;
}

std::vector<std::string> AnnouncedSimulatorPorts() {
    std::vector<std::string> ports;
    for (AnnouncedSimulator& simulator : AnnouncedSimulators()) {
        ports.push_back(std::move(simulator.device));
    }
    return ports;
}
