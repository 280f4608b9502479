#pragma once

// ser2net, Debian's serial device server, started by a test in front of a
// pseudo-terminal on loopback ports, in its raw and its telnet(rfc2217)
// mode; and the loopback helpers it needs. Linux only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace net_test {

// A loopback port that nothing listens on as the test starts.
inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Whether something listens on loopback `port`, read from the kernel's
// table rather than by connecting: a probe connection makes ser2net open
// the port and, closed at once, reset the connection that follows it.
inline bool Listening(int port) {
    std::ifstream table("/proc/net/tcp");
    char local[16];
    std::snprintf(local, sizeof local, ":%04X", port);
    for (std::string line; std::getline(table, line);) {
        // sl local_address rem_address st ...; state 0A is LISTEN.
        std::istringstream fields(line);
        std::string sl, address, remote, state;
        fields >> sl >> address >> remote >> state;
        if (address.size() > 5 && address.substr(address.size() - 5) == local && state == "0A") {
            return true;
        }
    }
    return false;
}

// Waits (a hang guard) until something listens on `port`.
inline bool WaitForListener(int port) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Listening(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// ser2net serving a pseudo-terminal on two loopback ports:
// raw and telnet(rfc2217). Started and stopped by the test.
class Ser2net {
  public:
    Ser2net(const std::string& folder, const std::string& pty)
        : config_(folder + "/ser2net.yaml"), rawPort_(FreePort()), telnetPort_(FreePort()) {
        std::ofstream yaml(config_);
        for (const auto& [accepter, port] :
             {std::pair{"tcp", rawPort_}, std::pair{"telnet(rfc2217),tcp", telnetPort_}}) {
            yaml << "connection: &c" << port << "\n"
                 << "  accepter: " << accepter << ",127.0.0.1," << port << "\n"
                 << "  connector: serialdev," << pty << ",115200n82,local\n"
                 << "  options:\n    kickolduser: true\n";
        }
    }
    ~Ser2net() { Stop(); }

    static bool Installed() {
        return !QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/usr/bin"}).isEmpty();
    }

    bool Start() {
        const QString program =
            QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/usr/bin"});
        process_.setProgram(program);
        // In the foreground, no pid file, no mDNS announcement.
        process_.setArguments({"-n", "-d", "-c", QString::fromStdString(config_), "-P", ""});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted()) return false;
        return WaitForListener(rawPort_) && WaitForListener(telnetPort_);
    }
    void Stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished();
    }
    std::string Raw() const { return "tcp://127.0.0.1:" + std::to_string(rawPort_); }
    std::string Telnet() const { return "rfc2217://127.0.0.1:" + std::to_string(telnetPort_); }
    int RawPort() const { return rawPort_; }
    int TelnetPort() const { return telnetPort_; }

  private:
    std::string config_;
    int rawPort_;
    int telnetPort_;
    QProcess process_;
};

}  // namespace net_test
