// orbi3-sim: simulated devices on a pseudo-terminal, a serial port or a TCP
// port, for trying the reader and training without a device.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/port_list.h"
#include "platform/simulator_link.h"
#include "sim/sim_options.h"
#include "sim/simulator.h"

namespace {

void Warn(const std::string& text) { std::cerr << "orbi3-sim: " << text << "\n"; }

// Links left by simulators that did not end cleanly would offer ports that
// no longer exist, or that now belong to someone else's terminal.
void RemoveStaleLinks(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const long pid = SimulatorLinkPid(entry.path().filename().string());
        if (pid == 0 || !entry.is_symlink(ec)) continue;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::filesystem::remove(entry.path(), ec);
        }
    }
}

// Announces the pseudo-terminal to the reader's port list; returns the
// link made, or an empty text when there is none (a warning says why).
std::string AnnouncePort(const std::string& portPath) {
    const std::string folder = SimulatorLinkDir();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        Warn("cannot create " + folder + ": " + std::strerror(errno) +
             "; the port is not offered in the reader's list");
        return {};
    }
    // The reader trusts only a folder of our own that nobody else may write to.
    if (!IsPrivateFolder(folder)) {
        Warn(folder +
             " is not a private folder of this user; the port is not offered in the reader's list");
        return {};
    }
    RemoveStaleLinks(folder);
    const std::string link = SimulatorLinkPath(::getpid());
    ::unlink(link.c_str());
    if (::symlink(portPath.c_str(), link.c_str()) != 0) {
        Warn("cannot create " + link + ": " + std::strerror(errno));
        return {};
    }
    return link;
}

std::string Describe(const sim::Options& options, const std::string& path) {
    std::string text = "serving device";
    if (options.devices.size() > 1) text += "s";
    for (std::size_t i = 0; i < options.devices.size(); ++i) {
        text += (i == 0 ? " " : ", ") + std::to_string(options.devices[i].address);
    }
    text += " at " + std::to_string(options.line.baud) + " 8" + options.line.parity +
            std::to_string(options.line.stopBits) + " on " + path + " (Ctrl+C stops)";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    sim::Options options;
    try {
        options = sim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const sim::UsageError& e) {
        Warn(std::string(e.what()) + "\nTry orbi3-sim --help.");
        return 2;
    }
    if (options.help) {
        std::cout << sim::UsageText();
        return 0;
    }

    // The stop signals are taken by the main thread alone, with sigwait, so
    // that the serving thread is never interrupted and the link is removed.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::Simulator simulator(options.line);
    try {
        sim::Populate(options, simulator.GetBus());
    } catch (const std::exception& e) {
        Warn(e.what());
        return 2;
    }
    try {
        if (options.network) {
            simulator.StartNetwork(*options.network);
        } else if (options.port) {
            simulator.StartPort(*options.port);
        } else {
            simulator.StartPty();
        }
    } catch (const std::exception& e) {
        Warn(e.what());
        return 1;
    }

    const std::string path = simulator.PortPath();
    // Only a pseudo-terminal of ours goes into the reader's port list.
    const bool pty = !options.port && !options.network;
    const std::string link = pty ? AnnouncePort(path) : std::string();
    std::cout << path << std::endl;
    Warn(Describe(options, path));

    int signal = 0;
    sigwait(&stopSignals, &signal);

    simulator.Stop();
    if (!link.empty()) ::unlink(link.c_str());
    return 0;
}
