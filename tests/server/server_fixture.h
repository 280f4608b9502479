#pragma once

// The tests' own PostgreSQL server (pg-cluster, started once for all of
// them as a CTest fixture): each test gets a database of its own with the
// program's tables and the README's two roles, whose passwords come from a
// password file of the test's, as a user's would.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "server_history/pg_connection.h"
#include "server_history/server_schema.h"
#include "support/temp_folder.h"

namespace server_test {

// Under Wine the Linux paths of the build are on drive Z:.
inline std::string LinuxPath(const std::string& path) {
#ifdef _WIN32
    return "Z:" + path;
#else
    return path;
#endif
}

inline std::map<std::string, std::string> ClusterEnv() {
    const char* state = std::getenv("ORBI3_PG_STATE");
    std::map<std::string, std::string> env;
    if (!state) return env;
    std::ifstream stateFile(LinuxPath(state));
    std::string dir;
    std::getline(stateFile, dir);
    std::ifstream envFile(LinuxPath(dir + "/env"));
    for (std::string line; std::getline(envFile, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return env;
}

inline std::string ReadFile(const std::string& file) {
    std::ifstream in(LinuxPath(file));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A database of the test's own on the tests' server; usable beside any
// other fixture.
class TestDatabase {
  public:
    void Open() {
        env_ = ClusterEnv();
        ASSERT_FALSE(env_["PGPORT"].empty()) << "the tests' PostgreSQL server is not running";
        static std::atomic<int> counter{0};
        std::random_device random;
        // Appended piece by piece: GCC 12 for MinGW takes "t" + ... for an
        // overlapping copy at -O3.
        database_ = "t";
        database_ += std::to_string(random() % 1000000000);
        database_ += '_';
        database_ += std::to_string(counter++);
        {
            PgConnection admin(AdminInfo("postgres"), std::chrono::seconds(30));
            admin.ExecuteScript(("CREATE DATABASE " + database_).c_str());
        }
        PgConnection owner(AdminInfo(database_), std::chrono::seconds(30));
        EnsureServerSchema(owner);
        owner.ExecuteScript(ReadFile(ORBI3_SERVER_ROLES_SQL).c_str());
        passFile_ = folder_.PathOf("pgpass");
        WritePassFile("writer-pass", "reader-pass");
#ifdef _WIN32
        _putenv_s("PGPASSFILE", passFile_.string().c_str());
#else
        setenv("PGPASSFILE", passFile_.c_str(), 1);
#endif
    }

    void Close() {
        try {
            PgConnection admin(AdminInfo("postgres"), std::chrono::seconds(30));
            admin.ExecuteScript(("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)").c_str());
        } catch (const PgError&) {
        }
    }

    void WritePassFile(const std::string& writer, const std::string& reader) {
        std::ofstream out(passFile_, std::ios::trunc);
        out << "127.0.0.1:" << env_["PGPORT"] << ":*:orbi3_writer:" << writer << "\n"
            << "127.0.0.1:" << env_["PGPORT"] << ":*:orbi3_reader:" << reader << "\n";
        out.close();
        std::filesystem::permissions(
            passFile_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    // The superuser, trusted on loopback: what the tests set up and look at.
    std::string AdminInfo(const std::string& db) {
        return "host=127.0.0.1 port=" + env_["PGPORT"] + " user=postgres dbname=" + db;
    }
    // The roles over TCP on loopback with their passwords, as a laptop logs in.
    std::string WriterInfo() {
        return "postgresql://orbi3_writer@127.0.0.1:" + env_["PGPORT"] + "/" + database_;
    }
    std::string ReaderInfo() {
        return "host=127.0.0.1 port=" + env_["PGPORT"] + " dbname=" + database_ +
               " user=orbi3_reader";
    }
    long long Count(const std::string& sql) {
        PgConnection admin(AdminInfo(database_), std::chrono::seconds(30));
        return admin.Execute(sql).Int(0, 0);
    }

    std::map<std::string, std::string> env_;
    std::string database_;
    TempFolder folder_{"orbi3-server"};
    std::filesystem::path passFile_;
};

class ServerTest : public ::testing::Test, public TestDatabase {
  public:
    void SetUp() override { Open(); }
    void TearDown() override { Close(); }
};

}  // namespace server_test
