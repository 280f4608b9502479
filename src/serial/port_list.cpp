#include "serial/port_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QSerialPortInfo>
#include <algorithm>
#include <filesystem>

#include "serial/comport.h"

bool ProbePort(const std::string& name) {
    TComPort port;
    port.Port = name;
    try {
        port.Open();
        port.Close();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

namespace {

// Only a folder of our own user, not writable by others, is trusted to name
// devices: anyone else could point a link at a device of their choice.
bool TrustedFolder(const std::filesystem::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0022) == 0;
}

std::vector<std::string> SimulatorPorts() {
    std::vector<std::string> ports;
    const std::filesystem::path folder = SimulatorLinkDir();
    if (!TrustedFolder(folder)) return ports;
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

}  // namespace

std::vector<std::string> SystemPortList::AvailablePorts() {
    std::vector<std::string> candidates;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        candidates.push_back(info.systemLocation().toStdString());
    }
    std::sort(candidates.begin(), candidates.end());
    for (auto& port : SimulatorPorts()) candidates.push_back(std::move(port));

    std::vector<std::string> ports;
    for (const auto& name : candidates) {
        if (std::find(ports.begin(), ports.end(), name) == ports.end() && ProbePort(name)) {
            ports.push_back(name);
        }
    }
    return ports;
}
