#pragma once

// What the tests of orbi3-cli share: the program's run as a script sees
// it, and the files it reads and writes.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Only a guard against a hung program; no test expects to come near it.
inline constexpr int kHangGuardMs = 180'000;

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Waits for a started run to end and takes what it wrote.
inline CliResult FinishCli(QProcess& process) {
    if (!process.waitForFinished(kHangGuardMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "orbi3-cli did not finish: "
                      << process.arguments().join(' ').toStdString();
        return {};
    }
    CliResult result;
    result.exitCode =
        process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -process.exitCode();
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

inline QStringList Args(std::initializer_list<std::string> parts) {
    QStringList list;
    for (const auto& part : parts) list << QString::fromStdString(part);
    return list;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}
