#pragma once

#include <string>
#include <variant>
#include <vector>

#include "exchange/device_scan.h"
#include "exchange/exchange_defaults.h"
#include "history_options.h"

namespace cli {

// The process exit codes of orbi3-cli; scripts rely on them.
enum ExitCode : int {
    kExitOk = 0,        // read completed or stopped at the newest stored record; file created
    kExitExchange = 1,  // the port or the device exchange failed
    kExitUsage = 2,     // bad command line
    kExitFile = 3,      // the archive file cannot be used, or another command holds it
    kExitDeclined = 4,  // the user declined to recreate an existing file, or a restore
};

struct CreateOptions {
    bool force = false;
    std::string file;
};

// The line settings default to the exchange's own initial values.
struct ReadOptions {
    std::string port;
    int device = 1;
    int baud = kExchangeDefaults.baud;
    char parity = kExchangeDefaults.parity;
    int stopBits = kExchangeDefaults.stopBits;
    int txDelayMs = kExchangeDefaults.txDelayMs;
    std::string file;
    // With --dir: the devices to read, each into FOLDER/device-NN.dat, and
    // no FILE.
    std::vector<int> devices;
    std::string dir;
    bool trace = false;  // the exchange log on standard error
    // --server: the shared history's connection string; --site: the site
    // under which the device's records go there.
    std::string server;
    std::string site;
};

// The bus scan: device numbers from..to, on the line of the read options.
struct ScanOptions {
    ReadOptions line;
    int from = kFirstDevice;
    int to = kLastDevice;
    int reactionMs = kDeviceReactionMs;  // how long a device may take to begin its reply
};

struct PortsOptions {};

struct DumpOptions {
    bool csv = false;
    std::string file;
};

// A kept copy to put back in place of its archive file.
struct RestoreOptions {
    bool force = false;
    std::string copy;
};

// What the command line asks for: help for a subcommand (or for the
// program when `command` is empty), a usage error, or a subcommand to run.
struct HelpRequest {
    std::string command;
};
struct UsageError {
    std::string command;  // empty when the subcommand itself is not known
    std::string message;
};
using ParsedCommand =
    std::variant<HelpRequest, UsageError, CreateOptions, ReadOptions, DumpOptions, RestoreOptions,
                 ScanOptions, PortsOptions, HistoryOptions, HistoryImportOptions, ReportOptions,
                 HistoryPassportOptions, HistorySyncOptions, ServerHistoryOptions,
                 ServerInitOptions, HistoryCheckOptions>;

// args are the arguments after the program name.
ParsedCommand ParseCommandLine(const std::vector<std::string>& args);

// The full help of a subcommand, or of the program for an empty name.
std::string HelpText(const std::string& command);
// The short usage printed after a usage error.
std::string UsageText(const std::string& command);

// Decimal digits only, no sign, within [min, max].
bool ParseNumber(const std::string& text, long min, long max, long* value);

// Device numbers from 1 to 31 as "1,3,5-7": numbers and ranges separated
// by commas, each number once, in the order given. False for anything else.
bool ParseDeviceList(const std::string& text, std::vector<int>* devices);

}  // namespace cli
