#include "console_output.h"
#include "server_commands.h"

// This build has no client of the history server: the options are taken,
// and what needs the server says that it is missing.
namespace cli {

namespace {

constexpr char kNoServer[] = "orbi3-cli: сервер истории в этой сборке программы недоступен\n";

}  // namespace

std::string DefaultSiteOf(const std::string& archiveFile) { return archiveFile; }

void SendReadToServer(const ReadOptions& options, const ArchiveResult&, const std::string&,
                      const std::string&) {
    if (!options.server.empty()) Write(stderr, kNoServer);
}

void SendBatchToServer(const ReadOptions& options, const BatchReadResult&, const std::string&) {
    if (!options.server.empty()) Write(stderr, kNoServer);
}

int RunHistory(const HistorySyncOptions&) {
    Write(stderr, kNoServer);
    return kExitUsage;
}

int RunHistory(const ServerHistoryOptions&) {
    Write(stderr, kNoServer);
    return kExitUsage;
}

}  // namespace cli
