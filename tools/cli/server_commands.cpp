/*
 * Sends the histories of local archives to the shared history server and prints what the server
 * holds. A single or batch read sends its history afterwards and only prints how that went, while
 * RunHistory for a sync does it for named files and turns failures into an exit code. Each send
 * goes through SendHistoryToServer under a site and a device number, and TellSend prints its
 * outcome. The options' type picks the RunHistory overload.
 */
#include "server_commands.h"

#include <cstdio>
#include <filesystem>

#include "archive/history_store.h"
#include "archive/history_text.h"
#include "archive/history_update.h"
#include "cli_commands.h"
#include "console_output.h"
#include "exchange/exchange_log.h"
#include "history_commands.h"
#include "platform/utf8_path.h"
#include "server_history/server_history.h"

namespace cli {

namespace {

void TellSend(const ServerSend& send, const std::string& prefix) {
    const std::string line = prefix + ServerSendText(send) + "\n";
    Write(send.Sent() ? stdout : stderr, line);
}

// The device of the history's latest read; 0 when none names one.
int LatestReadDevice(const std::filesystem::path& historyFile) {
    auto opened = HistoryStore::Open(historyFile, HistoryAccess::Look);
    // A history that cannot be opened or read gives 0 too, which RunHistory treats as having no
    // device number.
    if (!opened) return 0;
    const auto reads = opened.value->Reads();
    if (!reads) return 0;
    // Goes from the last entry back and skips reads without a number: for devices 3, 5, 0 the
    // answer is 5.
    for (auto read = reads.value.rbegin(); read != reads.value.rend(); ++read) {
        if (read->device > 0) return read->device;
    }
    return 0;
}

std::string SpanText(const std::optional<HistoryRecord>& record) {
    return record ? HistoryTimeKey(*record) : std::string("—");
}

}  // namespace

// Only the last extension goes, whatever it is: "a.b.dat" gives "a.b".
std::string DefaultSiteOf(const std::string& archiveFile) {
    return Utf8Of(PathFromUtf8(archiveFile).stem());
}

void SendReadToServer(const ReadOptions& options, const ArchiveResult& result,
                      const std::string& site, const std::string& prefix) {
    // With no server named, or no history updated by this read, nothing is sent and nothing is
    // printed.
    if (options.server.empty() || !result.history || !result.history->updated) return;
    // The index counts from zero and the server's device numbers from one: index 2 is sent as
    // device 3.
    const ServerDevice device{site, result.deviceIndex + 1};
    const ServerReadInfo info{result.portName + ", " +
                              LineDescription(options.baud, options.parity, options.stopBits)};
    TellSend(SendHistoryToServer(options.server, result.history->historyFile, device, info),
             prefix);
}

void SendBatchToServer(const ReadOptions& options, const BatchReadResult& batch,
                       const std::string& folder) {
    if (options.server.empty()) return;
    const std::string site =
        options.site.empty() ? Utf8Of(PathFromUtf8(folder).filename()) : options.site;
    // Each device is sent and told on its own, so one failed send does not hold up the rest.
    for (const BatchDeviceResult& device : batch.devices) {
        SendReadToServer(options, device.archive, site,
                         "устройство " + std::to_string(device.device) + ": ");
    }
}

int RunHistory(const HistorySyncOptions& options) {
    int exitCode = kExitOk;
    for (const std::string& file : options.files) {
        const std::optional<std::filesystem::path> archive = ArchivePathOf(file);
        if (!archive) {
            Print(stderr, "orbi3-cli: %s: Неверно задано имя файла\n", file.c_str());
            exitCode = kExitFile;
            continue;
        }
        const std::filesystem::path historyFile = HistoryPathFor(*archive);
        // A number from the options wins over the history's own; it then applies to each file
        // named.
        const int device = options.device > 0 ? options.device : LatestReadDevice(historyFile);
        if (device == 0) {
            Print(stderr,
                  "orbi3-cli: %s: в истории нет чтения с номером устройства; укажите --device\n",
                  Utf8Of(historyFile).c_str());
            exitCode = kExitFile;
            continue;
        }
        const std::string site = options.site.empty() ? DefaultSiteOf(file) : options.site;
        const ServerSend send = SendHistoryToServer(options.server, historyFile, {site, device},
                                                    {"orbi3-cli history sync"});
        TellSend(send, Utf8Of(*archive) + ": ");
        // A file error outranks a failed send, in either order: this code is set only over
        // kExitOk, while the file errors above overwrite it.
        if (!send.Sent() && exitCode == kExitOk) exitCode = kExitExchange;
    }
    return exitCode;
}

int RunHistory(const ServerInitOptions& options) {
    const ServerResult<int> made = MakeServerSchema(options.server);
    if (!made) {
        Print(stderr, "orbi3-cli: %s\n",
              ServerFailureText(made.fault, made.detail, made.schemaVersion).c_str());
        return kExitExchange;
    }
    // On success the result's value is the version of the tables, printed here.
    PrintLine("таблицы истории на сервере есть, версия " + std::to_string(made.value));
    return kExitOk;
}

int RunHistory(const ServerHistoryOptions& options) {
    // Without a site the devices are listed; with one, the records of a single device are printed.
    if (options.site.empty()) {
        const auto devices = LoadServerDevices(options.server);
        if (!devices) {
            Print(stderr, "orbi3-cli: %s\n",
                  ServerFailureText(devices.fault, devices.detail, devices.schemaVersion).c_str());
            return kExitExchange;
        }
        std::string text = "объект | устройство | записей | первая | последняя\n";
        for (const ServerDeviceSpan& span : devices.value) {
            text += span.device.site + " | " + std::to_string(span.device.device) + " | " +
                    std::to_string(span.records) + " | " + SpanText(span.first) + " | " +
                    SpanText(span.last) + "\n";
        }
        return Write(stdout, text) ? kExitOk : kExitFile;
    }
    // A bound not given is replaced by the first or last date of years 1 to 9999, so leaving out
    // both asks for the whole history.
    const auto records = LoadServerRecords(options.server, {options.site, options.device},
                                           options.from.value_or(HistoryDate{1, 1, 1}),
                                           options.to.value_or(HistoryDate{9999, 12, 31}));
    if (!records) {
        Print(stderr, "orbi3-cli: %s\n",
              ServerFailureText(records.fault, records.detail, records.schemaVersion).c_str());
        return kExitExchange;
    }
    // Output that cannot be written, to a full disk for example, is told by the exit code.
    return Write(stdout, HistoryRowsText(records.value, options.csv)) ? kExitOk : kExitFile;
}

}  // namespace cli
