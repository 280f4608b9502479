#pragma once

// The shared history from the command line: reads that also send to the
// server, `history sync`, and the server's records printed as the local
// history's are.

#include <string>

#include "archive/archive_result.h"
#include "archive/batch_read.h"
#include "cli_options.h"

namespace cli {

// After a read has written its file and its history: what the server
// lacks of that history sent under `site`, and one line on how it went
// (standard output when sent, standard error when not). `prefix` begins
// the line ("устройство 3: " in a batch). The read's exit code is not
// changed by it.
void SendReadToServer(const ReadOptions& options, const ArchiveResult& result,
                      const std::string& site, const std::string& prefix = {});
// The same for each device of a batch read, under the folder's name or
// --site.
void SendBatchToServer(const ReadOptions& options, const BatchReadResult& batch,
                       const std::string& folder);

// The site a read's file goes under by default: its name without ".dat".
std::string DefaultSiteOf(const std::string& archiveFile);

int RunHistory(const HistorySyncOptions& options);
int RunHistory(const ServerHistoryOptions& options);
int RunHistory(const ServerInitOptions& options);

}  // namespace cli
